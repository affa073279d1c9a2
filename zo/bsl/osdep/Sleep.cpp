#include "zo/bsl/osdep/Sleep.h"

#include <algorithm>
#include <climits>
#include <ratio>

#include "Kernel/Clock.h"
#include "Kernel/Task.h"

namespace zo::bsl::osdep {

int toTicks(uint32_t milliseconds) {
    return static_cast<int>(std::min<int64_t>(int64_t{milliseconds} * sysClkRateGet() / std::milli::den, INT_MAX));
}

void sleep(uint32_t milliseconds) {
    taskDelay(toTicks(milliseconds));
}

}  // namespace zo::bsl::osdep
