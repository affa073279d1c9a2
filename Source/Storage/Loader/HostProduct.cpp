#include "Loader/HostProduct.h"

#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>

#include "Kernel/Loader.h"
#include "Kernel/Symbols.h"
#include "Loader/InstallPath.h"
#include "hws/Utility.h"

namespace {

constexpr uint32_t kPermanentCount = 1'000'000;

bool g_Initialized = false;
uint32_t g_RefCount = 0;
void* g_RigConfigurationModule = nullptr;
void* g_RigUtilsModule = nullptr;

bool g_NewInitialized = false;
uint32_t g_NewRefCount = 0;

HRESULT (*g_GetRigConfigurationProc)(const char16_t* path, uint32_t options, IhwsConfiguration** out) = nullptr;
HRESULT (*g_GetRigConfigurationExProc)(const char16_t* path, IhwsConfiguration** out) = nullptr;
HRESULT (*g_InitializeRigConfigurationProc)(void* reserved) = nullptr;
HRESULT (*g_CleanupRigConfigurationProc)() = nullptr;
decltype(&hwsU32ToString) g_RigU32ToStringProc = nullptr;
decltype(&hwsGuidFromString) g_RigGuidFromStringProc = nullptr;
decltype(&hwsGuidToString) g_RigGuidToStringProc = nullptr;
decltype(&hwsFree) g_RigFreeProc = nullptr;

template <typename Visit>
void ForEachEntryPoint(Visit visit) {
    visit("hwsGetConfiguration", g_GetRigConfigurationProc);
    visit("hwsGetConfigurationEx", g_GetRigConfigurationExProc);
    visit("hwsInitialize", g_InitializeRigConfigurationProc);
    visit("hwsFinalize", g_CleanupRigConfigurationProc);
    visit("hwsU32ToString", g_RigU32ToStringProc);
    visit("hwsGuidFromString", g_RigGuidFromStringProc);
    visit("hwsGuidToString", g_RigGuidToStringProc);
    visit("hwsFree", g_RigFreeProc);
}

// False, and null, when the system has no such symbol.
template <typename Function>
bool FindFunction(const char* name, Function*& function) {
    void* address = nullptr;
    symFindByName(sysSymTbl, name, &address, nullptr);
    function = reinterpret_cast<Function*>(address);
    return function != nullptr;
}

bool BothModulesLoaded() {
    return g_RigConfigurationModule && g_RigUtilsModule;
}

void LoadModules() {
    const char* const installPath = HwsGetCurrentPathAnsi();
    if (!installPath) {
        std::printf("Failed to get rig install path.\n");
        return;
    }
    std::string folder = installPath;
    if (folder.back() != '/') folder += '/';

    decltype(&VxLoadLibraryFromPath) load = nullptr;
    if (!FindFunction(kLoadLibrarySymbol, load)) return;
    g_RigConfigurationModule = load((folder + "hws.out").c_str(), 0);
    g_RigUtilsModule = load((folder + "hwsutils.out").c_str(), 0);
    if (BothModulesLoaded()) ForEachEntryPoint([](const char* name, auto& entry) { FindFunction(name, entry); });
}

void FreeModules() {
    ForEachEntryPoint([](const char*, auto& entry) { entry = nullptr; });

    decltype(&VxFreeLibrary) unload = nullptr;
    FindFunction(kFreeLibrarySymbol, unload);
    for (void** module : {&g_RigConfigurationModule, &g_RigUtilsModule}) {
        if (*module && unload) unload(*module, 0);
        *module = nullptr;
    }
}

// Calls an entry point whose last parameter hands out the configuration.
template <typename Function, typename... Arguments>
IhwsConfiguration* FetchConfiguration(Function* entry, HRESULT* status, Arguments... arguments) {
    if (!entry) return nullptr;

    IhwsConfiguration* configuration = nullptr;
    const HRESULT result = entry(arguments..., &configuration);
    if (status) *status = Succeeded(result) && !configuration ? E_FAIL : result;
    return configuration;
}

}  // namespace

void RigLoadModules() {
    const std::lock_guard lock(g_RigInitCS);
    if (g_NewInitialized) return;

    ++g_RefCount;
    if (g_Initialized) return;

    g_Initialized = true;
    LoadModules();
}

void RigUnloadModules() {
    const std::lock_guard lock(g_RigInitCS);
    const uint32_t productLoads = g_NewInitialized ? 1 : 0;
    if (g_RefCount <= productLoads || --g_RefCount != 0) return;

    g_Initialized = false;
    FreeModules();
    RigClearPaths();
}

HRESULT RigInitialize() {
    const std::lock_guard lock(g_RigInitCS);
    if (g_NewInitialized) {
        if (g_NewRefCount < kPermanentCount) ++g_NewRefCount;
        return S_OK;
    }

    RigLoadModules();
    const HRESULT result = g_InitializeRigConfigurationProc ? g_InitializeRigConfigurationProc(nullptr) : S_OK;
    g_NewInitialized = true;
    g_NewRefCount = 1;
    return result;
}

HRESULT RigFinalize() {
    const std::lock_guard lock(g_RigInitCS);
    if (!g_NewInitialized) return E_FAIL;
    if (g_NewRefCount == kPermanentCount || --g_NewRefCount != 0) return S_OK;

    const HRESULT result = g_CleanupRigConfigurationProc ? g_CleanupRigConfigurationProc() : S_OK;
    g_NewInitialized = false;
    RigUnloadModules();
    return result;
}

bool RigModulesLoaded() {
    const std::lock_guard lock(g_RigInitCS);
    RigLoadModules();
    return BothModulesLoaded();
}

IhwsConfiguration* RigGetConfiguration(uint32_t options, const char16_t* path, HRESULT* status) {
    const std::lock_guard lock(g_RigInitCS);
    RigLoadModules();
    return FetchConfiguration(g_GetRigConfigurationProc, status, path, options);
}

IhwsConfiguration* RigGetConfigurationEx(const char16_t* path, HRESULT* status) {
    if (!path) {
        if (status) *status = E_POINTER;
        return nullptr;
    }
    const std::lock_guard lock(g_RigInitCS);
    RigLoadModules();
    return FetchConfiguration(g_GetRigConfigurationExProc, status, path);
}

char16_t* RigU32ToString(uint32_t value) {
    const std::lock_guard lock(g_RigInitCS);
    RigLoadModules();
    return g_RigU32ToStringProc ? g_RigU32ToStringProc(value) : nullptr;
}

char16_t* RigGuidToString(const _GUID* id) {
    const std::lock_guard lock(g_RigInitCS);
    RigLoadModules();
    return g_RigGuidToStringProc ? g_RigGuidToStringProc(id) : nullptr;
}

_GUID RigGuidFromString(const char16_t* text) {
    const std::lock_guard lock(g_RigInitCS);
    RigLoadModules();
    _GUID id = GUID_NULL;
    if (g_RigGuidFromStringProc) g_RigGuidFromStringProc(text, &id);
    return id;
}

void RigFree(void* block) {
    const std::lock_guard lock(g_RigInitCS);
    if (g_RigFreeProc) g_RigFreeProc(block);
}
