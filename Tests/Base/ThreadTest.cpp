/*
 * Runs small pieces of work as tasks through Thread and inspects them with the kernel's own task
 * calls. Worker carries a function from its constructor to proc, which runs it on the new task
 * after start; join then lets the test read what the function stored. DescribeNewTask builds on
 * this to show which name, priority, options and stack a new task receives.
 */
#include "zo/bsl/osdep/Thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Thrown.h"

namespace {

using namespace zo::bsl::osdep;

class Worker : public Thread {
public:
    explicit Worker(std::function<void()> work) : m_Work(std::move(work)) {}
    // Must happen here: by the time the base destructor runs, m_Work and this proc are gone.
    ~Worker() override { cleanup(); }

private:
    int proc() override {
        // Moves the function into a temporary, which survives even if the work deletes this
        // Worker. Nothing after the call may touch a member, and a second run would find the
        // function empty.
        std::exchange(m_Work, nullptr)();
        return 0;
    }

    std::function<void()> m_Work;
};

TASK_DESC DescribeNewTask(uint32_t stackSize) {
    TASK_DESC descriptor{};
    Worker worker([&] { taskInfoGet(taskIdSelf(), &descriptor); });
    worker.start(stackSize);
    worker.join();
    return descriptor;
}

TEST(Thread, JoinLosesNoWakeUpUnderStress) {
    for (int round = 0; round < 200; ++round) {
        Event go(true, false);
        int task = 0;
        Worker worker([&] {
            go.wait();
            task = taskIdSelf();
        });
        worker.start();
        const auto join = [&] {
            worker.join();
            int options = 0;
            EXPECT_NE(task, 0);
            EXPECT_EQ(taskOptionsGet(task, &options), ERROR) << "The task must be gone.";
        };
        std::thread joiners[] = {std::thread(join), std::thread(join)};
        // The joiners already exist, so their joins race with the end of the task.
        go.set();
        join();
        for (std::thread& joiner : joiners) joiner.join();
    }
}

TEST(Thread, ATaskKnowsItselfFromItsFirstStep) {
    ThreadId id;
    Worker worker([&] {
        EXPECT_TRUE(worker.isCurrentThread());
        id = ThreadId::getCurrent();
        EXPECT_TRUE(id.isCurrent());
    });
    // Joining before the start must return at once.
    worker.join();
    worker.start();
    EXPECT_FALSE(worker.isCurrentThread());
    worker.join();
    EXPECT_TRUE(id != ThreadId() && id != ThreadId::getCurrent());
}

TEST(Thread, ATaskMayDestroyItsOwnObject) {
    Event destroyed(true, false);
    int task = 0;
    Worker* worker = nullptr;
    worker = new Worker([&] {
        delete worker;
        task = taskIdSelf();
        destroyed.set();
    });
    worker->start();
    destroyed.wait();
    // The object is gone, so there is nothing to join. The task may still be inside
    // destroyed.set(), and the locals must outlive it.
    for (int options = 0; taskOptionsGet(task, &options) == OK;) Thread::yield();
}

TEST(Thread, ATaskTakesAfterItsCreator) {
    // Static because a lambda that converts to a plain function pointer cannot capture.
    static Event s_Finished(false, false);
    const TaskEntry creator = [](void*) {
        const TASK_DESC heir = DescribeNewTask(0);
        EXPECT_EQ(heir.td_priority, 42);
        // All but the low four bits of the creator's 0x208F are inherited.
        EXPECT_EQ(heir.td_options, 0x2080);
        EXPECT_EQ(heir.td_stackSize, 50000u);
        EXPECT_EQ(DescribeNewTask(100000).td_stackSize, 100000u);
        EXPECT_EQ(DescribeNewTask(20000).td_stackSize, 32768u);
        EXPECT_EQ(DescribeNewTask(0x80000000).td_stackSize, 32768u);
        s_Finished.set();
        return 0;
    };
    ASSERT_NE(taskSpawn("tCreator", 42, 0x208F, 50000, creator, nullptr), ERROR);
    s_Finished.wait();
}

TEST(Thread, NamesInUseAreSkipped) {
    const std::string prefix = "tZoBsl";
    const int number = std::stoi(std::string(DescribeNewTask(0).td_name).substr(prefix.size()));
    Event release(true, false);
    Worker namesake([&] { release.wait(); });
    EXPECT_EQ(namesake.setName("tEarly"), ERROR);
    namesake.start();
    // The namesake was given number + 1. It now takes number + 2, the next in line, so the
    // following task must move on to number + 3.
    EXPECT_EQ(namesake.setName((prefix + std::to_string(number + 2)).c_str()), OK);
    EXPECT_EQ(DescribeNewTask(0).td_name, prefix + std::to_string(number + 3));
    release.set();
}

TEST(Thread, PrioritiesGrowWithUrgency) {
    Worker worker([&] {
        worker.setPriority(30);
        // The kernel counts the other way: 100 - 30 = 70.
        EXPECT_EQ(DescribeNewTask(0).td_priority, 70);
        EXPECT_THROWS_AT(worker.setPriority(101), PosixError, 205);
    });
    worker.start();
}

}  // namespace
