/*
 * Models a single processor's scheduler with one host lock and, for each object that tasks pend
 * on, a linked queue of waiters. Pend() sleeps on the waiter's own condition, which gives up the
 * lock meanwhile; a waker unlinks the waiter, records the outcome and signals.
 */
#include "Kernel/Scheduler.h"

#include <atomic>

#include "Kernel/Failure.h"
#include "Kernel/HostMutex.h"
#include "Kernel/Immortal.h"
#include "Kernel/Semaphore.h"

__thread TaskState g_ThisTask __attribute__((tls_model("initial-exec")));

namespace {

HostMutex& s_SchedulerLock = MakeImmortal<HostMutex>(true);
std::atomic<int> s_LastTaskId{0};

}  // namespace

int NewTaskId() {
    return s_LastTaskId.fetch_add(1, std::memory_order_relaxed) + 1;
}

STATUS taskLock() {
    // Only the outermost call takes the host lock, so however deep the calls nest, one Unlock()
    // frees it.
    if (g_ThisTask.lockDepth++ == 0) s_SchedulerLock.Lock();
    return OK;
}

STATUS taskUnlock() {
    if (g_ThisTask.lockDepth > 0 && --g_ThisTask.lockDepth == 0) s_SchedulerLock.Unlock();
    return OK;
}

ScopedTaskUnlock::ScopedTaskUnlock() {
    // The depth stays as it is, which tells the destructor to take the lock again.
    if (g_ThisTask.lockDepth > 0) s_SchedulerLock.Unlock();
}

ScopedTaskUnlock::~ScopedTaskUnlock() {
    if (g_ThisTask.lockDepth > 0) s_SchedulerLock.Lock();
}

// Lives on the stack of the task that pends.
struct PendQueue::Waiter {
    Waiter() {
        pthread_condattr_t attributes;
        pthread_condattr_init(&attributes);
        // Must be the clock that Pend() computes its deadline with.
        pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
        pthread_cond_init(&condition, &attributes);
        pthread_condattr_destroy(&attributes);
    }
    ~Waiter() { pthread_cond_destroy(&condition); }

    pthread_cond_t condition;
    Waiter* next = nullptr;
    bool woken = false;
    int error = 0;
};

PendQueue::~PendQueue() {
    WakeAll(EIDRM);
}

STATUS PendQueue::Pend(int timeout) {
    Waiter waiter;
    *LinkTo(nullptr) = &waiter;

    if (timeout == WAIT_FOREVER) {
        while (!waiter.woken) pthread_cond_wait(&waiter.condition, s_SchedulerLock.Native());
    } else {
        const timespec deadline = Deadline(CLOCK_MONOTONIC, timeout);
        while (!waiter.woken && pthread_cond_timedwait(&waiter.condition, s_SchedulerLock.Native(), &deadline) == 0) {
        }
    }
    // Tested before the time-out is reported: a wake that came just as time ran out still counts,
    // and has already unlinked the waiter.
    if (waiter.woken) return waiter.error == 0 ? OK : Failure(waiter.error);

    *LinkTo(&waiter) = waiter.next;
    return Failure(ETIMEDOUT);
}

bool PendQueue::WakeFirst(int error) {
    Waiter* waiter = m_First;
    if (!waiter) return false;
    m_First = waiter->next;
    waiter->woken = true;
    waiter->error = error;
    pthread_cond_signal(&waiter->condition);
    return true;
}

void PendQueue::WakeAll(int error) {
    while (m_First) WakeFirst(error);
}

// With null this finds the tail, where Pend() appends. Any other waiter must be in the queue, or
// the walk would run past its end.
PendQueue::Waiter** PendQueue::LinkTo(const Waiter* waiter) {
    Waiter** link = &m_First;
    while (*link != waiter) link = &(*link)->next;
    return link;
}
