/*
 * Keeps committed records as encoded bytes in the runs of an image, with index entries pointing at
 * them, and makes objects only for the records in use. Load replays the runs into the index, Fetch
 * turns an entry into an object, and changed objects gather in m_Changes. A commit encodes the
 * changes or a whole snapshot, then points the entries at the new bytes and settles the list.
 * Pinning and adoption move the entries to a compact copy in batches while commits go on.
 * Renumbering builds a second index and image and swaps them in.
 */
#include "Kit/RecordTable.h"

#include <algorithm>
#include <array>
#include <utility>

#include "Kit/Environment.h"
#include "Kit/StoreFile.h"
#include "hws/Attribute.h"

namespace {

// Index entries lie at scattered places in memory, so a load asks for those of the records a few ahead of the one at
// hand, and waits for memory far less often.
constexpr size_t kLookahead = 8;

// A record without a GUID value yields the null GUID, which SetGuid keeps out of the index.
_GUID GuidOf(const RecordView& record) {
    const auto guid = FindValue(record.values, HwObjectIDTag);
    return guid ? LoadUnaligned<_GUID>(guid->data()) : GUID_NULL;
}

}  // namespace

bool RecordTable::Load(StoreContents& contents) {
    m_NextID = contents.nextID;
    if (m_NextID <= 0) return false;
    for (const std::string_view run : contents.runs) {
        // The whole run is checked first, because the replay steps from record to record by the
        // sizes it reads there.
        const std::optional<size_t> count = CountWellFormedRecords(run);
        if (!count || !ReplayRun(run, *count)) return false;
    }
    // Waits for the last run, since a later one may replace or remove a record and only the final
    // version counts.
    IndexLoadedGuids();

    m_Image->push_back(std::move(contents.bytes));  // Too long to lie inside the string, so the bytes stay in place.
    return true;
}

bool RecordTable::ReplayRun(std::string_view run, size_t count) {
    m_Index.Reserve(count);
    std::string_view ahead = run;
    const auto prefetchNext = [&] {
        if (ahead.empty()) return;
        const RecordView record = ReadRecord(ahead.data());
        m_Index.PrefetchID(record.id);
        ahead.remove_prefix(EncodedSize(record));
    };
    // Asks for records 0 to 7; the visit to record 0 then asks for record 8, and so on.
    for (size_t i = 0; i < kLookahead; ++i) prefetchNext();

    bool isSound = true;
    ForEachRecord(run, [&](const char* encoded, const RecordView& record) {
        prefetchNext();
        // After the first failure the walk goes on, but nothing more is replayed.
        isSound = isSound && Replay(encoded, record);
    });
    return isSound;
}

// Also drops the records that were temporary. A GUID goes into the index a few records after it was asked for: the nth
// record waits in pending[n % kLookahead] until the (n + kLookahead)th comes.
void RecordTable::IndexLoadedGuids() {
    std::vector<Slot> temporary;
    std::array<std::pair<Slot, _GUID>, kLookahead> pending;
    size_t count = 0;
    const auto index = [&](size_t number) {
        const auto& [slot, guid] = pending[number % kLookahead];
        m_Index.SetGuid(slot, guid);
    };
    m_Index.ForEach([&](Slot slot) {
        const RecordView record = ReadRecord(m_Index[slot].committed);
        if ((record.status & kNeoStatusTemporary) != 0) temporary.push_back(slot);
        // Record 8 is about to take the place of record 0 in pending, so record 0 is indexed
        // first.
        if (count >= kLookahead) index(count - kLookahead);
        pending[count % kLookahead] = {slot, GuidOf(record)};
        m_Index.PrefetchGuid(pending[count++ % kLookahead].second);
    });
    // Indexes those still waiting: numbers 12 to 19 of 20 records, or 0 to 2 of just 3.
    for (size_t number = count - std::min(count, kLookahead); number < count; ++number) index(number);
    // Erasing may close gaps in the class lists, so it has to wait until the walk over them is
    // done.
    for (const Slot slot : temporary) Erase(slot);
}

