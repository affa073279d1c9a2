// The size and the age of a file.
#pragma once

#include <cstdint>

#include "zo/bsl/AbsTime.h"
#include "zo/bsl/StringBase.h"

namespace zo::bsl::osdep {

// Throws PosixError when there is no such file.
uint64_t getFileSize(const WString& path);

// When the file was last written, in whole seconds. AbsTime::min when there is no such file.
AbsTime getFileTime(const WString& path);

}  // namespace zo::bsl::osdep
