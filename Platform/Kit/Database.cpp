/*
 * Joins the records in memory, held by a RecordTable, to the StoreFile that keeps them. A write
 * follows one order: the table encodes an image, the file takes it, and only then does the table
 * accept it, so a failed write leaves the changes pending. Commits append when they can and
 * rewrite the file otherwise. Compaction runs in steps that share a Compaction, some under the
 * caller's mutex and some without it. Finds look a record up again after its class was loaded,
 * because the handler may have changed the table.
 */
#include "Kit/Database.h"

#include <vector>

#include "Kit/Environment.h"
#include "Kit/Iterator.h"
#include "Kit/RecordTable.h"
#include "Kit/StoreFile.h"

using Version = RecordTable::Version;

CNeoDatabase::CNeoDatabase() : m_Table(std::make_unique<RecordTable>(*this)) {}

CNeoDatabase::~CNeoDatabase() {
    close();
}

TNeoSwizzler<CNeoDatabase> CNeoDatabase::New() {
    return TNeoSwizzler<CNeoDatabase>(new CNeoDatabase);
}

bool CNeoDatabase::IsFileInUse(const std::string& path) {
    return StoreFile::IsInUse(path);
}

uint32_t CNeoDatabase::getUserFormat() const {
    return m_UserFormat.value_or(isOpen() ? m_File->Format() : CNeoEnvironment::FEnvironment.format);
}

int32_t CNeoDatabase::create() {
    // A closed database starts from a fresh table; an open one keeps its own and writes out what
    // is committed.
    if (!isOpen()) m_Table = std::make_unique<RecordTable>(*this);
    std::shared_ptr<RecordTable::Image> snapshot = m_Table->EncodeSnapshot(Version::Committed);
    auto file = std::make_unique<StoreFile>();
    // Until this has succeeded nothing of the old state is touched, so on an error an open
    // database stays on its old file.
    if (const int32_t error = file->Create(m_FileSpec, {getUserFormat(), m_Table->NextID(), snapshot->front()})) {
        return error;
    }
    // Accepted as the committed version only, which leaves uncommitted changes pending for the
    // next commit.
    m_Table->AcceptSnapshot(std::move(snapshot), Version::Committed);
    letGoOfFile();
    m_File = std::move(file);
    return 0;
}

int32_t CNeoDatabase::open() {
    if (isOpen()) return m_File->IsAt(m_FileSpec) ? 0 : kNeoErrorMisuse;

    // File and table are built aside and moved in together at the end. If either fails, the
    // database stays closed and unchanged.
    auto file = std::make_unique<StoreFile>();
    StoreContents contents;
    if (const int32_t error = file->Open(m_FileSpec, contents)) return error;
    auto table = std::make_unique<RecordTable>(*this);
    if (!table->Load(contents)) return kNeoErrorDamaged;

    m_File = std::move(file);
    m_Table = std::move(table);
    return 0;
}

void CNeoDatabase::close() noexcept {
    m_Table->Clear();
    letGoOfFile();
}

void CNeoDatabase::letGoOfFile() noexcept {
    // A compaction may be at work without the mutex while the file goes. Abandoning it first keeps
    // its result from being put in place later.
    if (m_File) m_File->AbandonCompaction();
    m_File.reset();
}

uint64_t CNeoDatabase::getFileSize() const {
    return isOpen() ? m_File->Size() : 0;
}

bool CNeoDatabase::isDirty() const {
    // The test for an open file must come first, as needsRewrite reads m_File.
    return isOpen() && (m_Table->HasChanges() || needsRewrite());
}

void CNeoDatabase::commit() {
    if (!isOpen()) throw int32_t{kNeoErrorMisuse};
    // Goes before the test for changes, since a new format alone calls for a write. The rewrite
    // takes pending changes along, so nothing is left to append.
    if (needsRewrite()) return rewriteWithChanges();
    if (m_Table->HasChanges()) appendChanges();
}

void CNeoDatabase::revert() noexcept {
    m_Table->Revert();
}

