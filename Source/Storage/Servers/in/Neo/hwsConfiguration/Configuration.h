#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Common/FunctionRef.h"
#include "Servers/in/Neo/hwsConfiguration/ChangeGroups.h"
#include "Servers/in/Neo/hwsConfiguration/ClientLock.h"
#include "Servers/in/Neo/hwsConfiguration/CommitJournal.h"
#include "Servers/in/Neo/hwsConfiguration/Instrumentation.h"
#include "Servers/in/Neo/hwsConfiguration/NotifierRelay.h"
#include "Servers/in/Neo/hwsConfiguration/StorageForwarder.h"
#include "Servers/in/Neo/hwsConfiguration/TaskLock.h"
#include "Servers/in/Neo/hwsExpertManager/ExpertManager.h"
#include "hws/ClassIDs.h"
#include "hws/Configuration.h"
#include "hws/StorageServices.h"
#include "zo/bsl/Mutex.h"

class ChwsIppConfiguration;

// The configuration that all the clients of a process share: a store whose commits cascade through the experts.
//
// Any task may call, except that SetStorage and the configuration observers need the configuration to themselves. Reads
// take no lock that a commit holds for long. A commit, expert run or import runs on its caller's task, one at a time.
// While one is under way, Commit answers HWS_S_COMMIT_IN_PROGRESS and Revert S_OK, at once and without doing anything.
// CommitChanges, FinalizeChanges, runs and atomic imports wait for it, or answer E_UNEXPECTED from inside it.
//
// Its objects and the proxies point at it without a reference, and must not outlive it: nor must they outlive its
// object experts and their modules, which it lets go of as it goes. The module never destroys the shared one.
class ChwsCfgConfiguration final
    : public StorageForwarder<ChwsCfgConfiguration,
                              Implements<IhwsConfiguration3, IhwsFastStorage, IhwsAtomicCommit, IhwsAtomicSynchronize,
                                         Unlisted<IhwsChangeCascader>, IhwsChangeListSource, IhwsChangeListNotifier,
                                         IhwsAtomicImport, IhwsInternalStorage, IhwsDictionaryDependencies,
                                         IhwsDictionaryMapping, IhwsServerSynchronizedConfiguration2,
                                         IhwsTransactionLockCfg, KnownAs<CLSID_hwsNeoConfiguration>>> {
public:
    // The shared instance or null, and the recursive lock under which it is looked up, built and destroyed. That lock
    // is taken before g_DBGuard.
    static ChwsCfgConfiguration* m_Configuration;
    static zo::bsl::Mutex* m_ConfigurationGuard;

    // DestroyGuard only clears the pointer. The lock is never freed, and LockGuard and Release go on using it, since
    // events tasks may still run while the process ends.
    static void CreateGuard();
    static void DestroyGuard();
    static void LockGuard();
    static void UnlockGuard();

    // What m_ConfigurationGuard points at, also before CreateGuard and after DestroyGuard.
    static zo::bsl::Mutex& Guard();

    // It starts with two references: its creator's, and one that stands for m_Configuration. SetFlags and SetStorage
    // come next.
    ChwsCfgConfiguration(IhwsRegistrar* registrar, bool offline,
                         uint32_t lockPeriodMilliseconds = ChwsCfgTransactionLock::kPeriodMilliseconds);
    HRESULT SetFlags(uint32_t options);

    // SetStorage for the first store, which hands the configuration to `publish` before any expert code runs: before
    // the experts' upgrades and their first run, which hold the transaction lock.
    HRESULT SetFirstStorage(IhwsStorage* storage, FunctionRef<void> publish);

    // A configuration object over one of the store's: a smart one if an object expert is to be consulted.
    HRESULT WrapObject(IhwsObject* stored, IhwsObject** object);

    // Commit and Revert for a caller that is about to give up the transaction lock, and so must leave nothing pending:
    // these wait for another task's operation. From inside one they do nothing either.
    HRESULT WaitAndCommit();
    HRESULT WaitAndRevert();

    bool OwnsTransactionLock(const _GUID& client) const { return m_ClientLock.IsOwner(client); }

    // Whether the calling task holds a lock that plug-in code on another task may want to write with: the task lock
    // (it is inside an operation) or the transaction lock (it wrote in the transaction of the client that owns it).
    // Such a task waits for no plug-in code. MayWaitForPlugIns adds what ObserverManagerOwner::MayAwaitDelivery looks
    // at: g_DBGuard, which anything that reads may want, and the events tasks, whose observers may wait for the caller.
    bool HoldsWritersLock() const;
    bool MayWaitForPlugIns() const;

    // A copy, which its calls may change.
    std::vector<Ref<IhwsConfigurationObserver>> ConfigurationObservers() const;
    bool IsLockedByAnother(const _GUID& client) const { return m_ClientLock.IsOwnedByAnother(client); }

    // A write through the operating client from another task than the operation's. What it changes is the client's
    // own: it is kept apart from the changes of the expert whose call is under way, which wait for it to end before
    // they are taken. A commit cascades it to every expert before it ends; a run or import makes it durable with the
    // caller's earlier changes, whatever becomes of an expert. Once the operation has stopped taking such writes, the
    // write stays pending for the client's next transaction.
    HRESULT WriteMeanwhile(FunctionRef<HRESULT> write);
    ChwsCfgTransactionLock& TaskLock() { return m_TaskLock; }
    IhwsRegistrar* Registrar() const { return m_Registrar.get(); }

    // Is handed the list of what an expert run or an atomic import has made durable, under g_DBGuard: a list that it
    // queues goes before that of any commit made durable later.
    using Announcement = std::function<void(IhwsChangeList& changes)>;

    // The same as IhwsAtomicSynchronize::RunResourceExperts and IhwsAtomicImport::ImportFromFile, but with the list for
    // `announce`. The caller's open transaction is made durable first, and announced with the list; if the operation
    // fails, it is queued by itself, after `number` has labelled it as `announce` would have, and the operation leaves
    // nothing else behind.
    HRESULT RunExperts(bool serverKind, uint32_t count, const _GUID* ids, uint32_t length, const uint8_t* data,
                       const Announcement& announce, const Announcement& number = nullptr);
    HRESULT Import(bool serverKind, const char16_t* path, const Announcement& announce,
                   const Announcement& number = nullptr);

    // IUnknown
    uint32_t AddRef() override { return ++m_References; }
    uint32_t Release() override;

    // IhwsStorage
    HRESULT AddObserver(uint32_t mask, _GUID classFilter, IhwsStorageObserver* observer) override;
    HRESULT Commit(uint32_t flags, IhwsError** error) override;
    HRESULT Revert() override;
    HRESULT ExportToFile(uint32_t count, const _GUID* ids, const char16_t* path) override;
    HRESULT ImportFromFile(const char16_t* path) override;
    HRESULT AddObjectAsRemote(IhwsObject*) override { return m_Storage ? E_NOTIMPL : E_FAIL; }
    HRESULT RemoveObject(_GUID objectID, IhwsError** error) override;
    HRESULT RemoveObjects(uint32_t count, const _GUID* ids) override;
    HRESULT GetObjectI32Value(_GUID objectID, uint32_t attribute, int32_t* value) override;
    HRESULT GetObjectU32Value(_GUID objectID, uint32_t attribute, uint32_t* value) override;
    HRESULT GetObjectF64Value(_GUID objectID, uint32_t attribute, double* value) override;
    HRESULT GetObjectStringValue(_GUID objectID, uint32_t attribute, char16_t** value) override;
    HRESULT GetObjectGuidValue(_GUID objectID, uint32_t attribute, _GUID* value) override;
    HRESULT GetObjectReferenceValue(_GUID objectID, uint32_t attribute, IhwsObject** value) override;
    using StorageForwarder::EnumObjects;
    using StorageForwarder::GetClass;
    using StorageForwarder::GetObject;
    using StorageForwarder::RemoveObject;
    using StorageForwarder::RemoveObjects;

    // IhwsConfiguration3
    HRESULT SetStorage(IhwsStorage* storage) override;
    HRESULT Logon(const char16_t*, const char16_t*, const char16_t*) override { return E_NOTIMPL; }
    HRESULT Logoff() override { return E_NOTIMPL; }
    HRESULT AddConfigurationObserver(IhwsConfigurationObserver* observer) override;
    HRESULT RemoveConfigurationObserver(IhwsConfigurationObserver* observer) override;
    HRESULT DeployToStorage(IhwsObject*, IhwsStorage*) override { return E_NOTIMPL; }
    HRESULT RunResourceExperts(uint32_t count, const _GUID* ids) override;
    HRESULT RunResourceExperts2(uint32_t count, const _GUID* ids, uint32_t length, const uint8_t* data) override;
    HRESULT RunResourceExpertsForObjects(uint32_t count, const _GUID* ids, uint32_t length,
                                         const uint8_t* data) override;
    HRESULT AddObserver3(uint32_t, _GUID, IhwsStorageObserver*, _GUID*) override { return E_NOTIMPL; }
    HRESULT GetConfigurationID(_GUID* id) override;

    // IhwsFastStorage and IhwsInternalStorage
    HRESULT EnumObjects(IhwsQuery* query, IhwsEnumObject** objects) override;
    HRESULT GetObject(int32_t neoID, IhwsObject** object) override;
    HRESULT GetClass(int32_t neoClassID, IhwsClass** type) override;

    // IhwsAtomicCommit, IhwsAtomicSynchronize and IhwsAtomicImport
    HRESULT CommitChanges(IhwsChangeList* changes, IhwsChangeList** derived) override;
    HRESULT FinalizeChanges() override;
    HRESULT RunResourceExperts(int32_t serverKind, int32_t reserved, uint32_t count, const _GUID* ids, uint32_t length,
                               const uint8_t* data, IhwsChangeList** changes) override;
    HRESULT ImportFromFile(int32_t serverKind, const char16_t* path, IhwsChangeList** changes) override;

    // IhwsChangeListSource and IhwsChangeListNotifier
    HRESULT AddNotifier(IhwsChangeListNotifier* notifier) override { return m_Notifiers.Add(notifier); }
    // Waits for a call to the notifier under way on another task, unless this task holds a lock that the call may
    // need: g_DBGuard, the task lock (it is inside an operation) or the transaction lock (it wrote in the transaction
    // of the client that owns it). Then it waits for nothing and answers S_FALSE if a call is under way, which keeps
    // the notifier alive until it ends. An expert's helper task that its expert waits for inside an operation holds
    // the task lock in effect, but cannot be told from others: it must not remove a notifier that writes.
    HRESULT RemoveNotifier(IhwsChangeListNotifier* notifier) override;
    HRESULT NotifyChanges(IhwsChangeList* changes) override { return m_Notifiers.NotifyChanges(changes); }

    // IhwsDictionaryDependencies and IhwsDictionaryMapping
    HRESULT EnumDependencies(IhwsEnumDictionaryDependency** dependencies) override;
    HRESULT AddDependency(const _hwsDictionaryDependency* dependency) override;
    HRESULT RemoveDependency(_GUID dictionaryID) override;
    HRESULT GetDictionary(_GUID classID, _GUID* dictionaryID) override;
    HRESULT GetClasses(_GUID dictionaryID, IhwsEnumID** classIDs) override;

    // IhwsServerSynchronizedConfiguration2
    HRESULT IsClientTransactionAvailable(const char16_t* group, uint32_t process, uintptr_t thread, int32_t* available,
                                         uint32_t* changeNumber) override;
    HRESULT ClientTransactionComplete(const char16_t* group, uint32_t process, uintptr_t thread) override;
    HRESULT ClientTransactionComplete2(const char16_t* group, uint32_t process, uintptr_t thread,
                                       int32_t checkOwner) override;
    HRESULT GetCurrentChangeNumber(const char16_t* group, uint32_t* changeNumber) override;
    HRESULT IncrementChangeNumber(const char16_t* group, uint32_t* changeNumber) override;
    HRESULT SetActiveGroup(const char16_t* group) override;
    HRESULT QueueChanges(IhwsChangeList* changes) override;

    // IhwsTransactionLockCfg
    HRESULT GetTransactionLock(_GUID owner) override;
    HRESULT ReleaseTransactionLock(_GUID owner) override;

private:
    friend StorageForwarder;
    class XCascadeStep;

    ~ChwsCfgConfiguration() override;

    IhwsStorage* InnerStorage() const { return m_Storage.get(); }

    HRESULT SetStorage(IhwsStorage* storage, const FunctionRef<void>* publish);
    void StartExperts();
    void ReleaseStorage();

    // What an expert is given for a store object, and for the configuration.
    Ref<IhwsObject> InstrumentObject(IhwsObject* stored);
    Ref<IhwsConfiguration> InstrumentConfiguration() const;

    // Makes the calling task an internal one, and takes the task lock for it.
    [[nodiscard]] ChwsCfgTransactionLock::XOperation BeginOperation();

    // For what is durable already, which an exception would pass off as refused.
    static HRESULT AnnounceDurable(FunctionRef<HRESULT> steps);

    // Makes the steps of an expert run or import final, and hands their list to `announce` before any commit that is
    // made durable later can be queued.
    HRESULT FinishAndAnnounce(IhwsChangeList& changes, const Announcement& announce);

    // Makes the open transaction durable and keeps it out of the operation's rollback.
    HRESULT SetAside(Ref<IhwsChangeList>& earlier);

    // After a failed expert run or import: queues what SetAside made durable, if anything, labelled by `number`.
    void QueueSetAside(IhwsChangeList& earlier, const Announcement& number);

    // IhwsChangeCascader: shows the changes of one list to the experts. Only lists that a commit cascades call it.
    HRESULT CascadeChanges(_hwsChangeSource source, uint32_t addCount, IhwsObject* const* added, uint32_t removeCount,
                           IhwsObject* const* removed, uint32_t modifyCount, const _hwsCascadedModifyChange* modified,
                           IhwsChangeList** derived) override;

    // Cascades `head`, and then what that gave, until nothing more follows. Each generation ends up nested in the one
    // before, and the first in `composite`.
    HRESULT CascadeToFixedPoint(IhwsChangeList& head, IhwsChangeList& composite);
    HRESULT CascadeWithWritesMeanwhile(IhwsChangeList& head, IhwsChangeList& composite);

    // From Start on, writes meanwhile are taken. Stop waits for those under way and hands out what they changed, each
    // durable as a step of its own; the operation calls it as it ends in any case.
    void StartWritesMeanwhile();
    std::vector<Ref<IhwsChangeList>> StopWritesMeanwhile();

    // Takes the store's open transaction once no write meanwhile is under way: it would mix with an expert's changes.
    HRESULT CollectBetweenWrites(Ref<IhwsChangeList>& changes);

    // Drops what a failed expert has changed in the store's open transaction, once no write meanwhile is under way.
    // What it had changed before such a write is durable already, and nested in `list` under its name.
    HRESULT RevertExpertChanges(const _hwsChangeSource& source, IhwsChangeList& list);

    // Takes what an expert has just changed from the store, and nests it in `list` under the expert's name.
    HRESULT CollectExpertChanges(const _hwsChangeSource& source, IhwsChangeList& list);

    // S_OK, HWS_S_EXPERT_FAILED, or the failure of a write.
    HRESULT RunPass(uint32_t pass, const ChwsCfgExpertManager::ResourceExperts& experts, uint32_t length,
                    const uint8_t* data, IhwsChangeList& list);
    HRESULT CheckStorageUpgraded();
    void UpgradeResources(ChwsCfgResourceExpert& expert, const _hwsStorageUpgrade& upgrade);

    // Appends the object's id if its experts let it out.
    HRESULT FilterExportedObject(const _GUID& id, IhwsObject& stored, std::vector<_GUID>& selected);
    HRESULT FilterImportedObjects(IhwsEnumObject& objects, IhwsEnumDictionaryDependency& dependencies);
    HRESULT ImportFromFileImpl(IhwsObject& object, IhwsEnumDictionaryDependency& dependencies, uint32_t& fileVersion,
                               uint32_t& installedVersion);

    template <typename Value>
    HRESULT ReadValue(const _GUID& objectID, HRESULT (IhwsObject::*get)(uint32_t, Value*), uint32_t attribute,
                      Value* value);
    HRESULT FixupRemoveObjectResult(HRESULT result) const;

    std::atomic<uint32_t> m_References{2};
    const Ref<IhwsRegistrar> m_Registrar;
    const bool m_Offline;
    uint32_t m_Options = 0;
    _GUID m_ID = GUID_NULL;

    ClientLock m_ClientLock;
    ChwsCfgTransactionLock m_TaskLock;
    ChangeGroups m_Groups;
    CommitJournal m_Journal;
    uint64_t m_CascadedChanges = 0;  // of the commit under way

    // Guards the four below and the journal's collections while an operation takes writes meanwhile; held only briefly,
    // never across a write.
    zo::bsl::Mutex m_MeanwhileMutex;
    std::condition_variable_any m_MeanwhileEnded;
    bool m_TakesWritesMeanwhile = false;                 // while a commit cascades, or a run or import is under way
    uint32_t m_WritingMeanwhile = 0;                     // such writes under way
    std::vector<Ref<IhwsChangeList>> m_ExpertsSoFar;     // what the expert under way had changed before such a write
    std::vector<Ref<IhwsChangeList>> m_WritesMeanwhile;  // what such writes changed

    const Instrumentation m_Instrumentation;
    const std::unique_ptr<ChwsIppConfiguration> m_Proxy;
    Ref<IhwsConfiguration> m_ConfigurationForExperts;
    ChwsCfgExpertManager m_Experts;

    // Changed by any task while SetStorage tells a copy; never held while calling out.
    mutable zo::bsl::Mutex m_ObserversMutex;
    std::vector<Ref<IhwsConfigurationObserver>> m_Observers;
    NotifierRelay m_Notifiers;
    Ref<IhwsStorage> m_Storage;
};
