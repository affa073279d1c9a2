#include "Servers/in/Neo/hwsNeoClassMap/LastFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Common/Memory.h"
#include "Common/ScopeExit.h"
#include "Common/Timing.h"
#include "Common/Trace.h"
#include "Loader/InstallPath.h"
#include "Servers/in/Neo/hwsNeoClassMap/Paths.h"
#include "Servers/in/Neo/hwsNeoClassMap/SetAside.h"
#include "hws/Dictionary.h"
#include "hws/Ref.h"
#include "hws/Utility.h"
#include "zo/bsl/osdep/OSException.h"
#include "zo/bsl/osdep/path.h"

namespace {

namespace path = zo::bsl::osdep::path;
namespace exception = zo::bsl::exception;
using zo::bsl::WString;

constexpr const char* kCopyRole = "the copy in the Last dictionary folder";
constexpr uint32_t kCopyMode = 0755;
constexpr uint32_t kLongestSchemaVersion = 32;
constexpr uint32_t kLongestIdentifier = 128;

// Up to this schema version, the configured-product dictionary needs a fix-up of the objects of later ones.
constexpr int32_t kLastOldProductVersion = 3;

TimingSwitch s_RunTimer;

int32_t VersionOf(const InstalledDictionary& dictionary) {
    return static_cast<int32_t>(dictionary.schemaVersion);
}

WString InLastFolder(const WString& fileName) {
    return WString(SystemFolder()) + WString(kLastFolderName) + u"/" + fileName;
}

HRESULT ListEarlierModules(IhwsRegistrar& registrar, const _hwsStorageOpenParameters& parameters,
                           std::vector<std::u16string>& modules) {
    const auto downgradeRegistrar = TryQuery<IhwsDowngradeRegistrar>(&registrar);
    if (!downgradeRegistrar) return S_OK;

    uint32_t count = 0;
    Owned<char16_t*> paths;
    HWS_RETURN_IF_FAILED(downgradeRegistrar->GetEarlierDictionaries(&parameters, &count, paths.put()));
    const ScopeExit freePaths([&] { std::for_each(paths.get(), paths.get() + count, MemFree); });
    modules.assign(paths.get(), paths.get() + count);
    return S_OK;
}

// Fills in the id and the schema version. HWS_E_LIBRARY_NOT_FOUND when the file cannot be read; any other failure means
// that it is no dictionary module.
HRESULT ReadResources(InstalledDictionary& module) {
    Owned<char> version;
    Owned<char> id;
    const char16_t* const file = module.path.c_str();
    HWS_RETURN_IF_FAILED(hwsGetStringResource(0, file, hwsSchemaVersionResource, version.put(), kLongestSchemaVersion));
    HWS_RETURN_IF_FAILED(hwsGetStringResource(0, file, hwsIdentifierResource, id.put(), kLongestIdentifier));
    module.schemaVersion = static_cast<uint32_t>(std::strtoul(version.get(), nullptr, 10));
    return hwsGuidFromString(WidenText(id.get()).c_str(), &module.id);
}

// A folder that may not be made shows when the copies fail. Whatever else has its name holds no copy.
void MakeLastFolder() try {
    const WString folder = InLastFolder(u"");
    if (path::isDirectory(folder.c_str())) return;
    const WString name = path::getParent(InLastFolder(u"x"));
    if (IsTakenByOtherThanFolder(name)) SetAside(name, "the Last dictionary folder");
    path::createDirectories(folder.c_str());
    path::syncParent(path::getParent(folder));
} catch (const exception::AccessDenied& error) {
    HWS_TRACE(kTraceWarning, "could not make the Last dictionary folder: %s", error.what());
}

// A folder in the place of the copy holds nothing that the copy does not.
void ClearPlaceOfCopy(const WString& copy) {
    if (IsTakenByOtherThanFile(copy)) SetAside(copy, kCopyRole);
}

// Whether a copy may go there; traced when not.
bool MayCopyTo(const WString& destination) {
    if (MayReplace(NarrowPath(destination.view()), FileRole::LastFolder)) return true;
    HWS_TRACE(kTraceError, "%s holds what is no copy, and is left alone", NarrowText(destination.view()).c_str());
    return false;
}

bool CopyDictionaryFile(const WString& source, const WString& destination) try {
    ClearPlaceOfCopy(destination);
    if (!MayCopyTo(destination)) return false;
    path::replaceFileWithCopy(source, destination);
    hwsSetFileSecurity(destination.c_str(), kCopyMode);
    return true;
} catch (const exception::Exception&) {
    HWS_TRACE(kTraceError, "Failed to copy dictionary %s to location %s", NarrowText(source).c_str(),
              NarrowText(destination).c_str());
    return false;
}

HRESULT RemoveOldCopy(const WString& copy) try {
    if (!path::isFile(copy)) return S_OK;
    if (!MayCopyTo(copy)) return E_FAIL;
    path::removeFile(copy);
    path::syncParent(copy);
    return S_OK;
} catch (const exception::Exception&) {
    HWS_TRACE(kTraceError, "Insufficient privilege to delete file in the Last dictionary folder.");
    return E_FAIL;
}

HRESULT CopyRegistryFile() {
    const WString source = path::join(WString(HwsGetCurrentPathAnsi()), WString(kRegistryName));
    const WString destination = InLastFolder(WString(kRegistryName));
    try {
        ClearPlaceOfCopy(destination);
        if (!MayCopyTo(destination)) return E_FAIL;
        path::replaceFileWithCopy(source, destination);
        return S_OK;
    } catch (const exception::FileReadFailed&) {
        std::printf("Failed to read from hwr file when trying to copy it\n");
    } catch (const exception::FileWriteFailed&) {
        std::printf("Failed to write to hwr file when trying to copy\n");
    } catch (const exception::Exception&) {
        std::printf("Unknown os exception occurred when trying to copy hwr file\n");
    }
    HWS_TRACE(kTraceError, "Failed to copy file from %s to location %s", NarrowText(source).c_str(),
              NarrowText(destination).c_str());
    return E_FAIL;
}

}  // namespace

