#include "Kernel/Files.h"

#include <dirent.h>
#include <sys/file.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <fstream>
#include <memory>

#include "Kernel/FileObserver.h"

namespace {

constexpr mode_t kFileMode = 0666;
constexpr mode_t kFolderMode = 0777;
constexpr mode_t kUsualUmask = 022;
constexpr int kOthersToGroup = 3;  // The distance between their permission bits.
constexpr int kMostLinks = 40;

std::atomic<FileObserver*> s_Observer{nullptr};

template <typename Call>
auto Uninterrupted(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) result = call();
    return result;
}

// Makes a call under the eyes of the observer, if there is one. `perform` is told how many bytes it may move.
template <typename Describe, typename Perform>
auto Observed(Describe describe, Perform perform) -> decltype(perform(SIZE_MAX)) {
    FileObserver* observer = s_Observer.load(std::memory_order_acquire);
    if (!observer) return Uninterrupted([&] { return perform(SIZE_MAX); });

    const FileCall call = describe();
    const FileVerdict verdict = observer->Before(call);
    if (verdict.error != 0) {
        errno = verdict.error;
        return -1;
    }
    const auto result = verdict.skips ? 0 : Uninterrupted([&] { return perform(verdict.limit); });
    if (result >= 0) observer->After(call, result);
    return result;
}

FileCall CallOnPath(FileOperation operation, std::string hostPath) {
    FileCall call;
    call.operation = operation;
    call.path = std::move(hostPath);
    return call;
}

FileCall CallOnDescriptor(FileOperation operation, int descriptor, int64_t offset = 0, size_t size = 0) {
    char name[PATH_MAX];
    const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), name, sizeof name);
    FileCall call = CallOnPath(operation, std::string(name, std::max<ssize_t>(length, 0)));
    call.descriptor = descriptor;
    call.offset = offset;
    call.size = size;
    return call;
}

FileCall WriteCall(int descriptor, const void* data, size_t size, int64_t offset) {
    struct stat status {};
    const bool appends = (fcntl(descriptor, F_GETFL) & O_APPEND) != 0 && fstat(descriptor, &status) == 0;
    FileCall call = CallOnDescriptor(FileOperation::Write, descriptor, appends ? status.st_size : offset, size);
    call.bytes = {static_cast<const char*>(data), size};
    return call;
}

template <typename Perform>
int ObservedOnPath(FileOperation operation, const std::string& path, Perform perform) {
    const std::string hostPath = fileHostPath(path);
    return Observed([&] { return CallOnPath(operation, hostPath); }, [&](size_t) { return perform(hostPath.c_str()); });
}

// `writeFrom` writes what is left after the given number of bytes.
template <typename WriteFrom>
int WriteAll(size_t size, WriteFrom writeFrom) {
    for (size_t done = 0; done < size;) {
        const ssize_t written = writeFrom(done);
        if (written == 0) errno = ENOSPC;
        if (written <= 0) return -1;
        done += written;
    }
    return 0;
}

// umask() tells the mask only by changing it, under the feet of tasks that are creating files.
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    mode_t mask = 0;
    for (std::string word; status >> word;) {
        if (word == "Umask:" && status >> std::oct >> mask) return mask;
    }
    return kUsualUmask;
}

// Not blocking is how a pipe without a writer, or a device, can be opened at all to be looked at.
int OpenRegular(const std::string& hostPath, int flags) {
    const int descriptor = open(hostPath.c_str(), flags | O_NONBLOCK | O_CLOEXEC, kFileMode);
    if (descriptor < 0) return -1;

    struct stat status {};
    const bool isWanted = fstat(descriptor, &status) == 0 && (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode));
    if (!isWanted || ((flags & O_NONBLOCK) == 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
        close(descriptor);
        errno = EINVAL;
        return -1;
    }
    return descriptor;
}

}  // namespace

FileObserver* fileSetObserver(FileObserver* observer) {
    return s_Observer.exchange(observer);
}

