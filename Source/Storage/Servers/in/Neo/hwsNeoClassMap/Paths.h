// What the files of the class map share about paths.
#pragma once

#include <string>
#include <string_view>

#include "zo/bsl/StringBase.h"

inline constexpr const char16_t* kSystemFolder = u"/c/zo-rt/system/";

inline std::string NarrowText(std::u16string_view text) {
    return std::string(zo::bsl::String(text).view());
}

inline std::u16string WidenText(std::string_view text) {
    return std::u16string(zo::bsl::WString(text).view());
}
