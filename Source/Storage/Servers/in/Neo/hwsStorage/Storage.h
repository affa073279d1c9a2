#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Changes/ChangeList.h"
#include "Common/Lifetime.h"
#include "Common/hwsObserverManagerOwner.h"
#include "Kit/Database.h"
#include "Servers/in/Neo/hwsObject/LiveObjects.h"
#include "Servers/in/Neo/hwsStorage/ObjectIDMap.h"
#include "Servers/in/Neo/hwsStorage/PendingRemovals.h"
#include "Servers/in/Neo/hwsStorage/StorePin.h"
#include "hws/ClassIDs.h"
#include "hws/Implements.h"
#include "hws/OpenParameters.h"
#include "hws/Registrar.h"
#include "hws/Storage.h"
#include "hws/StorageServices.h"
#include "zo/bsl/StringBase.h"
#include "zo/bsl/osdep/NamedEvent.h"

class ChwsNeoClass;
class ChwsNeoClassMap;
class ChwsNeoObject;
class ChwsNeoQuery;
class NewRecords;
struct SchemaChanges;
struct _hwsNeoQuery;

// The record that a path and options stand for.
inline _hwsStorageOpenParameters MakeOpenParameters(const char16_t* url, uint32_t options) {
    _hwsStorageOpenParameters parameters;
    parameters.validMask = hwsValidURL | hwsValidOptions;
    parameters.url = url;
    parameters.options = options;
    return parameters;
}

