// The dictionary versions that a store file follows, those that are installed, and the difference between them.
#pragma once

#include <cstdint>
#include <vector>

#include "Kit/Database.h"
#include "hws/Registrar.h"
#include "hws/StorageServices.h"

// In the order of the dictionary ids. Unless said otherwise, an entry has the metadata and the data schema version.
using DictionaryVersions = std::vector<_hwsStorageUpgrade>;

struct SchemaChanges {
    DictionaryVersions added;
    DictionaryVersions removed;

    // These have the stored and the installed metadata schema version.
    DictionaryVersions upgraded;
    DictionaryVersions downgraded;

    // The format word that the file is to have. It never falls, and every upgrade raises it.
    uint32_t format = 0;
};

DictionaryVersions ReadStoredDictionaryVersions(CNeoDatabase& database);
HRESULT ReadInstalledDictionaryVersions(IhwsRegistrar& registrar, DictionaryVersions& installed);

SchemaChanges MergeDictionaryVersions(const DictionaryVersions& stored, const DictionaryVersions& installed,
                                      uint32_t storedFormat);

// Makes or updates the dictionary's record, and does not commit.
void WriteDictionaryVersions(CNeoDatabase& database, const _hwsStorageUpgrade& versions);