void CNeoDatabase::addObject(CNeoPersist& record) {
    if (!isOpen() || record.getID() != 0) throw int32_t{kNeoErrorMisuse};
    m_Table->Add(record);
}

bool CNeoDatabase::isRenumberingDue() const {
    return isOpen() && !m_Table->HasChanges() && m_Table->NextID() >= m_RenumbersFrom && m_Table->IsRenumberingDue();
}

std::optional<CNeoRenumbering> CNeoDatabase::renumber(NeoIDArrayTest holdsIDs) noexcept {
    if (!isRenumberingDue()) return std::nullopt;
    try {
        RecordTable::Renumbered renumbered = m_Table->EncodeRenumbered(holdsIDs);
        // The ids run from 1 to the count: three records get 1, 2 and 3, and the next one added
        // gets 4.
        const int32_t nextID = static_cast<int32_t>(renumbered.renumbering.count()) + 1;
        // The file comes first. If writing it fails, records, iterators and index all still have
        // the old numbering, which matches the old file.
        if (const int32_t error = m_File->Rewrite({getUserFormat(), nextID, renumbered.snapshot->front()})) {
            m_File->LogFailure("renumbering", error);
            // With a limit of 1600 and a next id of 900, the next try waits until the next id has
            // reached 1000.
            m_RenumbersFrom = m_Table->NextID() + CNeoEnvironment::FEnvironment.idLimit / 16;
            return std::nullopt;
        }
        // Iterators must follow before the table accepts the new numbering, because they find
        // their place through the index with the old ids.
        for (CNeoIterator* iterator = m_Iterators; iterator; iterator = iterator->m_Older) {
            iterator->followRenumbering(m_Table->Index(), renumbered.renumbering);
        }
        m_Table->AcceptRenumbered(renumbered, holdsIDs);
        m_RenumbersFrom = 0;
        return std::move(renumbered.renumbering);
    } catch (...) {
        // There was no room. The next commit tries again.
        return std::nullopt;
    }
}

void CNeoDatabase::removeObject(CNeoPersist& record) {
    if (record.getDatabase() == this) m_Table->Remove(record);
}

TNeoSwizzler<CNeoPersist> CNeoDatabase::findByID(int32_t id, int32_t classID, NeoDepth depth) {
    return fetchIfSelected(m_Table->Index().FindID(id), classID, depth);
}

TNeoSwizzler<CNeoPersist> CNeoDatabase::findByID(int32_t id) {
    // Takes the class from the stored record, so the shallow search below matches it exactly. A
    // class that cannot be loaded still gives null.
    const std::optional<RecordView> record = m_Table->Current(m_Table->Index().FindID(id));
    return record ? findByID(id, record->classID, NeoDepth::Shallow) : nullptr;
}

// The class of a candidate is looked at outside the search, because loading it may change the index.
TNeoSwizzler<CNeoPersist> CNeoDatabase::findByGUID(const _GUID& id, int32_t classID, NeoDepth depth, uint16_t status) {
    // Refused candidates are kept by id, not by slot, because loading a class may move records to
    // other slots.
    std::vector<int32_t> refused;
    for (Slot slot = m_Table->FindGuid(id, refused); slot != kNoSlot; slot = m_Table->FindGuid(id, refused)) {
        // Read before the fetch, after which the slot may belong to another record.
        const int32_t candidate = m_Table->Index()[slot].id;
        TNeoSwizzler<CNeoPersist> record = fetchIfSelected(slot, classID, depth);
        // With a status of 0 this holds for every record.
        if (record && (record->getStatus() & status) == status) return record;
        refused.push_back(candidate);
    }
    return nullptr;
}

TNeoSwizzler<CNeoPersist> CNeoDatabase::findObject(const CNeoSelect& select) {
    return getIterator(select)->currentObject();
}

TNeoSwizzler<CNeoIterator> CNeoDatabase::getIterator(const CNeoSelect& select) {
    return TNeoSwizzler<CNeoIterator>(new CNeoIterator(*this, select));
}

