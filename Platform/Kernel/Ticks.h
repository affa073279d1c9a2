#pragma once

#include <chrono>

// The tick of the system clock. Code outside the kernel asks sysClkRateGet().
using Ticks = std::chrono::milliseconds;
