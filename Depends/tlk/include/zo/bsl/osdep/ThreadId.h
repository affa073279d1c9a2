// The value that names a task.
#pragma once

#include "Kernel/Task.h"

namespace zo::bsl::osdep {

// No two tasks ever have the same id. A default one names no task.
class ThreadId {
public:
    constexpr ThreadId() = default;

    static ThreadId getCurrent() { return ThreadId(taskIdSelf()); }
    bool isCurrent() const { return m_id == taskIdSelf(); }

    // Whether the task is alive. A thread that the host made counts only once it has made a call about itself.
    bool exists() const { return m_id != 0 && taskIdVerify(m_id) == OK; }

    bool operator==(ThreadId other) const { return m_id == other.m_id; }
    bool operator!=(ThreadId other) const { return m_id != other.m_id; }
    bool operator<(ThreadId other) const { return m_id < other.m_id; }

private:
    explicit ThreadId(int id) : m_id(id) {}

    int m_id = 0;
};

}  // namespace zo::bsl::osdep
