// References and reference arrays. A record stores its targets by kit id; a change list names them by GUID.
#include <algorithm>
#include <mutex>
#include <vector>

#include "Common/DatabaseGuard.h"
#include "Common/Trace.h"
#include "Servers/in/Neo/hwsNeoClassMap/ClassMap.h"
#include "Servers/in/Neo/hwsObject/Object.h"
#include "Servers/in/Neo/hwsObject/Targets.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"
#include "Values/Sequences.h"
#include "Values/Value.h"
#include "hws/Utility.h"

namespace {

constexpr const char* kTraceSource = "Source/Storage/Servers/in/Neo/hwsObject";
constexpr int kUnreadableArrayLine = 1168;
constexpr uint32_t kAllTargets = UINT32_MAX;

// Whether the kit id leads to a record, even one whose removal is pending, and the GUID that the record has.
bool IdentifyTarget(ChwsNeoStorage& storage, int32_t neoID, _GUID& id) {
    // The store is asked for the GUID first. Only on a miss is the record itself looked up, and
    // its GUID registered for the next time. A record without a readable GUID still counts as a
    // target.
    id = storage.FindGuidByNeoID(neoID);
    if (id != GUID_NULL) return true;

    const TNeoSwizzler<CNeoPersist> record = storage.Database().findByID(neoID, HwConfiguredNeoID, NeoDepth::Deep);
    if (!record) return false;
    if (record->getValue(HwObjectIDTag, id)) storage.RegisterObjectID(neoID, id);
    return true;
}

// The targets of a reference array in both forms, without those that lead to no record.
struct TargetList {
    // Both vectors grow together, so the same index means the same target in each. If 9 leads to
    // no record, the candidates 5, 9, 7 give the ids 5, 7 and two references. Order and duplicates
    // are kept.
    TargetList(ChwsNeoStorage& storage, const std::vector<int32_t>& candidates) {
        neoIDs.reserve(candidates.size());
        references.reserve(candidates.size());
        for (const int32_t neoID : candidates) {
            _GUID id = GUID_NULL;
            if (!IdentifyTarget(storage, neoID, id)) continue;
            neoIDs.push_back(neoID);
            references.push_back(MakeReference(id));
        }
    }

    // The value points into `references`, so this list must outlive every use of it.
    _hwsValue Borrow() const { return BorrowedValue(static_cast<uint32_t>(references.size()), references.data()); }

    std::vector<int32_t> neoIDs;
    std::vector<_hwsReference> references;
};

_hwsValue Borrow(_hwsReference& reference) {
    _hwsValue value = EmptyValue(hwsReferenceType);
    value.reference = &reference;
    return value;
}

// A class that the map does not know leaves out nothing.
int32_t NeoClassIDOf(ChwsNeoClassMap& classes, const _GUID& classID) {
    ChwsNeoClassMap::XClassEntry* entry = nullptr;
    return Succeeded(classes.FindClass(classID, false, &entry)) ? entry->neoID : HwConfiguredNeoID;
}

}  // namespace

HRESULT ChwsNeoObject::RecognizeTarget(IhwsObject* target, Ref<ChwsNeoObject>& object) const {
    object = Recognize<ChwsNeoObject>(target, CLSID_hwsNeoObject);

    // The kit id of another store's object would name some unrelated object of this one.
    return object && &object->Storage() == &Storage() ? S_OK : HWS_E_INVALID_REQUEST;
}

HRESULT ChwsNeoObject::GetReference(uint32_t attribute, IhwsObject** target) {
    if (!target) return E_POINTER;
    *target = nullptr;

    const std::lock_guard lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(Storage().CheckOpen());
    Found<CNeoIDSwizzler> reference;
    HWS_RETURN_IF_FAILED(FindValue(attribute, reference));
    // A value found in another holder is not stored in this record, so that holder hands out the
    // target.
    if (reference.holder != this) return reference.holder->AsObject()->GetReference(attribute, target);
    // Kit id 0 is an empty reference and gives S_FALSE with a null target, unlike an id that leads
    // nowhere, which is an error.
    if (reference.value.getID() == 0) return S_FALSE;

    TNeoSwizzler<CNeoPersist> record(SafeGetSwizzlerObject(reference.value));
    // A record whose removal is still pending can be loaded but is temporary. It counts as not
    // found here, while GetReferenceTargetID still reports its id.
    if (!record || record->isTemporary()) return HWS_E_OBJECT_NOT_FOUND;
    return HandOutNew<ChwsNeoObject>(target, &Storage(), std::move(record));
}

