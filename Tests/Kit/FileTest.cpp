/*
 * Checks how a store treats its file on disk: the file calls that a commit makes, the bytes that
 * it leaves, who may open the path meanwhile, and what becomes of links, permissions and
 * leftovers. The tests start from the empty, open store that KitTest has made at m_Path. Where the
 * moment matters, an observer runs in the middle of the store's own file calls and tries the path
 * from there. An open store holds its file, so m_Database has to be closed before another store
 * can open the same path.
 */
#include <filesystem>

#include "Kernel/Files.h"
#include "Kit/KitTest.h"
#include "Support/Boot.h"
#include "Support/ScopedFileObserver.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

using StoreFile = KitTest;

template <typename Work>
std::vector<FileOperation> CallsOf(Work work) {
    std::vector<FileOperation> calls;
    // Declared after the vector, the observer goes first and cannot write into a vector that is
    // gone.
    const ScopedFileObserver observer([&](const FileCall& call) {
        calls.push_back(call.operation);
        return FileVerdict::Pass();
    });
    work();
    return calls;
}

TEST_F(StoreFile, ACommitIsOneWriteAndOneSyncAndACleanOneNoCallAtAll) {
    const auto commit = [&] { m_Database->commit(); };
    const Record record = Add(1);
    EXPECT_THAT(CallsOf(commit), ElementsAre(FileOperation::Write, FileOperation::Sync));
    EXPECT_THAT(CallsOf(commit), IsEmpty());

    record->setValue(kNumber, 1);
    record->setTemporary(false);
    EXPECT_FALSE(m_Database->isDirty());

    // These changes cancel out before the commit: 1 becomes 2 and then 1 again, and a record comes
    // and goes. The commit has to notice that nothing is left to write.
    record->setValue(kNumber, 2);
    record->setValue(kNumber, 1);
    m_Database->removeObject(*Add(2));
    EXPECT_THAT(CallsOf(commit), IsEmpty());
    EXPECT_FALSE(m_Database->isDirty());
}

TEST_F(StoreFile, BeginsWithTheFormatWordWhichChangesOnlyWithACommit) {
    m_Database->close();
    // The low byte comes first in the file, so 0x04030201 is read back as 1, 2, 3, 4.
    CNeoEnvironment::FEnvironment.format = 0x04030201;
    m_Database = CreateDatabase(m_Path);
    EXPECT_EQ(ReadFile(m_Path).substr(0, 4), "\1\2\3\4");
    EXPECT_GT(fs::file_size(m_Path), 256U);

    CNeoEnvironment::FEnvironment.format = 9;
    Reopen();
    EXPECT_EQ(m_Database->getUserFormat(), 0x04030201U);

    m_Database->close();
    // Set on a closed store, the format outlives open() but reaches the file with the commit. The
    // octal \10 below is the byte 8.
    m_Database->setUserFormat(0x08070605);
    ASSERT_EQ(m_Database->open(), 0);
    EXPECT_EQ(ReadFile(m_Path).substr(0, 4), "\1\2\3\4");
    m_Database->commit();
    EXPECT_EQ(ReadFile(m_Path).substr(0, 4), "\5\6\7\10");
}

// Opening reads a large file in steps, as far as its frames go, and must still reach all of them.
TEST_F(StoreFile, AFileOfManyMegabytesOpensWholeOrWithoutItsTornEnd) {
    constexpr size_t kMiB = 1024 * 1024;
    std::vector<std::string> blobs;
    for (int32_t number = 1; number <= 5; ++number) {
        // Length and letter differ from blob to blob, so that a mix-up shows: number 1 has
        // 7,340,033 bytes of 'b'.
        blobs.emplace_back(7 * kMiB + number, static_cast<char>('a' + number));
        Add(number)->setValue(kData, blobs.back().data(), blobs.back().size());
        // With a commit for each record, a torn end costs the last record and not the others: one
        // byte less leaves 4 of 5.
        m_Database->commit();
    }
    m_Database->close();
    const std::string bytes = ReadFile(m_Path);

    for (const size_t cut : {0, 1}) {
        SCOPED_TRACE(cut);
        // WriteFile makes a new file, so in the second round the store still open from the first
        // does not stand in the way.
        WriteFile(m_Path, bytes.substr(0, bytes.size() - cut));
        Reopen();
        const size_t kept = blobs.size() - cut;
        EXPECT_EQ(Numbers(m_Database).size(), kept);
        for (size_t number = 1; number <= kept; ++number) {
            EXPECT_TRUE(BytesIn(*Get<ENeoBlob*>(Find(static_cast<int32_t>(number)), kData)) == blobs[number - 1]);
        }
    }
}

