// Applying and undoing change lists. A list, with all that is nested in it, is one transaction of its own. Who is who
// within a list follows Changes/ListIdentity.h.
#include <mutex>
#include <utility>

#include "Changes/ChangeList.h"
#include "Common/DatabaseGuard.h"
#include "Common/ScopeExit.h"
#include "Servers/in/Neo/hwsObject/Object.h"
#include "Servers/in/Neo/hwsStorage/NewRecords.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"
#include "Values/ObjectValue.h"
#include "Values/Value.h"

namespace {

// A change record's own reference on its object, of which the target takes charge.
void SetRecordObject(IhwsObject** place, Ref<IhwsObject> object) {
    Ref<IhwsObject>::Adopt(std::exchange(*place, object.detach()));
}

// An old value may name a target whose removal is not final yet.
HRESULT WriteBack(IhwsObject* object, uint32_t attribute, const _hwsValue& oldValue) {
    return hwsSetObjectValueForDowngrade(object, attribute, &oldValue);
}

void ResetValue(_hwsValue& value, _hwsAttributeType type) {
    hwsValueClear(&value);
    value = EmptyValue(type);
}

}  // namespace

// An application ends in a commit or a revert of the whole database, which would take an open transaction along.
HRESULT ChwsNeoStorage::BeginChanges() {
    std::unique_lock lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(CheckOpen());
    if (m_ApplicationDepth == 0 && HasOpenTransaction()) return HWS_E_INVALID_REQUEST;

    m_PendingChanges->Enable(false);
    m_AppliedObjects.emplace_back();
    ++m_ApplicationDepth;
    lock.release();
    return S_OK;
}

HRESULT ChwsNeoStorage::EndChanges(HRESULT result) {
    const std::lock_guard lock(g_DBGuard);
    if (m_ApplicationDepth == 0) return E_UNEXPECTED;
    const std::lock_guard heldSinceBegin(g_DBGuard, std::adopt_lock);
    m_AppliedObjects.pop_back();
    if (--m_ApplicationDepth != 0) return Failed(result) ? result : S_OK;

    m_AppliedCompanions.clear();
    m_PendingChanges->Enable(true);
    if (Succeeded(result)) result = CommitNeoDb();
    if (Failed(result)) RevertNeoDb();
    return result;
}

HRESULT ChwsNeoStorage::DoAddObjectChange(_GUID classID, _GUID objectID, int32_t initialise, IhwsObject** object) {
    if (!object) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    SetRecordObject(object, nullptr);
    HWS_RETURN_IF_FAILED(CheckApplying());
    HWS_RETURN_IF_FAILED(CheckUnusedID(objectID));

    NewRecords made(*m_Database, *m_ClassMap);
    HWS_RETURN_IF_FAILED(made.MakeObject(classID, objectID, initialise != 0));
    Ref<ChwsNeoObject> added;
    const std::vector<int32_t> companions = made.CompanionIDs();
    HWS_RETURN_IF_FAILED(AdoptNewObject(made, added, /*listCompanions=*/false));
    m_AppliedCompanions.insert(companions.begin(), companions.end());
    m_AppliedObjects.back()[objectID] = added;
    SetRecordObject(object, added);
    return S_OK;
}

HRESULT ChwsNeoStorage::DoAddChildObjectChange(_GUID parentID, _GUID childID, uint32_t count,
                                               const _hwsChildPathEntry* path, IhwsObject** child) {
    if (!child || (count != 0 && !path)) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    SetRecordObject(child, nullptr);
    HWS_RETURN_IF_FAILED(CheckApplying());
    if (count == 0) return HWS_E_INVALID_REQUEST;

    Ref<ChwsNeoObject> reached;
    HWS_RETURN_IF_FAILED(GetAppliedObject(parentID, reached));
    for (uint32_t i = 0; i < count; ++i) HWS_RETURN_IF_FAILED(FollowPathEntry(path[i], reached));

    // Only what an initialiser made in this application: nothing could give any other object its id back.
    if (!m_AppliedCompanions.count(reached->Record().getID())) return HWS_E_INVALID_REQUEST;
    HWS_RETURN_IF_FAILED(CheckIdentityWrite(*reached, HwObjectIDTag, childID));
    HWS_RETURN_IF_FAILED(reached->SetGuid(HwObjectIDTag, childID));
    m_AppliedObjects.back()[childID] = reached;
    SetRecordObject(child, reached);
    return S_OK;
}

HRESULT ChwsNeoStorage::DoRemoveObjectChange(_GUID objectID, _GUID classID, IhwsObject** object) {
    if (!object) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    SetRecordObject(object, nullptr);
    HWS_RETURN_IF_FAILED(CheckApplying());

    // By its key, as a modification names it: the object that a record of the list met under it, or the database's.
    Record record;
    if (const ChwsNeoObject* met = FindMetObject(objectID)) {
        record = m_Database->findByID(met->Record().getID());
    } else if (Failed(FindNeoObjectInClass(objectID, classID, record))) {
        record = Record();
    }
    if (!record || record->isClassRecord()) return HWS_E_OBJECT_NOT_FOUND;
    const auto removed = MakeRef<ChwsNeoObject>(this, record);
    HideRecord(*record);
    SetRecordObject(object, removed);
    return S_OK;
}

