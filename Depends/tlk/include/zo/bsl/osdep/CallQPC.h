// The high-resolution counter for measuring intervals. It does not follow the wall clock, and any task may read it.
#pragma once

#include <cstdint>

namespace zo::bsl::osdep {

class CallQPC {
public:
    // Tick lengths, in nanoseconds.
    static constexpr uint32_t k_FILETIME = 100;
    static constexpr uint32_t k_MICRO = 1000;

    CallQPC();

    // The counter in whole ticks of the given length, which must not be 0.
    uint64_t now(uint32_t tickLength) const;

    // The same for any reading of a counter that counts `frequency` times a second.
    static uint64_t toTicks(uint64_t reading, uint32_t frequency, uint32_t tickLength);

private:
    uint32_t m_frequency;
};

}  // namespace zo::bsl::osdep
