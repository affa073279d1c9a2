#include "zo/bsl/osdep/Event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "Kernel/Clock.h"
#include "Kernel/Task.h"
#include "Support/Boot.h"
#include "Thrown.h"
#include "zo/bsl/osdep/NamedEvent.h"
#include "zo/bsl/osdep/Sleep.h"

namespace {

using namespace zo::bsl::osdep;

constexpr bool kManual = true;
constexpr bool kAuto = false;
constexpr uint32_t kPatience = 30'000;

TEST(Event, AutoResetKeepsOneSignal) {
    Event event(kAuto, true);
    event.set();
    EXPECT_TRUE(event.isSet());
    EXPECT_TRUE(event.tryWait());
    EXPECT_FALSE(event.wait(2));

    // The wait that timed out must not swallow the next signal.
    for (auto clear : {&Event::reset, &Event::consumeSignal}) {
        event.set();
        EXPECT_TRUE(event.isSet());
        (event.*clear)();
        EXPECT_FALSE(event.isSet());
    }
}

TEST(Event, ManualResetStaysSetUntilItIsReset) {
    Event event(kManual, true);
    event.wait();
    event.consumeSignal();
    EXPECT_TRUE(event.isSet() && event.tryWait());
    event.reset();
    EXPECT_FALSE(event.isSet() || event.wait(2));
}

TEST(Event, ManualResetReleasesAWaiterEvenIfItIsResetAtOnce) {
    Event event(kManual, false);
    taskLock();  // The other task gets to set() only when this one pends.
    std::thread pulse([&] {
        event.set();
        event.reset();
    });
    EXPECT_TRUE(event.wait(kPatience));
    taskUnlock();
    pulse.join();
}

TEST(Event, ManualResetLosesNoWakeUpUnderStress) {
    constexpr int kTasks = 4;
    constexpr int kRounds = 2000;
    std::deque<Event> events;
    for (int round = 0; round < kRounds; ++round) events.emplace_back(kManual, false);

    // The tasks take turns at setting, so each set() races with the others' coming to wait.
    std::vector<std::thread> tasks(kTasks);
    for (int task = 0; task < kTasks; ++task) {
        tasks[task] = std::thread([&, task] {
            for (int round = 0; round < kRounds; ++round) {
                if (round % kTasks == task) events[round].set();
                ASSERT_TRUE(events[round].wait(kPatience));
            }
        });
    }
    for (std::thread& task : tasks) task.join();
}

TEST(Event, AWaiterMayDestroyItAtOnce) {
    for (int round = 0; round < 200; ++round) {
        auto event = std::make_unique<Event>(round % 2 == 0, false);
        std::thread setter(&Event::set, event.get());
        while (!event->tryWait()) std::this_thread::yield();
        event.reset();
        setter.join();
    }
}

TEST(Event, LongTimeOutsDoNotWrap) {
    constexpr uint32_t kSecondsInADay = 24 * 3600;
    EXPECT_EQ(toTicks(kSecondsInADay * 1000), kSecondsInADay * sysClkRateGet());
    EXPECT_GE(toTicks(UINT32_MAX), toTicks(kSecondsInADay * 1000));
}

TEST(NamedEvent, TheCountOutlivesItsUsers) {
    RunBoot([] {
        NamedEvent(u"counted", kManual, true).set();
        NamedEvent event(u"counted", kManual, false);
        EXPECT_FALSE(NamedEvent(u"Counted", kManual, false).isSet());
        event.consumeSignal();
        event.reset();
        EXPECT_TRUE(event.wait() && event.wait(0));
        event.reset();
        event.reset();
        EXPECT_FALSE(NamedEvent(u"counted", kManual, true).isSet());
        EXPECT_THROWS_AT(NamedEvent(u"", kManual, true), PosixError, 154);
    });
}

TEST(NamedEvent, AWaitEndsWithASetOrItsWholeTimeOut) {
    for (const bool manualReset : {kAuto, kManual}) {
        NamedEvent event(u"awaited", manualReset, false);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(event.wait(70));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(70));

        for (const uint32_t timeout : {kPatience, NamedEvent::kWaitForever}) {
            std::thread setter([&] { event.set(); });
            EXPECT_TRUE(event.wait(timeout));
            setter.join();
            EXPECT_EQ(event.isSet(), manualReset);
            event.reset();
        }
    }
}

TEST(NamedEvent, AKilledHolderBlocksNoLaterBoot) {
    Boot holder([] {
        NamedEvent lock(u"lock", kAuto, true);
        EXPECT_TRUE(lock.wait());
        EXPECT_FALSE(lock.tryWait());
        Boot::Checkpoint();
        Boot::Hang();
    });
    ASSERT_TRUE(holder.WaitForCheckpoint());
    EXPECT_EQ(holder.Kill(), SIGKILL);
    RunBoot([] { EXPECT_TRUE(NamedEvent(u"lock", kAuto, true).tryWait()); });
}

}  // namespace
