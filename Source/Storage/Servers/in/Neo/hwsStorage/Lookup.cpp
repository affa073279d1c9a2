// Finding objects. The database also holds class objects and removed objects, which most lookups pass over.
#include <mutex>
#include <type_traits>

#include "Common/DatabaseGuard.h"
#include "Servers/in/Neo/hwsNeoClassMap/ClassMap.h"
#include "Servers/in/Neo/hwsObject/Object.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"

// The out pointer is checked and cleared before the lock is taken, so a failed lookup leaves null
// behind. The search itself is left to an Impl method, which relies on the caller to hold
// g_DBGuard.
HRESULT ChwsNeoStorage::GetObject(_GUID objectID, IhwsObject** object) {
    if (!object) return E_POINTER;
    *object = nullptr;

    const std::lock_guard lock(g_DBGuard);
    return GetObjectImpl(objectID, object);
}

HRESULT ChwsNeoStorage::GetObject(_GUID objectID, _GUID classID, IhwsObject** object) {
    if (!object) return E_POINTER;
    *object = nullptr;

    const std::lock_guard lock(g_DBGuard);
    return GetObjectInClassImpl(objectID, classID, object);
}

// Unlike GetObject, this also finds a record that is marked temporary, because it searches with
// Removed::Found.
HRESULT ChwsNeoStorage::GetObjectNoTemporaryChecking(_GUID objectID, IhwsObject** object) {
    if (!object) return E_POINTER;
    *object = nullptr;

    const std::lock_guard lock(g_DBGuard);
    return GetObjectNoTemporaryImpl(objectID, object);
}

// The object is held in a typed Ref until the lookup has succeeded, and detach then passes that
// reference to the caller.
HRESULT ChwsNeoStorage::GetObject(int32_t neoID, IhwsObject** object) {
    if (!object) return E_POINTER;
    *object = nullptr;

    const std::lock_guard lock(g_DBGuard);
    Ref<ChwsNeoObject> found;
    HWS_RETURN_IF_FAILED(GetObjectByNeoID(neoID, found.put()));
    *object = found.detach();
    return S_OK;
}

// The first id that fails ends the loop with its code, and the entries before it already hold
// objects. The array needs room for one entry even when count is 0, as that case still writes a
// null to objects[0].
HRESULT ChwsNeoStorage::GetObjects(uint32_t count, const _GUID* ids, IhwsObject** objects) {
    if (!ids || !objects) return E_POINTER;
    if (count == 0) {
        objects[0] = nullptr;
        return S_FALSE;
    }

    const std::lock_guard lock(g_DBGuard);
    for (uint32_t i = 0; i < count; ++i) HWS_RETURN_IF_FAILED(GetObjectImpl(ids[i], &objects[i]));
    return S_OK;
}

// Every id is tried, whatever becomes of the others. GetObject clears its entry first, so an
// object that is not found comes back as null. GetObject also takes g_DBGuard again, which works
// only because the same thread may lock it repeatedly.
HRESULT ChwsNeoStorage::GetObjects(uint32_t count, const _GUID* objectIDs, const _GUID* classIDs,
                                   IhwsObject** objects) {
    if (!objectIDs || !classIDs || !objects) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    HRESULT failure = S_OK;
    bool hasFoundAny = false;
    for (uint32_t i = 0; i < count; ++i) {
        const HRESULT result = GetObject(objectIDs[i], classIDs[i], &objects[i]);
        if (Failed(result)) failure = result;
        hasFoundAny |= Succeeded(result);
    }
    // With three ids of which the second is missing, failure holds that error and hasFoundAny is
    // true, so the answer is S_FALSE. If none is found, it is the last error. If all are found, or
    // count is 0, failure is still S_OK.
    return Failed(failure) && hasFoundAny ? S_FALSE : failure;
}

// Reads a number straight from the record, without making an object for it. The value is 0 after a
// failed lookup, so only the result tells a missing attribute from a stored zero.
template <typename Value>
HRESULT ChwsNeoStorage::GetOwnValue(const _GUID& objectID, uint32_t attribute, Value* value) {
    if (!value) return E_POINTER;
    *value = 0;

    const std::lock_guard lock(g_DBGuard);
    Record record;
    HWS_RETURN_IF_FAILED(FindNeoObject(objectID, record));
    return record->getValue(attribute, *value) ? S_OK : HWS_E_ATTRIBUTE_NOT_FOUND;
}

HRESULT ChwsNeoStorage::GetObjectI32Value(_GUID objectID, uint32_t attribute, int32_t* value) {
    return GetOwnValue(objectID, attribute, value);
}

HRESULT ChwsNeoStorage::GetObjectU32Value(_GUID objectID, uint32_t attribute, uint32_t* value) {
    return GetOwnValue(objectID, attribute, value);
}

HRESULT ChwsNeoStorage::GetObjectF64Value(_GUID objectID, uint32_t attribute, double* value) {
    return GetOwnValue(objectID, attribute, value);
}

// For values that the object's own getter has to produce. The member pointer picks the getter, and
// its parameter type fixes Value, so one body serves strings, GUIDs and references. The object is
// held only for the length of the call.
template <typename Value>
HRESULT ChwsNeoStorage::GetThroughObject(const _GUID& objectID, HRESULT (IhwsObject::*get)(uint32_t, Value*),
                                         uint32_t attribute, Value* value) {
    if (!value) return E_POINTER;
    // Value is itself a pointer for strings and references, so those are null if the object is not
    // found. A _GUID is left as it was in that case.
    if constexpr (std::is_pointer_v<Value>) *value = nullptr;

    const std::lock_guard lock(g_DBGuard);
    Ref<IhwsObject> object;
    HWS_RETURN_IF_FAILED(GetObjectImpl(objectID, object.put()));
    return (*object.*get)(attribute, value);
}

