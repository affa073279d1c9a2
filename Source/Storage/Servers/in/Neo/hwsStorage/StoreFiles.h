// What can be said about a store file without opening the store. Any task may call.
#pragma once

#include <cstdint>

#include "hws/Result.h"
#include "zo/bsl/StringBase.h"

// A file of this size or less holds no store.
inline constexpr uint64_t kLargestNonStoreSize = 256;

// 0 for what is not a regular file. Throws InvalidArgument for a relative path, and PosixError when it cannot tell.
uint64_t SizeOfFile(const zo::bsl::WString& path);

// What a replacement is renamed to, so that a store behind a symbolic link stays there. Throws PosixError.
zo::bsl::WString FileBehindLinks(const zo::bsl::WString& path);

// Whether a store may be created or opened at the path, before any file is read, written, renamed or removed: not
// when it is named like a file that a store keeps beside itself or that the configuration owns (E_INVALIDARG), nor when
// it or one of the files that it would keep is a file of a store that is open in the process
// (HWS_E_STORAGE_OPEN_FAILED, logged for `method` as a file in use is). The path is one that a file name can hold.
HRESULT RefuseOwnedPath(const char16_t* path, const char* method);

// The format word in the file's first four bytes; or E_FAIL and 0.
HRESULT hwsinGetStorageVersion(const zo::bsl::WString& path, uint32_t* version);
