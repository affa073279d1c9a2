#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hws/Export.h"

// The seam at which a test records, fails or shortens the calls of "Kernel/Files.h".

enum class FileOperation {
    Open,
    Read,
    Write,
    Truncate,
    Sync,
    Rename,
    Unlink,
    SetMode,
    CreateFolder,
    RemoveFolder,
    SyncFolder,
};

// A call that is about to be made. Its paths are the host's.
struct FileCall {
    FileOperation operation = FileOperation::Open;
    std::string path;        // For a call on a descriptor, the name that the file has now, with links resolved.
    std::string newPath;     // Rename.
    int descriptor = -1;     // For a call on a descriptor.
    int flags = 0;           // Open: the O_ flags, of which O_CREAT and O_TRUNC change the file system.
    int64_t offset = 0;      // Read and Write: where they begin. Truncate: the new length.
    size_t size = 0;         // Read and Write: the number of bytes asked for.
    std::string_view bytes;  // Write: those bytes, valid during the call.
};

struct FileVerdict {
    static FileVerdict Pass() { return {}; }
    static FileVerdict Fail(int error) { return {error, SIZE_MAX}; }
    static FileVerdict Shorten(size_t size) { return {0, size}; }
    static FileVerdict Skip() { return {0, SIZE_MAX, true}; }

    int error = 0;            // Unless it is 0, the call is not made and fails with this errno.
    size_t limit = SIZE_MAX;  // A read or write moves at most this many bytes, and succeeds.
    bool skips = false;       // The call is not made, and answers 0. It spares a test the wait for a sync.
};

// Called on whichever task makes the file call, so possibly on several at once. An observer does its own file work
// with the host's calls.
class HWS_VISIBLE FileObserver {
public:
    virtual ~FileObserver() = default;

    virtual FileVerdict Before(const FileCall& call) = 0;

    // Follows a call that succeeded. The result is a descriptor, a number of bytes, or 0.
    virtual void After(const FileCall& /*call*/, int64_t /*result*/) {}
};

// Installs the one observer of the process, or none, and answers the one before it. The caller keeps the observer alive
// until it is removed and the calls that it saw have returned.
HWS_VISIBLE FileObserver* fileSetObserver(FileObserver* observer);
