#pragma once

#include <atomic>

#include "Kernel/FileObserver.h"

// Fails the n-th file call of the process, counted from 1 at construction. To try every call of some work:
//
//     for (int call = 1;; ++call) {
//         FileFaultInjector fault(call, FileFault::IoError);
//         ...
//         if (!fault.HasStruck()) break;
//     }
//
// The calls that it lets through go on to the observer that was there before it, such as a PowerLossSimulator.
enum class FileFault {
    IoError,     // That one call fails with EIO.
    BrokenDisk,  // That call and all later ones fail with EIO.
    FullDisk,  // Only calls that need room count. From that one on they fail with ENOSPC, a write after half its bytes.
};

class FileFaultInjector : private FileObserver {
public:
    FileFaultInjector(int failingCall, FileFault fault)
        : m_FailingCall(failingCall), m_Fault(fault), m_Outer(fileSetObserver(this)) {}
    ~FileFaultInjector() override { fileSetObserver(m_Outer); }
    FileFaultInjector(const FileFaultInjector&) = delete;
    FileFaultInjector& operator=(const FileFaultInjector&) = delete;

    bool HasStruck() const { return m_Calls >= m_FailingCall; }

private:
    static bool NeedsRoom(const FileCall& call);

    FileVerdict Before(const FileCall& call) override;
    void After(const FileCall& call, int64_t result) override;

    const int m_FailingCall;
    const FileFault m_Fault;
    std::atomic<int> m_Calls{0};
    FileObserver* const m_Outer;
};
