// The enumerators over a store's records. They read the database live, under g_DBGuard.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Kit/Database.h"
#include "Kit/Iterator.h"
#include "Values/Sequences.h"
#include "hws/ClassIDs.h"
#include "hws/Enumerators.h"
#include "hws/Implements.h"

class ChwsNeoQuery;
class ChwsNeoStorage;

// A kit iterator that yields only classes or only objects, and no removed ones. It keeps the store and the query, which
// may be null, alive. Skipping passes over what it yields; counting is the kit's, and also sees the records that are
// not yielded.
class RecordCursor {
public:
    // The caller of the first holds g_DBGuard. A copy shares the iterator, and so the position.
    RecordCursor(ChwsNeoStorage* storage, ChwsNeoQuery* query, TNeoSwizzler<CNeoIterator> iterator, bool classes);
    RecordCursor(const RecordCursor& other);
    RecordCursor& operator=(const RecordCursor&) = delete;
    ~RecordCursor();

    // A copy that moves on its own. The caller holds g_DBGuard.
    RecordCursor Fork() const;

    // Offers the next record to `take`, and steps past it if that answers S_OK. S_FALSE: there is none, or the kit
    // failed.
    template <typename Take>
    HRESULT Step(Take take);

    // The Next of an enumerator whose single step is `next`.
    template <typename Entry, typename NextOne>
    HRESULT Fill(uint32_t count, Entry* entries, uint32_t* fetched, NextOne next);

    // Passes over the next `count` records that Step would offer. E_FAIL: fewer were left, and it stands at the end.
    HRESULT Skip(uint32_t count);
    HRESULT SkipReverse(uint32_t count);
    HRESULT Reset();

private:
    bool Accepts(const CNeoPersist& record) const;

    const Ref<ChwsNeoStorage> m_Storage;
    const Ref<ChwsNeoQuery> m_Query;
    TNeoSwizzler<CNeoIterator> m_Iterator;
    const bool m_ListsClasses;
};

// The GUIDs of the classes, or of the objects, that an iterator meets.
class ChwsNeoEnumID final : public Implements<IhwsEnumID, KnownAs<CLSID_hwsNeoEnumID>> {
public:
    // The caller holds g_DBGuard.
    ChwsNeoEnumID(ChwsNeoStorage* storage, ChwsNeoQuery* query, TNeoSwizzler<CNeoIterator> iterator, bool classes);
    explicit ChwsNeoEnumID(const RecordCursor& cursor) : m_Cursor(cursor) {}

    HRESULT Next(uint32_t count, _GUID* ids, uint32_t* fetched) override;
    HRESULT Skip(uint32_t count) override { return m_Cursor.Skip(count); }
    HRESULT Reset() override { return m_Cursor.Reset(); }
    HRESULT Clone(IhwsEnumID** clone) override;

private:
    HRESULT NextOne(_GUID* id);

    RecordCursor m_Cursor;
};

// The objects that an iterator meets, each in a new wrapper. A subclass that hands out something else in their place
// overrides the single step and Clone.
class ChwsNeoEnumObject : public Implements<IhwsEnumObjectBiDirectional, KnownAs<CLSID_hwsNeoEnumObject>> {
public:
    // The caller holds g_DBGuard. The wrappers belong to `objectStorage`.
    ChwsNeoEnumObject(ChwsNeoStorage* storage, ChwsNeoQuery* query, TNeoSwizzler<CNeoIterator> iterator,
                      ChwsNeoStorage* objectStorage);

    // Shares the position with `other`. It takes g_DBGuard itself.
    ChwsNeoEnumObject(const ChwsNeoEnumObject& other);

    // When a step fails, that is the answer and nothing is handed out.
    HRESULT Next(uint32_t count, IhwsObject** objects, uint32_t* fetched) override;
    HRESULT Skip(uint32_t count) override { return m_Cursor.Skip(count); }
    HRESULT Reset() override { return m_Cursor.Reset(); }
    HRESULT Clone(IhwsEnumObject** clone) override;
    HRESULT SkipReverse(uint32_t count) override { return m_Cursor.SkipReverse(count); }

protected:
    // The single step, called with g_DBGuard held. S_FALSE and null at the end.
    virtual HRESULT Next(IhwsObject** object);

private:
    RecordCursor m_Cursor;
    ChwsNeoStorage* const m_ObjectStorage;
};

// The GUIDs that belong to a list of kit ids, with GUID_NULL for an id that leads to no record. The database must
// outlive it.
class ChwsEnumNeoIDArray final : public Implements<IhwsEnumID> {
public:
    using Cursor = SequenceCursor<std::vector<int32_t>>;

    ChwsEnumNeoIDArray(const int32_t* ids, uint32_t count, CNeoDatabase* database);
    ChwsEnumNeoIDArray(Cursor cursor, CNeoDatabase* database) : m_Cursor(std::move(cursor)), m_Database(database) {}

    HRESULT Next(uint32_t count, _GUID* ids, uint32_t* fetched) override;
    HRESULT Skip(uint32_t count) override;  // S_FALSE also when exactly the rest was skipped
    HRESULT Reset() override;
    HRESULT Clone(IhwsEnumID** clone) override;

private:
    Cursor m_Cursor;
    CNeoDatabase* const m_Database;
};
