#include "Servers/in/Neo/hwsStorage/Downgrade.h"

#include "Common/ScopeExit.h"
#include "Common/Trace.h"
#include "Kernel/Files.h"
#include "Servers/in/Neo/hwsNeoClassMap/Paths.h"
#include "Servers/in/Neo/hwsStorage/Diagnostics.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"
#include "Servers/in/Neo/hwsStorage/StoreFiles.h"
#include "zo/bsl/osdep/path.h"

namespace {

namespace path = zo::bsl::osdep::path;

// The name is always the same, so that the next attempt clears away what a loss of power left behind.
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;

constexpr _GUID ConfiguredProductClassID{0xA37414E2, 0xE1DE, 0x3C02, {0x8B, 0x46, 0xB5, 0xD4, 0xAE, 0x81, 0xCE, 0xF9}};

// The old versions of the configured-product dictionary must not find this attribute set.
constexpr uint32_t kProductFixUpTag = 0x58C00025;

HRESULT UnregisterMetaClass(int32_t neoClassID) {
    return CNeoMetaClass::Unregister(neoClassID) ? S_OK : E_FAIL;
}

// `visit` may remove the record that it is given. Its first failure ends the walk.
template <typename Visit>
HRESULT ForEachRecord(CNeoDatabase& database, const CNeoSelect& select, Visit visit) {
    const auto iterator = database.getIterator(select);
    for (auto record = iterator->currentObject(); record; record = iterator->nextObject()) {
        HWS_RETURN_IF_FAILED(visit(*record));
    }
    return S_OK;
}

}  // namespace

StoreDowngrade::StoreDowngrade(ChwsNeoStorage& store, const char16_t* path)
    : m_Store(store),
      m_Database(store.Database()),
      m_ClassMap(store.ClassMap()),
      m_Path(FileBehindLinks(path).c_str()),
      m_WorkingPath(SideFileOf(m_Path, SideFile::Downgrading)),
      m_Downgrades(m_ClassMap.GetLastFolder().Downgrades()),
      m_Objects(m_Database, m_ClassMap, store.m_IDRedirection) {}

StoreDowngrade::~StoreDowngrade() {
    m_Store.m_IDRedirection.clear();
    for (const auto& [neoClassID, entry] : m_ClassMap.GetClassEntries()) UnregisterMetaClass(neoClassID);
    for (const int32_t neoClassID : m_UninstalledClasses) UnregisterMetaClass(neoClassID);
    m_ClassMap.Clear();
}

HRESULT StoreDowngrade::PerformDowngrade() {
    const StoreTiming timing("hwsin::ChwsNeoStorage::PerformDowngrade");

    // It stays open to the end for its lock, so that nobody commits to the file that is about to be replaced.
    const auto original = CNeoDatabase::New();
    original->setFileSpec(NarrowPath(m_Path));
    if (const int32_t error = original->open()) {
        return ReportKitError("open", "SaveDowngradedObjectsFromDiskToMemory", error);
    }
    ChooseDictionaries(ReadStoredDictionaryVersions(*original));
    if (m_Downgrades.empty()) return S_OK;

    uint32_t version = 0;
    hwsinGetStorageVersion(m_Path, &version);
    HWS_TRACE(kTraceError, "hwsinGetStorageVersion returned %d\n", static_cast<int>(version));

    const std::string workingPath = NarrowPath(m_WorkingPath);
    ScopeExit discard([&] { fileUnlink(workingPath); });
    path::copyFile(m_Path, m_WorkingPath, /*overwrite=*/true);
    HWS_RETURN_IF_FAILED(RewriteWorkingCopy());
    ReplaceStore();
    discard.Dismiss();
    return S_OK;
}

// "Last/" may be ahead of the file: a downgrade was cut short after its rename, or the file is an older backup. Reading
// such a file with the newer modules would lose the values that only the older ones know.
void StoreDowngrade::ChooseDictionaries(const DictionaryVersions& stored) {
    for (const _hwsStorageUpgrade& entry : stored) {
        const auto installed = m_Downgrades.find(entry.dictionaryID);
        if (installed != m_Downgrades.end() && entry.firstVersion <= installed->second.schemaVersion) {
            m_ClassMap.ForgetDowngrade(entry.dictionaryID);
        }
    }
}

bool StoreDowngrade::IsInstalled(const XClassEntry& entry) const {
    return m_ClassMap.GetLastFolder().Installed().count(entry.dictionary->id) != 0;
}

HRESULT StoreDowngrade::RewriteWorkingCopy() {
    HWS_RETURN_IF_FAILED(m_ClassMap.LoadDictionariesForDowngrade());
    HWS_RETURN_IF_FAILED(RunOnWorkingCopy("SaveDowngradedObjectsFromDiskToMemory",
                                          &StoreDowngrade::SaveDowngradedObjectsFromDiskToMemory));
    UnloadDictionaries();

    HWS_RETURN_IF_FAILED(m_ClassMap.LoadInstalledDictionaries());
    return RunOnWorkingCopy("SaveDowngradedObjectsFromMemoryToDisk",
                            &StoreDowngrade::SaveDowngradedObjectsFromMemoryToDisk);
}

