#pragma once

#include <cstdint>
#include <list>

#include "hws/Guid.h"
#include "zo/bsl/Mutex.h"
#include "zo/bsl/osdep/Event.h"

// The transaction lock. Its owner is a client's id, not a task: all the tasks of a client hold it together, and any of
// them may release it. It passes straight to the client that has waited longest, so nobody can jump the queue.
class ClientLock {
public:
    // The owner passes at once. There is no nesting.
    void Acquire(const _GUID& client);

    // Does nothing for anyone but the owner.
    void Release(const _GUID& client);

    bool IsOwner(const _GUID& client) const;

    // Whether a client other than this one owns the lock.
    bool IsOwnedByAnother(const _GUID& client) const;

    // How many calls of Acquire are waiting.
    size_t WaiterCount() const;

    // Whether the calling task took the lock for its owner since that owner has had it: the task is in the owner's
    // transaction, and a wait of its own for somebody who wants the lock could last for ever. A task that took it for
    // an earlier transaction, even of the same client, holds nothing.
    bool IsHeldByCurrentTask() const;

private:
    struct Waiter {
        _GUID client;
        zo::bsl::osdep::Event* turn;
    };

    mutable zo::bsl::Mutex m_Mutex;
    _GUID m_Owner = GUID_NULL;
    uint64_t m_Tenure = 0;        // counts the owners, so that each transaction is told from the one before
    std::list<Waiter> m_Waiters;  // oldest first
};
