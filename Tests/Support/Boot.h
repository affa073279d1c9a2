#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "Kernel/Files.h"
#include "Support/SharedValue.h"

// One boot of the target: a function that runs in a forked process, which then exits as if main() had returned.
//
// The boot inherits the state of the test's process, so that one must have no second thread and leave the server alone.
// A failed expectation, an escaping exception or a sanitizer's report in the boot fails the test, however the boot
// ends. So does a boot that outlasts its time-out, which is then killed.
class Boot {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(60);

    explicit Boot(const std::function<void()>& body, std::chrono::milliseconds timeout = kDefaultTimeout);
    ~Boot();  // Kills a boot that still runs.
    Boot(const Boot&) = delete;
    Boot& operator=(const Boot&) = delete;

    // Waits for the next Checkpoint(). False if the boot ends first.
    [[nodiscard]] bool WaitForCheckpoint();

    // Waits for the end, and answers the signal that caused it, or 0 if the boot exited.
    int Wait();

    // Sends SIGKILL, and answers as Wait() does.
    int Kill();

    // For the body: tells the test that it got this far, and goes on.
    static void Checkpoint();

    // For the body: stays until it is killed, or dies on the spot by SIGKILL.
    [[noreturn]] static void Hang();
    [[noreturn]] static void Crash();

private:
    SharedValue<std::atomic<bool>> m_Failed;
    std::chrono::steady_clock::time_point m_Deadline;
    FileDescriptor m_Checkpoints;
    pid_t m_Process = 0;  // 0 once it has been waited for.
    int m_Signal = 0;
};

// Runs a boot to its end, and fails the test if a signal ends it.
void RunBoot(const std::function<void()>& body, std::chrono::milliseconds timeout = Boot::kDefaultTimeout);