int fileOpen(const std::string& path, int flags) {
    const std::string hostPath = fileHostPath(path);
    const auto describe = [&] {
        FileCall call = CallOnPath(FileOperation::Open, hostPath);
        call.flags = flags;
        return call;
    };
    return Observed(describe, [&](size_t) { return OpenRegular(hostPath, flags); });
}

int fileClose(int descriptor) {
    // The descriptor is gone even when the call was interrupted.
    return close(descriptor) == 0 || errno == EINTR ? 0 : -1;
}

ssize_t fileRead(int descriptor, void* buffer, size_t size) {
    return Observed(
        [&] { return CallOnDescriptor(FileOperation::Read, descriptor, fileSeek(descriptor, 0, SEEK_CUR), size); },
        [&](size_t limit) { return read(descriptor, buffer, std::min(size, limit)); });
}

ssize_t fileReadAt(int descriptor, void* buffer, size_t size, int64_t offset) {
    return Observed([&] { return CallOnDescriptor(FileOperation::Read, descriptor, offset, size); },
                    [&](size_t limit) { return pread(descriptor, buffer, std::min(size, limit), offset); });
}

ssize_t fileWrite(int descriptor, const void* data, size_t size) {
    return Observed([&] { return WriteCall(descriptor, data, size, fileSeek(descriptor, 0, SEEK_CUR)); },
                    [&](size_t limit) { return write(descriptor, data, std::min(size, limit)); });
}

ssize_t fileWriteAt(int descriptor, const void* data, size_t size, int64_t offset) {
    return Observed([&] { return WriteCall(descriptor, data, size, offset); },
                    [&](size_t limit) { return pwrite(descriptor, data, std::min(size, limit), offset); });
}

ssize_t fileReadAllAt(int descriptor, void* buffer, size_t size, int64_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t count = fileReadAt(descriptor, static_cast<char*>(buffer) + done, size - done, offset + done);
        if (count < 0) return -1;
        if (count == 0) break;
        done += count;
    }
    return static_cast<ssize_t>(done);
}

int fileReadWhole(int descriptor, size_t limit, std::string* content) {
    struct stat status {};
    if (fileStat(descriptor, &status) != 0) return -1;
    if (!S_ISREG(status.st_mode)) return errno = EINVAL, -1;

    limit = std::min(limit, content->max_size() - 1);
    if (static_cast<uint64_t>(status.st_size) > limit) return errno = EFBIG, -1;

    // The byte past the size that the file had shows whether it has grown since.
    std::string text(static_cast<size_t>(status.st_size) + 1, '\0');
    size_t done = 0;
    while (true) {
        const ssize_t count = fileReadAllAt(descriptor, text.data() + done, text.size() - done, done);
        if (count < 0) return -1;
        done += count;
        if (done < text.size()) break;
        if (done > limit) return errno = EFBIG, -1;
        text.resize(std::min(limit + 1, text.size() * 2));
    }
    text.resize(done);
    *content = std::move(text);
    return 0;
}

int fileWriteAll(int descriptor, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    return WriteAll(size, [&](size_t done) { return fileWrite(descriptor, bytes + done, size - done); });
}

int fileWriteAllAt(int descriptor, const void* data, size_t size, int64_t offset) {
    const auto* bytes = static_cast<const char*>(data);
    return WriteAll(size,
                    [&](size_t done) { return fileWriteAt(descriptor, bytes + done, size - done, offset + done); });
}

int64_t fileSeek(int descriptor, int64_t offset, int whence) {
    return lseek(descriptor, offset, whence);
}

int fileTruncate(int descriptor, int64_t size) {
    return Observed([&] { return CallOnDescriptor(FileOperation::Truncate, descriptor, size); },
                    [&](size_t) { return ftruncate(descriptor, size); });
}

int fileSync(int descriptor) {
    return Observed([&] { return CallOnDescriptor(FileOperation::Sync, descriptor); },
                    [&](size_t) { return fdatasync(descriptor); });
}