bool RecordTable::Replay(const char* encoded, const RecordView& record) {
    if (record.id <= 0 || record.id >= m_NextID || record.classID < 0) return false;
    Slot slot = m_Index.FindID(record.id);
    // Here the class marks a removal, and removing an id that is not in the table is a
    // contradiction.
    if (record.classID == kNeoNoClass) {
        if (slot != kNoSlot) Erase(slot);
        return slot != kNoSlot;
    }
    if (slot == kNoSlot) {
        const RecordIndex::ClassList* list = m_Index.FindClass(record.classID);
        // Insert appends to the class list, which is searched by halving, so ids must arrive in
        // rising order. After id 7, a new id 5 of the same class is refused.
        if (list && list->items.back().id >= record.id) return false;
        slot = m_Index.Insert(record.id, record.classID);
    }
    SetCommitted(slot, encoded);
    // An entry keeps the class it was inserted with, so a later version of the record under
    // another class fails the load.
    return m_Index[slot].classID == record.classID;
}

RecordTable::~RecordTable() {
    // Held records that have left still point to this table, and that link must be cut before it
    // is gone.
    ForgetAllDeparted();
}

void RecordTable::Clear() noexcept {
    // Must come first, as it needs the index and the committed bytes. Afterwards no record has
    // uncommitted changes.
    Revert();
    ForgetAllDeparted();
    m_Index.ForEach([&](Slot slot) {
        CNeoPersist* record = m_Index[slot].live;
        if (!record) return;
        record->m_Database = nullptr;
        // The record may still read its values from the image, so it takes a share that outlives
        // the table's own.
        record->m_Image = m_Image;
        // Only a record that nobody holds is in the cache, so only such a one is deleted. The
        // pointers left in the index go with it below.
        if (m_Cache.Remove(*record)) delete record;
    });
    m_Index = {};
    m_Image.reset();
}

std::optional<RecordView> RecordTable::Current(Slot slot) const {
    if (slot == kNoSlot) return std::nullopt;
    const RecordIndex::Entry& entry = m_Index[slot];
    // An occupied entry without an object has committed bytes, because m_Changes holds an added
    // record until it is committed or erased.
    if (!entry.live) return ReadRecord(entry.committed);
    if (entry.live->m_IsRemoved) return std::nullopt;
    return RecordView{entry.id, entry.classID, entry.live->m_Status, entry.live->m_Values};
}

std::optional<RecordView> RecordTable::Committed(Slot slot) const {
    const char* encoded = m_Index[slot].committed;
    return encoded ? std::optional(ReadRecord(encoded)) : std::nullopt;
}

Slot RecordTable::FindGuid(const _GUID& guid, const std::vector<int32_t>& refused) const {
    std::optional<std::pair<bool, int32_t>> best;
    Slot found = kNoSlot;
    m_Index.ForEachCandidate(guid, [&](Slot slot) {
        const std::optional<RecordView> record = Current(slot);
        // Candidates share only a hash, so the GUID itself is compared.
        if (!record || FindValue(record->values, HwObjectIDTag) != BytesOf(guid)) return;
        if (std::find(refused.begin(), refused.end(), record->id) != refused.end()) return;
        // Permanent records come before temporary ones, and then the lowest id wins: a permanent
        // record 9 is preferred to a temporary record 3.
        const std::pair rank((record->status & kNeoStatusTemporary) != 0, record->id);
        if (best && *best < rank) return;
        best = rank;
        found = slot;
    });
    return found;
}

bool RecordTable::IsInMemory(int32_t id) const {
    const Slot slot = m_Index.FindID(id);
    return slot != kNoSlot && m_Index[slot].live;
}

TNeoSwizzler<CNeoPersist> RecordTable::Fetch(Slot slot, const CNeoMetaClass& metaClass) {
    if (CNeoPersist* live = m_Index[slot].live) {
        // Does nothing when the record is already held. A cached one must leave the cache, or it
        // could be deleted as surplus while in use.
        m_Cache.Remove(*live);
        live->m_MetaClass = &metaClass;  // The class may have been registered anew.
        return TNeoSwizzler<CNeoPersist>(live);
    }
    TNeoSwizzler<CNeoPersist> record = metaClass.makeRecord();
    const RecordView committed = ReadRecord(m_Index[slot].committed);
    record->m_ID = committed.id;
    record->m_Slot = slot;
    record->m_Status = committed.status;
    record->m_Database = &m_Database;
    record->shareValues(committed.values);
    // Comes last, so that a failure above leaves the entry without an object.
    m_Index[slot].live = record.get();
    return record;
}