// The meta class of the candidate, if a selection of that class and depth takes it in. This may call the handler.
const CNeoMetaClass* CNeoDatabase::selectedClass(int32_t candidateID, int32_t classID, NeoDepth depth) {
    // A shallow search turns down other classes by id alone and so never loads them. A deep one
    // needs the meta class to know the super classes.
    if (depth == NeoDepth::Shallow && candidateID != classID) return nullptr;
    const CNeoMetaClass* metaClass = CNeoMetaClass::GetMetaClass(candidateID, this);
    return metaClass && metaClass->isKindOf(classID) ? metaClass : nullptr;
}

TNeoSwizzler<CNeoPersist> CNeoDatabase::fetchIfSelected(Slot slot, int32_t classID, NeoDepth depth) {
    const std::optional<RecordView> record = m_Table->Current(slot);
    const CNeoMetaClass* metaClass = record ? selectedClass(record->classID, classID, depth) : nullptr;
    if (!metaClass) return nullptr;

    // The handler that loaded the class may have changed the database.
    const Slot slotNow = m_Table->Index().FindID(record->id, slot);
    // The record may have gone in the meantime, or its id may now stand for one of another class;
    // either gives null.
    const std::optional<RecordView> recordNow = m_Table->Current(slotNow);
    return recordNow && recordNow->classID == metaClass->getID() ? m_Table->Fetch(slotNow, *metaClass) : nullptr;
}

// Whether the file must be written even if no record has changed.
bool CNeoDatabase::needsRewrite() const {
    // Needs an open file, which isDirty and commit check beforehand. A file that may hold a failed
    // commit is written anew as a whole rather than appended to.
    return getUserFormat() != m_File->Format() || m_File->MayHoldFailedCommit();
}

void CNeoDatabase::appendChanges() {
    RecordTable::Image changes = m_Table->EncodeChanges();
    // Changes may encode to no bytes at all. The table then accepts them without a write.
    if (changes.front().empty()) return m_Table->AcceptChanges(std::move(changes));
    if (!m_File->CanAppend()) return rewriteWithChanges();

    // Throws on failure, before the table accepts anything, so the same changes can be committed
    // again or reverted.
    throwIfFailed(m_File->Append({m_Table->NextID(), changes.front()}));
    m_Table->AcceptChanges(std::move(changes));
    // Only a hint for how much room to make, read without the mutex; hence an atomic, but with no
    // ordering.
    m_PinHint.store(m_Table->Index().Slots(), std::memory_order_relaxed);
    if (!m_DefersCompaction && isCompactionDue()) {  // Getting ready for one costs memory for every record.
        // The caller of the commit is already alone with the database, so the locks in compact do
        // nothing here and all its steps run in one go.
        NoGuard alone;
        compact(alone);
    }
}

void CNeoDatabase::rewriteWithChanges() {
    std::shared_ptr<RecordTable::Image> snapshot = m_Table->EncodeSnapshot(Version::Current);
    // Writes committed and pending records together, so once the table has accepted the snapshot
    // nothing is left to commit.
    throwIfFailed(m_File->Rewrite({getUserFormat(), m_Table->NextID(), snapshot->front()}));
    m_Table->AcceptSnapshot(std::move(snapshot), Version::Current);
}

// What the steps of compact share.
struct CNeoDatabase::Compaction {
    StoreFile::CompactionPtr file;
    RecordTable::Pinned pinned;
    // Shared, because the table's records are read from this copy after the compaction itself has
    // ended.
    std::shared_ptr<RecordTable::Image> copy = std::make_shared<RecordTable::Image>(1);
    int32_t error = 0;
    // Set only once the new file has taken the name. syncName has nothing to do otherwise.
    bool isInPlace = false;
};

bool CNeoDatabase::isCompactionDue() const {
    return isOpen() && m_File->CanAppend() && !m_File->IsCompacting() &&
           m_File->IsWorthCompacting(m_Table->CommittedSize());
}

