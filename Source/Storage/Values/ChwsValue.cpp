#include "Values/ChwsValue.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Common/Memory.h"
#include "Values/ObjectValue.h"

namespace {

constexpr uint32_t kTargetValueSize = 16;
constexpr uint32_t kTargetPointerSize = 4;

void ThrowIfOutOfMemory(HRESULT result) {
    if (result == E_OUTOFMEMORY) throw std::bad_alloc();
}

// Uses the block that is there, or makes one.
template <typename Record>
HRESULT StoreInBlock(Record*& block, const Record& record) {
    if (!block) block = MemAllocArray<Record>(1);
    if (!block) return E_OUTOFMEMORY;
    *block = record;
    return S_OK;
}

uint32_t StringSize(const char16_t* text) {
    return text ? (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t) : 0;
}

template <typename Element>
uint32_t ElementSize(const Element&) {
    return sizeof(Element);
}

uint32_t ElementSize(char16_t* text) {
    return kTargetPointerSize + StringSize(text);
}

}  // namespace

ChwsValue::ChwsValue(_hwsAttributeType valueType) : _hwsValue(EmptyValue(valueType)) {
    if (type == hwsStringType) ThrowIfOutOfMemory(SetString(u""));
    if (type == hwsGuidType) ThrowIfOutOfMemory(SetGuid(GUID_NULL));
}

ChwsValue::ChwsValue(int32_t value) : ChwsValue(hwsI32Type) {
    i32 = value;
}

ChwsValue::ChwsValue(uint32_t value) : ChwsValue(hwsU32Type) {
    u32 = value;
}

ChwsValue::ChwsValue(double value) : ChwsValue(hwsF64Type) {
    f64 = value;
}

ChwsValue::ChwsValue(const char16_t* value) : _hwsValue(EmptyValue(hwsStringType)) {
    ThrowIfOutOfMemory(SetString(value));
}

ChwsValue::ChwsValue(const _GUID& value) : ChwsValue(hwsGuidType) {
    *guid = value;
}

ChwsValue::ChwsValue(const _hwsReference& value) : ChwsValue(hwsReferenceType) {
    ThrowIfOutOfMemory(SetReference({value.objectID, {}, value.word}));
}

ChwsValue::ChwsValue(const _hwsValue& other) : ChwsValue() {
    if (IsNumber(other.type)) {
        _hwsValue::operator=(other);  // What hwsValueCopy does for them, without its calls.
    } else {
        ThrowIfOutOfMemory(hwsValueCopy(&other, this));
    }
}

// Delegating makes the destructor run, and free what was read so far, should the object throw.
ChwsValue::ChwsValue(IhwsObject* object, uint32_t attribute, _hwsAttributeType valueType) : ChwsValue() {
    type = valueType;
    ThrowIfOutOfMemory(GetFromObject(object, attribute));
}

ChwsValue& ChwsValue::operator=(ChwsValue&& other) noexcept {
    ChwsValue taken(std::move(other));
    std::swap<_hwsValue>(*this, taken);
    return *this;
}

HRESULT ChwsValue::Assign(const _hwsValue& other) {
    ChwsValue copy;
    HWS_RETURN_IF_FAILED(hwsValueCopy(&other, &copy));
    *this = std::move(copy);
    return S_OK;
}

bool ChwsValue::operator==(const _hwsValue& other) const {
    bool equal = false;
    return Succeeded(hwsValueEqual(this, &other, &equal)) && equal;
}

bool ChwsValue::IsUnknownReference() const {
    if (type == hwsReferenceArrayType) return IsUnknownArray(referenceArray);
    return type == hwsReferenceType && GuidOf(*this) == hwsUnknownReference;
}

uint32_t ChwsValue::GetSize() const {
    uint32_t size = kTargetValueSize;
    if (type == hwsStringType) size += StringSize(string);
    if (type == hwsReferenceType && reference) size += sizeof *reference;
    if (type == hwsGuidType && guid) size += sizeof *guid;
    ForEachElement(*this, [&](const auto& element) { size += ElementSize(element); });
    return size;
}

