#include "Utility/Files.h"

#include "Kernel/Files.h"
#include "Utility/Text.h"
#include "Utility/Trace.h"

std::string InSystemFolder(std::string_view path) {
    return std::string(StartsWith(path, "/") ? "" : kSystemFolder).append(path);
}

std::optional<std::string> ReadWholeFile(const std::string& path, size_t limit) {
    const FileDescriptor file(fileOpen(path, O_RDONLY));
    std::string content;
    if (!file || fileReadWhole(file.get(), limit, &content) != 0) return std::nullopt;
    return content;
}

void SetAside(const std::string& path, const char* what) {
    if (const std::optional<std::string> aside = fileSetAside(path)) {
        TraceError(path, std::string("cannot be used as ") + what + "; it is now " + *aside + ", and is made again");
    } else {
        TraceError(path, std::string("cannot be used as ") + what + ", nor set aside");
    }
}

bool ReplaceWholeFile(const std::string& path, FileRole role, std::string_view content) {
    if (!MayReplace(path, role)) return false;
    // The next file is never a link: one in its place may lead to a store, which the write would truncate.
    const std::string temporary = path + ".tmp";
    struct stat status {};
    if (fileLinkStat(temporary, &status) == 0 && S_ISLNK(status.st_mode) && fileUnlink(temporary) != 0) return false;
    const FileDescriptor file(fileOpen(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW));
    if (!file) return false;

    if (fileWriteAll(file.get(), content.data(), content.size()) != 0 || fileSync(file.get()) != 0 ||
        fileRename(temporary, path) != 0) {
        fileUnlink(temporary);
        return false;
    }
    return folderSyncParent(path) == 0;
}

HRESULT hwsSetFileSecurity(const char16_t* path, uint32_t mode) {
    if (!path) return E_POINTER;
    if (!IsNativePath(path)) return E_INVALIDARG;
    return Guarded([&] { return fileSetMode(Narrow(path), mode & ACCESSPERMS) == 0 ? S_OK : E_FAIL; });
}
