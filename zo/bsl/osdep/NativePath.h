// Private to the operating-system layer.
#pragma once

#include <string>

#include "zo/bsl/StringBase.h"
#include "zo/bsl/osdep/CodePage.h"

namespace zo::bsl::osdep {

// A path as the kernel's file calls take it. Throws PosixError for one that no file name can hold.
inline std::string nativePath(const WString& path) {
    return toNativePath(path.view());
}

}  // namespace zo::bsl::osdep
