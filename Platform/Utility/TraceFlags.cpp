/*
 * Turns HWS_TRACE into trace flags, read anew on each call; unset or malformed text gives
 * kErrorsOnly.
 */
#include <cstdlib>

#include "hws/Utility.h"

namespace {

constexpr uint32_t kErrorsOnly = 1;

}  // namespace

uint32_t hwsGetTraceFlags() {
    const char* text = std::getenv("HWS_TRACE");
    if (!text) return kErrorsOnly;

    char* end = nullptr;
    // Base 0 reads "0x10" as 16 and "010" as 8.
    const auto flags = static_cast<uint32_t>(std::strtoul(text, &end, 0));
    return end != text && *end == '\0' ? flags : kErrorsOnly;
}
