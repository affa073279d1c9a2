#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hws/Registrar.h"

// What the registrar says about a dictionary module.
struct InstalledDictionary {
    _GUID id{};
    std::u16string path;
    uint32_t schemaVersion = 0;
    std::u16string registeredName = {};
    bool changed = false;  // since the cache file was written

    // "hwsGetDictionary_" and: "hw" for the core dictionary; else the registered name; else the file name up to its
    // last "dd". The ending is in lower case.
    std::string GetEntryPointName() const;
};

// These answer the registrar's failures. The list is in the registrar's order.
HRESULT GetInstalledDictionary(IhwsRegistrar& registrar, const _GUID& id, InstalledDictionary& dictionary);
HRESULT ListInstalledDictionaries(IhwsRegistrar& registrar, std::vector<InstalledDictionary>& dictionaries);
