// Bringing a store file up to date with the installed dictionaries.
#include "Servers/in/Neo/hwsNeoClassMap/ClassMap.h"
#include "Servers/in/Neo/hwsStorage/Diagnostics.h"
#include "Servers/in/Neo/hwsStorage/SchemaVersions.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"

namespace {

constexpr uint32_t kUnknownVersion = 0xFFFFFFFF;

// The members that the stored data does not have yet belong to the new format.
void PatchMembers(const CNeoMetaClass& metaClass, uint32_t storedVersion, uint32_t format) {
    for (CNeoMember* member : metaClass.getMembers()) {
        const bool isNewer = member->getFormat() > storedVersion || storedVersion == kUnknownVersion;
        if (isNewer && !member->isSkipped()) member->setFormat(format);
    }
}

}  // namespace

// The database stays open: reading the file is most of what an open costs, so it is read only once.
HRESULT ChwsNeoStorage::UpdateSchemaVersions(const char16_t* path, SchemaChanges& changes) {
    const StoreTiming timing("hwsin::ChwsNeoStorage::UpdateSchemaVersions");
    return ReportingExceptions("open", "UpdateSchemaVersions", [&] {
        HWS_RETURN_IF_FAILED(OpenNeoDatabase(path, "UpdateSchemaVersions"));
        DictionaryVersions installed;
        HWS_RETURN_IF_FAILED(ReadInstalledDictionaryVersions(*m_Registrar, installed));
        changes =
            MergeDictionaryVersions(ReadStoredDictionaryVersions(*m_Database), installed, m_Database->getUserFormat());
        return S_OK;
    });
}

HRESULT ChwsNeoStorage::PatchDDs(const SchemaChanges& changes) {
    const StoreTiming timing("hwsin::ChwsNeoStorage::PatchDDs");
    for (const _hwsStorageUpgrade& upgrade : changes.upgraded) {
        ChwsNeoClassMap::XDictionaryEntry* dictionary = nullptr;
        HWS_RETURN_IF_FAILED(m_ClassMap->GetDictionary(upgrade.dictionaryID, /*load=*/true, &dictionary));
        for (const ChwsNeoClassMap::XClassEntry* entry : dictionary->classes) {
            const CNeoMetaClass* const metaClass = CNeoMetaClass::GetMetaClass(entry->neoID, m_Database.get());
            if (metaClass) PatchMembers(*metaClass, upgrade.firstVersion, changes.format);
        }
    }
    return S_OK;
}

// The record of a dictionary that is no longer installed stays, as its objects do.
HRESULT ChwsNeoStorage::ApplySchemaChanges(const SchemaChanges& changes) {
    const StoreTiming timing("hwsin::ChwsNeoStorage::ApplySchemaChanges");
    const auto writeInstalledVersion = [&](const _hwsStorageUpgrade& change) {
        WriteDictionaryVersions(*m_Database, {change.dictionaryID, change.secondVersion, change.secondVersion});
    };
    try {
        for (const _hwsStorageUpgrade& added : changes.added) WriteDictionaryVersions(*m_Database, added);
        for (const _hwsStorageUpgrade& downgrade : changes.downgraded) writeInstalledVersion(downgrade);
        for (const _hwsStorageUpgrade& upgrade : changes.upgraded) {
            writeInstalledVersion(upgrade);
            MarkClassesChanged(upgrade.dictionaryID);
        }
    } catch (...) {
        return ReportOpenFailure("ApplySchemaChanges",
                                 "Fatal error: Caught exception applying schema changes to neo db");
    }
    return S_OK;
}

void ChwsNeoStorage::MarkClassesChanged(const _GUID& dictionaryID) {
    ChwsNeoClassMap::XDictionaryEntry* dictionary = nullptr;
    if (Failed(m_ClassMap->GetDictionary(dictionaryID, /*load=*/true, &dictionary))) return;
    for (ChwsNeoClassMap::XClassEntry* entry : dictionary->classes) entry->changed = true;
}

// The dictionaries whose data, as opposed to their metadata, has a schema version of its own.
HRESULT ChwsNeoStorage::BuildUpgradeList(DictionaryVersions& dataUpgrades) {
    DictionaryVersions installed;
    HWS_RETURN_IF_FAILED(ReadInstalledDictionaryVersions(*m_Registrar, installed));
    for (_hwsStorageUpgrade& entry : installed) {
        HWS_RETURN_IF_FAILED(GetDictionarySchemaVersion(entry.dictionaryID, &entry.secondVersion));
        dataUpgrades.push_back(entry);
    }
    return S_OK;
}

// No dictionary of this target has such a version, so the list is empty and there is nothing to convert.
HRESULT ChwsNeoStorage::HackUpgrades(const DictionaryVersions& dataUpgrades) {
    const StoreTiming timing("hwsin::ChwsNeoStorage::HackUpgrades");
    return dataUpgrades.empty() ? S_OK : E_NOTIMPL;
}
