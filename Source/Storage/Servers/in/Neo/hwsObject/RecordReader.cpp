#include "Servers/in/Neo/hwsObject/RecordReader.h"

#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "Common/DatabaseGuard.h"
#include "Common/Memory.h"
#include "Servers/in/Neo/hwsObject/AttributeEnumerators.h"
#include "Servers/in/Neo/hwsObject/Blob.h"
#include "Servers/in/Neo/hwsObject/PackedArrays.h"
#include "Servers/in/Neo/hwsObject/ValueWriter.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"
#include "hws/Utility.h"

RecordReader::RecordReader(ChwsNeoStorage& storage, TNeoSwizzler<CNeoPersist> record)
    : m_Storage(storage), m_Record(std::move(record)) {}

void RecordReader::RebindTo(CNeoDatabase& database, int32_t id) {
    if (auto current = database.findByID(id, m_Record->getClassID(), NeoDepth::Shallow)) m_Record = std::move(current);
}

template <typename Value>
HRESULT RecordReader::GetValue(uint32_t attribute, Value* value) {
    if (!value) return E_POINTER;
    if constexpr (std::is_arithmetic_v<Value>) *value = 0;

    const std::lock_guard lock(g_DBGuard);
    Found<Value> found;
    HWS_RETURN_IF_FAILED(FindValue(attribute, found));
    *value = found.value;
    return S_OK;
}

template HRESULT RecordReader::GetValue(uint32_t, int32_t*);
template HRESULT RecordReader::GetValue(uint32_t, uint32_t*);
template HRESULT RecordReader::GetValue(uint32_t, double*);
template HRESULT RecordReader::GetValue(uint32_t, _GUID*);

HRESULT RecordReader::GetText(uint32_t attribute, char16_t** value) {
    if (!value) return E_POINTER;
    *value = nullptr;

    const std::lock_guard lock(g_DBGuard);
    Found<std::u16string> text;
    HWS_RETURN_IF_FAILED(FindValue(attribute, text));
    return DupWideString(text.value.c_str(), value);
}

HRESULT RecordReader::GetBlobImpl(uint32_t attribute, IhwsBlob** blob) {
    if (!blob) return E_POINTER;
    *blob = nullptr;

    const std::lock_guard lock(g_DBGuard);
    Found<ENeoBlob*> bytes;
    HWS_RETURN_IF_FAILED(FindValue(attribute, bytes));
    Ref<ChwsNeoStorage> storage = Storage().Reference();
    if (!storage) return E_UNEXPECTED;
    return HandOutNew<ChwsNeoBlob>(blob, attribute, *bytes.holder, std::move(storage));
}

template <typename Element>
HRESULT RecordReader::GetArrayCount(uint32_t attribute, uint32_t* count) {
    if (!count) return E_POINTER;
    *count = 0;

    const std::lock_guard lock(g_DBGuard);
    Found<ENeoBlob*> array;
    HWS_RETURN_IF_FAILED(FindValue(attribute, array));
    *count = CountElements<Element>(*array.value);
    return S_OK;
}

template <typename Element>
HRESULT RecordReader::GetArray(uint32_t attribute, uint32_t capacity, Element* values, uint32_t* count) {
    if (capacity == 0) return GetArrayCount<Element>(attribute, count);
    if (!values) return E_POINTER;
    if (count) *count = 0;

    const std::lock_guard lock(g_DBGuard);
    Found<ENeoBlob*> array;
    const HRESULT result = FindValue(attribute, array);

    // Only an object's own array can be read without asking how many elements came.
    if (!count && array.holder->Record().isClassRecord()) return E_POINTER;
    HWS_RETURN_IF_FAILED(result);

    uint32_t copied = 0;
    if constexpr (std::is_same_v<Element, char16_t*>) {
        HWS_RETURN_IF_FAILED(ReadBlobStringArray(*array.value, capacity, values, copied));
    } else {
        copied = ReadBlobArray(*array.value, capacity, values);
    }
    if (count) *count = copied;
    return S_OK;
}

template HRESULT RecordReader::GetArray(uint32_t, uint32_t, int32_t*, uint32_t*);
template HRESULT RecordReader::GetArray(uint32_t, uint32_t, uint32_t*, uint32_t*);
template HRESULT RecordReader::GetArray(uint32_t, uint32_t, double*, uint32_t*);
template HRESULT RecordReader::GetArray(uint32_t, uint32_t, _GUID*, uint32_t*);
template HRESULT RecordReader::GetArray(uint32_t, uint32_t, char16_t**, uint32_t*);

HRESULT RecordReader::FindReferenceArray(uint32_t attribute, Found<ENeoBlob*>& array) {
    const uint32_t tag = hwsAttributeIDExternalToInternal(attribute);
    return m_Record->getTagDataType(tag) == kNeoBlobType ? FindValue(tag, array) : HWS_E_TYPE_MISMATCH;
}

HRESULT RecordReader::FindTargetIDs(uint32_t attribute, uint32_t limit, std::vector<int32_t>& ids) {
    Found<ENeoBlob*> array;
    HWS_RETURN_IF_FAILED(FindReferenceArray(attribute, array));
    ids = CopyElements<int32_t>(*array.value, limit);
    return S_OK;
}

HRESULT RecordReader::GetReferenceArrayCount(uint32_t attribute, uint32_t* count) {
    if (!count) return E_POINTER;
    *count = 0;

    const std::lock_guard lock(g_DBGuard);
    Found<ENeoBlob*> array;
    HWS_RETURN_IF_FAILED(FindReferenceArray(attribute, array));
    *count = CountElements<int32_t>(*array.value);
    return S_OK;
}

HRESULT RecordReader::GetStorageImpl(IhwsStorage** storage) {
    if (!storage) return E_POINTER;
    *storage = m_Storage->Reference().detach();
    return *storage ? S_OK : E_UNEXPECTED;
}

HRESULT RecordReader::EnumAttributesImpl(AttributeSet set, IhwsEnumAttributeID** attributes) {
    if (!attributes) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    return HandOutNew<ChwsNeoEnumAttributeID>(attributes, m_Record->getMetaClass(), set);
}

HRESULT RecordReader::SaveAttributeValues(AttributeSet set, IhwsOutputStream* stream) {
    std::vector<const CNeoMember*> attributes = ListAttributes(set, m_Record->getMetaClass());
    SortMembersByTag(attributes);

    HWS_RETURN_IF_FAILED(stream->WriteU32(static_cast<uint32_t>(attributes.size())));
    for (const CNeoMember* member : attributes) {
        HWS_RETURN_IF_FAILED(stream->WriteAttributeID(hwsAttributeIDInternalToExternal(member->getTag())));
        HWS_RETURN_IF_FAILED(WriteAttributeValue(*m_Record, *member, stream));
    }
    return S_OK;
}
