// Opening and creating a store. The steps are so ordered that, wherever the power fails, the next open can start over.
#include <mutex>

#include "Common/DatabaseGuard.h"
#include "Common/Trace.h"
#include "Kit/Environment.h"
#include "Servers/in/Neo/hwsNeoClassMap/ClassMap.h"
#include "Servers/in/Neo/hwsNeoClassMap/Paths.h"
#include "Servers/in/Neo/hwsObject/Class.h"
#include "Servers/in/Neo/hwsStorage/Backup.h"
#include "Servers/in/Neo/hwsStorage/Diagnostics.h"
#include "Servers/in/Neo/hwsStorage/Downgrade.h"
#include "Servers/in/Neo/hwsStorage/SchemaVersions.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"
#include "Servers/in/Neo/hwsStorage/StoreFiles.h"
#include "hws/Utility.h"

namespace {

bool IsEmpty(const char16_t* path) {
    return !path || !*path;
}

}  // namespace

// Works on a copy of the parameters, because Locate may fill in the path. A refusal by Locate or
// RefuseIfOpen returns without releasing the database, which may still be open from an earlier
// call. Only a failure of OpenImpl releases it.
HRESULT ChwsNeoStorage::Open(const _hwsStorageOpenParameters& given, bool created) {
    const StoreTiming timing("hwsin::ChwsNeoStorage::Open");
    const std::lock_guard lock(g_DBGuard);

    _hwsStorageOpenParameters parameters = given;
    HWS_RETURN_IF_FAILED(Locate(parameters));
    HWS_RETURN_IF_FAILED(RefuseIfOpen(parameters.url, "Open"));
    // This must be settled before OpenImpl, as LoadFile takes a different way for a store that is
    // not the default one. The caller can have any path treated as the default with
    // hwsTreatAsDefaultStorage.
    m_IsNotDefault = !hwsIsDefaultStorage(parameters.url) && !(parameters.validMask & hwsTreatAsDefaultStorage);

    const HRESULT result = ReportingExceptions("open", "Open", [&] { return OpenImpl(parameters, created); });
    if (Failed(result)) ReleaseNeoDatabase();
    return result;
}

HRESULT ChwsNeoStorage::Create(const _hwsStorageOpenParameters& given) {
    const StoreTiming timing("hwsin::ChwsNeoStorage::Create");
    const std::lock_guard lock(g_DBGuard);

    _hwsStorageOpenParameters parameters = given;
    HWS_RETURN_IF_FAILED(Locate(parameters));
    HWS_RETURN_IF_FAILED(RefuseIfOpen(parameters.url, "Create"));
    m_IsNotDefault = false;  // Whatever its path, a new store starts with the versions of the dictionaries.

    const HRESULT result = ReportingExceptions("create", "Create", [&] { return CreateImpl(parameters); });
    if (Failed(result)) ReleaseNeoDatabase();
    return result;
}

// A record that names no store means the registrar's. A path that no file name can hold would lead the file calls to
// another file, so nothing is done with it.
HRESULT ChwsNeoStorage::Locate(_hwsStorageOpenParameters& parameters) {
    if (!m_Registrar) return E_UNEXPECTED;
    if (IsEmpty(parameters.URL())) {
        HWS_RETURN_IF_FAILED(m_Registrar->GetConfigFilePath(&parameters.url));
        // The bit marks the url field as filled in, so that later steps see the registrar's path
        // as if the caller had given it.
        parameters.validMask |= hwsValidURL;
        if (IsEmpty(parameters.url)) return HWS_E_STORAGE_OPEN_FAILED;
    }
    if (zo::bsl::osdep::isNativePath(parameters.url)) return S_OK;
    HWS_TRACE(kTraceError, "the store path %s holds a character that no file name can",
              NarrowText(parameters.url).c_str());
    return E_INVALIDARG;
}

