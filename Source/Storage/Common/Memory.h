// The heap of every value's payload and of all that the module hands to its callers. It is the heap of hwsFree, so an
// Owned<T> can hold any of these blocks. Any task may call; nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "hws/Registrar.h"
#include "hws/Result.h"

void* MemAlloc(size_t size);  // null when memory has run out
void MemFree(void* block);    // null is ignored

// A block of `count` elements, all zero. Null when memory has run out or the size does not fit in a size_t.
template <typename T>
T* MemAllocArray(size_t count) {
    static_assert(std::is_trivial_v<T>);
    constexpr size_t kElementSize = sizeof(T);  // NOLINT(bugprone-sizeof-expression): T may be a pointer.
    if (count > SIZE_MAX / kElementSize) return nullptr;

    void* const block = MemAlloc(count * kElementSize);
    if (block) std::memset(block, 0, count * kElementSize);
    return static_cast<T*>(block);
}

// E_POINTER for either null argument, or E_OUTOFMEMORY. A failure leaves `copy` alone.
HRESULT DupWideString(const char16_t* source, char16_t** copy);

// Null for a null source, and when memory has run out.
char16_t* DupWideText(const char16_t* source);

// Frees the strings of a record that a registrar filled, and sets them to null. The record itself stays the caller's.
void FreeComponentRecord(_hwsComponentDescriptor* component);
