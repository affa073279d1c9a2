#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Kernel/Files.h"
#include "Kernel/OwnedFiles.h"
#include "Kit/FileLayout.h"

// What an opened file held.
struct StoreContents {
    std::string bytes;
    std::vector<std::string_view> runs;  // Into `bytes`: the records of the snapshot, then those of each frame.
    int32_t nextID = 0;
};

// All records of a store, and what is written with them.
struct Snapshot {
    uint32_t format = 0;
    int32_t nextID = 0;
    std::string_view records;
};

// A locked store file. It writes runs of records durably and atomically, without looking into them; the reasons are in
// Docs/StoreFile.md. The operations answer 0, an errno value or a code of the kit.
class StoreFile {
public:
    static bool IsInUse(const std::string& path);

    // One of these two comes first. After a failure the object is of no use.
    int32_t Open(const std::string& path, StoreContents& contents);
    int32_t Create(const std::string& path, const Snapshot& snapshot);

    bool IsAt(const std::string& path) const;
    uint32_t Format() const { return m_Format; }
    uint64_t Size() const { return m_End.offset; }

    // False while the end of the file or its name may not be on the disk as they are in memory. Rewriting mends that.
    bool CanAppend() const { return m_State == State::Sound; }

    // Whether a commit that failed may have reached the disk nevertheless.
    bool MayHoldFailedCommit() const { return m_State == State::MayHoldFailedCommit; }

    // These two commit: the first the changes, the second all records with the changes among them.
    int32_t Append(const Frame& frame);
    int32_t Rewrite(const Snapshot& snapshot) { return Replace(snapshot, State::MayHoldFailedCommit); }

    // Rewrites the records that the file holds already, if it is mostly dead bytes. `liveSize` is their encoded size.
    bool IsWorthCompacting(size_t liveSize) const;
    int32_t Compact(const Snapshot& snapshot);

    // Tells the error log why an activity on this file failed.
    void LogFailure(const std::string& activity, int32_t error) const;

private:
    enum class State { Sound, CannotAppend, MayHoldFailedCommit };

    void Log(int32_t code, const std::string& event) const;
    int32_t Read(StoreContents& contents);
    int32_t ReadFrames(StoreContents& contents, uint64_t fileSize);
    int32_t FindLaterFrame(uint64_t from, uint64_t fileSize, bool& found) const;
    int32_t LockFileToReplace();
    int32_t Replace(const Snapshot& snapshot, State untilDurable);

    std::string m_Path;  // Absolute, because the working folder may change, and never a link.
    FileDescriptor m_File;
    OpenStoreEntry m_Entry;  // From the moment that the file is locked.
    uint32_t m_Format = 0;
    FramePlace m_End;  // Of the next frame.
    State m_State = State::Sound;
    uint64_t m_NextCompactionSize = 0;  // Keeps a full disk from being tried at every commit.
};
