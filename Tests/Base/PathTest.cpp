#include "zo/bsl/osdep/path.h"

#include <gmock/gmock.h>

#include <climits>

#include "Support/Boot.h"
#include "Support/ScopedFileObserver.h"
#include "Support/TargetRoot.h"
#include "Thrown.h"
#include "zo/bsl/osdep/DirectoryListing.h"
#include "zo/bsl/osdep/OSException.h"

namespace {

using namespace zo::bsl;
using namespace zo::bsl::exception;
using osdep::PosixError;
namespace path = osdep::path;
namespace fs = std::filesystem;

std::string Narrow(const WString& text) {
    return std::string(String(text).view());
}

void ExpectMaps(WString (*function)(const WString&), std::initializer_list<std::pair<const char*, const char*>> cases) {
    for (const auto& [input, expected] : cases) EXPECT_EQ(Narrow(function(WString(input))), expected) << input;
}

ScopedFileObserver Failing(FileOperation operation, int error) {
    return ScopedFileObserver([=](const FileCall& call) {
        return call.operation == operation ? FileVerdict::Fail(error) : FileVerdict::Pass();
    });
}

TEST(PathText, IsTakenApart) {
    for (const char16_t* text : {u"/", u"/a", u"dev:/x"}) EXPECT_TRUE(path::isAbsolute(text));
    for (const char16_t* text : {u"", u"a/b", u"/a:b/c", u"c:"}) EXPECT_FALSE(path::isAbsolute(text));
    ExpectMaps(path::getFileName, {{"/a/b.txt", "b.txt"}, {"/a/", ""}, {"a\\b", "a\\b"}});
    ExpectMaps(path::getParent,
               {{"/a/b", "/a"}, {"/a//b", "/a"}, {"/a", "/"}, {"a", ""}, {"a/", "a"}, {"//a", "//"}, {"/", "/"}});
}

TEST(PathText, IsPutTogether) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a", "/b", "/b"}, {"", "b", "b"}, {"a", "", "a/"}};
    for (const auto& [head, tail, joined] : cases) {
        EXPECT_EQ(Narrow(path::join(WString(head), WString(tail))), joined);
        EXPECT_EQ(path::join(String(head), String(tail)).view(), joined);
    }

    WString folder;
    EXPECT_THROWS_AT(path::ensureTrailingSlash(folder), InvalidArgument, 405);
    folder = u"/a";
    path::ensureTrailingSlash(folder);
    path::ensureTrailingSlash(folder);
    EXPECT_EQ(Narrow(folder), "/a/");
}

TEST(PathText, IsNormalized) {
    ExpectMaps(path::normalize, {{"/a/./b/../c", "/a/c"},
                                 {"/a/b/..", "/a"},
                                 {"/a/b/../", "/a/"},
                                 {"/..", ""},
                                 {"/a/..", "/"},
                                 {"/../a", ""},
                                 {"c:/a/..", "c:"},
                                 {"/a//../b", "/a/b"},
                                 {"/a/.../b", ""},
                                 {"a/b", ""},
                                 {"/a//b", "/a//b"}});
}

class Paths : public testing::Test {
protected:
    Paths() {
        m_Root.Write("/c/source", m_New);
        m_Root.Write("/c/target", m_Old);
    }

    TargetRoot m_Root;
    const std::string m_New = std::string(9000, 'n') + "end";
    const std::string m_Old = std::string(20000, 'o');
};

TEST_F(Paths, RelativeOnesAreRefused) {
    EXPECT_FALSE(path::isDirectory(u"."));
    EXPECT_THROWS_AT(path::isFile(u"a"), InvalidArgument, 653);
    EXPECT_THROWS_AT(path::removeFile(u"a"), InvalidArgument, 702);
    EXPECT_THROWS_AT(path::copyFile(u"/c/source", u"a", true), InvalidArgument, 721);
    EXPECT_THROWS_AT(path::move(u"/c/source", u"a"), InvalidArgument, 752);
    EXPECT_THROWS_AT(path::createDirectories(u"a/b"), InvalidArgument, 510);
    EXPECT_THROWS_AT(path::createDirectories(nullptr), InvalidArgument, 513);
}

