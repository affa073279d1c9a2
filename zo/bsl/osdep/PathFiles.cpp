#include <algorithm>
#include <cstdint>
#include <string>

#include "Kernel/Files.h"
#include "NativePath.h"
#include "PathFailure.h"
#include "zo/bsl/osdep/BinaryFile.h"
#include "zo/bsl/osdep/OSException.h"
#include "zo/bsl/osdep/path.h"

namespace zo::bsl::osdep::path {
namespace {

constexpr int32_t kCopyBlockSize = 4096;
constexpr uint32_t kCreateMode = BinaryFile::modeReadWrite | BinaryFile::modeCreate;
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;

// The name is always the same, so that the next replacement clears away what a loss of power left behind.
constexpr const char16_t* kReplacementSuffix = u".replacing";

void requireAbsolute(const WString& path, int32_t line) {
    if (!isAbsolute(path)) fail(exception::InvalidArgument(), line);
}

bool isSameFile(const WString& one, const WString& other) {
    struct stat first {};
    struct stat second {};
    return fileStat(nativePath(one), &first) == 0 && fileStat(nativePath(other), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void writeAll(BinaryFile& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const int32_t written =
            file.write(bytes.data(), static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX)));
        if (written <= 0) fail(exception::FileWriteFailed(), 740);
        bytes.remove_prefix(written);
    }
}

// Reads one block ahead, so that a source which cannot be read at all is found out before the destination is touched.
class CopySource {
public:
    explicit CopySource(const WString& path) : m_file(path, BinaryFile::modeRead) { readBlock(); }

    void copyTo(BinaryFile& destination, uint64_t size) {
        for (; m_count > 0 && size > 0; readBlock()) {
            const auto count = static_cast<int32_t>(std::min<uint64_t>(m_count, size));
            writeAll(destination, std::string_view(m_block, count));
            size -= count;
        }
    }

private:
    void readBlock() {
        m_count = m_file.read(m_block, kCopyBlockSize);
        if (m_count < 0) fail(exception::FileReadFailed(), 743);
    }

    BinaryFile m_file;
    char m_block[kCopyBlockSize];
    int32_t m_count = 0;
};

void copyPermissions(const WString& source, const WString& destination) {
    struct stat status {};
    if (fileStat(nativePath(source), &status) != 0) return;
    // Not every medium has permissions, and the contents matter more.
    fileSetMode(nativePath(destination), status.st_mode & kPermissionBits);
}

template <class Fill>
void replace(const WString& destination, Fill fill) {
    requireAbsolute(destination, __LINE__);
    const WString temporary = destination + kReplacementSuffix;
    const std::string nativeTemporary = nativePath(temporary);
    if (isFile(temporary)) removeFile(temporary);
    try {
        BinaryFile file(temporary, kCreateMode | BinaryFile::modeTruncate);
        copyPermissions(destination, temporary);
        fill(file);
        file.flush();
        move(temporary, destination);
    } catch (...) {
        fileUnlink(nativeTemporary);
        throw;
    }
    syncParent(destination);
}

}  // namespace

bool isFile(const WString& path) {
    requireAbsolute(path, 653);
    struct stat status {};
    return fileStat(nativePath(path), &status) == 0 && S_ISREG(status.st_mode);
}

void removeFile(const WString& path) {
    requireAbsolute(path, 702);
    if (fileUnlink(nativePath(path)) != 0) fail(PosixError(), 709);
}

void move(const WString& source, const WString& destination) {
    requireAbsolute(source, 752);
    requireAbsolute(destination, 752);
    if (fileRename(nativePath(source), nativePath(destination)) != 0) fail(PosixError(), 766);
}

void copyFile(const WString& source, const WString& destination, bool overwrite) {
    requireAbsolute(source, 721);
    requireAbsolute(destination, 721);
    CopySource input(source);
    if (!overwrite && isFile(destination)) fail(exception::FileAlreadyExists(), 726);
    if (isSameFile(source, destination)) fail(exception::InvalidArgument(), __LINE__);

    BinaryFile output(destination, overwrite ? kCreateMode | BinaryFile::modeTruncate : kCreateMode);
    input.copyTo(output, UINT64_MAX);
}

void sync(const WString& path) {
    if (isFile(path)) {
        BinaryFile(path, BinaryFile::modeRead).flush();
    } else if (folderSync(nativePath(path)) != 0) {
        fail(PosixError(), __LINE__);
    }
    syncParent(path);
}

void syncParent(const WString& path) {
    requireAbsolute(path, __LINE__);
    if (folderSyncParent(nativePath(path)) != 0) fail(PosixError(), __LINE__);
}

void replaceFile(const WString& destination, std::string_view contents) {
    replace(destination, [&](BinaryFile& file) { writeAll(file, contents); });
}

void replaceFileWithCopy(const WString& source, const WString& destination) {
    replaceFileWithCopy(source, destination, UINT64_MAX);
}

void replaceFileWithCopy(const WString& source, const WString& destination, uint64_t size) {
    requireAbsolute(source, __LINE__);
    CopySource input(source);
    replace(destination, [&](BinaryFile& file) { input.copyTo(file, size); });
}

}  // namespace zo::bsl::osdep::path
