#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Kit/Encoding.h"
#include "Kit/Persist.h"
#include "Kit/RecordCache.h"
#include "Kit/RecordIndex.h"
#include "Kit/Renumbering.h"

struct StoreContents;

// A database in memory: the committed records, encoded as in the file, and the records that have changed since.
//
// A commit takes two steps. Encoding may throw and changes nothing; accepting, once the bytes are on the disk, cannot
// fail.
class RecordTable {
public:
    // Runs of encoded records. The list lets a run be handed over without allocating or moving its bytes.
    using Image = std::list<std::string>;
    enum class Version { Committed, Current };

    explicit RecordTable(CNeoDatabase& database) : m_Database(database) {}
    RecordTable(const RecordTable&) = delete;
    RecordTable& operator=(const RecordTable&) = delete;
    ~RecordTable();

    // Fills a new table. False when the records contradict themselves.
    bool Load(StoreContents& contents);

    // Reverts, and lets all records go.
    void Clear() noexcept;

    const RecordIndex& Index() const { return m_Index; }
    int32_t NextID() const { return m_NextID; }
    size_t CommittedSize() const { return m_CommittedSize; }
    bool HasChanges() const { return !m_Changes.empty(); }

    // The record with its uncommitted changes. Nothing for kNoSlot and for a record that is removed.
    std::optional<RecordView> Current(Slot slot) const;

    // The record with the GUID that a find prefers, leaving out the `refused` ids; or kNoSlot.
    Slot FindGuid(const _GUID& guid, const std::vector<int32_t>& refused) const;

    bool IsInMemory(int32_t id) const;
    TNeoSwizzler<CNeoPersist> Fetch(Slot slot, const CNeoMetaClass& metaClass);

    void Add(CNeoPersist& record);
    void Remove(CNeoPersist& record);

    // What a record of this table reports: its first change, a new GUID, and that nobody holds it any more.
    void NoteChange(CNeoPersist& record);
    void IndexGuid(Slot slot) noexcept;
    void Recycle(CNeoPersist& record) noexcept;

    bool RevertValues(CNeoPersist& record) noexcept;
    // The bytes of a member as the record held it at the last commit.
    std::optional<std::string_view> CommittedValue(const CNeoPersist& record, uint32_t tag) const;
    void Revert() noexcept;

    // Each answers one run. That of the changes is empty when they all came to nothing.
    Image EncodeChanges() const;
    std::shared_ptr<Image> EncodeSnapshot(Version version) const;

    void AcceptChanges(Image changes) noexcept;
    void AcceptSnapshot(std::shared_ptr<Image> snapshot, Version version) noexcept;

    // Whether half of the ids below the limit have been given out, while the records would fit into a quarter.
    bool IsRenumberingDue() const;

    // A renumbering takes the same two steps, and needs a table without changes. The snapshot holds the committed
    // records with their new ids, references and ids in blobs; the index is made for it.
    struct Renumbered {
        CNeoRenumbering renumbering;
        std::shared_ptr<Image> snapshot;
        RecordIndex index;
        std::vector<std::pair<Slot, Slot>> slots;  // Of each record, in the old index and in the new one.
    };
    Renumbered EncodeRenumbered(NeoIDArrayTest holdsIDs) const;
    // The records in memory take their new ids and values, and those that have left and are held take kNeoNoRecordID.
    void AcceptRenumbered(Renumbered& renumbered, NeoIDArrayTest holdsIDs) noexcept;

    // A record that has left the table and is going.
    void ForgetDeparted(CNeoPersist& record) noexcept;

    // The committed records as they lie in memory, for a copy that is made without the callers' mutex. The bytes stay
    // where they are until the copy is adopted, or given up.
    struct Pinned {
        struct Record {
            const char* encoded;
            Slot slot;
            uint32_t size;  // Found by the copy, which also puts the records in the order of a snapshot.
        };
        std::shared_ptr<const Image> image;
        Image::const_iterator lastRun;  // Runs behind it were committed later.
        std::vector<Record> records;
        size_t adopted = 0;            // How many of them AdoptCopy has passed.
        const char* copied = nullptr;  // Where the next of them lies in the copy.
    };
    // Prepare, without the callers' mutex, makes room for `hint` records, so that PinCommitted seldom has to.
    static void Prepare(Pinned& pinned, size_t hint);
    void PinCommitted(Pinned& pinned) const;
    static void CopyPinned(Pinned& pinned, std::string& copy);

    // What was committed after the pinning, in one run.
    std::string CommittedSince(const Pinned& pinned) const;

    // Lets the records that are still as pinned be read from the copy, the one run of `copy`, up to `count` of them at
    // each call, so that the callers' mutex is soon free again; true while some are left. The first call moves the run
    // into the image, where it stays as long as anyone reads from it. Commits meanwhile are welcome; a snapshot that
    // replaces the pinned runs, or Clear, ends it.
    bool AdoptCopy(Pinned& pinned, Image& copy, size_t count) noexcept;

    // Once every record has been adopted, lets go of the runs that only the pinning held. The copy's image, emptied by
    // AdoptCopy, becomes the table's, so that nothing needs to be allocated.
    void EndAdoption(const Pinned& pinned, std::shared_ptr<Image> emptied) noexcept;

private:
    bool ReplayRun(std::string_view run, size_t count);
    bool Replay(const char* encoded, const RecordView& record);
    void IndexLoadedGuids();
    std::optional<RecordView> Committed(Slot slot) const;
    void SetCommitted(Slot slot, const char* encoded) noexcept;
    void PointInto(std::string_view records) noexcept;
    void SettleChanges() noexcept;
    void Erase(Slot slot) noexcept;
    void ForgetAllDeparted() noexcept;

    CNeoDatabase& m_Database;
    std::shared_ptr<Image> m_Image = std::make_shared<Image>();  // Null after Clear.
    RecordIndex m_Index;
    RecordCache m_Cache;
    std::vector<TNeoSwizzler<CNeoPersist>> m_Changes;  // Those that were added are in the order of their ids.
    int32_t m_NextID = 1;
    size_t m_CommittedSize = 0;
    CNeoPersist* m_Departed = nullptr;  // The newest of the records that have left and are still held.
};