HRESULT ChwsNeoStorage::GetObjectStringValue(_GUID objectID, uint32_t attribute, char16_t** value) {
    return GetThroughObject(objectID, &IhwsObject::GetString, attribute, value);
}

HRESULT ChwsNeoStorage::GetObjectGuidValue(_GUID objectID, uint32_t attribute, _GUID* value) {
    return GetThroughObject(objectID, &IhwsObject::GetGuid, attribute, value);
}

HRESULT ChwsNeoStorage::GetObjectReferenceValue(_GUID objectID, uint32_t attribute, IhwsObject** value) {
    return GetThroughObject(objectID, &IhwsObject::GetReference, attribute, value);
}

// While a list is applied, it names objects by their keys in it.
HRESULT ChwsNeoStorage::GetObjectImpl(const _GUID& objectID, IhwsObject** object) {
    // An object met this way is handed out as it is, with a reference for the caller, and the
    // database is not asked. Otherwise a new ChwsNeoObject is made around the record that was
    // found.
    if (ChwsNeoObject* met = FindMetObject(objectID)) {
        *object = Ref<IhwsObject>(met).detach();
        return S_OK;
    }
    Record record;
    HWS_RETURN_IF_FAILED(FindNeoObject(objectID, record));
    return HandOutNew<ChwsNeoObject>(object, this, std::move(record));
}

HRESULT ChwsNeoStorage::GetObjectInClassImpl(const _GUID& objectID, const _GUID& classID, IhwsObject** object) {
    Record record;
    HWS_RETURN_IF_FAILED(FindNeoObjectInClass(objectID, classID, record));
    return HandOutNew<ChwsNeoObject>(object, this, std::move(record));
}

// This goes straight to the database and does not ask FindMetObject first.
HRESULT ChwsNeoStorage::GetObjectNoTemporaryImpl(const _GUID& objectID, IhwsObject** object) {
    Record record;
    HWS_RETURN_IF_FAILED(FindRecord(objectID, Removed::Found, record));
    return HandOutNew<ChwsNeoObject>(object, this, std::move(record));
}

HRESULT ChwsNeoStorage::GetObjectByNeoID(int32_t neoID, ChwsNeoObject** object) {
    *object = nullptr;
    Record record;
    HWS_RETURN_IF_FAILED(FindNeoObjectByID(neoID, record));
    // The search was by kit id, so the GUID has to be read from the record before the pair can be
    // registered. A record without one is still handed out, just not registered.
    if (_GUID id; record->getValue(HwObjectIDTag, id)) RegisterObjectID(neoID, id);
    return HandOutNew<ChwsNeoObject>(object, this, std::move(record));
}

HRESULT ChwsNeoStorage::FindNeoObject(const _GUID& objectID, Record& record) {
    return FindRecord(objectID, Removed::Hidden, record);
}

// The class only says where to search, which is not needed for an object that the store has met before.
HRESULT ChwsNeoStorage::FindNeoObjectInClass(const _GUID& objectID, const _GUID& classID, Record& record) {
    HWS_RETURN_IF_FAILED(CheckOpen());
    ChwsNeoClassMap::XClassEntry* entry = nullptr;
    // A null class GUID skips this step and leaves entry null, which leads to the deep search
    // below. A failure here ends the lookup.
    if (classID != GUID_NULL) HWS_RETURN_IF_FAILED(m_ClassMap->FindClass(classID, /*load=*/false, &entry));

    // Only a known class together with an object that has no registered kit id gives the shallow
    // search in that class. If the id map already answers 57 for the object, say, the deep search
    // from HwConfiguredNeoID is used and the class is ignored.
    const bool searchesClass = entry && FindNeoIDByGuid(objectID) == 0;
    Record found;
    HWS_RETURN_IF_FAILED(Search([&] {
        found = searchesClass ? m_Database->findByGUID(objectID, entry->neoID, NeoDepth::Shallow)
                              : m_Database->findByGUID(objectID, HwConfiguredNeoID, NeoDepth::Deep);
    }));
    if (!found || found->isTemporary()) return HWS_E_OBJECT_NOT_FOUND;
    RegisterObjectID(found->getID(), objectID);
    // The caller's record is written only here, so a failed lookup leaves it untouched.
    record = std::move(found);
    return S_OK;
}

HRESULT ChwsNeoStorage::FindNeoObjectByID(int32_t neoID, Record& record) {
    HWS_RETURN_IF_FAILED(CheckOpen());
    HWS_RETURN_IF_FAILED(Search([&] { record = m_Database->findByID(neoID, HwConfiguredNeoID, NeoDepth::Deep); }));
    return AcceptAsObject(record, Removed::Hidden);
}

// The record must be accepted before it is registered: it may be empty, and then has no id to ask
// for, and the id of a refused one must not enter the map.
HRESULT ChwsNeoStorage::FindRecord(const _GUID& objectID, Removed removed, Record& record) {
    HWS_RETURN_IF_FAILED(CheckOpen());
    HWS_RETURN_IF_FAILED(Search([&] { record = m_Database->findByGUID(objectID, HwConfiguredNeoID, NeoDepth::Deep); }));
    HWS_RETURN_IF_FAILED(AcceptAsObject(record, removed));
    RegisterObjectID(record->getID(), objectID);
    return S_OK;
}

// A class record is refused in either mode, and a temporary one unless removed is Removed::Found.
// A refused record is also let go, so the caller is left with an empty one and not with something
// it should not use.
HRESULT ChwsNeoStorage::AcceptAsObject(Record& record, Removed removed) {
    if (record && !record->isClassRecord() && (!record->isTemporary() || removed == Removed::Found)) return S_OK;
    record.reset();
    return HWS_E_OBJECT_NOT_FOUND;
}