int fileTryLock(int descriptor) {
    return Uninterrupted([&] { return flock(descriptor, LOCK_EX | LOCK_NB); });
}

int fileStat(const std::string& path, struct stat* status) {
    return stat(fileHostPath(path).c_str(), status);
}

int fileStat(int descriptor, struct stat* status) {
    return fstat(descriptor, status);
}

int fileLinkStat(const std::string& path, struct stat* status) {
    return lstat(fileHostPath(path).c_str(), status);
}

int fileRename(const std::string& path, const std::string& newPath) {
    const std::string from = fileHostPath(path);
    const std::string to = fileHostPath(newPath);
    const auto describe = [&] {
        FileCall call = CallOnPath(FileOperation::Rename, from);
        call.newPath = to;
        return call;
    };
    return Observed(describe, [&](size_t) { return std::rename(from.c_str(), to.c_str()); });
}

int fileUnlink(const std::string& path) {
    return ObservedOnPath(FileOperation::Unlink, path, unlink);
}

int fileSetMode(const std::string& path, mode_t mode) {
    const mode_t granted = mode & ~CurrentUmask();
    return ObservedOnPath(FileOperation::SetMode, path, [&](const char* hostPath) { return chmod(hostPath, granted); });
}

int fileCopyAccess(int from, int to) {
    struct stat wanted {};
    struct stat present {};
    if (fstat(from, &wanted) != 0 || fstat(to, &present) != 0) return -1;

    // Nothing is asked for that is so already, because not every file system keeps owners and modes.
    const bool hasOwners = wanted.st_uid == present.st_uid && wanted.st_gid == present.st_gid;
    const bool hasGroup = hasOwners || fchown(to, wanted.st_uid, wanted.st_gid) == 0 ||
                          wanted.st_gid == present.st_gid || fchown(to, present.st_uid, wanted.st_gid) == 0;
    mode_t mode = wanted.st_mode & ACCESSPERMS;
    if (!hasGroup) mode &= ~S_IRWXG | (mode & S_IRWXO) << kOthersToGroup;
    if (mode == (present.st_mode & ACCESSPERMS)) return 0;
    return Observed([&] { return CallOnDescriptor(FileOperation::SetMode, to); },
                    [&](size_t) { return fchmod(to, mode); });
}

int fileFollowLinks(std::string* path) {
    for (int links = 0; links < kMostLinks; ++links) {
        char target[PATH_MAX];
        const ssize_t length = readlink(fileHostPath(*path).c_str(), target, sizeof target);
        if (length < 0) return errno == EINVAL || errno == ENOENT ? 0 : -1;

        // A relative link starts from the folder that holds it.
        path->replace(target[0] == '/' ? 0 : path->rfind('/') + 1, std::string::npos, target, length);
    }
    errno = ELOOP;
    return -1;
}

int folderCreate(const std::string& path) {
    return ObservedOnPath(FileOperation::CreateFolder, path,
                          [](const char* hostPath) { return mkdir(hostPath, kFolderMode); });
}

int folderRemove(const std::string& path) {
    return ObservedOnPath(FileOperation::RemoveFolder, path, rmdir);
}

int folderSync(const std::string& path) {
    return ObservedOnPath(FileOperation::SyncFolder, path, [](const char* hostPath) {
        const FileDescriptor folder(open(hostPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return folder ? fsync(folder.get()) : -1;
    });
}

int folderSyncParent(const std::string& path) {
    const size_t slash = path.rfind('/', path.find_last_not_of('/'));
    if (slash == std::string::npos) return folderSync(".");
    return folderSync(slash == 0 ? "/" : path.substr(0, slash));
}

int folderList(const std::string& path, std::vector<std::string>* names) {
    names->clear();
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(fileHostPath(path).c_str()), closedir);
    if (!folder) return -1;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(folder.get());
        if (!entry) return errno == 0 ? 0 : -1;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names->emplace_back(name);
    }
}
