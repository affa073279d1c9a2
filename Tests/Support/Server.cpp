/*
 * Loads the server module into the kernel on first use and finds its exports by name. Each client
 * helper goes through that lookup, so a test needs no load call first.
 */
#include "Support/Server.h"

#include <stdexcept>
#include <string>

#include "Kernel/Loader.h"
#include "Kernel/Symbols.h"

void LoadServer() {
    // Set on the first call only, so a failed load is not retried: later calls throw again.
    static void* const module = VxLoadLibraryFromPath("hwsin.out", 0);
    if (!module) throw std::runtime_error("cannot load the server");
}

void* FindServerExport(const char* name) {
    LoadServer();
    void* address = nullptr;
    if (symFindByName(sysSymTbl, name, &address, nullptr) != OK)
        throw std::runtime_error(std::string("no export ") + name);
    return address;
}

Ref<IhwsConfiguration> NewClient(uint32_t options, const char16_t* name) {
    _hwsStorageOpenParameters parameters;
    parameters.validMask = hwsValidOptions | hwsValidClientName;
    parameters.options = options;
    parameters.clientName = name;

    Ref<IhwsConfiguration> client;
    const HRESULT result = HWS_SERVER(hwsinGetConfiguration2)(&parameters, client.put());
    // A newly made configuration is reported with a code of its own, which is accepted here.
    if (result != HWS_S_CONFIGURATION_CREATED) RequireOK(result, "hwsinGetConfiguration2");
    return client;
}

Ref<IhwsConfiguration> SharedConfiguration() {
    return NewClient(hwsOptionSharedConfiguration);
}
