#include "Common/hwsObserverManager.h"

#include <chrono>
#include <cstdint>
#include <utility>

#include "Changes/ChangeList.h"
#include "Common/Trace.h"
#include "Common/hwsObserverManagerTask.h"

namespace {

constexpr const char* kTraceFile = "Source/Storage/Common/hwsObserverManager";

constexpr uint32_t kBriefWaitMilliseconds = 1000;
constexpr uint32_t kLongWaitMilliseconds = 0xFFFFFFFF;

// What is left of a wait of `milliseconds` that began at `start`. A wait without end stays one.
uint32_t Remaining(uint32_t milliseconds, std::chrono::steady_clock::time_point start) {
    if (milliseconds == kLongWaitMilliseconds) return milliseconds;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const auto left = static_cast<int64_t>(milliseconds) - spent.count();
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

}  // namespace

class ChwsObserverManager::XAddMonitor final : public XMonitor {
public:
    XAddMonitor(std::shared_ptr<XEventsThread> thread, RequestCompletion completion)
        : m_Thread(std::move(thread)), m_Completion(std::move(completion)) {}

    // Once the addition has taken effect or been dropped, nothing of the task concerns the adder: it waits for no task
    // that is ending, as that may be calling out to whoever waits for the adder.
    void WaitForCompletion() override { m_Completion.Event().wait(); }

private:
    const std::shared_ptr<XEventsThread> m_Thread;
    const RequestCompletion m_Completion;
};

class ChwsObserverManager::XRemoveMonitor final : public XMonitor {
public:
    XRemoveMonitor(std::shared_ptr<XEventsThread> thread, RequestCompletion completion, uint32_t milliseconds)
        : m_Thread(std::move(thread)), m_Completion(std::move(completion)), m_Milliseconds(milliseconds) {}

    // A removal that a stop dropped may leave a call to the observer under way until the task ends: that too is waited
    // for, within the same time.
    void WaitForCompletion() override {
        // The events task would wait for itself, in vain.
        const uint32_t milliseconds = m_Thread->IsEventsTask() ? 0 : m_Milliseconds;
        const auto start = std::chrono::steady_clock::now();
        if (m_Completion.Event().wait(milliseconds) && m_Thread->AwaitEnd(Remaining(milliseconds, start))) return;
        TraceMessage(kTraceWarning, 0, kTraceFile, __LINE__,
                     "ObserverManager:XRemoveMonitor: Client removed observer in deprecated way; they should change "
                     "their code");
    }

private:
    const std::shared_ptr<XEventsThread> m_Thread;
    const RequestCompletion m_Completion;
    const uint32_t m_Milliseconds;
};

// Waits for a call to a removed notifier that is under way on the events task.
class ChwsObserverManager::XNotifierMonitor final : public XMonitor {
public:
    XNotifierMonitor(std::shared_ptr<XEventsThread> thread, const IhwsChangeListNotifier* notifier)
        : m_Thread(std::move(thread)), m_Notifier(notifier) {}

