#include "Servers/in/Neo/hwsNeoClassMap/DisabledModules.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "Common/Trace.h"
#include "Servers/in/Neo/hwsNeoClassMap/Paths.h"
#include "zo/bsl/osdep/DirectoryListing.h"
#include "zo/bsl/osdep/path.h"

namespace {

namespace path = zo::bsl::osdep::path;
using zo::bsl::WString;

constexpr std::u16string_view kDisabledSuffix = u"DisableLoadForDowngrade";

WString DisabledName(const WString& modulePath) {
    return WString(modulePath, kDisabledSuffix);
}

// The renames are not synced. Whichever of them a loss of power undoes, Recover finds the file under one of its names.
bool Enable(const std::u16string& modulePath) try {
    if (path::isFile(modulePath)) {
        path::removeFile(DisabledName(modulePath));
    } else {
        path::move(DisabledName(modulePath), modulePath);
    }
    return true;
} catch (const std::exception& error) {
    HWS_TRACE(kTraceError, "failed to put a disabled dictionary back: %s", error.what());
    return false;
}

}  // namespace

HRESULT DisabledModules::Recover() {
    DisabledModules leftOver;
    const WString pattern = DisabledName(SystemFolder() + u"*");
    for (const WString& file : zo::bsl::osdep::DirectoryListing().list(pattern)) {
        leftOver.m_Paths.emplace_back(file.view().substr(0, file.length() - kDisabledSuffix.size()));
    }
    return leftOver.Restore();
}

HRESULT DisabledModules::Disable(const std::u16string& modulePath) {
    if (modulePath.substr(0, modulePath.rfind(u'/') + 1) != SystemFolder()) return S_OK;

    m_Paths.push_back(modulePath);
    try {
        path::move(modulePath, DisabledName(modulePath));
        return S_OK;
    } catch (const std::exception& error) {
        m_Paths.pop_back();
        HWS_TRACE(kTraceError, "failed to disable dictionary %s: %s", NarrowText(modulePath).c_str(), error.what());
        return E_FAIL;
    }
}

HRESULT DisabledModules::Restore() {
    m_Paths.erase(std::remove_if(m_Paths.begin(), m_Paths.end(), Enable), m_Paths.end());
    return m_Paths.empty() ? S_OK : E_FAIL;
}
