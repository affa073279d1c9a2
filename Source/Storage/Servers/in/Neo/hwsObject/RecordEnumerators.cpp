#include "Servers/in/Neo/hwsObject/RecordEnumerators.h"

#include <mutex>
#include <utility>

#include "Common/DatabaseGuard.h"
#include "Common/ScopeExit.h"
#include "Servers/in/Neo/hwsObject/Object.h"
#include "Servers/in/Neo/hwsObject/Query.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"

RecordCursor::RecordCursor(ChwsNeoStorage* storage, ChwsNeoQuery* query, TNeoSwizzler<CNeoIterator> iterator,
                           bool classes)
    : m_Storage(storage), m_Query(query), m_Iterator(std::move(iterator)), m_ListsClasses(classes) {}

RecordCursor::RecordCursor(const RecordCursor& other)
    : m_Storage(other.m_Storage), m_Query(other.m_Query), m_ListsClasses(other.m_ListsClasses) {
    const std::lock_guard lock(g_DBGuard);
    m_Iterator = other.m_Iterator;
}

// The store is released after the lock: if it goes, it waits for its events task, which may want that lock.
RecordCursor::~RecordCursor() {
    const std::lock_guard lock(g_DBGuard);
    m_Iterator.reset();
}

RecordCursor RecordCursor::Fork() const {
    return {m_Storage.get(), m_Query.get(), m_Iterator->copy(), m_ListsClasses};
}

bool RecordCursor::Accepts(const CNeoPersist& record) const {
    if (record.isTemporary() || record.isClassRecord() != m_ListsClasses) return false;
    return m_ListsClasses || (record.getStatus() & kNeoStatusUnlisted) == 0;
}

template <typename Take>
HRESULT RecordCursor::Step(Take take) {
    try {
        TNeoSwizzler<CNeoPersist> record;
        HWS_RETURN_IF_FAILED(m_Storage->Search([&] {
            record = m_Iterator->currentObject();
            while (record && !Accepts(*record)) record = m_Iterator->nextObject();
        }));
        if (!record) return S_FALSE;

        const HRESULT result = take(record);
        if (result == S_OK) HWS_RETURN_IF_FAILED(m_Storage->Search([&] { m_Iterator->nextObject(); }));
        return result;
    } catch (int32_t) {
        return S_FALSE;
    }
}

template <typename Entry, typename NextOne>
HRESULT RecordCursor::Fill(uint32_t count, Entry* entries, uint32_t* fetched, NextOne next) {
    if (!fetched) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    *fetched = count == 0 ? m_Iterator->getCount() : 0;
    if (count == 0) return S_OK;
    if (!entries) return E_POINTER;

    for (; *fetched < count; ++*fetched) {
        const HRESULT result = next(&entries[*fetched]);
        if (Failed(result) || result == S_FALSE) return result;
    }
    return S_OK;
}

// Steps as Next does, so that it passes over the records that Next would not hand out either.
HRESULT RecordCursor::Skip(uint32_t count) {
    const std::lock_guard lock(g_DBGuard);
    for (; count > 0; --count) {
        const HRESULT result = Step([](const auto&) { return S_OK; });
        if (result != S_OK) return Failed(result) ? result : E_FAIL;
    }
    return S_OK;
}

// Steps back over as many records as Next would hand out again.
HRESULT RecordCursor::SkipReverse(uint32_t count) {
    const std::lock_guard lock(g_DBGuard);
    try {
        return m_Storage->Search([&] {
            while (count > 0) {
                const TNeoSwizzler<CNeoPersist> record = m_Iterator->previousObject();
                if (!record) return;
                if (Accepts(*record)) --count;
            }
        });
    } catch (int32_t) {
        return S_OK;
    }
}

HRESULT RecordCursor::Reset() {
    const std::lock_guard lock(g_DBGuard);
    m_Iterator->reset();
    return S_OK;
}

ChwsNeoEnumID::ChwsNeoEnumID(ChwsNeoStorage* storage, ChwsNeoQuery* query, TNeoSwizzler<CNeoIterator> iterator,
                             bool classes)
    : m_Cursor(storage, query, std::move(iterator), classes) {}

