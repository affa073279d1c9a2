/*
 * Makes itself the log's sink on construction and puts the previous one back on destruction, so
 * nested captures must end in reverse order.
 */
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Kernel/Log.h"

// Collects what is sent to RtLog_listLog() for as long as the object lives.
class CapturedLog : private LogSink {
public:
    struct Entry {
        int32_t code;
        std::string message;
        std::string origin;
    };

    CapturedLog() : m_Outer(RtLog_setSink(this)) {}
    ~CapturedLog() override { RtLog_setSink(m_Outer); }

    // Answers a copy, so the caller can read it while other tasks go on logging.
    std::vector<Entry> Entries() const {
        const std::lock_guard lock(m_Mutex);
        return m_Entries;
    }

private:
    void Log(int32_t code, const char* message, const char* origin) override {
        const std::lock_guard lock(m_Mutex);
        m_Entries.push_back({code, message, origin});
    }

    mutable std::mutex m_Mutex;
    std::vector<Entry> m_Entries;
    LogSink* m_Outer;
};
