// The two ends of a transaction. Nothing is announced before everything is durable, so a refused commit is never heard
// of.
#include <mutex>
#include <new>
#include <utility>

#include "Changes/ChangeList.h"
#include "Common/DatabaseGuard.h"
#include "Common/ScopeExit.h"
#include "Common/Timing.h"
#include "Common/Trace.h"
#include "Servers/in/Neo/hwsConfiguration/Configuration.h"

namespace {

TimingSwitch s_RunTimer;

// Experts that feed each other are stopped after so many generations, or sooner if they multiply their changes. Each
// generation lies in the one before and is one level deeper itself, so the number of lists grows with the square.
constexpr uint32_t kMaxGenerations = 256;
static_assert(2 * kMaxGenerations + 1 <= ChwsChangeList::kMaxLoadedNesting, "a stream must hold any commit's list");
constexpr uint64_t kChangesForAnyCommit = 100'000;
constexpr uint64_t kChangesPerCommittedChange = 1'000;

}  // namespace

// For steps taken once the store is durable: running out of memory must not make the commit look
// failed, so it is traced and answered with S_OK. Other results of `steps` pass through.
HRESULT ChwsCfgConfiguration::AnnounceDurable(FunctionRef<HRESULT> steps) {
    try {
        return steps();
    } catch (const std::bad_alloc&) {
        HWS_TRACE(kTraceError, "out of memory: observers may not hear of a commit");
        return S_OK;
    }
}

HRESULT ChwsCfgConfiguration::FinishAndAnnounce(IhwsChangeList& changes, const Announcement& announce) {
    // Held from Finish to the announcement, so that lists are queued in the order in which their
    // commits became durable.
    const std::lock_guard announcing(g_DBGuard);
    HWS_RETURN_IF_FAILED(m_Journal.Finish());
    return AnnounceDurable([&] {
        announce(changes);
        return S_OK;
    });
}

HRESULT ChwsCfgConfiguration::SetAside(Ref<IhwsChangeList>& earlier) {
    HWS_RETURN_IF_FAILED(CollectBetweenWrites(earlier));
    m_Journal.Keep();
    return S_OK;
}

// Under g_DBGuard, as a list that FinishAndAnnounce hands on: the two are queued in the order in which they were made.
void ChwsCfgConfiguration::QueueSetAside(IhwsChangeList& earlier, const Announcement& number) {
    if (earlier.IsDirty() != S_OK) return;
    const std::lock_guard announcing(g_DBGuard);
    AnnounceDurable([&] {
        if (number) number(earlier);
        return QueueChanges(&earlier);
    });
}

ChwsCfgTransactionLock::XOperation ChwsCfgConfiguration::BeginOperation() {
    m_TaskLock.RegisterInternalTask(zo::bsl::osdep::ThreadId::getCurrent());
    return ChwsCfgTransactionLock::XOperation(m_TaskLock);
}

// Does not queue for the claim: if it is not to be had at once, the caller is told that a commit
// is in progress.
HRESULT ChwsCfgConfiguration::Commit(uint32_t, IhwsError**) {
    if (m_TaskLock.IsInOperation()) return HWS_S_COMMIT_IN_PROGRESS;

    const ChwsCfgTransactionLock::XClaim claim(m_TaskLock, std::try_to_lock);
    return claim ? WaitAndCommit() : HWS_S_COMMIT_IN_PROGRESS;
}

// The store is read only once operations are held off: SetStorage changes it while they are.
HRESULT ChwsCfgConfiguration::WaitAndCommit() {
    if (m_TaskLock.IsInOperation()) return HWS_S_COMMIT_IN_PROGRESS;

    const auto operation = BeginOperation();
    if (!m_Storage) return E_FAIL;
    ScopeExit rollBack([&] { m_Journal.RollBack(); });
    const auto composite = MakeRef<ChwsChangeList>(hwsServerSource, HWS_CHANGELIST_SERVER_COMPOSITE);
    StartWritesMeanwhile();
    // Destroyed before rollBack, so the writes counted in m_WritingMeanwhile have ended when the
    // journal is rolled back. After a successful cascade there is nothing left for it to stop.
    const ScopeExit stop([&] { StopWritesMeanwhile(); });
    Ref<IhwsChangeList> pending;
    HWS_RETURN_IF_FAILED(CollectBetweenWrites(pending));
    HWS_RETURN_IF_FAILED(CascadeWithWritesMeanwhile(*pending, *composite));

    // A commit on the store itself is durable and queued under g_DBGuard, so none can come between the two here.
    const std::lock_guard announcing(g_DBGuard);
    HWS_RETURN_IF_FAILED(m_Journal.Finish());
    // From here on the changes are durable, and no failure to announce them may undo them.
    rollBack.Dismiss();

    // Observers get one list, the client's changes with the derived ones nested inside. The answer
    // is Stamp's, S_FALSE if the active group has no record; that of QueueChanges is dropped.
    return AnnounceDurable([&] {
        composite->Compact();
        pending->AppendChanges(composite.get());
        const HRESULT result = m_Groups.Stamp(*pending);
        QueueChanges(pending.get());
        return result;
    });
}

