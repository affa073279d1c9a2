#include "Values/SystemServices.h"

#include <atomic>

#include "hws/Utility.h"
#include "zo/bsl/osdep/DirectoryListing.h"
#include "zo/bsl/osdep/SharedLibrary.h"

using zo::bsl::WString;

namespace {

constexpr const char16_t* kRpcLibrary = u"/c/zo-rt/system/rpc.out";
constexpr const char16_t* kUtilityLibrary = u"hwsutils";

using GuidCreateProc = HRESULT (*)(_GUID* id);
std::atomic<GuidCreateProc> g_GuidCreate{nullptr};

template <typename Function>
HRESULT LoadEntryPoint(const WString& path, const zo::bsl::String& name, Function*& entry) {
    const zo::bsl::osdep::SharedLibrary library(path, /*unloadOnDestroy=*/false, /*extraFlag=*/false);
    if (!library.isLoaded()) return HWS_E_LIBRARY_NOT_FOUND;

    entry = reinterpret_cast<Function*>(library.getFunctionPointer(name, /*noThrow=*/true));
    return entry ? S_OK : HWS_E_ENTRY_POINT_NOT_FOUND;
}

}  // namespace

HRESULT CreateGuidThroughLibrary(_GUID* id) {
    GuidCreateProc create = g_GuidCreate;
    if (!create) {
        HWS_RETURN_IF_FAILED(LoadEntryPoint(kRpcLibrary, "UuidCreate", create));
        g_GuidCreate = create;
    }
    return create(id);
}

HRESULT GetRegistrarThroughLibrary(IhwsRegistrar** registrar) {
    decltype(&hwsGetRegistrar) get = nullptr;
    return Succeeded(LoadEntryPoint(kUtilityLibrary, "hwsGetRegistrar", get)) ? get(registrar) : E_FAIL;
}

bool ListFilesWithExtension(const WString& folder, const WString& extension, zo::bsl::Vector<WString>& paths) {
    paths = zo::bsl::osdep::DirectoryListing().list(folder + u"*." + extension);
    return paths.empty();
}