// The names come first, as finding out whether another process uses the file opens it.
HRESULT ChwsNeoStorage::RefuseIfOpen(const char16_t* path, const char* method) {
    if (m_Database->isOpen()) return ReportKitError("open", method, kNeoErrorInUse);
    HWS_RETURN_IF_FAILED(RefuseOwnedPath(path, method));
    return CNeoDatabase::IsFileInUse(NarrowPath(path)) ? ReportKitError("open", method, kNeoErrorInUse) : S_OK;
}

bool ChwsNeoStorage::IsNamedByRegistrar(const char16_t* path) const {
    const char16_t* named = nullptr;
    // The result is not needed: if no path comes back, named is still null and the answer is
    // false.
    m_Registrar->GetConfigFilePath(&named);
    if (IsEmpty(named)) return false;
    // Two different spellings also match if both stand for the default store.
    return zo::bsl::compare(path, named) == 0 || (hwsIsDefaultStorage(path) && hwsIsDefaultStorage(named));
}

// The order matters. PrepareDowngrade comes before AnnounceLongOpen, which asks whether a
// downgrade is pending. A backup is put back before the downgrade and the loading, so that both
// work on the restored file, and this is done only for the store that the registrar names.
HRESULT ChwsNeoStorage::OpenImpl(const _hwsStorageOpenParameters& parameters, bool created) {
    HWS_RETURN_IF_FAILED(m_ClassMap->PrepareDowngrade(parameters));
    HWS_RETURN_IF_FAILED(AnnounceLongOpen(parameters, created));

    StoreBackup backup(parameters.url);
    if (IsNamedByRegistrar(parameters.url)) HWS_RETURN_IF_FAILED(backup.RestoreIfPresent());
    HWS_RETURN_IF_FAILED(DowngradeIfNeeded(parameters.url));
    m_ClassMap->ReleaseDowngradeData();

    // The returns inside the lambda only leave the lambda, so a failed load still gets to the
    // events below.
    const HRESULT result = ReportingExceptions("open", "Open", [&] {
        HWS_RETURN_IF_FAILED(LoadFile(parameters.url, created, backup.IsRestored()));
        // The backup goes only after the file has loaded. If loading fails, it is still there for
        // the next open to restore.
        if (backup.IsRestored()) HWS_RETURN_IF_FAILED(backup.DeleteBackup());

        const HRESULT refreshed = m_ClassMap->UpdateLastFolder(parameters);
        if (Failed(refreshed)) TraceStore(kTraceWarning, "Failed to copy some dictionaries");
        return refreshed;
    });
    // Completion is signalled only if the start was, so an open that was not announced sets
    // neither event.
    if (m_InitiatedEvent.tryWait()) m_CompletedEvent.set();
    return result;
}

// The first caller who would rather not wait is sent away, and is expected to come back from a task that can.
HRESULT ChwsNeoStorage::AnnounceLongOpen(const _hwsStorageOpenParameters& parameters, bool created) {
    // An open is long if the store is being created or a downgrade is pending. With the shared
    // option, the first such open of the default store gets HWS_E_RETRY, and the next finds
    // s_ReturnedRetryCode set and goes through. Without the option, the start is signalled and the
    // open carries on at once.
    const bool isLong = created || m_ClassMap->IsDowngradePending();
    if (!isLong || s_ReturnedRetryCode || !hwsIsDefaultStorage(parameters.url)) return S_OK;

    if (parameters.Options() & hwsOptionSharedConfiguration) {
        s_ReturnedRetryCode = true;
        return HWS_E_RETRY;
    }
    m_InitiatedEvent.set();
    return S_OK;
}

// Without downgrade entries this does nothing. A failed downgrade ends the open before the file is
// loaded.
HRESULT ChwsNeoStorage::DowngradeIfNeeded(const char16_t* path) {
    if (!m_ClassMap->HasDowngradeEntries()) return S_OK;

    const HRESULT result =
        ReportingExceptions("open", "PerformDowngrade", [&] { return StoreDowngrade(*this, path).PerformDowngrade(); });
    if (Failed(result)) TraceStore(kTraceWarning, "HWS attempted to downgrade and failed");
    return result;
}

