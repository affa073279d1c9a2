// Inside the utility module: where things lie, and files as a whole.
#pragma once

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Kernel/OwnedFiles.h"

// An absolute path as it is, any other as lying in the system folder.
std::string InSystemFolder(std::string_view path);

// Nothing when the file cannot be read, with errno EFBIG when it holds more than `limit` bytes, and with EINVAL when it
// is no regular file, which it finds out without blocking on a pipe or a device.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t limit);

// Sets aside a file that holds no sound content, as fileSetAside does, and traces that with `what` it was, as in "the
// notes".
void SetAside(const std::string& path, const char* what);

// After a loss of power the file is either what it was or `content`. Refuses what MayReplace refuses in that role.
bool ReplaceWholeFile(const std::string& path, FileRole role, std::string_view content);
