#include "Common/hwsObserverManagerTask.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "Changes/ChangeList.h"
#include "Common/DatabaseGuard.h"
#include "Common/TaskLocal.h"
#include "Common/Trace.h"
#include "Common/hwsHandleWrapper.h"

namespace {

constexpr const char* kTaskName = "HWS Observer Mgr";

// Set for good on each events task.
HWS_TASK_LOCAL bool s_IsEventsTask = false;

// How long a delivered list may wait to be let go of.
constexpr std::chrono::milliseconds kDeliveredRetention(20);

// Whether g_DBGuard is free at this moment. Another task may take it right after.
bool IsDatabaseGuardFree() {
    return static_cast<bool>(std::unique_lock(g_DBGuard, std::try_to_lock));
}

// Nobody is there to catch an exception of the events task, and the other observers still want their news.
template <typename Call>
void Survive(Call call) {
    try {
        call();
    } catch (...) {
        HWS_TRACE(kTraceError, "ObserverManager: Caught exception on the events task");
    }
}

}  // namespace

RequestCompletion RequestCompletion::Create() {
    std::unique_ptr<EventHolder> holder(new EventHolder{{/*manualReset=*/true, /*initialState=*/false}});
    RequestCompletion completion;
    ChwsHandleWrapper::CreateForEvent(std::move(holder), completion.m_Wrapper.put());
    return completion;
}

void RequestCompletion::Set() const {
    if (m_Wrapper) Event().set();
}

zo::bsl::osdep::Event& RequestCompletion::Event() const {
    uintptr_t handle = 0;
    m_Wrapper->GetHandle(&handle);
    return reinterpret_cast<EventHolder*>(handle)->event;
}

ChwsObserverManager::XQueueEntry::~XQueueEntry() {
    observerToAdd.reset();

    // This may be the last reference on a store, which the objects in the list must not outlive.
    changes.reset();
    target.reset();
    completion.Set();
}

void ChwsObserverManager::XEventsThread::StartEventsThread() {
    const std::lock_guard lock(m_Mutex);
    if (m_Started || m_Stopping) return;
    start();
    m_Started = true;
    setName(kTaskName);
}

void ChwsObserverManager::XEventsThread::Stop() {
    {
        const std::lock_guard lock(m_Mutex);
        m_Stopping = true;
    }
    m_Wake.set();

    // By the time that the task is back in its loop, the owner will be gone.
    if (IsEventsTask()) {
        m_DropsOnExit = true;
        DropEverything();
        return;
    }

    // What the task held is let go of here, once it has ended: its releases call out and may take g_DBGuard, and so
    // may need a lock that the caller holds.
    JoinEventsThread();
    DropEverything();
}

void ChwsObserverManager::XEventsThread::JoinEventsThread() {
    if (m_Stopping) join();
}

bool ChwsObserverManager::XEventsThread::AwaitEnd(uint32_t milliseconds) {
    {
        const std::lock_guard lock(m_Mutex);
        if (!m_Started || !m_Stopping || isCurrentThread()) return true;
    }
    return m_Ended.wait(milliseconds);
}

bool ChwsObserverManager::XEventsThread::IsEventsTask() const {
    const std::lock_guard lock(m_Mutex);
    return isCurrentThread();
}

bool ChwsObserverManager::XEventsThread::IsAnEventsTask() {
    return s_IsEventsTask;
}

void ChwsObserverManager::XEventsThread::Drain() {
    XQueueEntry marker(XQueueEntry::Kind::kRelease);
    marker.completion = RequestCompletion::Create();
    const RequestCompletion completion = marker.completion;
    Queue(std::move(marker));
    completion.Event().wait();
}

bool ChwsObserverManager::XEventsThread::HasUndelivered() const {
    const std::lock_guard lock(m_Mutex);
    return m_Undelivered != 0;
}

bool ChwsObserverManager::XEventsThread::Queue(XQueueEntry entry) {
    Entries added;
    added.push_back(std::move(entry));
    Ref<IhwsChangeList> dropped;  // let go of without the lock

    std::unique_lock lock(m_Mutex);
    if (!m_Started || m_Stopping) return true;
    Entries& queue = QueueFor(added.front().kind);
    if (Admit(queue, added.front(), dropped)) {
        if (added.front().IsAnnouncement()) ++m_Undelivered;
        queue.splice(queue.end(), added);
    }
    const bool mayWait = !m_Delivering && !isCurrentThread();

    lock.unlock();  // It is the first thing that the task will want.
    m_Wake.set();
    return mayWait;
}

