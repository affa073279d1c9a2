#include "Servers/in/Neo/hwsConfiguration/CommitJournal.h"

#include <mutex>
#include <utility>

#include "Common/DatabaseGuard.h"
#include "Common/Trace.h"

void CommitJournal::MoveTo(IhwsStorage* storage) {
    if (m_RollbackUnwritten) RollBack();
    m_RollbackUnwritten = false;
    m_Steps.clear();
    m_Storage = storage;
}

template <typename Step>
HRESULT CommitJournal::TakeStep(Step step) {
    Ref<IhwsAtomicCommit> store;
    HWS_RETURN_IF_FAILED(Query(m_Storage, store));

    // Once the step is durable, noting it must not fail.
    if (m_Steps.size() == m_Steps.capacity()) m_Steps.reserve(2 * m_Steps.size() + 1);

    Ref<IhwsChangeList> changes;
    const HRESULT result = step(*store, changes);
    HWS_RETURN_IF_FAILED(result);
    if (std::exchange(m_RollbackUnwritten, false)) m_Steps.clear();
    if (changes->IsDirty() == S_OK) m_Steps.push_back(std::move(changes));
    return result;
}

HRESULT CommitJournal::Collect(Ref<IhwsChangeList>& changes) {
    return TakeStep([&](IhwsAtomicCommit& store, Ref<IhwsChangeList>& taken) {
        const HRESULT result = store.CommitChanges(nullptr, taken.put());
        changes = taken;
        return result;
    });
}

HRESULT CommitJournal::Apply(IhwsChangeList& changes) {
    return TakeStep([&](IhwsAtomicCommit& store, Ref<IhwsChangeList>& taken) {
        taken = Ref<IhwsChangeList>(&changes);
        return store.CommitChanges(&changes, nullptr);
    });
}

void CommitJournal::Keep() {
    if (!m_RollbackUnwritten) m_Steps.clear();
}

HRESULT CommitJournal::Finish() {
    Ref<IhwsAtomicCommit> store;
    HWS_RETURN_IF_FAILED(Query(m_Storage, store));
    HWS_RETURN_IF_FAILED(store->FinalizeChanges());
    Keep();
    return S_OK;
}

HRESULT CommitJournal::Revert() {
    if (!m_RollbackUnwritten) return m_Storage->Revert();
    RollBack();
    return S_OK;
}

void CommitJournal::RollBack() noexcept {
    const std::lock_guard lock(g_DBGuard);
    try {
        m_Storage->Revert();
        if (m_Steps.empty()) return;

        m_RollbackUnwritten = true;
        if (Succeeded(UndoSteps()) && Succeeded(m_Storage->Commit(hwsCommitWithoutNotifying, nullptr))) {
            m_RollbackUnwritten = false;
            m_Steps.clear();
            return;
        }
    } catch (...) {
        m_RollbackUnwritten = !m_Steps.empty();
    }
    HWS_TRACE(kTraceError, "failed to write the rollback of a refused commit");
}

HRESULT CommitJournal::UndoSteps() {
    Ref<IhwsChangeTarget> target;
    HWS_RETURN_IF_FAILED(Query(m_Storage, target));
    for (auto step = m_Steps.rbegin(); step != m_Steps.rend(); ++step) {
        HWS_RETURN_IF_FAILED((*step)->RevertChanges(target.get()));
    }
    return S_OK;
}
