// Copying, comparing and saving the tagged value.
//
// A value owns its payload, which comes from MemAlloc. Nothing here takes a lock: one task at a time changes a value.
// Exhausted memory answers E_OUTOFMEMORY. Whatever fails, the value is left fit for hwsValueClear.
#pragma once

#include <cstdint>

#include "Values/ValueArrays.h"
#include "hws/Value.h"

// A value of that type with an empty payload.
inline _hwsValue EmptyValue(_hwsAttributeType type) {
    _hwsValue value{};
    value.type = type;
    return value;
}

// A blob or array value over the caller's elements. It owns nothing, and so must be neither changed nor cleared.
template <typename Element>
_hwsValue BorrowedValue(uint32_t count, const Element* items) {
    _hwsValue value = EmptyValue(ArrayTraits<Element>::kType);
    ArrayTraits<Element>::Of(value).count = count;
    ArrayTraits<Element>::Of(value).items = const_cast<Element*>(items);
    return value;
}

inline _hwsValue BorrowedValue(uint32_t count, const char16_t* const* items) {
    return BorrowedValue<char16_t*>(count, const_cast<char16_t* const*>(items));
}

// The record of a reference to that object.
constexpr _hwsReference MakeReference(const _GUID& objectID) {
    return {objectID, {}, 0};
}

// The GUID of a GUID value, or the target of a reference. GUID_NULL when the value has no payload.
const _GUID& GuidOf(const _hwsValue& value);

// A deep copy, unless either pointer is null. The target's old payload is not freed.
HRESULT hwsValueCopy(const _hwsValue* source, _hwsValue* target);

// Frees the payload and keeps the type.
HRESULT hwsValueClear(_hwsValue* value);

// References are compared by their targets alone. A missing string, GUID or reference equals nothing, not even another
// missing one. A double is compared as a number, of which every NaN is one, as a query's term compares it; an array of
// doubles by its bytes.
HRESULT hwsValueEqual(const _hwsValue* a, const _hwsValue* b, bool* equal);

// The type word, then one call for the payload if the type has one. The answer is that of the last call. Reading does
// not free the old payload.
HRESULT hwsWriteValue(IhwsOutputStream* stream, const _hwsValue* value);
HRESULT hwsReadValue(IhwsInputStream* stream, _hwsValue* value);
