/*
 * Runs each spawned task as a detached host thread and keeps a table of tasks by id, which
 * taskLock() guards. taskSpawn enters the record and starts the thread under one hold of the lock;
 * the thread then copies its record under the same lock, runs the entry and takes itself off the
 * table. Calls that read or change a descriptor go through WithDescriptor, which looks the task up
 * and works on it under the lock.
 */
#include "Kernel/Task.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <new>
#include <string_view>
#include <thread>

#include "Kernel/Failure.h"
#include "Kernel/Immortal.h"
#include "Kernel/Scheduler.h"
#include "Kernel/Ticks.h"

namespace {

constexpr int kHostThreadPriority = 100;

// Frames are far larger here than on the target, so no task gets less than this. Pages never touched cost nothing.
constexpr size_t kHostStackSize = 8 * 1024 * 1024;

struct Task {
    int id;
    TASK_DESC descriptor;
    TaskEntry entry;
    void* argument;
};

// The spawned tasks that are alive, and the host's threads that have asked about themselves. Guarded by taskLock().
auto& s_Tasks = MakeImmortal<std::map<int, Task>>();

bool IsPriority(int priority) {
    return priority >= kHighestTaskPriority && priority <= kLowestTaskPriority;
}

// Cuts a name to 31 characters and a terminator, and taskNameToId compares with this stored form.
// A null name is stored as an empty one.
void SetName(TASK_DESC& descriptor, const char* name) {
    std::snprintf(descriptor.td_name, sizeof descriptor.td_name, "%s", name ? name : "");
}

// The pointer stays good until the task is erased, since a std::map does not move its nodes when
// others come or go.
Task* AddTask(const Task& task) {
    try {
        return &s_Tasks.emplace(task.id, task).first->second;
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return nullptr;
    }
}

// Takes the lock once more for the erase, then gives back every level, including those the task
// still held: one that ends at depth 2 is at 3 here and unlocks three times. Without that, other
// tasks would wait for a thread that has gone.
void EndThisTask(void* /*task*/) {
    taskLock();
    s_Tasks.erase(ThisTaskId());
    while (g_ThisTask.lockDepth > 0) taskUnlock();
}

// A thread that has a value under this key leaves the table when it ends.
const pthread_key_t s_HostThreadKey = [] {
    pthread_key_t key{};
    pthread_key_create(&key, EndThisTask);
    return key;
}();

Task* FindTask(int id) {
    if (const auto found = s_Tasks.find(id); found != s_Tasks.end()) return &found->second;
    // Only the calling thread can be added here; any other unknown id is a task that has ended or
    // that never asked about itself.
    if (id != ThisTaskId()) {
        errno = ESRCH;
        return nullptr;
    }
    Task* task = AddTask({id, {"", kHostThreadPriority, 0, kHostStackSize}, nullptr, nullptr});
    // The key's destructor runs only for a value that is not null, so a thread that could not be
    // added has nothing to undo at its end.
    pthread_setspecific(s_HostThreadKey, task);
    return task;
}

template <typename Use>
STATUS WithDescriptor(int id, Use use) {
    // Held until `use` has returned, so the task cannot leave the table while its descriptor is in
    // use.
    const ScopedTaskLock lock;
    Task* task = FindTask(id);
    if (!task) return ERROR;
    use(task->descriptor);
    return OK;
}

void* RunTask(void* record) {
    // Waits here until the creator has let go of the lock. The copy lets the entry and argument be
    // read later without it.
    const Task task = [&] {
        const ScopedTaskLock lock;
        return *static_cast<Task*>(record);
    }();
    // Must come before the entry runs: taskIdSelf answers from it, and EndThisTask erases by it.
    g_ThisTask.id = task.id;
    task.entry(task.argument);
    EndThisTask(record);
    return nullptr;
}

// Answers 0 or an error number.
int StartThread(Task& task) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // A request for 64 KiB gets 8 MiB, one for 16 MiB gets 16 MiB. The descriptor keeps the size
    // that was asked for.
    pthread_attr_setstacksize(&attributes, std::max(task.descriptor.td_stackSize, kHostStackSize));
    pthread_t thread{};
    const int error = pthread_create(&thread, &attributes, RunTask, &task);
    pthread_attr_destroy(&attributes);
    return error;
}

}  // namespace

int taskSpawn(const char* name, int priority, int options, size_t stackSize, TaskEntry entry, void* argument) {
    if (!entry || !IsPriority(priority)) return Failure(EINVAL);

    // Covers everything up to the return, so the new thread cannot look for its record before the
    // name is set, nor end before the id is known here.
    const ScopedTaskLock lock;
    const int id = NewTaskId();
    Task* task = AddTask({id, {"", priority, options, stackSize}, entry, argument});
    if (!task) return ERROR;
    SetName(task->descriptor, name);
    if (const int error = StartThread(*task)) {
        s_Tasks.erase(id);
        return Failure(error);
    }
    return id;
}

int taskIdSelf() {
    return ThisTaskId();
}

int taskNameToId(const char* name) {
    if (!name || *name == '\0') return Failure(EINVAL);
    const ScopedTaskLock lock;
    // The map is walked by ascending id, so among tasks of the same name the lowest id is
    // answered.
    for (const auto& [id, task] : s_Tasks) {
        if (std::string_view(task.descriptor.td_name) == name) return id;
    }
    return Failure(ESRCH);
}

STATUS taskInfoGet(int task, TASK_DESC* descriptor) {
    return WithDescriptor(task, [&](const TASK_DESC& found) { *descriptor = found; });
}

STATUS taskIdVerify(int task) {
    // The lookup alone is the test. A host thread that asks about itself is entered in the table
    // by it.
    return WithDescriptor(task, [](const TASK_DESC&) {});
}

STATUS taskOptionsGet(int task, int* options) {
    return WithDescriptor(task, [&](const TASK_DESC& found) { *options = found.td_options; });
}

STATUS taskPrioritySet(int task, int priority) {
    if (!IsPriority(priority)) return Failure(EINVAL);
    return WithDescriptor(task, [&](TASK_DESC& found) { found.td_priority = priority; });
}

STATUS objNameSet(int task, const char* name) {
    return WithDescriptor(task, [&](TASK_DESC& found) { SetName(found, name); });
}

STATUS taskDelay(int ticks) {
    if (ticks < 0) return Failure(EINVAL);
    // Lifts the caller's lock for the length of the delay, also for 0 ticks, so that tasks waiting
    // for it can run.
    const ScopedTaskUnlock delaying;
    if (ticks == 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(Ticks(ticks));
    }
    return OK;
}