TEST_F(StoreFile, BadPathsGiveErrorNumbers) {
    OpenDatabase("", ENOENT);
    OpenDatabase(m_Path + ".missing", ENOENT);
    OpenDatabase(m_Folder.Path(), EISDIR);

    const Database database = CNeoDatabase::New();
    EXPECT_EQ(database->create(), ENOENT);
    database->setFileSpec(m_Folder.Path() / "missing" / "store.hws");
    EXPECT_EQ(database->create(), ENOENT);
    EXPECT_FALSE(database->isOpen());

    EXPECT_EQ(m_Database->open(), 0);
    m_Database->setFileSpec(m_Path + ".other");
    EXPECT_EQ(m_Database->open(), kNeoErrorMisuse);
}

TEST_F(StoreFile, ASecondOpenerOrCreatorIsRefusedAlsoAtEveryMomentOfARewrite) {
    const auto expectRefusal = [&] {
        EXPECT_TRUE(CNeoDatabase::IsFileInUse(m_Path));
        EXPECT_EQ(OpenDatabase(m_Path, kNeoErrorInUse)->create(), kNeoErrorInUse);
    };
    {
        const ScopedFileObserver observer([&](const FileCall& call) {
            // The check opens the path itself, so Open calls go through without one.
            if (call.operation != FileOperation::Open) expectRefusal();
            return FileVerdict::Pass();
        });
        Compact();
    }
    expectRefusal();

    m_Database->close();
    EXPECT_FALSE(CNeoDatabase::IsFileInUse(m_Path));
    EXPECT_FALSE(CNeoDatabase::IsFileInUse(m_Path + ".missing"));
}

TEST_F(StoreFile, AnOpenerThatIsOvertakenByARewriteIsRefused) {
    struct Overtaker : FileObserver {
        FileVerdict Before(const FileCall&) override { return FileVerdict::Pass(); }
        void After(const FileCall&, int64_t) override {
            // Acts once, after the opener's first file call. Taking the observer away first keeps
            // the commit's own file calls out of here, and leaves no pointer to this local object
            // behind.
            fileSetObserver(nullptr);
            owner->setUserFormat(1);
            owner->commit();
        }
        Database owner;
    } overtaker;
    overtaker.owner = m_Database;

    fileSetObserver(&overtaker);
    OpenDatabase(m_Path, kNeoErrorInUse);
}

TEST_F(StoreFile, OfTwoCreatorsOfAMissingFileOnlyOneSucceeds) {
    const std::string path = m_Path + ".new";
    Database first;
    const ScopedFileObserver observer([&](const FileCall& call) {
        if ((call.flags & O_CREAT) != 0 && !first) {
            // Set before it creates, so that its own O_CREAT call finds `first` taken and goes
            // through without starting another creator.
            first = CNeoDatabase::New();
            first->setFileSpec(path);
            EXPECT_EQ(first->create(), 0);
        }
        return FileVerdict::Pass();
    });
    const Database second = CNeoDatabase::New();
    second->setFileSpec(path);
    EXPECT_EQ(second->create(), kNeoErrorInUse);
}

