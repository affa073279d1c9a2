// These tests refuse allocations. They replace operator new, and so have a program of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "Changes/FakeStore.h"
#include "Support/RecordingObserver.h"

namespace {

// Zero refuses nothing. The counter belongs to one thread, so an events task started by the
// operation allocates undisturbed.
thread_local int s_AllocationsToRefusal = 0;

// Answers whether the operation got by with fewer allocations than the one that is refused.
template <typename Operation>
bool Survives(int refusedAllocation, Operation operation) {
    s_AllocationsToRefusal = refusedAllocation;
    try {
        operation();
    } catch (const std::exception&) {
        // An exception may come only from the refusal, which leaves the counter at zero.
        EXPECT_EQ(s_AllocationsToRefusal, 0);
    }
    // What is left tells the outcome: with refusal at 3, an operation of two allocations leaves 1
    // and survives. The exchange also switches refusal off for the checks that follow.
    return std::exchange(s_AllocationsToRefusal, 0) != 0;
}

TEST(OutOfMemory, AModificationIsRecordedWholeOrNotAtAll) {
    const List list = NewList();
    for (uint32_t attribute = 0; attribute < 12; ++attribute) {
        const std::string before = Dumped(list);
        for (int refused = 1; !Survives(refused, [&] { Modify(list, 1, attribute, 0, 1); }); ++refused) {
            EXPECT_EQ(Dumped(list), before);
        }
        EXPECT_NE(Dumped(list), before);
    }
}

TEST(OutOfMemory, ACompactionLosesNoChange) {
    for (int refused = 1, done = false; !done; ++refused) {
        const List list = Nest(NewList(0, hwsCascadeSource), {Adding(1, 1), Adding(1, 2), Adding(1, 3)});
        done = Survives(refused, [&] { list->Compact(); });
        const List flat = NewList();
        flat->MergeChanges(list.get());
        EXPECT_EQ(Announced(flat), "(0 +1 +2 +3 0)") << refused;
    }
}

// One of the allocations is that of the task.
TEST(OutOfMemory, AFailedRegistrationCanBeRepeated) {
    for (int refused = 1, done = false; !done; ++refused) {
        FakeStore store;
        const auto observer = MakeRef<RecordingObserver>();
        done = Survives(refused, [&] { store.Observe(observer.get()); });
        if (!done) {
            // The failed attempt must not have kept a reference. Removing the observer after it
            // has to do no harm either.
            EXPECT_EQ(ReferenceCount(observer), 1u);
            store.observers.RemoveObserver(observer.get());
            store.Observe(observer.get());
        }
        store.Commit(Adding(1, 1));
        ASSERT_TRUE(observer->WaitForLists(1));
        store.observers.Stop();
        // Begin, added and end: three events show that the repeated registration took effect once,
        // not twice.
        EXPECT_EQ(observer->Events().size(), 3u);
    }
}

}  // namespace

[[gnu::noinline]] void* operator new(size_t size) {
    // A counter of 1 drops to 0 and refuses this very allocation. It then stays at 0, so later
    // ones succeed.
    const bool refuse = s_AllocationsToRefusal > 0 && --s_AllocationsToRefusal == 0;
    void* block = refuse ? nullptr : std::malloc(size);
    if (!block) throw std::bad_alloc();
    return block;
}

[[gnu::noinline]] void operator delete(void* block) noexcept {
    std::free(block);
}

// Compilers may call this sized form instead, so it has to match the malloc above as well.
[[gnu::noinline]] void operator delete(void* block, size_t /*size*/) noexcept {
    std::free(block);
}
