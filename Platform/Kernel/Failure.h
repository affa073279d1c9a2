#pragma once

#include <cerrno>

#include "Kernel/Status.h"

// Inside the kernel: ends a call with ERROR and the given errno.
inline STATUS Failure(int error) {
    errno = error;
    return ERROR;
}