HRESULT ChwsNeoStorage::DoModifyObjectChange(_GUID objectID, _GUID, uint32_t count, const uint32_t* attributes,
                                             const _hwsValue* newValues, _hwsValue* oldValues, uint32_t* targetWord,
                                             IhwsObject** object) {
    if (!object || !targetWord || (count != 0 && (!attributes || !newValues || !oldValues))) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    SetRecordObject(object, nullptr);
    HWS_RETURN_IF_FAILED(CheckApplying());
    for (uint32_t i = 0; i < count; ++i) ResetValue(oldValues[i], hwsUnspecifiedType);

    Ref<ChwsNeoObject> modified;
    if (const HRESULT result = GetAppliedObject(objectID, modified); Failed(result)) {
        *targetWord = 0;
        return result;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const HRESULT result = ApplyModification(*modified, attributes[i], newValues[i], oldValues[i]);
        if (Succeeded(result)) continue;

        *targetWord = i;
        while (i-- != 0) {
            WriteBack(modified.get(), attributes[i], oldValues[i]);
            hwsValueClear(&oldValues[i]);
        }
        return result;
    }
    SetRecordObject(object, modified);
    return S_OK;
}

// Outside an application, what the next three undo becomes part of the open transaction.

// Only the objects that its initialiser made go with it. They are known by their kit ids, whatever it refers to now.
HRESULT ChwsNeoStorage::UndoAddObjectChange(IhwsObject* object, int32_t /*initialise*/) {
    const std::lock_guard lock(g_DBGuard);
    Ref<ChwsNeoObject> own;
    HWS_RETURN_IF_FAILED(RecognizeOwn(object, own));
    m_HasUnlistedChanges = true;

    DeleteRecord(own->Record());

    const auto companions = m_Companions.find(own.get());
    if (companions == m_Companions.end()) return S_OK;
    for (const int32_t neoID : companions->second) {
        if (const Record companion = m_Database->findByID(neoID)) DeleteRecord(*companion);
    }
    return S_OK;
}

HRESULT ChwsNeoStorage::UndoRemoveObjectChange(IhwsObject* object) {
    const std::lock_guard lock(g_DBGuard);
    Ref<ChwsNeoObject> own;
    HWS_RETURN_IF_FAILED(RecognizeOwn(object, own));
    if (!Holds(own->Record())) return HWS_S_OBJECT_NOT_FOUND;  // It is too late, but the rest can still be undone.

    // Its id was free again, and another object may have taken it since.
    _GUID id = GUID_NULL;
    Record holder;
    if (own->Record().getValue(HwObjectIDTag, id) && id != GUID_NULL && Succeeded(FindNeoObject(id, holder)) &&
        holder.get() != &own->Record()) {
        return HWS_E_INVALID_REQUEST;
    }
    m_HasUnlistedChanges = true;
    own->Record().setTemporary(false);
    return S_OK;
}

// An old value that is unknown, or names a target that has gone for good, is passed over. Any other failure ends the
// undo, and is answered.
HRESULT ChwsNeoStorage::UndoModifyObjectChange(IhwsObject* object, uint32_t count, const uint32_t* attributes,
                                               const _hwsValue* oldValues) {
    if (!object || (count != 0 && (!attributes || !oldValues))) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(CheckOpen());

    // Like the other two it stays out of the pending list, where it would be announced as somebody's change.
    m_HasUnlistedChanges = true;
    m_PendingChanges->Enable(false);
    const ScopeExit resume([&] { m_PendingChanges->Enable(m_ApplicationDepth == 0); });
    // Newest first, as a failed application writes them back: a record may name an attribute more than once.
    for (uint32_t i = count; i-- != 0;) {
        const _hwsValue& oldValue = oldValues[i];
        if (oldValue.type == hwsUnspecifiedType) continue;
        const HRESULT result = WriteBack(object, attributes[i], oldValue);
        const bool isReference = oldValue.type == hwsReferenceType || oldValue.type == hwsReferenceArrayType;
        if (Failed(result) && !(isReference && result == HWS_E_OBJECT_NOT_FOUND)) return result;
    }
    return S_OK;
}

// Without a BeginChanges, nothing would record the change and nothing would commit it.
HRESULT ChwsNeoStorage::CheckApplying() const {
    return m_ApplicationDepth != 0 ? S_OK : E_UNEXPECTED;
}

