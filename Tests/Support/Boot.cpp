/*
 * Runs a body in a forked child and turns what goes wrong there into failures of the parent's
 * test. The child reports failures through the shared flag m_Failed and progress through single
 * bytes in a pipe, whose end of file tells the parent that the child is gone. Wait() drains that
 * pipe, reaps the child and keeps its signal; Kill() and the destructor end in it too.
 */
#include "Support/Boot.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

// Set only inside a boot.
std::atomic<bool>* s_Failed = nullptr;
int s_CheckpointPipe = -1;

// Passes a failure on at once, since the boot may not live to exit.
class FailureRelay : public testing::EmptyTestEventListener {
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (result.failed()) *s_Failed = true;
    }
};

[[noreturn]] void RunBody(const std::function<void()>& body) {
    // The kernel kills the boot if the test's process dies first, so none is left behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    // Listeners are told in order, so the failure is printed before it is passed on.
    testing::UnitTest::GetInstance()->listeners().Append(new FailureRelay);
    try {
        body();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "The boot threw: " << error.what();
    } catch (...) {
        ADD_FAILURE() << "The boot threw.";
    }
    // Failures travel through the flag, not the status, so any other status comes from the body or
    // from an exit handler.
    std::exit(EXIT_SUCCESS);
}

}  // namespace

// Every sanitizer ends each report with this call.
HWS_EXPORT void __sanitizer_report_error_summary(const char* summary) {
    if (s_Failed) *s_Failed = true;
    std::fprintf(stderr, "%s\n", summary);
}

Boot::Boot(const std::function<void()>& body, std::chrono::milliseconds timeout)
    : m_Deadline(std::chrono::steady_clock::now() + timeout) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    m_Checkpoints.reset(ends[0]);
    // The parent's copy closes when the constructor returns; otherwise its reads would never meet
    // the end of the pipe. The child never returns from RunBody(), so its copy stays open until it
    // dies.
    const FileDescriptor writeEnd(ends[1]);

    std::fflush(nullptr);  // Or both processes would print what is buffered.
    m_Process = fork();
    if (m_Process < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (m_Process > 0) return;

    s_Failed = &*m_Failed;
    s_CheckpointPipe = writeEnd.get();
    RunBody(body);
}

Boot::~Boot() {
    Kill();
}

bool Boot::WaitForCheckpoint() {
    using namespace std::chrono;
    while (m_Process != 0) {
        // Rounds up, so that 0.4 ms left becomes a wait of 1 ms and not a poll that returns at
        // once. An interrupted poll comes back here for the time that remains.
        const auto left = ceil<milliseconds>(m_Deadline - steady_clock::now()).count();
        pollfd request{m_Checkpoints.get(), POLLIN, 0};
        const int ready = poll(&request, 1, static_cast<int>(std::max<int64_t>(left, 0)));
        if (ready > 0) {
            char checkpoint = 0;
            return read(m_Checkpoints.get(), &checkpoint, 1) == 1;
        }
        if (ready == 0) {
            ADD_FAILURE() << "The boot timed out.";
            kill(m_Process, SIGKILL);
            m_Deadline = steady_clock::now() + kDefaultTimeout;  // The pipe closes when it has died.
        }
    }
    return false;
}

int Boot::Wait() {
    if (m_Process == 0) return m_Signal;
    // Skips checkpoints nobody asked for. The time-out is enforced in here too, before waitpid()
    // blocks without one.
    while (WaitForCheckpoint()) {
    }
    int status = 0;
    while (waitpid(m_Process, &status, 0) < 0 && errno == EINTR) {
    }
    m_Process = 0;

    if (*m_Failed) {
        ADD_FAILURE() << "The boot failed; see its output above.";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != EXIT_SUCCESS) {
        ADD_FAILURE() << "The boot exited with status " << WEXITSTATUS(status) << ".";
    }
    m_Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return m_Signal;
}

int Boot::Kill() {
    if (m_Process != 0) {
        kill(m_Process, SIGKILL);
        // A fresh deadline, or one that has already passed would be reported as a time-out.
        m_Deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
    }
    return Wait();
}

void Boot::Checkpoint() {
    // The one byte sent is the terminating zero of the empty string.
    ASSERT_EQ(write(s_CheckpointPipe, "", 1), 1) << "Checkpoint() is for the body of a boot.";
}

void Boot::Hang() {
    for (;;) pause();
}

void Boot::Crash() {
    kill(getpid(), SIGKILL);
    Hang();
}

void RunBoot(const std::function<void()>& body, std::chrono::milliseconds timeout) {
    const int signal = Boot(body, timeout).Wait();
    if (signal != 0) ADD_FAILURE() << "The boot died: " << strsignal(signal) << ".";
}
