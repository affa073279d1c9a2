#include "Utility/ComponentEnumerator.h"

#include "Utility/Text.h"

_hwsComponentDescriptor InstalledComponent::Describe() const {
    Owned<char16_t> name = CopyWide(registered->name);
    Owned<char16_t> modulePath = CopyWide(registered->modulePath);

    _hwsComponentDescriptor record{};
    if (registered->kind == hwsDictionaryComponent) {
        Owned<char16_t> description = CopyWide(registered->description);
        Owned<char16_t> registeredName = CopyWide(registered->registeredName);
        record.dictionary = {schemaVersion, description.detach(), registeredName.detach(), state, nullptr};
    } else if (registered->kind == hwsObjectExpertComponent) {
        record.objectExpert = {registered->attributeHooks, registered->singleInstance};
    } else if (!registered->pnpHandlers.empty()) {
        record.resourceExpert = {CopyWide(registered->pnpHandlers).detach()};
    }
    record.category = registered->category;
    record.kind = registered->kind;
    record.name = name.detach();
    record.id = id;
    record.modulePath = modulePath.detach();
    record.timeStamp = timeStamp;
    record.disabled = registered->disabled;
    return record;
}

HRESULT ComponentEnumerator::Next(uint32_t count, _hwsComponentDescriptor* components, uint32_t* fetched) {
    uint32_t unwanted = 0;
    uint32_t& done = fetched ? *fetched : unwanted;
    done = 0;
    if (!components) return E_POINTER;

    return Guarded([&] {
        for (; done < count && m_Next < m_Components.size(); ++done, ++m_Next) {
            components[done] = m_Components[m_Next].Describe();
        }
        return done == count ? S_OK : S_FALSE;
    });
}
