#include "Servers/in/Neo/hwsNeoClassMap/InstalledDictionary.h"

#include "Common/Memory.h"
#include "Common/ScopeExit.h"
#include "Servers/in/Neo/hwsNeoClassMap/Paths.h"
#include "hws/Attribute.h"
#include "hws/Ref.h"

namespace {

constexpr const char* kEntryPointPrefix = "hwsGetDictionary_";
constexpr const char* kCoreName = "hw";
constexpr const char* kModuleNameEnding = "dd";

std::string LowerCase(std::string text) {
    for (char& character : text) {
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
    }
    return text;
}

std::u16string TextOrEmpty(const char16_t* text) {
    return text ? text : u"";
}

InstalledDictionary Consume(_hwsComponentDescriptor& component) {
    const ScopeExit freeStrings([&] { FreeComponentRecord(&component); });
    return {component.id, TextOrEmpty(component.modulePath), component.dictionary.schemaVersion,
            TextOrEmpty(component.dictionary.registeredName), component.dictionary.state == hwsDictionaryChanged};
}

}  // namespace

std::string InstalledDictionary::GetEntryPointName() const {
    if (id == RigDictionaryID) return std::string(kEntryPointPrefix) + kCoreName;
    if (!registeredName.empty()) return kEntryPointPrefix + LowerCase(NarrowText(registeredName));

    const std::string fileName = LowerCase(NarrowText(path.substr(path.rfind(u'/') + 1)));
    return kEntryPointPrefix + fileName.substr(0, fileName.rfind(kModuleNameEnding));
}

HRESULT GetInstalledDictionary(IhwsRegistrar& registrar, const _GUID& id, InstalledDictionary& dictionary) {
    _hwsComponentDescriptor component{};
    HWS_RETURN_IF_FAILED(registrar.GetComponent(id, &component));
    dictionary = Consume(component);
    return S_OK;
}

HRESULT ListInstalledDictionaries(IhwsRegistrar& registrar, std::vector<InstalledDictionary>& dictionaries) {
    Ref<IhwsEnumComponent> components;
    HWS_RETURN_IF_FAILED(registrar.EnumComponents(hwsDictionaryComponent, components.put()));

    dictionaries.clear();
    for (;;) {
        _hwsComponentDescriptor component{};
        uint32_t fetched = 0;
        const HRESULT result = components->Next(1, &component, &fetched);
        if (result != S_OK) return Failed(result) ? result : S_OK;
        dictionaries.push_back(Consume(component));
    }
}
