// A value that frees its payload.
#pragma once

#include <cstdint>
#include <memory>

#include "Values/Value.h"
#include "hws/Object.h"
#include "zo/bsl/StringBase.h"
#include "zo/bsl/Vector.h"

// It adds nothing to the layout of _hwsValue, so an array of one serves as an array of the other. When memory runs out,
// constructors and operator= throw std::bad_alloc, and the rest answer E_OUTOFMEMORY and change nothing.
class ChwsValue : public _hwsValue {
public:
    ChwsValue() : _hwsValue(EmptyValue(hwsUnspecifiedType)) {}

    // An empty payload, except that a string is "" and a GUID is GUID_NULL.
    explicit ChwsValue(_hwsAttributeType valueType);

    // These copy.
    explicit ChwsValue(int32_t value);
    explicit ChwsValue(uint32_t value);
    explicit ChwsValue(double value);
    explicit ChwsValue(const char16_t* value);
    explicit ChwsValue(const _GUID& value);
    explicit ChwsValue(const _hwsReference& value);
    explicit ChwsValue(const _hwsValue& other);

    // Borrows a blob's bytes or an array's elements, and must be detached before it is changed or destroyed.
    // BorrowedValue is the same without that duty, and ChwsValue(BorrowedValue(count, items)) a copy.
    template <typename Element>
    ChwsValue(uint32_t count, const Element* items) : _hwsValue(BorrowedValue(count, items)) {}

    // GetFromObject for a caller who does not need its answer.
    ChwsValue(IhwsObject* object, uint32_t attribute, _hwsAttributeType valueType);

    // A move leaves its source without a type.
    ChwsValue(const ChwsValue& other) : ChwsValue(static_cast<const _hwsValue&>(other)) {}
    ChwsValue(ChwsValue&& other) noexcept : _hwsValue(other) { other.Detach(); }
    ChwsValue& operator=(const _hwsValue& other) { return *this = ChwsValue(other); }
    ChwsValue& operator=(const ChwsValue& other) { return *this = ChwsValue(other); }
    ChwsValue& operator=(ChwsValue&& other) noexcept;
    ~ChwsValue() {
        if (type != hwsUnspecifiedType && !IsNumber(type)) Clear();
    }

    HRESULT Assign(const _hwsValue& other);
    std::unique_ptr<ChwsValue> Clone() const { return std::make_unique<ChwsValue>(*this); }
    HRESULT Clear() { return hwsValueClear(this); }

    // Forgets the type and the payload without freeing anything.
    HRESULT Detach() {
        _hwsValue::operator=(EmptyValue(hwsUnspecifiedType));
        return S_OK;
    }

    bool operator==(const _hwsValue& other) const;
    bool operator!=(const _hwsValue& other) const { return !(*this == other); }
    bool IsUnknownReference() const;

    // The bytes that the value and its payload take on the controller.
    uint32_t GetSize() const;

    HRESULT Read(IhwsInputStream* stream);
    HRESULT Write(IhwsOutputStream* stream) const { return hwsWriteValue(stream, this); }

    // See ObjectValue.h. Reading frees the old payload first.
    HRESULT GetFromObject(IhwsObject* object, uint32_t attribute);
    HRESULT SetOnObject(IhwsObject* object, uint32_t attribute) const;
    HRESULT SetOnObjectForDowngrade(IhwsObject* object, uint32_t attribute) const;

    // The setters copy. Setters and getters neither change nor check the type: the caller picks those that fit it.
    HRESULT SetI32(int32_t value) { return Store(i32, value); }
    HRESULT SetU32(uint32_t value) { return Store(u32, value); }
    HRESULT SetF64(double value) { return Store(f64, value); }
    HRESULT SetString(const char16_t* value);  // null leaves the value without a string
    HRESULT SetGuid(const _GUID& value);
    HRESULT SetReference(const _hwsReference& value);
    HRESULT SetBlob(uint32_t count, const uint8_t* bytes) { return AssignArray(blob, count, bytes); }
    HRESULT SetI32Array(uint32_t count, const int32_t* items) { return AssignArray(i32Array, count, items); }
    HRESULT SetU32Array(uint32_t count, const uint32_t* items) { return AssignArray(u32Array, count, items); }
    HRESULT SetF64Array(uint32_t count, const double* items) { return AssignArray(f64Array, count, items); }
    HRESULT SetGuidArray(uint32_t count, const _GUID* items) { return AssignArray(guidArray, count, items); }
    HRESULT SetStringArray(uint32_t count, const char16_t* const* items) {
        return AssignArray(stringArray, count, items);
    }
    HRESULT SetReferenceArray(uint32_t count, const _hwsReference* items) {
        return AssignArray(referenceArray, count, items);
    }

