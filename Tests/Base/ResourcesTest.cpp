// Tests that count or refuse allocations. They replace operator new, and so have a program of their own.

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstdlib>
#include <mutex>
#include <new>

#include "Common/Timing.h"
#include "Support/Boot.h"
#include "zo/bsl/Mutex.h"
#include "zo/bsl/osdep/Event.h"
#include "zo/bsl/osdep/Thread.h"

namespace {

using namespace zo::bsl;

thread_local int s_Allocations = 0;
thread_local int s_RefusedAllocation = 0;

void RefuseAllocation(int fromNow) {
    s_RefusedAllocation = s_Allocations + fromNow;
}

void LockRepeatedly(Mutex& mutex) {
    for (int round = 0; round < 100; ++round) {
        const std::lock_guard outer(mutex);
        const std::lock_guard inner(mutex);
    }
}

// From here on, any system call but the one that ends the process kills it.
bool ForbidSystemCalls() {
    sock_filter rules[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(rules)), rules};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(Mutex, UncontendedLockingAllocatesNothing) {
    Mutex mutex;
    const int before = s_Allocations;
    LockRepeatedly(mutex);
    EXPECT_EQ(s_Allocations, before);
}

TEST(Mutex, UncontendedLockingMakesNoSystemCall) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "The sanitizers make system calls of their own.";
#endif
    const SharedValue<bool> forbidden;
    RunBoot([&] {
        Mutex mutex;
        *forbidden = ForbidSystemCalls();
        LockRepeatedly(mutex);
        _exit(EXIT_SUCCESS);
    });
    if (!*forbidden) GTEST_SKIP() << "This host cannot filter system calls.";
}

TEST(Semaphores, OneThatCannotBeCreatedFailsTheConstruction) {
    RefuseAllocation(1);
    EXPECT_THROW(Mutex{}, osdep::PosixError);
    RefuseAllocation(1);
    EXPECT_THROW(osdep::Event(true, false), osdep::PosixError);
}

TEST(Thread, JoinReturnsWhereverTheStartFailed) {
    struct Idle : osdep::Thread {
        int proc() override { return 0; }
    };
    bool spawnFailed = false;
    for (int refused = 1, started = 0; started == 0; ++refused) {
        Idle thread;
        RefuseAllocation(refused);
        try {
            thread.start();
            ++started;
        } catch (const osdep::PosixError& error) {
            spawnFailed |= error.line == 292;
        } catch (const std::bad_alloc&) {
        }
        RefuseAllocation(0);
        thread.cleanup();
    }
    EXPECT_TRUE(spawnFailed);
}

TEST(Timing, AScopeThatIsOffAllocatesNothing) {
    TimingSwitch runTimer;
    const int before = s_Allocations;
    { const ChwsTimingScope timing(runTimer, "f", "c", "d"); }
    EXPECT_EQ(s_Allocations, before);
}

}  // namespace

[[gnu::noinline]] void* operator new(size_t size) {
    void* block = ++s_Allocations == s_RefusedAllocation ? nullptr : std::malloc(size);
    if (!block) throw std::bad_alloc();
    return block;
}

[[gnu::noinline]] void operator delete(void* block) noexcept {
    std::free(block);
}

[[gnu::noinline]] void operator delete(void* block, size_t /*size*/) noexcept {
    std::free(block);
}
