// The base of objects that run a task of their own.
#pragma once

#include <cstdint>
#include <memory>

#include "zo/bsl/osdep/Event.h"
#include "zo/bsl/osdep/ThreadId.h"

// Unless it is 0, the stacks of new tasks are not filled with the pattern by which their use is measured.
extern int32_t zo_bsl_osdep_Thread_DisableStackProfiling;

namespace zo::bsl::osdep {

// The owner calls start() once. A derived class calls cleanup() first thing in its destructor, so that the task has
// ended before the members go.
class Thread {
public:
    Thread() = default;
    virtual ~Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Spawns the task at the caller's priority, with a stack of at least 32 KiB. A size of 0 means the caller's. Throws
    // PosixError.
    void start(uint32_t stackSize = 0);

    // Waits until the task has left this module's code. Several tasks may wait at once. It returns at once when no task
    // was spawned, and on the task itself, whose proc() may therefore destroy the object as its last act.
    void join();

    // Joins, and frees what start() allocated. No other task may be joining.
    void cleanup();

    // These are about the running task. Priorities grow with urgency, and one that cannot be set throws PosixError.
    STATUS setName(const char* name);
    void setPriority(int priority);

    bool isCurrentThread() const { return m_taskId == taskIdSelf(); }

    // Gives other ready tasks of the same priority a turn.
    static void yield();

protected:
    // The body of the task. No exception may leave it.
    virtual int proc() = 0;

private:
    friend int thread_func(void* thread);

    int m_taskId = 0;
    std::shared_ptr<Event> m_done;  // Shared with the task, and null unless there has been one.
};

}  // namespace zo::bsl::osdep
