#include "Servers/in/Neo/hwsNeoClassMap/SetAside.h"

#include <cerrno>
#include <optional>
#include <string>

#include "Common/Trace.h"
#include "Kernel/Files.h"
#include "Servers/in/Neo/hwsNeoClassMap/Paths.h"
#include "zo/bsl/Exception.h"
#include "zo/bsl/osdep/path.h"

namespace {

using zo::bsl::WString;

constexpr mode_t kFree = 0;

// S_IFLNK for a link that leads nowhere, or round in a loop, which holds nothing either. Nothing when the name cannot
// be examined.
std::optional<mode_t> KindOf(const WString& path) {
    if (!zo::bsl::osdep::isNativePath(path.view())) return std::nullopt;
    const std::string name = NarrowPath(path.view());
    struct stat status {};
    if (fileStat(name, &status) == 0) return status.st_mode & S_IFMT;
    if (errno == ELOOP) return S_IFLNK;
    if (errno != ENOENT) return std::nullopt;
    std::string target = name;
    if (fileFollowLinks(&target) != 0) return errno == ELOOP ? std::optional<mode_t>(S_IFLNK) : std::nullopt;
    return target == name ? kFree : S_IFLNK;
}

}  // namespace

bool IsTakenByOtherThanFile(const WString& path) {
    const std::optional<mode_t> kind = KindOf(path);
    return kind && *kind != kFree && *kind != S_IFREG;
}

bool IsTakenByOtherThanFolder(const WString& path) {
    const std::optional<mode_t> kind = KindOf(path);
    return kind && *kind != kFree && *kind != S_IFDIR;
}

bool IsFileLargerThan(const WString& path, uint64_t size) {
    if (!zo::bsl::osdep::isNativePath(path.view())) return false;
    struct stat status {};
    return fileStat(NarrowPath(path.view()), &status) == 0 && S_ISREG(status.st_mode) &&
           static_cast<uint64_t>(status.st_size) > size;
}

bool SetAside(const WString& path, const char* what) try {
    if (const std::optional<std::string> aside = fileSetAside(NarrowPath(path.view()))) {
        HWS_TRACE(kTraceError, "%s %s could not be used; it is now %s, and is made again", what,
                  NarrowText(path.view()).c_str(), aside->c_str());
        return true;
    }
    HWS_TRACE(kTraceError, "%s %s could not be used, nor set aside", what, NarrowText(path.view()).c_str());
    return false;
} catch (const std::exception&) {
    HWS_TRACE(kTraceError, "%s %s could not be used, nor set aside", what, NarrowText(path.view()).c_str());
    return false;
}
