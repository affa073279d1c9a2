/*
 * Decides when a client's tasks may write, commit or revert, and when the client may close. Write
 * and Operate both go through Take, which gets the configuration's transaction lock first and
 * m_Mutex second, then waits until the caller may go on. Writers may run side by side and are
 * listed in m_Writers, while operations take turns, tracked by m_Depth and m_Operator. Both run
 * with m_Mutex released and signal m_Changed when done. Finish, Unlock and the Abandon methods
 * give the transaction lock back, and Close either starts the close or leaves it to the last write
 * or operation.
 */
#include "Servers/in/Neo/hwsInProcessClientCfg/ClientState.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <utility>

#include "Common/DatabaseGuard.h"
#include "Common/ScopeExit.h"
#include "Common/Trace.h"
#include "Servers/in/Neo/hwsConfiguration/Configuration.h"

// The caller holds m_Mutex. Closing leads only to gone, and nothing follows gone. Waiters are
// woken because their conditions depend on the stage.
void ClientState::MoveTo(Stage stage) {
    [[maybe_unused]] const bool allowed =
        (m_Stage == Stage::kOpen && (stage == Stage::kOperating || stage == Stage::kClosing)) ||
        (m_Stage == Stage::kOperating && stage == Stage::kOpen) ||
        (m_Stage == Stage::kClosing && stage == Stage::kGone);
    assert(allowed);
    // The close follows the client's Lifetime: it begins once the last user has gone, and ends before it is closed.
    assert(stage != Stage::kClosing || !m_Life.IsOpen());
    assert(stage != Stage::kGone || m_Life.Current() == Lifetime::State::kClosing);
    m_Stage = stage;
    m_Changed.notify_all();
}

// The caller holds m_Mutex. In kClosing, being inside an operation or write no longer admits a
// task; only the events task and the one letting go get through.
bool ClientState::RefusesLocked() const {
    switch (m_Stage) {
        case Stage::kOpen:
        case Stage::kOperating:
            // The last user has gone, and its Release is about to close the client, or waits for the operation to end.
            return !m_Life.IsOpen() && !m_EventsTask.isCurrent() && !IsInside();
        case Stage::kClosing:
            return !m_EventsTask.isCurrent() && !m_LettingGo.isCurrent();
        case Stage::kGone:
            break;
    }
    return true;
}

bool ClientState::AdmitsAfterLastUser() const {
    const std::lock_guard lock(m_Mutex);
    return m_Stage != Stage::kGone && (m_EventsTask.isCurrent() || m_LettingGo.isCurrent() || IsInside());
}

bool ClientState::IsClosing() const {
    const std::lock_guard lock(m_Mutex);
    return m_Stage == Stage::kClosing || m_Stage == Stage::kGone || !m_Life.IsOpen();
}

// A writer counts as inside only while an operation runs; with m_Depth at 0 it is outside.
bool ClientState::IsInside() const {
    return m_Depth > 0 &&
           (IsOperator() || std::find(m_Writers.begin(), m_Writers.end(), ThreadId::getCurrent()) != m_Writers.end());
}

bool ClientState::OthersWrite() const {
    return std::any_of(m_Writers.begin(), m_Writers.end(), [](ThreadId writer) { return !writer.isCurrent(); });
}

// On S_OK the client owns the transaction lock and `lock` is held. The transaction lock is
// requested with m_Mutex free, so a wait for it does not block the client's other tasks.
template <typename Ready>
HRESULT ClientState::Take(Lock& lock, Ready ready) {
    for (;;) {
        // Such a task is refused instead of waiting for another client that may need what it
        // holds.
        const bool holdsWhatTheOwnerNeeds =
            m_Configuration.TaskLock().IsInOperation() || g_DBGuard.isLockedByCurrentThread();
        if (holdsWhatTheOwnerNeeds && m_Configuration.IsLockedByAnother(m_Client)) {
            return HWS_E_INVALID_REQUEST;
        }
        m_Configuration.GetTransactionLock(m_Client);
        lock.lock();
        m_Changed.wait(lock, [&] { return RefusesLocked() || ready(); });
        if (RefusesLocked()) {
            // The lock was taken for nothing; give it back unless the transaction is under way.
            if (!m_IsOpen && m_Configuration.OwnsTransactionLock(m_Client) && !OthersWrite() &&
                m_Stage != Stage::kOperating) {
                m_Configuration.ReleaseTransactionLock(m_Client);
            }
            return E_UNEXPECTED;
        }

        // Another task of the client may have ended the transaction meanwhile.
        if (m_Configuration.OwnsTransactionLock(m_Client)) return S_OK;
        lock.unlock();
    }
}

