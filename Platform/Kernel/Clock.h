#pragma once

#include <cstdint>

#include "hws/Export.h"

// The rate, per second, of the ticks in which delays and time-outs are given.
HWS_EXPORT int sysClkRateGet();

// A counter that rises steadily whatever happens to the wall clock, and its rate per second.
HWS_EXPORT uint64_t zoTimestamp64();
HWS_EXPORT uint32_t zoTimestampFreq();
