#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hws/Export.h"

// The target's file calls. All file work goes through them, so that "Kernel/FileObserver.h" sees it.
//
// Paths are the target's. Any task may make any call. As in POSIX, a call that fails answers -1 and sets errno, and
// one that has nothing else to tell answers 0. None fails with EINTR.

// Where a path of the target lies on the host. The device "/c" is mounted at $HWS_ROOT/c, which is read anew by every
// call. Other paths, and all paths while HWS_ROOT is unset, pass unchanged.
HWS_VISIBLE std::string fileHostPath(const std::string& path);

// Takes the O_ flags of open() and answers a close-on-exec descriptor. A file that it creates may be read and written
// by everyone, within the umask. It opens regular files and folders only: a pipe, a device or a socket fails with
// EINVAL, or ENXIO, before it could block the caller or be changed by being opened.
HWS_VISIBLE int fileOpen(const std::string& path, int flags);
HWS_VISIBLE int fileClose(int descriptor);

// These answer the number of bytes moved, which may be less than `size`. The At forms leave the position alone.
HWS_VISIBLE ssize_t fileRead(int descriptor, void* buffer, size_t size);
HWS_VISIBLE ssize_t fileReadAt(int descriptor, void* buffer, size_t size, int64_t offset);
HWS_VISIBLE ssize_t fileWrite(int descriptor, const void* data, size_t size);
HWS_VISIBLE ssize_t fileWriteAt(int descriptor, const void* data, size_t size, int64_t offset);

// Reads until the buffer is full or the file ends, and answers the number of bytes read.
HWS_VISIBLE ssize_t fileReadAllAt(int descriptor, void* buffer, size_t size, int64_t offset);

// Reads a regular file from its start to its end, if that is no more than `limit` bytes. A larger one fails with EFBIG,
// and is read no further than the byte past the limit, also when it grows while it is read. What is no regular file
// fails with EINVAL.
HWS_VISIBLE int fileReadWhole(int descriptor, size_t limit, std::string* content);

// These write until every byte is written, and answer 0. After a failure any leading part may have been written.
HWS_VISIBLE int fileWriteAll(int descriptor, const void* data, size_t size);
HWS_VISIBLE int fileWriteAllAt(int descriptor, const void* data, size_t size, int64_t offset);

// Answers the new position.
HWS_VISIBLE int64_t fileSeek(int descriptor, int64_t offset, int whence);
HWS_VISIBLE int fileTruncate(int descriptor, int64_t size);

// Makes the bytes and the length of a file survive a loss of power. Its name needs folderSync().
HWS_VISIBLE int fileSync(int descriptor);

// Takes the file's exclusive lock until the descriptor is closed or the process ends. Fails with EWOULDBLOCK while
// another descriptor holds it, also one of this process.
HWS_VISIBLE int fileTryLock(int descriptor);

HWS_VISIBLE int fileStat(const std::string& path, struct stat* status);
HWS_VISIBLE int fileStat(int descriptor, struct stat* status);

// Of the link itself where the path names one.
HWS_VISIBLE int fileLinkStat(const std::string& path, struct stat* status);

// Replaces `newPath`, if it exists, in one step.
HWS_VISIBLE int fileRename(const std::string& path, const std::string& newPath);
HWS_VISIBLE int fileUnlink(const std::string& path);

// Sets the permission bits, less those that the umask withholds.
HWS_VISIBLE int fileSetMode(const std::string& path, mode_t mode);

// Gives a file the permission bits of another, whatever the umask, and its owner and group as far as the process may.
// If the group has to stay, that group is granted no more than everyone.
HWS_VISIBLE int fileCopyAccess(int from, int to);

// Replaces a path that names a symbolic link by that of the file behind it, which need not exist.
HWS_VISIBLE int fileFollowLinks(std::string* path);

HWS_VISIBLE int folderCreate(const std::string& path);
HWS_VISIBLE int folderRemove(const std::string& path);

// Makes the creations, renames and removals in a folder survive a loss of power.
HWS_VISIBLE int folderSync(const std::string& path);

// Syncs the folder that holds `path`.
HWS_VISIBLE int folderSyncParent(const std::string& path);

// The names in a folder, in no particular order and without "." and "..".
HWS_VISIBLE int folderList(const std::string& path, std::vector<std::string>* names);

// The working folder of the process.
HWS_VISIBLE int folderGetCurrent(std::string* path);
HWS_VISIBLE int folderSetCurrent(const std::string& path);

// Owns what fileOpen() answered. Closing leaves errno alone, so an early return keeps the cause of its failure.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : m_Descriptor(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_Descriptor(std::exchange(other.m_Descriptor, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        reset(std::exchange(other.m_Descriptor, -1));
        return *this;
    }
    ~FileDescriptor() { reset(); }

    explicit operator bool() const { return m_Descriptor >= 0; }
    int get() const { return m_Descriptor; }

    void reset(int descriptor = -1) {
        const int error = errno;
        if (m_Descriptor >= 0) fileClose(m_Descriptor);
        m_Descriptor = descriptor;
        errno = error;
    }

private:
    int m_Descriptor = -1;
};
