// The configuration's life, and how it gets its store.
#include "Servers/in/Neo/hwsConfiguration/Configuration.h"

#include <algorithm>
#include <mutex>

#include "Common/DatabaseGuard.h"
#include "Common/ScopeExit.h"
#include "Kernel/Immortal.h"
#include "Servers/in/Neo/hwsExpertManager/IppConfiguration.h"
#include "hws/Utility.h"

namespace {

// An observer that throws is passed over.
template <typename Call>
HRESULT AskObserver(Call call) {
    try {
        return call();
    } catch (...) {
        return S_OK;
    }
}

}  // namespace

ChwsCfgConfiguration* ChwsCfgConfiguration::m_Configuration = nullptr;
zo::bsl::Mutex* ChwsCfgConfiguration::m_ConfigurationGuard = nullptr;

void ChwsCfgConfiguration::CreateGuard() {
    m_ConfigurationGuard = &Guard();
}

void ChwsCfgConfiguration::DestroyGuard() {
    m_ConfigurationGuard = nullptr;
}

void ChwsCfgConfiguration::LockGuard() {
    Guard().lock();
}

void ChwsCfgConfiguration::UnlockGuard() {
    Guard().unlock();
}

zo::bsl::Mutex& ChwsCfgConfiguration::Guard() {
    static zo::bsl::Mutex& guard = MakeImmortal<zo::bsl::Mutex>();
    return guard;
}

ChwsCfgConfiguration::ChwsCfgConfiguration(IhwsRegistrar* registrar, bool offline, uint32_t lockPeriodMilliseconds)
    : m_Registrar(registrar),
      m_Offline(offline),
      m_TaskLock([this] { Revert(); }, lockPeriodMilliseconds),
      m_Proxy(std::make_unique<ChwsIppConfiguration>(this, m_TaskLock)) {
    hwsCreateGuid(&m_ID);
}

// Experts may hold objects of the store, and the store observers that live in their modules.
ChwsCfgConfiguration::~ChwsCfgConfiguration() {
    m_Notifiers.MoveTo(nullptr);
    m_Experts.ReleaseExperts();
    m_Journal.MoveTo(nullptr);
    if (m_Storage) ReleaseStorage();
    m_Experts.UnloadExperts();
}

// Only the last reference needs the guard, so that the others may be given up under g_DBGuard.
uint32_t ChwsCfgConfiguration::Release() {
    uint32_t count = m_References;
    while (count > 1) {
        if (m_References.compare_exchange_weak(count, count - 1)) return count - 1;
    }

    const std::lock_guard lock(Guard());
    if (const uint32_t left = --m_References; left != 0) return left;

    // Experts that are told of the end may still take references and give them back.
    m_References = 1;
    if (m_Configuration == this) m_Configuration = nullptr;
    delete this;
    return 0;
}

void ChwsCfgConfiguration::ReleaseStorage() {
    const auto release = TryQuery<IhwsStorageRelease>(m_Storage.get());
    const bool heldByOthers = m_Storage.detach()->Release() > 1;
    if (release && heldByOthers) release->ReleaseDatabase();
}

HRESULT ChwsCfgConfiguration::SetFlags(uint32_t options) {
    m_Options = options;
    return S_OK;
}

HRESULT ChwsCfgConfiguration::GetConfigurationID(_GUID* id) {
    if (!id) return E_POINTER;
    *id = m_ID;
    return S_OK;
}

bool ChwsCfgConfiguration::HoldsWritersLock() const {
    return m_TaskLock.IsInOperation() || m_ClientLock.IsHeldByCurrentTask();
}

bool ChwsCfgConfiguration::MayWaitForPlugIns() const {
    return ObserverManagerOwner::MayAwaitDelivery() && !HoldsWritersLock();
}

// A notifier may write through a client, and so wait for any of the locks that MayWaitForPlugIns looks at.
HRESULT ChwsCfgConfiguration::RemoveNotifier(IhwsChangeListNotifier* notifier) {
    return m_Notifiers.Remove(notifier, MayWaitForPlugIns());
}

// From inside an operation, the journal and the store would change under the commit.
HRESULT ChwsCfgConfiguration::SetStorage(IhwsStorage* storage) {
    if (m_TaskLock.IsInOperation()) return E_UNEXPECTED;
    return SetStorage(storage, nullptr);
}

