// The life of a store, and the kit's requests to it.
#include "Servers/in/Neo/hwsStorage/Storage.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "Changes/ChangeList.h"
#include "Common/DatabaseGuard.h"
#include "Common/LoadFault.h"
#include "Common/Trace.h"
#include "Kernel/Immortal.h"
#include "Kit/Environment.h"
#include "Servers/in/Neo/hwsNeoClassMap/ClassMap.h"
#include "Servers/in/Neo/hwsObject/Object.h"
#include "Servers/in/Neo/hwsStorage/DictionaryRecord.h"
#include "hws/Utility.h"

namespace {

constexpr uint32_t kCacheUnitSize = 60 * 1024;
constexpr uint32_t kDefaultCacheUnits = 546;

constexpr const char16_t* kInitiatedEventName = u"ZO:HWS:AsyncGetCfgInitiatedEvent";
constexpr const char16_t* kCompletedEventName = u"ZO:HWS:AsyncGetCfgCompletedEvent";

// The stores that have been initialised and not destroyed, under g_DBGuard.
std::vector<ChwsNeoStorage*>& LiveStores() {
    static auto& stores = MakeImmortal<std::vector<ChwsNeoStorage*>>();
    return stores;
}

// The kit outlives this module, so it knows the module's code only while there is a store.
void EnlistStore(ChwsNeoStorage* store, NeoNotifyHandler handler) {
    LiveStores().push_back(store);
    CNeoEnvironment::FEnvironment.notify = handler;
    ChwsNeoDictionary::InitMetaClass();
}

void DelistStore(ChwsNeoStorage* store) {
    auto& stores = LiveStores();
    const auto found = std::find(stores.begin(), stores.end(), store);
    if (found == stores.end()) return;

    stores.erase(found);
    if (!stores.empty()) return;
    CNeoEnvironment::FEnvironment.notify = nullptr;
    ChwsNeoDictionary::DropMetaClass();
}

}  // namespace

ChwsNeoStorage::ChwsNeoStorage()
    : m_ClassMap(std::make_unique<ChwsNeoClassMap>()),
      m_InitiatedEvent(kInitiatedEventName, /*manualReset=*/true, /*initialState=*/false),
      m_CompletedEvent(kCompletedEventName, /*manualReset=*/true, /*initialState=*/false),
      m_CacheUnits(kDefaultCacheUnits) {
    const std::lock_guard lock(g_DBGuard);
    hwsCreateGuid(&m_ID);
    m_PendingChanges = MakePendingList();
    m_Database = CNeoDatabase::New();
    m_Database->setDefersCompaction(true);  // See CommitNeoDb.
}

// Only the memory is left: the last reference has closed the store.
ChwsNeoStorage::~ChwsNeoStorage() {
    const std::lock_guard lock(g_DBGuard);
    m_Database.reset();
    m_ClassMap.reset();
}

uint32_t ChwsNeoStorage::Release() {
    uint32_t left = 0;
    switch (m_Life.ReleaseUser(left)) {
        case Lifetime::Departure::kStays:
            break;
        case Lifetime::Departure::kClose:
            LastUserGone();
            break;
        case Lifetime::Departure::kUnpin:
            Unpin();
            break;
        case Lifetime::Departure::kOverReleased:
            HWS_TRACE(kTraceError, "store over-released");
            break;
    }
    return left;
}

// StorePin.h tells what follows.
void ChwsNeoStorage::LastUserGone() {
    if (!ObserverManagerOwner::MayAwaitDelivery()) {
        if (LeaveToEventsTask()) return;
    } else if (m_Observers.HasUndelivered()) {
        // The observers may take references of their own while they hear, and must find the store open.
        m_Life.Reopen();
        const auto self = Ref<ChwsNeoStorage>::Adopt(this);
        m_Observers.DeliverQueued();
        return;  // Its release comes back here.
    }
    Close();
    m_Life.Closed();
    Unpin();
}

