#include "Utility/Files.h"

#include <algorithm>

#include "Kernel/Files.h"
#include "Utility/Text.h"

std::string InSystemFolder(std::string_view path) {
    return std::string(StartsWith(path, "/") ? "" : kSystemFolder).append(path);
}

std::optional<std::string> ReadWholeFile(const std::string& path, uint64_t largest) {
    const FileDescriptor file(fileOpen(path, O_RDONLY));
    struct stat status {};
    if (!file || fileStat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;

    std::string content;
    if (static_cast<uint64_t>(status.st_size) > std::min<uint64_t>(largest, content.max_size())) return std::nullopt;
    content.resize(status.st_size);
    const ssize_t count = fileReadAllAt(file.get(), content.data(), content.size(), 0);
    if (count < 0) return std::nullopt;
    content.resize(count);
    return content;
}

bool ReplaceWholeFile(const std::string& path, std::string_view content) {
    const std::string temporary = path + ".tmp";
    const FileDescriptor file(fileOpen(temporary, O_WRONLY | O_CREAT | O_TRUNC));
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
