// Delays and time-outs in milliseconds.
#pragma once

#include <cstdint>

namespace zo::bsl::osdep {

// Rounds down to whole ticks of the system clock, of which there are at most INT_MAX.
int toTicks(uint32_t milliseconds);

// A time below one tick only gives other ready tasks a turn.
void sleep(uint32_t milliseconds);

}  // namespace zo::bsl::osdep
