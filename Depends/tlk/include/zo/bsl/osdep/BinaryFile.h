// An open file, without a buffer.
#pragma once

#include <cstdint>

#include "Kernel/Files.h"
#include "zo/bsl/StringBase.h"

namespace zo::bsl::osdep {

// The file is open for as long as the object lives, and is used by one task at a time.
class BinaryFile {
public:
    // modeRead | modeWrite is write-only: both ways take modeReadWrite.
    static constexpr uint32_t modeRead = 0x01;
    static constexpr uint32_t modeWrite = 0x02;
    static constexpr uint32_t modeReadWrite = 0x04;
    static constexpr uint32_t modeTruncate = 0x08;
    static constexpr uint32_t modeCreate = 0x10;

    // Throws PosixError.
    BinaryFile(const WString& path, uint32_t mode);

    // These answer the number of bytes moved, or the new position, and -1 when they fail. `whence` is SEEK_SET,
    // SEEK_CUR or SEEK_END.
    int32_t read(void* buffer, int32_t count);
    int32_t write(const void* buffer, int32_t count);
    int32_t seek(int32_t offset, int whence);

    // Writes the file's bytes to the medium. Throws PosixError.
    void flush();

    // Cuts the file or pads it with zeros, and leaves the position alone. Throws PosixError.
    void setSize(int32_t size);

private:
    FileDescriptor m_file;
};

}  // namespace zo::bsl::osdep
