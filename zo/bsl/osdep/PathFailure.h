// Private to the functions of "zo/bsl/osdep/path.h".
#pragma once

#include <cstdint>

#include "zo/bsl/Exception.h"

namespace zo::bsl::osdep::path {

template <class E>
[[noreturn]] void fail(const E& error, int32_t line) {
    exception::throwAt(error, "zo/bsl/osdep/path", line);
}

}  // namespace zo::bsl::osdep::path
