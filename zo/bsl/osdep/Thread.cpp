#include "zo/bsl/osdep/Thread.h"

#include <string>

#include "zo/bsl/osdep/OSException.h"

int32_t zo_bsl_osdep_Thread_DisableStackProfiling = 0;

namespace zo::bsl::osdep {
namespace {

constexpr uint32_t kMinimumStackSize = 0x8000;
constexpr int kInheritedOptions = static_cast<int>(0xFF006180);

// The kernel's priority that is 0 here. The kernel's priorities shrink with urgency.
constexpr int kNormalPriority = 100;

[[noreturn]] void fail(int32_t line) {
    exception::throwAt(PosixError(), "zo/bsl/osdep/Thread", line);
}

// The caller holds taskLock(). A task of an earlier load of this module may still have a name.
std::string unusedTaskName() {
    static unsigned threadCount = 0;
    for (;;) {
        std::string name = "tZoBsl" + std::to_string(threadCount++);
        if (taskNameToId(name.c_str()) == ERROR) return name;
    }
}

}  // namespace

int thread_func(void* thread) {
    auto* self = static_cast<Thread*>(thread);
    const std::shared_ptr<Event> done = self->m_done;
    const int result = self->proc();

    // The lock goes only with the task, so that whoever joins may unload this code.
    taskLock();
    done->set();
    return result;
}

void Thread::start(uint32_t stackSize) {
    int options = 0;
    TASK_DESC caller{};
    if (taskOptionsGet(taskIdSelf(), &options) == ERROR) fail(249);
    if (taskInfoGet(taskIdSelf(), &caller) == ERROR) fail(255);

    if (zo_bsl_osdep_Thread_DisableStackProfiling != 0) options |= VX_NO_STACK_FILL;
    if (stackSize == 0) stackSize = static_cast<uint32_t>(caller.td_stackSize);
    if (stackSize < kMinimumStackSize || stackSize > INT32_MAX) stackSize = kMinimumStackSize;
    auto done = std::make_shared<Event>(true, false);

    // The task must not begin before the members are set.
    const ScopedTaskLock lock;
    const std::string name = unusedTaskName();
    m_taskId = taskSpawn(name.c_str(), caller.td_priority, options & kInheritedOptions, stackSize, thread_func, this);
    if (m_taskId == ERROR) fail(292);
    m_done = std::move(done);
}

void Thread::join() {
    if (m_done && !isCurrentThread()) m_done->wait();
}

void Thread::cleanup() {
    join();
    m_done.reset();
}

STATUS Thread::setName(const char* name) {
    return objNameSet(m_taskId, name);
}

void Thread::setPriority(int priority) {
    if (taskPrioritySet(m_taskId, kNormalPriority - priority) != OK) fail(205);
}

void Thread::yield() {
    taskDelay(0);
}

}  // namespace zo::bsl::osdep
