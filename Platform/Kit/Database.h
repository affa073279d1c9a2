#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "Kit/HashIndex.h"
#include "Kit/Iterator.h"
#include "Kit/Persist.h"
#include "Kit/Recyclable.h"
#include "Kit/Renumbering.h"
#include "Kit/Select.h"
#include "Kit/Types.h"
#include "hws/Export.h"
#include "hws/Guid.h"

class RecordTable;
class StoreFile;

// The records of one store file, with the changes made to them since the last commit. Docs/StoreFile.md describes the
// file. An open database holds the file's exclusive lock; it closes when its last reference goes.
//
// Records of a class that is not registered, even after the environment's handler was asked for it, are passed over by
// finds and iterators. They stay in the file, as do values whose tag their class does not know.
class HWS_VISIBLE CNeoDatabase : public CNeoRecyclable {
public:
    // A closed database.
    static TNeoSwizzler<CNeoDatabase> New();

    // Whether a database of this or another process has the file open. The file is not changed.
    static bool IsFileInUse(const std::string& path);

    // The path that create and open use; empty at first. An open database stays on its file until create succeeds.
    const std::string& getFileSpec() const { return m_FileSpec; }
    void setFileSpec(std::string path) { m_FileSpec = std::move(path); }

    // The word in the first four bytes of the file. One that is set, before or after opening, reaches the file together
    // with the next commit, and a revert leaves it set. Otherwise it is the open file's, or else the environment's.
    uint32_t getUserFormat() const;
    void setUserFormat(uint32_t format) { m_UserFormat = format; }

    // Makes a store file, replacing in one step any file that nobody has open, and leaves the database open on it. A
    // closed database starts empty. An open one takes its committed records along and lets go of its old file; its
    // uncommitted changes wait for the next commit. Answers 0, an errno value or kNeoErrorInUse.
    [[nodiscard]] int32_t create();

    // Reads the file, and does not change it. Answers 0 (also when the database is open on this file already), an errno
    // value, kNeoErrorInUse, kNeoErrorDamaged, kNeoErrorForeign, or kNeoErrorMisuse when it is open on another file.
    [[nodiscard]] int32_t open();

    // Drops the uncommitted changes and lets go of the file. Closing a closed database does nothing.
    void close() noexcept;

    bool isOpen() const { return m_File != nullptr; }

    // How much of its file an open database rests on: all but a last commit that opening dropped, and what lay behind
    // it. A copy of that much holds the whole store. 0 when closed.
    uint64_t getFileSize() const;

    // Whether there is anything for a commit to do.
    bool isDirty() const;

    // Makes all changes durable, or none. After kNeoErrorWrite the changes are still in memory, to be committed again
    // or reverted; until a commit has succeeded, reopening finds the state before the failed commit or the one after
    // it. Throws kNeoErrorMisuse when the database is closed.
    void commit();

    // A commit that leaves the file with more dead bytes than live ones compacts it, unless the database defers that to
    // compact. Either way a failed compaction is logged and fails nothing, and it is tried again once the file has
    // grown by half.
    void setDefersCompaction(bool defers) { m_DefersCompaction = defers; }
    bool isCompactionDue() const;

    // Compacts the file if a commit left it worth that. `guard` is the mutex that serialises the kit's callers, and the
    // caller holds it not, or recursively at the most; it also keeps the database alive. The new file is written from
    // a copy of the committed records without the mutex, so reads and commits go on meanwhile. The mutex is taken to
    // see where the records lie; then, a few thousand records at each hold, so that no hold grows with the store, to
    // have them read from the copy; again to append to the new file what was committed meanwhile and to put it in
    // place; and once more when its name is synced. The old file and records are let go of after it. A rewrite
    // meanwhile, a failed commit or closing makes it come to nothing. Before it takes the mutex it makes room to note
    // every record, so a caller asks isCompactionDue first.
    template <typename Guard>
    void compact(Guard& guard) noexcept {
        std::shared_ptr<Compaction> compaction = prepareCompaction();
        if (!compaction) return;
        {
            const std::lock_guard lock(guard);
            if (!beginCompaction(*compaction)) return;
        }
        writeCompaction(*compaction);
        for (bool adopts = true; adopts;) {
            const std::lock_guard lock(guard);
            adopts = adoptCopy(*compaction);
        }
        {
            const std::lock_guard lock(guard);
            finishCompaction(*compaction);
        }
        if (const std::optional<int32_t> synced = syncName(*compaction)) {
            const std::lock_guard lock(guard);
            nameSynced(*compaction, *synced);
        }
        compaction.reset();  // The old file and the old records go without the mutex.
    }