auto ChwsObserverManager::XEventsThread::QueueFor(XQueueEntry::Kind kind) -> Entries& {
    switch (kind) {
        case XQueueEntry::Kind::kAddObserver:
            return m_Additions;
        case XQueueEntry::Kind::kRemoveObserver:
            return m_Removals;
        case XQueueEntry::Kind::kChanges:
        case XQueueEntry::Kind::kRelease:  // after the lists that came before, which it may close the store for
            return m_ChangeLists;
        default:
            return m_ConnectionLists;
    }
}

bool ChwsObserverManager::XEventsThread::Admit(const Entries& queue, XQueueEntry& entry, Ref<IhwsChangeList>& dropped) {
    if (!entry.IsList()) return true;
    if (!entry.missed && (m_QueuedBytes == 0 || entry.bytes <= m_QueueSize - std::min(m_QueueSize, m_QueuedBytes))) {
        m_QueuedBytes += entry.bytes;
        return true;
    }

    // One mark stands for every list that is missed before the next one that is queued.
    const bool marked = !queue.empty() && queue.back().missed && queue.back().kind == entry.kind &&
                        queue.back().target.get() == entry.target.get() &&
                        queue.back().isForNotifiers == entry.isForNotifiers;
    dropped = std::move(entry.changes);
    entry.missed = true;
    entry.bytes = 0;
    return !marked;
}

int ChwsObserverManager::XEventsThread::proc() {
    // Until this point the manager's share suffices: its destructor, on any other task, waits for this one.
    const std::shared_ptr<XEventsThread> self = shared_from_this();
    s_IsEventsTask = true;
    RunEventLoop();
    if (m_DropsOnExit) DropEverything();
    m_Ended.set();
    return 0;
}

void ChwsObserverManager::XEventsThread::RunEventLoop() {
    while (!m_Stopping) {
        WaitForWork();
        BeginPass();
        while (!m_Pass.empty() && !m_Stopping) {
            // The entry leaves the pass first, since what it sets off may drop the pass.
            Entries current;
            current.splice(current.end(), m_Pass, m_Pass.begin());
            const bool isAnnouncement = current.front().IsAnnouncement();
            const size_t bytes = current.front().bytes;
            Survive([&] {
                CarryOut(current.front());
                KeepDelivered(current);
            });
            Delivered(isAnnouncement, bytes);
        }
        EndPass();
    }
}

// The last release of a list takes g_DBGuard for each of its objects, and right after a delivery the next commit is
// likely to hold that lock while it syncs. Handed the lock, the task would then hold up the commit in turn. So it keeps
// the lists that it has delivered and lets go of them together, once it finds the lock free. It keeps their targets
// too: an owner is then destroyed on this task, and never waits for it to let go. Their objects stay valid: the owner
// stops the task before it gives up what they depend on.
void ChwsObserverManager::XEventsThread::KeepDelivered(Entries& delivered) {
    if (delivered.front().kind != XQueueEntry::Kind::kChanges || !delivered.front().changes) return;
    if (m_Delivered.empty()) m_FirstDelivered = std::chrono::steady_clock::now();
    m_Delivered.splice(m_Delivered.end(), delivered);
}

