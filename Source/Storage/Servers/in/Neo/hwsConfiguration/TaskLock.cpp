#include "Servers/in/Neo/hwsConfiguration/TaskLock.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

namespace {

zo::bsl::osdep::ThreadId Key(zo::bsl::osdep::ThreadId task) {
    return task;
}

template <typename Value>
zo::bsl::osdep::ThreadId Key(const std::pair<const zo::bsl::osdep::ThreadId, Value>& note) {
    return note.first;
}

}  // namespace

ChwsCfgTransactionLock::ChwsCfgTransactionLock(std::function<void()> revert, uint32_t periodMilliseconds)
    : m_Revert(std::move(revert)), m_PeriodMilliseconds(periodMilliseconds) {}

HRESULT ChwsCfgTransactionLock::Lock() {
    const Task self = Task::getCurrent();
    StateLock state(m_StateMutex);
    if (TellIfRevoked(self)) return HWS_E_TRANSACTION_REVOKED;
    if (!Acquire(state, self)) return S_OK;

    // Reverting takes g_DBGuard, which must not be waited for with the state locked.
    const ChwsCfgTransactionGuard guard(*this);
    state.unlock();
    m_Revert();
    return S_OK;
}

HRESULT ChwsCfgTransactionLock::Unlock() {
    if (IsInOperation()) return S_OK;

    const Task self = Task::getCurrent();
    const std::lock_guard state(m_StateMutex);
    if (TellIfRevoked(self)) return HWS_E_TRANSACTION_REVOKED;
    if (m_Owner == self || (IsInternalTask(self) && GuardCount(m_Owner) == 0)) Free(self);
    return S_OK;
}

void ChwsCfgTransactionLock::RegisterInternalTask(Task task) {
    MakeKnown(task);
    const std::lock_guard state(m_StateMutex);
    m_InternalTasks.insert(task);
    ForgetEndedTasks();
}

// The kernel can only tell whether a host's thread still exists once the thread has asked that about itself.
void ChwsCfgTransactionLock::MakeKnown(Task task) {
    if (task.isCurrent() && !task.exists()) throw std::bad_alloc();
}

// Task ids are never reused, so a task that has ended is never asked about again.
void ChwsCfgTransactionLock::ForgetEndedTasks() {
    if (m_InternalTasks.size() + m_RevokedTasks.size() < m_NotesBeforeForgetting) return;
    const auto ended = [](const auto& note) { return !Key(note).exists(); };
    for (auto note = m_InternalTasks.begin(); note != m_InternalTasks.end();) {
        note = ended(*note) ? m_InternalTasks.erase(note) : std::next(note);
    }
    for (auto note = m_RevokedTasks.begin(); note != m_RevokedTasks.end();) {
        note = ended(*note) ? m_RevokedTasks.erase(note) : std::next(note);
    }
    m_NotesBeforeForgetting = std::max(kFewestNotesToForget, 2 * (m_InternalTasks.size() + m_RevokedTasks.size()));
}

bool ChwsCfgTransactionLock::IsInternalTask(Task task) const {
    const std::lock_guard state(m_StateMutex);
    return m_InternalTasks.count(task) != 0;
}

// No operation can get ahead of this: a new one has no claim yet, and one that waits cannot revoke a guarded owner.
std::unique_lock<zo::bsl::Mutex> ChwsCfgTransactionLock::TryExcludeOperations() {
    const ChwsCfgTransactionGuard guard(*this);
    const std::lock_guard claims(m_ClaimMutex);
    return IsClaimed() ? std::unique_lock<zo::bsl::Mutex>() : ExcludeOperations();
}

bool ChwsCfgTransactionLock::IsClaimed() const {
    const std::lock_guard state(m_StateMutex);
    return m_Claims != 0 && !m_Owner.isCurrent();
}

bool ChwsCfgTransactionLock::Acquire(StateLock& state, Task task) {
    const bool internal = IsInternalTask(task);
    bool revoked = false;
    if (m_Owner != task) {
        MakeKnown(task);  // in case it is revoked
        revoked = !AwaitRelease(state, internal);
        if (revoked) RevokeOwner();
        m_Released.reset();
        m_Owner = task;
        m_LockCalls = 0;
        ++m_Tenure;
    }
    if (!internal) ++m_LockCalls;
    return revoked;
}

// False: the owner has been idle for a whole period, and has no Lock call left to its credit.
bool ChwsCfgTransactionLock::AwaitRelease(StateLock& state, bool mayRevoke) {
    while (m_Owner != Task()) {
        const uint32_t tenure = m_Tenure;
        state.unlock();
        if (mayRevoke) {
            m_Released.wait(m_PeriodMilliseconds);
        } else {
            m_Released.wait();
        }
        state.lock();

        if (!mayRevoke || m_Tenure != tenure) continue;
        if (m_LockCalls != 0) {
            --m_LockCalls;
        } else if (GuardCount(m_Owner) == 0) {
            return false;
        }
    }
    return true;
}