// Applies a list that the caller brings, where WaitAndCommit collects what has already been
// written. The given and the derived list are queued one after the other, and neither is stamped.
HRESULT ChwsCfgConfiguration::CommitChanges(IhwsChangeList* changes, IhwsChangeList** derived) {
    if (derived) *derived = nullptr;
    if (!changes) return E_FAIL;
    if (m_TaskLock.IsInOperation()) return E_UNEXPECTED;

    const auto operation = BeginOperation();
    if (!m_Storage) return E_FAIL;
    const auto composite = MakeRef<ChwsChangeList>(hwsCascadeSource, HWS_CHANGELIST_SERVER_COMPOSITE);
    const auto answer = [&](HRESULT result, IhwsChangeList* list) {
        if (derived) *derived = Ref<IhwsChangeList>(list).detach();
        return result;
    };

    if (changes->IsDirty() != S_OK) return answer(S_FALSE, composite.get());
    // On this failure alone `derived` answers with the caller's own list.
    if (const HRESULT applied = m_Journal.Apply(*changes); Failed(applied)) return answer(applied, changes);

    ScopeExit rollBack([&] { m_Journal.RollBack(); });
    const ChwsTimingScope timing(s_RunTimer, "elapsed time", "hwsin",
                                 "hwsin::ChwsCfgConfiguration::CascadeChangesTotal");
    HRESULT result = CascadeToFixedPoint(*changes, *composite);
    const std::lock_guard announcing(g_DBGuard);
    if (Succeeded(result)) result = m_Journal.Finish();
    // The caller still gets what the experts had derived, although it is rolled back on return.
    if (Failed(result)) return answer(result, composite.get());
    rollBack.Dismiss();

    AnnounceDurable([&] {
        composite->Compact();
        QueueChanges(changes);
        return QueueChanges(composite.get());
    });
    return answer(result, composite.get());
}

// Not in the middle of a commit, which may yet have to undo its removals.
HRESULT ChwsCfgConfiguration::FinalizeChanges() {
    if (m_TaskLock.IsInOperation()) return E_UNEXPECTED;

    const auto exclusion = m_TaskLock.ExcludeOperations();
    return Forward(&IhwsAtomicCommit::FinalizeChanges);
}

// S_OK does not mean that anything was reverted: within an operation, or when operations cannot be
// excluded at once, the call does nothing.
HRESULT ChwsCfgConfiguration::Revert() {
    if (m_TaskLock.IsInOperation()) return S_OK;

    const auto exclusion = m_TaskLock.TryExcludeOperations();
    if (!exclusion) return S_OK;
    return m_Storage ? m_Journal.Revert() : E_FAIL;
}

HRESULT ChwsCfgConfiguration::WaitAndRevert() {
    if (m_TaskLock.IsInOperation()) return S_OK;

    const auto exclusion = m_TaskLock.ExcludeOperations();
    return m_Storage ? m_Journal.Revert() : E_FAIL;
}

// Cascades the head, then the list derived from it, and so on until a generation comes back
// without changes. The first derived list goes into `composite`, each later one into the list that
// it came from.
HRESULT ChwsCfgConfiguration::CascadeToFixedPoint(IhwsChangeList& head, IhwsChangeList& composite) {
    // Counted afresh for each head, so each list written meanwhile gets limits of its own.
    m_CascadedChanges = 0;
    uint64_t allowedChanges = kChangesForAnyCommit;

    Ref<IhwsChangeList> current(&head);
    for (uint32_t generation = 0; current && current->IsDirty() == S_OK; ++generation) {
        // If generation 0 passed on 10 changes, the limit becomes 100,000 + 1,000 * 10 = 110,000
        // for the whole run, those 10 included.
        if (generation == 1) allowedChanges += kChangesPerCommittedChange * m_CascadedChanges;
        // Generation 256 may still cascade; if the list derived from it is dirty too, the cascade
        // fails.
        if (generation > kMaxGenerations || m_CascadedChanges > allowedChanges) {
            HWS_TRACE(kTraceError, "the experts' changes do not come to an end");
            return E_FAIL;
        }

        Ref<IhwsChangeList> next;
        HWS_RETURN_IF_FAILED(current->CascadeChanges(this, next.put()));
        if (next) (generation == 0 ? composite : *current).AppendChanges(next.get());
        current = std::move(next);
    }
    return S_OK;
}