// Narrowed unit for unit, either would name another file: "?" stands for a unit above 0xFF, and a 0 cuts the path.
TEST_F(Paths, OneThatNoFileNameCanHoldIsRefusedBeforeAnyFileCall) {
    m_Root.Write("/c/?", "question");
    m_Root.Write("/c/a", "cut");
    std::vector<std::string> calls;  // but those that read the source
    const ScopedFileObserver observer([&](const FileCall& call) {
        if (call.path != m_Root.HostPath("/c/source")) calls.push_back(call.path);
        return FileVerdict::Pass();
    });
    const auto refused = testing::Throws<PosixError>(testing::Property(&PosixError::whatcode, EILSEQ));
    for (const WString& named : {WString(u"/c/\u6570"), WString(u"/c/\U0001F600"), WString(u"/c/a\0b", 6)}) {
        SCOPED_TRACE(Narrow(named));
        EXPECT_THAT([&] { path::removeFile(named); }, refused);
        EXPECT_THAT([&] { path::isFile(named); }, refused);
        EXPECT_THAT([&] { path::copyFile(u"/c/source", named, true); }, refused);
        EXPECT_THAT([&] { path::move(u"/c/source", named); }, refused);
        EXPECT_THAT([&] { path::replaceFile(named, "new"); }, refused);
    }
    EXPECT_THAT(calls, testing::IsEmpty());
    EXPECT_EQ(m_Root.Read("/c/?"), "question");
    EXPECT_EQ(m_Root.Read("/c/a"), "cut");
    EXPECT_EQ(m_Root.Read("/c/source"), m_New);

    path::copyFile(u"/c/source", u"/c/\u00e9", false);  // Up to 0xFF a unit is a byte of its own.
    EXPECT_EQ(m_Root.Read("/c/\xe9"), m_New);
}

TEST_F(Paths, TheWorkingFolderIsAPathOfTheTarget) {
    RunBoot([] {
        path::setCurrentDirectory(u"/c");
        EXPECT_EQ(Narrow(path::setCurrentDirectory(u"zo-rt")), "/c");
        ExpectMaps(path::makeAbsolute, {{".", "/c/zo-rt"}, {"x", "/c/zo-rt/x"}, {"/x", "/x"}});
        EXPECT_THROWS_AT(path::setCurrentDirectory(u"missing"), PosixError, 213);
        const Vector<WString> found = osdep::DirectoryListing().list(u"s*");
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(Narrow(found[0]), "./system");
    });
}

TEST_F(Paths, FoldersAreCreatedUpToTheLastSlashAndRemoved) {
    path::createDirectories(u"/c/a//b/file.dat");
    EXPECT_TRUE(path::isDirectory(u"/c/a/b") && !path::isFile(u"/c/a/b"));
    EXPECT_FALSE(m_Root.Exists("/c/a/b/file.dat"));
    EXPECT_THROWS_AT(path::createDirectories(u"/c/source/x"), ObjectAlreadyExists, 421);
    EXPECT_THROWS_AT(path::createDirectory(u"/c/missing/x"), AccessDenied, 423);

    EXPECT_THROWS_AT(path::removeDirectory(u"/c/a"), AccessDenied, 441);
    path::removeDirectory(u"/c/a/b");
    EXPECT_THROWS_AT(path::removeDirectory(u"/c/a/b"), NonexistentException, 0);
}

TEST_F(Paths, AForbiddenFolderIsAccessDenied) {
    for (const int error : {EACCES, EPERM, EROFS}) {
        const auto refusal = Failing(FileOperation::CreateFolder, error);
        EXPECT_THAT([] { path::createDirectories(u"/c/Last/"); },
                    testing::ThrowsMessage<AccessDenied>(testing::StrEq("Access denied: /c/Last")));
    }
}

TEST_F(Paths, AFolderThatTheMediumCannotTakeIsNotSaidToExist) {
    for (const int error : {ENOSPC, EIO}) {
        const auto failure = Failing(FileOperation::CreateFolder, error);
        EXPECT_THAT([] { path::createDirectories(u"/c/Last/"); },
                    testing::Throws<PosixError>(testing::Property(&PosixError::whatcode, error)));
    }
}

