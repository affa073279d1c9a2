// Inside the observer manager: its queues, and the task that works them off.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "Common/NotifierList.h"
#include "Common/hwsObserverManager.h"
#include "Common/hwsObserverManagerRecord.h"
#include "hws/Ref.h"
#include "zo/bsl/Mutex.h"
#include "zo/bsl/osdep/Event.h"
#include "zo/bsl/osdep/Thread.h"

// An event that is set when a request is done with. Copies share it. A default one has no event, and nobody waits.
class RequestCompletion {
public:
    static RequestCompletion Create();

    void Set() const;
    zo::bsl::osdep::Event& Event() const;

private:
    Ref<IhwsHandleWrapper> m_Wrapper;
};

// One request. It is complete when it is destroyed, whether it was carried out or dropped.
struct ChwsObserverManager::XQueueEntry {
    enum class Kind {
        kAddObserver,
        kRemoveObserver,
        kChanges,
        kConnectionChanges,
        kConnectionChanges2,
        kRelease,
    };

    explicit XQueueEntry(Kind requestKind) : kind(requestKind) {}
    XQueueEntry(XQueueEntry&&) = default;
    ~XQueueEntry();

    // What an owner's last Release waits to have delivered.
    bool IsAnnouncement() const { return kind == Kind::kChanges; }
    bool IsList() const {
        return kind == Kind::kChanges || kind == Kind::kConnectionChanges || kind == Kind::kConnectionChanges2;
    }

    Kind kind;
    uint32_t mask = 0;
    _GUID classFilter = GUID_NULL;
    Ref<IhwsStorageObserver> observerToAdd;
    const IhwsStorageObserver* observerToRemove = nullptr;  // only compared: it may be gone
    Ref<IhwsChangeList> changes;
    bool isForNotifiers = false;  // They come before the target.
    Ref<IhwsChangeNotify> target;
    RequestCompletion completion;

    // Of a list: what it counts for in its queue. Of a mark that stands for missed lists: none, and no list.
    size_t bytes = 0;
    bool missed = false;
};

// Everything that the events task touches. The task holds a share in it, because any call that it makes, a mere Release
// included, may destroy the manager. The lock is never held during such a call.
//
// The lists that wait to be delivered count for the bytes that ChwsChangeList::EstimateFootprint gives them, from being
// queued until their delivery has returned. A list that would take that sum beyond the queue's size is dropped, unless
// nothing else waits, and a mark takes its place, unless the queue already ends with one. Nobody waits for room.
class ChwsObserverManager::XEventsThread final : public zo::bsl::osdep::Thread,
                                                 public std::enable_shared_from_this<XEventsThread> {
public:
    explicit XEventsThread(size_t queueSize) : m_QueueSize(queueSize) {}

    // Starts the task unless it has been started. After an exception it has not, and the next call tries again.
    void StartEventsThread();

    // Ends the task for good, and waits for that unless it is the caller. The observers and whatever the task still
    // holds are let go of on the caller's task.
    void Stop();

    // Waits for the task to end, if it is ending.
    void JoinEventsThread();

    // The same for `milliseconds` at the most. Whether the task has made its last call out, or is not ending, or is
    // the caller's.
    bool AwaitEnd(uint32_t milliseconds);

    // Waits until every change list queued so far has been delivered, or dropped. Not for the events task, nor under a
    // lock that the task or an observer may need.
    void Drain();

    // Whether a change list has been queued and not yet delivered or dropped.
    bool HasUndelivered() const;

    bool IsEventsTask() const;
    static bool IsAnEventsTask();

    // Drops the entry when no task is running. False when the caller must not wait for the entry, because the task is
    // calling out or is about to, and may itself be waiting for the caller.
    bool Queue(XQueueEntry entry);

    // Its notifiers hold the reference that ChwsObserverManager::AddNotifier took.
    NotifierList<Ref<IhwsChangeListNotifier>>& Notifiers() { return m_Notifiers; }

    // Calls `tell(XObserver&, position)` for each observer. Only for the events task.
    template <typename Tell>
    HRESULT ForEachObserver(Tell tell) {
        for (uint32_t position = 0; position < m_Observers.size() && !m_Stopping; ++position) {
            const std::shared_ptr<XObserver> observer = m_Observers[position];  // The call may lead to Stop.
            tell(*observer, position);
        }
        return S_OK;
    }

private:
    // Moving entries from one of these to another allocates nothing.
    using Entries = std::list<XQueueEntry>;

    int proc() override;
    void RunEventLoop();
    void BeginPass();
    void EndPass();
    void Delivered(bool isAnnouncement, size_t bytes);
    void DropEverything();
    void CarryOut(const XQueueEntry& entry);
    void RemoveObserver(const IhwsStorageObserver* observer);
    void DeliverToNotifiers(IhwsChangeList* changes);
    void KeepDelivered(Entries& delivered);
    void WaitForWork();
    void LetGoOfDelivered();
    Entries& QueueFor(XQueueEntry::Kind kind);

    // Whether the entry joins the queue, in its own place or as a mark. A dropped list is moved to `dropped`. The
    // caller holds m_Mutex.
    bool Admit(const Entries& queue, XQueueEntry& entry, Ref<IhwsChangeList>& dropped);
    void TellMissed(const XQueueEntry& mark);

    zo::bsl::osdep::Event m_Wake{false, false};
    zo::bsl::osdep::Event m_Ended{true, false};  // once a started task has made its last call out
    std::atomic<bool> m_Stopping{false};

    mutable zo::bsl::Mutex m_Mutex;  // guards the members of this group
    bool m_Started = false;
    bool m_Delivering = false;   // from the start of a pass until the delivered lists are let go of
    uint32_t m_Undelivered = 0;  // change lists and releases queued or in a pass
    const size_t m_QueueSize;
    size_t m_QueuedBytes = 0;  // of the lists that are queued or in the pass
    Entries m_Additions;
    Entries m_Removals;
    Entries m_ConnectionLists;
    Entries m_ChangeLists;

    // These belong to the events task, and once it has ended to the task that stopped it.
    bool m_DropsOnExit = false;  // when it was stopped on itself
    Entries m_Pass;
    Entries m_Delivered;
    std::chrono::steady_clock::time_point m_FirstDelivered;
    std::vector<std::shared_ptr<XObserver>> m_Observers;

    NotifierList<Ref<IhwsChangeListNotifier>> m_Notifiers;
};
