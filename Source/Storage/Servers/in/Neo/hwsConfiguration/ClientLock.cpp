#include "Servers/in/Neo/hwsConfiguration/ClientLock.h"

#include <mutex>

#include "Common/TaskLocal.h"

namespace {

// The lock that the calling task took last, and for which of its owners. A task can wait for the lock only once it has
// let go of the one it took before, so the last one is all it may hold.
HWS_TASK_LOCAL const ClientLock* t_Lock = nullptr;
HWS_TASK_LOCAL uint64_t t_Tenure = 0;

}  // namespace

void ClientLock::Acquire(const _GUID& client) {
    std::unique_lock lock(m_Mutex);

    // A loop, because another task of this client may give the lock back before this one has woken.
    while (m_Owner != GUID_NULL && m_Owner != client) {
        zo::bsl::osdep::Event turn(false, false);
        m_Waiters.push_back({client, &turn});
        lock.unlock();
        turn.wait();
        lock.lock();
    }
    if (m_Owner == GUID_NULL) {
        m_Owner = client;
        ++m_Tenure;
    }
    t_Lock = this;
    t_Tenure = m_Tenure;
}

void ClientLock::Release(const _GUID& client) {
    const std::lock_guard lock(m_Mutex);
    if (m_Owner != client) return;

    m_Owner = GUID_NULL;
    for (auto waiter = m_Waiters.begin(); waiter != m_Waiters.end();) {
        if (m_Owner == GUID_NULL) {
            m_Owner = waiter->client;
            ++m_Tenure;
        }
        if (waiter->client == m_Owner) {
            waiter->turn->set();
            waiter = m_Waiters.erase(waiter);
        } else {
            ++waiter;
        }
    }
}

bool ClientLock::IsOwner(const _GUID& client) const {
    const std::lock_guard lock(m_Mutex);
    return m_Owner == client;
}

bool ClientLock::IsOwnedByAnother(const _GUID& client) const {
    const std::lock_guard lock(m_Mutex);
    return m_Owner != GUID_NULL && m_Owner != client;
}

size_t ClientLock::WaiterCount() const {
    const std::lock_guard lock(m_Mutex);
    return m_Waiters.size();
}

bool ClientLock::IsHeldByCurrentTask() const {
    const std::lock_guard lock(m_Mutex);
    return t_Lock == this && m_Owner != GUID_NULL && m_Tenure == t_Tenure;
}
