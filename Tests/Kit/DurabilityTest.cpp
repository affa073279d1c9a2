#include <filesystem>
#include <functional>
#include <set>
#include <utility>

#include "Kernel/Files.h"
#include "Kit/Model.h"
#include "Support/FileFaultInjector.h"
#include "Support/PowerLossSimulator.h"
#include "Support/ScopedFileObserver.h"

namespace {

using testing::AnyOf;
using testing::AnyOfArray;
using testing::ElementsAre;

class Durability : public KitTest {
protected:
    // Boots from each state, expects one of `allowed`, and goes on working there.
    void ExpectRecovery(const std::vector<DiskState>& states, const std::vector<ModelState>& allowed) {
        for (const DiskState& state : states) {
            SCOPED_TRACE(state.description);
            state.WriteTo(m_AfterBoot.Path());
            const Database database = OpenDatabase(m_AfterBoot.Path() / "store.hws");
            ASSERT_TRUE(database->isOpen());
            EXPECT_THAT(ModelState::Of(database), AnyOfArray(allowed));

            database->addObject(*CNeoPersist::GetByClassID(kDevice));
            database->commit();
            const ModelState continued = ModelState::Of(database);
            database->close();
            ASSERT_EQ(database->open(), 0);
            EXPECT_EQ(ModelState::Of(database), continued);
        }
    }

    TemporaryFolder m_AfterBoot;
};

TEST_F(Durability, RandomWorkAgreesWithAPlainModelWhateverTheCacheSize) {
    for (const size_t cacheSize : {0, 600, 1 << 20}) {
        SCOPED_TRACE(cacheSize);
        CNeoRecyclable::SetCacheSize(cacheSize, cacheSize / 2);
        m_Database->close();
        m_Database = CreateDatabase(m_Path);
        Workload work(m_Database, cacheSize);

        int compactions = 0;
        for (int step = 0; step < 1000; ++step) {
            const auto sizeBefore = std::filesystem::file_size(m_Path);
            work.Step();
            compactions += std::filesystem::file_size(m_Path) < sizeBefore / 2;
            if (step % 3 != 0) continue;  // Looking at every record stirs the cache.
            ASSERT_EQ(ModelState::Of(m_Database), work.Current()) << "step " << step;
        }
        EXPECT_GT(compactions, 2);
    }
}

TEST_F(Durability, APowerLossAtAnyCallLeavesTheLastCommitOrTheOneInFlight) {
    Workload work(m_Database, 7);
    std::multiset<FileOperation> seen;
    const PowerLossSimulator power(m_Folder.Path(), [&](const FileCall& call, const std::vector<DiskState>& states) {
        seen.insert(call.operation);
        ExpectRecovery(states, {work.Committed().Reopened(), work.Current().Reopened()});
    });

    for (int round = 0; round < 12 && !HasFailure(); ++round) {
        for (int change = 0; change < 5; ++change) work.Change();
        if (round == 2) work.AddBallast();
        if (round == 3) work.RemoveBallast();
        if (round == 8) work.ChangeFormat();
        work.Commit();
        ExpectRecovery(power.States(), {work.Committed().Reopened()});

        work.Change();
        if (round % 3 == 1) work.Revert();
        if (round == 6) work.Reopen();
    }
    EXPECT_EQ(seen.count(FileOperation::Rename), 2U);
}

// Stands in for the callers' mutex, and does the work of other tasks at the nth of its locks and unlocks, before the
// lock or after the unlock.
class Interleaving {
public:
    Interleaving(int moment, std::function<void()> meanwhile) : m_Moment(moment), m_Meanwhile(std::move(meanwhile)) {}

    void lock() { Pass(); }
    void unlock() { Pass(); }

private:
    void Pass() {
        if (++m_Moments == m_Moment) m_Meanwhile();
    }

