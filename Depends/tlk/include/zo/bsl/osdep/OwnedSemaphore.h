// Ownership of a kernel semaphore.
#pragma once

#include <cerrno>

#include "Kernel/Semaphore.h"
#include "zo/bsl/osdep/OSException.h"

namespace zo::bsl::osdep {

class OwnedSemaphore {
public:
    // Takes what semMCreate() or semBCreate() answered, and throws PosixError if they failed.
    explicit OwnedSemaphore(SEM_ID semaphore) : m_semaphore(semaphore) {
        if (!semaphore) throw PosixError(errno);
    }
    ~OwnedSemaphore() { semDelete(m_semaphore); }
    OwnedSemaphore(const OwnedSemaphore&) = delete;
    OwnedSemaphore& operator=(const OwnedSemaphore&) = delete;

    SEM_ID get() const { return m_semaphore; }

private:
    SEM_ID m_semaphore;
};

}  // namespace zo::bsl::osdep
