// How an array lies in a kit blob. The caller holds g_DBGuard.
//
// Numbers, GUIDs and the kit ids of a reference array follow one another as the processor holds them. Each string is
// followed by a zero unit. What is left over after the last whole element belongs to none.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Kit/Blob.h"
#include "hws/Result.h"

template <typename Element>
uint32_t CountElements(const ENeoBlob& blob) {
    return static_cast<uint32_t>(blob.getLength() / sizeof(Element));
}

template <>
uint32_t CountElements<char16_t*>(const ENeoBlob& blob);

// The elements in place. They are valid until the blob changes.
template <typename Element>
const Element* ElementsOf(const ENeoBlob& blob) {
    return static_cast<const Element*>(blob.getBlob());
}

template <typename Element>
std::vector<Element> CopyElements(const ENeoBlob& blob, uint32_t limit = UINT32_MAX) {
    const Element* const first = ElementsOf<Element>(blob);
    return std::vector<Element>(first, first + std::min(limit, CountElements<Element>(blob)));
}

// Copies as many elements as fit, and answers how many.
template <typename Element>
uint32_t ReadBlobArray(const ENeoBlob& blob, uint32_t capacity, Element* values) {
    const uint32_t count = std::min(capacity, CountElements<Element>(blob));
    std::copy_n(ElementsOf<Element>(blob), count, values);
    return count;
}

// The same for strings, each of which the caller frees. After E_OUTOFMEMORY there are none.
HRESULT ReadBlobStringArray(const ENeoBlob& blob, uint32_t capacity, char16_t** values, uint32_t& count);

// The packed form of a string array in place, and the strings inside such a form.
std::u16string_view PackedStringsOf(const ENeoBlob& blob);
std::vector<const char16_t*> SplitStringArray(std::u16string_view packed);

// None of the strings may be null.
std::u16string PackStringArray(uint32_t count, const char16_t* const* texts);