TEST_F(StoreFile, AnotherProcessHoldsTheFileUntilItIsKilled) {
    m_Database->close();
    // Record 1 is committed and record 2 is not when the process is killed, so 1 alone may be
    // found afterwards.
    Boot other([&] {
        Reopen();
        Add(1);
        m_Database->commit();
        Add(2);
        Boot::Checkpoint();
        Boot::Hang();
    });
    ASSERT_TRUE(other.WaitForCheckpoint());
    OpenDatabase(m_Path, kNeoErrorInUse);

    other.Kill();
    Reopen();
    EXPECT_THAT(Numbers(m_Database), ElementsAre(1));
}

TEST_F(StoreFile, CreateOnANewPathCarriesAllRecordsThere) {
    const Record held = Add(1);
    Add(2);
    Add(3, kNote);
    m_Database->commit();
    CNeoMetaClass::Unregister(kNote);
    m_Database->removeObject(*Find(2));
    Add(4);

    const std::string newPath = m_Path + ".new";
    m_Database->setFileSpec(newPath);
    // Writes the store as it is now to the new path: without record 2, with record 4, and with
    // record 3 although its class is unregistered. The old file stays as last committed.
    ASSERT_EQ(m_Database->create(), 0);
    ASSERT_EQ(m_Database->open(), 0);
    held->setValue(kNumber, 5);
    m_Database->commit();

    EXPECT_THAT(Numbers(OpenDatabase(m_Path)), ElementsAre(1, 2));
    m_Database->close();
    CNeoMetaClass::Register(DefinitionOf(kNote));
    EXPECT_THAT(Numbers(OpenDatabase(newPath)), ElementsAre(5, 4));
    EXPECT_THAT(Numbers(OpenDatabase(newPath), {kNote, NeoDepth::Shallow}), ElementsAre(3));
}

TEST_F(StoreFile, AFailedMoveLeavesTheDatabaseOnItsOldFile) {
    Add(1);
    m_Database->setFileSpec(m_Folder.Path() / "missing" / "store.hws");
    EXPECT_EQ(m_Database->create(), ENOENT);
    m_Database->commit();
    Reopen();
    EXPECT_THAT(Numbers(m_Database), ElementsAre(1));
}

TEST_F(StoreFile, ARewriteKeepsThePermissionsAndThePlaceOfTheFile) {
    const auto unusual = fs::perms{0662};  // No ordinary umask lets a new file have these.
    fs::permissions(m_Path, unusual);
    m_Database->close();

    const fs::path working = fs::current_path();
    // The store is opened by a relative name and the working directory then changes back. The
    // rewrite must still replace the file in m_Folder, which it would miss if it looked up
    // "store.hws" anew.
    fs::current_path(m_Folder.Path());
    m_Database = OpenDatabase("store.hws");
    fs::current_path(working);
    Compact();
    EXPECT_EQ(fs::status(m_Path).permissions(), unusual);
}

TEST_F(StoreFile, IsCreatedAndRewrittenBehindItsLinks) {
    const TemporaryFolder elsewhere;
    const fs::path link = m_Folder.Path() / "link.hws";
    const fs::path file = elsewhere.Path() / "file.hws";
    fs::create_symlink(elsewhere.Path() / "step.hws", link);
    fs::create_symlink(file.filename(), elsewhere.Path() / "step.hws");

    m_Database = CreateDatabase(link);
    Add(1);
    m_Database->setUserFormat(1);
    m_Database->commit();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(m_Database->open(), 0);
    OpenDatabase(file, kNeoErrorInUse);
    m_Database->close();
    EXPECT_THAT(Numbers(OpenDatabase(file)), ElementsAre(1));

    fs::remove(file);
    fs::create_symlink(link, file);
    OpenDatabase(link, ELOOP);
}

TEST_F(StoreFile, ALeftoverOfAnInterruptedRewriteIsReusedOrRemoved) {
    WriteFile(m_Path + ".rewrite", std::string(5000, 'x'));
    Compact();
    EXPECT_THAT(FileNames(), ElementsAre("store.hws"));

    WriteFile(m_Path + ".rewrite", "x");
    Reopen();
    EXPECT_THAT(FileNames(), ElementsAre("store.hws"));
    EXPECT_THAT(m_Log.Entries(), IsEmpty());
}

}  // namespace
