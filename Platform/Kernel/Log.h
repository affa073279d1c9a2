#pragma once

#include <cstdint>

#include "hws/Export.h"

// The target's error log. Any task may write to it. On this host an entry is a line on the error stream, and the two
// numbers beside the code, which are always 0, are not shown.
HWS_EXPORT void RtLog_listLog(int list, int32_t code, int detail, const char* message, const char* origin);

class HWS_VISIBLE LogSink {
public:
    virtual ~LogSink() = default;

    // Called for one entry at a time, on the task that logs it. The texts are not null.
    virtual void Log(int32_t code, const char* message, const char* origin) = 0;
};

// Sends the entries to `sink`, or with null to the error stream again, and answers the sink before it. That one is not
// called any more once this returns.
HWS_EXPORT LogSink* RtLog_setSink(LogSink* sink);