HRESULT ChwsNeoStorage::LoadFile(const char16_t* path, bool created, bool restored) {
    m_Upgrades.clear();
    m_Classes.clear();
    m_ClassMap->SortMetaClasses();
    // A store that is not the default one is only opened, or made if new, and its class map
    // initialised. The schema and upgrade steps below are skipped.
    if (m_IsNotDefault) {
        // A file of zero bytes counts as new even if created is false. After a restore the file is
        // opened in any case, even if created is true, so that what was restored is not replaced
        // by an empty store.
        const bool isNew = !restored && (created || SizeOfFile(path) == 0);
        HWS_RETURN_IF_FAILED(isNew ? CreateNeoDatabase(path, 0, "Open") : OpenNeoDatabase(path, "Open"));
        return m_ClassMap->Initialize(path, /*force=*/false, /*offline=*/m_IsNotDefault);
    }

    SchemaChanges changes;
    HWS_RETURN_IF_FAILED(UpdateSchemaVersions(path, changes));
    HWS_RETURN_IF_FAILED(m_ClassMap->Initialize(path, /*force=*/false, /*offline=*/m_IsNotDefault));
    HWS_RETURN_IF_FAILED(PatchDDs(changes));
    CNeoEnvironment::FEnvironment.format = changes.format;
    m_Database->setUserFormat(changes.format);

    // The list is gathered before the schema changes are applied, and used only after them.
    DictionaryVersions dataUpgrades;
    BuildUpgradeList(dataUpgrades);
    m_Upgrades = changes.upgraded;
    HWS_RETURN_IF_FAILED(ApplySchemaChanges(changes));
    HackUpgrades(dataUpgrades);
    if (restored) MarkOutdatedClassesChanged();
    HWS_RETURN_IF_FAILED(EnsureAllChangedClasses());
    // Whatever made the commit fail, the caller gets HWS_E_STORAGE_OPEN_FAILED.
    return Succeeded(CommitClassObjects()) ? S_OK : HWS_E_STORAGE_OPEN_FAILED;
}

HRESULT ChwsNeoStorage::CreateImpl(const _hwsStorageOpenParameters& parameters) {
    const char16_t* const path = parameters.url;
    if (hwsIsDefaultStorage(path)) m_ClassMap->NotifyDowngradeRegistrar(parameters);
    // An old backup has to go first, or the next open would restore it over the new store.
    if (IsNamedByRegistrar(path)) HWS_RETURN_IF_FAILED(StoreBackup(path).Discard());

    DictionaryVersions installed;
    HWS_RETURN_IF_FAILED(ReadInstalledDictionaryVersions(*m_Registrar, installed));
    // There are no earlier versions to merge with, so the first argument is empty and the changes
    // come from the installed dictionaries alone.
    const SchemaChanges changes = MergeDictionaryVersions({}, installed, 0);

    HWS_RETURN_IF_FAILED(m_ClassMap->Initialize(path, /*force=*/true, /*offline=*/m_IsNotDefault));
    HWS_RETURN_IF_FAILED(CreateNeoDatabase(path, changes.format, "Create"));
    HWS_RETURN_IF_FAILED(ApplySchemaChanges(changes));
    return Succeeded(CommitNeoDb()) ? S_OK : HWS_E_STORAGE_OPEN_FAILED;
}

// The kit answers 0 for success. Any other code goes through ReportKitError, which gives the
// result to return.
HRESULT ChwsNeoStorage::OpenNeoDatabase(const char16_t* path, const char* method) {
    const StoreTiming timing("hwsin::ChwsNeoStorage::open neo db");
    m_Database->setFileSpec(NarrowPath(path));
    const int32_t error = m_Database->open();
    return error == 0 ? S_OK : ReportKitError("open", method, error);
}

// The format is set in both the environment and the database before create is called, so that the
// new file is made with it.
HRESULT ChwsNeoStorage::CreateNeoDatabase(const char16_t* path, uint32_t format, const char* method) {
    CNeoEnvironment::FEnvironment.format = format;
    m_Database->setUserFormat(format);
    m_Database->setFileSpec(NarrowPath(path));
    const int32_t error = m_Database->create();
    return error == 0 ? S_OK : ReportKitError("create", method, error);
}
