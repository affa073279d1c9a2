/*
 * Replaces the global operator new and delete so that g_Allocations can count the calling task's
 * blocks and refuse one.
 */
#include "Support/Allocations.h"

#include <cstdlib>
#include <new>

void* operator new(size_t size, const std::nothrow_t&) noexcept {
    // The count is raised first, so after Refuse(1) the very next attempt gets null.
    void* const block = ++g_Allocations.attempts == g_Allocations.refused ? nullptr : std::malloc(size);
    if (block) ++g_Allocations.blocks;
    return block;
}

void* operator new(size_t size) {
    void* const block = operator new(size, std::nothrow);
    if (!block) throw std::bad_alloc();
    return block;
}

void operator delete(void* block) noexcept {
    if (block) --g_Allocations.blocks;
    std::free(block);
}

void operator delete(void* block, size_t) noexcept {
    operator delete(block);
}
