#include <gmock/gmock.h>

#include <set>
#include <thread>

#include "Kernel/Clock.h"
#include "Kernel/Semaphore.h"
#include "Kernel/Task.h"
#include "Support/Boot.h"
#include "Support/CapturedLog.h"
#include "zo/bsl/osdep/OwnedSemaphore.h"

namespace {

using zo::bsl::osdep::OwnedSemaphore;

TEST(KernelTasks, HostThreadsGetIdsThatAreNeverReused) {
    std::set<int> ids = {0, ERROR, taskIdSelf()};
    for (int round = 0; round < 20; ++round) {
        int id = 0;
        std::thread([&] {
            id = taskIdSelf();
            EXPECT_EQ(objNameSet(id, "tHost"), OK);
            EXPECT_EQ(taskNameToId("tHost"), id);
        }).join();
        EXPECT_TRUE(ids.insert(id).second);
        EXPECT_EQ(taskNameToId("tHost"), ERROR);
    }
}

TEST(KernelTasks, AHostThreadIsKnownFromItsFirstCallAboutItselfUntilItEnds) {
    int id = 0;
    std::thread([&] {
        id = taskIdSelf();
        EXPECT_EQ(taskIdVerify(id), OK);
    }).join();
    EXPECT_EQ(taskIdVerify(id), ERROR);
    EXPECT_EQ(errno, ESRCH);
}

TEST(KernelTasks, AHostMayExitWhileTasksRun) {
    RunBoot([] {
        static SEM_ID s_Running = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
        const TaskEntry busy = [](void*) -> int {
            for (;;) {
                semGive(semOpen("busy", 0));
                taskNameToId("tBusy");
                semGive(s_Running);
                taskDelay(0);
            }
        };
        ASSERT_NE(taskSpawn("tBusy", 100, 0, 0, busy, nullptr), ERROR);
        semTake(s_Running, WAIT_FOREVER);
    });
}

TEST(KernelSemaphores, AMutexIsRecursiveAndOnlyItsHolderGivesIt) {
    const OwnedSemaphore mutex(semMCreate(SEM_INVERSION_SAFE));
    ASSERT_EQ(semTake(mutex.get(), WAIT_FOREVER), OK);
    ASSERT_EQ(semTake(mutex.get(), NO_WAIT), OK);
    ASSERT_EQ(semGive(mutex.get()), OK);
    std::thread([&] {
        EXPECT_EQ(semGive(mutex.get()), ERROR);
        EXPECT_EQ(semTake(mutex.get(), 2), ERROR);
        EXPECT_EQ(errno, ETIMEDOUT);
    }).join();
    EXPECT_EQ(semGive(mutex.get()), OK);
    EXPECT_EQ(semGive(mutex.get()), ERROR);
}

TEST(KernelSemaphores, DeletionFailsAPendingTake) {
    SEM_ID doomed = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    taskLock();
    std::thread deleter([&] { semDelete(doomed); });
    EXPECT_EQ(semTake(doomed, WAIT_FOREVER), ERROR);
    EXPECT_EQ(errno, EIDRM);
    taskUnlock();
    deleter.join();
}

TEST(KernelSemaphores, TheTaskLockIsLiftedWhileItsHolderDelays) {
    const OwnedSemaphore given(semBCreate(SEM_Q_PRIORITY, SEM_EMPTY));
    taskLock();
    std::thread giver([&] { semGive(given.get()); });
    while (semCount(given.get()) == 0) taskDelay(1);
    taskUnlock();
    giver.join();
}

TEST(KernelClock, ADelayLastsAtLeastItsTicks) {
    const uint64_t start = zoTimestamp64();
    taskDelay(5);
    EXPECT_GE(zoTimestamp64() - start, uint64_t{5} * zoTimestampFreq() / sysClkRateGet());
}

TEST(KernelLog, EntriesReachTheSink) {
    const CapturedLog log;
    RtLog_listLog(0, 7, 0, "what", nullptr);
    EXPECT_THAT(log.Entries(), testing::ElementsAre(testing::FieldsAre(7, "what", "")));
}

}  // namespace