void RecordTable::Add(CNeoPersist& record) {
    if (m_NextID >= CNeoEnvironment::FEnvironment.idLimit) throw int32_t{kNeoErrorLimit};
    // Makes room while nothing has changed yet, so that NoteChange need not allocate once the
    // index has the record. A full list of 4 gets room for 9, an empty one for 1.
    if (m_Changes.size() == m_Changes.capacity()) m_Changes.reserve(2 * m_Changes.size() + 1);
    record.m_Slot = m_Index.Insert(m_NextID, record.getClassID());

    // The id is used up only after the insertion has succeeded.
    record.m_ID = m_NextID++;
    record.m_Database = &m_Database;
    m_Index[record.m_Slot].live = &record;
    NoteChange(record);
    // Reads the record through Current, so the entry must already point to the object.
    IndexGuid(record.m_Slot);
}

void RecordTable::Remove(CNeoPersist& record) {
    record.beginChange();
    // The entry stays for now: SettleChanges erases it at the commit, and Revert can still bring a
    // committed record back.
    record.markRemoved();
}

void RecordTable::NoteChange(CNeoPersist& record) {
    m_Changes.emplace_back(&record);
    // Follows the insertion, so that a record is not marked as changed when the list could not
    // take it.
    record.m_IsChanged = true;
}

void RecordTable::IndexGuid(Slot slot) noexcept {
    const std::optional<RecordView> record = Current(slot);
    // A removed record has no current version, so it gets the null GUID and can no longer be found
    // by its old one.
    m_Index.SetGuid(slot, record ? GuidOf(*record) : GUID_NULL);
}

void RecordTable::Recycle(CNeoPersist& record) noexcept {
    record.m_Blobs.clear();
    m_Cache.Add(record);
    // Nothing goes until the limit is passed, and then the cache shrinks to its target, so
    // deletions come in batches. With a target below the cost of one record, even the record just
    // added is deleted, so the caller must not touch it afterwards.
    if (!m_Cache.IsOverLimit()) return;
    while (CNeoPersist* surplus = m_Cache.TakeSurplus()) {
        // The next Fetch builds the object again from the committed bytes. Nothing is lost, as a
        // changed record is held by m_Changes and so is not idle.
        m_Index[surplus->m_Slot].live = nullptr;
        delete surplus;
    }
}

bool RecordTable::RevertValues(CNeoPersist& record) noexcept {
    const std::optional<RecordView> committed = Committed(record.m_Slot);
    // An added record has nothing to go back to, and a removed one is brought back only by Revert.
    if (!committed || record.m_IsRemoved) return false;
    record.restoreValues(committed->values);
    // The GUID is one of the values and may have changed back with them.
    IndexGuid(record.m_Slot);
    return true;
}

std::optional<std::string_view> RecordTable::CommittedValue(const CNeoPersist& record, uint32_t tag) const {
    const std::optional<RecordView> committed = Committed(record.m_Slot);
    if (!committed) return std::nullopt;
    return MemberValue(*record.m_MetaClass, committed->status, committed->values, tag);
}

void RecordTable::Revert() noexcept {
    // The member is emptied at once, but the old list lives until the loop ends, so each record
    // still has a holder while it is erased.
    for (const TNeoSwizzler<CNeoPersist>& record : std::exchange(m_Changes, {})) {
        record->m_IsChanged = false;
        if (const std::optional<RecordView> committed = Committed(record->m_Slot)) {
            // Cleared before RevertValues, which refuses a removed record.
            record->m_IsRemoved = false;
            record->m_Status = committed->status;
            RevertValues(*record);
        } else {
            record->markRemoved();
            Erase(record->m_Slot);
        }
    }
}