HRESULT ChwsNeoObject::GetReferenceTargetID(uint32_t attribute, _GUID& id) {
    id = GUID_NULL;
    const std::lock_guard lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(Storage().CheckOpen());
    Found<CNeoIDSwizzler> reference;
    HWS_RETURN_IF_FAILED(FindValue(attribute, reference));
    if (reference.holder != this) return S_OK;  // a class-level value, which no list removes under it
    if (reference.value.getID() == 0) return S_OK;
    const TNeoSwizzler<CNeoPersist> record(SafeGetSwizzlerObject(reference.value));
    if (record) record->getValue(HwObjectIDTag, id);
    return S_OK;
}

HRESULT ChwsNeoObject::SetReference(uint32_t attribute, IhwsObject* target) {
    if (!IsWritable()) return HWS_E_READ_ONLY;

    const std::lock_guard lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(Storage().CheckOpen());
    Ref<ChwsNeoObject> object;
    _hwsReference newTarget = MakeReference(GUID_NULL);
    if (target) {
        HWS_RETURN_IF_FAILED(RecognizeTarget(target, object));

        // A downgrade moves objects to new records. One that has left the database without a successor is gone.
        const int32_t mappedID = object->GetMappedNeoID();
        if (mappedID != object->Record().getID()) {
            // This replaces `object`, so the database test and the write below work on the
            // successor's record.
            HWS_RETURN_IF_FAILED(Storage().GetObjectByNeoID(mappedID, object.put()));
        }
        if (!object->Record().getDatabase()) return HWS_E_OBJECT_NOT_FOUND;
        HWS_RETURN_IF_FAILED(object->GetID(&newTarget.objectID));
    }

    // The old target must be read before the write, since both the change list and the take-back
    // need it.
    CNeoIDSwizzler old;
    if (!Record().getValue(attribute, old)) return HWS_E_ATTRIBUTE_NOT_FOUND;
    _hwsReference oldTarget = MakeReference(GUID_NULL);
    IdentifyTarget(Storage(), old.getID(), oldTarget.objectID);

    // A null target has left `object` empty, and the reference is then cleared.
    const bool written = object ? Record().adopt(attribute, object->Record()) : Record().orphan(attribute);
    if (!written) return HWS_E_ATTRIBUTE_NOT_FOUND;

    // The old target may have gone for good: the member then keeps its id, and reads as not found, as before.
    const auto takeBack = [&] { Record().restoreReference(attribute, old.getID()); };
    // The record has already changed at this point. If the store cannot record the change, the
    // take-back restores the old kit id, so that record and change list agree.
    return Storage().RecordOrTakeBack(this, attribute, Borrow(oldTarget), Borrow(newTarget), takeBack);
}

// With a class, other targets are left out and only the count tells.
HRESULT ChwsNeoObject::GetTargets(uint32_t attribute, uint32_t limit, const _GUID* classID,
                                  std::vector<Ref<IhwsObject>>& targets) {
    const std::lock_guard lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(Storage().CheckOpen());
    std::vector<int32_t> ids;
    // The limit applies to the stored ids, before the class filter thins them out.
    HWS_RETURN_IF_FAILED(FindTargetIDs(attribute, limit, ids));

    const int32_t neoClassID = classID ? NeoClassIDOf(Storage().ClassMap(), *classID) : HwConfiguredNeoID;
    targets = ResolveNeoIDsInClass(Storage(), ids, neoClassID, RemovedTargets::LeftOut);
    // Without a class, a shortfall means lost targets: 3 ids that resolve to 2 objects give
    // HWS_S_OBJECT_NOT_FOUND, a success code that comes with those 2. With a class a shortfall is
    // normal and gives S_OK.
    return classID || targets.size() == ids.size() ? S_OK : HWS_S_OBJECT_NOT_FOUND;
}

