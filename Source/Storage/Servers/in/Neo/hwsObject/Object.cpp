/*
 * Wraps one kit record as an object of its store, joining the store's live objects on construction
 * and leaving them on destruction. The class is found through the class id in the record on first
 * need and then cached; type and default queries go through it. Work on the record runs under
 * g_DBGuard, which nested calls such as GetMappedNeoID take again, so the guard must let the same
 * thread lock it twice.
 */
#include "Servers/in/Neo/hwsObject/Object.h"

#include <mutex>
#include <utility>

#include "Common/DatabaseGuard.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"

ChwsNeoObject::ChwsNeoObject(ChwsNeoStorage* storage, TNeoSwizzler<CNeoPersist> record)
    : RecordObject(*storage, std::move(record)) {
    storage->AddLiveObject(this);
}

ChwsNeoObject::ChwsNeoObject(ChwsNeoStorage* storage, TNeoSwizzler<CNeoPersist> record, const _GUID& id)
    : ChwsNeoObject(storage, std::move(record)) {
    Record().setValue(HwObjectIDTag, id);
}

ChwsNeoObject::~ChwsNeoObject() {
    // Once the list of live objects has been torn down, this link points at itself and the store
    // is not called.
    if (IsLinked()) Storage().RemoveLiveObject(this);
}

void ChwsNeoObject::Destroy() {
    // The destructor may change the store's list, so the whole deletion runs under the guard.
    const std::lock_guard lock(g_DBGuard);
    delete this;
}

HRESULT ChwsNeoObject::GetNeoClass(ChwsNeoClass** type) {
    const std::lock_guard lock(g_DBGuard);
    *type = nullptr;
    if (!m_Class) {
        // Straight from the record: a read with defaults would need the class.
        _GUID classID{};
        if (!Record().getValue(HwClassIDTag, classID)) return HWS_E_ATTRIBUTE_NOT_FOUND;
        HWS_RETURN_IF_FAILED(Storage().GetNeoClass(classID, m_Class.put()));
    }
    *type = m_Class.get();
    return S_OK;
}

HRESULT ChwsNeoObject::GetDefaults(RecordReader** defaults) {
    ChwsNeoClass* type = nullptr;
    HWS_RETURN_IF_FAILED(GetNeoClass(&type));
    *defaults = type;
    return S_OK;
}

HRESULT ChwsNeoObject::GetClassDefaultArray(uint32_t, uint32_t, void*) {
    ChwsNeoClass* type = nullptr;
    HWS_RETURN_IF_FAILED(GetNeoClass(&type));
    return HWS_E_TYPE_MISMATCH;
}

HRESULT ChwsNeoObject::GetClass(IhwsClass** type) {
    if (!type) return E_POINTER;
    *type = nullptr;

    ChwsNeoClass* own = nullptr;
    HWS_RETURN_IF_FAILED(GetNeoClass(&own));
    return own->GetClass(type);
}

HRESULT ChwsNeoObject::IsType(uint32_t count, const _GUID* classIDs, int32_t* index) {
    ChwsNeoClass* type = nullptr;
    HWS_RETURN_IF_FAILED(GetNeoClass(&type));
    return type->IsType(count, classIDs, index);
}

HRESULT ChwsNeoObject::Check(IhwsError** error) {
    if (error) *error = nullptr;
    return S_OK;
}

// An id that the object gave up may have been taken since by another, which keeps it: the object keeps its changes.
HRESULT ChwsNeoObject::Revert() {
    const std::lock_guard lock(g_DBGuard);
    // The id is checked before the record changes, so a refusal leaves the record as it was.
    // Without a committed id there is nothing to reclaim.
    if (_GUID committed; Record().getCommittedGuid(committed) && committed != GUID_NULL) {
        HWS_RETURN_IF_FAILED(Storage().CheckIdentityWrite(*this, HwObjectIDTag, committed));
    }
    if (!Record().revert()) return E_FAIL;
    // Reached only when the record has gone back; after a failed revert the store keeps what it
    // noted of the writes.
    Storage().ForgetRevertedWrites(*this);
    return S_OK;
}

HRESULT ChwsNeoObject::EnumAttributes(IhwsEnumAttributeID** attributes) {
    return EnumAttributesImpl(AttributeSet::PerObject, attributes);
}

HRESULT ChwsNeoObject::GetAccess(uint32_t* access) {
    if (!access) return E_POINTER;
    *access = 0;
    return S_OK;
}

HRESULT ChwsNeoObject::GetNeoID(int32_t* id) {
    if (!id) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    *id = Record().getID();
    return S_OK;
}

int32_t ChwsNeoObject::GetMappedNeoID() const {
    const std::lock_guard lock(g_DBGuard);
    return Storage().TranslateNeoID(Record().getID());
}

HRESULT ChwsNeoObject::SetRoot(int32_t root) {
    m_IsRoot = root != 0;
    return S_OK;
}

HRESULT ChwsNeoObject::Rebind(CNeoDatabase* database) {
    const std::lock_guard lock(g_DBGuard);
    // The translated id is used because a downgrade may have moved the object to a record with
    // another id.
    RebindTo(*database, GetMappedNeoID());
    return S_OK;
}

HRESULT ChwsNeoObject::Clone3(int32_t deep, int32_t deepArrays, IhwsObject** clone) {
    if (!clone) return E_POINTER;
    *clone = nullptr;

    const std::lock_guard lock(g_DBGuard);
    // The Ref owns the copy until cloning has succeeded, so after a failure the caller's pointer
    // stays null.
    Ref<ChwsNeoObject> copy;
    HWS_RETURN_IF_FAILED(Storage().CloneObject(this, copy.put(), deep != 0, deepArrays != 0));
    *clone = copy.detach();
    return S_OK;
}

HRESULT ChwsNeoObject::Save(IhwsOutputStream* stream) {
    if (!stream) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    // The stream holds the version, object id, class id, mapped kit id and then the per-object
    // values, in this order.
    HWS_RETURN_IF_FAILED(stream->WriteU32(kSaveVersion));

    _GUID id{};
    _GUID classID{};
    if (!Record().getValue(HwObjectIDTag, id) || !Record().getValue(HwClassIDTag, classID)) return E_FAIL;

    HWS_RETURN_IF_FAILED(stream->WriteGuid(&id));
    HWS_RETURN_IF_FAILED(stream->WriteGuid(&classID));
    HWS_RETURN_IF_FAILED(stream->WriteI32(GetMappedNeoID()));
    return SaveAttributeValues(AttributeSet::PerObject, stream);
}
