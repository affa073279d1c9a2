#include "Kit/StoreFile.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "Kernel/Log.h"
#include "Kit/Checksum.h"
#include "Kit/Encoding.h"
#include "Kit/Types.h"

namespace {

constexpr int kLockAttempts = 4;
constexpr uint32_t kFirstSequence = 1;

// Less than this is not worth the two extra syncs of a rewrite.
constexpr uint64_t kMinimumDeadBytes = 64 * 1024;

// Opens and locks the file that has the name. A lock belongs to a file and not to its name, so one that is won on a
// file that has just been replaced is worth nothing.
int32_t OpenLocked(const std::string& path, int flags, FileDescriptor& locked) {
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        FileDescriptor file(fileOpen(path, flags | O_NONBLOCK));
        struct stat opened {};
        if (!file || fileStat(file.get(), &opened) != 0) return errno;
        if (!S_ISREG(opened.st_mode)) return EINVAL;
        if (fileTryLock(file.get()) != 0) return errno == EWOULDBLOCK ? kNeoErrorInUse : errno;

        struct stat named {};
        if (fileStat(path, &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            locked = std::move(file);
            return 0;
        }
    }
    return kNeoErrorInUse;
}

// A file up to this size is read at once. Beyond it, reading keeps to the frames that prove sound, and goes ahead at
// most as far as they reach already, so that junk behind them costs no more memory than the store needs.
constexpr uint64_t kReadAtOnce = 16 * 1024 * 1024;

// What lies behind the last sound frame is searched for a later one this much at a time.
constexpr size_t kScanWindow = 1024 * 1024;

// A large file is read into fresh memory, whose pages the system would otherwise fault in one at a time: on a virtual
// machine that took longer than the reading itself. Large pages are a wish, and a system without them ignores it.
void PreferLargePages(std::string& bytes, size_t size) {
    constexpr uintptr_t kLargePage = 2 * 1024 * 1024;
    bytes.reserve(size);
    const auto start = reinterpret_cast<uintptr_t>(bytes.data());
    const uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (start + size) & ~(kLargePage - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// Makes `bytes`, the file's leading bytes, reach `end` where the file does. Answers 0 or an errno value.
int32_t ReadUpTo(const FileDescriptor& file, uint64_t fileSize, uint64_t end, std::string& bytes) {
    if (bytes.size() >= end) return 0;
    if (end > bytes.max_size()) return EFBIG;
    const uint64_t size =
        std::min({fileSize, std::max({end, uint64_t{bytes.size()} * 2, kReadAtOnce}), uint64_t{bytes.max_size()}});
    const size_t start = bytes.size();
    PreferLargePages(bytes, size);
    bytes.resize(size);
    const ssize_t count = fileReadAllAt(file.get(), &bytes[start], size - start, static_cast<int64_t>(start));
    if (count < 0) return errno;
    bytes.resize(start + count);
    return 0;
}

// Whether a frame header of the place's salt may begin at some offset below `end` with a sequence number of zero. Where
// it cannot, a hole in the file holds no frame.
bool ZeroMayBeLaterSequence(const FramePlace& place, uint64_t end) {
    const uint32_t framesBetween = 0 - place.sequence;
    return framesBetween != 0 && framesBetween <= (end - place.offset) / kFrameHeaderSize;
}

// A controller's calendar clock may start from the same value at every boot, so the time since then goes in too.
uint32_t NewSalt(uint32_t previous) {
    const int64_t clocks[] = {std::chrono::system_clock::now().time_since_epoch().count(),
                              std::chrono::steady_clock::now().time_since_epoch().count()};
    return Checksum(BytesOf(clocks), previous);
}

// The file that is to take a store file's place. It is removed unless it gets there.
class Successor {
public:
    explicit Successor(const std::string& storePath)
        : m_StorePath(storePath), m_Path(SideFileOf(storePath, SideFile::Rewrite)) {}
    Successor(const Successor&) = delete;
    Successor& operator=(const Successor&) = delete;

    ~Successor() { Discard(); }

    // The kit's own file is never a link: one in its place may lead to another store, which it would truncate and
    // then rename away as a link. Removing the link loses nothing.
    int32_t Lock() {
        struct stat status {};
        if (fileLinkStat(m_Path, &status) == 0 && S_ISLNK(status.st_mode) && fileUnlink(m_Path) != 0) return errno;
        if (!MayReplace(m_Path, FileRole::Rewrite)) return errno;
        return OpenLocked(m_Path, O_RDWR | O_CREAT | O_NOFOLLOW, m_File);
    }

    int32_t CopyAccess(const FileDescriptor& from) { return fileCopyAccess(from.get(), m_File.get()) == 0 ? 0 : errno; }

    // Closes the file without taking its name, which may belong to another successor by now.
    void Disown() noexcept { m_File = FileDescriptor(); }

    // Closes a file that has not taken the store's name, and takes its own.
    void Discard() noexcept {
        try {
            if (m_File) fileUnlink(m_Path);
        } catch (const std::bad_alloc&) {
            // The next rewrite reuses the file, and the next open removes it.
        }
        m_File = FileDescriptor();
    }

    int32_t Write(std::string_view header, std::string_view records) {
        const int file = m_File.get();
        const bool written = fileTruncate(file, 0) == 0 && fileWriteAllAt(file, header.data(), header.size(), 0) == 0 &&
                             fileWriteAllAt(file, records.data(), records.size(), header.size()) == 0 &&
                             fileSync(file) == 0;
        return written ? 0 : errno;
    }

    int32_t Append(std::string_view bytes, uint64_t offset) {
        const int file = m_File.get();
        const bool written =
            fileWriteAllAt(file, bytes.data(), bytes.size(), static_cast<int64_t>(offset)) == 0 && fileSync(file) == 0;
        return written ? 0 : errno;
    }

    // The lock goes along, so the name never leads to an unlocked file. `replaced` gets the store's file, which is
    // freed once the last descriptor of it is closed. A rename that reports a failure may have taken effect all the
    // same: then the store's name leads here, and so must its later commits. `moved` tells which.
    int32_t TakePlaceOf(FileDescriptor& storeFile, FileDescriptor& replaced, bool& moved) {
        const int32_t error = fileRename(m_Path, m_StorePath) == 0 ? 0 : errno;
        struct stat named {};
        struct stat own {};
        moved = error == 0 || (fileStat(m_StorePath, &named) == 0 && fileStat(m_File.get(), &own) == 0 &&
                               named.st_dev == own.st_dev && named.st_ino == own.st_ino);
        if (moved) {
            replaced = std::move(storeFile);
            storeFile = std::move(m_File);
        }
        return error;
    }

private:
    const std::string& m_StorePath;
    const std::string m_Path;
    FileDescriptor m_File;
};

// The absolute path of the file itself. A rename onto a link would replace the link and leave the file behind.
int32_t Resolve(const std::string& path, std::string& resolved) {
    if (path.empty()) return ENOENT;
    resolved.clear();
    if (path.front() != '/') {
        if (folderGetCurrent(&resolved) != 0) return errno;
        if (resolved.back() != '/') resolved += '/';
    }
    resolved += path;
    return fileFollowLinks(&resolved) == 0 ? 0 : errno;
}

}  // namespace

// The store's path comes first, as the successor keeps a reference to it.
struct StoreFile::Compaction {
    Compaction(const std::string& path, uint64_t epoch) : storePath(path), successor(storePath), epoch(epoch) {}

    const std::string storePath;
    Successor successor;
    const uint64_t epoch;
    uint64_t epochInPlace = 0;  // That of the store's file, once this one has its name.
    FileHeader header;
    FileDescriptor replaced;  // Closing it may take as long as freeing the file's blocks.
};

void StoreFile::CompactionEnd::operator()(Compaction* compaction) const noexcept {
    delete compaction;
}

uint64_t StoreFile::NewEpoch() {
    static std::atomic<uint64_t> s_Last{0};
    return ++s_Last;
}

bool StoreFile::IsInUse(const std::string& path) {
    FileDescriptor probe;
    return OpenLocked(path, O_RDONLY, probe) == kNeoErrorInUse;
}

int32_t StoreFile::Open(const std::string& path, StoreContents& contents) {
    if (const int32_t error = Resolve(path, m_Path)) return error;
    if (const int32_t error = OpenLocked(m_Path, O_RDWR, m_File)) return error;
    m_Entry = OpenStoreEntry(path, m_Path);
    if (const int32_t error = Read(contents)) return error;

    // Whoever wrote or renamed the file last may have ended before syncing it, and no frame may rest on such bytes.
    if (fileSync(m_File.get()) != 0 || folderSyncParent(m_Path) != 0) m_State = State::CannotAppend;

    const std::string leftover = SideFileOf(m_Path, SideFile::Rewrite);
    struct stat status {};
    if (fileStat(leftover, &status) == 0 && MayReplace(leftover, FileRole::Rewrite)) fileUnlink(leftover);
    return 0;
}

int32_t StoreFile::Create(const std::string& path, const Snapshot& snapshot) {
    if (const int32_t error = Resolve(path, m_Path)) return error;
    if (const int32_t error = LockFileToReplace()) return error;
    const int32_t error = Rewrite(snapshot);
    if (m_File) m_Entry = OpenStoreEntry(path, m_Path);
    return error;
}

bool StoreFile::IsAt(const std::string& path) const {
    std::string resolved;
    return Resolve(path, resolved) == 0 && resolved == m_Path;
}

int32_t StoreFile::Append(const Frame& frame) {
    const std::string bytes = EncodeFrame(m_End, frame);
    const auto offset = static_cast<int64_t>(m_End.offset);

    // No frame of the file is acknowledged while the old one may still have the name after a loss of power.
    if (m_State == State::NameNotSynced) {
        if (folderSyncParent(m_Path) != 0) {
            m_State = State::CannotAppend;
            return errno;
        }
        m_State = State::Sound;
    }
    m_State = State::MayHoldFailedCommit;
    if (fileWriteAllAt(m_File.get(), bytes.data(), bytes.size(), offset) != 0 || fileSync(m_File.get()) != 0) {
        // After a failed sync the system may keep showing bytes that the disk lacks. The next opener must not see them.
        const int32_t error = errno;
        fileTruncate(m_File.get(), offset);
        return error;
    }
    m_State = State::Sound;
    m_End = m_End.Following(frame.records.size());
    return 0;
}

bool StoreFile::IsWorthCompacting(size_t liveSize) const {
    const uint64_t deadSize = Size() - kFileHeaderSize - liveSize;
    return deadSize > std::max<uint64_t>(liveSize, kMinimumDeadBytes) && Size() >= m_NextCompactionSize;
}

int32_t StoreFile::BeginCompaction(int32_t nextID, CompactionPtr& compaction) {
    m_NextCompactionSize = Size() + Size() / 2;
    CompactionPtr begun(new Compaction(m_Path, m_Epoch));
    begun->header = {m_Format, NewSalt(m_End.salt), nextID, 0, 0};
    if (const int32_t error = begun->successor.Lock()) return error;
    if (const int32_t error = begun->successor.CopyAccess(m_File)) return error;
    m_IsCompacting = true;
    compaction = std::move(begun);
    return 0;
}

int32_t StoreFile::WriteCompaction(Compaction& compaction, std::string_view records) {
    compaction.header.snapshotSize = static_cast<uint32_t>(records.size());
    compaction.header.snapshotChecksum = Checksum(records);
    return compaction.successor.Write(EncodeFileHeader(compaction.header), records);
}

// The successor's file ends with it: it has the store's name, or none, or a name that belongs to another by now.
int32_t StoreFile::FinishCompaction(Compaction& compaction, int32_t written, const Frame& meanwhile) {
    if (!m_IsCompacting || compaction.epoch != m_Epoch) {
        compaction.successor.Disown();
        return kNeoErrorMisuse;
    }
    m_IsCompacting = false;
    const int32_t error = PutInPlace(compaction, written, meanwhile);
    compaction.successor.Discard();
    return error;
}

// Like a rewrite, the new file is whole and synced before it gets the name, and no frame is appended to it before the
// name is synced.
int32_t StoreFile::PutInPlace(Compaction& compaction, int32_t written, const Frame& meanwhile) {
    if (written != 0) return written;
    if (m_State != State::Sound) return kNeoErrorMisuse;

    FramePlace end{compaction.header.salt, kFileHeaderSize + compaction.header.snapshotSize, kFirstSequence};
    if (!meanwhile.records.empty()) {
        if (const int32_t error = compaction.successor.Append(EncodeFrame(end, meanwhile), end.offset)) return error;
        end = end.Following(meanwhile.records.size());
    }
    bool moved = false;
    const int32_t renamed = compaction.successor.TakePlaceOf(m_File, compaction.replaced, moved);
    if (!moved) return renamed;
    // The name leads to the new file all the same; the folder's sync that follows tells whether it stays there.
    if (renamed != 0) LogFailure("compacting", renamed);

    m_End = end;
    m_Epoch = compaction.epochInPlace = NewEpoch();
    m_NextCompactionSize = 0;
    m_State = State::NameNotSynced;
    return 0;
}

int32_t StoreFile::SyncName(const Compaction& compaction) {
    return folderSyncParent(compaction.storePath) == 0 ? 0 : errno;
}

// An append may have synced the name meanwhile, and a rewrite or a failed commit have left another state.
void StoreFile::NameSynced(const Compaction& compaction, int32_t error) noexcept {
    if (compaction.epochInPlace != m_Epoch || m_State != State::NameNotSynced) return;
    m_State = error == 0 ? State::Sound : State::CannotAppend;
}

void StoreFile::ForgetCompaction(Compaction& compaction) noexcept {
    compaction.successor.Disown();
}

void StoreFile::AbandonCompaction() noexcept {
    if (!m_IsCompacting) return;
    m_IsCompacting = false;
    m_Epoch = NewEpoch();
    try {
        const std::string successor = SideFileOf(m_Path, SideFile::Rewrite);
        if (MayReplace(successor, FileRole::Rewrite)) fileUnlink(successor);
    } catch (const std::bad_alloc&) {
        // The successor's file keeps the name. A rewrite locks it in vain, and the next open removes it.
    }
}

void StoreFile::LogFailure(const std::string& activity, int32_t error) const {
    const std::string reason = error == kNeoErrorInUse ? "File in use" : std::generic_category().message(error);
    Log(kNeoErrorWrite, activity + " failed: " + reason);
}

void StoreFile::Log(int32_t code, const std::string& event) const {
    RtLog_listLog(0, code, 0, (m_Path + ": " + event).c_str(), "CNeoDatabase");
}

int32_t StoreFile::Read(StoreContents& contents) {
    // The header comes first, so that no memory is spent on a large file of another kind.
    char headerBytes[kFileHeaderSize];
    const ssize_t headerSize = fileReadAllAt(m_File.get(), headerBytes, sizeof headerBytes, 0);
    if (headerSize < 0) return errno;
    FileHeader header;
    if (const int32_t error = DecodeFileHeader({headerBytes, static_cast<size_t>(headerSize)}, header)) return error;

    struct stat status {};
    if (fileStat(m_File.get(), &status) != 0) return errno;
    const auto fileSize = static_cast<uint64_t>(status.st_size);
    const uint64_t snapshotEnd = uint64_t{kFileHeaderSize} + header.snapshotSize;
    if (const int32_t error = snapshotEnd <= fileSize ? ReadUpTo(m_File, fileSize, snapshotEnd, contents.bytes) : 0) {
        return error;
    }
    if (contents.bytes.size() < snapshotEnd) return kNeoErrorDamaged;

    const std::string_view snapshot = std::string_view(contents.bytes).substr(kFileHeaderSize, header.snapshotSize);
    if (Checksum(snapshot) != header.snapshotChecksum) return kNeoErrorDamaged;
    contents.nextID = header.nextID;
    m_Format = header.format;
    m_End = {header.salt, snapshotEnd, kFirstSequence};
    return ReadFrames(contents, fileSize);
}

int32_t StoreFile::ReadFrames(StoreContents& contents, uint64_t fileSize) {
    std::string& bytes = contents.bytes;
    std::vector<std::pair<size_t, size_t>> runs{{kFileHeaderSize, m_End.offset - kFileHeaderSize}};
    std::optional<uint32_t> recordsSize;  // Of the frame at the end, if its header is sound.
    while (m_End.offset + kFrameHeaderSize <= fileSize) {
        if (const int32_t error = ReadUpTo(m_File, fileSize, m_End.offset + kFrameHeaderSize, bytes)) return error;
        recordsSize = FrameRecordsSize(bytes, m_End);
        if (!recordsSize || m_End.Following(*recordsSize).offset > fileSize) break;
        if (const int32_t error = ReadUpTo(m_File, fileSize, m_End.Following(*recordsSize).offset, bytes)) return error;
        const std::optional<Frame> frame = DecodeFrame(bytes, m_End);
        if (!frame) break;

        runs.emplace_back(m_End.offset + kFrameHeaderSize, frame->records.size());
        contents.nextID = frame->nextID;
        m_End = m_End.Following(frame->records.size());
        recordsSize.reset();
    }

    // What was read ahead of the last sound frame is not kept.
    bytes.resize(std::min<uint64_t>(bytes.size(), m_End.offset));
    if (bytes.capacity() / 2 > bytes.size()) bytes.shrink_to_fit();
    for (const auto& [offset, size] : runs) contents.runs.push_back(std::string_view(bytes).substr(offset, size));
    if (m_End.offset == fileSize) return 0;

    // A sound header tells where the next frame would begin. Otherwise it may begin anywhere.
    bool isDamaged = false;
    const uint64_t from = recordsSize ? m_End.Following(*recordsSize).offset : m_End.offset;
    if (const int32_t error = FindLaterFrame(from, fileSize, isDamaged)) return error;
    if (isDamaged) return kNeoErrorDamaged;

    Log(kNeoErrorDamaged, "the last commit is incomplete and was dropped");
    m_State = State::CannotAppend;
    return 0;
}

// A window at a time, so that the memory does not depend on the size of the file, and passing over holes where a
// sequence number of zero cannot be that of a later frame.
int32_t StoreFile::FindLaterFrame(uint64_t from, uint64_t fileSize, bool& found) const {
    const bool holesMayHoldFrames = ZeroMayBeLaterSequence(m_End, fileSize);
    std::string window;
    for (uint64_t at = from; at + kFrameHeaderSize <= fileSize;) {
        // Where the window begins in a hole, the search goes on where the hole ends. A header whose sequence number
        // ends in the data may begin in the hole. Looking for the end of the data instead would cost a walk through it.
        const int64_t data = holesMayHoldFrames ? -1 : fileSeek(m_File.get(), static_cast<int64_t>(at), SEEK_DATA);
        if (!holesMayHoldFrames && data < 0 && errno == ENXIO) break;  // Nothing but a hole is left.
        if (data >= 0) at = std::max<uint64_t>(at, data - std::min<int64_t>(data, sizeof(uint32_t) - 1));
        if (at + kFrameHeaderSize > fileSize) break;

        window.resize(std::min<uint64_t>(fileSize - at, kScanWindow));
        const ssize_t count = fileReadAllAt(m_File.get(), window.data(), window.size(), static_cast<int64_t>(at));
        if (count < 0) return errno;
        window.resize(count);
        if (HasLaterFrame(window, at, m_End)) {
            found = true;
            return 0;
        }
        if (window.size() < kFrameHeaderSize) break;  // The file has become shorter.
        at += window.size() - (kFrameHeaderSize - 1);
    }
    found = false;
    return 0;
}

int32_t StoreFile::LockFileToReplace() {
    if (m_File) return 0;
    const int32_t error = OpenLocked(m_Path, O_RDWR, m_File);
    return error == ENOENT ? 0 : error;
}

int32_t StoreFile::Replace(const Snapshot& snapshot, State untilDurable) {
    AbandonCompaction();
    const FileHeader header{snapshot.format, NewSalt(m_End.salt), snapshot.nextID,
                            static_cast<uint32_t>(snapshot.records.size()), Checksum(snapshot.records)};
    Successor successor(m_Path);
    if (const int32_t error = successor.Lock()) return error;

    // Two creators of a missing file take turns at the successor's lock. Here the second finds the first one's file.
    if (const int32_t error = LockFileToReplace()) return error;
    if (const int32_t error = m_File ? successor.CopyAccess(m_File) : 0) return error;
    if (const int32_t error = successor.Write(EncodeFileHeader(header), snapshot.records)) return error;
    FileDescriptor replaced;
    bool moved = false;
    const int32_t renamed = successor.TakePlaceOf(m_File, replaced, moved);
    if (!moved) return renamed;

    m_Format = header.format;
    m_End = {header.salt, kFileHeaderSize + snapshot.records.size(), kFirstSequence};
    m_Epoch = NewEpoch();
    m_NextCompactionSize = 0;
    m_State = untilDurable;
    if (renamed != 0) return renamed;
    if (folderSyncParent(m_Path) != 0) return errno;
    m_State = State::Sound;
    return 0;
}
