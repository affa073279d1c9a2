#include "Common/DatabaseGuard.h"

#include <utility>

#include "Common/TaskLocal.h"
#include "Kernel/Immortal.h"

DatabaseGuard& g_DBGuard = MakeImmortal<DatabaseGuard>();

namespace {

HWS_TASK_LOCAL DatabaseGuard::Work s_LeftWork = nullptr;
HWS_TASK_LOCAL void* s_LeftContext = nullptr;

}  // namespace

bool DatabaseGuard::LeaveToTask(Work work, void* context) noexcept {
    if (s_LeftWork) return false;
    s_LeftWork = work;
    s_LeftContext = context;
    return true;
}

// The work may take the guard again, and finds nothing left when it lets go of it.
void DatabaseGuard::DoLeftWork() noexcept {
    if (!s_LeftWork) return;
    const Work work = std::exchange(s_LeftWork, nullptr);
    work(std::exchange(s_LeftContext, nullptr));
}