// Once only: the user count that comes back from the events task closes the store there.
bool ChwsNeoStorage::LeaveToEventsTask() {
    const std::lock_guard lock(g_DBGuard);
    if (!m_Life.MayHandOver()) return false;

    // Its own events task still announces what was queued before. Elsewhere the file closes at once, unless a list is
    // being applied to the store.
    m_Life.HandOver(Lifetime::Count::kUsers);
    if (!m_Observers.IsEventsTask()) ReleaseDatabase();
    m_Observers.ReleaseOnEventsTask(Ref<IhwsChangeNotify>::Adopt(this));
    return true;
}

void ChwsNeoStorage::Close() {
    // The file goes before the observers, so that whoever sees its observer let go may open the file again.
    {
        const std::lock_guard lock(g_DBGuard);
        ReleaseNeoDatabase();
        m_ClassMap->CloseCache();
    }
    // Observers may hold objects, and the events task needs g_DBGuard to let go of them.
    m_Observers.Stop();

    const std::lock_guard lock(g_DBGuard);
    m_ClassMap->Clear();
    m_Classes.clear();
    DelistStore(this);
}

void ChwsNeoStorage::Unpin() {
    if (m_Life.Unpin()) delete this;
}

// The user count that LastUserGone gives to the events task is not handed on, nor one after it.
Ref<ChwsNeoStorage> ChwsNeoStorage::Reference() {
    if (m_Life.WasHandedOver() || !m_Life.TryUse([] { return false; })) return nullptr;
    return Ref<ChwsNeoStorage>::Adopt(this);
}

StorePin::StorePin(ChwsNeoStorage& store) : m_Store(&store) {
    store.Pin();
}

StorePin::~StorePin() {
    m_Store->Unpin();
}

HRESULT ChwsNeoStorage::Initialize(IhwsRegistrar* registrar) {
    if (!registrar) return E_POINTER;

    const std::lock_guard lock(g_DBGuard);
    m_Registrar = Ref(registrar);
    HWS_RETURN_IF_FAILED(m_ClassMap->SetRegistrar(registrar));
    EnlistStore(this, &NeoNotifyHandler);

    Ref<IhwsRegistrar2> settings;
    HWS_RETURN_IF_FAILED(Query(registrar, settings));
    uint32_t cacheSize = 0;
    const HRESULT result = settings->GetCacheSize(&cacheSize);
    if (Failed(result)) return result;

    m_CacheUnits = cacheSize / kCacheUnitSize;
    CNeoRecyclable::SetCacheSize(cacheSize, cacheSize / 2);
    m_Observers.SetQueueSize(ObserverQueueSize(registrar));
    return result;
}

HRESULT ChwsNeoStorage::ReleaseDatabase() {
    const std::lock_guard lock(g_DBGuard);
    if (m_ApplicationDepth != 0) return E_UNEXPECTED;

    ReleaseNeoDatabase();
    m_ClassMap->CloseCache();
    return S_OK;
}

HRESULT ChwsNeoStorage::ReleaseNeoDatabase() {
    m_Database->close();
    m_AppliedObjects.clear();
    m_PendingChanges->ClearChanges();
    m_PendingRemovals = {};
    m_HasUnlistedChanges = false;
    m_UncommittedClasses.clear();
    m_PreparedQueries.clear();
    m_ObjectIDs.Clear();
    return S_OK;
}

// A request that comes from no database may be answered by any store.
bool ChwsNeoStorage::NeoNotifyHandler(uint32_t code, CNeoDatabase* database, int32_t neoClassID, void*) {
    if (code != kNeoNotifyLoadMetaClass) return true;

    const std::lock_guard lock(g_DBGuard);
    return std::any_of(LiveStores().begin(), LiveStores().end(), [&](ChwsNeoStorage* store) {
        return (!database || database == store->m_Database.get()) && Succeeded(store->LoadNeoMetaClass(neoClassID));
    });
}

HRESULT ChwsNeoStorage::LoadNeoMetaClass(int32_t neoClassID) {
    ChwsNeoClassMap::XClassEntry* entry = nullptr;
    const HRESULT result = m_ClassMap->FindClassByNeoID(neoClassID, /*load=*/true, &entry);
    if (IsLoadFault(result)) m_LoadFault = result;
    HWS_RETURN_IF_FAILED(result);
    return CNeoMetaClass::FindByID(neoClassID) ? S_OK : E_FAIL;
}
