#include "Servers/in/Neo/hwsStorage/Diagnostics.h"

#include <array>
#include <cstdio>

#include "Common/Trace.h"
#include "Kernel/Log.h"

namespace {

constexpr const char* kSourceFile = "Source/Storage/Servers/in/Neo/hwsStorage";

// The reports allocate nothing, since it may be memory that has run out.
using Line = std::array<char, 256>;

TimingSwitch s_RunTimer;

}  // namespace

void TraceStore(uint32_t level, const char* message, int line) {
    TraceMessage(level, 0, kSourceFile, line, message);
}

HRESULT ReportOpenFailure(const char* method, const char* message, int line) {
    Line origin;
    std::snprintf(origin.data(), origin.size(), "ChwsNeoStorage::%s", method);
    TraceStore(kTraceError, message, line);
    RtLog_listLog(0, HWS_E_STORAGE_OPEN_FAILED, 0, message, origin.data());
    return HWS_E_STORAGE_OPEN_FAILED;
}

HRESULT ReportKitError(const char* action, const char* method, int32_t error, int line) {
    Line message;
    std::snprintf(message.data(), message.size(), "failed to %s storage in ChwsNeoStorage::%s, error 0x%x", action,
                  method, static_cast<unsigned>(error));
    return ReportOpenFailure(method, message.data(), line);
}

HRESULT ReportException(const char* action, const char* method, int line) {
    Line message;
    std::snprintf(message.data(), message.size(), "failed to %s storage in ChwsNeoStorage::%s, unknown exception",
                  action, method);
    return ReportOpenFailure(method, message.data(), line);
}

StoreTiming::StoreTiming(const char* description, const char* function)
    : ChwsTimingScope(s_RunTimer, function, "hwsin", description) {}
