#pragma once

#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Kit/Blob.h"
#include "Kit/MetaClass.h"
#include "Kit/Recyclable.h"
#include "Kit/Renumbering.h"
#include "Kit/Types.h"
#include "hws/Export.h"
#include "hws/Guid.h"

class CNeoDatabase;
class CNeoIDSwizzler;
class RecordTable;

// A record: the values of one object, or the class-level values of one class.
//
// A database has one CNeoPersist for a record at a time, so all holders see the same values. A record does not keep its
// database alive. When it leaves the database, because it was removed, its addition was reverted, or the database was
// closed, it keeps its id and its values for whoever holds it; writing to it then changes nothing else.
class HWS_VISIBLE CNeoPersist : public CNeoRecyclable {
public:
    // A new record that is in no database, or null when the class is unknown even to the environment's handler.
    static TNeoSwizzler<CNeoPersist> GetByClassID(int32_t classID);

    // The same for the class of this record.
    TNeoSwizzler<CNeoPersist> getAnother() const;

    // The kit id: 0 until the record is added to a database, then positive. A renumbering of the database changes it;
    // a record that has left the database by then keeps the id kNeoNoRecordID, which leads to no record.
    int32_t getID() const { return m_ID; }

    const CNeoMetaClass& getMetaClass() const { return *m_MetaClass; }
    int32_t getClassID() const { return m_MetaClass->getID(); }
    const std::string& getClassName() const { return m_MetaClass->getName(); }

    // Null before the record is added and once it has left: for a removed record, after the commit.
    CNeoDatabase* getDatabase() const { return m_Database; }

    // The status word is saved and reverted with the values.
    uint16_t getStatus() const { return m_Status; }
    void setStatus(uint16_t status);

    bool isClassRecord() const { return (m_Status & kNeoStatusClassRecord) != 0; }

    // Finds and iterators still answer a record that has this mark. Committed with it, the record is gone after
    // reopening, unless the mark is cleared and committed first. Removing a record, or reverting its addition, sets it.
    bool isTemporary() const { return (m_Status & kNeoStatusTemporary) != 0; }
    void setTemporary(bool temporary);

    // Of the member with this tag, class-level or not; 0 when the class has none.
    uint16_t getTagDataType(uint32_t tag) const;
    uint8_t getTagType(uint32_t tag) const { return NeoTypeByte(getTagDataType(tag)); }

    // The value accessors answer false, and change nothing, when the class has no member with the tag, when the tag's
    // type byte is not that of the overload, or when the member is class-level and this is no class record. A member
    // that was never set delivers its declared default.
    bool getValue(uint32_t tag, int32_t& value) const;
    bool getValue(uint32_t tag, uint32_t& value) const;
    bool getValue(uint32_t tag, double& value) const;
    bool getValue(uint32_t tag, _GUID& value) const;
    bool getValue(uint32_t tag, std::u16string& value) const;
    bool getValue(uint32_t tag, CNeoIDSwizzler& value);
    bool getValue(uint32_t tag, ENeoBlob*& value);  // The record's own blob.

    bool setValue(uint32_t tag, int32_t value);
    bool setValue(uint32_t tag, uint32_t value);
    bool setValue(uint32_t tag, double value);
    bool setValue(uint32_t tag, const _GUID& value);
    bool setValue(uint32_t tag, std::u16string_view value);
    bool setValue(uint32_t tag, const ENeoBlob& value);             // Copies the bytes of a blob,
    bool setValue(uint32_t tag, const void* bytes, size_t length);  // or any bytes, to a blob member.

    // Stores what each per-object member delivers now, so that the record keeps it when its class gets another default.
    // Throws kNeoErrorMisuse unless the record is new, with no value set.
    void storeDefaults();

    // Takes every value of another record of the same class, those of tags that the class does not know among them,
    // but keeps its own value of HwObjectIDTag and its status word: another record takes the place of this one while
    // this one keeps its id and GUID. False, and nothing changes, when the source is of another class or is this one,
    // or when this one has no GUID.
    bool takeValuesOf(const CNeoPersist& source);

    // Makes a reference member refer to `target`. Also false when that was never added, or is in another database.
    bool adopt(uint32_t tag, const CNeoPersist& target);

    // Empties a reference member.
    bool orphan(uint32_t tag);

    // Makes a reference member hold the kit id that it held before, whether or not a record still has that id: for
    // taking a write back.
    bool restoreReference(uint32_t tag, int32_t id);

    // The value of HwObjectIDTag at the last commit, which a revert would give back. False when the record has never
    // been committed, has left its database, or had no such member.
    bool getCommittedGuid(_GUID& value) const;

    // Takes the values, but not the status word, back to the last commit. False when the record has never been
    // committed or has left its database.
    bool revert() noexcept;

protected:
    // A subclass only adds accessors: the kit stores the values, and makes and drops records as it needs them.
    explicit CNeoPersist(const CNeoMetaClass& metaClass) : m_MetaClass(&metaClass) {}

private:
    friend class CNeoDatabase;
    friend class CNeoMetaClass;
    friend class ENeoBlob;
    friend class RecordCache;
    friend class RecordTable;

    void destruct() noexcept final;

    template <typename Value>
    bool readFixed(uint32_t tag, uint16_t dataType, Value& value) const;
    std::optional<std::string_view> read(uint32_t tag, uint16_t dataType) const;
    bool write(uint32_t tag, uint16_t dataType, std::string_view value);
    void store(uint32_t tag, std::string_view value);
    void beginChange();
    void markRemoved() noexcept;
    bool ownsValues() const { return m_Values.data() == m_OwnValues.data(); }
    void shareValues(std::string_view values) noexcept;
    void restoreValues(std::string_view values) noexcept;
    void takeRenumbered(int32_t id, uint32_t slot, std::string_view values, NeoIDArrayTest holdsIDs) noexcept;

    int32_t m_ID = 0;
    uint32_t m_Slot = 0;  // Its place in the database's table.
    uint16_t m_Status = 0;
    bool m_IsChanged = false;  // It is on the database's list of changes.
    bool m_IsRemoved = false;
    const CNeoMetaClass* m_MetaClass;
    CNeoDatabase* m_Database = nullptr;

    // The encoded values: the committed ones in the database's image until the first change, then m_OwnValues.
    std::string m_OwnValues;
    std::string_view m_Values = m_OwnValues;
    std::shared_ptr<const void> m_Image;  // Keeps the image of a closed database.
    std::forward_list<ENeoBlob> m_Blobs;

    // Its neighbours in the cache, while nobody holds it; or, once it has left its database, among the records that
    // left the same one and are still held.
    CNeoPersist* m_Older = nullptr;
    CNeoPersist* m_Newer = nullptr;
    RecordTable* m_DepartedFrom = nullptr;
};

// What a reference member holds: the kit id of the target and, if it is in memory, the target itself.
class HWS_VISIBLE CNeoIDSwizzler {
public:
    // 0 for an empty reference.
    int32_t getID() const { return m_ID; }

    // Null unless the target was in memory when the member was read, or has been fetched since.
    CNeoPersist* get() const { return m_Target.get(); }

    // Fetches the target. Null for an empty reference; throws kNeoErrorNotFound when the id leads to no record.
    CNeoPersist* getIDSwizzlerObject();

private:
    friend class CNeoPersist;

    int32_t m_ID = 0;
    TNeoSwizzler<CNeoPersist> m_Source;
    TNeoSwizzler<CNeoPersist> m_Target;
};