HRESULT ChwsNeoEnumID::NextOne(_GUID* id) {
    return m_Cursor.Step([&](const auto& record) { return record->getValue(HwObjectIDTag, *id) ? S_OK : S_FALSE; });
}

HRESULT ChwsNeoEnumID::Next(uint32_t count, _GUID* ids, uint32_t* fetched) {
    return m_Cursor.Fill(count, ids, fetched, [this](_GUID* id) { return NextOne(id); });
}

HRESULT ChwsNeoEnumID::Clone(IhwsEnumID** clone) {
    if (!clone) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    return HandOutNew<ChwsNeoEnumID>(clone, m_Cursor.Fork());
}

ChwsNeoEnumObject::ChwsNeoEnumObject(ChwsNeoStorage* storage, ChwsNeoQuery* query, TNeoSwizzler<CNeoIterator> iterator,
                                     ChwsNeoStorage* objectStorage)
    : m_Cursor(storage, query, std::move(iterator), false), m_ObjectStorage(objectStorage) {}

ChwsNeoEnumObject::ChwsNeoEnumObject(const ChwsNeoEnumObject& other)
    : Implements(), m_Cursor(other.m_Cursor), m_ObjectStorage(other.m_ObjectStorage) {}

HRESULT ChwsNeoEnumObject::Next(IhwsObject** object) {
    Ref<IhwsObject> wrapper;
    const HRESULT result = m_Cursor.Step(
        [&](const auto& record) { return HandOutNew<ChwsNeoObject>(wrapper.put(), m_ObjectStorage, record); });
    *object = result == S_OK ? wrapper.detach() : nullptr;
    return result;
}

HRESULT ChwsNeoEnumObject::Next(uint32_t count, IhwsObject** objects, uint32_t* fetched) {
    if (!fetched) return E_POINTER;
    *fetched = 0;

    ScopeExit takeBack([&] {
        while (*fetched > 0) Ref<IhwsObject>::Adopt(std::exchange(objects[--*fetched], nullptr));
    });
    const HRESULT result = m_Cursor.Fill(count, objects, fetched, [this](IhwsObject** object) { return Next(object); });
    if (Succeeded(result)) takeBack.Dismiss();
    return result;
}

HRESULT ChwsNeoEnumObject::Clone(IhwsEnumObject** clone) {
    return clone ? HandOutNew<ChwsNeoEnumObject>(clone, *this) : E_POINTER;
}

ChwsEnumNeoIDArray::ChwsEnumNeoIDArray(const int32_t* ids, uint32_t count, CNeoDatabase* database)
    : ChwsEnumNeoIDArray(Cursor({ids, ids + count}), database) {}

HRESULT ChwsEnumNeoIDArray::Next(uint32_t count, _GUID* ids, uint32_t* fetched) {
    if (!ids || !fetched) return E_POINTER;
    if (count == 0) return ReportSequenceSize(m_Cursor.Items().size(), fetched);

    const std::lock_guard lock(g_DBGuard);
    return m_Cursor.Fetch(count, ids, fetched, [this](int32_t neoID) {
        const TNeoSwizzler<CNeoPersist> record = m_Database->findByID(neoID, HwConfiguredNeoID, NeoDepth::Deep);
        _GUID id = GUID_NULL;
        if (record) record->getValue(HwObjectIDTag, id);
        return id;
    });
}

HRESULT ChwsEnumNeoIDArray::Skip(uint32_t count) {
    const std::lock_guard lock(g_DBGuard);
    return m_Cursor.Skip(count);
}

HRESULT ChwsEnumNeoIDArray::Reset() {
    const std::lock_guard lock(g_DBGuard);
    return m_Cursor.Reset();
}

HRESULT ChwsEnumNeoIDArray::Clone(IhwsEnumID** clone) {
    if (!clone) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    return HandOutNew<ChwsEnumNeoIDArray>(clone, m_Cursor, m_Database);
}
