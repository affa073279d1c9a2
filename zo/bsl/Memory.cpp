/*
 * Wraps the C heap: the NoThrow pair returns null when memory runs out, and the other pair throws
 * std::bad_alloc.
 */
#include "zo/bsl/Memory.h"

#include <cstdlib>
#include <new>

namespace zo::bsl {

void* mallocNoThrow(size_t size) noexcept {
    return std::malloc(size);
}

void* reallocNoThrow(void* block, size_t size) noexcept {
    return std::realloc(block, size);
}

void* allocate(size_t size) {
    void* const block = mallocNoThrow(size);
    if (!block) throw std::bad_alloc();
    return block;
}

void* reallocate(void* block, size_t size) {
    void* const resized = reallocNoThrow(block, size);
    // For size 0, realloc may free the block and return null, which is no failure.
    if (!resized && size != 0) throw std::bad_alloc();
    return resized;
}

void deallocate(void* block) noexcept {
    std::free(block);
}

const void* identity(const void* pointer) noexcept {
    return pointer;
}

}  // namespace zo::bsl
