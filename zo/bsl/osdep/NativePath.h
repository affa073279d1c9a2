// Private to the operating-system layer.
#pragma once

#include <string>

#include "zo/bsl/StringBase.h"

namespace zo::bsl::osdep {

// A path as the kernel's file calls take it.
inline std::string nativePath(const WString& path) {
    return std::string(String(path).view());
}

}  // namespace zo::bsl::osdep
