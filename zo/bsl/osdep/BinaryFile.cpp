/*
 * Wraps an open file, with counts and positions limited to 32 bits. The constructor, flush and
 * setSize throw on failure, whereas read, write and seek report the errors they detect themselves
 * as -1 with errno set.
 */
#include "zo/bsl/osdep/BinaryFile.h"

#include "NativePath.h"
#include "zo/bsl/osdep/OSException.h"

namespace zo::bsl::osdep {
namespace {

[[noreturn]] void fail(int32_t line) {
    exception::throwAt(PosixError(), "zo/bsl/osdep/BinaryFile", line);
}

int openFlags(uint32_t mode) {
    int flags = O_RDONLY;
    // Without a write flag the file is read-only. modeReadWrite is tested last and so wins over
    // modeWrite; truncation and creation are added independently.
    if (mode & BinaryFile::modeWrite) flags = O_WRONLY;
    if (mode & BinaryFile::modeReadWrite) flags = O_RDWR;
    if (mode & BinaryFile::modeTruncate) flags |= O_TRUNC;
    if (mode & BinaryFile::modeCreate) flags |= O_CREAT;
    return flags;
}

int32_t refuse(int error) {
    errno = error;
    return -1;
}

}  // namespace

BinaryFile::BinaryFile(const WString& path, uint32_t mode) : m_file(fileOpen(nativePath(path), openFlags(mode))) {
    if (!m_file) fail(105);
}

int32_t BinaryFile::read(void* buffer, int32_t count) {
    return count < 0 ? refuse(EINVAL) : static_cast<int32_t>(fileRead(m_file.get(), buffer, count));
}

int32_t BinaryFile::write(const void* buffer, int32_t count) {
    return count < 0 ? refuse(EINVAL) : static_cast<int32_t>(fileWrite(m_file.get(), buffer, count));
}

int32_t BinaryFile::seek(int32_t offset, int whence) {
    const int64_t position = fileSeek(m_file.get(), offset, whence);
    // A negative position passes through the cast unchanged; one that int32_t cannot hold becomes
    // EOVERFLOW.
    return position > INT32_MAX ? refuse(EOVERFLOW) : static_cast<int32_t>(position);
}

void BinaryFile::flush() {
    if (fileSync(m_file.get()) != 0) fail(177);
}

void BinaryFile::setSize(int32_t size) {
    if (fileTruncate(m_file.get(), size) != 0) fail(216);
}

}  // namespace zo::bsl::osdep
