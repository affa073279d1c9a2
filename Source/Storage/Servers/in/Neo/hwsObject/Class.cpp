#include "Servers/in/Neo/hwsObject/Class.h"

#include <algorithm>
#include <mutex>
#include <type_traits>
#include <utility>

#include "Common/DatabaseGuard.h"
#include "Common/Memory.h"
#include "Servers/in/Neo/hwsObject/AttributeEnumerators.h"
#include "Servers/in/Neo/hwsObject/MetaAttribute.h"
#include "Servers/in/Neo/hwsObject/Object.h"
#include "Servers/in/Neo/hwsObject/Targets.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"
#include "Values/AttributeTypes.h"
#include "hws/Utility.h"

namespace {

constexpr uint32_t kClassAccess = 0x19;
constexpr int32_t kNoVersion = -1;
constexpr int32_t kNoIndex = -1;

// An operation that has one answer for every class.
template <typename Value>
HRESULT Answer(Value* out, std::common_type_t<Value> value, HRESULT result = S_OK) {
    if (!out) return E_POINTER;
    *out = value;
    return result;
}

bool Contains(const std::vector<_GUID>& ids, const _GUID& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

ChwsNeoClass::ChwsNeoClass(ChwsNeoStorage* storage, TNeoSwizzler<CNeoPersist> record)
    : RecordObject(*storage, std::move(record)) {}

void ChwsNeoClass::Destroy() {
    const std::lock_guard lock(g_DBGuard);
    delete this;
}

HRESULT ChwsNeoClass::Rebind(CNeoDatabase* database) {
    const std::lock_guard lock(g_DBGuard);
    _GUID classID{};
    Record().getValue(HwObjectIDTag, classID);
    const auto current = database->findByGUID(classID, Record().getClassID(), NeoDepth::Shallow, kNeoStatusClassRecord);
    if (current) RebindTo(*database, current->getID());
    return S_OK;
}

HRESULT ChwsNeoClass::GetClass(IhwsClass** type) {
    if (!type) return E_POINTER;
    *type = Ref<IhwsClass>(this).detach();
    return S_OK;
}

HRESULT ChwsNeoClass::GetName(char16_t** name) {
    if (!name) return E_POINTER;
    *name = nullptr;

    const std::lock_guard lock(g_DBGuard);
    return DupWideString(WidenKitName(Record().getClassName()).c_str(), name);
}

HRESULT ChwsNeoClass::GetNeoID(int32_t* id) {
    const std::lock_guard lock(g_DBGuard);
    return Answer(id, Record().getClassID());
}

HRESULT ChwsNeoClass::GetBaseClassImpl(Ref<ChwsNeoClass>& base) {
    const std::lock_guard lock(g_DBGuard);
    _GUID baseID{};
    HWS_RETURN_IF_FAILED(GetGuid(HwBaseClassIDTag, &baseID));
    return baseID == GUID_NULL ? S_FALSE : Storage().GetNeoClass(baseID, base.put());
}

HRESULT ChwsNeoClass::GetBaseClass(IhwsClass** base) {
    if (!base) return E_POINTER;
    *base = nullptr;

    Ref<ChwsNeoClass> found;
    const HRESULT result = GetBaseClassImpl(found);
    *base = found.detach();
    return result;
}

HRESULT ChwsNeoClass::FindLineage() {
    std::vector<_GUID> lineage;
    for (Ref<ChwsNeoClass> type(this); type;) {
        _GUID id{};
        HWS_RETURN_IF_FAILED(type->GetID(&id));
        if (Contains(lineage, id)) break;  // The base class can be written, so the chain may be a ring.
        lineage.push_back(id);

        Ref<ChwsNeoClass> base;
        HWS_RETURN_IF_FAILED(type->GetBaseClassImpl(base));
        type = std::move(base);
    }
    m_Lineage = std::move(lineage);
    return S_OK;
}

HRESULT ChwsNeoClass::IsType(uint32_t count, const _GUID* classIDs, int32_t* index) {
    if (!index) return E_POINTER;
    if (count == 0) return E_INVALIDARG;
    if (!classIDs) return E_POINTER;
    *index = kNoIndex;

    const std::lock_guard lock(g_DBGuard);
    if (m_Lineage.empty()) HWS_RETURN_IF_FAILED(FindLineage());

    const _GUID* const match = std::find_first_of(classIDs, classIDs + count, m_Lineage.begin(), m_Lineage.end());
    if (match == classIDs + count) return S_FALSE;
    *index = static_cast<int32_t>(match - classIDs);
    return S_OK;
}

HRESULT ChwsNeoClass::SetGuid(uint32_t attribute, _GUID value) {
    if (attribute != HwBaseClassIDTag) return HWS_E_READ_ONLY;

    const std::lock_guard lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(Storage().CheckOpen());
    return Record().setValue(attribute, value) ? S_OK : HWS_E_ATTRIBUTE_NOT_FOUND;
}

const CNeoMember* ChwsNeoClass::FindMember(uint32_t attribute) const {
    const std::lock_guard lock(g_DBGuard);
    return Record().getMetaClass().getMember(hwsAttributeIDExternalToInternal(attribute));
}

HRESULT ChwsNeoClass::GetMetaAttribute(uint32_t attribute, IhwsMetaAttribute** description) {
    if (!description) return E_POINTER;
    *description = nullptr;

    const CNeoMember* const member = FindMember(attribute);
    return member ? HandOutNew<ChwsNeoMetaAttribute>(description, *member) : HWS_E_ATTRIBUTE_NOT_FOUND;
}

bool ChwsNeoClass::IsClassLevel(uint32_t attribute) const {
    const CNeoMember* const member = FindMember(attribute);
    return member && !member->isPerObject();
}

HRESULT ChwsNeoClass::EnumAttributes(IhwsEnumAttributeID** attributes) {
    return EnumAttributesImpl(AttributeSet::All, attributes);
}

HRESULT ChwsNeoClass::EnumMetaAttributes(IhwsEnumAttributeID** attributes) {
    if (!attributes) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    return HandOutNew<ChwsNeoEnumMetaAttributeID>(attributes, Record().getMetaClass());
}

uint32_t ChwsNeoClass::GetAttributeCount() const {
    const std::lock_guard lock(g_DBGuard);
    return static_cast<uint32_t>(ListAttributes(AttributeSet::All, Record().getMetaClass()).size());
}

uint32_t ChwsNeoClass::GetOwnAttributeCount() const {
    const std::lock_guard lock(g_DBGuard);
    return static_cast<uint32_t>(ListAttributes(AttributeSet::Own, Record().getMetaClass()).size());
}

HRESULT ChwsNeoClass::GetReference(uint32_t attribute, IhwsObject** target) {
    if (!target) return E_POINTER;
    *target = nullptr;

    const std::lock_guard lock(g_DBGuard);
    Found<CNeoIDSwizzler> reference;
    HWS_RETURN_IF_FAILED(FindValue(attribute, reference));

    TNeoSwizzler<CNeoPersist> record(SafeGetSwizzlerObject(reference.value));
    return record ? HandOutNew<ChwsNeoObject>(target, &Storage(), std::move(record)) : S_FALSE;
}

HRESULT ChwsNeoClass::GetReferenceArray(uint32_t attribute, uint32_t capacity, IhwsObject** targets, uint32_t* count) {
    if (capacity == 0) return GetReferenceArrayCount(attribute, count);
    if (!targets || !count) return E_POINTER;
    *targets = nullptr;
    *count = 0;

    const std::lock_guard lock(g_DBGuard);
    std::vector<int32_t> ids;
    HWS_RETURN_IF_FAILED(FindTargetIDs(attribute, capacity, ids));
    return GetReferenceArrayImpl(ids, targets, count);
}

HRESULT ChwsNeoClass::GetReferenceArrayImpl(const std::vector<int32_t>& ids, IhwsObject** targets, uint32_t* count) {
    const std::lock_guard lock(g_DBGuard);
    auto objects = ResolveNeoIDsInClass(Storage(), ids, HwConfiguredNeoID, RemovedTargets::Included);
    *count = HandOutTargets(objects, targets);
    return *count == ids.size() ? S_OK : S_FALSE;
}

HRESULT ChwsNeoClass::GetReferenceArrayAsEnum(IhwsQuery*, uint32_t, IhwsEnumID** ids) {
    return Answer(ids, nullptr, HWS_E_TYPE_MISMATCH);
}

HRESULT ChwsNeoClass::GetAccess(uint32_t* access) {
    return Answer(access, kClassAccess);
}

HRESULT ChwsNeoClass::GetDescription(char16_t** text) {
    if (text) *text = nullptr;
    return S_OK;
}

HRESULT ChwsNeoClass::GetVersionAdded(int32_t* version) {
    return Answer(version, kNoVersion);
}

HRESULT ChwsNeoClass::GetLocality(_hwsLocality* locality) {
    return Answer(locality, hwsDefaultLocality);
}

HRESULT ChwsNeoClass::Check(IhwsError** error) {
    return Answer(error, nullptr, E_FAIL);
}

HRESULT ChwsNeoClass::Clone(int32_t, IhwsObject** clone) {
    return Answer(clone, nullptr, E_FAIL);
}

HRESULT ChwsNeoClass::SaveMetaAttributes(IhwsOutputStream* stream) {
    HWS_RETURN_IF_FAILED(stream->WriteU32(GetOwnAttributeCount()));
    for (const CNeoMember* member : ListAttributes(AttributeSet::Own, Record().getMetaClass())) {
        HWS_RETURN_IF_FAILED(stream->WriteU32(hwsAttributeIDInternalToExternal(member->getTag())));
        HWS_RETURN_IF_FAILED(stream->WriteString(WidenKitName(member->getName()).c_str()));
        HWS_RETURN_IF_FAILED(stream->WriteI32(AttributeTypeOfTag(member->getTag())));
        HWS_RETURN_IF_FAILED(stream->WriteI32(NeoKeyToAttributeStorage(member->getStorage())));
    }
    return S_OK;
}

HRESULT ChwsNeoClass::Save(IhwsOutputStream* stream) {
    if (!stream) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(stream->WriteU32(kSaveVersion));

    _GUID id{};
    _GUID baseID{};
    if (!Record().getValue(HwObjectIDTag, id) || !Record().getValue(HwBaseClassIDTag, baseID)) return E_FAIL;

    HWS_RETURN_IF_FAILED(stream->WriteGuid(&id));
    HWS_RETURN_IF_FAILED(stream->WriteString(WidenKitName(Record().getClassName()).c_str()));
    HWS_RETURN_IF_FAILED(stream->WriteGuid(&baseID));
    HWS_RETURN_IF_FAILED(stream->WriteI32(Record().getID()));
    HWS_RETURN_IF_FAILED(SaveMetaAttributes(stream));
    return SaveAttributeValues(AttributeSet::All, stream);
}
