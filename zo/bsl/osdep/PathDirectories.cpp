#include <cerrno>
#include <string>

#include "Kernel/Files.h"
#include "NativePath.h"
#include "PathFailure.h"
#include "zo/bsl/osdep/OSException.h"
#include "zo/bsl/osdep/path.h"

namespace zo::bsl::osdep::path {

WString getCurrentDirectory() {
    std::string current;
    return folderGetCurrent(&current) == 0 ? WString(current) : WString();
}

WString setCurrentDirectory(const WString& path) {
    const WString previous = getCurrentDirectory();
    const WString target = join(previous, path);
    if (!isDirectory(target.c_str())) fail(PosixError(ENOENT), 213);
    if (folderSetCurrent(nativePath(target)) != 0) fail(PosixError(), 213);
    return previous;
}

WString makeAbsolute(const WString& path) {
    return path == u"." ? getCurrentDirectory() : join(getCurrentDirectory(), path);
}

bool isDirectory(const char16_t* path) {
    struct stat status {};
    // No folder has a name that the system cannot be given.
    return isAbsolute(path) && isNativePath(WString::Text(path)) && fileStat(nativePath(path), &status) == 0 &&
           S_ISDIR(status.st_mode);
}

void createDirectory(const char16_t* path) {
    if (folderCreate(nativePath(path)) == 0) return;
    switch (errno) {
        case EEXIST:
            fail(exception::ObjectAlreadyExists(), 421);
        case ENOENT:
        case EACCES:
        case EPERM:
        case EROFS:
            fail(exception::AccessDenied(path), 423);
        default:
            fail(PosixError(), 427);
    }
}

void createDirectories(const char16_t* path) {
    if (!path) fail(exception::InvalidArgument(), 513);
    if (!isAbsolute(path)) fail(exception::InvalidArgument(), 510);

    // The first slash ends the root, which is never created.
    const WString::View text = path;
    for (size_t slash = text.find(u'/'); (slash = text.find(u'/', slash + 1)) != WString::View::npos;) {
        const WString folder = text.substr(0, slash);
        if (!isDirectory(folder.c_str())) createDirectory(folder.c_str());
    }
}

void removeDirectory(const char16_t* path) {
    if (!isDirectory(path)) throw exception::NonexistentException();
    if (folderRemove(nativePath(path)) != 0) fail(exception::AccessDenied(path), 441);
}

}  // namespace zo::bsl::osdep::path