HRESULT ChwsNeoObject::GetReferenceArrayImpl(uint32_t attribute, uint32_t capacity, const _GUID* classID,
                                             IhwsObject** targets, uint32_t* count) {
    // Capacity 0 asks only for the number of targets, so `targets` may be null. The class plays no
    // part in that number.
    if (capacity == 0) return GetReferenceArrayCount(attribute, count);
    if (!targets || !count) return E_POINTER;

    std::vector<Ref<IhwsObject>> objects;
    // There is no early return here: after a failure `objects` is still empty and nothing is
    // handed out, and a partial success keeps its code.
    const HRESULT result = GetTargets(attribute, capacity, classID, objects);
    *count = HandOutTargets(objects, targets);
    return result;
}

HRESULT ChwsNeoObject::GetReferenceArray(uint32_t attribute, uint32_t capacity, IhwsObject** targets, uint32_t* count) {
    return GetReferenceArrayImpl(attribute, capacity, nullptr, targets, count);
}

HRESULT ChwsNeoObject::GetReferenceArray(uint32_t attribute, uint32_t capacity, _GUID classID, IhwsObject** targets,
                                         uint32_t* count) {
    return GetReferenceArrayImpl(attribute, capacity, &classID, targets, count);
}

HRESULT ChwsNeoObject::GetReferenceArrayUnchecked(uint32_t tag, uint32_t capacity, IhwsObject** targets,
                                                  uint32_t* count) {
    const HRESULT result = GetReferenceArray(tag, capacity, targets, count);
    return result == HWS_E_TYPE_MISMATCH ? HWS_E_ATTRIBUTE_NOT_FOUND : result;
}

HRESULT ChwsNeoObject::GetClassDefaultReferenceArray(const std::vector<int32_t>& ids, IhwsObject** targets,
                                                     uint32_t* count) {
    ChwsNeoClass* type = nullptr;
    HWS_RETURN_IF_FAILED(GetNeoClass(&type));
    return type->GetReferenceArrayImpl(ids, targets, count);
}

HRESULT ChwsNeoObject::GetReferenceArrayAsEnumImpl(uint32_t attribute, const _GUID* classID, IhwsEnumID** ids) {
    if (!ids) return E_POINTER;
    *ids = nullptr;

    std::vector<Ref<IhwsObject>> objects;
    // The result is kept so that the code for lost targets still reaches the caller along with the
    // enumerator.
    const HRESULT result = GetTargets(attribute, kAllTargets, classID, objects);
    HWS_RETURN_IF_FAILED(result);
    HWS_RETURN_IF_FAILED(HandOutNew<ChwsEnumObjectSequence<decltype(objects)>>(ids, objects));
    return result;
}

HRESULT ChwsNeoObject::GetReferenceArrayAsEnum(IhwsQuery*, uint32_t attribute, IhwsEnumID** ids) {
    return GetReferenceArrayAsEnumImpl(attribute, nullptr, ids);
}

HRESULT ChwsNeoObject::GetReferenceArrayAsEnum(IhwsQuery*, uint32_t attribute, _GUID classID, IhwsEnumID** ids) {
    return GetReferenceArrayAsEnumImpl(attribute, &classID, ids);
}

HRESULT ChwsNeoObject::GetReferenceArrayNeoIDs(uint32_t attribute, std::vector<int32_t>& ids) {
    const std::lock_guard lock(g_DBGuard);
    return FindTargetIDs(attribute, kAllTargets, ids);
}

HRESULT ChwsNeoObject::CheckReferenceArray(uint32_t attribute) const {
    if (!IsWritable()) return HWS_E_READ_ONLY;

    const uint32_t tag = hwsAttributeIDExternalToInternal(attribute);
    // A reference array is stored as a blob of kit ids, so the storage type alone does not
    // identify it. The record must hold the tag as a blob, and the tag must also stand for a
    // reference array.
    const bool declared = Record().getTagDataType(tag) == kNeoBlobType;
    return declared && AttributeTypeOfTag(tag) == hwsReferenceArrayType ? S_OK : HWS_E_TYPE_MISMATCH;
}

