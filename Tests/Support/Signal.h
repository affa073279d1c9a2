// An event that one task sets once and others wait for, without a time limit: a boot's time-out catches the hang.
#pragma once

#include <condition_variable>
#include <mutex>

class Signal {
public:
    void Set() {
        const std::lock_guard lock(m_Mutex);
        m_IsSet = true;
        m_Changed.notify_all();
    }

    bool IsSet() {
        const std::lock_guard lock(m_Mutex);
        return m_IsSet;
    }

    void Wait() {
        std::unique_lock lock(m_Mutex);
        m_Changed.wait(lock, [&] { return m_IsSet; });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_IsSet = false;
};
