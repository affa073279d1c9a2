#include "Common/Trace.h"

#include <pthread.h>

#include <cstdarg>
#include <cstdio>

#include "hws/Utility.h"

namespace {

constexpr int kLineSize = 1024;

bool IsTraced(uint32_t levelWord) {
    const uint32_t flags = hwsGetTraceFlags();
    const uint32_t level = levelWord & kTraceLevelMask;
    if (level > (flags & kTraceLevelMask)) return false;
    return level != kTraceDetail || (levelWord & flags & kTraceCategoryMask) != 0;
}

void PrintLine(const char* file, int line, const char* message) {
    char text[kLineSize];
    const int length = std::snprintf(text, sizeof text, "%s(%d) : trace %d %d: %s\n", file ? file : "", line, 0,
                                     static_cast<int>(pthread_self()), message ? message : "");
    if (length >= kLineSize) text[kLineSize - 2] = '\n';
    std::fputs(text, stdout);
    // The last lines before a crash are the ones that are wanted.
    std::fflush(stdout);
}

}  // namespace

void TraceMessage(uint32_t level, int32_t /*code*/, const char* file, int line, const char* message) {
    if (IsTraced(level)) PrintLine(file, line, message);
}

void TraceFormatted(uint32_t level, const char* file, int line, const char* format, ...) {
    if (!IsTraced(level)) return;
    char message[kLineSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    PrintLine(file, line, message);
}