    // Strings and elements are lent until the value next changes.
    HRESULT GetI32(int32_t* value) const { return Store(*value, i32); }
    HRESULT GetU32(uint32_t* value) const { return Store(*value, u32); }
    HRESULT GetF64(double* value) const { return Store(*value, f64); }
    HRESULT GetString(const char16_t** value) const { return Store<const char16_t*>(*value, string); }
    HRESULT GetGuid(_GUID* value) const { return Store(*value, GuidOf(*this)); }
    HRESULT GetReference(_hwsReference* value) const;
    HRESULT GetBlob(uint32_t* count, const uint8_t** bytes) const;  // serves an array of any type too
    HRESULT GetI32Array(uint32_t* count, const int32_t** items) const { return Lend(i32Array, count, items); }
    HRESULT GetU32Array(uint32_t* count, const uint32_t** items) const { return Lend(u32Array, count, items); }
    HRESULT GetF64Array(uint32_t* count, const double** items) const { return Lend(f64Array, count, items); }
    HRESULT GetGuidArray(uint32_t* count, const _GUID** items) const { return Lend(guidArray, count, items); }
    HRESULT GetStringArray(uint32_t* count, const char16_t* const** items) const {
        return Lend(stringArray, count, items);
    }
    HRESULT GetReferenceArray(uint32_t* count, const _hwsReference** items) const {
        return Lend(referenceArray, count, items);
    }

    // Arrays from and to vectors, which throw std::bad_alloc. What the vector holds already stays in front.
    template <typename Element>
    HRESULT SetArray(const zo::bsl::Vector<Element>& items) {
        return AssignArray(ArrayTraits<Element>::Of(*this), static_cast<uint32_t>(items.size()), items.data());
    }
    HRESULT SetArray(const zo::bsl::Vector<zo::bsl::WString>& items);

    template <typename Element>
    HRESULT AppendArrayTo(zo::bsl::Vector<Element>& items) const {
        for (const Element& item : ArrayTraits<Element>::Of(*this)) items.push_back(item);
        return S_OK;
    }
    HRESULT AppendArrayTo(zo::bsl::Vector<zo::bsl::WString>& items) const;

    // These three answer HWS_E_TYPE_MISMATCH for anything but a reference array. An unknown one stays unknown.
    HRESULT AppendReference(const _hwsReference& value);

    // Removes the first reference to the object. S_FALSE: there is none. E_FAIL: the array is unknown.
    HRESULT RemoveReference(const _GUID& objectID);

    // A capacity of 0 asks for the number of references. Otherwise as many as fit are copied and `count` says how many.
    // E_INVALIDARG: the array is unknown.
    static HRESULT CopyReferences(const _hwsValue* value, uint32_t capacity, _hwsReference* references,
                                  uint32_t* count);

private:
    // Their payload is the value itself, so copying and clearing need no calls.
    static bool IsNumber(uint32_t type) { return type == hwsI32Type || type == hwsU32Type || type == hwsF64Type; }

    template <typename T>
    static HRESULT Store(T& place, const T& value) {
        place = value;
        return S_OK;
    }

    template <typename Element, typename Lent>
    static HRESULT Lend(const _hwsArray<Element>& array, uint32_t* count, Lent* items) {
        *count = array.count;
        *items = array.items;
        return S_OK;
    }
};
static_assert(sizeof(ChwsValue) == sizeof(_hwsValue));