void ChwsCfgTransactionLock::RevokeOwner() {
    Revocation revocation;
    revocation.tenure = m_Tenure;
    m_RevokedTasks[m_Owner] = revocation;
    ForgetEndedTasks();
}

void ChwsCfgTransactionLock::Free(Task task) {
    if (IsInternalTask(task)) {
        for (auto revoked = m_RevokedTasks.begin(); revoked != m_RevokedTasks.end();) {
            revoked->second.over = true;
            revoked = revoked->second.told ? m_RevokedTasks.erase(revoked) : std::next(revoked);
        }
    }
    m_Owner = Task();
    ++m_Tenure;
    m_Released.set();
}

bool ChwsCfgTransactionLock::TellIfRevoked(Task task) {
    const auto revoked = m_RevokedTasks.find(task);
    if (revoked == m_RevokedTasks.end() || IsInternalTask(task)) return false;

    revoked->second.told = true;
    if (revoked->second.over) m_RevokedTasks.erase(revoked);
    return true;
}

size_t ChwsCfgTransactionLock::GuardCount(Task task) const {
    return std::count(m_GuardedTasks.begin(), m_GuardedTasks.end(), task);
}

ChwsCfgTransactionGuard::ChwsCfgTransactionGuard(ChwsCfgTransactionLock& lock) : m_Lock(lock) {
    const std::lock_guard state(m_Lock.m_StateMutex);
    m_Lock.m_GuardedTasks.push_back(zo::bsl::osdep::ThreadId::getCurrent());
}

ChwsCfgTransactionGuard::~ChwsCfgTransactionGuard() {
    const std::lock_guard state(m_Lock.m_StateMutex);
    auto& tasks = m_Lock.m_GuardedTasks;
    tasks.erase(std::find(tasks.begin(), tasks.end(), zo::bsl::osdep::ThreadId::getCurrent()));
}

ChwsCfgTransactionLock::XUnguarded::XUnguarded(ChwsCfgTransactionLock& lock) : m_Lock(lock) {
    const Task self = Task::getCurrent();
    const std::lock_guard state(m_Lock.m_StateMutex);
    auto& tasks = m_Lock.m_GuardedTasks;
    const auto guard = std::find(tasks.begin(), tasks.end(), self);
    if (guard == tasks.end() || m_Lock.IsInOperation()) return;

    tasks.erase(guard);
    m_IsLifted = true;
    m_WasOwner = m_Lock.m_Owner == self;
    m_Tenure = m_Lock.m_Tenure;
}

ChwsCfgTransactionLock::XUnguarded::~XUnguarded() {
    Restore();
}

ChwsCfgTransactionLock::XUnguarded::Loss ChwsCfgTransactionLock::XUnguarded::Restore() {
    if (!m_IsLifted) return Loss::kNone;
    m_IsLifted = false;
    const Task self = Task::getCurrent();
    const std::lock_guard state(m_Lock.m_StateMutex);
    m_Lock.m_GuardedTasks.push_back(self);
    if (!m_WasOwner || m_Lock.m_Tenure == m_Tenure) return Loss::kNone;
    const auto revoked = m_Lock.m_RevokedTasks.find(self);
    return revoked != m_Lock.m_RevokedTasks.end() && revoked->second.tenure == m_Tenure ? Loss::kRevoked
                                                                                        : Loss::kUnlocked;
}

ChwsCfgTransactionLock::XClaim::XClaim(ChwsCfgTransactionLock& lock) : m_Lock(lock) {
    const std::lock_guard claims(m_Lock.m_ClaimMutex);
    ++m_Lock.m_Claims;
}

ChwsCfgTransactionLock::XClaim::XClaim(ChwsCfgTransactionLock& lock, std::try_to_lock_t) : m_Lock(lock) {
    const std::lock_guard claims(m_Lock.m_ClaimMutex);
    m_IsGranted = !m_Lock.IsClaimed();
    if (m_IsGranted) ++m_Lock.m_Claims;
}

ChwsCfgTransactionLock::XClaim::~XClaim() {
    if (m_IsGranted) --m_Lock.m_Claims;
}

ChwsCfgTransactionLock::XOperation::XOperation(ChwsCfgTransactionLock& lock)
    : m_Lock(lock), m_Claim(lock), m_Guard(lock) {
    {
        StateLock state(m_Lock.m_StateMutex);
        m_Lock.Acquire(state, Task::getCurrent());
    }
    m_Exclusion = m_Lock.ExcludeOperations();
}

ChwsCfgTransactionLock::XOperation::~XOperation() {
    m_Exclusion.unlock();

    const Task self = Task::getCurrent();
    const std::lock_guard state(m_Lock.m_StateMutex);
    if (m_Lock.GuardCount(self) == 1) m_Lock.Free(self);
}
