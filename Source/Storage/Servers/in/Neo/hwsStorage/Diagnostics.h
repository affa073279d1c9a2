// How the store's files trace, log and time their work.
#pragma once

#include <cstdint>

#include "Common/Timing.h"
#include "hws/Result.h"

void TraceStore(uint32_t level, const char* message, int line = __builtin_LINE());

// Trace and log why a store cannot be opened, and answer HWS_E_STORAGE_OPEN_FAILED. `method` is the name of one of the
// store's own, and `action` is "open" or "create".
HRESULT ReportOpenFailure(const char* method, const char* message, int line = __builtin_LINE());
HRESULT ReportKitError(const char* action, const char* method, int32_t error, int line = __builtin_LINE());
HRESULT ReportException(const char* action, const char* method, int line = __builtin_LINE());

// Runs a step of an open or a create, and reports whatever it throws.
template <typename Step>
HRESULT ReportingExceptions(const char* action, const char* method, Step step, int line = __builtin_LINE()) {
    try {
        return step();
    } catch (...) {
        return ReportException(action, method, line);
    }
}

// Times the function that declares it.
class StoreTiming : ChwsTimingScope {
public:
    explicit StoreTiming(const char* description, const char* function = __builtin_FUNCTION());
};
