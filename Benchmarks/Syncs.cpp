// The program's own fsync and fdatasync come before the C library's, for every module that it loads.
#include "Syncs.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "hws/Export.h"

namespace {

std::atomic<int> s_Count;

int CountAndCall(long call, int descriptor) {
    ++s_Count;
    return static_cast<int>(syscall(call, descriptor));
}

}  // namespace

HWS_EXPORT int fsync(int descriptor) {
    return CountAndCall(SYS_fsync, descriptor);
}

HWS_EXPORT int fdatasync(int descriptor) {
    return CountAndCall(SYS_fdatasync, descriptor);
}

int SyncCount() {
    return s_Count;
}