RecordTable::Image RecordTable::EncodeChanges() const {
    size_t room = 0;
    for (const TNeoSwizzler<CNeoPersist>& record : m_Changes) {
        // An upper bound: a removal takes a header alone, and a record that came to nothing takes
        // no room at all.
        room += sizeof(RecordHeader) + (record->m_IsRemoved ? 0 : record->m_Values.size());
    }

    Image changes(1);
    changes.front().reserve(std::min(room, kMaxEncodedSize));
    for (const TNeoSwizzler<CNeoPersist>& record : m_Changes) {
        const std::optional<RecordView> before = Committed(record->m_Slot);
        const std::optional<RecordView> after = Current(record->m_Slot);
        if (!after) {
            // A record both added and removed since the last commit leaves no trace.
            if (before) AppendRecord(changes.front(), {record->m_ID, kNeoNoClass, 0, ""});
        } else if (!before || before->status != after->status || before->values != after->values) {
            AppendRecord(changes.front(), *after);
        }
    }
    // Done here because accepting makes the entries point into these bytes, which must not move
    // after that.
    changes.front().shrink_to_fit();
    return changes;
}

std::shared_ptr<RecordTable::Image> RecordTable::EncodeSnapshot(Version version) const {
    auto snapshot = std::make_shared<Image>(1);
    std::string& records = snapshot->front();
    // Exact for the committed version; with uncommitted changes the string may still have to grow.
    records.reserve(m_CommittedSize);
    m_Index.ForEach([&](Slot slot) {
        const std::optional<RecordView> record = version == Version::Current ? Current(slot) : Committed(slot);
        if (record) AppendRecord(records, *record);
    });
    records.shrink_to_fit();
    return snapshot;
}

void RecordTable::Prepare(Pinned& pinned, size_t hint) {
    pinned.records.resize(hint);  // Has the system give it the pages now.
    // Clearing a vector keeps its capacity, so the memory stays ready.
    pinned.records.clear();
}

// Touches no record and walks the entries in the order they lie, so that the callers' mutex is soon free again.
void RecordTable::PinCommitted(Pinned& pinned) const {
    // This share keeps the pinned bytes alive even when the table moves on to another image.
    pinned.image = m_Image;
    // The image must have at least one run. Later commits are appended behind this one, and the
    // iterator stays valid as they are.
    pinned.lastRun = std::prev(m_Image->cend());
    pinned.records.reserve(m_Index.Slots());
    for (Slot slot = 0; slot < m_Index.Slots(); ++slot) {
        if (const char* encoded = m_Index[slot].committed) pinned.records.push_back({encoded, slot, 0});
    }
}

// By class and then by id, as in a snapshot; the key of each record is read once.
void RecordTable::CopyPinned(Pinned& pinned, std::string& copy) {
    std::vector<std::pair<std::pair<int32_t, int32_t>, uint32_t>> order;
    order.reserve(pinned.records.size());
    size_t total = 0;
    for (Pinned::Record& record : pinned.records) {
        const RecordView view = ReadRecord(record.encoded);
        record.size = static_cast<uint32_t>(EncodedSize(view));
        total += record.size;
        // The size before the insertion is the record's position in pinned.records, which sorting
        // the keys would otherwise lose.
        order.push_back({{view.classID, view.id}, static_cast<uint32_t>(order.size())});
    }
    std::sort(order.begin(), order.end());
    std::vector<Pinned::Record> sorted;
    sorted.reserve(order.size());
    for (const auto& [key, position] : order) sorted.push_back(pinned.records[position]);
    // AdoptCopy relies on this order: it finds each record in the copy by adding up the sizes
    // before it.
    pinned.records = std::move(sorted);

    copy.clear();
    copy.reserve(total);
    for (const Pinned::Record& record : pinned.records) copy.append(record.encoded, record.size);
}

std::string RecordTable::CommittedSince(const Pinned& pinned) const {
    std::string runs;
    // In another image lastRun means nothing, so the answer is empty, just as when nothing was
    // committed.
    if (m_Image != pinned.image) return runs;
    size_t size = 0;
    for (auto run = std::next(pinned.lastRun); run != m_Image->cend(); ++run) size += run->size();
    runs.reserve(size);
    for (auto run = std::next(pinned.lastRun); run != m_Image->cend(); ++run) runs += *run;
    return runs;
}

