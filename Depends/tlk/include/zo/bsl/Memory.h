// The heap of the base library. Any task may call these functions; every block goes back through deallocate.
#pragma once

#include <cstddef>

namespace zo::bsl {

// These answer null when the heap is exhausted. A block that could not be resized stays as it was.
void* mallocNoThrow(size_t size) noexcept;
void* reallocNoThrow(void* block, size_t size) noexcept;

// These throw std::bad_alloc instead. Only reallocate to size 0 may answer null.
void* allocate(size_t size);
void* reallocate(void* block, size_t size);

// Null is ignored.
void deallocate(void* block) noexcept;

// Both return their argument, by way of a call that the caller's compiler cannot see through.
const void* identity(const void* pointer) noexcept;
inline const void* passThrough(const void* pointer) noexcept {
    return identity(pointer);
}

}  // namespace zo::bsl
