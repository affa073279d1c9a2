// Counts allocations and refuses one. Linking hws_allocations replaces operator new for the whole program.
#pragma once

#include <utility>

struct AllocationCounter {
    // Refuses the n-th allocation from now, counted from 1.
    void Refuse(int allocation) { refused = attempts + allocation; }

    // Refuses none any more, and answers whether that one was reached.
    bool StopRefusing() { return attempts >= std::exchange(refused, 0); }

    int attempts = 0;
    int refused = 0;
    int blocks = 0;  // allocated, less freed
};

// Each task has its own.
inline thread_local AllocationCounter g_Allocations;
