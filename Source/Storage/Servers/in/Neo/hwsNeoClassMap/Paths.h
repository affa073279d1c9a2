// What the files of the class map share about paths.
#pragma once

#include <string>
#include <string_view>

#include "zo/bsl/StringBase.h"
#include "zo/bsl/osdep/CodePage.h"

inline constexpr const char16_t* kSystemFolder = u"/c/zo-rt/system/";

// For what is only shown: a unit above 0xFF becomes "?".
inline std::string NarrowText(std::u16string_view text) {
    return std::string(zo::bsl::String(text).view());
}

// For a path that goes to the system or the kit. Throws zo::bsl::osdep::PosixError for one that no file name can hold.
inline std::string NarrowPath(std::u16string_view path) {
    return zo::bsl::osdep::toNativePath(path);
}

inline std::u16string WidenText(std::string_view text) {
    return std::u16string(zo::bsl::WString(text).view());
}

// The path without the extension of its file name: a dot in a folder's name is no extension.
inline std::u16string WithoutExtension(const std::u16string& path) {
    const size_t dot = path.rfind(u'.');
    const size_t slash = path.rfind(u'/');
    return dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash) ? path : path.substr(0, dot);
}