TEST_F(Paths, AMoveIsOneRenameAndLosesNothingWhenItFails) {
    std::vector<FileOperation> calls;
    const ScopedFileObserver observer([&](const FileCall& call) {
        calls.push_back(call.operation);
        return FileVerdict::Pass();
    });
    EXPECT_THROWS_AT(path::move(u"/c/missing", u"/c/target"), PosixError, 766);
    path::move(u"/c/target", u"/c/target");
    EXPECT_EQ(m_Root.Read("/c/target"), m_Old);

    path::move(u"/c/source", u"/c/target");
    EXPECT_EQ(m_Root.Read("/c/target"), m_New);
    EXPECT_THAT(calls, testing::Each(FileOperation::Rename));
    EXPECT_THROWS_AT(path::removeFile(u"/c/source"), PosixError, 709);
}

TEST_F(Paths, ACopyOverwritesOnlyWhenAskedAndNeverItsSource) {
    fs::create_hard_link(m_Root.HostPath("/c/source"), m_Root.HostPath("/c/alias"));
    EXPECT_THROW(path::copyFile(u"/c/source", u"/c/source", true), InvalidArgument);
    EXPECT_THROW(path::copyFile(u"/c/source", u"/c/alias", true), InvalidArgument);
    EXPECT_THROWS_AT(path::copyFile(u"/c/source", u"/c/target", false), FileAlreadyExists, 726);
    EXPECT_THROWS_AT(path::copyFile(u"/c/missing", u"/c/target", true), PosixError, 105);
    EXPECT_THROWS_AT(path::copyFile(u"/c/zo-rt", u"/c/target", true), FileReadFailed, 743);
    EXPECT_EQ(m_Root.Read("/c/target"), m_Old);

    path::copyFile(u"/c/source", u"/c/target", true);
    EXPECT_EQ(m_Root.Read("/c/target"), m_New);

    const auto full = Failing(FileOperation::Write, ENOSPC);
    EXPECT_THROWS_AT(path::copyFile(u"/c/source", u"/c/other", false), FileWriteFailed, 740);
}

TEST_F(Paths, AReplacementIsWholeWhicheverCallFails) {
    for (int failing = 1, calls = INT_MAX; calls >= failing - 1; ++failing) {
        m_Root.Write("/c/target", m_Old);
        calls = 0;
        bool mustThrow = false;
        const ScopedFileObserver observer([&](const FileCall& call) {
            if (++calls != failing) return FileVerdict::Shorten(3000);
            mustThrow = call.operation != FileOperation::SetMode;
            return FileVerdict::Fail(EIO);
        });
        try {
            path::replaceFileWithCopy(u"/c/source", u"/c/target");
            EXPECT_FALSE(mustThrow) << failing;
            EXPECT_TRUE(m_Root.Read("/c/target") == m_New) << failing;
        } catch (const Exception&) {
            EXPECT_TRUE(mustThrow) << failing;
            const std::string left = m_Root.Read("/c/target");
            EXPECT_TRUE(left == m_Old || left == m_New) << failing;
        }
        EXPECT_FALSE(m_Root.Exists("/c/target.replacing"));
    }
}

TEST_F(Paths, AReplacementIsSyncedBeforeAndAfterItsRename) {
    const fs::perms privately = fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(m_Root.HostPath("/c/target"), privately);
    m_Root.Write("/c/target.replacing", m_Old);
    std::vector<FileOperation> calls;
    const ScopedFileObserver observer([&](const FileCall& call) {
        calls.push_back(call.operation);
        return FileVerdict::Pass();
    });

    using Op = FileOperation;
    path::replaceFile(u"/c/target", "new");
    EXPECT_THAT(calls, testing::ElementsAre(Op::Unlink, Op::Open, Op::SetMode, Op::Write, Op::Sync, Op::Rename,
                                            Op::SyncFolder));
    EXPECT_EQ(m_Root.Read("/c/target"), "new");
    EXPECT_EQ(fs::status(m_Root.HostPath("/c/target")).permissions(), privately);

    calls.clear();
    path::sync(u"/c/source");
    path::sync(u"/c/zo-rt/");
    EXPECT_THAT(calls, testing::ElementsAre(Op::Open, Op::Sync, Op::SyncFolder, Op::SyncFolder, Op::SyncFolder));
}

}  // namespace