HRESULT ClientState::Write(FunctionRef<HRESULT> write) {
    Lock lock(m_Mutex, std::defer_lock);
    HWS_RETURN_IF_FAILED(Take(lock, [] { return true; }));
    const bool meanwhile = m_Depth > 0 && !IsOperator();
    // Counts every write but the operator's own, so that whoever noted the count can tell whether
    // others have written since.
    if (!(m_Depth > 0 && IsOperator())) ++m_OthersWrites;
    m_IsOpen = true;
    m_JoinedByObserver |= m_EventsTask.isCurrent();
    m_Writers.push_back(ThreadId::getCurrent());
    lock.unlock();

    const ScopeExit done([&] {
        lock.lock();
        // Removes one entry only: a task that writes within its own write is listed twice and
        // stays a writer until the outer write ends. The erase precedes PassCloseOnLocked, because
        // a listed writer can hold the close off.
        m_Writers.erase(std::find(m_Writers.begin(), m_Writers.end(), ThreadId::getCurrent()));
        PassCloseOnLocked();
        m_Changed.notify_all();
    });
    return meanwhile ? m_Configuration.WriteMeanwhile(write) : write();
}

HRESULT ClientState::Operate(Operation operation, FunctionRef<HRESULT> run, Outcome& outcome) {
    outcome = Outcome{};
    Lock lock(m_Mutex);
    // Answered before Take, so a task that is already inside does not wait for the operation
    // around it.
    outcome.inside = IsInside();
    if (outcome.inside) {
        switch (operation) {
            case Operation::kCommit:
                return HWS_S_COMMIT_IN_PROGRESS;
            case Operation::kRevert:
                return S_OK;
            case Operation::kRun:
                break;
        }
        return E_UNEXPECTED;
    }
    lock.unlock();

    // The operation would take the task lock and call experts under g_DBGuard, against the lock order.
    if (g_DBGuard.isLockedByCurrentThread()) {
        outcome.refused = true;
        return HWS_E_INVALID_REQUEST;
    }
    // The caller's own write does not count as another's, so an operation started within it does
    // not wait for itself.
    const HRESULT taken = Take(lock, [&] { return (m_Depth == 0 || IsOperator()) && !OthersWrite(); });
    if (Failed(taken)) {
        outcome.refused = true;
        return taken;
    }

    outcome.isFirst = !std::exchange(m_IsOpen, true);
    m_JoinedByObserver |= m_EventsTask.isCurrent();
    // Noted before m_Mutex is released, so a write that another task starts during the operation
    // raises the count above the mark.
    outcome.mark = m_OthersWrites;
    if (m_Depth++ == 0) {
        // In kClosing, the tasks that may still write may commit too, and the stage stays.
        m_Operator = ThreadId::getCurrent();
        if (m_Stage == Stage::kOpen) MoveTo(Stage::kOperating);
    }
    lock.unlock();

    HRESULT result = E_FAIL;
    {
        // Runs even if run() throws, so no operator is left behind to block later operations.
        const ScopeExit resume([&] {
            lock.lock();
            if (--m_Depth == 0) {
                m_Operator = ThreadId();
                if (m_Stage == Stage::kOperating) {
                    MoveTo(Stage::kOpen);
                } else {
                    m_Changed.notify_all();
                }
                // Comes after the return to kOpen, since only from there does a deferred close
                // move on to kClosing.
                PassCloseOnLocked();
            }
        });
        result = run();
    }
    return result;
}

// Ends the transaction only if no one else wrote since the mark. With a mark of 5 and one write by
// another task the count is 6, and the transaction stays open for that write.
void ClientState::Finish(uint64_t mark) {
    Lock lock(m_Mutex);
    if (!m_Configuration.OwnsTransactionLock(m_Client)) return;
    WaitForOthers(lock);
    if (m_OthersWrites == mark) Release(lock);
}

void ClientState::WaitForOthers(Lock& lock) {
    m_Changed.wait(lock, [&] { return (m_Depth == 0 || IsOperator()) && !OthersWrite(); });
}

