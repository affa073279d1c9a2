// What lets one template serve the blob and the six kinds of array that a value can hold.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Common/Memory.h"
#include "hws/Value.h"

// ArrayTraits<Element>::kType is the type of a value that holds such elements, and Of(value) the array in it.
template <typename Element>
struct ArrayTraits;

template <_hwsAttributeType Type, auto Member>
struct ArrayIn {
    static constexpr _hwsAttributeType kType = Type;

    template <typename Value>
    static auto& Of(Value& value) {
        return value.*Member;
    }
};

// clang-format off
template <> struct ArrayTraits<uint8_t>       : ArrayIn<hwsBlobType, &_hwsValue::blob> {};
template <> struct ArrayTraits<int32_t>       : ArrayIn<hwsI32ArrayType, &_hwsValue::i32Array> {};
template <> struct ArrayTraits<uint32_t>      : ArrayIn<hwsU32ArrayType, &_hwsValue::u32Array> {};
template <> struct ArrayTraits<double>        : ArrayIn<hwsF64ArrayType, &_hwsValue::f64Array> {};
template <> struct ArrayTraits<char16_t*>     : ArrayIn<hwsStringArrayType, &_hwsValue::stringArray> {};
template <> struct ArrayTraits<_hwsReference> : ArrayIn<hwsReferenceArrayType, &_hwsValue::referenceArray> {};
template <> struct ArrayTraits<_GUID>         : ArrayIn<hwsGuidArrayType, &_hwsValue::guidArray> {};
// clang-format on

// Calls `visit` with the array that `first` holds, and the same member of each other value. Does nothing when `first`
// holds neither an array nor a blob.
template <typename Visit, typename First, typename... Others>
void VisitArrays(Visit visit, First& first, Others&... others) {
    switch (first.type) {
        case hwsBlobType:
            return visit(first.blob, others.blob...);
        case hwsI32ArrayType:
            return visit(first.i32Array, others.i32Array...);
        case hwsU32ArrayType:
            return visit(first.u32Array, others.u32Array...);
        case hwsF64ArrayType:
            return visit(first.f64Array, others.f64Array...);
        case hwsStringArrayType:
            return visit(first.stringArray, others.stringArray...);
        case hwsReferenceArrayType:
            return visit(first.referenceArray, others.referenceArray...);
        case hwsGuidArrayType:
            return visit(first.guidArray, others.guidArray...);
        default:
            return;
    }
}

template <typename Element>
bool IsUnknownArray(const _hwsArray<Element>& array) {
    return std::is_same_v<Element, _hwsReference> && array.count == hwsUnknownReferenceCount;
}

// The elements that are really there, for a range-based for. An unknown reference array has none.
template <typename Element>
Element* begin(const _hwsArray<Element>& array) {
    return array.items;
}

template <typename Element>
Element* end(const _hwsArray<Element>& array) {
    return array.items && !IsUnknownArray(array) ? array.items + array.count : array.items;
}

// Calls `visit` with each element of a value's array or blob.
template <typename Visit>
void ForEachElement(const _hwsValue& value, Visit visit) {
    VisitArrays(
        [&](const auto& array) {
            for (const auto& element : array) visit(element);
        },
        value);
}

// Frees the block, and the strings of a string array.
template <typename Element>
void ClearArray(_hwsArray<Element>& array) {
    if constexpr (std::is_same_v<Element, char16_t*>) {
        for (char16_t* text : array) MemFree(text);
    }
    MemFree(array.items);
    array.count = 0;
    array.items = nullptr;
}

// Replaces the elements by copies of `items`, which may be the array's own. A block that is large enough is kept. A
// failure changes nothing.
template <typename Element, typename = std::enable_if_t<!std::is_pointer_v<Element>>>
HRESULT AssignArray(_hwsArray<Element>& array, uint32_t count, const Element* items) {
    if (count == 0 || IsUnknownArray(_hwsArray<Element>{count, nullptr})) {
        ClearArray(array);
        array.count = count;
        return S_OK;
    }
    if (!items) return E_POINTER;

    const bool fits = array.count >= count && !IsUnknownArray(array);
    Element* const block = fits ? array.items : MemAllocArray<Element>(count);
    if (!block) return E_OUTOFMEMORY;

    std::memmove(block, items, count * sizeof(Element));
    if (!fits) ClearArray(array);
    array.count = count;
    array.items = block;
    return S_OK;
}

// The same for strings, each of which is copied. A null one answers E_POINTER.
HRESULT AssignArray(_hwsArray<char16_t*>& array, uint32_t count, const char16_t* const* items);
