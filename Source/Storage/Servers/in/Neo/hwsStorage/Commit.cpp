// The two ends of a transaction.
#include <mutex>
#include <new>
#include <utility>

#include "Changes/ChangeList.h"
#include "Common/DatabaseGuard.h"
#include "Common/Trace.h"
#include "Servers/in/Neo/hwsNeoClassMap/ClassMap.h"
#include "Servers/in/Neo/hwsObject/Object.h"
#include "Servers/in/Neo/hwsStorage/Diagnostics.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"

HRESULT ChwsNeoStorage::Commit(uint32_t flags, IhwsError**) {
    const std::lock_guard lock(g_DBGuard);
    Ref<ChwsChangeList> committed;
    HWS_RETURN_IF_FAILED(CommitTransaction(committed));
    if (!(flags & hwsCommitWithoutNotifying)) QueueChanges(committed.get());
    return S_OK;
}

HRESULT ChwsNeoStorage::CommitChanges(IhwsChangeList* changes, IhwsChangeList** pending) {
    const std::lock_guard lock(g_DBGuard);
    if (changes) return changes->ApplyChanges(this);
    if (!pending) return E_FAIL;
    *pending = nullptr;

    Ref<ChwsChangeList> committed;
    HWS_RETURN_IF_FAILED(CommitTransaction(committed));
    *pending = committed.detach();
    return S_OK;
}

// A committed removal is durable already, so nothing is lost by leaving it to a later call.
HRESULT ChwsNeoStorage::FinalizeChanges() {
    const std::lock_guard lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(CheckNotApplying());
    if (HasOpenTransaction()) return S_FALSE;

    for (const int32_t neoID : m_PendingRemovals.Committed()) {
        const Record record = m_Database->findByID(neoID);
        if (record && record->isTemporary()) DeleteRecord(*record);
    }
    HWS_RETURN_IF_FAILED(CommitNeoDb());
    m_PendingRemovals.ForgetCommitted();
    return S_OK;
}

// The database goes back by itself. Unlike a replay of the pending list that cannot fail, and it also reaches what the
// list does not show.
HRESULT ChwsNeoStorage::Revert() {
    const std::lock_guard lock(g_DBGuard);
    HWS_RETURN_IF_FAILED(CheckNotApplying());
    m_PendingChanges->ClearChanges();
    return RevertNeoDb();
}

Ref<ChwsChangeList> ChwsNeoStorage::MakePendingList() const {
    return MakeRef<ChwsChangeList>(hwsServerSource, m_ID, u"hws");
}

HRESULT ChwsNeoStorage::CheckNotApplying() const {
    return m_ApplicationDepth == 0 ? CheckOpen() : E_UNEXPECTED;
}

bool ChwsNeoStorage::HasOpenTransaction() const {
    return m_HasUnlistedChanges || m_PendingChanges->IsDirty() == S_OK;
}

// After a failure the transaction is still open, to be committed again or reverted.
HRESULT ChwsNeoStorage::CommitTransaction(Ref<ChwsChangeList>& committed) {
    HWS_RETURN_IF_FAILED(CheckNotApplying());
    Ref<ChwsChangeList> next = MakePendingList();
    HWS_RETURN_IF_FAILED(CommitNeoDb());
    committed = std::exchange(m_PendingChanges, std::move(next));

    // The class objects made in the transaction are in the file now, and so may be what the map learnt meanwhile, such
    // as the classes of a map made again from the modules.
    m_ClassMap->SaveCache();
    return S_OK;
}

namespace {

// Holds the database until it is compacted, and lets go of it under the guard.
struct LeftCompaction final : DatabaseGuard::Work {
    explicit LeftCompaction(const TNeoSwizzler<CNeoDatabase>& database)
        : Work(&Compact, database.get()), database(database) {}

    static void Compact(Work& work) noexcept {
        auto* const left = static_cast<LeftCompaction*>(&work);
        left->database->compact(g_DBGuard);
        const std::lock_guard lock(g_DBGuard);
        delete left;
    }

    TNeoSwizzler<CNeoDatabase> database;
};

}  // namespace

// A compaction is the kit's own housekeeping once the commit is durable. It is done by the committing task as soon as
// that has let go of g_DBGuard, so that no reader waits while the file is written. Commits meanwhile, on any task, go
// into the new file too.
void ChwsNeoStorage::LeaveCompactionToTask() noexcept {
    if (!m_Database->isCompactionDue() || DatabaseGuard::IsLeftToTask(m_Database.get())) return;
    try {
        DatabaseGuard::LeaveToTask(*new LeftCompaction(m_Database));
    } catch (const std::bad_alloc&) {
        // The next commit tries again.
    }
}

HRESULT ChwsNeoStorage::CommitNeoDb() {
    try {
        m_Database->commit();
    } catch (...) {
        TraceStore(kTraceError, "Fatal error: Caught exception committing neo db");
        return E_FAIL;
    }
    m_PendingRemovals.Commit();
    m_HasUnlistedChanges = false;
    m_UncommittedClasses.clear();
    RenumberIfDue();
    LeaveCompactionToTask();
    return S_OK;
}

// A failure means that the file may still hold a failed commit, which a restart could find: the next commit, or the
// next revert, writes the file again.
HRESULT ChwsNeoStorage::RevertNeoDb() noexcept {
    m_Database->revert();
    m_PendingRemovals.Revert();
    m_HasUnlistedChanges = false;
    m_ObjectIDs.Clear();

    const bool lostClassObjects = !m_UncommittedClasses.empty();
    RemakeClassObjects();
    RebindLiveObjects();
    RebindClasses();

    // This writes the new class objects, and wipes out what a failed commit may have left in the file. Should it fail,
    // the next commit does both.
    if (m_Database->isDirty()) return CommitNeoDb();

    // Only a class object that the revert took away could have left the map an id that the file does not hold.
    if (!lostClassObjects) m_ClassMap->SaveCache();
    return S_OK;
}

void ChwsNeoStorage::RebindLiveObjects() {
    m_LiveObjects.ForEach([&](ChwsNeoObject& object) { object.Rebind(m_Database.get()); });
}

void ChwsNeoStorage::RebindClasses() {
    for (const auto& [id, type] : m_Classes) type->Rebind(m_Database.get());
}