// The unnamed parameter only shows that the caller must hold m_Mutex.
void ClientState::Release(Lock&) {
    m_IsOpen = false;
    m_JoinedByObserver = false;
    m_Configuration.ReleaseTransactionLock(m_Client);
}

HRESULT ClientState::Revert() {
    Outcome outcome;
    const HRESULT result = Operate(
        Operation::kRevert, [&] { return m_Configuration.WaitAndRevert(); }, outcome);
    if (!outcome.inside && !outcome.refused) Finish(outcome.mark);
    return result;
}

void ClientState::Unlock() {
    Lock lock(m_Mutex);
    if (IsInside()) return;  // from inside the operation: nothing
    WaitForOthers(lock);
    if (m_Configuration.OwnsTransactionLock(m_Client)) Release(lock);
}

void ClientState::AbandonLocked(Lock& lock) noexcept {
    // As for a Revert, the client's other tasks may write while the revert waits for another's operation; what they
    // wrote is undone in turn.
    try {
        // Goes round again when a write slipped in: a mark of 5 and a count of 6 after the revert
        // mean another revert.
        while (m_IsOpen && m_Configuration.OwnsTransactionLock(m_Client)) {
            WaitForOthers(lock);
            const uint64_t mark = m_OthersWrites;
            lock.unlock();
            m_Configuration.WaitAndRevert();
            lock.lock();
            WaitForOthers(lock);
            if (m_OthersWrites == mark) break;
        }
    } catch (...) {
        HWS_TRACE(kTraceError, "failed to revert the changes of a released client");
        // An exception from the revert arrives with the mutex released, and the steps below need
        // it.
        if (!lock.owns_lock()) lock.lock();
    }
    if (m_Configuration.OwnsTransactionLock(m_Client)) Release(lock);
    m_IsOpen = false;
}

void ClientState::Abandon() noexcept {
    Lock lock(m_Mutex);
    AbandonLocked(lock);
}

// Leaves the transaction alone if the events task has written or operated in it.
void ClientState::AbandonUnlessObserved() noexcept {
    Lock lock(m_Mutex);
    if (!m_JoinedByObserver) AbandonLocked(lock);
}

// True tells the caller to close the client now. After false, the task that ends the last write or
// operation finds out through TakeClose.
bool ClientState::Close() {
    Lock lock(m_Mutex);
    m_Changed.notify_all();  // a write that waits finds itself refused
    // The operation or write may wait for the releasing task, whether that is inside it or not: the last of them
    // closes.
    if (IsCloseHeldOffLocked()) {
        m_CloseDeferred = true;
        return false;
    }
    if (m_Stage == Stage::kOpen) MoveTo(Stage::kClosing);
    return true;
}

// An operation on any task holds the close off, but a write on the events task does not.
bool ClientState::IsCloseHeldOffLocked() const {
    return m_Depth > 0 ||
           std::any_of(m_Writers.begin(), m_Writers.end(), [&](ThreadId writer) { return writer != m_EventsTask; });
}

void ClientState::PassCloseOnLocked() {
    if (!m_CloseDeferred || IsCloseHeldOffLocked()) return;
    m_CloseDeferred = false;
    // Names the finishing task as the one that must close.
    m_Closer = ThreadId::getCurrent();
    if (m_Stage == Stage::kOpen) MoveTo(Stage::kClosing);
}

bool ClientState::TakeClose() {
    const std::lock_guard lock(m_Mutex);
    if (!m_Closer.isCurrent()) return false;
    // Cleared so that the close is claimed once; a second call answers false.
    m_Closer = ThreadId();
    return true;
}

// Lets the calling task through RefusesLocked during kClosing, until Sever clears it.
void ClientState::LetGo() {
    const std::lock_guard lock(m_Mutex);
    m_LettingGo = ThreadId::getCurrent();
}

void ClientState::Sever() {
    const std::lock_guard lock(m_Mutex);
    m_LettingGo = ThreadId();
    if (m_Stage == Stage::kClosing) MoveTo(Stage::kGone);
}

void ClientState::NoteEventsTask() {
    const std::lock_guard lock(m_Mutex);
    m_EventsTask = ThreadId::getCurrent();
}

ClientState::ThreadId ClientState::EventsTask() const {
    const std::lock_guard lock(m_Mutex);
    return m_EventsTask;
}
