#include "zo/bsl/osdep/OSException.h"

#include <cerrno>
#include <system_error>

namespace zo::bsl::osdep {

// errno is read before the message is allocated, which may change it.
PosixError::PosixError() : PosixError(errno) {}

PosixError::PosixError(int32_t code) : OSException(std::generic_category().message(code), code) {}

int32_t PosixError::getErrorCode() const noexcept {
    if (whatcode() == 0) return kNoSystemError;
    return whatcode() == ENOENT ? kFileNotFound : OSException::getErrorCode();
}

}  // namespace zo::bsl::osdep
