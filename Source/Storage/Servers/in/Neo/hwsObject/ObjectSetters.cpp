// The setters of everything but references. Each reads the old value, writes the new one and reports both, in one step
// under g_DBGuard. The reported values only borrow: the change list makes its own copies.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "Common/DatabaseGuard.h"
#include "Servers/in/Neo/hwsObject/Object.h"
#include "Servers/in/Neo/hwsObject/PackedArrays.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"
#include "Values/Value.h"

namespace {

template <typename Payload>
_hwsValue ValueWith(_hwsAttributeType type, Payload _hwsValue::*member, Payload payload) {
    _hwsValue value = EmptyValue(type);
    value.*member = payload;
    return value;
}

_hwsValue Borrow(int32_t number) {
    return ValueWith(hwsI32Type, &_hwsValue::i32, number);
}

_hwsValue Borrow(uint32_t number) {
    return ValueWith(hwsU32Type, &_hwsValue::u32, number);
}

_hwsValue Borrow(double number) {
    return ValueWith(hwsF64Type, &_hwsValue::f64, number);
}

_hwsValue Borrow(_GUID& id) {
    return ValueWith(hwsGuidType, &_hwsValue::guid, &id);
}

_hwsValue Borrow(const char16_t* text) {
    return ValueWith(hwsStringType, &_hwsValue::string, const_cast<char16_t*>(text));
}

template <typename Element>
_hwsValue Borrow(const std::vector<Element>& elements) {
    return BorrowedValue(static_cast<uint32_t>(elements.size()), elements.data());
}

}  // namespace

template <typename Value>
HRESULT ChwsNeoObject::SetValue(uint32_t attribute, Value value) {
    if (!IsWritable()) return HWS_E_READ_ONLY;

    const std::lock_guard lock(g_DBGuard);
    Value old{};
    if (!Record().getValue(attribute, old) || !Record().setValue(attribute, value)) return HWS_E_ATTRIBUTE_NOT_FOUND;
    const auto takeBack = [&] { Record().setValue(attribute, old); };
    return Storage().RecordOrTakeBack(this, attribute, Borrow(old), Borrow(value), takeBack);
}

HRESULT ChwsNeoObject::SetI32(uint32_t attribute, int32_t value) {
    return SetValue(attribute, value);
}

HRESULT ChwsNeoObject::SetU32(uint32_t attribute, uint32_t value) {
    return SetValue(attribute, value);
}

HRESULT ChwsNeoObject::SetF64(uint32_t attribute, double value) {
    return SetValue(attribute, value);
}

HRESULT ChwsNeoObject::SetGuid(uint32_t attribute, _GUID value) {
    const std::lock_guard lock(g_DBGuard);
    // Two objects under one GUID would leave one of them unreachable, and a class's GUID hides the object behind the
    // class. Giving up the GUID is allowed, but for a class object: such an object is found by what it holds. The
    // class is never written.
    const bool givesUp = attribute == HwObjectIDTag && value == GUID_NULL && !Record().isClassRecord();
    if ((attribute == HwObjectIDTag || attribute == HwClassIDTag) && !givesUp) {
        HWS_RETURN_IF_FAILED(Storage().CheckIdentityWrite(*this, attribute, value));
    }
    HWS_RETURN_IF_FAILED(SetValue(attribute, value));

    // References to this object are reported by the GUID that the store remembers for it. The map keeps no GUID_NULL,
    // so for that the database is asked.
    if (attribute != HwObjectIDTag) return S_OK;
    if (value == GUID_NULL) {
        Storage().ForgetObjectID(Record().getID());
    } else {
        Storage().RegisterObjectID(Record().getID(), value);
    }
    return S_OK;
}

HRESULT ChwsNeoObject::SetString(uint32_t attribute, const char16_t* value) {
    if (!IsWritable()) return HWS_E_READ_ONLY;

    const std::lock_guard lock(g_DBGuard);
    const std::u16string_view text = value ? value : u"";
    std::u16string old;
    if (!Record().getValue(attribute, old) || !Record().setValue(attribute, text)) return HWS_E_ATTRIBUTE_NOT_FOUND;
    const auto takeBack = [&] { Record().setValue(attribute, old); };
    return Storage().RecordOrTakeBack(this, attribute, Borrow(old.c_str()), Borrow(value), takeBack);
}

HRESULT ChwsNeoObject::SetBlob(uint32_t, IhwsBlob* blob) {
    if (!IsWritable()) return HWS_E_READ_ONLY;
    return blob ? E_FAIL : E_POINTER;
}

HRESULT ChwsNeoObject::FindOwnArray(uint32_t attribute, _hwsAttributeType type, ENeoBlob*& array) const {
    const bool found = AttributeTypeOfTag(attribute) == type && Record().getValue(attribute, array);
    return found ? S_OK : HWS_E_ATTRIBUTE_NOT_FOUND;
}

template <typename Element>
HRESULT ChwsNeoObject::SetArray(uint32_t attribute, uint32_t count, const Element* values) {
    if (!IsWritable()) return HWS_E_READ_ONLY;
    if (count != 0 && !values) return E_POINTER;
    if (count > UINT32_MAX / sizeof(Element)) return E_INVALIDARG;

    const std::lock_guard lock(g_DBGuard);
    ENeoBlob* array = nullptr;
    HWS_RETURN_IF_FAILED(FindOwnArray(attribute, ArrayTraits<Element>::kType, array));

    const std::vector<Element> old = CopyElements<Element>(*array);
    array->setBlob(values, count * sizeof(Element));
    const auto takeBack = [&] { array->setBlob(old.data(), old.size() * sizeof(Element)); };
    return Storage().RecordOrTakeBack(this, attribute, Borrow(old), BorrowedValue(count, values), takeBack);
}

HRESULT ChwsNeoObject::SetI32Array(uint32_t attribute, uint32_t count, const int32_t* values) {
    return SetArray(attribute, count, values);
}

HRESULT ChwsNeoObject::SetU32Array(uint32_t attribute, uint32_t count, const uint32_t* values) {
    return SetArray(attribute, count, values);
}

HRESULT ChwsNeoObject::SetF64Array(uint32_t attribute, uint32_t count, const double* values) {
    return SetArray(attribute, count, values);
}

HRESULT ChwsNeoObject::SetGuidArray(uint32_t attribute, uint32_t count, const _GUID* values) {
    return SetArray(attribute, count, values);
}

HRESULT ChwsNeoObject::SetStringArray(uint32_t attribute, uint32_t count, const char16_t* const* values) {
    if (!IsWritable()) return HWS_E_READ_ONLY;
    if (count != 0 && (!values || std::count(values, values + count, nullptr) != 0)) return E_POINTER;
    const std::u16string packed = PackStringArray(count, values);

    const std::lock_guard lock(g_DBGuard);
    ENeoBlob* array = nullptr;
    HWS_RETURN_IF_FAILED(FindOwnArray(attribute, hwsStringArrayType, array));

    const std::u16string oldPacked(PackedStringsOf(*array));
    const std::vector<const char16_t*> old = SplitStringArray(oldPacked);
    array->setBlob(packed.data(), packed.size() * sizeof(char16_t));
    const auto takeBack = [&] { array->setBlob(oldPacked.data(), oldPacked.size() * sizeof(char16_t)); };
    return Storage().RecordOrTakeBack(this, attribute, Borrow(old), BorrowedValue(count, values), takeBack);
}
