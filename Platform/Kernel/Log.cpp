/*
 * Hands each entry to the installed sink or, without one, prints it to the error stream.
 */
#include "Kernel/Log.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "Kernel/Immortal.h"

namespace {

std::mutex& s_Mutex = MakeImmortal<std::mutex>();
LogSink* s_Sink = nullptr;

}  // namespace

void RtLog_listLog(int /*list*/, int32_t code, int /*detail*/, const char* message, const char* origin) {
    if (!message) message = "";
    if (!origin) origin = "";

    // Held while the sink runs, so a sink must neither log nor call RtLog_setSink() from Log():
    // the mutex is not recursive.
    const std::lock_guard lock(s_Mutex);
    if (s_Sink) {
        s_Sink->Log(code, message, origin);
    } else {
        std::fprintf(stderr, "%s: %s (0x%08X)\n", origin, message, static_cast<unsigned>(code));
    }
}

LogSink* RtLog_setSink(LogSink* sink) {
    const std::lock_guard lock(s_Mutex);
    return std::exchange(s_Sink, sink);
}
