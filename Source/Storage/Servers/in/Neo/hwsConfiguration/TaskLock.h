// The lock that keeps the tasks which change a configuration from the inside out of one another's way.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "Common/hwsObserverManagerOwner.h"
#include "hws/Result.h"
#include "zo/bsl/Mutex.h"
#include "zo/bsl/osdep/Event.h"
#include "zo/bsl/osdep/ThreadId.h"

// One task at a time owns it: for a whole commit, expert run or import, or from its first change through an expert's
// proxy until it commits or reverts there. The owner may lock again and again; one Unlock frees it.
//
// A task that has once run such an operation is internal until it ends. Other tasks wait as long as it takes. An
// internal one waits in periods, each of which uses up one Lock call of a non-internal owner, and takes the lock away
// once none is left. An owner is never revoked while it holds a ChwsCfgTransactionGuard, unless an XUnguarded lifts
// that.
//
// The lock keeps a note of each internal task and of each revoked one that has not yet been told. Notes of tasks that
// have ended are dropped whenever the notes have doubled since the last time, so a host that makes a task for each
// request keeps at most about twice the notes of the tasks that are alive.
//
// Any task may call, and acts for itself. Nothing is called with the lock's own state locked but the kernel's test
// whether a task still exists.
class ChwsCfgTransactionLock {
public:
    class XClaim;
    class XOperation;
    class XUnguarded;

    static constexpr uint32_t kPeriodMilliseconds = 1000;

    // `revert` drops the open transaction after Lock has revoked an owner.
    explicit ChwsCfgTransactionLock(std::function<void()> revert, uint32_t periodMilliseconds = kPeriodMilliseconds);

    // Both answer HWS_E_TRANSACTION_REVOKED to a non-internal task that was revoked, until an internal one unlocks, and
    // at least once in any case: a task that comes back only after that still learns that its changes were taken.
    // Unlock leaves the lock with an operation, the caller's own included. Apart from that, an internal task frees it
    // from any owner that holds no guard.
    HRESULT Lock();
    HRESULT Unlock();

    // For the calling task. A failure to allocate is thrown, by Lock too.
    void RegisterInternalTask(zo::bsl::osdep::ThreadId task);
    bool IsInternalTask(zo::bsl::osdep::ThreadId task) const;

    // Whether the calling task is inside an XOperation.
    bool IsInOperation() const { return m_OperationMutex.isLockedByCurrentThread(); }

    // Waits for the operation under way and keeps the next from starting, without asking for the lock.
    [[nodiscard]] std::unique_lock<zo::bsl::Mutex> ExcludeOperations() { return std::unique_lock(m_OperationMutex); }

    // The same, but it holds nothing if an XClaim is in the way. Not to be called inside an operation.
    [[nodiscard]] std::unique_lock<zo::bsl::Mutex> TryExcludeOperations();

private:
    friend class ChwsCfgTransactionGuard;
    using Task = zo::bsl::osdep::ThreadId;
    using StateLock = std::unique_lock<zo::bsl::Mutex>;

    bool IsClaimed() const;

    // The caller holds m_StateMutex. Acquire answers whether it revoked an owner.
    bool Acquire(StateLock& state, Task task);
    bool AwaitRelease(StateLock& state, bool mayRevoke);
    void RevokeOwner();
    void Free(Task task);
    bool TellIfRevoked(Task task);
    size_t GuardCount(Task task) const;
    void ForgetEndedTasks();
    static void MakeKnown(Task task);

    const std::function<void()> m_Revert;
    const uint32_t m_PeriodMilliseconds;

    zo::bsl::Mutex m_ClaimMutex;  // no claim is added without it; taken before the other two
    std::atomic<uint32_t> m_Claims{0};
    zo::bsl::Mutex m_OperationMutex;
    zo::bsl::osdep::Event m_Released{true, true};  // set exactly while there is no owner

    mutable zo::bsl::Mutex m_StateMutex;
    Task m_Owner;
    uint32_t m_Tenure = 0;  // counts the changes of owner
    uint32_t m_LockCalls = 0;
    std::set<Task> m_InternalTasks;
    struct Revocation {
        bool told = false;
        bool over = false;    // an internal task has unlocked since
        uint32_t tenure = 0;  // the one that it lost
    };
    std::map<Task, Revocation> m_RevokedTasks;
    std::vector<Task> m_GuardedTasks;  // once for each guard
    size_t m_NotesBeforeForgetting = kFewestNotesToForget;

    static constexpr size_t kFewestNotesToForget = 64;
};

// Brackets one operation of a proxy, during which the task cannot be revoked. It never waits:
//
//     const ChwsCfgTransactionGuard guard(lock);
//     HWS_RETURN_IF_FAILED(lock.Lock());
class ChwsCfgTransactionGuard {
public:
    explicit ChwsCfgTransactionGuard(ChwsCfgTransactionLock& lock);
    ~ChwsCfgTransactionGuard();
    ChwsCfgTransactionGuard(const ChwsCfgTransactionGuard&) = delete;
    ChwsCfgTransactionGuard& operator=(const ChwsCfgTransactionGuard&) = delete;

private:
    ChwsCfgTransactionLock& m_Lock;
};

// Lifts the calling task's guard while plug-in code runs inside its operation, since that code may wait for a task that
// can only go on once this one has been revoked. What the operation has changed is done by then: once the task has
// lost the lock, its changes belong to whoever took it. Does nothing inside an operation, which is never revoked,
// whether or not the task has run one before.
class ChwsCfgTransactionLock::XUnguarded {
public:
    explicit XUnguarded(ChwsCfgTransactionLock& lock);
    ~XUnguarded();
    XUnguarded(const XUnguarded&) = delete;
    XUnguarded& operator=(const XUnguarded&) = delete;

    // Puts the guard back now, and tells whether the task owned the lock when the guard was lifted and lost it since.
    enum class Loss { kNone, kUnlocked, kRevoked };
    Loss Restore();

private:
    ChwsCfgTransactionLock& m_Lock;
    bool m_IsLifted = false;
    bool m_WasOwner = false;
    uint32_t m_Tenure = 0;
};

// Marks an operation as under way, from before it waits for the lock. That is in the way of every task but the owner
// whom the operation is waiting for, who must still be able to end its transaction. Not to be made inside an operation.
class ChwsCfgTransactionLock::XClaim {
public:
    explicit XClaim(ChwsCfgTransactionLock& lock);

    // Claims nothing, and is false, if another claim is in the way.
    XClaim(ChwsCfgTransactionLock& lock, std::try_to_lock_t);
    ~XClaim();
    XClaim(const XClaim&) = delete;
    XClaim& operator=(const XClaim&) = delete;

    explicit operator bool() const { return m_IsGranted; }

private:
    ChwsCfgTransactionLock& m_Lock;
    bool m_IsGranted = true;
};

// Owns the lock for one commit, expert run, upgrade or import. If it has to revoke an owner, that one's changes stay in
// the open transaction, since they cannot be told from those that the operation is there to commit.
//
// Inside a guard it leaves the unlocking to the guard's holder.
class ChwsCfgTransactionLock::XOperation {
public:
    explicit XOperation(ChwsCfgTransactionLock& lock);
    ~XOperation();

private:
    ChwsCfgTransactionLock& m_Lock;
    const ObserverManagerOwner::XNoDeliveryWaits m_NoDeliveryWaits;  // It calls experts, whose observers may write.
    const XClaim m_Claim;
    const ChwsCfgTransactionGuard m_Guard;
    std::unique_lock<zo::bsl::Mutex> m_Exclusion;
};
