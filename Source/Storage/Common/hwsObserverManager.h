// The observers and notifiers of one store or client, and the task that tells them of committed changes.
#pragma once

#include <cstdint>
#include <memory>

#include "hws/ChangeList.h"
#include "hws/Observers.h"
#include "hws/Ref.h"
#include "hws/Registrar.h"

// Every observer's registration and removal and every change list is queued for the events task, which the first
// registration starts. Each pass of that task works off the additions, the removals, the lists for connections and the
// change lists, in that order. It calls out with no lock held, and no exception that comes back ends it. It keeps the
// change lists that it has delivered, with their targets, until it finds g_DBGuard free, or for some 20 ms, and lets go
// of them together. From the start of a pass until then it counts as delivering: nobody waits for it, since it may be
// calling out or waiting for g_DBGuard, and a target that it holds cannot be destroyed on another task meanwhile.
//
// The lists that wait for the task hold memory, and an observer that does not return would let them take all there is.
// So they may hold the queue's size at the most, counted from being queued until their delivery has returned. A list
// that finds no room, unless nothing else waits, is dropped without waiting, and in its place the observers and
// notifiers are handed a list with the source id HWS_CHANGELIST_MISSED and no changes; one such list stands for every
// list missed before the next that is delivered. A list with that source that is queued here, as a client's is by its
// store's manager, is such a mark too. The queue thus holds the queue's size, or one list if that is larger, and a
// mark. A dropped list is not undelivered: HasUndelivered and Drain count the mark in its place.
//
// Notifiers are added and taken out at once. A notifier that has been taken out is not called again; a call to it that
// is under way is waited for, by the remover's monitor, and by nobody else.
//
// Any task may queue, whatever locks it holds. A failure to allocate or to start the task is thrown, and changes
// nothing. Owners hold their manager through an ObserverManagerOwner.
class ChwsObserverManager {
public:
    // Lets a caller wait until its request has taken effect. It may outlive the manager.
    class XMonitor {
    public:
        virtual ~XMonitor() = default;
        virtual void WaitForCompletion() = 0;
    };

    // `queueSize`: how many bytes of change lists may wait for the events task, as ChwsChangeList::EstimateFootprint
    // counts them.
    explicit ChwsObserverManager(size_t queueSize = hwsDefaultObserverQueueSize);

    // Drops what is still queued, releases the observers and waits for the events task to end. On that task itself it
    // does not wait, and the task ends once the call that led here has returned. Either way nothing is left behind: the
    // last of the manager, the task and the monitors frees what they share.
    ~ChwsObserverManager();

    ChwsObserverManager(const ChwsObserverManager&) = delete;
    ChwsObserverManager& operator=(const ChwsObserverManager&) = delete;

    // `monitor` may be null. During a delivery and from any callback, waiting could be for ever: the observer is then
    // added all the same, but there is no monitor and the answer is E_FAIL.
    HRESULT AddObserver(uint32_t mask, const _GUID& classFilter, IhwsStorageObserver* observer,
                        std::unique_ptr<XMonitor>* monitor);

    // `monitor` is required. With `briefWait` it gives up after a second, and on the events task at once. The removal
    // then takes effect in the next pass.
    HRESULT RemoveObserver(IhwsStorageObserver* observer, std::unique_ptr<XMonitor>* monitor, bool briefWait);

    // `monitor` may be null; an addition needs none. On the events task AddNotifier does nothing, and RemoveNotifier
    // takes the notifier out without a monitor; both answer E_FAIL. The reference that AddNotifier takes is given back
    // as the notifier is taken out, or with the manager; a call under way keeps one of its own until it ends.
    HRESULT AddNotifier(IhwsChangeListNotifier* notifier, std::unique_ptr<XMonitor>* monitor);
    HRESULT RemoveNotifier(IhwsChangeListNotifier* notifier, std::unique_ptr<XMonitor>* monitor);

    enum class Notifiers { kWithoutTarget, kFirst };

    // Has the list announce itself to `target`, or hands it to the notifiers when that is null; kFirst does both, for
    // one wake of the task. A clean list is dropped, but for a mark of missed lists, and so is any list before the
    // first registration, or one that finds the queue full.
    //
    // The queue holds references on both, so the target must be alive: an owner that is called without a reference
    // takes a pin first (Lifetime::TryPin). It must be ready to be destroyed on the events task. A target that must not
    // keep its owner open, such as a store's file, lets its references keep the owner's memory only.
    HRESULT QueueChanges(IhwsChangeList* changes, IhwsChangeNotify* target,
                         Notifiers notifiers = Notifiers::kWithoutTarget);

    // Hand the list to OnChangeList, or to OnChangeList2, of every observer that is an IhwsConnectionObserver.
    HRESULT QueueChangeList(IhwsChangeList* changes);
    HRESULT QueueChangeList2(IhwsChangeList* changes);

    // Gives up a reference on the events task, or at once when there is none, after the lists queued before. That may
    // destroy the manager.
    void ReleaseOnEventsTask(Ref<IhwsChangeNotify> owner);

    // For an owner's last Release: whether a change list waits to be delivered, and a wait until those queued so far
    // have been. Nobody may wait on an events task, or under a lock that it or an observer may need.
    bool HasUndelivered() const;
    void Drain();
    bool IsEventsTask() const;

    // Whether the caller is the events task of any manager. Such a task must wait for no other: that one's observers
    // may in turn wait for it, whether to let go of what it delivers or of the owner whose task it is.
    static bool IsAnEventsTask();

    // Tell every observer. They are for the target of QueueChanges to call, on the events task, and answer S_OK.
    HRESULT NotifyBeginChange(const _GUID& sourceID);
    HRESULT NotifyAddObjectChange(IhwsStorage* source, IhwsObject* object);
    HRESULT NotifyRemoveObjectChange(IhwsStorage* source, IhwsObject* object);
    HRESULT NotifyModifyObjectChange(IhwsStorage* source, IhwsObject* object, uint32_t count,
                                     const uint32_t* attributes);
    HRESULT NotifyEndChange(const _GUID& sourceID);

private:
    class XAddMonitor;
    class XRemoveMonitor;
    class XNotifierMonitor;
    class XEventsThread;
    class XObserver;
    struct XQueueEntry;

    // Queues the entry and hands out a Monitor for it, if one is wanted. Answers what XEventsThread::Queue does.
    template <typename Monitor, typename... Arguments>
    bool QueueMonitored(XQueueEntry entry, std::unique_ptr<XMonitor>* monitor, Arguments... arguments);

    HRESULT QueueList(XQueueEntry entry, IhwsChangeList* changes);
    HRESULT CheckNotifierRequest(IhwsChangeListNotifier* notifier, std::unique_ptr<XMonitor>* monitor) const;

    // Shared with the task and with the monitors, so that none of them ever touches the manager itself.
    const std::shared_ptr<XEventsThread> m_Thread;
};