// One store: a file of the kit, the classes that describe it, and one open transaction.
//
// The transaction is what the database has not committed, and the pending change list describes it. Only Commit and
// CommitChanges make it durable. Whatever else must write to the file waits until no transaction is open.
//
// Any task may call the interfaces, which take g_DBGuard. The other members expect their caller to hold it, unless they
// say otherwise. A store that is not open answers E_UNEXPECTED where it would need its file.
//
// The last Release closes the store: it stops the observers, closes the database and its cache file, and forgets its
// classes and their modules, so that the file can be opened again at once. Its enumerators and blobs hold a reference.
// Its objects and classes only pin its memory, and may outlive it: once it is closed, whatever of theirs needs the
// store answers E_UNEXPECTED, and its memory goes with the last of them. Its Lifetime counts both; StorePin.h says what
// the store does in each of its states.
class ChwsNeoStorage final
    : public Implements<IhwsStorage, IhwsStorageForDowngrade, IhwsStorageImport, IhwsDictionaryDependencies,
                        IhwsDictionaryMapping, IhwsFastStorage, IhwsStorageUpgraded, IhwsAtomicCommit, IhwsChangeTarget,
                        Unlisted<IhwsChangeNotify>, IhwsAsyncChangeNotifier, IhwsStorageRelease, IhwsChangeListSource,
                        IhwsStorageImport2, IhwsInternalStorage, Unlisted<IPersistFile>, KnownAs<CLSID_hwsNeoStorage>> {
public:
    using Record = TNeoSwizzler<CNeoPersist>;

    // Initialize, and then one of Open and Create. They take g_DBGuard. `created`: the caller has just made the file,
    // or wants it made.
    ChwsNeoStorage();
    HRESULT Initialize(IhwsRegistrar* registrar);

    // IUnknown: the count of users.
    uint32_t AddRef() override { return m_Life.AddUser(); }
    uint32_t Release() override;
    HRESULT Open(const _hwsStorageOpenParameters& parameters, bool created = false);
    HRESULT Create(const _hwsStorageOpenParameters& parameters);

    // IhwsStorage
    HRESULT GetURL(char16_t** url) override;
    HRESULT SetLocale(hwsLocale) override { return E_NOTIMPL; }
    HRESULT GetLocale(hwsLocale*) override { return E_NOTIMPL; }
    HRESULT CreateClassQuery(_GUID classID, int32_t deep, _hwsQueryOperator op, IhwsQuery** query) override;
    HRESULT CreateObjectQuery(_GUID classID, int32_t deep, _hwsQueryOperator op, IhwsQuery** query) override;
    HRESULT GetClass(_GUID classID, IhwsClass** type) override;
    HRESULT EnumClasses(IhwsQuery* query, IhwsEnumID** ids) override;
    HRESULT AddObserver(uint32_t mask, _GUID classFilter, IhwsStorageObserver* observer) override;
    HRESULT RemoveObserver(IhwsStorageObserver* observer) override;
    HRESULT Commit(uint32_t flags, IhwsError** error) override;
    HRESULT Revert() override;
    HRESULT ExportToFile(uint32_t count, const _GUID* ids, const char16_t* path) override;
    HRESULT ImportFromFile(const char16_t* path) override;
    HRESULT ReserveSpace(_GUID, uint32_t) override { return E_NOTIMPL; }
    HRESULT CreateInstance(_GUID classID, int32_t initialise, IhwsObject** object) override;
    HRESULT CreateInstances(_GUID classID, uint32_t count, IhwsObject** objects) override;
    HRESULT AddObjectAsRemote(IhwsObject* object) override { return object ? E_NOTIMPL : E_POINTER; }
    HRESULT RemoveObject(_GUID objectID, IhwsError** error) override;
    HRESULT RemoveObjects(uint32_t count, const _GUID* ids) override;
    HRESULT GetObject(_GUID objectID, IhwsObject** object) override;
    HRESULT GetObjects(uint32_t count, const _GUID* ids, IhwsObject** objects) override;
    HRESULT GetObjectI32Value(_GUID objectID, uint32_t attribute, int32_t* value) override;
    HRESULT GetObjectU32Value(_GUID objectID, uint32_t attribute, uint32_t* value) override;
    HRESULT GetObjectF64Value(_GUID objectID, uint32_t attribute, double* value) override;
    HRESULT GetObjectStringValue(_GUID objectID, uint32_t attribute, char16_t** value) override;
    HRESULT GetObjectGuidValue(_GUID objectID, uint32_t attribute, _GUID* value) override;
    HRESULT GetObjectReferenceValue(_GUID objectID, uint32_t attribute, IhwsObject** value) override;
    HRESULT EnumObjects(IhwsQuery* query, IhwsEnumID** ids) override;
    HRESULT AddIndex(_GUID, uint32_t) override { return E_NOTIMPL; }
    HRESULT RemoveIndex(_GUID, uint32_t) override { return E_NOTIMPL; }
    HRESULT UpdateIndices() override { return E_NOTIMPL; }

    // IhwsFastStorage
    HRESULT EnumObjects(IhwsQuery* query, IhwsEnumObject** objects) override;
    HRESULT GetObject(_GUID objectID, _GUID classID, IhwsObject** object) override;
    HRESULT GetObjects(uint32_t count, const _GUID* objectIDs, const _GUID* classIDs, IhwsObject** objects) override;
    HRESULT RemoveObjectByClass(_GUID classID, _GUID objectID) override;
    HRESULT RemoveObject(IhwsObject* object) override;
    HRESULT RemoveObjects(uint32_t count, IhwsObject* const* objects) override;

    // IhwsStorageForDowngrade and IhwsInternalStorage
    HRESULT GetObjectNoTemporaryChecking(_GUID objectID, IhwsObject** object) override;
    HRESULT GetObject(int32_t neoID, IhwsObject** object) override;
    HRESULT GetClass(int32_t neoClassID, IhwsClass** type) override;

    // IhwsAtomicCommit
    HRESULT CommitChanges(IhwsChangeList* changes, IhwsChangeList** pending) override;
    HRESULT FinalizeChanges() override;

    // IhwsChangeTarget. A task holds g_DBGuard from its BeginChanges to its EndChanges.
    HRESULT BeginChanges() override;
    HRESULT DoAddObjectChange(_GUID classID, _GUID objectID, int32_t initialise, IhwsObject** object) override;
    HRESULT DoAddChildObjectChange(_GUID parentID, _GUID childID, uint32_t count, const _hwsChildPathEntry* path,
                                   IhwsObject** child) override;
    HRESULT UndoAddObjectChange(IhwsObject* object, int32_t initialise) override;
    HRESULT DoRemoveObjectChange(_GUID objectID, _GUID classID, IhwsObject** object) override;
    HRESULT UndoRemoveObjectChange(IhwsObject* object) override;
    HRESULT DoModifyObjectChange(_GUID objectID, _GUID classID, uint32_t count, const uint32_t* attributes,
                                 const _hwsValue* newValues, _hwsValue* oldValues, uint32_t* targetWord,
                                 IhwsObject** object) override;
    HRESULT UndoModifyObjectChange(IhwsObject* object, uint32_t count, const uint32_t* attributes,
                                   const _hwsValue* oldValues) override;
    HRESULT EndChanges(HRESULT result) override;

    // IhwsAsyncChangeNotifier and IhwsChangeListSource
    HRESULT QueueChanges(IhwsChangeList* changes) override;
    HRESULT AddNotifier(IhwsChangeListNotifier* notifier) override;
    HRESULT RemoveNotifier(IhwsChangeListNotifier* notifier) override;

    // IhwsChangeNotify, for the announcer and a close on the events task. The events task calls them without a lock.
    HRESULT NotifyBeginChange(_GUID sourceID) override;
    HRESULT NotifyAddObjectChange(IhwsObject* object) override;
    HRESULT NotifyAddChildObjectChange(IhwsObject*) override { return S_OK; }
    HRESULT NotifyRemoveObjectChange(IhwsObject* object) override;
    HRESULT NotifyModifyObjectChange(IhwsObject* object, uint32_t count, const uint32_t* attributes,
                                     const _hwsValue* newValues) override;
    HRESULT NotifyEndChange(_GUID sourceID) override;

    // IhwsStorageImport and IhwsStorageImport2
    HRESULT ImportFromFile(const char16_t* path, IhwsEnumDictionaryDependency** dependencies,
                           IhwsEnumObject** objects) override;
    HRESULT ImportFromLocalFile(const char16_t* path, IhwsEnumDictionaryDependency** dependencies,
                                IhwsEnumObject** objects) override;
    HRESULT ImportFromFile2(const char16_t* path, IhwsEnumDictionaryDependency** dependencies,
                            IhwsEnumObject** objects) override;

    // IhwsDictionaryDependencies, IhwsDictionaryMapping, IhwsStorageUpgraded and IhwsStorageRelease
    HRESULT EnumDependencies(IhwsEnumDictionaryDependency** dependencies) override;
    HRESULT AddDependency(const _hwsDictionaryDependency*) override { return E_FAIL; }
    HRESULT RemoveDependency(_GUID) override { return E_FAIL; }
    HRESULT GetDictionary(_GUID classID, _GUID* dictionaryID) override;
    HRESULT GetClasses(_GUID dictionaryID, IhwsEnumID** classIDs) override;
    HRESULT GetUpgradeInformation(uint32_t capacity, _hwsStorageUpgrade* upgrades, uint32_t* count) override;
    HRESULT SetUpgradeInformation(uint32_t count, const _hwsStorageUpgrade* upgrades) override;
    HRESULT ReleaseDatabase() override;

    // IPersistFile
    HRESULT GetClassID(_GUID* classID) override;
    HRESULT IsDirty() override;
    HRESULT Load(const char16_t* path, uint32_t options) override;
    HRESULT Save(const char16_t* path, int32_t remember) override;
    HRESULT SaveCompleted(const char16_t*) override { return S_OK; }
    HRESULT GetCurFile(char16_t** path) override { return GetURL(path); }

    // What the object model uses.

    // Both exist for as long as the store's memory does. The database is closed while the store is not open.
    CNeoDatabase& Database() const { return *m_Database; }
    HRESULT CheckOpen() const { return m_Database->isOpen() ? S_OK : E_UNEXPECTED; }

    // Another reference, or null once the last one has gone.
    Ref<ChwsNeoStorage> Reference();
    ChwsNeoClassMap& ClassMap() const { return *m_ClassMap; }

    // These and the next take g_DBGuard. Every wrapper is live from its constructor to its destructor.
    HRESULT AddLiveObject(ChwsNeoObject* object);
    HRESULT RemoveLiveObject(ChwsNeoObject* object);

    // Fails when memory runs out, and when the write has gone nowhere: the store is closed, or the object has left it
    // for good. The second form is for an object of this store's own, such as a setter has in hand: it need not be
    // recognised first, which saves every write a query of the object.
    HRESULT RecordModifyChange(IhwsObject* object, uint32_t attribute, const _hwsValue* oldValue,
                               const _hwsValue* newValue);
    HRESULT RecordModifyChange(ChwsNeoObject* object, uint32_t attribute, const _hwsValue* oldValue,
                               const _hwsValue* newValue);

    // The same for a setter, whose write must not be committed unannounced. `takeBack` puts the old value into the
    // record again, which still has the room for it.
    template <typename Object, typename TakeBack>
    HRESULT RecordOrTakeBack(Object* object, uint32_t attribute, const _hwsValue& oldValue, const _hwsValue& newValue,
                             TakeBack takeBack) {
        try {
            const HRESULT result = RecordModifyChange(object, attribute, &oldValue, &newValue);
            if (Failed(result)) takeBack();
            return result;
        } catch (...) {
            takeBack();
            throw;
        }
    }

    // A write that is refused after it was made, as an object expert may refuse one, is taken back with the mark
    // made just before it: the attribute and the pending list are as they were at the mark. Each takes g_DBGuard.
    struct WriteMark {
        ChwsChangeList::XModificationMark listed{};  // the list knows the object by any GUID that it has had
    };
    WriteMark MarkWrite(ChwsNeoObject& object, uint32_t attribute);
    HRESULT TakeBackWrite(ChwsNeoObject& object, uint32_t attribute, const WriteMark& mark);

    // Whether the object may be given this value of its own or its class's GUID; HWS_E_INVALID_REQUEST if not. Its
    // class is never written, and a class object keeps its id. Another object keeps the id that it has, or takes one
    // that is free: not GUID_NULL, nor another live object's, a class's or the one by which a saved list names a target
    // that it did not hold (Changes/ListIdentity.h).
    HRESULT CheckIdentityWrite(ChwsNeoObject& object, uint32_t attribute, const _GUID& value);

    void RegisterObjectID(int32_t neoID, const _GUID& id) { m_ObjectIDs.Register(neoID, id); }
    void ForgetObjectID(int32_t neoID) { m_ObjectIDs.Forget(neoID); }

    // After an object's own revert: its record is as it was committed, so the pending list keeps none of its writes,
    // and the id map knows it by the GUID that it has again.
    void ForgetRevertedWrites(ChwsNeoObject& object);
    _GUID FindGuidByNeoID(int32_t neoID) const { return m_ObjectIDs.FindGuid(neoID); }
    int32_t FindNeoIDByGuid(const _GUID& id) const { return m_ObjectIDs.FindNeoID(id); }

    // The kit id that a downgrade has given to the record that had this one; otherwise the id itself.
    int32_t TranslateNeoID(int32_t neoID) const;

    // These hand out a reference, or null after a failure. A class has one wrapper.
    HRESULT GetNeoClass(const _GUID& classID, ChwsNeoClass** type);
    HRESULT GetNeoClassByNeoID(int32_t neoClassID, ChwsNeoClass** type);
    HRESULT GetObjectByNeoID(int32_t neoID, ChwsNeoObject** object);
    HRESULT CloneObject(ChwsNeoObject* source, ChwsNeoObject** clone, bool deep, bool deepArrays);

    // Makes an object again under the id that it had, and has TranslateNeoID lead to it. Takes g_DBGuard itself.
    HRESULT CreateInstanceWithIdentityLocked(const _GUID& classID, const _GUID& objectID, int32_t oldNeoID,
                                             bool initialise, ChwsNeoObject** object);

    // A class object or a removed object is HWS_E_OBJECT_NOT_FOUND.
    HRESULT FindNeoObject(const _GUID& objectID, Record& record);
    HRESULT FindNeoObjectByID(int32_t neoID, Record& record);

    // This one finds class objects too. The null class stands for any.
    HRESULT FindNeoObjectInClass(const _GUID& objectID, const _GUID& classID, Record& record);

    // Rewrites a reference array by kit ids: those of `newValue`'s targets or, without that, the given ones. S_OK:
    // `oldValue` has received the earlier targets, which the caller frees. S_FALSE: nothing was done, and the caller
    // writes the attribute the general way.
    HRESULT ModifyObjectValues(ChwsNeoObject* object, uint32_t attribute, _hwsValue* oldValue,
                               const _hwsValue* newValue, uint32_t count, const int32_t* neoIDs);

    // Empties every reference array of the object. Takes g_DBGuard.
    HRESULT ClearReferenceArrays(ChwsNeoObject* object);

    // Runs a search of the kit, under g_DBGuard. The kit passes over the records whose dictionary does not load; this
    // fails if that was the fault of the disk or the memory.
    template <typename Find>
    HRESULT Search(Find find) {
        m_LoadFault = S_OK;
        find();
        return m_LoadFault;
    }

private:
    friend class StoreDowngrade;
    friend class StorePin;
    friend class StoreAnnouncer;

    enum class Removed { Hidden, Found };

    // Storage.cpp
    ~ChwsNeoStorage() override;
    void LastUserGone();
    bool LeaveToEventsTask();
    void Close();
    void Pin() { m_Life.Pin(); }
    void Unpin();
    static bool NeoNotifyHandler(uint32_t code, CNeoDatabase* database, int32_t neoClassID, void* userData);
    HRESULT LoadNeoMetaClass(int32_t neoClassID);
    HRESULT ReleaseNeoDatabase();

    // Open.cpp
    HRESULT Locate(_hwsStorageOpenParameters& parameters);
    HRESULT RefuseIfOpen(const char16_t* path, const char* method);
    HRESULT OpenImpl(const _hwsStorageOpenParameters& parameters, bool created);
    HRESULT AnnounceLongOpen(const _hwsStorageOpenParameters& parameters, bool created);
    HRESULT DowngradeIfNeeded(const char16_t* path);
    HRESULT LoadFile(const char16_t* path, bool created, bool restored);
    HRESULT CreateImpl(const _hwsStorageOpenParameters& parameters);
    HRESULT OpenNeoDatabase(const char16_t* path, const char* method);
    HRESULT CreateNeoDatabase(const char16_t* path, uint32_t format, const char* method);
    bool IsNamedByRegistrar(const char16_t* path) const;

    // Schema.cpp. Nothing here commits, so that an upgrade reaches the file as a whole.
    HRESULT UpdateSchemaVersions(const char16_t* path, SchemaChanges& changes);
    HRESULT PatchDDs(const SchemaChanges& changes);
    HRESULT ApplySchemaChanges(const SchemaChanges& changes);
    void MarkClassesChanged(const _GUID& dictionaryID);
    HRESULT GetDictionarySchemaVersion(const _GUID&, uint32_t*) const { return E_FAIL; }  // Nothing records one.
    HRESULT BuildUpgradeList(std::vector<_hwsStorageUpgrade>& dataUpgrades);
    HRESULT HackUpgrades(const std::vector<_hwsStorageUpgrade>& dataUpgrades);

    // ClassObjects.cpp
    HRESULT GetClassObjectForGUID(const _GUID& classID, Record& classObject);
    HRESULT EnsureNeoClass(int32_t neoClassID, Record& classObject, bool commit);
    HRESULT EnsureNeoClassTree(int32_t neoClassID, bool mayCommit);
    HRESULT EnsureNeoClassesForQuery(const _hwsNeoQuery& query);
    void MarkOutdatedClassesChanged();
    HRESULT EnsureAllChangedClasses();
    HRESULT CollectChangedClasses(std::vector<int32_t>& neoClassIDs, std::set<int32_t>& classObjectIDs);
    void RenewClassObjects(const std::vector<int32_t>& neoClassIDs);
    int32_t FindClassObjectID(int32_t neoClassID, const _GUID& classID);
    HRESULT CommitClassObjects();
    void RemakeClassObjects() noexcept;

    // Lookup.cpp
    static HRESULT AcceptAsObject(Record& record, Removed removed);
    HRESULT FindRecord(const _GUID& objectID, Removed removed, Record& record);
    HRESULT GetObjectImpl(const _GUID& objectID, IhwsObject** object);
    HRESULT GetObjectNoTemporaryImpl(const _GUID& objectID, IhwsObject** object);
    HRESULT GetObjectInClassImpl(const _GUID& objectID, const _GUID& classID, IhwsObject** object);
    template <typename Value>
    HRESULT GetOwnValue(const _GUID& objectID, uint32_t attribute, Value* value);
    template <typename Value>
    HRESULT GetThroughObject(const _GUID& objectID, HRESULT (IhwsObject::*get)(uint32_t, Value*), uint32_t attribute,
                             Value* value);

    // Queries.cpp
    HRESULT EnumClassesImpl(ChwsNeoQuery* query, IhwsEnumID** ids);
    HRESULT EnumObjectsImpl(ChwsNeoQuery* query, IhwsEnumID** ids);
    HRESULT EnumObjectsAsObjects(ChwsNeoQuery* query, IhwsEnumObject** objects);
    template <typename Enumerator>
    HRESULT Enumerate(HRESULT (ChwsNeoStorage::*make)(ChwsNeoQuery*, Enumerator**), IhwsQuery* query, Enumerator** out);
    TNeoSwizzler<CNeoIterator> Iterate(const ChwsNeoQuery* query);

    // Creation.cpp
    HRESULT CreateInstanceImpl(const _GUID& classID, bool initialise, IhwsObject** object);
    HRESULT MakeObject(const _GUID& classID, const _GUID& id, bool initialise, Ref<ChwsNeoObject>& object);
    HRESULT AdoptNewObject(NewRecords& made, Ref<ChwsNeoObject>& object, bool listCompanions);
    HRESULT ListCopies(ChwsNeoObject& root, const std::vector<int32_t>& companions);
    HRESULT ListCopiedValues(ChwsNeoObject& copy);

    // Removal.cpp
    HRESULT RecognizeOwn(IhwsObject* object, Ref<ChwsNeoObject>& own);
    bool Holds(const CNeoPersist& record) const;
    void HideRecord(CNeoPersist& record);
    void DeleteRecord(CNeoPersist& record);
    HRESULT RemoveObjectDirectly(IhwsObject* object);
    void RenewObjectTrees(const std::map<int32_t, NewRecords*>& renewals);  // ClassRenewal.h
    std::vector<Record> StayingClassRecords(const std::set<int32_t>& renewed);

    // Services.cpp: the end of RecordModifyChange, once the object is known to be in the store.
    HRESULT ListModification(IhwsObject* object, uint32_t attribute, const _hwsValue* oldValue,
                             const _hwsValue* newValue);

    // Commit.cpp
    Ref<ChwsChangeList> MakePendingList() const;
    HRESULT CheckNotApplying() const;
    bool HasOpenTransaction() const;
    HRESULT CommitTransaction(Ref<ChwsChangeList>& committed);
    HRESULT CommitNeoDb();
    void LeaveCompactionToTask() noexcept;

    // Renumbering.cpp
    void RenumberIfDue() noexcept;
    HRESULT RevertNeoDb() noexcept;
    void RebindLiveObjects();
    void RebindClasses();

    // ChangeTarget.cpp
    HRESULT CheckApplying() const;
    HRESULT CheckUnusedID(const _GUID& objectID);
    HRESULT GetAppliedObject(const _GUID& objectID, Ref<ChwsNeoObject>& object);
    // The object that a record of the list being applied met under that key, or null.
    ChwsNeoObject* FindMetObject(const _GUID& key) const;
    HRESULT FollowPathEntry(const _hwsChildPathEntry& entry, Ref<ChwsNeoObject>& object);
    HRESULT ApplyModification(ChwsNeoObject& object, uint32_t attribute, const _hwsValue& newValue,
                              _hwsValue& oldValue);

    // Auxiliary.cpp
    HRESULT MoveToFile(const char16_t* path);

    // Whether an open has answered HWS_E_RETRY in this process.
    static inline bool s_ReturnedRetryCode = false;

    _GUID m_ID = GUID_NULL;  // The source of its change lists.
    Ref<IhwsRegistrar> m_Registrar;
    std::unique_ptr<ChwsNeoClassMap> m_ClassMap;
    TNeoSwizzler<CNeoDatabase> m_Database;

    // Only the default store, and one that is treated as such, keeps the versions of its dictionaries up to date.
    bool m_IsNotDefault = false;
    HRESULT m_LoadFault = S_OK;  // of the latest search
    std::vector<_hwsStorageUpgrade> m_Upgrades;
    zo::bsl::osdep::NamedEvent m_InitiatedEvent;
    zo::bsl::osdep::NamedEvent m_CompletedEvent;

    std::map<_GUID, Ref<ChwsNeoClass>> m_Classes;
    std::set<zo::bsl::WString> m_PreparedQueries;  // The texts of those whose classes all have class objects.
    std::vector<int32_t> m_UncommittedClasses;     // Those whose class objects were made since the last commit.
    uint32_t m_CacheUnits;                         // How many of them a query may pile up before it commits.

    LiveObjects m_LiveObjects;
    ObjectIDMap m_ObjectIDs;
    std::map<int32_t, int32_t> m_IDRedirection;  // from the old kit ids of objects that were made again

    // For the wrapper that a new object was first handed out in: the kit ids of the objects that were made with it.
    std::unordered_map<const ChwsNeoObject*, std::vector<int32_t>> m_Companions;

    Ref<ChwsChangeList> m_PendingChanges;
    PendingRemovals m_PendingRemovals;
    bool m_HasUnlistedChanges = false;  // The transaction may have done more than its list shows.

    uint32_t m_ApplicationDepth = 0;  // The BeginChanges that still wait for their EndChanges.
    // For each level of nested lists that is being applied, the objects that its records met, by their keys in that
    // list, so that its records and references find them whatever ids they have been given since (ListIdentity.h).
    std::vector<std::unordered_map<_GUID, Ref<ChwsNeoObject>>> m_AppliedObjects;
    std::unordered_set<int32_t> m_AppliedCompanions;  // the kit ids of what the application's initialisers made

    ObserverManagerOwner m_Observers;
    StoreAnnouncer m_Announcer{*this};

    // The references are its users; each thing that the store handed out holds a pin.
    Lifetime m_Life;
};
