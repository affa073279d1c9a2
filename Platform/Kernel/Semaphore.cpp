/*
 * Implements the semaphore calls through one base class with a mutex kind and a counting kind, of
 * which the binary one is a variant. The mutex kind rests on a host mutex and keeps owner and
 * depth itself; the others keep a count and a PendQueue under the scheduler lock. The sem
 * functions check their arguments and forward to the object.
 */
#include "Kernel/Semaphore.h"

#include <atomic>
#include <climits>
#include <map>
#include <new>
#include <string>

#include "Kernel/Failure.h"
#include "Kernel/HostMutex.h"
#include "Kernel/Immortal.h"
#include "Kernel/Scheduler.h"

class Semaphore {
public:
    virtual ~Semaphore() = default;

    virtual STATUS Take(int timeout) = 0;
    virtual STATUS Give() = 0;
    // A kind that lacks an operation inherits the refusal: a mutex has no Flush() or Count(), a
    // named semaphore no Delete().
    virtual STATUS Flush() { return Failure(EINVAL); }
    virtual int Count() { return Failure(EINVAL); }
    virtual STATUS Delete() { return Failure(EINVAL); }
};

namespace {

class MutexSemaphore final : public Semaphore {
public:
    explicit MutexSemaphore(int options) : m_Mutex((options & SEM_INVERSION_SAFE) != 0) {}

    STATUS Take(int timeout) override {
        if (!IsHeldByThisTask()) {
            if (const int error = Acquire(timeout)) return Failure(error);
            m_Owner.store(ThisTaskId(), std::memory_order_relaxed);
        }
        // Only the holder touches the depth, so it need not be atomic.
        ++m_Depth;
        return OK;
    }

    STATUS Give() override {
        if (!IsHeldByThisTask()) return Failure(EPERM);
        if (--m_Depth == 0) Release();
        return OK;
    }

    STATUS Delete() override {
        // A host mutex must not be destroyed while it is locked.
        if (IsHeldByThisTask()) Release();
        delete this;
        return OK;
    }

private:
    // Only this task can have stored its own id, so no ordering is needed.
    bool IsHeldByThisTask() const { return m_Owner.load(std::memory_order_relaxed) == ThisTaskId(); }

    int Acquire(int timeout) {
        if (timeout == WAIT_FOREVER && g_ThisTask.lockDepth == 0) return m_Mutex.Lock();
        // Tried first, so that a free mutex is taken without letting go of the scheduler lock.
        if (m_Mutex.TryLock() == 0) return 0;
        if (timeout == NO_WAIT) return EAGAIN;
        // The holder may need taskLock() before it can give, so waiting with that lock held could
        // block both tasks for good.
        const ScopedTaskUnlock pending;
        return timeout == WAIT_FOREVER ? m_Mutex.Lock() : m_Mutex.LockWithin(timeout);
    }

    void Release() {
        // Cleared before the unlock: afterwards the next holder may have stored its id, which this
        // would wipe out.
        m_Owner.store(0, std::memory_order_relaxed);
        m_Mutex.Unlock();
    }

    HostMutex m_Mutex;
    std::atomic<int> m_Owner{0};
    int m_Depth = 0;
};

// A give goes straight to a pending task, so the count is 0 while there is one.
class CountingSemaphore : public Semaphore {
public:
    explicit CountingSemaphore(int count) : m_Count(count) {}

    STATUS Take(int timeout) override {
        const ScopedTaskLock lock;
        // A give that wakes this task does not raise the count, so there is nothing to take off
        // after Pend().
        if (m_Count == 0) return timeout == NO_WAIT ? Failure(EAGAIN) : m_Pending.Pend(timeout);
        --m_Count;
        return OK;
    }

    STATUS Give() override {
        const ScopedTaskLock lock;
        return m_Pending.WakeFirst() ? OK : Raise(m_Count);
    }

    STATUS Flush() override {
        const ScopedTaskLock lock;
        m_Pending.WakeAll();
        return OK;
    }

    int Count() override {
        const ScopedTaskLock lock;
        return m_Count;
    }

private:
    virtual STATUS Raise(int& count) const {
        if (count == INT_MAX) return Failure(EOVERFLOW);
        ++count;
        return OK;
    }

    int m_Count;
    PendQueue m_Pending;
};

class BinarySemaphore final : public CountingSemaphore {
public:
    using CountingSemaphore::CountingSemaphore;

    STATUS Delete() override {
        // Covers the destructor too, in which the PendQueue fails the remaining waits with EIDRM.
        const ScopedTaskLock lock;
        delete this;
        return OK;
    }

private:
    STATUS Raise(int& count) const override {
        // Gives do not add up: after two of them, one take succeeds and the next has to wait.
        count = 1;
        return OK;
    }
};

// Guarded by taskLock().
auto& s_NamedSemaphores = MakeImmortal<std::map<std::string, CountingSemaphore>>();

template <typename Make>
SEM_ID NullIfOutOfMemory(Make make) {
    try {
        return make();
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return nullptr;
    }
}

}  // namespace

SEM_ID semMCreate(int options) {
    return NullIfOutOfMemory([&] { return new MutexSemaphore(options); });
}

SEM_ID semBCreate(int /*options*/, SEM_B_STATE initialState) {
    return NullIfOutOfMemory([&] { return new BinarySemaphore(initialState == SEM_FULL ? 1 : 0); });
}

SEM_ID semOpen(const char* name, int initialCount) {
    if (!name || *name == '\0' || initialCount < 0) {
        errno = EINVAL;
        return nullptr;
    }
    const ScopedTaskLock lock;
    // A name that exists keeps its semaphore and count, and `initialCount` is ignored. Map nodes
    // do not move, so the address stays good as other names are added.
    return NullIfOutOfMemory([&] { return &s_NamedSemaphores.try_emplace(name, initialCount).first->second; });
}

STATUS semDelete(SEM_ID semaphore) {
    return semaphore ? semaphore->Delete() : Failure(EINVAL);
}

STATUS semTake(SEM_ID semaphore, int timeout) {
    return semaphore && timeout >= WAIT_FOREVER ? semaphore->Take(timeout) : Failure(EINVAL);
}

STATUS semGive(SEM_ID semaphore) {
    return semaphore ? semaphore->Give() : Failure(EINVAL);
}

STATUS semFlush(SEM_ID semaphore) {
    return semaphore ? semaphore->Flush() : Failure(EINVAL);
}

int semCount(SEM_ID semaphore) {
    return semaphore ? semaphore->Count() : Failure(EINVAL);
}
