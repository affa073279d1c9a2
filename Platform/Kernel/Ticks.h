#pragma once

#include <chrono>
#include <ctime>

// The tick of the system clock. Code outside the kernel asks sysClkRateGet().
using Ticks = std::chrono::milliseconds;

// What the given clock will show after so many ticks.
inline timespec Deadline(clockid_t clock, int ticks) {
    using namespace std::chrono;
    timespec time{};
    clock_gettime(clock, &time);
    const nanoseconds ahead = nanoseconds(time.tv_nsec) + Ticks(ticks);
    time.tv_sec += duration_cast<seconds>(ahead).count();
    time.tv_nsec = (ahead % seconds(1)).count();
    return time;
}
