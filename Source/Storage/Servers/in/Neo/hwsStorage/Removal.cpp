// Removing objects. A removed object is only hidden until FinalizeChanges, so that its removal can be undone.
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "Changes/ChangeList.h"
#include "Common/DatabaseGuard.h"
#include "Common/ScopeExit.h"
#include "Common/Trace.h"
#include "Servers/in/Neo/hwsNeoClassMap/ClassMap.h"
#include "Servers/in/Neo/hwsObject/Object.h"
#include "Servers/in/Neo/hwsStorage/ClassRenewal.h"
#include "Servers/in/Neo/hwsStorage/Diagnostics.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"
#include "hws/Utility.h"

namespace {

using Record = ChwsNeoStorage::Record;

}  // namespace

HRESULT ChwsNeoStorage::RemoveObject(_GUID objectID, IhwsError** error) {
    if (error) *error = nullptr;

    const std::lock_guard lock(g_DBGuard);
    Ref<IhwsObject> object;
    HWS_RETURN_IF_FAILED(GetObjectImpl(objectID, object.put()));
    return RemoveObject(object.get());
}

HRESULT ChwsNeoStorage::RemoveObjectByClass(_GUID classID, _GUID objectID) {
    const std::lock_guard lock(g_DBGuard);
    Ref<IhwsObject> object;
    HWS_RETURN_IF_FAILED(GetObjectInClassImpl(objectID, classID, object.put()));
    return RemoveObject(object.get());
}

HRESULT ChwsNeoStorage::RemoveObjects(uint32_t count, const _GUID* ids) {
    if (!ids) return E_POINTER;
    if (count == 0) return S_FALSE;

    const std::lock_guard lock(g_DBGuard);
    HRESULT result = S_OK;
    for (uint32_t i = 0; i < count && Succeeded(result); ++i) result = RemoveObject(ids[i], nullptr);
    return result;
}

HRESULT ChwsNeoStorage::RemoveObjects(uint32_t count, IhwsObject* const* objects) {
    if (!objects) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    uint32_t failures = 0;
    for (uint32_t i = 0; i < count; ++i) failures += Failed(RemoveObject(objects[i]));
    if (failures == count) return E_FAIL;
    return failures == 0 ? S_OK : S_FALSE;
}

HRESULT ChwsNeoStorage::RemoveObject(IhwsObject* object) {
    const std::lock_guard lock(g_DBGuard);
    Ref<ChwsNeoObject> own;
    HWS_RETURN_IF_FAILED(RecognizeOwn(object, own));
    CNeoPersist& record = own->Record();
    if (!Holds(record)) return HWS_E_OBJECT_NOT_FOUND;
    if (record.isClassRecord()) return HWS_E_INVALID_REQUEST;  // The class would go with it.
    if (record.isTemporary()) return S_OK;

    HideRecord(record);
    ScopeExit showAgain([&] { record.setTemporary(false); });
    const HRESULT result = m_PendingChanges->AppendRemoveObject(own.get());
    if (Failed(result)) return result;
    showAgain.Dismiss();

    if (result == S_FALSE) m_HasUnlistedChanges = true;  // The list has dropped the object's addition instead.
    return result;
}

HRESULT ChwsNeoStorage::RecognizeOwn(IhwsObject* object, Ref<ChwsNeoObject>& own) {
    if (!object) return E_POINTER;
    HWS_RETURN_IF_FAILED(CheckOpen());
    own = Recognize<ChwsNeoObject>(object, CLSID_hwsNeoObject);
    return own && &own->Storage() == this ? S_OK : HWS_E_INVALID_REQUEST;
}

// False once the record has been deleted, or its creation reverted.
bool ChwsNeoStorage::Holds(const CNeoPersist& record) const {
    return m_Database->findByID(record.getID()).get() == &record;
}

void ChwsNeoStorage::HideRecord(CNeoPersist& record) {
    m_PendingRemovals.Add(record.getID());
    record.setTemporary(true);
}

void ChwsNeoStorage::DeleteRecord(CNeoPersist& record) {
    m_Database->removeObject(record);
    m_ObjectIDs.Forget(record.getID());
}

// Neither what a renewal takes away nor what it renews is listed, so the pending list keeps none of the open
// transaction's writes to them, nor its removals of what it takes away: no observer hears them, and undoing the list
// leaves the renewed store. A part that
// stays keeps only its GUID, and so the list keeps a rename of it.
void ChwsNeoStorage::RenewObjectTrees(const std::map<int32_t, NewRecords*>& renewals) {
    const auto staying = [this](const std::set<int32_t>& renewed) { return StayingClassRecords(renewed); };
    ClassRenewal renewal(*m_Database);
    std::set<int32_t> going;
    for (const Record& record : renewal.Renew(renewals, staying)) {
        going.insert(record->getID());
        DeleteRecord(*record);
    }
    if (m_PendingChanges->IsDirty() != S_OK) return;

    m_PendingChanges->RemoveModifications(
        [&](IhwsObject* written) {
            const auto own = Recognize<ChwsNeoObject>(written, CLSID_hwsNeoObject);
            const bool isGone = own && &own->Storage() == this && going.count(own->Record().getID()) != 0;
            m_HasUnlistedChanges = m_HasUnlistedChanges || isGone;
            return isGone;
        },
        /*removals=*/true);
    for (const Record& part : renewal.Kept()) {
        _GUID id = GUID_NULL;
        if (!part->getValue(HwObjectIDTag, id)) continue;
        for (const CNeoMember* member : part->getMetaClass().getMembers()) {
            const uint32_t attribute = hwsAttributeIDInternalToExternal(member->getTag());
            if (member->getTag() == HwObjectIDTag || !m_PendingChanges->MarkModification(id, attribute).isListed)
                continue;
            m_PendingChanges->TakeBackModification(id, attribute, {});
            m_HasUnlistedChanges = true;
        }
    }
}

// Those that the class map knows, found as FindClassObjectID finds them. They are looked for only when a part could be
// theirs, since that may load their dictionaries.
std::vector<ChwsNeoStorage::Record> ChwsNeoStorage::StayingClassRecords(const std::set<int32_t>& renewed) {
    std::vector<Record> records;
    for (const auto& [neoClassID, entry] : m_ClassMap->GetClassEntries()) {
        Record record = m_Database->findByGUID(entry->id, neoClassID, NeoDepth::Shallow, kNeoStatusClassRecord);
        if (record && !record->isTemporary() && renewed.count(record->getID()) == 0)
            records.push_back(std::move(record));
    }
    return records;
}

// Nothing is recorded, and the object is not hidden first.
HRESULT ChwsNeoStorage::RemoveObjectDirectly(IhwsObject* object) {
    const std::lock_guard lock(g_DBGuard);
    Ref<ChwsNeoObject> own;
    HWS_RETURN_IF_FAILED(RecognizeOwn(object, own));
    DeleteRecord(own->Record());
    m_HasUnlistedChanges = true;
    return S_OK;
}
