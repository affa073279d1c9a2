// What the class map does for a downgrade.
#include <algorithm>
#include <iterator>
#include <utility>

#include "Common/Trace.h"
#include "Kit/MetaClass.h"
#include "Servers/in/Neo/hwsNeoClassMap/ClassMap.h"
#include "Servers/in/Neo/hwsNeoClassMap/DisabledModules.h"
#include "Servers/in/Neo/hwsNeoClassMap/Paths.h"
#include "hws/Utility.h"

namespace {

// The dictionary modules that come with the system, without folder and extension.
constexpr const char16_t* kKnownModuleNames[] = {u"hwdd"};

}  // namespace

HRESULT ChwsNeoClassMap::PrepareDowngrade(const _hwsStorageOpenParameters& parameters) {
    const bool keepsVersions = hwsIsDefaultStorage(parameters.URL()) || parameters.validMask & hwsTreatAsDefaultStorage;
    return keepsVersions ? m_LastFolder.CheckForDowngrades(*m_Registrar, parameters) : S_OK;
}

HRESULT ChwsNeoClassMap::LoadDictionariesForDowngrade() {
    // An earlier module must not find the installed namesake of a module that it needs.
    DisabledModules installed;
    for (const auto& [id, dictionary] : m_LastFolder.Installed()) {
        HWS_RETURN_IF_FAILED(installed.Disable(dictionary.path));
    }

    const HRESULT result = LoadDictionaries(m_LastFolder.Earlier(), /*allChanged=*/false);
    if (m_LastFolder.Earlier().count(RigDictionaryID) != 0 && m_Tables->dictionariesByID.count(RigDictionaryID) == 0) {
        HWS_TRACE(kTraceError, "Failed to load core dictionary when downgrading--fatal error.");
    }
    HWS_RETURN_IF_FAILED(result);

    // No tree is built: the copy of a dictionary that was uninstalled long ago may have lost its base.
    return installed.Restore();
}

HRESULT ChwsNeoClassMap::LoadInstalledDictionaries() {
    const LastFolder::Dictionaries& downgrades = m_LastFolder.Downgrades();
    const auto isUnknown = [](const auto& downgrade) { return IsUnknownDictionaryName(downgrade.second.path); };
    const bool allChanged = std::any_of(downgrades.begin(), downgrades.end(), isUnknown);
    HWS_RETURN_IF_FAILED(LoadDictionaries(m_LastFolder.Installed(), allChanged));
    return BuildTree();
}

bool ChwsNeoClassMap::IsUnknownDictionaryName(const std::u16string& modulePath) {
    return std::none_of(std::begin(kKnownModuleNames), std::end(kKnownModuleNames),
                        [&](const char16_t* name) { return modulePath.find(name) != std::u16string::npos; });
}

// A base in the core dictionary does not count: every class has one.
bool ChwsNeoClassMap::IsDowngraded(const XClassEntry& entry) const {
    const CNeoMetaClass* metaClass = CNeoMetaClass::FindByID(entry.neoID);
    for (; metaClass; metaClass = metaClass->getSuper()) {
        const auto ancestor = m_Tables->classesByNeoID.find(metaClass->getID());
        if (ancestor == m_Tables->classesByNeoID.end()) continue;

        const XDictionaryEntry* const dictionary = ancestor->second->dictionary;
        const bool counts = dictionary == entry.dictionary || dictionary->id != RigDictionaryID;
        if (counts && m_LastFolder.Downgrades().count(dictionary->id) != 0) return true;
    }
    return false;
}

HRESULT ChwsNeoClassMap::LoadDictionaries(const LastFolder::Dictionaries& sources, bool allChanged) {
    std::vector<const InstalledDictionary*> waiting;
    for (const auto& [id, source] : sources) {
        waiting.insert(id == RigDictionaryID ? waiting.begin() : waiting.end(), &source);
    }

    // A module may load only once a later one has, so the passes go on for as long as they achieve something.
    for (size_t before = 0; waiting.size() != before;) {
        before = waiting.size();
        for (const InstalledDictionary* source : std::exchange(waiting, {})) {
            DictionaryModule module;
            if (Succeeded(module.Load(source->path, source->GetEntryPointName()))) {
                HWS_RETURN_IF_FAILED(RegisterClasses(AddLoadedDictionary(*source, std::move(module))));
            } else {
                waiting.push_back(source);
            }
        }
    }
    SortMetaClasses();
    m_IsFromModules = true;
    for (const auto& [neoID, entry] : m_Tables->classesByNeoID) {
        if (allChanged || IsDowngraded(*entry)) m_ChangedClasses.push_back(entry);
    }

    // The classes of a module that is left out would be taken for vanished, and their objects dropped. Only the copy
    // of a dictionary that is no longer installed can be done without, for its objects stay where they are.
    HRESULT result = S_OK;
    for (const InstalledDictionary* source : waiting) {
        HWS_TRACE(kTraceError, "Failed to LoadLibrary on %s", NarrowText(source->path).c_str());
        if (m_LastFolder.Installed().count(source->id) != 0) result = E_FAIL;
    }
    return result;
}

void ChwsNeoClassMap::ReleaseDowngradeData() {
    Clear();
    m_LastFolder.ForgetDowngrades();
}

HRESULT ChwsNeoClassMap::NotifyDowngradeRegistrar(const _hwsStorageOpenParameters& parameters) {
    Ref<IhwsDowngradeRegistrar> registrar;
    HWS_RETURN_IF_FAILED(Query(m_Registrar.get(), registrar));
    return registrar->ForgetEarlierDictionaries(&parameters);
}

HRESULT ChwsNeoClassMap::UpdateLastFolder(const _hwsStorageOpenParameters& parameters) {
    return hwsIsDefaultStorage(parameters.URL()) ? m_LastFolder.Update() : S_OK;
}