// The file is closed after each step, for the records in the kit's cache keep the classes that they were read with.
HRESULT StoreDowngrade::RunOnWorkingCopy(const char* name, HRESULT (StoreDowngrade::*step)()) {
    const ScopeExit close([&] { m_Store.ReleaseNeoDatabase(); });
    return ReportingExceptions("open", name, [&] {
        HWS_RETURN_IF_FAILED(m_Store.OpenNeoDatabase(m_WorkingPath.c_str(), name));
        HWS_RETURN_IF_FAILED((this->*step)());
        m_Database.commit();
        return S_OK;
    });
}

HRESULT StoreDowngrade::SaveDowngradedObjectsFromDiskToMemory() {
    QueryDowngradeObjects();

    // The class objects go first. Their parts are copied as objects, for the new class objects to take over.
    RemoveClassObjects();

    for (const XClassEntry* entry : m_ClassMap.GetNeoClassIDs()) {
        if (!IsInstalled(*entry)) continue;

        const auto takeOut = [&](CNeoPersist& record) {
            if (record.isClassRecord()) return S_OK;
            HWS_RETURN_IF_FAILED(m_Objects.SaveObjectToMemory(record, *entry));
            m_Database.removeObject(record);
            return S_OK;
        };
        HWS_RETURN_IF_FAILED(ForEachRecord(m_Database, {entry->neoID, NeoDepth::Shallow}, takeOut));
    }
    return S_OK;
}

void StoreDowngrade::QueryDowngradeObjects() {
    XClassEntry* product = nullptr;
    if (!m_ClassMap.GetLastFolder().GetProductDowngradeFlag()) return;
    if (Failed(m_ClassMap.FindClass(ConfiguredProductClassID, /*load=*/false, &product))) return;

    CNeoSelect select(product->neoID, NeoDepth::Deep);
    select.addTerm({kProductFixUpTag, uint32_t{1}});
    ForEachRecord(m_Database, select, [](CNeoPersist& record) {
        if (!record.isClassRecord()) record.setValue(kProductFixUpTag, uint32_t{0});
        return S_OK;
    });
}

void StoreDowngrade::RemoveClassObjects() {
    std::set<int32_t> classObjectIDs;
    for (const auto& [neoClassID, entry] : m_ClassMap.GetClassEntries()) {
        if (m_Downgrades.count(entry->dictionary->id) == 0) continue;
        if (const int32_t id = m_Store.FindClassObjectID(neoClassID, entry->id)) classObjectIDs.insert(id);
    }
    const auto staying = [&](const std::set<int32_t>& renewed) { return m_Store.StayingClassRecords(renewed); };
    for (const ClassRenewal::Tree& tree : ClassRenewal(m_Database).CollectTrees(classObjectIDs, staying)) {
        m_Objects.RememberClassObject(tree);
        m_Store.DeleteRecord(*tree.front());
    }
}

void StoreDowngrade::UnloadDictionaries() {
    for (const auto& [neoClassID, entry] : m_ClassMap.GetClassEntries()) {
        if (IsInstalled(*entry)) {
            UnregisterMetaClass(neoClassID);
        } else {
            m_UninstalledClasses.insert(neoClassID);
        }
    }
    m_ClassMap.Clear();
}

HRESULT StoreDowngrade::SaveDowngradedObjectsFromMemoryToDisk() {
    m_Objects.RenewClassObjects();
    HWS_RETURN_IF_FAILED(m_Objects.CopyDowngradedObjects());

    // No kit id is given out twice, so the references that have just been written are left as they are.
    std::set<int32_t> neoClassIDs = m_UninstalledClasses;
    for (const auto& [neoClassID, entry] : m_ClassMap.GetClassEntries()) neoClassIDs.insert(neoClassID);
    for (const int32_t neoClassID : neoClassIDs) {
        ForEachRecord(m_Database, {neoClassID, NeoDepth::Shallow}, [&](CNeoPersist& record) {
            m_Objects.FixDowngradedReferences(record);
            return S_OK;
        });
    }

    for (const auto& [id, dictionary] : m_Downgrades) {
        WriteDictionaryVersions(m_Database, {id, dictionary.schemaVersion, dictionary.schemaVersion});
    }
    return S_OK;
}

void StoreDowngrade::ReplaceStore() {
    // Not every medium has permissions, and the contents matter more.
    struct stat status {};
    if (fileStat(NarrowPath(m_Path), &status) == 0)
        fileSetMode(NarrowPath(m_WorkingPath), status.st_mode & kPermissionBits);

    path::sync(m_WorkingPath);
    path::move(m_WorkingPath, m_Path);
    path::syncParent(m_Path);
}