// A quiet server keeps nothing that it has delivered. While commits keep g_DBGuard busy, the lists wait for a later
// pass, and the oldest for so long at the most. They are let go of without the lock: the releases take it as they need
// it, and some call out of the server, which nobody may do under it.
void ChwsObserverManager::XEventsThread::WaitForWork() {
    while (!m_Delivered.empty()) {
        const auto waited = std::chrono::steady_clock::now() - m_FirstDelivered;
        if (waited >= kDeliveredRetention || IsDatabaseGuardFree()) {
            LetGoOfDelivered();
            break;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(kDeliveredRetention - waited);
        if (m_Wake.wait(static_cast<uint32_t>(left.count()))) return;
    }
    m_Wake.wait();
}

// A release may end the owner and so call DropEverything, which must find the list in order. Until the last release
// has returned, the task still counts as delivering.
void ChwsObserverManager::XEventsThread::LetGoOfDelivered() {
    Entries delivered;
    delivered.swap(m_Delivered);
    delivered.clear();
    const std::lock_guard lock(m_Mutex);
    m_Delivering = false;
}

// The flag is set in the same step, so an addition either comes before every callback of the pass or sees the flag.
// Each pass counts, since even a removal may call out, with an observer's last Release.
void ChwsObserverManager::XEventsThread::BeginPass() {
    const std::lock_guard lock(m_Mutex);
    for (Entries* queue : {&m_Additions, &m_Removals, &m_ConnectionLists, &m_ChangeLists}) {
        m_Pass.splice(m_Pass.end(), *queue);
    }
    m_Delivering = !m_Pass.empty() || !m_Delivered.empty();
}

void ChwsObserverManager::XEventsThread::EndPass() {
    const std::lock_guard lock(m_Mutex);
    m_Delivering = !m_Delivered.empty();
}

void ChwsObserverManager::XEventsThread::Delivered(bool isAnnouncement, size_t bytes) {
    if (!isAnnouncement && bytes == 0) return;
    const std::lock_guard lock(m_Mutex);
    if (m_Stopping) return;  // A stop has dropped the counts with the queues.
    if (isAnnouncement) --m_Undelivered;
    m_QueuedBytes -= std::min(bytes, m_QueuedBytes);
}

void ChwsObserverManager::XEventsThread::DropEverything() {
    BeginPass();
    m_Pass.clear();
    {
        const std::lock_guard lock(m_Mutex);
        m_Undelivered = 0;  // Nothing is queued once the task has stopped.
        m_QueuedBytes = 0;
    }
    EndPass();
    LetGoOfDelivered();
    m_Observers.clear();
    m_Notifiers.Clear();
}

void ChwsObserverManager::XEventsThread::CarryOut(const XQueueEntry& entry) {
    if (entry.missed) return TellMissed(entry);

    IhwsChangeList* changes = entry.changes.get();
    switch (entry.kind) {
        case XQueueEntry::Kind::kAddObserver:
            m_Observers.push_back(
                std::make_shared<XObserver>(entry.observerToAdd.get(), entry.mask, entry.classFilter));
            break;
        case XQueueEntry::Kind::kRemoveObserver:
            RemoveObserver(entry.observerToRemove);
            break;
        case XQueueEntry::Kind::kChanges:
            if (entry.isForNotifiers) DeliverToNotifiers(changes);
            if (entry.target && !m_Stopping) changes->NotifyChanges(entry.target.get());
            break;
        case XQueueEntry::Kind::kConnectionChanges:
            ForEachObserver([&](XObserver& observer, uint32_t) { observer.DeliverChangeList(changes); });
            break;
        case XQueueEntry::Kind::kConnectionChanges2:
            ForEachObserver([&](XObserver& observer, uint32_t) { observer.DeliverChangeList2(changes); });
            break;
        case XQueueEntry::Kind::kRelease:
            break;  // The entry's destructor does it.
    }
}

// Observers see the mark begin and end; notifiers and connection observers are handed it as a list.
void ChwsObserverManager::XEventsThread::TellMissed(const XQueueEntry& mark) {
    const auto missed = MakeRef<ChwsChangeList>(hwsServerSource, HWS_CHANGELIST_MISSED, u"missed");
    switch (mark.kind) {
        case XQueueEntry::Kind::kChanges:
            if (mark.isForNotifiers) DeliverToNotifiers(missed.get());
            if (mark.target && !m_Stopping) {
                mark.target->NotifyBeginChange(HWS_CHANGELIST_MISSED);
                mark.target->NotifyEndChange(HWS_CHANGELIST_MISSED);
            }
            break;
        case XQueueEntry::Kind::kConnectionChanges:
            ForEachObserver([&](XObserver& observer, uint32_t) { observer.DeliverChangeList(missed.get()); });
            break;
        default:
            ForEachObserver([&](XObserver& observer, uint32_t) { observer.DeliverChangeList2(missed.get()); });
            break;
    }
}

void ChwsObserverManager::XEventsThread::RemoveObserver(const IhwsStorageObserver* observer) {
    const auto found = std::find_if(m_Observers.begin(), m_Observers.end(),
                                    [&](const auto& record) { return record->IsFor(observer); });
    if (found == m_Observers.end()) return;

    // The observer may hold the last reference on the owner, so it goes only when the vector is in order again.
    const std::shared_ptr<XObserver> removed = std::move(*found);
    m_Observers.erase(found);
}

void ChwsObserverManager::XEventsThread::DeliverToNotifiers(IhwsChangeList* changes) {
    m_Notifiers.TellEach([&](IhwsChangeListNotifier* notifier) {
        if (!m_Stopping) Survive([&] { notifier->NotifyChanges(changes); });
    });
}
