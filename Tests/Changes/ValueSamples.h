// What the tests of the values layer share.
#pragma once

#include <cstdint>
#include <string>

#include "hws/Utility.h"

// The GUID that a stream's log prints as {0000000n}.
constexpr _GUID SampleID(uint32_t number) {
    return {number, 0, 0, {}};
}

// Frees a text that was handed out, and answers it narrowed, or "<null>".
inline std::string TakeText(char16_t* text) {
    const Owned<char16_t> owned(text);
    if (!owned) return "<null>";
    const std::u16string_view view = text;
    return {view.begin(), view.end()};
}

// While it lives, the module's heap grants this many more blocks and then none.
class ScarceMemory {
public:
    explicit ScarceMemory(int blocks);
    ~ScarceMemory();
};
