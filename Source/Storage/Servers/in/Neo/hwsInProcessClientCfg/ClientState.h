// How the tasks that share a client take turns in its transaction, and what each may still do as the client closes.
// This is the one place that says who may write, when, and who is refused. When the client closes and its memory goes,
// and who may take hold of it again on the way, is its Lifetime's (Common/Lifetime.h); these stages follow it.
//
// A client holds the configuration's transaction lock from its first write to the end of its transaction, for all its
// tasks at once. Its stages:
//
//   kOpen       No operation of the client is under way.
//               Write:   any task, at once, many at a time. A write never holds a lock of the client while it runs, so
//                        an object expert's hook may wait for a task that writes through the same client.
//               Waits:   the end of the transaction (Commit, Revert, ReleaseTransactionLock) waits for the writes
//                        under way on the client's other tasks. A last Release does not, as the write may wait for it:
//                        the close is put off until the last of those writes but the events task's has returned, and
//                        that write's task closes the client.
//               Refused: once the Lifetime has left kOpen, every write or operation but of the client's events task
//                        answers E_UNEXPECTED, as in kClosing, which the last user's Release is about to enter. So in
//                        kOperating too, but for the tasks inside the operation.
//   kOperating  A Commit, Revert, expert run or import of the client is under way on one task, the operator.
//               Write:   the operator, from inside (its experts' calls on that task); and any other task of the client.
//                        Another task's write joins the operation as the client's own: a commit shows it to every
//                        expert, a run or import makes it durable with the caller's earlier changes, and the client
//                        keeps its transaction afterwards, as if the write had come after. The operation takes what an
//                        expert changed only once no such write is under way, so that write is inside it too.
//               Waits:   another task's Commit, Revert, run, import or end of the transaction, until kOpen.
//               Refused: from inside the operation (on the operator, or in a write of another task, its hooks
//                        included), Commit answers HWS_S_COMMIT_IN_PROGRESS, Revert S_OK, a run or import E_UNEXPECTED,
//                        and each, as ReleaseTransactionLock, does nothing: the client keeps the lock. A last Release
//                        meanwhile, there or on any other task, returns at once, as the operation may wait for it: the
//                        close is put off until the operation, and the writes that joined it, have ended, and the last
//                        of them closes the client. Until then
//                        a write of any task outside the operation but the events task answers E_UNEXPECTED, as the
//                        close would undo it, and so does an observer's addition on any task, as in kClosing.
//   kClosing    The last user has let go (the Lifetime's kClosing or kHandedOver). The client undoes what is open and
//               lets go of its observers.
//               Write:   only the client's events task, whose observers may be finishing, and the task that lets go of
//                        them, on which an observer's final Release runs.
//               Refused: every other write, operation or request for the client itself answers E_UNEXPECTED, and
//                        so does an observer's addition on any task, as it would never hear anything.
//   kGone       The link is severed; nothing reaches the client any more (ClientLink), and the Lifetime closes next.
//
// Transitions, each asserted: kOpen → kOperating → kOpen; kOpen → kClosing (Close, or once the operations and writes
// that put it off have returned); kClosing → kGone (Sever). Close comes only after the Lifetime has left kOpen, and
// Sever before it is closed.
//
// Once the last user has gone, a task is handed the client again only where AdmitsAfterLastUser says so: its events
// task, the task that lets go of its observers, and, while the close is put off, a task inside the operation. Any other
// gets E_UNEXPECTED.
//
// Any task writing through the client first waits for the transaction lock with none of the client's locks held. A
// task that is inside the configuration's operation, or holds g_DBGuard (a class initialiser, a host under the
// process-wide lock), while another client owns the lock would wait for ever, since that client needs what the task
// holds to commit or revert: it is refused with HWS_E_INVALID_REQUEST instead. A Commit, Revert, run or import under
// g_DBGuard answers HWS_E_INVALID_REQUEST too, whoever owns the lock, as it would call experts under g_DBGuard.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <vector>

#include "Common/FunctionRef.h"
#include "Common/Lifetime.h"
#include "hws/Guid.h"
#include "hws/Result.h"
#include "zo/bsl/Mutex.h"
#include "zo/bsl/osdep/ThreadId.h"

class ChwsCfgConfiguration;

