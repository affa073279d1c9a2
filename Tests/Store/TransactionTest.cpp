/*
 * Checks that reopening a store brings back its last commit and drops the changes and objects made
 * since.
 */
#include "Support/StoreFixture.h"

using Transaction = CreatedStoreFixture;

TEST_F(Transaction, OnlyWhatIsCommittedSurvivesARestart) {
    const _GUID id = CommitSampler(42);
    EXPECT_OK(Find(id)->SetI32(SamplerI32Tag, 43));
    New();

    Reopen();
    ASSERT_THAT(AllObjects(*m_Store), testing::ElementsAre(id));
    EXPECT_EQ(I32Of(*Find(id)), 42);
}
