#include "Kernel/Clock.h"

#include <chrono>

#include "Kernel/Ticks.h"

int sysClkRateGet() {
    return Ticks::period::den;
}

uint64_t zoTimestamp64() {
    return std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

uint32_t zoTimestampFreq() {
    return std::nano::den;
}
