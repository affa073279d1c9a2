#include "zo/bsl/osdep/BinaryFile.h"

#include <gmock/gmock.h>
#include <utime.h>

#include "Support/ScopedFileObserver.h"
#include "Support/TargetRoot.h"
#include "Thrown.h"
#include "zo/bsl/osdep/DirectoryListing.h"
#include "zo/bsl/osdep/GetFileSize.h"
#include "zo/bsl/osdep/OSException.h"

namespace {

using namespace zo::bsl;
using namespace zo::bsl::osdep;
using namespace std::string_literals;

std::vector<std::string> List(const WString& pattern) {
    std::vector<std::string> paths;
    for (const WString& path : DirectoryListing().list(pattern)) paths.emplace_back(String(path).view());
    return paths;
}

TEST(BinaryFile, ItsOwnerMayUseAFileThatItCreated) {
    const TargetRoot root;
    EXPECT_THROWS_AT(BinaryFile(u"/c/a", BinaryFile::modeWrite), PosixError, 105);
    EXPECT_EQ(BinaryFile(u"/c/a", BinaryFile::modeWrite | BinaryFile::modeCreate).write("abcd", 4), 4);

    using std::filesystem::perms;
    const perms readAndWrite = perms::owner_read | perms::owner_write;
    EXPECT_EQ(std::filesystem::status(root.HostPath("/c/a")).permissions() & readAndWrite, readAndWrite);
}

TEST(BinaryFile, TheModeDecidesWhatMayBeDone) {
    const TargetRoot root;
    using File = BinaryFile;
    const struct {
        uint32_t mode;
        int32_t read;
        int32_t written;
    } cases[] = {
        {File::modeRead, 4, -1},
        {File::modeRead | File::modeWrite, -1, 1},
        {File::modeReadWrite | File::modeWrite, 4, 1},
        {File::modeReadWrite | File::modeTruncate, 0, 1},
    };
    for (const auto& [mode, read, written] : cases) {
        root.Write("/c/a", "abcd");
        File file(u"/c/a", mode);
        char buffer[8];
        EXPECT_EQ(file.read(buffer, -1), -1);
        EXPECT_EQ(file.read(buffer, sizeof buffer), read) << mode;
        EXPECT_EQ(file.write("x", 1), written) << mode;
    }
}

TEST(BinaryFile, ResizingKeepsThePosition) {
    const TargetRoot root;
    root.Write("/c/a", "abcd");
    BinaryFile file(u"/c/a", BinaryFile::modeReadWrite);
    EXPECT_EQ(file.seek(-3, SEEK_END), 1);
    file.setSize(2);
    file.setSize(4);
    EXPECT_EQ(root.Read("/c/a"), "ab\0\0"s);
    EXPECT_EQ(file.seek(0, SEEK_CUR), 1);

    const ScopedFileObserver broken([](const FileCall&) { return FileVerdict::Fail(EIO); });
    EXPECT_THROWS_AT(file.flush(), PosixError, 177);
    EXPECT_THROWS_AT(file.setSize(1), PosixError, 216);
}

TEST(FileInformation, TellsSizeAndTime) {
    const TargetRoot root;
    EXPECT_THROWS_AT(getFileSize(u"/c/a"), PosixError, 35);
    EXPECT_TRUE(getFileTime(u"/c/a") == AbsTime::min);

    root.Write("/c/a", "abc");
    const utimbuf times{0, 5};
    ASSERT_EQ(utime(root.HostPath("/c/a").c_str(), &times), 0);
    EXPECT_EQ(getFileSize(u"/c/a"), 3u);
    EXPECT_EQ(getFileTime(u"/c/a").toSeconds(), 2082844805);
}

TEST(Wildcard, MatchesWholeNames) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"a*c", "abbc", true},  {"a*c", "ac", true},      {"a*c", "abcd", false}, {"?", "", false},
        {"**", "", true},       {"", "a", false},         {"*?", "", false},      {"x.OUT", "x.out", false},
        {"*ab", "aabab", true}, {"*?b*c", "abxbc", true}, {"*a", "*ba", true},
    };
    for (const auto& [pattern, name, matches] : cases) EXPECT_EQ(matchWildcard(pattern, name), matches) << pattern;
}

TEST(DirectoryListing, ListsTheMatchesOfOneFolder) {
    const TargetRoot root;
    for (const char* path : {"/c/d/a.out", "/c/d/b.out", "/c/d/c.txt", "/c/d/e/f.out"}) root.Write(path, "");
    EXPECT_THAT(List(u"/c/d/*.out"), testing::UnorderedElementsAre("/c/d/a.out", "/c/d/b.out"));
    EXPECT_THAT(List(u"/c/d/e\\*"), testing::ElementsAre("/c/d/e/f.out"));
    EXPECT_THAT(List(u"/c/d/"), testing::IsEmpty());
    EXPECT_THAT(List(u"/c/missing/*"), testing::IsEmpty());
    EXPECT_THAT(List(u"/l?b"), testing::Contains("/lib"));
}

}  // namespace
