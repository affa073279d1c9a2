#pragma once

#include <vector>

#include "hws/Ref.h"
#include "hws/Storage.h"

// A commit or an expert run makes its changes durable step by step. The journal remembers the steps, so that they can
// all be undone until the last one is through.
//
// Undoing them has to be written too. When that fails, as on a full disk, the store shows the undone state all the
// same, and the next step that is written takes it along. The steps are kept until then, because reverting the store
// would bring them back.
//
// Its caller holds the task lock for an operation, or keeps operations out.
class CommitJournal {
public:
    // The store, which may be null, must stay alive until the next call. A rollback that is not written yet gets a last
    // try on the store before.
    void MoveTo(IhwsStorage* storage);

    // Makes the store's open transaction durable as the next step, and hands out its list.
    HRESULT Collect(Ref<IhwsChangeList>& changes);

    // Applies a dirty list to the store as the next step. A failure changes nothing.
    HRESULT Apply(IhwsChangeList& changes);

    // The steps so far will not be undone.
    void Keep();

    // Makes the removals final, and keeps the steps. After a failure they can still be undone.
    HRESULT Finish();

    // Drops the store's open transaction.
    HRESULT Revert();

    // The same, and undoes the steps, newest first. No reader sees a state in between.
    void RollBack() noexcept;

private:
    template <typename Step>
    HRESULT TakeStep(Step step);
    HRESULT UndoSteps();

    IhwsStorage* m_Storage = nullptr;
    std::vector<Ref<IhwsChangeList>> m_Steps;
    bool m_RollbackUnwritten = false;
};