HRESULT ChwsNeoObject::WriteReferenceArray(uint32_t attribute, const std::vector<int32_t>& ids) {
    const std::lock_guard lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(CheckReferenceArray(attribute));

    std::vector<int32_t> oldIDs;
    // The old ids are needed for the change list and the take-back. If they cannot be read,
    // nothing is written, since the write could not be undone.
    if (Failed(GetReferenceArrayNeoIDs(attribute, oldIDs))) {
        TraceMessage(kTraceError, 0, kTraceSource, kUnreadableArrayLine,
                     "Failed to get existing reference array when setting new references");
        return E_FAIL;
    }
    const TargetList before(Storage(), oldIDs);
    const TargetList after(Storage(), ids);

    const uint32_t tag = hwsAttributeIDExternalToInternal(attribute);
    const auto write = [&](const std::vector<int32_t>& neoIDs) {
        // The blob is a plain run of 32-bit ids, so three targets take 12 bytes.
        return Record().setValue(tag, neoIDs.data(), neoIDs.size() * sizeof(int32_t));
    };
    if (!write(after.neoIDs)) return HWS_E_ATTRIBUTE_NOT_FOUND;
    // The take-back writes `oldIDs` and not the filtered list, so that ids that lead to no record
    // come back as well.
    return Storage().RecordOrTakeBack(this, tag, before.Borrow(), after.Borrow(), [&] { write(oldIDs); });
}

HRESULT ChwsNeoObject::SetReferenceArray(uint32_t attribute, uint32_t count, IhwsObject* const* targets) {
    const std::lock_guard lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(CheckReferenceArray(attribute));
    if (count != 0 && !targets) return E_POINTER;

    // Every target is checked before anything is written, so one null or foreign entry leaves the
    // array as it was. Duplicates are passed on, and a count of 0 empties the array.
    std::vector<int32_t> ids;
    ids.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!targets[i]) return E_INVALIDARG;
        Ref<ChwsNeoObject> object;
        HWS_RETURN_IF_FAILED(RecognizeTarget(targets[i], object));
        ids.push_back(object->GetMappedNeoID());
    }
    return WriteReferenceArray(attribute, ids);
}

// Makes the array hold the target or not. Taking it out removes only its first occurrence.
HRESULT ChwsNeoObject::SetMembership(uint32_t attribute, IhwsObject* target, bool wanted) {
    if (!target) return E_POINTER;

    // Reading, editing and writing stay under one lock; otherwise a change that another task makes
    // in between would be overwritten.
    const std::lock_guard lock(g_DBGuard);
    Ref<ChwsNeoObject> object;
    std::vector<int32_t> ids;
    HWS_RETURN_IF_FAILED(CheckReferenceArray(attribute));
    HWS_RETURN_IF_FAILED(RecognizeTarget(target, object));
    HWS_RETURN_IF_FAILED(GetReferenceArrayNeoIDs(attribute, ids));

    const int32_t id = object->GetMappedNeoID();
    const auto place = std::find(ids.begin(), ids.end(), id);
    // Adding a target that is present, or removing one that is absent, succeeds without a write,
    // so the change list gets no entry.
    if (wanted == (place != ids.end())) return S_OK;

    if (wanted) {
        ids.push_back(id);
    } else {
        ids.erase(place);
    }
    // From the stored ids 4, 7, 4, removing 4 leaves 7, 4, while adding 9 gives 4, 7, 4, 9. The
    // write also drops other ids that lead to no record.
    return WriteReferenceArray(attribute, ids);
}

HRESULT ChwsNeoObject::AddToReferenceArray(uint32_t attribute, IhwsObject* target) {
    return SetMembership(attribute, target, true);
}

HRESULT ChwsNeoObject::RemoveFromReferenceArray(uint32_t attribute, IhwsObject* target) {
    return SetMembership(attribute, target, false);
}
