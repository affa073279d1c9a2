#pragma once

#include <cstddef>

#include "Kernel/Status.h"
#include "hws/Export.h"

// The target's tasks, as threads of the host. Any task may make any call.
//
// A task id is positive and never reused, and a thread that the host made has one too. A call about a task that has
// ended fails with ESRCH. A thread that the host made is known to the calls about other tasks once it has made one
// about itself, until it ends; without the memory to note it, that call fails with ENOMEM. Priorities and options are
// kept and handed on; the host schedules as it sees fit.

constexpr int VX_NO_STACK_FILL = 0x100;

constexpr int kHighestTaskPriority = 0;
constexpr int kLowestTaskPriority = 255;

struct TASK_DESC {
    char td_name[32];
    int td_priority;
    int td_options;
    size_t td_stackSize;
};

using TaskEntry = int (*)(void* argument);

// Answers the new task's id, or ERROR. The task gets at least the stack that it asks for, and does not begin while its
// creator holds taskLock().
HWS_EXPORT int taskSpawn(const char* name, int priority, int options, size_t stackSize, TaskEntry entry,
                         void* argument);

HWS_EXPORT int taskIdSelf();

// Answers the id of a task of that name, or ERROR.
HWS_EXPORT int taskNameToId(const char* name);

// OK while the task exists.
HWS_EXPORT STATUS taskIdVerify(int task);

HWS_EXPORT STATUS taskInfoGet(int task, TASK_DESC* descriptor);
HWS_EXPORT STATUS taskOptionsGet(int task, int* options);
HWS_EXPORT STATUS taskPrioritySet(int task, int priority);
HWS_EXPORT STATUS objNameSet(int task, const char* name);

// With 0 ticks it only gives other ready tasks a turn.
HWS_EXPORT STATUS taskDelay(int ticks);

// Until the matching taskUnlock(), no other task gets through taskLock() or a call on a binary or counting semaphore.
// Calls nest. The lock is lifted while the task pends or delays, and for good when a spawned task ends.
HWS_EXPORT STATUS taskLock();
HWS_EXPORT STATUS taskUnlock();

class ScopedTaskLock {
public:
    ScopedTaskLock() { taskLock(); }
    ~ScopedTaskLock() { taskUnlock(); }
    ScopedTaskLock(const ScopedTaskLock&) = delete;
    ScopedTaskLock& operator=(const ScopedTaskLock&) = delete;
};
