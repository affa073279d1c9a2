/*
 * Collects the dictionary versions recorded in a store and those reported by the registrar, works
 * out how they differ, and writes versions back to a dictionary's record. Both readers sort their
 * lists by dictionary id, and the merge relies on that order because it looks entries up by binary
 * search. The merge itself works only on the lists; the database is not changed before
 * WriteDictionaryVersions is called.
 */
#include "Servers/in/Neo/hwsStorage/SchemaVersions.h"

#include <algorithm>

#include "Servers/in/Neo/hwsNeoClassMap/InstalledDictionary.h"
#include "Servers/in/Neo/hwsStorage/DictionaryRecord.h"

namespace {

bool HasLowerID(const _hwsStorageUpgrade& a, const _hwsStorageUpgrade& b) {
    return a.dictionaryID < b.dictionaryID;
}

// The list must be sorted by HasLowerID. The lower bound may be the next higher id, hence the
// comparison of ids. The result points into the list and lasts only as long as the list is left
// alone.
const _hwsStorageUpgrade* FindSameDictionary(const DictionaryVersions& list, const _hwsStorageUpgrade& entry) {
    const auto found = std::lower_bound(list.begin(), list.end(), entry, HasLowerID);
    return found != list.end() && found->dictionaryID == entry.dictionaryID ? &*found : nullptr;
}

}  // namespace

DictionaryVersions ReadStoredDictionaryVersions(CNeoDatabase& database) {
    DictionaryVersions stored;
    const auto iterator = database.getIterator({ChwsNeoDictionary::kNeoClassID, NeoDepth::Shallow});
    for (auto record = iterator->currentObject(); record; record = iterator->nextObject()) {
        // A record that yields no versions is left out, so its dictionary, if installed, is later
        // reported as added.
        if (const auto versions = static_cast<ChwsNeoDictionary&>(*record).GetVersions()) stored.push_back(*versions);
    }
    std::sort(stored.begin(), stored.end(), HasLowerID);
    return stored;
}

HRESULT ReadInstalledDictionaryVersions(IhwsRegistrar& registrar, DictionaryVersions& installed) {
    std::vector<InstalledDictionary> dictionaries;
    HWS_RETURN_IF_FAILED(ListInstalledDictionaries(registrar, dictionaries));
    for (const InstalledDictionary& dictionary : dictionaries) {
        installed.push_back({dictionary.id, dictionary.schemaVersion, dictionary.schemaVersion});
    }
    std::sort(installed.begin(), installed.end(), HasLowerID);
    return S_OK;
}

SchemaChanges MergeDictionaryVersions(const DictionaryVersions& stored, const DictionaryVersions& installed,
                                      uint32_t storedFormat) {
    SchemaChanges changes;
    changes.format = storedFormat;
    for (const _hwsStorageUpgrade& before : stored) {
        // Dictionaries that are no longer installed count as well, so the format does not drop
        // below a version that the store has recorded.
        changes.format = std::max(changes.format, before.firstVersion);
        if (!FindSameDictionary(installed, before)) changes.removed.push_back(before);
    }
    for (const _hwsStorageUpgrade& now : installed) {
        changes.format = std::max(changes.format, now.firstVersion);
        const _hwsStorageUpgrade* const before = FindSameDictionary(stored, now);
        if (!before) {
            changes.added.push_back(now);
        } else if (now.firstVersion != before->firstVersion) {
            // Only the first version is compared. Stored 3 and installed 5 gives an upgrade {id,
            // 3, 5}; stored 5 and installed 3 gives a downgrade {id, 5, 3}.
            DictionaryVersions& list = now.firstVersion > before->firstVersion ? changes.upgraded : changes.downgraded;
            list.push_back({now.dictionaryID, before->firstVersion, now.firstVersion});
        }
    }
    // One step covers any number of upgrades. With a stored format of 7 and a dictionary going
    // from 3 to 5, the maximum stays 7 and the format becomes 8. At UINT32_MAX it stays put, since
    // the increment would wrap to 0.
    if (!changes.upgraded.empty() && changes.format != UINT32_MAX) ++changes.format;
    return changes;
}

void WriteDictionaryVersions(CNeoDatabase& database, const _hwsStorageUpgrade& versions) {
    auto record = database.findByGUID(versions.dictionaryID, ChwsNeoDictionary::kNeoClassID, NeoDepth::Shallow);
    if (!record) {
        record = CNeoPersist::GetByClassID(ChwsNeoDictionary::kNeoClassID);
        database.addObject(*record);
    }
    static_cast<ChwsNeoDictionary&>(*record).SetVersions(versions);
}
