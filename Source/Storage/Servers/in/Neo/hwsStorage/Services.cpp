// What the store does for its objects.
#include <mutex>

#include "Changes/ChangeList.h"
#include "Common/DatabaseGuard.h"
#include "Common/ScopeExit.h"
#include "Servers/in/Neo/hwsObject/Members.h"
#include "Servers/in/Neo/hwsObject/Object.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"
#include "Values/ChwsValue.h"
#include "Values/ObjectValue.h"
#include "hws/Utility.h"

HRESULT ChwsNeoStorage::AddLiveObject(ChwsNeoObject* object) {
    const std::lock_guard lock(g_DBGuard);
    m_LiveObjects.Add(*object);
    return S_OK;
}

HRESULT ChwsNeoStorage::RemoveLiveObject(ChwsNeoObject* object) {
    const std::lock_guard lock(g_DBGuard);
    m_LiveObjects.Remove(*object);
    // The companions are filed under the object's address. An entry left behind could be taken for
    // that of a later object at the same address.
    m_Companions.erase(object);
    return S_OK;
}

HRESULT ChwsNeoStorage::RecordModifyChange(IhwsObject* object, uint32_t attribute, const _hwsValue* oldValue,
                                           const _hwsValue* newValue) {
    const std::lock_guard lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(CheckOpen());
    const auto own = Recognize<ChwsNeoObject>(object, CLSID_hwsNeoObject);
    // Only this kind of object can be checked for a record that has left its database; any other
    // is passed on to the list as it is.
    if (own && !own->Record().getDatabase()) return HWS_E_OBJECT_NOT_FOUND;
    return ListModification(object, attribute, oldValue, newValue);
}

// The setters' way, which need not ask what the object is.
HRESULT ChwsNeoStorage::RecordModifyChange(ChwsNeoObject* object, uint32_t attribute, const _hwsValue* oldValue,
                                           const _hwsValue* newValue) {
    const std::lock_guard lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(CheckOpen());
    if (!object->Record().getDatabase()) return HWS_E_OBJECT_NOT_FOUND;
    return ListModification(object, attribute, oldValue, newValue);
}

// Expects the lock to be held and the store to be open, as both RecordModifyChange overloads
// ensure. The attribute comes in as an internal id, while the list is kept by external ids.
HRESULT ChwsNeoStorage::ListModification(IhwsObject* object, uint32_t attribute, const _hwsValue* oldValue,
                                         const _hwsValue* newValue) {
    m_HasUnlistedChanges = true;  // The record has been written to, whatever the list makes of that.
    const HRESULT result = m_PendingChanges->AppendModifyObject(object, hwsAttributeIDInternalToExternal(attribute),
                                                                oldValue, newValue, /*silent=*/false);
    // The write has already happened, so a refusal by the list is not reported as a failed write.
    // Only running out of memory is passed on.
    return result == E_OUTOFMEMORY ? result : S_OK;
}

// Notes how the list stands for this attribute, so that TakeBackWrite can find the value belonging
// to that point. An object without a readable GUID gets a default mark.
ChwsNeoStorage::WriteMark ChwsNeoStorage::MarkWrite(ChwsNeoObject& object, uint32_t attribute) {
    const std::lock_guard lock(g_DBGuard);
    WriteMark mark;
    _GUID id = GUID_NULL;
    if (Failed(object.GetID(&id))) return mark;
    mark.listed = m_PendingChanges->MarkModification(id, hwsAttributeIDInternalToExternal(attribute));
    return mark;
}

// The old value goes back the way an undo writes it, unlisted, and only then leaves the list: a value that could not
// go back stays announced.
HRESULT ChwsNeoStorage::TakeBackWrite(ChwsNeoObject& object, uint32_t attribute, const WriteMark& mark) {
    const std::lock_guard lock(g_DBGuard);
    _GUID id = GUID_NULL;
    HWS_RETURN_IF_FAILED(object.GetID(&id));
    const uint32_t external = hwsAttributeIDInternalToExternal(attribute);
    ChwsValue earlier;
    // Without a marked value there is nothing to restore, and neither the object nor the list is
    // touched.
    if (!m_PendingChanges->FindMarkedValue(id, external, mark.listed, earlier)) return S_FALSE;

    {
        // The list is off while the setter runs, or the restoring write would be recorded as a new
        // change. It comes back on at the end of this block, also on failure, but only if no list
        // is being applied; during an application it has to stay off.
        m_PendingChanges->Enable(false);
        const ScopeExit resume([&] { m_PendingChanges->Enable(m_ApplicationDepth == 0); });
        HWS_RETURN_IF_FAILED(hwsSetObjectValueForDowngrade(&object, external, &earlier));
    }
    m_PendingChanges->TakeBackModification(id, external, mark.listed);
    return S_OK;
}

