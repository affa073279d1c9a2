// What a store's path or URL means, and the registrar that goes with it.
#include <filesystem>

#include "Utility/Files.h"
#include "Utility/Registrar.h"
#include "Utility/Text.h"

namespace {

constexpr std::u16string_view kOfflinePrefix = u"HWSOFFLINESTORAGE=";

// Keeps the name below the folder it will be appended to: "a/../b" and "/a" are refused, while
// "a..b" passes, since just a whole step of ".." counts.
bool IsOfflineName(std::string_view name) {
    const std::vector<std::string_view> steps = Split(name, '/');
    return !name.empty() && name.front() != '/' && std::find(steps.begin(), steps.end(), "..") == steps.end();
}

// Compares the texts alone, so the files need not exist and links are not followed. "/a/./b"
// equals "/a/b".
bool IsSamePath(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.lexically_normal() == b.lexically_normal();
}

// An empty path stands for the default store.
HRESULT HandOutRegistrar(const std::string& storePath, IhwsRegistrar** registrar) {
    Registry registry;
    // The file is read anew for each registrar, and must be readable even when the caller names
    // the store.
    HWS_RETURN_IF_FAILED(ReadRegistry(registry));
    if (!storePath.empty()) registry.storePath = storePath;
    return HandOutNew<Registrar>(registrar, std::move(registry));
}

}  // namespace

HRESULT hwsGetRegistrar(IhwsRegistrar** registrar) {
    return hwsGetNamedRegistrar(u"", registrar);
}

HRESULT hwsGetNamedRegistrar(const char16_t* path, IhwsRegistrar** registrar) {
    return hwsGetNamedRegistrar2(path, registrar, false);
}

HRESULT hwsGetNamedRegistrar2(const char16_t* name, IhwsRegistrar** registrar, int32_t offline) {
    if (!registrar) return E_POINTER;
    *registrar = nullptr;
    if (!name) return E_POINTER;
    if (!IsNativePath(name)) return E_INVALIDARG;

    return Guarded([&] {
        // An offline store goes by its name before it is opened, and by its path from then on.
        const std::string text = Narrow(name);
        if (!offline || StartsWith(text, "/")) return HandOutRegistrar(text, registrar);
        // The offline name "x" becomes "x.hws" in the system folder.
        return IsOfflineName(text) ? HandOutRegistrar(InSystemFolder(text + ".hws"), registrar) : E_INVALIDARG;
    });
}

int32_t hwsIsDefaultStorage(const char16_t* path) {
    if (!path || !*path) return true;
    if (!IsNativePath(path)) return false;
    // The answer travels as S_OK or S_FALSE because Guarded() returns an HRESULT. Running out of
    // memory therefore counts as "not the default".
    return Guarded([&] { return IsSamePath(Narrow(path), ReadDefaultStorePath()) ? S_OK : S_FALSE; }) == S_OK;
}

HRESULT hwsIsOfflineStorage(const char16_t* url, int32_t* offline, char16_t** name) {
    if (!offline || !name) return E_POINTER;
    *offline = false;
    *name = nullptr;
    // Any other URL is a plain success, with `offline` false and no name.
    if (!url || std::u16string_view(url).substr(0, kOfflinePrefix.size()) != kOfflinePrefix) return S_OK;

    return Guarded([&] {
        const char16_t* const rest = url + kOfflinePrefix.size();
        // The name is copied before `offline` is set, so a failed allocation leaves both outputs
        // cleared.
        if (!IsNativePath(rest) || !IsOfflineName(Narrow(rest))) return E_INVALIDARG;
        *name = CopyText<char16_t>(rest).detach();
        *offline = true;
        return S_OK;
    });
}
