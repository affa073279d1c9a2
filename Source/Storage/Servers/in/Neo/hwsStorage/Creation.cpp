// Making objects. One that is not handed out leaves nothing behind.
#include <mutex>
#include <vector>

#include "Changes/ChangeList.h"
#include "Common/DatabaseGuard.h"
#include "Common/ScopeExit.h"
#include "Servers/in/Neo/hwsObject/GraphCopy.h"
#include "Servers/in/Neo/hwsObject/Object.h"
#include "Servers/in/Neo/hwsStorage/NewRecords.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"
#include "Values/ChwsValue.h"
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
    return AdoptNewObject(made, object, /*listCompanions=*/false);
}

HRESULT ChwsNeoStorage::CloneObject(ChwsNeoObject* source, ChwsNeoObject** clone, bool deep, bool deepArrays) {
    *clone = nullptr;
    HWS_RETURN_IF_FAILED(CheckOpen());

    NewRecords made(*m_Database, *m_ClassMap);
    HWS_RETURN_IF_FAILED(made.MakeClone(source->Record(), deep, deepArrays));
    Ref<ChwsNeoObject> created;
    HWS_RETURN_IF_FAILED(AdoptNewObject(made, created, /*listCompanions=*/true));
    *clone = created.detach();
    return S_OK;
}

// Wraps the new object and records it. An initialiser makes its companions again wherever the list is applied, so the
// list hears nothing of them, and the store remembers them for as long as the wrapper, which the list holds, can come
// back to UndoAddObjectChange. A copy is made by nothing but the list: each of its objects is added, with its values.
HRESULT ChwsNeoStorage::AdoptNewObject(NewRecords& made, Ref<ChwsNeoObject>& object, bool listCompanions) {
    HWS_RETURN_IF_FAILED(HandOutNew<ChwsNeoObject>(object.put(), this, made.Main()));
    auto companions = made.CompanionIDs();
    if (!companions.empty() && !listCompanions) m_Companions[object.get()] = companions;

    _GUID id = GUID_NULL;
    HWS_RETURN_IF_FAILED(object->GetID(&id));
    RegisterObjectID(made.Main()->getID(), id);
    HWS_RETURN_IF_FAILED(m_PendingChanges->AppendAddObject(object.get(), /*initialise=*/false));
    if (listCompanions) HWS_RETURN_IF_FAILED(ListCopies(*object, companions));
    made.Keep();
    return S_OK;
}

// A copy that cannot be listed whole is taken off the list again, the object that was copied to included.
HRESULT ChwsNeoStorage::ListCopies(ChwsNeoObject& root, const std::vector<int32_t>& companions) {
    // Armed before anything is allocated, for the root is on the list already.
    std::vector<Ref<ChwsNeoObject>> added;
    ScopeExit unlist([&] {
        const auto takeOff = [&](ChwsNeoObject& copy) {
            _GUID id = GUID_NULL;
            m_PendingChanges->RemoveModifyObjectChange(&copy);
            // For an object that the list adds, this takes the addition back and files no removal.
            if (Succeeded(copy.GetID(&id))) m_PendingChanges->AppendRemoveObjectID(GUID_NULL, id);
        };
        takeOff(root);
        for (const Ref<ChwsNeoObject>& copy : added) takeOff(*copy);
    });

    added.reserve(companions.size());
    for (const int32_t neoID : companions) {
        const Record record = m_Database->findByID(neoID);
        _GUID id = GUID_NULL;
        if (!record || !record->getValue(HwObjectIDTag, id)) continue;
        Ref<ChwsNeoObject> copy;
        HWS_RETURN_IF_FAILED(HandOutNew<ChwsNeoObject>(copy.put(), this, record));
        RegisterObjectID(neoID, id);
        HWS_RETURN_IF_FAILED(m_PendingChanges->AppendAddObject(copy.get(), /*initialise=*/false));
        added.push_back(std::move(copy));
    }
    HWS_RETURN_IF_FAILED(ListCopiedValues(root));
    for (const Ref<ChwsNeoObject>& copy : added) HWS_RETURN_IF_FAILED(ListCopiedValues(*copy));
    unlist.Dismiss();
    return S_OK;
}

// The values that a copy holds, as if they had been written to the new object one by one.
HRESULT ChwsNeoStorage::ListCopiedValues(ChwsNeoObject& copy) {
    for (const CNeoMember* member : copy.Record().getMetaClass().getMembers()) {
        const uint32_t tag = member->getTag();
        if (!member->isPerObject() || !IsCopyableNeoClassID(tag) || tag == HwClassIDTag) continue;

        const uint32_t attribute = hwsAttributeIDInternalToExternal(tag);
        ChwsValue value;
        if (Failed(value.GetFromObject(&copy, attribute))) continue;
        HWS_RETURN_IF_FAILED(m_PendingChanges->AppendModifyObject(&copy, attribute, nullptr, &value, /*silent=*/false));
    }
    return S_OK;
}