// The writes may be filed under any of the GUIDs that the object has had since the commit.
void ChwsNeoStorage::ForgetRevertedWrites(ChwsNeoObject& object) {
    const std::lock_guard lock(g_DBGuard);
    const int32_t neoID = object.Record().getID();
    // The kit id identifies the object here, as it stays the same whichever GUID a write was filed
    // under.
    m_PendingChanges->RemoveModifications([&](IhwsObject* written) {
        const auto own = Recognize<ChwsNeoObject>(written, CLSID_hwsNeoObject);
        return own && &own->Storage() == this && own->Record().getID() == neoID;
    });

    // A reference written meanwhile named the object by the GUID that the revert took back.
    const _GUID reverted = FindGuidByNeoID(neoID);
    m_ObjectIDs.Forget(neoID);
    _GUID id = GUID_NULL;
    if (!object.Record().getValue(HwObjectIDTag, id)) return;
    RegisterObjectID(neoID, id);
    // If the object was committed as A, was renamed to B and is now A again, references listed
    // meanwhile name B and are changed to A.
    if (reverted != GUID_NULL && id != GUID_NULL && reverted != id) m_PendingChanges->RenameTarget(reverted, id);
}

// An id without a redirection is returned unchanged. The result is not looked up again, so chains
// are not followed.
int32_t ChwsNeoStorage::TranslateNeoID(int32_t neoID) const {
    const auto redirected = m_IDRedirection.find(neoID);
    return redirected == m_IDRedirection.end() ? neoID : redirected->second;
}

// Replaces a reference array directly by kit ids. S_FALSE means that this way did not work out,
// and oldValue is then left untouched. Everything that is needed, including the complete old
// value, is gathered before the write. The new targets come from newValue if there is one,
// otherwise from neoIDs.
HRESULT ChwsNeoStorage::ModifyObjectValues(ChwsNeoObject* object, uint32_t attribute, _hwsValue* oldValue,
                                           const _hwsValue* newValue, uint32_t count, const int32_t* neoIDs) {
    std::vector<int32_t> oldIDs;
    if (Failed(object->GetReferenceArrayNeoIDs(attribute, oldIDs)) || oldIDs.empty()) return S_FALSE;

    std::vector<int32_t> newIDs;
    if (newValue) {
        for (const _hwsReference& reference : newValue->referenceArray) {
            if (const ChwsNeoObject* met = FindMetObject(reference.objectID)) {
                newIDs.push_back(met->Record().getID());
                continue;
            }
            Record target;
            if (Failed(FindNeoObject(reference.objectID, target))) return S_FALSE;
            newIDs.push_back(target->getID());
        }
    } else if (neoIDs) {
        newIDs.assign(neoIDs, neoIDs + count);
    }
    // Emptying an array is not done here, nor is filling an empty one, which the check of oldIDs
    // has already turned away.
    if (newIDs.empty()) return S_FALSE;

    // Targets whose removal is not final yet count too, so that undoing the write loses none.
    std::vector<_hwsReference> oldTargets;
    for (const int32_t neoID : oldIDs) {
        _GUID id = FindGuidByNeoID(neoID);
        if (id == GUID_NULL) {
            const Record target = m_Database->findByID(neoID, HwConfiguredNeoID, NeoDepth::Deep);
            // A single old target without a GUID ends the attempt, because the old value would
            // lack it and an undo could not bring it back.
            if (!target || !target->getValue(HwObjectIDTag, id)) return S_FALSE;
        }
        oldTargets.push_back(MakeReference(id));
    }

    ChwsValue earlier(BorrowedValue(static_cast<uint32_t>(oldTargets.size()), oldTargets.data()));
    if (object->WriteReferenceArray(hwsAttributeIDExternalToInternal(attribute), newIDs) != S_OK) return S_FALSE;
    *oldValue = earlier;
    // The assignment has handed the contents to oldValue, so earlier must let go of them before
    // its destructor runs. From here on they belong to the caller.
    earlier.Detach();
    return S_OK;
}

// Empties the arrays through the object's own setter, one attribute at a time. The first failure
// ends the loop, and arrays emptied before it stay empty.
HRESULT ChwsNeoStorage::ClearReferenceArrays(ChwsNeoObject* object) {
    const std::lock_guard lock(g_DBGuard);
    for (const CNeoMember* member : ListAttributes(AttributeSet::PerObject, object->Record().getMetaClass())) {
        if (AttributeTypeOfTag(member->getTag()) != hwsReferenceArrayType) continue;
        HWS_RETURN_IF_FAILED(object->SetReferenceArray(hwsAttributeIDInternalToExternal(member->getTag()), 0, nullptr));
    }
    return S_OK;
}