// The id of a removed object is free again. That of a class never is: its class object may be made at any time. Nor is
// the id by which a saved list names a target that it did not hold, lest such a reference bind to an object.
HRESULT ChwsNeoStorage::CheckUnusedID(const _GUID& objectID) {
    HWS_RETURN_IF_FAILED(CheckOpen());
    ChwsNeoClassMap::XClassEntry* entry = nullptr;
    Record record;
    const bool isUsed = objectID == GUID_NULL || objectID == hwsUnknownReference ||
                        Succeeded(m_ClassMap->FindClass(objectID, /*load=*/false, &entry)) ||
                        Succeeded(FindNeoObject(objectID, record));
    return isUsed ? HWS_E_INVALID_REQUEST : S_OK;
}

// An object may take an id that is free, but neither another object's nor another class. Its class is never written,
// and a class object keeps the id by which its class finds it.
HRESULT ChwsNeoStorage::CheckIdentityWrite(ChwsNeoObject& object, uint32_t attribute, const _GUID& value) {
    if (attribute == HwClassIDTag) return HWS_E_INVALID_REQUEST;
    if (attribute != HwObjectIDTag) return S_OK;

    _GUID current = GUID_NULL;
    HWS_RETURN_IF_FAILED(object.GetGuid(attribute, &current));
    if (value == current) return S_OK;
    if (object.Record().isClassRecord()) return HWS_E_INVALID_REQUEST;
    return CheckUnusedID(value);
}

ChwsNeoObject* ChwsNeoStorage::FindMetObject(const _GUID& key) const {
    if (m_AppliedObjects.empty()) return nullptr;
    const auto found = m_AppliedObjects.back().find(key);
    if (found == m_AppliedObjects.back().end()) return nullptr;
    const CNeoPersist& record = found->second->Record();
    return Holds(record) && !record.isTemporary() ? found->second.get() : nullptr;
}

// A record names its object by its key in the list: the object that an earlier record of the list met under it, or
// else the database's. A class-level value is filed under the class object, which has the class's id.
HRESULT ChwsNeoStorage::GetAppliedObject(const _GUID& objectID, Ref<ChwsNeoObject>& object) {
    if (ChwsNeoObject* met = FindMetObject(objectID)) {
        object = Ref<ChwsNeoObject>(met);
        return S_OK;
    }
    Record record;
    HRESULT found = FindNeoObject(objectID, record);
    ChwsNeoClassMap::XClassEntry* entry = nullptr;
    if (found == HWS_E_OBJECT_NOT_FOUND && Succeeded(m_ClassMap->FindClass(objectID, /*load=*/false, &entry))) {
        found = GetClassObjectForGUID(objectID, record);
    }
    HWS_RETURN_IF_FAILED(found);
    object = MakeRef<ChwsNeoObject>(this, record);
    m_AppliedObjects.back()[objectID] = object;
    return S_OK;
}

HRESULT ChwsNeoStorage::FollowPathEntry(const _hwsChildPathEntry& entry, Ref<ChwsNeoObject>& object) {
    if (entry.index == hwsSingleReference) {
        Ref<IhwsObject> target;
        HWS_RETURN_IF_FAILED(object->GetReference(entry.attribute, target.put()));
        return target ? RecognizeOwn(target.get(), object) : HWS_E_OBJECT_NOT_FOUND;
    }

    std::vector<int32_t> targets;
    HWS_RETURN_IF_FAILED(object->GetReferenceArrayNeoIDs(entry.attribute, targets));
    if (entry.index < 0 || static_cast<size_t>(entry.index) >= targets.size()) return HWS_E_OBJECT_NOT_FOUND;
    return GetObjectByNeoID(targets[entry.index], object.put());
}

HRESULT ChwsNeoStorage::ApplyModification(ChwsNeoObject& object, uint32_t attribute, const _hwsValue& newValue,
                                          _hwsValue& oldValue) {
    if (newValue.type == hwsGuidType) HWS_RETURN_IF_FAILED(CheckIdentityWrite(object, attribute, GuidOf(newValue)));

    oldValue.type = newValue.type;
    if (newValue.type == hwsReferenceArrayType &&
        ModifyObjectValues(&object, attribute, &oldValue, &newValue, 0, nullptr) == S_OK) {
        return S_OK;
    }

    // A reference whose target has been removed cannot be read, and can still be written. Its old value names a target
    // whose removal is not final yet, as an earlier record of this application may have made it, so that an undo gives
    // it back, as for an array.
    const HRESULT read = hwsGetObjectValue(&object, attribute, &oldValue);
    if (Failed(read) && (newValue.type != hwsReferenceType || read == E_OUTOFMEMORY)) return read;
    if (read == HWS_E_OBJECT_NOT_FOUND && oldValue.reference) {
        HWS_RETURN_IF_FAILED(object.GetReferenceTargetID(attribute, oldValue.reference->objectID));
    }
    return hwsSetObjectValue(&object, attribute, &newValue);
}
