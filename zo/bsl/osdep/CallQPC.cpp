#include "zo/bsl/osdep/CallQPC.h"

#include "Kernel/Clock.h"

namespace zo::bsl::osdep {

CallQPC::CallQPC() : m_frequency(zoTimestampFreq()) {}

uint64_t CallQPC::now(uint32_t tickLength) const {
    return toTicks(zoTimestamp64(), m_frequency, tickLength);
}

// Whole seconds and the rest are scaled apart, because the reading times the rate may need 96 bits.
uint64_t CallQPC::toTicks(uint64_t reading, uint32_t frequency, uint32_t tickLength) {
    constexpr uint32_t kNanosecondsPerSecond = 1'000'000'000;
    const uint64_t ticksPerSecond = kNanosecondsPerSecond / tickLength;
    return reading / frequency * ticksPerSecond + reading % frequency * ticksPerSecond / frequency;
}

}  // namespace zo::bsl::osdep
