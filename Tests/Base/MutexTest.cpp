#include "zo/bsl/Mutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "zo/bsl/osdep/AtomicInt32.h"

namespace {

using namespace zo::bsl;

TEST(AtomicInt32, AnswersNewCountsAndOldValues) {
    osdep::AtomicInt32 counter(INT32_MAX);
    EXPECT_EQ(counter.increment(), INT32_MIN);
    EXPECT_EQ(counter.decrement(), INT32_MAX);
    EXPECT_EQ(counter.exchange(7), INT32_MAX);
    EXPECT_EQ(counter.compareExchange(5, 9), 7);
    EXPECT_EQ(counter.compareExchange(7, 9), 7);
    EXPECT_TRUE(counter == 9 && counter != 7 && counter > 8 && counter >= 9 && !(counter > 9));
}

TEST(Mutex, IsHeldUntilTheLastUnlock) {
    osdep::Mutex mutex;
    const auto anotherTaskGetsIt = [&] {
        bool locked = false;
        std::thread([&] {
            locked = mutex.tryLock();
            EXPECT_EQ(mutex.isLockedByCurrentThread(), locked);
            if (locked) mutex.unlock();
        }).join();
        return locked;
    };

    mutex.lock();
    EXPECT_TRUE(mutex.tryLock());
    mutex.unlock();
    EXPECT_FALSE(anotherTaskGetsIt());
    EXPECT_TRUE(mutex.isLockedByCurrentThread());
    mutex.unlock();
    EXPECT_FALSE(mutex.isLockedByCurrentThread());
    EXPECT_TRUE(anotherTaskGetsIt());
}

TEST(Mutex, ExcludesOtherTasks) {
    constexpr int kTasks = 4;
    constexpr int kRounds = 2000;
    Mutex mutex;
    int total = 0;
    std::vector<std::thread> tasks(kTasks);
    for (std::thread& task : tasks) {
        task = std::thread([&] {
            for (int round = 0; round < kRounds; ++round) {
                const std::lock_guard outer(mutex);
                const int seen = total;
                { const std::unique_lock inner(mutex); }
                if (round % 100 == 0) std::this_thread::yield();
                total = seen + 1;
            }
        });
    }
    for (std::thread& task : tasks) task.join();
    EXPECT_EQ(total, kTasks * kRounds);
}

}  // namespace
