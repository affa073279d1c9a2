#include <gmock/gmock.h>

#include "Kernel/Files.h"
#include "Support/Boot.h"
#include "Support/ScopedFileObserver.h"
#include "Support/TargetRoot.h"

namespace {

using testing::ElementsAre;
using testing::FieldsAre;

class KernelFiles : public testing::Test {
protected:
    TargetRoot m_Root;
};

TEST_F(KernelFiles, OnlyTheDeviceIsMapped) {
    EXPECT_EQ(fileHostPath("/c"), m_Root.Path() / "c");
    for (const char* path : {"/cc/x", "/config", "c/x", "/tmp/c/x", "/", ""}) EXPECT_EQ(fileHostPath(path), path);
}

TEST_F(KernelFiles, PermissionsStayWithinTheUmask) {
    RunBoot([] {
        umask(027);
        const FileDescriptor file(fileOpen("/c/a", O_WRONLY | O_CREAT));
        EXPECT_EQ(fcntl(file.get(), F_GETFD), FD_CLOEXEC);
        struct stat status {};
        ASSERT_EQ(fileStat(file.get(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0640u);
        ASSERT_EQ(fileSetMode("/c/a", 0777), 0);
        ASSERT_EQ(fileStat("/c/a", &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0750u);
    });
}

// A pipe without a writer, or a device, would block an open or a read for good.
TEST_F(KernelFiles, OnlyRegularFilesAndFoldersOpen) {
    ASSERT_EQ(mkfifo(fileHostPath("/c/pipe").c_str(), 0666), 0);
    RunBoot(
        [] {
            for (const int flags : {O_RDONLY, O_WRONLY, O_RDWR, O_WRONLY | O_CREAT | O_TRUNC}) {
                EXPECT_EQ(fileOpen("/c/pipe", flags), -1);
                EXPECT_TRUE(errno == EINVAL || errno == ENXIO) << errno;
            }
            EXPECT_EQ(fileOpen("/dev/null", O_RDONLY), -1);

            const FileDescriptor file(fileOpen("/c/file", O_RDWR | O_CREAT));
            ASSERT_TRUE(file);
            EXPECT_EQ(fcntl(file.get(), F_GETFL) & O_NONBLOCK, 0);
            EXPECT_TRUE(FileDescriptor(fileOpen("/c", O_RDONLY)));
        },
        std::chrono::seconds(20));
}

TEST_F(KernelFiles, ALockIsExclusiveAndDiesWithItsHolder) {
    Boot holder([] {
        const FileDescriptor file(fileOpen("/c/a", O_RDWR | O_CREAT));
        EXPECT_EQ(fileTryLock(file.get()), 0);
        EXPECT_EQ(fileTryLock(FileDescriptor(fileOpen("/c/a", O_RDWR)).get()), -1);
        Boot::Checkpoint();
        Boot::Hang();
    });
    ASSERT_TRUE(holder.WaitForCheckpoint());
    const FileDescriptor file(fileOpen("/c/a", O_RDWR));
    EXPECT_EQ(fileTryLock(file.get()), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    holder.Kill();
    EXPECT_EQ(fileTryLock(file.get()), 0);
}

TEST_F(KernelFiles, TheObserverSeesEveryChangeWithItsPlace) {
    const std::filesystem::path device = std::filesystem::canonical(m_Root.HostPath("/c"));
    std::vector<std::tuple<FileOperation, std::string, int64_t, std::string>> calls;
    const ScopedFileObserver observer([&](const FileCall& call) {
        const std::string path = std::filesystem::relative(call.path, device);
        calls.emplace_back(call.operation, path, call.offset, call.bytes);
        return FileVerdict::Pass();
    });

    folderCreate("/c/d");
    const FileDescriptor file(fileOpen("/c/d/a", O_RDWR | O_CREAT));
    fileWrite(file.get(), "abc", 3);
    fileWrite(file.get(), "de", 2);
    fileRename("/c/d/a", "/c/d/b");
    fileWriteAt(file.get(), "X", 1, 1);
    fileTruncate(file.get(), 4);
    fileWrite(FileDescriptor(fileOpen("/c/d/b", O_WRONLY | O_APPEND)).get(), "Z", 1);
    fileSync(file.get());
    EXPECT_EQ(m_Root.Read("/c/d/b"), "aXcdZ");
    fileUnlink("/c/d/b");
    folderSyncParent("/c/d/b");
    folderRemove("/c/d");

    using Op = FileOperation;
    EXPECT_THAT(calls, ElementsAre(FieldsAre(Op::CreateFolder, "d", 0, ""), FieldsAre(Op::Open, "d/a", 0, ""),
                                   FieldsAre(Op::Write, "d/a", 0, "abc"), FieldsAre(Op::Write, "d/a", 3, "de"),
                                   FieldsAre(Op::Rename, "d/a", 0, ""), FieldsAre(Op::Write, "d/b", 1, "X"),
                                   FieldsAre(Op::Truncate, "d/b", 4, ""), FieldsAre(Op::Open, "d/b", 0, ""),
                                   FieldsAre(Op::Write, "d/b", 4, "Z"), FieldsAre(Op::Sync, "d/b", 0, ""),
                                   FieldsAre(Op::Unlink, "d/b", 0, ""), FieldsAre(Op::SyncFolder, "d", 0, ""),
                                   FieldsAre(Op::RemoveFolder, "d", 0, "")));
}

TEST_F(KernelFiles, WholeTransfersOutlastShortOnesAndStopAtAFailure) {
    const FileDescriptor file(fileOpen("/c/a", O_RDWR | O_CREAT));
    const ScopedFileObserver observer([](const FileCall& call) {
        return call.operation == FileOperation::Write && call.offset >= 6 ? FileVerdict::Fail(EIO)
                                                                          : FileVerdict::Shorten(2);
    });
    EXPECT_EQ(fileWriteAll(file.get(), "abc", 3), 0);
    EXPECT_EQ(fileWriteAllAt(file.get(), "CDEFGH", 6, 2), -1);
    EXPECT_EQ(errno, EIO);

    char bytes[10] = {};
    EXPECT_EQ(fileReadAllAt(file.get(), bytes, sizeof bytes, 1), 5);
    EXPECT_STREQ(bytes, "bCDEF");
}

// The status files of the host's /proc have a size of 0 and hold more, as a file does that grows after its size was
// taken: the read must not stop at that size, nor go on past the limit.
TEST_F(KernelFiles, AWholeReadGoesNoFurtherThanTheByteBeyondItsLimit) {
    m_Root.Write("/c/abc", "abc");
    folderCreate("/c/folder");
    struct Case {
        const char* path;
        size_t limit;
        int error;          // 0: it reads
        const char* start;  // of what it reads then
    };
    const Case cases[] = {
        {"/c/abc", 3, 0, "abc"},
        {"/c/abc", 2, EFBIG, ""},
        {"/c/folder", 100, EINVAL, ""},
        {"/proc/self/status", 1 << 20, 0, "Name:"},
        {"/proc/self/status", 16, EFBIG, ""},
    };
    for (const Case& read : cases) {
        SCOPED_TRACE(testing::Message() << read.path << " " << read.limit);
        const FileDescriptor file(fileOpen(read.path, O_RDONLY));
        std::string content = "before";
        errno = 0;
        EXPECT_EQ(fileReadWhole(file.get(), read.limit, &content), read.error ? -1 : 0);
        EXPECT_EQ(errno, read.error);
        if (read.error) {
            EXPECT_EQ(content, "before");
        } else {
            EXPECT_THAT(content, testing::StartsWith(read.start));
            EXPECT_LE(content.size(), read.limit);
        }
    }
}

}  // namespace
