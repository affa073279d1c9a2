// Linking Heap.cpp puts a counter in front of malloc, calloc and realloc, for the program and every module. With
// hws_allocations, operator new goes through it under the sanitizers too.
#pragma once

#include <cstddef>

#include "Support/Allocations.h"

// Each task has its own. It counts attempts only, not blocks.
inline thread_local AllocationCounter g_Mallocs;

// Allocated and not yet freed, by the whole process.
size_t HeapBytesInUse();
