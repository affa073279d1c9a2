// What "hws.hwr" says. Docs/Registry.md describes the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/OwnedFiles.h"
#include "hws/Registrar.h"

struct RegisteredComponent {
    _hwsComponentKind kind = hwsDictionaryComponent;
    std::string name;
    std::string modulePath;

    // Of a dictionary, whose id and schema version are in its module.
    std::string description;
    std::string registeredName;

    // Of an expert.
    _GUID id = GUID_NULL;
    std::vector<_GUID> classes;
    _hwsExpertCategory category = hwsExpertCategory3;
    bool attributeHooks = false;
    bool singleInstance = false;
    bool disabled = false;
    std::string pnpHandlers;
};

struct Registry {
    std::string storePath = std::string(kSystemFolder).append(kDefaultStoreName);
    uint32_t cacheSize = 32 * 1024 * 1024;
    uint32_t observerQueueSize = hwsDefaultObserverQueueSize;
    std::vector<RegisteredComponent> components;  // in the order of the file
};

// E_FAIL when the file cannot be read and HWS_E_INI_PARSE_FAILED when it is malformed. Either is traced, and leaves
// `registry` alone.
HRESULT ReadRegistry(Registry& registry);

// The default store's path, also when the file is of no use. It traces nothing.
std::string ReadDefaultStorePath();
