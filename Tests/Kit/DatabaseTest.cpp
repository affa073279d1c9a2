/*
 * Checks the rules a database keeps about IDs, temporary records, lookups and indexes, and which
 * calls it refuses or ignores. The tests work on the fixture's `m_Database`, where the number
 * given to `Add` also determines the GUID that `Find` looks for. Uncommitted changes don't outlast
 * a close, so a test that expects records after `Reopen` commits them first.
 */
#include <algorithm>

#include "Kit/KitTest.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

using Databases = KitTest;

TEST_F(Databases, NeverGiveOutACommittedIDAgain) {
    const int32_t reverted = Add(1)->getID();
    m_Database->revert();
    const Record record = Add(2, kNote);
    EXPECT_GT(record->getID(), reverted);
    m_Database->commit();
    // Once the record is gone from the compacted file, the highest ID can't be derived from the
    // records that remain, yet the next one must still exceed it.
    m_Database->removeObject(*record);
    Compact();
    Reopen();
    EXPECT_GT(Add(3)->getID(), record->getID());
}

TEST_F(Databases, DropTemporaryRecordsOnlyAtTheNextOpen) {
    CNeoRecyclable::SetCacheSize(0, 0);
    for (const int32_t number : {1, 2}) Add(number)->setTemporary(true);
    Compact();
    EXPECT_THAT(Numbers(m_Database), ElementsAre(1, 2));

    // Record 1 keeps the flag and is dropped by the reopen, while record 2 loses it in time to
    // stay.
    Find(2)->setTemporary(false);
    m_Database->commit();
    Reopen();
    EXPECT_THAT(Numbers(m_Database), ElementsAre(2));
}

TEST_F(Databases, FindWithinTheClassThatIsAskedFor) {
    const int32_t id = Add(1, kSensor)->getID();
    const struct {
        int32_t classID;
        NeoDepth depth;
        bool finds;
    } cases[] = {{kSensor, NeoDepth::Shallow, true},
                 {kBase, NeoDepth::Deep, true},
                 {kDevice, NeoDepth::Shallow, false},
                 {kNote, NeoDepth::Deep, false}};
    for (const auto& [classID, depth, finds] : cases) {
        EXPECT_EQ(bool(m_Database->findByID(id, classID, depth)), finds) << classID;
        EXPECT_EQ(bool(m_Database->findByGUID(Guid(1), classID, depth)), finds) << classID;
    }
    for (const int32_t missing : {0, -1, id + 1}) EXPECT_FALSE(m_Database->findByID(missing));
}

TEST_F(Databases, PreferTheOldestLastingRecordAmongThoseWithOneGuid) {
    // Has the same GUID and is the oldest, but its class keeps it out of what `Find` searches.
    Add(1, kNote);
    const Record first = Add(1);
    const Record second = Add(1);
    EXPECT_EQ(Find(1).get(), first.get());
    first->setTemporary(true);
    EXPECT_EQ(Find(1).get(), second.get());
    // With `second` out of the running, the temporary `first` is found again: lasting records are
    // preferred, not required.
    second->setValue(HwObjectIDTag, GUID_NULL);
    EXPECT_EQ(Find(1).get(), first.get());
    EXPECT_FALSE(m_Database->findByGUID(GUID_NULL, kBase, NeoDepth::Deep));
}

TEST_F(Databases, KeepTheirIndexesThroughManyAddsAndRemoves) {
    constexpr int32_t kCount = 3000;
    for (int32_t number = 1; number <= kCount; ++number) Add(number);
    m_Database->commit();
    for (int32_t number = 1; number <= kCount; ++number) {
        if (number % 5 != 0) m_Database->removeObject(*Find(number));
    }
    m_Database->commit();
    // Adds 3005, 3010 and so on up to 6000, which is 600 records beside the 600 multiples of five
    // that were kept.
    for (int32_t number = kCount + 5; number <= 2 * kCount; number += 5) Add(number);

    for (int32_t number = 1; number <= 2 * kCount; ++number) ASSERT_EQ(bool(Find(number)), number % 5 == 0) << number;
    const std::vector<int32_t> numbers = Numbers(m_Database);
    EXPECT_EQ(numbers.size(), 2U * kCount / 5);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
}

TEST_F(Databases, RefuseOrIgnoreWhatMakesNoSense) {
    const Record record = Add(1);
    EXPECT_EQ(Thrown([&] { m_Database->addObject(*record); }), kNeoErrorMisuse);
    CreateDatabase(m_Path + ".other")->removeObject(*record);
    EXPECT_TRUE(Find(1));

    m_Database->close();
    m_Database->close();
    m_Database->revert();
    EXPECT_FALSE(m_Database->isDirty());
    EXPECT_FALSE(Find(1));
    EXPECT_EQ(Thrown([&] { m_Database->commit(); }), kNeoErrorMisuse);
    EXPECT_EQ(Thrown([&] { Add(2); }), kNeoErrorMisuse);
    Reopen();
    // Record 1 was never committed, so closing discarded it.
    EXPECT_THAT(Numbers(m_Database), IsEmpty());
}

}  // namespace