HRESULT ChwsValue::Read(IhwsInputStream* stream) {
    Clear();
    return hwsReadValue(stream, this);
}

HRESULT ChwsValue::GetFromObject(IhwsObject* object, uint32_t attribute) {
    Clear();
    return hwsGetObjectValue(object, attribute, this);
}

HRESULT ChwsValue::SetOnObject(IhwsObject* object, uint32_t attribute) const {
    return hwsSetObjectValue(object, attribute, this);
}

HRESULT ChwsValue::SetOnObjectForDowngrade(IhwsObject* object, uint32_t attribute) const {
    return hwsSetObjectValueForDowngrade(object, attribute, this);
}

HRESULT ChwsValue::SetString(const char16_t* value) {
    char16_t* copy = nullptr;
    if (value) HWS_RETURN_IF_FAILED(DupWideString(value, &copy));
    MemFree(std::exchange(string, copy));
    return S_OK;
}

HRESULT ChwsValue::SetGuid(const _GUID& value) {
    return StoreInBlock(guid, value);
}

HRESULT ChwsValue::SetReference(const _hwsReference& value) {
    return StoreInBlock(reference, value);
}

HRESULT ChwsValue::GetReference(_hwsReference* value) const {
    if (reference) return Store(*value, *reference);

    value->objectID = GUID_NULL;
    value->word = 0;
    return S_OK;
}

HRESULT ChwsValue::GetBlob(uint32_t* count, const uint8_t** bytes) const {
    *count = 0;
    *bytes = nullptr;
    VisitArrays(
        [&](const auto& array) {
            *count = array.count;
            *bytes = reinterpret_cast<const uint8_t*>(array.items);
        },
        *this);
    return S_OK;
}

HRESULT ChwsValue::SetArray(const zo::bsl::Vector<zo::bsl::WString>& items) {
    std::vector<const char16_t*> texts;
    texts.reserve(items.size());
    for (const zo::bsl::WString& item : items) texts.push_back(item.c_str());
    return SetStringArray(static_cast<uint32_t>(texts.size()), texts.data());
}

HRESULT ChwsValue::AppendArrayTo(zo::bsl::Vector<zo::bsl::WString>& items) const {
    for (const char16_t* text : stringArray) items.push_back(text);
    return S_OK;
}

HRESULT ChwsValue::AppendReference(const _hwsReference& value) {
    if (type != hwsReferenceArrayType) return HWS_E_TYPE_MISMATCH;
    if (IsUnknownReference()) return S_OK;

    auto* const grown = MemAllocArray<_hwsReference>(referenceArray.count + 1);
    if (!grown) return E_OUTOFMEMORY;

    *std::copy(begin(referenceArray), end(referenceArray), grown) = value;
    MemFree(std::exchange(referenceArray.items, grown));
    ++referenceArray.count;
    return S_OK;
}

HRESULT ChwsValue::RemoveReference(const _GUID& objectID) {
    if (type != hwsReferenceArrayType) return HWS_E_TYPE_MISMATCH;
    if (IsUnknownReference()) return E_FAIL;

    _hwsReference* const last = end(referenceArray);
    _hwsReference* const found =
        std::find_if(begin(referenceArray), last, [&](const _hwsReference& item) { return item.objectID == objectID; });
    if (found == last) return S_FALSE;

    std::copy(found + 1, last, found);
    --referenceArray.count;
    return S_OK;
}

HRESULT ChwsValue::CopyReferences(const _hwsValue* value, uint32_t capacity, _hwsReference* references,
                                  uint32_t* count) {
    *count = 0;
    if (value->type != hwsReferenceArrayType) return HWS_E_TYPE_MISMATCH;

    const _hwsArray<_hwsReference>& array = value->referenceArray;
    if (IsUnknownArray(array)) return E_INVALIDARG;
    if (capacity == 0) return Store(*count, array.count);

    *count = std::min(capacity, array.count);
    std::copy_n(array.items, *count, references);
    return S_OK;
}
