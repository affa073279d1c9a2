// How a store or a client holds its observer manager.
#pragma once

#include <atomic>
#include <cstdint>

#include "Common/hwsObserverManager.h"
#include "zo/bsl/Mutex.h"

// What the registrar says that a queue of lists may hold, or the default when it does not say.
size_t ObserverQueueSize(IUnknown* registrar);

// Makes the manager at the first registration, and waits for each registration and removal to take effect. Before the
// first registration, removing and queueing do nothing and answer S_OK.
//
// Any task may call, whatever locks it holds. Adding an observer waits for the events task only while that calls out to
// nobody; removing one waits a second at the most. A notifier's addition waits for nothing, and its removal only for a
// call to that notifier that is under way.
class ObserverManagerOwner {
public:
    ObserverManagerOwner() = default;
    ~ObserverManagerOwner() { Stop(); }
    ObserverManagerOwner(const ObserverManagerOwner&) = delete;
    ObserverManagerOwner& operator=(const ObserverManagerOwner&) = delete;

    // These answer S_OK whatever the manager answers, and E_UNEXPECTED once Stop has begun: the addition would never
    // hear anything.
    HRESULT AddObserver(uint32_t mask, const _GUID& classFilter, IhwsStorageObserver* observer);
    HRESULT AddNotifier(IhwsChangeListNotifier* notifier);
    HRESULT RemoveNotifier(IhwsChangeListNotifier* notifier);

    // Waits for a second at most, and answers what the manager answers.
    HRESULT RemoveObserver(IhwsStorageObserver* observer);

    // Queues the list for the notifiers, if there are any, and then for `target`; see
    // ChwsObserverManager::QueueChanges. It never waits for a delivery.
    HRESULT QueueChanges(IhwsChangeList* changes, IhwsChangeNotify* target);

    // For an owner whose last reference goes under a lock that the events task may need. Without that task, or without
    // the memory to ask it, the reference is given up at once.
    void ReleaseOnEventsTask(Ref<IhwsChangeNotify> owner) noexcept;

    // For the manager that is yet to be made; see ChwsObserverManager's constructor.
    void SetQueueSize(size_t bytes) { m_QueueSize = bytes; }

    bool HasManager() const { return m_Manager != nullptr; }

    // For an owner whose last Release has the lists queued before it delivered first. Whether the caller may wait for
    // that: not under g_DBGuard, which the events task needs, nor on any events task, this one's or another's, since
    // the observers that this one calls may wait for the caller's task in turn, nor while an XNoDeliveryWaits of the
    // caller's lives. Whether the caller is this events task; whether a list waits; and the wait, for a caller that
    // may. Without the memory for the wait, the lists are dropped with the manager.
    static bool MayAwaitDelivery();

    // While it lives, its task holds a lock that observers may need to finish, and so waits for no delivery: a
    // commit, expert run or import, which calls experts under the task lock and the caller's transaction.
    class XNoDeliveryWaits {
    public:
        XNoDeliveryWaits();
        ~XNoDeliveryWaits();
        XNoDeliveryWaits(const XNoDeliveryWaits&) = delete;
        XNoDeliveryWaits& operator=(const XNoDeliveryWaits&) = delete;
    };
    bool IsEventsTask() const;
    bool HasUndelivered() const;
    void DeliverQueued() noexcept;

    // For the IhwsChangeNotify that was given to QueueChanges, which is called only while there is a manager.
    ChwsObserverManager& Manager() const { return *m_Manager; }

    // Destroys the manager. The owner's destructor calls it, with no lock held, before it gives up what the objects in
    // the queued lists depend on. It may run on the events task.
    void Stop();

private:
    // Null once Stop has begun.
    ChwsObserverManager* EnsureManager();

    zo::bsl::Mutex m_CreationMutex;
    bool m_IsStopping = false;  // under m_CreationMutex
    std::atomic<size_t> m_QueueSize{hwsDefaultObserverQueueSize};
    std::atomic<ChwsObserverManager*> m_Manager{nullptr};  // owned
};