    // How many records compact reads from its copy at each hold of the mutex; at least one.
    void setAdoptionStep(size_t records) { m_AdoptionStep = std::max<size_t>(records, 1); }

    // Goes back to the last commit. Records that are held, and their blobs, are restored in place.
    void revert() noexcept;

    // Gives a new record its kit id, which no other record of the file has had in a commit or since the file was
    // opened, or since the last renumbering. Throws kNeoErrorMisuse when the database is closed or the record has been
    // added before, and kNeoErrorLimit when the ids below CNeoEnvironment::idLimit are used up.
    void addObject(CNeoPersist& record);

    // Kit ids are given out in ascending order and never again, so they would run out after as many additions as
    // the limit, however few records are left. A renumbering is due once half of them have been given out while the
    // records would fit into a quarter, and no change is uncommitted.
    bool isRenumberingDue() const;

    // Gives the records the ids 1 to n in the order of their old ids, so that every class keeps its order, and the
    // references, and the ids in the blobs that `holdsIDs` names, follow. A reference, or an id in such a blob, to a
    // record that has gone gets kNeoNoRecordID, which reads as the same nothing. The records that are held follow, and
    // so do the iterators; a record that has left the database and is still held gets kNeoNoRecordID. The file is
    // rewritten as a commit that rewrites it: a power loss leaves the old numbering or the new one, with every commit.
    // Nothing, and no change, when it is not due, or when writing failed: that is logged, and the next try waits for
    // another sixteenth of the limit. The caller makes its own ids follow with what it answers. Not for the
    // environment's handler, which a find may be waiting for with an id in hand.
    std::optional<CNeoRenumbering> renumber(NeoIDArrayTest holdsIDs) noexcept;

    // Does nothing to a record that is not in this database, or is removed already. References to it are left dangling.
    void removeObject(CNeoPersist& record);

    // The finds answer null when there is no such record in the class. They see uncommitted changes, and their cost
    // does not depend on the number of records.
    TNeoSwizzler<CNeoPersist> findByID(int32_t id, int32_t classID, NeoDepth depth);
    TNeoSwizzler<CNeoPersist> findByID(int32_t id);  // In any class.

    // By the value that was set for HwObjectIDTag; the null GUID finds nothing. Among records with the same GUID one
    // without the temporary mark goes first, then the oldest. Only those count that have all the bits of `status`.
    TNeoSwizzler<CNeoPersist> findByGUID(const _GUID& id, int32_t classID, NeoDepth depth, uint16_t status = 0);

    // The first record that an iterator would answer. It walks the class, so the finds above are faster.
    TNeoSwizzler<CNeoPersist> findObject(const CNeoSelect& select);

    // Never null.
    TNeoSwizzler<CNeoIterator> getIterator(const CNeoSelect& select);

private:
    friend class CNeoIterator;
    friend class CNeoPersist;

    CNeoDatabase();
    ~CNeoDatabase() override;

    const CNeoMetaClass* selectedClass(int32_t candidateID, int32_t classID, NeoDepth depth);
    TNeoSwizzler<CNeoPersist> fetchIfSelected(Slot slot, int32_t classID, NeoDepth depth);
    struct Compaction;
    struct NoGuard {
        void lock() {}
        void unlock() {}
    };
    std::shared_ptr<Compaction> prepareCompaction() const noexcept;
    bool beginCompaction(Compaction& compaction) noexcept;
    static void writeCompaction(Compaction& compaction) noexcept;
    void finishCompaction(Compaction& compaction) noexcept;
    static std::optional<int32_t> syncName(
        const Compaction& compaction) noexcept;  // Nothing unless it was put in place.
    void nameSynced(const Compaction& compaction, int32_t error) noexcept;
    bool adoptCopy(Compaction& compaction) noexcept;  // True while records are left.
    void letGoOfFile() noexcept;

    bool needsRewrite() const;
    void appendChanges();
    void rewriteWithChanges();
    void throwIfFailed(int32_t error) const;

    std::string m_FileSpec;
    std::optional<uint32_t> m_UserFormat;
    std::unique_ptr<StoreFile> m_File;     // Null when closed.
    std::unique_ptr<RecordTable> m_Table;  // Never null; empty when closed.
    bool m_DefersCompaction = false;
    size_t m_AdoptionStep = 4096;
    std::atomic<size_t> m_PinHint{0};     // The records at the last commit, for a compaction to see without the mutex.
    int32_t m_RenumbersFrom = 0;          // The next id from which a renumbering may be tried again.
    CNeoIterator* m_Iterators = nullptr;  // The newest of those that walk it.
};
