// Paths, and the files and folders that they name. The only separator is '/'. Nothing here has state or takes a lock.
#pragma once

#include <cstdint>
#include <string_view>

#include "zo/bsl/StringBase.h"

namespace zo::bsl::osdep::path {

// The text of a path. These functions do not look at the file system.

// Whether the first ':' is followed by '/', or there is none and the path begins with '/'.
bool isAbsolute(WString::Text path);

// What follows the last '/'.
WString getFileName(const WString& path);

// What precedes the last '/', less trailing slashes that are not the root.
WString getParent(const WString& path);

// `tail` alone if it is absolute or `head` is empty.
WString join(const WString& head, const WString& tail);
String join(const String& head, const String& tail);

// Throws InvalidArgument for an empty path.
void ensureTrailingSlash(WString& path);

// Resolves "." and "..". The result is empty for a path that is relative, climbs above its root or holds "...".
WString normalize(const WString& path);

// The working folder.

// Empty if the system cannot tell.
WString getCurrentDirectory();

// Answers the folder that was current before. Throws PosixError.
WString setCurrentDirectory(const WString& path);

WString makeAbsolute(const WString& path);

// Folders.

// False for a relative path.
bool isDirectory(const char16_t* path);

// Throws ObjectAlreadyExists when the name is taken, AccessDenied when it is not allowed or the parent is missing, and
// PosixError for any other failure.
void createDirectory(const char16_t* path);

// Creates every missing folder before the last '/'. Throws InvalidArgument for a null or relative path, and as
// createDirectory() does.
void createDirectories(const char16_t* path);

// Throws NonexistentException for what is no folder, and AccessDenied when the system refuses.
void removeDirectory(const char16_t* path);

// Files. These functions throw InvalidArgument for a relative path, and PosixError unless they say otherwise.

bool isFile(const WString& path);
void removeFile(const WString& path);

// One rename: the destination's name is never absent, and a failure changes nothing.
void move(const WString& source, const WString& destination);

// Writes into the destination itself, and leaves it partly written after FileReadFailed or FileWriteFailed. Throws
// FileAlreadyExists, and InvalidArgument rather than overwrite the source.
void copyFile(const WString& source, const WString& destination, bool overwrite);

// What the functions above did may be undone by a loss of power, until it is synced.

// Makes a file or folder durable: its contents, and its name in its parent.
void sync(const WString& path);

// Makes the creation, renaming or removal of `path` durable.
void syncParent(const WString& path);

// These create or replace the destination durably, and in one step: whenever the power fails or they throw, it is the
// whole old file or the whole new one. It keeps its permissions, within the umask, and who has the old file open or
// loaded is not disturbed. They may also throw FileReadFailed and FileWriteFailed. One task at a time may replace a
// given file.
void replaceFile(const WString& destination, std::string_view contents);
void replaceFileWithCopy(const WString& source, const WString& destination);

// Copies no more than the first `size` bytes of the source.
void replaceFileWithCopy(const WString& source, const WString& destination, uint64_t size);

}  // namespace zo::bsl::osdep::path
