#include "Common/DatabaseGuard.h"

#include "Common/TaskLocal.h"
#include "Kernel/Immortal.h"

DatabaseGuard& g_DBGuard = MakeImmortal<DatabaseGuard>();

namespace {

// A queue of the task's left work. A run takes the guard again, and the work that it finds left then waits its turn.
HWS_TASK_LOCAL DatabaseGuard::Work* s_First = nullptr;
HWS_TASK_LOCAL DatabaseGuard::Work* s_Last = nullptr;
HWS_TASK_LOCAL bool s_IsDoingLeftWork = false;

}  // namespace

bool DatabaseGuard::IsLeftToTask(const void* key) noexcept {
    for (const Work* work = s_First; work; work = work->next) {
        if (work->key == key) return true;
    }
    return false;
}

void DatabaseGuard::LeaveToTask(Work& work) noexcept {
    work.next = nullptr;
    (s_Last ? s_Last->next : s_First) = &work;
    s_Last = &work;
}

void DatabaseGuard::DoLeftWork() noexcept {
    if (s_IsDoingLeftWork) return;
    s_IsDoingLeftWork = true;
    while (Work* const work = s_First) {
        s_First = work->next;
        if (!s_First) s_Last = nullptr;
        work->run(*work);
    }
    s_IsDoingLeftWork = false;
}