bool RecordTable::AdoptCopy(Pinned& pinned, Image& copy, size_t count) noexcept {
    if (m_Image != pinned.image) return false;
    if (!pinned.copied) {
        // Moves the list node and not the bytes, so pointers into the copy hold. At the front, it
        // stays out of the runs behind lastRun, which count as committed later.
        m_Image->splice(m_Image->begin(), copy);
        pinned.copied = m_Image->front().data();
    }
    // Compares what is left, so that a huge count cannot overflow the sum. With 900 of 1000
    // adopted, a count of 60 ends at 960 and one of 300 at 1000.
    const size_t end = pinned.records.size() - pinned.adopted > count ? pinned.adopted + count : pinned.records.size();
    for (; pinned.adopted < end; ++pinned.adopted) {
        const auto& [encoded, slot, size] = pinned.records[pinned.adopted];
        RecordIndex::Entry& entry = m_Index[slot];
        // An entry that was committed again, erased or reused since the pinning points elsewhere
        // and is left alone.
        if (entry.committed == encoded) {
            entry.committed = pinned.copied;
            // An object without values of its own reads the old run, so it must move along before
            // that run is let go.
            if (entry.live && !entry.live->ownsValues()) entry.live->shareValues(ReadRecord(pinned.copied).values);
        }
        // Also for a skipped record, as its bytes lie in the copy all the same.
        pinned.copied += size;
    }
    return pinned.adopted < pinned.records.size();
}

void RecordTable::EndAdoption(const Pinned& pinned, std::shared_ptr<Image> emptied) noexcept {
    // While a single record is left to adopt, its entry may still point into the pinned runs, so
    // they have to stay.
    if (m_Image != pinned.image || !pinned.copied || pinned.adopted < pinned.records.size()) return;
    emptied->splice(emptied->end(), *m_Image, m_Image->begin());
    // The copy comes first and the later commits follow in their order. The pinned runs remain in
    // the old image and go with its last holder.
    emptied->splice(emptied->end(), *m_Image, std::next(pinned.lastRun), m_Image->cend());
    m_Image = std::move(emptied);
}

void RecordTable::AcceptChanges(Image changes) noexcept {
    // Comes before SettleChanges, which gives each changed record the committed values its entry
    // points to.
    PointInto(changes.front());
    SettleChanges();
    // Splicing leaves the bytes where the entries now point. An empty run is dropped.
    if (!changes.front().empty()) m_Image->splice(m_Image->end(), changes);
}

// Whoever pinned the old runs keeps them.
void RecordTable::AcceptSnapshot(std::shared_ptr<Image> snapshot, Version version) noexcept {
    PointInto(snapshot->front());
    // A snapshot of the committed version contains none of the pending changes, so they stay
    // pending.
    if (version == Version::Current) SettleChanges();
    // The old image goes last, because both steps above still read old bytes to correct the
    // committed size.
    m_Image = std::move(snapshot);
}

void RecordTable::SetCommitted(Slot slot, const char* encoded) noexcept {
    // The old bytes must still be readable here. Replacing a record of 40 bytes with one of 60
    // raises the total by 20.
    if (const std::optional<RecordView> old = Committed(slot)) m_CommittedSize -= EncodedSize(*old);
    m_Index[slot].committed = encoded;
    if (encoded) m_CommittedSize += EncodedSize(ReadRecord(encoded));
}

void RecordTable::PointInto(std::string_view records) noexcept {
    ForEachRecord(records, [&](const char* encoded, const RecordView& record) {
        // A removal has no values to point at; SettleChanges erases its entry.
        if (record.classID == kNeoNoClass) return;
        const Slot slot = m_Index.FindID(record.id);
        SetCommitted(slot, encoded);
        CNeoPersist* live = m_Index[slot].live;
        // Values that an object owns are left alone, since they may be uncommitted.
        if (live && !live->ownsValues()) live->shareValues(record.values);
    });
}

void RecordTable::SettleChanges() noexcept {
    for (const TNeoSwizzler<CNeoPersist>& record : std::exchange(m_Changes, {})) {
        record->m_IsChanged = false;
        if (record->m_IsRemoved) {
            Erase(record->m_Slot);
        } else {
            // The values are now read from the image again. This also suits a record that
            // EncodeChanges left out, as its committed bytes are equal.
            record->shareValues(ReadRecord(m_Index[record->m_Slot].committed).values);
        }
    }
}