// Without the mutex, so that the memory that pinning needs is at hand before it is taken. The hint may be stale.
std::shared_ptr<CNeoDatabase::Compaction> CNeoDatabase::prepareCompaction() const noexcept {
    try {
        auto compaction = std::make_shared<Compaction>();
        RecordTable::Prepare(compaction->pinned, m_PinHint.load(std::memory_order_relaxed));
        return compaction;
    } catch (...) {
        return nullptr;
    }
}

// The commits that made it due are durable already, so nothing that goes wrong here may fail them.
bool CNeoDatabase::beginCompaction(Compaction& compaction) noexcept {
    // Asked again under the mutex, since a commit, a close or another compaction may have come in
    // between.
    if (!isCompactionDue()) return false;
    try {
        m_Table->PinCommitted(compaction.pinned);
        if (const int32_t error = m_File->BeginCompaction(m_Table->NextID(), compaction.file)) {
            m_File->LogFailure("compacting", error);
            return false;
        }
        return true;
    } catch (...) {
        // There was no room. A later commit tries again.
        return false;
    }
}

void CNeoDatabase::writeCompaction(Compaction& compaction) noexcept {
    try {
        // Runs without the mutex and so touches only the compaction, never the database's members.
        // An error is noted for the steps that follow, which then neither adopt the copy nor put
        // the file in place.
        RecordTable::CopyPinned(compaction.pinned, compaction.copy->back());
        compaction.error = StoreFile::WriteCompaction(*compaction.file, compaction.copy->back());
    } catch (...) {
        compaction.error = ENOMEM;
    }
}

void CNeoDatabase::finishCompaction(Compaction& compaction) noexcept {
    // The database was closed meanwhile, so only the compaction's own file is left to deal with.
    if (!isOpen()) return StoreFile::ForgetCompaction(*compaction.file);
    int32_t error = compaction.error;
    std::string meanwhile;
    try {
        // Commits made since the pinning are not in the copy. They are gathered here and appended
        // to the new file before it replaces the old one.
        if (error == 0) meanwhile = m_Table->CommittedSince(compaction.pinned);
    } catch (...) {
        error = ENOMEM;
    }
    // Done whether or not the writing succeeded, so that the table does not stay in the middle of
    // an adoption.
    m_Table->EndAdoption(compaction.pinned, compaction.copy);
    try {
        error = m_File->FinishCompaction(*compaction.file, error, {m_Table->NextID(), meanwhile});
        if (error == kNeoErrorMisuse) return;  // Abandoned.
        if (error != 0) m_File->LogFailure("compacting", error);
        compaction.isInPlace = error == 0;
    } catch (...) {
        // The new file did not get the name. A later commit tries again.
    }
}

// The copy takes the place of the records in memory too, whatever becomes of the file, unless a snapshot has.
bool CNeoDatabase::adoptCopy(Compaction& compaction) noexcept {
    // Handles one step for each hold of the mutex: 10,000 records at 4,096 a step take three
    // holds. An error or a closed database ends the loop in compact at once.
    return compaction.error == 0 && isOpen() && m_Table->AdoptCopy(compaction.pinned, *compaction.copy, m_AdoptionStep);
}

std::optional<int32_t> CNeoDatabase::syncName(const Compaction& compaction) noexcept {
    if (!compaction.isInPlace) return std::nullopt;
    try {
        // Done without the mutex, so that callers need not wait for the disk. The outcome goes to
        // nameSynced.
        return StoreFile::SyncName(*compaction.file);
    } catch (...) {
        return ENOMEM;
    }
}

// Until then the next commit syncs the name itself. A failure leaves the file to be rewritten by the next commit.
void CNeoDatabase::nameSynced(const Compaction& compaction, int32_t error) noexcept {
    if (!isOpen()) return;
    if (error != 0) m_File->LogFailure("compacting", error);
    m_File->NameSynced(*compaction.file, error);
}

void CNeoDatabase::throwIfFailed(int32_t error) const {
    if (error == 0) return;
    // The log gets the real error; the caller of commit sees only kNeoErrorWrite.
    m_File->LogFailure("committing", error);
    throw int32_t{kNeoErrorWrite};
}
