// The recursive lock over a mutex semaphore of the kernel.
#pragma once

#include <atomic>

#include "Kernel/Semaphore.h"
#include "Kernel/Task.h"
#include "zo/bsl/osdep/OwnedSemaphore.h"

namespace zo::bsl::osdep {

// The holder inherits the priority of the most urgent waiter. Only construction throws (PosixError), and only the
// holder may unlock.
//
// The semaphore is taken once however deep the calls nest, so locking again is a comparison and an increment.
class Mutex {
public:
    Mutex() : m_semaphore(semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE)) {}

    void lock() { acquire(WAIT_FOREVER); }
    bool tryLock() { return acquire(NO_WAIT); }

    void unlock() {
        if (--m_lockCount != 0) return;
        m_ownerTask.store(0, std::memory_order_relaxed);
        semGive(m_semaphore.get());
    }

    bool isLockedByCurrentThread() const { return isOwner(taskIdSelf()); }

private:
    // Only a task itself stores its id, so it needs no ordering to find it there.
    bool isOwner(int task) const { return m_ownerTask.load(std::memory_order_relaxed) == task; }

    bool acquire(int timeout) {
        const int self = taskIdSelf();
        if (!isOwner(self)) {
            if (semTake(m_semaphore.get(), timeout) != OK) return false;
            m_ownerTask.store(self, std::memory_order_relaxed);
        }
        ++m_lockCount;
        return true;
    }

    OwnedSemaphore m_semaphore;
    std::atomic<int> m_ownerTask{0};
    int m_lockCount = 0;
};

}  // namespace zo::bsl::osdep
