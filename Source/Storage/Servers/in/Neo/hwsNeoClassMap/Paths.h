// What the files of the class map share about paths.
#pragma once

#include <string>
#include <string_view>

#include "Kernel/OwnedFiles.h"
#include "zo/bsl/StringBase.h"
#include "zo/bsl/osdep/CodePage.h"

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

inline std::u16string SystemFolder() {
    return WidenText(kSystemFolder);
}

// Where a store keeps the file: see "Kernel/OwnedFiles.h". Throws as NarrowPath does.
inline std::u16string SideFileOf(std::u16string_view storePath, SideFile file) {
    return WidenText(SideFileOf(NarrowPath(storePath), file));
}
