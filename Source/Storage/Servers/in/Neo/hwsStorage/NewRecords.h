#pragma once

#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <vector>

#include "Kit/Database.h"
#include "Servers/in/Neo/hwsNeoClassMap/ClassMap.h"
#include "hws/Dictionary.h"

// One creation: a new record, and those that its class's initialiser or a deep copy makes along with it. They are in
// the database at once, and are all taken out again unless they are kept. It is used under g_DBGuard.
class NewRecords {
public:
    using Record = TNeoSwizzler<CNeoPersist>;

    NewRecords(CNeoDatabase& database, ChwsNeoClassMap& classMap) : m_Database(database), m_ClassMap(classMap) {}
    ~NewRecords();
    NewRecords(const NewRecords&) = delete;
    NewRecords& operator=(const NewRecords&) = delete;

    // One of these is called, once. The first two pass on what the initialiser answers.
    HRESULT MakeObject(const _GUID& classID, const _GUID& objectID, bool initialise);
    HRESULT MakeClassObject(const ChwsNeoClassMap::XClassEntry& entry);
    HRESULT MakeClone(CNeoPersist& source, bool deep, bool deepArrays);

    // The record that was asked for, and the kit ids of the others.
    const Record& Main() const { return m_Records.front(); }
    std::vector<int32_t> CompanionIDs() const;
    const std::vector<Record>& All() const { return m_Records; }

    // Takes one of the others out again, at once.
    void Forget(int32_t neoID) noexcept;

    void Keep() noexcept { m_IsKept = true; }

private:
    // A record as its initialiser sees it.
    class XNewRecord final : public hwsNewRecord {
    public:
        XNewRecord(NewRecords& owner, CNeoPersist& record) : m_Owner(owner), m_Record(record) {}

        HRESULT SetValue(uint32_t attribute, const _hwsConstant& value) override;
        HRESULT AddChild(uint32_t attribute, const _GUID& classID, hwsNewRecord** child) override;

    private:
        NewRecords& m_Owner;
        CNeoPersist& m_Record;
    };

    HRESULT MakeObject(const _GUID& classID, const _GUID& objectID, _hwsInitializeMode mode, XNewRecord*& made);
    HRESULT Make(const ChwsNeoClassMap::XClassEntry& entry, const _GUID& id, uint16_t status, _hwsInitializeMode mode,
                 XNewRecord*& made);
    HRESULT Add(const Record& record, const _GUID& id);
    void DiscardFrom(size_t position) noexcept;

    CNeoDatabase& m_Database;
    ChwsNeoClassMap& m_ClassMap;
    std::vector<Record> m_Records;
    std::forward_list<XNewRecord> m_Views;
    bool m_IsKept = false;
};
