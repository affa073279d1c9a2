/*
 * Refuses or counts memory allocations to show that store operations survive a lack of memory and
 * use no more than they should. ExpectAllOrNothing first runs an operation undisturbed to learn
 * the states before and after it. Then it repeats the operation from a fresh store, refusing the
 * first allocation, then the second and so on, until the operation finishes without reaching the
 * refused one. The later tests compare the counters of g_Allocations around a step, so whatever
 * must not count has to happen before the first reading.
 */
#include <functional>
#include <new>

#include "Kit/Model.h"
#include "Support/Allocations.h"

namespace {

// Whether the work, of whose allocations this one is refused, got that far.
bool RunsOutOfMemory(int allocation, const std::function<void()>& work, bool& hasThrown) {
    g_Allocations.Refuse(allocation);
    hasThrown = false;
    try {
        work();
    } catch (const std::bad_alloc&) {
        hasThrown = true;
    }
    // Told apart from hasThrown, since the work may absorb the refusal: then this is true and
    // hasThrown is false.
    return g_Allocations.StopRefusing();
}

class Memory : public KitTest {
protected:
    // A store with two committed records, the second of them large, and one that is not committed yet.
    void Prepare() {
        m_Database->close();
        m_Database = CreateDatabase(m_Path);
        const std::string ballast(70'000, 'b');
        Add(1)->setValue(kData, "old", 3);
        Add(2)->setValue(kData, ballast.data(), ballast.size());
        m_Database->commit();
        // Afterwards records 1 and 2 have to be read from the file again, so operations on them
        // need memory for that too.
        Reopen();
        Add(3);
    }

    // Refuses each allocation of the operation in turn. It must do all or nothing, and then work when tried again.
    void ExpectAllOrNothing(
        const std::function<void()>& operation, const std::function<void()>& setUp = [] {}) {
        const auto observe = [&] {
            // Compares what the file holds after a commit, not what the store has in memory.
            m_Database->commit();
            Reopen();
            return ModelState::Of(m_Database);
        };
        Prepare();
        setUp();
        const ModelState before = ModelState::Of(m_Database);
        operation();
        const ModelState after = observe();

        // An operation with three allocations goes through rounds 1 to 3 with a refusal and ends
        // in round 4. A failure ends the loop as well, as it might otherwise go on without end.
        for (int allocation = 1; !HasFailure(); ++allocation) {
            SCOPED_TRACE(allocation);
            Prepare();
            setUp();
            bool hasThrown = false;
            if (!RunsOutOfMemory(allocation, operation, hasThrown)) {
                // An operation that allocates nothing would pass without having been tested.
                EXPECT_GT(allocation, 1);
                return;
            }
            // Without an exception the operation counts as done, and a second run could change the
            // store twice.
            if (hasThrown) {
                EXPECT_EQ(ModelState::Of(m_Database), before);
                operation();
            }
            EXPECT_EQ(observe(), after);
        }
    }
};

TEST_F(Memory, AChangeThatRunsOutOfItChangesNothing) {
    ExpectAllOrNothing([&] { m_Database->addObject(*CNeoPersist::GetByClassID(kSensor)); });
    // Find is part of the operation, so the refusals also hit the loading of the record.
    ExpectAllOrNothing([&] { m_Database->removeObject(*Find(1)); });
    ExpectAllOrNothing([&] { Find(1)->setValue(HwObjectIDTag, Guid(7)); });
    ExpectAllOrNothing([&] { Find(1)->setValue(kName, u"a text that needs more room"); });
    ExpectAllOrNothing([&] { Find(1)->setTemporary(true); });
    ExpectAllOrNothing([&] { Get<ENeoBlob*>(Find(1), kData)->setBlob("something longer", 16); });
}

TEST_F(Memory, ACommitThatRunsOutOfItCanBeRepeated) {
    const auto commit = [&] { m_Database->commit(); };
    ExpectAllOrNothing(commit);
    ExpectAllOrNothing(commit, [&] { m_Database->removeObject(*Find(2)); });
    ExpectAllOrNothing(commit, [&] { m_Database->setUserFormat(5); });
}

TEST_F(Memory, AnOpenOrCreateThatRunsOutOfItLeavesTheFileFree) {
    ExpectAllOrNothing([&] { EXPECT_EQ(m_Database->open(), 0); }, [&] { m_Database->close(); });
    ExpectAllOrNothing([&] { EXPECT_EQ(m_Database->create(), 0); }, [&] { m_Database->close(); });
}

TEST_F(Memory, RegisteringThatRunsOutOfItCanBeRepeated) {
    bool hasThrown = true;
    for (int allocation = 1; hasThrown; ++allocation) {
        // A new id in each round, 101, 102 and so on, makes Register start afresh; the class of
        // the round before is taken away.
        const NeoClassDefinition definition{100 + allocation, kSensor, "Late", {{kGain, "Gain"}}};
        CNeoMetaClass::Unregister(definition.id - 1);
        // Made before the refusals start, as std::function may itself allocate.
        const std::function<void()> work = [&] {
            CNeoMetaClass::Register(definition);
            CNeoMetaClass::SortMetaClasses();
        };
        RunsOutOfMemory(allocation, work, hasThrown);
        work();
        EXPECT_EQ(Number(CNeoPersist::GetByClassID(definition.id)), kDefaultSensorNumber);
    }
}

TEST_F(Memory, IsNotNeededToRevertOrCloseAndOnlyOnceToReadAColdRecord) {
    Prepare();
    const int before = g_Allocations.attempts;
    const Record record = Find(1);
    EXPECT_EQ(Number(record), 1);
    EXPECT_EQ(g_Allocations.attempts, before + 1);

    m_Database->removeObject(*record);
    // Read after removeObject, which may allocate; giving up the change may not.
    const int beforeRevert = g_Allocations.attempts;
    m_Database->revert();
    m_Database->close();
    EXPECT_EQ(g_Allocations.attempts, beforeRevert);
}

TEST_F(Memory, OfRecordsThatNobodyHoldsIsBoundedByTheCacheSize) {
    constexpr int kRecords = 200;
    for (int32_t number = 1; number <= kRecords; ++number) Add(number);
    m_Database->commit();
    const auto blocksKeptByReading = [&](size_t cacheSize) {
        CNeoRecyclable::SetCacheSize(cacheSize, cacheSize / 2);
        Reopen();
        // Read after Reopen, so that the blocks of the new store do not count. The vector from
        // Numbers is freed at once, which leaves the records kept in the cache.
        const int before = g_Allocations.blocks;
        Numbers(m_Database);
        return g_Allocations.blocks - before;
    };
    EXPECT_EQ(blocksKeptByReading(2 * kRecords * sizeof(CNeoPersist)), kRecords);
    EXPECT_LE(blocksKeptByReading(10 * sizeof(CNeoPersist)), 10);
    EXPECT_EQ(blocksKeptByReading(0), 0);
}

// A commit that leaves nothing to compact makes ready for no compaction, whether it compacts by itself or leaves that
// to its caller: at a million records that would cost a commit more than its own work.
TEST_F(Memory, OfACommitThatLeavesNothingToCompactIsTheSameWhetherItCompactsByItselfOrNot) {
    Prepare();
    m_Database->commit();
    const auto allocationsOfACommit = [&](bool defers) {
        m_Database->setDefersCompaction(defers);
        // EXPECT_EQ does not fix which call runs first. As 5 and 6 differ from each other and from
        // the 1 set before, both commits have a change to write.
        Find(1)->setValue(kNumber, defers ? 5 : 6);
        const int before = g_Allocations.attempts;
        m_Database->commit();
        EXPECT_FALSE(m_Database->isCompactionDue());
        return g_Allocations.attempts - before;
    };
    EXPECT_EQ(allocationsOfACommit(false), allocationsOfACommit(true));
}

}  // namespace
