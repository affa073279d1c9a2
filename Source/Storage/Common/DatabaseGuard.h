#pragma once

#include "zo/bsl/Mutex.h"

// The recursive lock around every access to the object database. Who also needs the configuration's guard takes that
// one first. It exists from the loading of the module, but other static constructors must not count on that. It is
// never destroyed, since the events tasks may still run while the process ends.
//
// Work that readers must not wait for, such as compacting a store file, is left to the task that holds the guard: it is
// done as soon as that task lets go of the guard altogether, in the order in which it was left, and takes the guard
// again only for what needs it. A task may leave any number of pieces of work, but only one for each key: one hold of
// the guard that commits several stores leaves a compaction for each of them.
class DatabaseGuard : public zo::bsl::Mutex {
public:
    // Made by whoever leaves it. Its run ends it, under the guard.
    struct Work {
        using Run = void (*)(Work& work) noexcept;

        Work(Run run, const void* key) : run(run), key(key) {}

        const Run run;
        const void* const key;
        Work* next = nullptr;
    };

    void unlock() {
        zo::bsl::Mutex::unlock();
        if (!isLockedByCurrentThread()) DoLeftWork();
    }

    // Under the guard.
    static bool IsLeftToTask(const void* key) noexcept;
    static void LeaveToTask(Work& work) noexcept;

private:
    static void DoLeftWork() noexcept;
};

extern DatabaseGuard& g_DBGuard;