    // The notifier is out of the list, so no call to it begins once those under way have ended.
    void WaitForCompletion() override { m_Thread->Notifiers().WaitForCallsTo(m_Notifier); }

private:
    const std::shared_ptr<XEventsThread> m_Thread;
    const IhwsChangeListNotifier* const m_Notifier;
};

ChwsObserverManager::ChwsObserverManager(size_t queueSize) : m_Thread(std::make_shared<XEventsThread>(queueSize)) {}

ChwsObserverManager::~ChwsObserverManager() {
    m_Thread->Stop();
}

template <typename Monitor, typename... Arguments>
bool ChwsObserverManager::QueueMonitored(XQueueEntry entry, std::unique_ptr<XMonitor>* monitor,
                                         Arguments... arguments) {
    if (!monitor) return m_Thread->Queue(std::move(entry));

    // Nothing may throw once the entry is queued.
    entry.completion = RequestCompletion::Create();
    auto made = std::make_unique<Monitor>(m_Thread, entry.completion, arguments...);
    const bool mayWait = m_Thread->Queue(std::move(entry));
    *monitor = std::move(made);
    return mayWait;
}

HRESULT ChwsObserverManager::AddObserver(uint32_t mask, const _GUID& classFilter, IhwsStorageObserver* observer,
                                         std::unique_ptr<XMonitor>* monitor) {
    if (!observer) return E_POINTER;
    m_Thread->StartEventsThread();

    XQueueEntry entry(XQueueEntry::Kind::kAddObserver);
    entry.mask = mask;
    entry.classFilter = classFilter;
    entry.observerToAdd = Ref(observer);
    if (QueueMonitored<XAddMonitor>(std::move(entry), monitor)) return S_OK;
    if (monitor) monitor->reset();
    return E_FAIL;
}

HRESULT ChwsObserverManager::RemoveObserver(IhwsStorageObserver* observer, std::unique_ptr<XMonitor>* monitor,
                                            bool briefWait) {
    if (!observer) return E_POINTER;
    if (!monitor) return E_INVALIDARG;

    XQueueEntry entry(XQueueEntry::Kind::kRemoveObserver);
    entry.observerToRemove = observer;
    QueueMonitored<XRemoveMonitor>(std::move(entry), monitor,
                                   briefWait ? kBriefWaitMilliseconds : kLongWaitMilliseconds);
    return S_OK;
}

HRESULT ChwsObserverManager::CheckNotifierRequest(IhwsChangeListNotifier* notifier,
                                                  std::unique_ptr<XMonitor>* monitor) const {
    if (!notifier) return E_POINTER;
    if (monitor) monitor->reset();
    return m_Thread->IsEventsTask() ? E_FAIL : S_OK;
}

HRESULT ChwsObserverManager::AddNotifier(IhwsChangeListNotifier* notifier, std::unique_ptr<XMonitor>* monitor) {
    HWS_RETURN_IF_FAILED(CheckNotifierRequest(notifier, monitor));
    m_Thread->StartEventsThread();
    m_Thread->Notifiers().Add(Ref<IhwsChangeListNotifier>(notifier));
    return S_OK;
}

// The events task may be in a call to the very notifier; it will not call it again, and only the caller waits for it.
HRESULT ChwsObserverManager::RemoveNotifier(IhwsChangeListNotifier* notifier, std::unique_ptr<XMonitor>* monitor) {
    const HRESULT result = CheckNotifierRequest(notifier, monitor);
    if (result == E_POINTER) return result;

    // A call under way keeps a reference of its own.
    Ref<IhwsChangeListNotifier> removed;
    m_Thread->Notifiers().Take(notifier, removed);
    if (Failed(result) || !monitor) return result;
    *monitor = std::make_unique<XNotifierMonitor>(m_Thread, notifier);
    return S_OK;
}

HRESULT ChwsObserverManager::QueueList(XQueueEntry entry, IhwsChangeList* changes) {
    if (!changes) return E_POINTER;
    entry.changes = Ref(changes);
    if (!entry.missed) entry.bytes = ChwsChangeList::EstimateFootprint(changes);
    m_Thread->Queue(std::move(entry));
    return S_OK;
}

// A mark that another manager delivered, as a notifier of a store passes it on to a client, is a mark here too.
HRESULT ChwsObserverManager::QueueChanges(IhwsChangeList* changes, IhwsChangeNotify* target, Notifiers notifiers) {
    XQueueEntry entry(XQueueEntry::Kind::kChanges);
    if (changes && changes->IsDirty() != S_OK) {
        _hwsChangeSource source{};
        if (changes->GetSource(&source) != S_OK || source.id != HWS_CHANGELIST_MISSED) return S_OK;
        entry.missed = true;
    }
    entry.isForNotifiers = !target || notifiers == Notifiers::kFirst;
    entry.target = Ref(target);
    return QueueList(std::move(entry), changes);
}

void ChwsObserverManager::ReleaseOnEventsTask(Ref<IhwsChangeNotify> owner) {
    const std::shared_ptr<XEventsThread> thread = m_Thread;
    XQueueEntry entry(XQueueEntry::Kind::kRelease);
    entry.target = std::move(owner);
    thread->Queue(std::move(entry));
}

bool ChwsObserverManager::HasUndelivered() const {
    return m_Thread->HasUndelivered();
}

void ChwsObserverManager::Drain() {
    m_Thread->Drain();
}

bool ChwsObserverManager::IsEventsTask() const {
    return m_Thread->IsEventsTask();
}

bool ChwsObserverManager::IsAnEventsTask() {
    return XEventsThread::IsAnEventsTask();
}

HRESULT ChwsObserverManager::QueueChangeList(IhwsChangeList* changes) {
    return QueueList(XQueueEntry(XQueueEntry::Kind::kConnectionChanges), changes);
}

HRESULT ChwsObserverManager::QueueChangeList2(IhwsChangeList* changes) {
    return QueueList(XQueueEntry(XQueueEntry::Kind::kConnectionChanges2), changes);
}

HRESULT ChwsObserverManager::NotifyBeginChange(const _GUID& sourceID) {
    return m_Thread->ForEachObserver([&](XObserver& observer, uint32_t position) {
        observer.NotifyBeginChange3(sourceID);
        observer.NotifyBeginChange(position);
    });
}

HRESULT ChwsObserverManager::NotifyAddObjectChange(IhwsStorage* source, IhwsObject* object) {
    return m_Thread->ForEachObserver(
        [&](XObserver& observer, uint32_t) { observer.NotifyAddObjectChange(source, object); });
}

HRESULT ChwsObserverManager::NotifyRemoveObjectChange(IhwsStorage* source, IhwsObject* object) {
    return m_Thread->ForEachObserver(
        [&](XObserver& observer, uint32_t) { observer.NotifyRemoveObjectChange(source, object, 0); });
}

HRESULT ChwsObserverManager::NotifyModifyObjectChange(IhwsStorage* source, IhwsObject* object, uint32_t count,
                                                      const uint32_t* attributes) {
    return m_Thread->ForEachObserver(
        [&](XObserver& observer, uint32_t) { observer.NotifyModifyObjectChange(source, object, count, attributes); });
}

HRESULT ChwsObserverManager::NotifyEndChange(const _GUID& sourceID) {
    return m_Thread->ForEachObserver([&](XObserver& observer, uint32_t position) {
        observer.NotifyEndChange(position);
        observer.NotifyEndChange3(sourceID);
    });
}
