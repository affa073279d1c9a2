#pragma once

#include <pthread.h>

#include "Kernel/Task.h"

// Inside the kernel: what stands in for a single processor's scheduler.
//
// One lock guards the task table and every binary and counting semaphore, and taskLock() takes that very lock. This is
// what keeps a give or a flush from falling between a locked task's test and its pend. Mutex semaphores do without it.

struct TaskState {
    int id;         // 0 until the task first needs one.
    int lockDepth;  // Calls of taskLock() not yet undone.
};

// Every lock of a mutex reads this, so it is reached without a call.
extern __thread TaskState g_ThisTask __attribute__((tls_model("initial-exec")));

int NewTaskId();

inline int ThisTaskId() {
    if (g_ThisTask.id == 0) g_ThisTask.id = NewTaskId();
    return g_ThisTask.id;
}

// Lets the other tasks run while a task that may have called taskLock() blocks.
class ScopedTaskUnlock {
public:
    ScopedTaskUnlock();
    ~ScopedTaskUnlock();
    ScopedTaskUnlock(const ScopedTaskUnlock&) = delete;
    ScopedTaskUnlock& operator=(const ScopedTaskUnlock&) = delete;
};

// The tasks that pend on one object, first come, first served. Every call is made under taskLock().
class PendQueue {
public:
    PendQueue() = default;
    ~PendQueue();  // Fails the waits of the tasks that still pend.
    PendQueue(const PendQueue&) = delete;
    PendQueue& operator=(const PendQueue&) = delete;

    // Blocks until it is woken or the time-out passes. Once woken, it does not touch the queue, which may be gone.
    STATUS Pend(int timeout);

    // Answers whether a task was pending.
    bool WakeFirst(int error = 0);
    void WakeAll(int error = 0);

private:
    struct Waiter;

    Waiter** LinkTo(const Waiter* waiter);

    Waiter* m_First = nullptr;
};
