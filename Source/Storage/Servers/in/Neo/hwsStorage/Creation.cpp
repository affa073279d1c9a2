// Making objects. One that is not handed out leaves nothing behind.
#include <mutex>

#include "Changes/ChangeList.h"
#include "Common/DatabaseGuard.h"
#include "Servers/in/Neo/hwsObject/Object.h"
#include "Servers/in/Neo/hwsStorage/NewRecords.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"
#include "hws/Utility.h"

HRESULT ChwsNeoStorage::CreateInstance(_GUID classID, int32_t initialise, IhwsObject** object) {
    if (!object) return E_POINTER;
    *object = nullptr;

    const std::lock_guard lock(g_DBGuard);
    return CreateInstanceImpl(classID, initialise != 0, object);
}

HRESULT ChwsNeoStorage::CreateInstances(_GUID classID, uint32_t count, IhwsObject** objects) {
    if (!objects) return E_POINTER;
    objects[0] = nullptr;
    if (count == 0) return S_FALSE;

    const std::lock_guard lock(g_DBGuard);
    for (uint32_t i = 0; i < count; ++i) HWS_RETURN_IF_FAILED(CreateInstanceImpl(classID, true, &objects[i]));
    return S_OK;
}

HRESULT ChwsNeoStorage::CreateInstanceImpl(const _GUID& classID, bool initialise, IhwsObject** object) {
    _GUID id = GUID_NULL;
    HWS_RETURN_IF_FAILED(hwsCreateGuid(&id));

    Ref<ChwsNeoObject> created;
    HWS_RETURN_IF_FAILED(MakeObject(classID, id, initialise, created));
    *object = created.detach();
    return S_OK;
}

HRESULT ChwsNeoStorage::CreateInstanceWithIdentityLocked(const _GUID& classID, const _GUID& objectID, int32_t oldNeoID,
                                                         bool initialise, ChwsNeoObject** object) {
    if (!object) return E_POINTER;
    *object = nullptr;

    const std::lock_guard lock(g_DBGuard);
    Ref<ChwsNeoObject> created;
    HWS_RETURN_IF_FAILED(MakeObject(classID, objectID, initialise, created));
    m_IDRedirection[oldNeoID] = created->Record().getID();
    *object = created.detach();
    return S_OK;
}

HRESULT ChwsNeoStorage::MakeObject(const _GUID& classID, const _GUID& id, bool initialise, Ref<ChwsNeoObject>& object) {
    HWS_RETURN_IF_FAILED(CheckOpen());
    NewRecords made(*m_Database, *m_ClassMap);
    HWS_RETURN_IF_FAILED(made.MakeObject(classID, id, initialise));
    return AdoptNewObject(made, object);
}

HRESULT ChwsNeoStorage::CloneObject(ChwsNeoObject* source, ChwsNeoObject** clone, bool deep, bool deepArrays) {
    *clone = nullptr;
    HWS_RETURN_IF_FAILED(CheckOpen());

    NewRecords made(*m_Database, *m_ClassMap);
    HWS_RETURN_IF_FAILED(made.MakeClone(source->Record(), deep, deepArrays));
    Ref<ChwsNeoObject> created;
    HWS_RETURN_IF_FAILED(AdoptNewObject(made, created));
    *clone = created.detach();
    return S_OK;
}

// Wraps the new object and records it. The list hears nothing of its companions, so the store remembers them for as
// long as the wrapper, which the list holds, can come back to UndoAddObjectChange.
HRESULT ChwsNeoStorage::AdoptNewObject(NewRecords& made, Ref<ChwsNeoObject>& object) {
    HWS_RETURN_IF_FAILED(HandOutNew<ChwsNeoObject>(object.put(), this, made.Main()));
    if (auto companions = made.CompanionIDs(); !companions.empty()) m_Companions[object.get()] = std::move(companions);

    _GUID id = GUID_NULL;
    HWS_RETURN_IF_FAILED(object->GetID(&id));
    RegisterObjectID(made.Main()->getID(), id);
    HWS_RETURN_IF_FAILED(m_PendingChanges->AppendAddObject(object.get(), /*initialise=*/false));
    made.Keep();
    return S_OK;
}
