#include "Support/Boot.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

#include "Support/TargetRoot.h"

namespace {

using namespace std::chrono_literals;

// What the interception of failures in the test would hide is raised on another thread.
void FailOnAnotherThread() {
    std::thread([] { ADD_FAILURE() << "This failure is expected."; }).join();
}

TEST(Boot, SharesOnlyItsSharedValues) {
    const SharedValue<int> shared;
    int local = 0;
    RunBoot([&] { *shared = local = 7; });
    EXPECT_EQ(*shared, 7);
    EXPECT_EQ(local, 0);
}

TEST(Boot, FailsTheTestHoweverItGoesWrong) {
    EXPECT_NONFATAL_FAILURE(RunBoot(FailOnAnotherThread), "failed");
    EXPECT_NONFATAL_FAILURE(RunBoot([] { _exit(3); }), "status 3");
    EXPECT_NONFATAL_FAILURE(RunBoot(Boot::Crash), "died");
    EXPECT_NONFATAL_FAILURE(Boot(Boot::Hang, 20ms).Wait(), "timed out");

    Boot failsAndDies([] {
        FailOnAnotherThread();
        Boot::Crash();
    });
    EXPECT_FALSE(failsAndDies.WaitForCheckpoint());
    EXPECT_NONFATAL_FAILURE(failsAndDies.Wait(), "failed");
}

#if defined(__SANITIZE_ADDRESS__)
TEST(Boot, FailsTheTestWhenItLeaks) {
    const auto leak = [] {
        std::thread([] {
            [[maybe_unused]] int* volatile lost = new int;
            lost = nullptr;
        }).join();
    };
    EXPECT_NONFATAL_FAILURE(RunBoot(leak), "failed");
}
#elif defined(__SANITIZE_THREAD__)
TEST(Boot, FailsTheTestWhenItRacesEvenIfItIsKilled) {
    const auto race = [] {
        static volatile int s_Unguarded = 0;
        static std::atomic<bool> s_Written{false};
        std::thread other([] {
            s_Unguarded = 1;
            s_Written.store(true, std::memory_order_relaxed);
        });
        while (!s_Written.load(std::memory_order_relaxed)) std::this_thread::yield();
        s_Unguarded = s_Unguarded + 1;
        other.join();
        Boot::Crash();
    };
    EXPECT_NONFATAL_FAILURE(Boot(race).Wait(), "failed");
}
#endif

TEST(TargetRoot, IsTheDeviceWhileItLives) {
    const TargetRoot outer;
    EXPECT_FALSE(outer.Exists("/c/zo-rt/system/kernel.out"));
    {
        const TargetRoot inner(TargetRoot::kStaged);
        EXPECT_TRUE(inner.Exists("/c/zo-rt/system/kernel.out"));
        EXPECT_EQ(fileHostPath("/c/x"), inner.HostPath("/c/x"));
    }
    EXPECT_EQ(fileHostPath("/c/x"), outer.HostPath("/c/x"));
}

}  // namespace
