#include "Common/hwsObserverManagerOwner.h"

#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "Common/DatabaseGuard.h"
#include "Common/TaskLocal.h"

namespace {

// How many XNoDeliveryWaits the task has.
HWS_TASK_LOCAL uint32_t s_NoDeliveryWaits = 0;

// Makes a request of the manager, if there is one, and waits for the monitor that comes back, if one does.
template <typename Request>
HRESULT Await(ChwsObserverManager* manager, Request request) {
    if (!manager) return S_OK;
    std::unique_ptr<ChwsObserverManager::XMonitor> monitor;
    const HRESULT result = request(*manager, &monitor);
    if (monitor) monitor->WaitForCompletion();
    return result;
}

}  // namespace

size_t ObserverQueueSize(IUnknown* registrar) {
    uint32_t bytes = hwsDefaultObserverQueueSize;
    const auto settings = registrar ? TryQuery<IhwsRegistrar3>(registrar) : nullptr;
    if (settings && Failed(settings->GetObserverQueueSize(&bytes))) bytes = hwsDefaultObserverQueueSize;
    return bytes;
}

ChwsObserverManager* ObserverManagerOwner::EnsureManager() {
    const std::lock_guard lock(m_CreationMutex);
    if (m_IsStopping) return nullptr;
    if (!m_Manager) m_Manager = new ChwsObserverManager(m_QueueSize);
    return m_Manager;
}

HRESULT ObserverManagerOwner::AddObserver(uint32_t mask, const _GUID& classFilter, IhwsStorageObserver* observer) {
    ChwsObserverManager* const manager = EnsureManager();
    if (!manager) return E_UNEXPECTED;
    Await(manager, [&](auto& to, auto monitor) { return to.AddObserver(mask, classFilter, observer, monitor); });
    return S_OK;
}

HRESULT ObserverManagerOwner::RemoveObserver(IhwsStorageObserver* observer) {
    return Await(m_Manager, [&](auto& manager, auto monitor) {
        return manager.RemoveObserver(observer, monitor, /*briefWait=*/true);
    });
}

HRESULT ObserverManagerOwner::AddNotifier(IhwsChangeListNotifier* notifier) {
    ChwsObserverManager* const manager = EnsureManager();
    if (!manager) return E_UNEXPECTED;
    Await(manager, [&](auto& to, auto monitor) { return to.AddNotifier(notifier, monitor); });
    return S_OK;
}

HRESULT ObserverManagerOwner::RemoveNotifier(IhwsChangeListNotifier* notifier) {
    Await(m_Manager, [&](auto& manager, auto monitor) { return manager.RemoveNotifier(notifier, monitor); });
    return S_OK;
}

HRESULT ObserverManagerOwner::QueueChanges(IhwsChangeList* changes, IhwsChangeNotify* target) {
    ChwsObserverManager* manager = m_Manager;
    return manager ? manager->QueueChanges(changes, target, ChwsObserverManager::Notifiers::kFirst) : S_OK;
}

void ObserverManagerOwner::ReleaseOnEventsTask(Ref<IhwsChangeNotify> owner) noexcept {
    try {
        if (ChwsObserverManager* manager = m_Manager) manager->ReleaseOnEventsTask(std::move(owner));
    } catch (const std::bad_alloc&) {
        // The reference has gone with the request.
    }
}

bool ObserverManagerOwner::MayAwaitDelivery() {
    return s_NoDeliveryWaits == 0 && !g_DBGuard.isLockedByCurrentThread() && !ChwsObserverManager::IsAnEventsTask();
}

ObserverManagerOwner::XNoDeliveryWaits::XNoDeliveryWaits() {
    ++s_NoDeliveryWaits;
}

ObserverManagerOwner::XNoDeliveryWaits::~XNoDeliveryWaits() {
    --s_NoDeliveryWaits;
}

bool ObserverManagerOwner::IsEventsTask() const {
    const ChwsObserverManager* manager = m_Manager;
    return manager && manager->IsEventsTask();
}

bool ObserverManagerOwner::HasUndelivered() const {
    const ChwsObserverManager* manager = m_Manager;
    return manager && manager->HasUndelivered();
}

void ObserverManagerOwner::DeliverQueued() noexcept {
    try {
        if (ChwsObserverManager* manager = m_Manager) manager->Drain();
        return;
    } catch (const std::bad_alloc&) {
        // Without the memory for the wait, the lists are dropped with the manager, so that no list waits any more and
        // the owner's next try closes it.
    }
    Stop();
}

void ObserverManagerOwner::Stop() {
    // No manager is made or handed out for an addition from now on. The pointer stays until the events task has ended,
    // which may call back while it lets go of the observers.
    ChwsObserverManager* manager = nullptr;
    {
        const std::lock_guard lock(m_CreationMutex);
        m_IsStopping = true;
        manager = m_Manager;
    }
    delete manager;
    m_Manager = nullptr;
}
