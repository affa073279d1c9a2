#pragma once

#include "zo/bsl/Mutex.h"

// The recursive lock around every access to the object database. Who also needs the configuration's guard takes that
// one first. It exists from the loading of the module, but other static constructors must not count on that. It is
// never destroyed, since the events tasks may still run while the process ends.
//
// Work that readers must not wait for, such as compacting a store file, is left to the task that holds the guard: it is
// done as soon as that task lets go of the guard altogether, and takes the guard again only for what needs it.
class DatabaseGuard : public zo::bsl::Mutex {
public:
    using Work = void (*)(void* context) noexcept;

    void unlock() {
        zo::bsl::Mutex::unlock();
        if (!isLockedByCurrentThread()) DoLeftWork();
    }

    // Under the guard. A task has room for one piece of work: false, and nothing left, when that is taken.
    static bool LeaveToTask(Work work, void* context) noexcept;

private:
    static void DoLeftWork() noexcept;
};

extern DatabaseGuard& g_DBGuard;