HRESULT LastFolder::CheckForDowngrades(IhwsRegistrar& registrar, const _hwsStorageOpenParameters& parameters) {
    const ChwsTimingScope timing(s_RunTimer, "CheckForDowngrades", "hwsin",
                                 "hwsin::ChwsNeoClassMap::CheckForDowngrades");
    *this = {};

    std::vector<InstalledDictionary> installed;
    HWS_RETURN_IF_FAILED(ListInstalledDictionaries(registrar, installed));
    for (const InstalledDictionary& dictionary : installed) m_Installed[dictionary.id] = dictionary;

    std::vector<std::u16string> modules;
    HWS_RETURN_IF_FAILED(ListEarlierModules(registrar, parameters, modules));
    for (const std::u16string& module : modules) HWS_RETURN_IF_FAILED(AddEarlier(module));

    for (const auto& [id, dictionary] : m_Installed) {
        const InstalledDictionary* earlier = FindEarlier(id);
        if (earlier && VersionOf(dictionary) < VersionOf(*earlier)) m_Downgrades[id] = dictionary;
    }
    return S_OK;
}

HRESULT LastFolder::AddEarlier(const std::u16string& modulePath) {
    InstalledDictionary copy;
    copy.path = modulePath;
    const HRESULT result = ReadResources(copy);
    if (result == HWS_E_LIBRARY_NOT_FOUND || result == E_OUTOFMEMORY) {
        // To go on would be to overwrite the copy, and so to miss a downgrade for good.
        HWS_TRACE(kTraceError, "failed to read %s", NarrowText(modulePath).c_str());
        return result;
    }
    if (Failed(result)) {
        // Nothing can read the store with it, so the installed module takes its place, and what the store holds of a
        // newer schema stays in it unread. Rewriting the store without the copy would lose that.
        HWS_TRACE(kTraceWarning, "%s is no dictionary module, and is passed over", NarrowText(modulePath).c_str());
        SetAside(WString(modulePath), kCopyRole);
        return S_OK;
    }

    if (const auto installed = m_Installed.find(copy.id); installed != m_Installed.end()) {
        copy.registeredName = installed->second.registeredName;
    }
    m_Copies.push_back(copy);
    m_Earlier[copy.id] = copy;
    return S_OK;
}

const InstalledDictionary* LastFolder::FindEarlier(const _GUID& id) const {
    const auto found = m_Earlier.find(id);
    return found == m_Earlier.end() ? nullptr : &found->second;
}

bool LastFolder::ProductDiffers() const {
    const auto installed = m_Installed.find(ConfiguredProductDictionaryID);
    const InstalledDictionary* earlier = FindEarlier(ConfiguredProductDictionaryID);
    return installed != m_Installed.end() && earlier && earlier->schemaVersion != installed->second.schemaVersion;
}

bool LastFolder::GetProductDowngradeFlag() const {
    const auto installed = m_Downgrades.find(ConfiguredProductDictionaryID);
    return installed != m_Downgrades.end() && VersionOf(installed->second) <= kLastOldProductVersion &&
           VersionOf(m_Earlier.at(ConfiguredProductDictionaryID)) > kLastOldProductVersion;
}

// A module that changed its file name has two copies if the power failed before the old one was removed.
bool LastFolder::Differs(const InstalledDictionary& installed) const {
    return !FindEarlier(installed.id) || std::any_of(m_Copies.begin(), m_Copies.end(), [&](const auto& copy) {
        return copy.id == installed.id && copy.schemaVersion != installed.schemaVersion;
    });
}

HRESULT LastFolder::ReplaceCopy(const InstalledDictionary& installed) const {
    const WString destination = InLastFolder(path::getFileName(installed.path));
    if (!CopyDictionaryFile(installed.path, destination)) return path::isFile(installed.path) ? E_FAIL : S_OK;

    for (const InstalledDictionary& copy : m_Copies) {
        if (copy.id == installed.id && destination.compare(copy.path) != 0) {
            HWS_RETURN_IF_FAILED(RemoveOldCopy(copy.path));
        }
    }
    return S_OK;
}

HRESULT LastFolder::Update() const {
    const ChwsTimingScope timing(s_RunTimer, "UpdateLastFolder", "hwsin", "hwsin::ChwsNeoClassMap::UpdateLastFolder");
    MakeLastFolder();
    const auto differs = [&](const Dictionaries::value_type& installed) { return Differs(installed.second); };
    if (std::none_of(m_Installed.begin(), m_Installed.end(), differs)) return S_OK;

    // It goes first, because nothing would have it copied once the modules no longer differ.
    HWS_RETURN_IF_FAILED(CopyRegistryFile());

    HRESULT result = S_OK;
    for (const auto& [id, installed] : m_Installed) {
        if (Differs(installed) && Failed(ReplaceCopy(installed))) result = E_FAIL;
    }
    return result;
}
