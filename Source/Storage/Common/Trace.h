#pragma once

#include <cstdint>

// The console trace. Any task may call it, and it never fails.

// A level word holds the level in its low two bits. A message is printed when its level is at most that of
// hwsGetTraceFlags(), and a detail only if it also shares a category with those flags.
constexpr uint32_t kTraceAlways = 0;
constexpr uint32_t kTraceError = 1;
constexpr uint32_t kTraceWarning = 2;
constexpr uint32_t kTraceDetail = 3;
constexpr uint32_t kTraceLevelMask = 0x003;
constexpr uint32_t kTraceCategoryMask = 0xFF0;

// Prints one line, cut to 1023 characters. `code` is not shown.
void TraceMessage(uint32_t level, int32_t code, const char* file, int line, const char* message);

// The same, with a message that is formatted as by printf, and only if it is going to be printed.
void TraceFormatted(uint32_t level, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Traces from the place where it stands: HWS_TRACE(kTraceError, "failed to open %s", path).
#define HWS_TRACE(level, ...) TraceFormatted(level, __FILE__, __LINE__, __VA_ARGS__)
