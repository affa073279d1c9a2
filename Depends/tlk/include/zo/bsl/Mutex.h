// The lock that the rest of the system uses, through std::lock_guard and std::unique_lock.
#pragma once

#include "zo/bsl/osdep/Mutex.h"

namespace zo::bsl {

// Recursive. Only construction throws, and only the holder may unlock. Uncontended, it makes no system call and
// allocates nothing.
class Mutex : private osdep::Mutex {
public:
    using osdep::Mutex::isLockedByCurrentThread;
    using osdep::Mutex::lock;
    using osdep::Mutex::unlock;

    bool try_lock() { return tryLock(); }
};

}  // namespace zo::bsl