HRESULT ChwsCfgConfiguration::SetFirstStorage(IhwsStorage* storage, FunctionRef<void> publish) {
    return SetStorage(storage, &publish);
}

HRESULT ChwsCfgConfiguration::SetStorage(IhwsStorage* storage, const FunctionRef<void>* publish) {
    if (!storage) return E_POINTER;

    Owned<char16_t> url;
    HWS_RETURN_IF_FAILED(storage->GetURL(url.put()));
    Ref<IhwsInternalStorage> internal;
    const HRESULT result = Query(storage, internal);
    if (publish) HWS_RETURN_IF_FAILED(result);

    const auto observers = ConfigurationObservers();  // They may remove themselves.
    for (const auto& observer : observers) {
        HWS_RETURN_IF_FAILED(AskObserver([&] { return observer->OnStorageChanging(this, storage); }));
    }
    Ref<IhwsChangeListSource> left;
    {
        // Another task's operation ends first. The old store is left once the next may begin: a notifier that it is
        // telling may wait for a client's transaction, and so for its commit.
        const auto exclusion = m_TaskLock.ExcludeOperations();
        m_Registrar->SetConfigFilePath(url.get());

        m_Experts.SetConfigurationOnResourceExperts();
        left = m_Notifiers.Switch(storage);
        m_Journal.MoveTo(storage);
        m_Storage = Ref<IhwsStorage>(storage);

        // The lookup of experts is made anew from the store's classes, and an operation reads it.
        if (!m_ConfigurationForExperts) m_ConfigurationForExperts = InstrumentConfiguration();
        m_Experts.Initialize(m_Registrar.get(), this, m_ConfigurationForExperts.get(), m_Offline);
    }
    m_Notifiers.Leave(std::move(left));

    // Clients may come as soon as it is published. Their writes wait until the experts have upgraded and run, and what
    // they read is what any read sees while an expert run is under way.
    {
        const ScopeExit release([&] {
            if (publish) m_ClientLock.Release(m_ID);
        });
        if (publish) {
            m_ClientLock.Acquire(m_ID);
            (*publish)();
        }
        StartExperts();
    }

    for (const auto& observer : observers) AskObserver([&] { return observer->OnStorageChanged(this); });
    return result;
}

void ChwsCfgConfiguration::StartExperts() {
    if (!m_Offline) {
        m_Experts.LoadResourceExperts();
        m_Experts.SetDispatchEnabled(true);
        CheckStorageUpgraded();
    }
    m_Experts.SetDispatchEnabled(!(m_Options & hwsOptionNoExpertDispatch));
    if (!m_Offline && !(m_Options & (hwsOptionNoExpertDispatch | hwsOptionNoInitialExpertRun))) {
        RunResourceExperts(0, nullptr);
    }
}

Ref<IhwsConfiguration> ChwsCfgConfiguration::InstrumentConfiguration() const {
    return m_Instrumentation.Wrap(Ref<IhwsConfiguration>(m_Proxy.get()));
}

std::vector<Ref<IhwsConfigurationObserver>> ChwsCfgConfiguration::ConfigurationObservers() const {
    const std::lock_guard lock(m_ObserversMutex);
    return m_Observers;
}

HRESULT ChwsCfgConfiguration::AddConfigurationObserver(IhwsConfigurationObserver* observer) {
    if (!observer) return E_POINTER;
    const std::lock_guard lock(m_ObserversMutex);
    m_Observers.emplace_back(observer);
    return S_OK;
}

// The last reference goes after the lock, as its Release is the host's code.
HRESULT ChwsCfgConfiguration::RemoveConfigurationObserver(IhwsConfigurationObserver* observer) {
    if (!observer) return E_POINTER;

    Ref<IhwsConfigurationObserver> removed;
    const std::lock_guard lock(m_ObserversMutex);
    const auto found =
        std::find_if(m_Observers.begin(), m_Observers.end(), [&](const auto& held) { return held.get() == observer; });
    if (found == m_Observers.end()) return E_FAIL;
    removed = std::move(*found);
    m_Observers.erase(found);
    return S_OK;
}
