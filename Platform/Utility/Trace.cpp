/*
 * Reads trace flags from the HWS_TRACE environment variable and prints errors to standard output
 * while either of the two lowest flag bits is set.
 */
#include "Utility/Trace.h"

#include <cstdio>
#include <cstdlib>

#include "hws/Utility.h"

namespace {

constexpr uint32_t kErrorsOnly = 1;
constexpr uint32_t kLevelMask = 0x3;

}  // namespace

uint32_t hwsGetTraceFlags() {
    const char* text = std::getenv("HWS_TRACE");
    if (!text) return kErrorsOnly;

    char* end = nullptr;
    const auto flags = static_cast<uint32_t>(std::strtoul(text, &end, 0));
    // Empty text, or a number with a tail such as "3x", counts as unset.
    return end != text && *end == '\0' ? flags : kErrorsOnly;
}

void TraceError(const std::string& subject, const std::string& message) {
    if (hwsGetTraceFlags() & kLevelMask) std::printf("%s: %s\n", subject.c_str(), message.c_str());
}