    const int m_Moment;
    std::function<void()> m_Meanwhile;
    int m_Moments = 0;
};

struct NoGuard {
    void lock() {}
    void unlock() {}
};

// Commits while a compaction is written, a failed one, and a rewrite, which makes the compaction come to nothing; and
// commits after the new file has the name, before the compaction has synced that.
TEST_F(Durability, APowerLossAroundACompactionBesideCommitsKeepsEveryAcknowledgedOne) {
    m_Database->setDefersCompaction(true);
    Workload work(m_Database, 11);
    bool inspects = true;  // The boots of the inspection would meet the injected fault.
    const PowerLossSimulator power(m_Folder.Path(), [&](const FileCall&, const std::vector<DiskState>& states) {
        if (inspects) ExpectRecovery(states, {work.Committed().Reopened(), work.Current().Reopened()});
    });

    enum class Meanwhile { Nothing, Commits, AFailedCommit, ARewrite, CommitsBeforeTheNameIsSynced };
    for (const Meanwhile meanwhile :
         {Meanwhile::Nothing, Meanwhile::Commits, Meanwhile::AFailedCommit, Meanwhile::ARewrite, Meanwhile::Commits,
          Meanwhile::CommitsBeforeTheNameIsSynced}) {
        SCOPED_TRACE(static_cast<int>(meanwhile));
        for (int change = 0; change < 5; ++change) work.Change();
        work.AddBallast();
        work.Commit();
        work.RemoveBallast();
        work.Commit();
        ASSERT_TRUE(m_Database->isCompactionDue());
        const auto sizeBefore = std::filesystem::file_size(m_Path);

        // Before the new file is put in place, or right after: the holds of the mutex before are the pinning's and the
        // one in which the copy is adopted.
        Interleaving guard(meanwhile == Meanwhile::CommitsBeforeTheNameIsSynced ? 6 : 5, [&] {
            if (meanwhile == Meanwhile::Nothing) return;
            for (int change = 0; change < 3; ++change) work.Change();
            if (meanwhile == Meanwhile::ARewrite) work.ChangeFormat();
            if (meanwhile == Meanwhile::AFailedCommit) {
                inspects = false;
                {
                    const FileFaultInjector failingSync(2, FileFault::IoError);
                    EXPECT_EQ(Thrown([&] { work.Commit(); }), kNeoErrorWrite);
                }
                inspects = true;
                ExpectRecovery(power.States(), {work.Committed().Reopened(), work.Current().Reopened()});
            }
            work.Commit();
            work.Change();
            work.Commit();
        });
        m_Database->compact(guard);
        EXPECT_FALSE(m_Database->isCompactionDue());
        EXPECT_EQ(ModelState::Of(m_Database), work.Current());
        ExpectRecovery(power.States(), {work.Committed().Reopened()});
        EXPECT_LT(std::filesystem::file_size(m_Path), sizeBefore / 2);
        EXPECT_THAT(FileNames(), ElementsAre("store.hws"));

        // The memory of the old records went with them, and what stays is read from the copy.
        work.Change();
        work.Commit();
        work.Reopen();
        EXPECT_EQ(ModelState::Of(m_Database), work.Committed());
    }
}

// The records are read from the copy a few at a time, and between two of those holds of the mutex other tasks commit,
// fail to commit, revert held records to values that still lie in the old runs, drop the records that nobody holds,
// rewrite the file or reopen it. What they did holds, every read meanwhile and after is as committed, and a reopen
// agrees.
TEST_F(Durability, WorkBetweenTheStepsOfReadingFromTheCopyKeepsEveryRecordAsCommitted) {
    m_Database->setDefersCompaction(true);
    m_Database->setAdoptionStep(2);
    Workload work(m_Database, 17);
    enum class Meanwhile { Commits, AFailedCommit, ARevert, AnEmptiedCache, ARewrite, AReopen };
    for (const Meanwhile meanwhile :
         {Meanwhile::Commits, Meanwhile::AFailedCommit, Meanwhile::ARevert, Meanwhile::AnEmptiedCache,
          Meanwhile::ARewrite, Meanwhile::AReopen, Meanwhile::Commits}) {
        SCOPED_TRACE(static_cast<int>(meanwhile));
        for (int change = 0; change < 12; ++change) work.Change();
        work.AddBallast();
        work.Commit();
        work.RemoveBallast();
        work.Commit();
        ASSERT_TRUE(m_Database->isCompactionDue());

        // The pinning is the first hold; the next ones read from the copy, two records each.
        struct Steps {
            void lock() {}
            void unlock() {
                if (++holds == 2 || holds == 4) meanwhile();
            }
            std::function<void()> meanwhile;
            int holds = 0;
        } guard{[&] {
            EXPECT_EQ(ModelState::Of(m_Database), work.Current());
            for (int change = 0; change < 4; ++change) work.Change();
            switch (meanwhile) {
                case Meanwhile::Commits:
                    break;
                case Meanwhile::AFailedCommit: {
                    const FileFaultInjector failingSync(2, FileFault::IoError);
                    EXPECT_EQ(Thrown([&] { work.Commit(); }), kNeoErrorWrite);
                    break;
                }
                case Meanwhile::ARevert:
                    work.Revert();
                    work.Change();
                    break;
                case Meanwhile::AnEmptiedCache:
                    CNeoRecyclable::SetCacheSize(0, 0);
                    EXPECT_EQ(ModelState::Of(m_Database), work.Current());
                    CNeoRecyclable::SetCacheSize(1 << 20, 1 << 19);
                    break;
                case Meanwhile::ARewrite:
                    work.ChangeFormat();
                    break;
                case Meanwhile::AReopen:
                    work.Commit();
                    work.Reopen();
                    return;
            }
            work.Commit();
            EXPECT_EQ(ModelState::Of(m_Database), work.Current());
        }};
        m_Database->compact(guard);
        EXPECT_GE(guard.holds, 4) << "read from the copy in one hold";
        EXPECT_EQ(ModelState::Of(m_Database), work.Current());

        work.Change();
        work.Commit();
        EXPECT_EQ(ModelState::Of(m_Database), work.Current());
        work.Reopen();
        EXPECT_EQ(ModelState::Of(m_Database), work.Committed());
        EXPECT_THAT(FileNames(), ElementsAre("store.hws"));
    }
}

// Each file call of a compaction fails in turn, with a commit before the new file is put in place, or a reopen, or a
// compaction that comes due meanwhile. Whatever fails, no acknowledged commit is lost, and the next commit and a reopen
// agree with what was acknowledged.
enum class Meanwhile { ACommit, AReopen, ACompactionComesDue };

class FailingCompaction : public Durability, public testing::WithParamInterface<Meanwhile> {};

TEST_P(FailingCompaction, LosesNoAcknowledgedCommit) {
    const Meanwhile meanwhile = GetParam();
    m_Database->setDefersCompaction(true);
    Workload work(m_Database, 13);
    bool inspects = true;  // The boots of the inspection would meet the injected fault.
    const PowerLossSimulator power(m_Folder.Path(), [&](const FileCall&, const std::vector<DiskState>& states) {
        if (inspects) ExpectRecovery(states, {work.Committed().Reopened(), work.Current().Reopened()});
    });

    for (int call = 1; !HasFailure(); ++call) {
        SCOPED_TRACE(testing::Message() << "call " << call);
        for (int change = 0; change < 3; ++change) work.Change();
        work.AddBallast();
        work.Commit();
        work.RemoveBallast();
        work.Commit();
        ASSERT_TRUE(m_Database->isCompactionDue());

        Interleaving guard(5, [&] {
            work.Change();
            if (meanwhile == Meanwhile::ACompactionComesDue) work.AddBallast();
            Thrown([&] { work.Commit(); });
            if (meanwhile == Meanwhile::ACompactionComesDue) {
                work.RemoveBallast();
                Thrown([&] { work.Commit(); });
                EXPECT_FALSE(m_Database->isCompactionDue());
            }
            if (meanwhile == Meanwhile::AReopen) {
                m_Database->close();
                static_cast<void>(m_Database->open());  // The model follows once no call fails.
            }
        });
        bool struck = false;
        inspects = false;
        {
            const FileFaultInjector fault(call, FileFault::IoError);
            m_Database->compact(guard);
            struck = fault.HasStruck();
        }
        inspects = true;
        if (meanwhile == Meanwhile::AReopen) work.Reopen();
        EXPECT_EQ(ModelState::Of(m_Database), work.Current());
        ExpectRecovery(power.States(), {work.Committed().Reopened(), work.Current().Reopened()});

        NoGuard alone;
        if (m_Database->isCompactionDue()) m_Database->compact(alone);
        work.Change();
        work.Commit();
        ExpectRecovery(power.States(), {work.Committed().Reopened()});
        EXPECT_THAT(FileNames(), ElementsAre("store.hws"));
        work.Reopen();
        EXPECT_EQ(ModelState::Of(m_Database), work.Committed());
        if (!struck) break;
    }
}

INSTANTIATE_TEST_SUITE_P(WithEachFileCall, FailingCompaction,
                         testing::Values(Meanwhile::ACommit, Meanwhile::AReopen, Meanwhile::ACompactionComesDue));

TEST_F(Durability, APowerLossDuringCreateLeavesTheOldStoreOrAnEmptyOne) {
    Add(1);
    m_Database->commit();
    const ModelState old = ModelState::Of(m_Database);
    m_Database->close();

    const PowerLossSimulator power(m_Folder.Path(), [&](const FileCall&, const std::vector<DiskState>& states) {
        ExpectRecovery(states, {old, {}});
    });
    ASSERT_EQ(m_Database->create(), 0);
    ExpectRecovery(power.States(), {ModelState()});
}

TEST_F(Durability, AFileThatWasPutInPlaceWithoutSyncingIsSyncedBeforeACommitRestsOnIt) {
    Add(1);
    m_Database->commit();
    m_Database->close();
    const std::string bytes = ReadFile(m_Path);
    std::filesystem::remove(m_Path);

    const PowerLossSimulator power(m_Folder.Path());
    const FileDescriptor copy(fileOpen(m_Path, O_WRONLY | O_CREAT));
    ASSERT_EQ(fileWriteAll(copy.get(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(power.States().size(), 7U);  // No file, or one of the six fates of its bytes.

    Reopen();
    Add(2);
    m_Database->commit();
    ExpectRecovery(power.States(), {ModelState::Of(m_Database)});
}

enum class CommitKind { Append, Compaction, NewFormat };

class FailingCommit : public Durability, public testing::WithParamInterface<std::tuple<CommitKind, FileFault>> {};

TEST_P(FailingCommit, LosesNothingAndALaterCommitSucceeds) {
    const auto [kind, fault] = GetParam();
    int failures = 0;
    for (int call = 1; !HasFailure(); ++call) {
        SCOPED_TRACE(call);
        m_Database->close();
        m_Database = CreateDatabase(m_Path);
        Workload work(m_Database, call);
        for (int change = 0; change < 6; ++change) work.Change();
        if (kind == CommitKind::Compaction) work.AddBallast();
        work.Commit();

        const PowerLossSimulator power(m_Folder.Path());
        work.RemoveBallast();
        for (int change = 0; change < 6; ++change) work.Change();
        if (kind == CommitKind::NewFormat) work.ChangeFormat();
        int32_t code = 0;
        {
            const FileFaultInjector injector(call, fault);
            code = Thrown([&] { work.Commit(); });
            if (!injector.HasStruck()) break;
        }

        // Only a compaction, which follows the write and the sync of the commit itself, may fail unnoticed.
        EXPECT_EQ(code, kind == CommitKind::Compaction && call > 2 ? 0 : kNeoErrorWrite);
        EXPECT_EQ(m_Database->isDirty(), code != 0);
        EXPECT_EQ(ModelState::Of(m_Database), work.Current());
        ExpectRecovery(power.States(), {work.Committed().Reopened(), work.Current().Reopened()});
        if (fault != FileFault::BrokenDisk) {
            EXPECT_THAT(FileNames(), ElementsAre("store.hws"));
        }
        ++failures;

        if (call % 2 == 0) {
            work.Revert();
        } else {
            work.Change();
        }
        work.Commit();
        ExpectRecovery(power.States(), {work.Committed().Reopened()});
        work.Change();
        work.Commit();
        ExpectRecovery(power.States(), {work.Committed().Reopened()});
    }
    EXPECT_GE(failures, kind == CommitKind::Append ? 2 : 6);
    EXPECT_THAT(m_Log.Entries(), testing::Contains(testing::Field(&CapturedLog::Entry::code, kNeoErrorWrite)));
}

INSTANTIATE_TEST_SUITE_P(
    AtEveryCall, FailingCommit,
    testing::Combine(testing::Values(CommitKind::Append, CommitKind::Compaction, CommitKind::NewFormat),
                     testing::Values(FileFault::IoError, FileFault::BrokenDisk, FileFault::FullDisk)));

TEST_F(Durability, AFrameWhoseSyncFailedIsCutOffAndTheNextCommitWritesANewFile) {
    const std::string before = ReadFile(m_Path);
    Add(1);
    {
        const FileFaultInjector failingSync(2, FileFault::IoError);
        EXPECT_EQ(Thrown([&] { m_Database->commit(); }), kNeoErrorWrite);
    }
    EXPECT_TRUE(ReadFile(m_Path) == before);

    const ScopedFileObserver observer([&](const FileCall& call) {
        EXPECT_FALSE(call.operation == FileOperation::Write && call.path == std::filesystem::canonical(m_Path));
        return FileVerdict::Pass();
    });
    m_Database->commit();
    Reopen();
    EXPECT_THAT(Numbers(m_Database), ElementsAre(1));
}

// The disk may report a failure for a rename that it has made: the store's name then leads to the compacted file, and
// so must the commits after it.
TEST_F(Durability, ARenameThatFailsAfterItTookEffectLeavesTheCommitsWithTheName) {
    const Record record = Add(1);
    record->setValue(kData, std::string(100'000, 'x').data(), 100'000);
    m_Database->commit();
    const std::string store = std::filesystem::canonical(m_Path);
    int renames = 0;
    {
        const ScopedFileObserver observer([&](const FileCall& call) {
            if (call.operation != FileOperation::Rename || call.newPath != store) return FileVerdict::Pass();
            ++renames;
            std::filesystem::rename(call.path, call.newPath);
            return FileVerdict::Fail(EIO);
        });
        record->setValue(kData, "y", 1);
        m_Database->commit();  // and compacts, which fails nothing
    }
    EXPECT_EQ(renames, 1);
    Add(2);
    m_Database->commit();
    Reopen();
    EXPECT_THAT(Numbers(m_Database), ElementsAre(1, 2));
}

TEST_F(Durability, AFailedCompactionIsRetriedOnlyOnceTheFileHasGrown) {
    const Record record = Add(1);
    const auto commitBytes = [&](size_t size) {
        record->setValue(kData, std::string(size, 'x').data(), size);
        m_Database->commit();
        return std::filesystem::file_size(m_Path);
    };
    commitBytes(100'000);
    {
        const FileFaultInjector noRoomForACopy(3, FileFault::FullDisk);
        commitBytes(1);
    }
    EXPECT_GT(commitBytes(2), 100'000U);
    EXPECT_LT(commitBytes(60'000), 100'000U);
}

TEST_F(Durability, AnErrorAtAnyCallOfOpenOrCreateSparesTheStore) {
    Add(1);
    m_Database->commit();
    m_Database->close();
    const std::string bytes = ReadFile(m_Path);

    for (const bool creates : {false, true}) {
        for (int call = 1;; ++call) {
            WriteFile(m_Path, bytes);
            int32_t error = 0;
            {
                const FileFaultInjector injector(call, FileFault::IoError);
                error = creates ? m_Database->create() : m_Database->open();
                if (!injector.HasStruck()) break;
            }
            EXPECT_THAT(error, AnyOf(EIO, creates ? EIO : 0));  // An open can do without its syncs.
            EXPECT_EQ(m_Database->isOpen(), error == 0);
            Reopen();
            EXPECT_THAT(Numbers(m_Database), AnyOf(ElementsAre(1), testing::SizeIs(creates ? 0 : 1)));
            m_Database->close();
        }
        m_Database->close();
    }
}

}  // namespace
