#include "zo/bsl/osdep/GetFileSize.h"

#include "Kernel/Files.h"
#include "NativePath.h"
#include "zo/bsl/osdep/OSException.h"

namespace zo::bsl::osdep {

uint64_t getFileSize(const WString& path) {
    struct stat status {};
    if (fileStat(nativePath(path), &status) != 0) exception::throwAt(PosixError(), "zo/bsl/osdep/GetFileSize", 35);
    return status.st_size;
}

AbsTime getFileTime(const WString& path) {
    struct stat status {};
    return fileStat(nativePath(path), &status) == 0 ? AbsTime::fromUnixTime(status.st_mtime) : AbsTime::min;
}

}  // namespace zo::bsl::osdep