// Gathers what one expert call changed, in order. If the expert writes A, a client's task then
// writes B and the expert goes on with C, WriteMeanwhile has put A in m_ExpertsSoFar and B in
// m_WritesMeanwhile, and C is collected here: the list gets A and C, both under the expert's
// source.
HRESULT ChwsCfgConfiguration::CollectExpertChanges(const _hwsChangeSource& source, IhwsChangeList& list) {
    std::unique_lock lock(m_MeanwhileMutex);
    // Waiting gives up the mutex, so that writes under way can finish. Collecting earlier could
    // take part of a client's write for the expert's.
    m_MeanwhileEnded.wait(lock, [&] { return m_WritingMeanwhile == 0; });
    Ref<IhwsChangeList> changes;
    HWS_RETURN_IF_FAILED(m_Journal.Collect(changes));
    auto earlier = std::exchange(m_ExpertsSoFar, {});
    earlier.push_back(std::move(changes));
    for (const auto& part : earlier) {
        part->SetSource(source);
        HWS_RETURN_IF_FAILED(list.AppendChanges(part.get()));
    }
    return S_OK;
}

HRESULT ChwsCfgConfiguration::CollectBetweenWrites(Ref<IhwsChangeList>& changes) {
    std::unique_lock lock(m_MeanwhileMutex);
    m_MeanwhileEnded.wait(lock, [&] { return m_WritingMeanwhile == 0; });
    return m_Journal.Collect(changes);
}

HRESULT ChwsCfgConfiguration::RevertExpertChanges(const _hwsChangeSource& source, IhwsChangeList& list) {
    std::unique_lock lock(m_MeanwhileMutex);
    m_MeanwhileEnded.wait(lock, [&] { return m_WritingMeanwhile == 0; });
    // Parts set aside before a client's write have already been collected from the journal, so
    // they are reported in `list` before the journal is reverted.
    for (const auto& part : std::exchange(m_ExpertsSoFar, {})) {
        part->SetSource(source);
        HWS_RETURN_IF_FAILED(list.AppendChanges(part.get()));
    }
    return m_Journal.Revert();
}

void ChwsCfgConfiguration::StartWritesMeanwhile() {
    const std::lock_guard lock(m_MeanwhileMutex);
    m_TakesWritesMeanwhile = true;
}

std::vector<Ref<IhwsChangeList>> ChwsCfgConfiguration::StopWritesMeanwhile() {
    std::unique_lock lock(m_MeanwhileMutex);
    // The wait comes first: a write under way adds its list to m_WritesMeanwhile only as it ends.
    m_MeanwhileEnded.wait(lock, [&] { return m_WritingMeanwhile == 0; });
    m_TakesWritesMeanwhile = false;
    m_ExpertsSoFar.clear();
    return std::exchange(m_WritesMeanwhile, {});
}

// The write runs with nothing held: its hooks may wait for a task that writes meanwhile too.
HRESULT ChwsCfgConfiguration::WriteMeanwhile(FunctionRef<HRESULT> write) {
    bool taken = false;
    {
        const std::lock_guard lock(m_MeanwhileMutex);
        if (m_TakesWritesMeanwhile) {
            Ref<IhwsChangeList> before;
            // What the journal holds at this point was there before this write, and is kept apart
            // so as not to be taken for part of it.
            HWS_RETURN_IF_FAILED(m_Journal.Collect(before));
            if (before->IsDirty() == S_OK) m_ExpertsSoFar.push_back(std::move(before));
            ++m_WritingMeanwhile;
            taken = true;
        }
    }
    if (!taken) return write();

    // Runs after the lock below is released, since it is declared earlier, and also if the write
    // throws. The count falls only once the written list is in place, so a waiting collector finds
    // it.
    const ScopeExit ended([&] {
        const std::lock_guard lock(m_MeanwhileMutex);
        if (--m_WritingMeanwhile == 0) m_MeanwhileEnded.notify_all();
    });
    const HRESULT result = write();
    const std::lock_guard lock(m_MeanwhileMutex);
    Ref<IhwsChangeList> written;
    HWS_RETURN_IF_FAILED(m_Journal.Collect(written));
    if (written->IsDirty() == S_OK) m_WritesMeanwhile.push_back(std::move(written));
    return result;
}

// The client's writes from other tasks that came in meanwhile are cascaded in turn, each as a list of the client's own,
// and nested in `head` for the observers.
HRESULT ChwsCfgConfiguration::CascadeWithWritesMeanwhile(IhwsChangeList& head, IhwsChangeList& composite) {
    HWS_RETURN_IF_FAILED(CascadeToFixedPoint(head, composite));
    for (;;) {
        std::vector<Ref<IhwsChangeList>> meanwhile;
        {
            std::unique_lock lock(m_MeanwhileMutex);
            m_MeanwhileEnded.wait(lock, [&] { return m_WritingMeanwhile == 0; });
            meanwhile = std::exchange(m_WritesMeanwhile, {});
            m_ExpertsSoFar.clear();
            // Tested and switched off under one lock, so no write can slip in after the last look
            // and miss its cascade.
            if (meanwhile.empty()) {
                m_TakesWritesMeanwhile = false;
                return S_OK;
            }
        }
        for (const auto& written : meanwhile) {
            HWS_RETURN_IF_FAILED(CascadeToFixedPoint(*written, composite));
            HWS_RETURN_IF_FAILED(head.AppendChanges(written.get()));
        }
    }
}