// A record that is in memory has values of its own by now, so it no longer needs the image. Somebody holds it still,
// the list of changes at least.
void RecordTable::Erase(Slot slot) noexcept {
    if (CNeoPersist* live = m_Index[slot].live) {
        live->m_Database = nullptr;
        live->m_DepartedFrom = this;
        // The same two links serve the cache and this list. One pair is enough, because a held
        // record is not in the cache.
        live->m_Older = m_Departed;
        live->m_Newer = nullptr;
        if (m_Departed) m_Departed->m_Newer = live;
        m_Departed = live;
    }
    // Takes the record out of the committed size while the entry still knows its bytes.
    SetCommitted(slot, nullptr);
    m_Index.Erase(slot);
}

// The record must be on the list: one without a newer neighbour is taken to be its head.
void RecordTable::ForgetDeparted(CNeoPersist& record) noexcept {
    (record.m_Newer ? record.m_Newer->m_Older : m_Departed) = record.m_Older;
    if (record.m_Older) record.m_Older->m_Newer = record.m_Newer;
    record.m_Older = record.m_Newer = nullptr;
    record.m_DepartedFrom = nullptr;
}

void RecordTable::ForgetAllDeparted() noexcept {
    while (m_Departed) ForgetDeparted(*m_Departed);
}

bool RecordTable::IsRenumberingDue() const {
    const int32_t limit = CNeoEnvironment::FEnvironment.idLimit;
    // With a limit of 1000, this holds from a next id of 501 on, provided there are at most 250
    // records.
    return m_NextID > limit / 2 && m_Index.Count() <= static_cast<size_t>(limit / 4);
}

RecordTable::Renumbered RecordTable::EncodeRenumbered(NeoIDArrayTest holdsIDs) const {
    std::vector<int32_t> oldIDs;
    oldIDs.reserve(m_Index.Count());
    m_Index.ForEach([&](Slot slot) { oldIDs.push_back(m_Index[slot].id); });
    // The walk goes class by class, so ids rise only within a class: 2 and 9 of one class, then 5
    // of the next.
    std::sort(oldIDs.begin(), oldIDs.end());

    Renumbered renumbered{CNeoRenumbering(std::move(oldIDs)), std::make_shared<Image>(1), {}, {}};
    const CNeoRenumbering& renumbering = renumbered.renumbering;
    std::string& records = renumbered.snapshot->front();
    records.reserve(m_CommittedSize);
    renumbered.slots.reserve(renumbering.count());
    m_Index.ForEach([&](Slot slot) {
        // Relies on there being no uncommitted additions, as such a record would have no committed
        // form to read.
        const RecordView record = *Committed(slot);
        const std::string values = renumbering.renumberValues(record.values, holdsIDs);
        AppendRecord(records, {renumbering.newID(record.id), record.classID, record.status, values});
        renumbered.slots.emplace_back(slot, kNoSlot);
    });

    // The ids of each class still rise, in the same order as before.
    RecordIndex& index = renumbered.index;
    index.Reserve(renumbering.count());
    auto slots = renumbered.slots.begin();
    // The entries take pointers into the string, so this second walk waits until it has stopped
    // growing. It meets the records in the order of the first, which is how old and new slots are
    // paired.
    ForEachRecord(records, [&](const char* encoded, const RecordView& record) {
        const Slot slot = index.Insert(record.id, record.classID);
        index[slot].committed = encoded;
        index.SetGuid(slot, GuidOf(record));
        (slots++)->second = slot;
    });
    return renumbered;
}

void RecordTable::AcceptRenumbered(Renumbered& renumbered, NeoIDArrayTest holdsIDs) noexcept {
    for (const auto& [oldSlot, newSlot] : renumbered.slots) {
        CNeoPersist* live = m_Index[oldSlot].live;
        RecordIndex::Entry& entry = renumbered.index[newSlot];
        entry.live = live;
        // Objects move to the new bytes while the old image is still there.
        if (live) live->takeRenumbered(entry.id, newSlot, ReadRecord(entry.committed).values, holdsIDs);
    }
    // After this, the old id of a departed record may belong to a different one.
    for (CNeoPersist* departed = m_Departed; departed; departed = departed->m_Older) departed->m_ID = kNeoNoRecordID;

    m_Index = std::move(renumbered.index);
    m_Image = std::move(renumbered.snapshot);
    // The ids now run from 1 to the count without gaps, so 250 records make 251 the next.
    m_NextID = static_cast<int32_t>(renumbered.renumbering.count()) + 1;
}