class ClientState {
public:
    enum class Stage { kOpen, kOperating, kClosing, kGone };
    enum class Operation { kCommit, kRevert, kRun };

    ClientState(ChwsCfgConfiguration& configuration, const _GUID& client, const Lifetime& life)
        : m_Configuration(configuration), m_Client(client), m_Life(life) {}

    // Runs `write` in the client's transaction, or answers why not.
    HRESULT Write(FunctionRef<HRESULT> write);

    // What Operate tells its caller besides the result.
    struct Outcome {
        bool inside = false;   // the call came from inside the caller's own operation, and did nothing
        bool refused = false;  // the operation did not begin
        bool isFirst = false;  // the client had no transaction before
        uint64_t mark = 0;     // for Finish
    };

    // Runs `run` as the client's operation, in its transaction. From inside the caller's own operation it answers at
    // once, as the header says.
    HRESULT Operate(Operation operation, FunctionRef<HRESULT> run, Outcome& outcome);

    // Ends the transaction after an operation, unless another task wrote since `mark`: its write may have come too late
    // for the operation, so the client keeps its transaction.
    void Finish(uint64_t mark);

    // Undoes what is pending, waiting for another's operation first, and ends the transaction unless another task wrote
    // meanwhile.
    HRESULT Revert();

    // Ends the transaction and leaves what is pending alone.
    void Unlock();

    // Undoes the open transaction, if there is one, and frees the lock whatever happens. The second leaves a
    // transaction alone in which the client's observers have a share.
    void Abandon() noexcept;
    void AbandonUnlessObserved() noexcept;

    // kOpen → kClosing, unless an operation of the client, or a write on another task than its events task, is under
    // way on any task: then false, and TakeClose answers true, once, on the task whose operation or write ends last.
    bool Close();
    bool TakeClose();

    // The calling task lets go of the observers from now on.
    void LetGo();
    void Sever();

    // Whether the calling task may still take hold of the client once its last user has gone: its events task, the task
    // that lets go of its observers, and a task inside the operation that put the close off. Not in kGone.
    bool AdmitsAfterLastUser() const;

    // From kClosing on: an observer added now would hear nothing, and is refused on every task.
    bool IsClosing() const;

    // The calling task is the one that runs the client's observers.
    void NoteEventsTask();
    zo::bsl::osdep::ThreadId EventsTask() const;

private:
    using ThreadId = zo::bsl::osdep::ThreadId;
    using Lock = std::unique_lock<zo::bsl::Mutex>;

    // Under m_Mutex.
    bool RefusesLocked() const;
    bool OthersWrite() const;
    bool IsOperator() const { return m_Operator.isCurrent(); }

    // The calling task is in the operation: the operator, or another task from inside a write that joined it, which
    // the operation waits for.
    bool IsInside() const;
    void MoveTo(Stage stage);

    // Whether a close would have to wait for an operation or a write, and so is put off; once it need not, the calling
    // task is to close.
    bool IsCloseHeldOffLocked() const;
    void PassCloseOnLocked();

    // Waits for the transaction lock, and then until `ready` with m_Mutex held, and starts over if the lock has gone
    // meanwhile. Fails without the lock as the header says.
    template <typename Ready>
    HRESULT Take(Lock& lock, Ready ready);

    // Waits until no other task writes or operates.
    void WaitForOthers(Lock& lock);
    void Release(Lock& lock);
    void AbandonLocked(Lock& lock) noexcept;

    ChwsCfgConfiguration& m_Configuration;
    const _GUID m_Client;
    const Lifetime& m_Life;

    mutable zo::bsl::Mutex m_Mutex;  // never held while waiting for the transaction lock or calling out
    std::condition_variable_any m_Changed;
    Stage m_Stage = Stage::kOpen;
    ThreadId m_Operator;              // in kOperating
    ThreadId m_Closer;                // the task that closes, once a close that was put off may go on
    ThreadId m_EventsTask;            // once the observers have been told anything
    ThreadId m_LettingGo;             // in kClosing, once observers are being let go of
    std::vector<ThreadId> m_Writers;  // under way
    uint64_t m_OthersWrites = 0;      // writes begun by tasks other than the operator
    bool m_IsOpen = false;            // the client owns the lock for a transaction
    bool m_JoinedByObserver = false;
    bool m_CloseDeferred = false;
    uint32_t m_Depth = 0;  // of operations on the operator
};
