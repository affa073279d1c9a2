#pragma once

#include <cstdint>
#include <memory>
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
    // The name that a compaction has just given the file is synced by the next append, unless the compaction has done
    // so by then.
    bool CanAppend() const { return m_State == State::Sound || m_State == State::NameNotSynced; }

    // Whether a commit that failed may have reached the disk nevertheless.
    bool MayHoldFailedCommit() const { return m_State == State::MayHoldFailedCommit; }

    // These two commit: the first the changes, the second all records with the changes among them.
    int32_t Append(const Frame& frame);
    int32_t Rewrite(const Snapshot& snapshot) { return Replace(snapshot, State::MayHoldFailedCommit); }

    // Whether the file is mostly dead bytes, and worth rewriting with only the records that it holds already.
    // `liveSize` is their encoded size.
    bool IsWorthCompacting(size_t liveSize) const;

    // A compaction that is written beside commits: begun and finished under the mutex of the kit's callers, and written
    // without it. The snapshot is the records committed when it began; what is committed meanwhile is appended to the
    // new file as one frame when it finishes. A rewrite meanwhile abandons it, and so does a commit that fails, as the
    // file is in doubt then. An abandoned compaction writes on into a file that has lost its name, and comes to
    // nothing.
    struct Compaction;
    struct CompactionEnd {
        void operator()(Compaction* compaction) const noexcept;
    };
    using CompactionPtr = std::unique_ptr<Compaction, CompactionEnd>;

    bool IsCompacting() const { return m_IsCompacting; }
    int32_t BeginCompaction(int32_t nextID, CompactionPtr& compaction);
    static int32_t WriteCompaction(Compaction& compaction, std::string_view records);
    // `written` is what writing answered; unless it is 0 the file stays as it is. Answers kNeoErrorMisuse, and leaves
    // both files as they are, for a compaction that was abandoned. The compaction keeps the replaced file open: whoever
    // ends it without the mutex spares the callers the wait for its blocks to be freed.
    int32_t FinishCompaction(Compaction& compaction, int32_t written, const Frame& meanwhile);
    // Once it has finished, the file's new name is synced without the mutex, and what came of that is told with it.
    static int32_t SyncName(const Compaction& compaction);
    void NameSynced(const Compaction& compaction, int32_t error) noexcept;
    // Takes the name from the successor of a compaction under way, before the file is let go of or replaced.
    void AbandonCompaction() noexcept;
    // For a compaction whose store file has been let go of.
    static void ForgetCompaction(Compaction& compaction) noexcept;

    // Tells the error log why an activity on this file failed.
    void LogFailure(const std::string& activity, int32_t error) const;

private:
    enum class State { Sound, NameNotSynced, CannotAppend, MayHoldFailedCommit };

    void Log(int32_t code, const std::string& event) const;
    int32_t Read(StoreContents& contents);
    int32_t ReadFrames(StoreContents& contents, uint64_t fileSize);
    int32_t FindLaterFrame(uint64_t from, uint64_t fileSize, bool& found) const;
    int32_t LockFileToReplace();
    int32_t Replace(const Snapshot& snapshot, State untilDurable);
    int32_t PutInPlace(Compaction& compaction, int32_t written, const Frame& meanwhile);

    std::string m_Path;  // Absolute, because the working folder may change, and never a link.
    FileDescriptor m_File;
    OpenStoreEntry m_Entry;  // From the moment that the file is locked.
    uint32_t m_Format = 0;
    FramePlace m_End;  // Of the next frame.
    State m_State = State::Sound;
    uint64_t m_NextCompactionSize = 0;  // Keeps a full disk from being tried at every commit.
    uint64_t m_Epoch = NewEpoch();  // Changes with every file that takes the name, and in no other file is the same.
    bool m_IsCompacting = false;

    static uint64_t NewEpoch();
};
