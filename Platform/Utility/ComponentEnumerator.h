#pragma once

#include <cstdint>
#include <vector>

#include "Utility/Registry.h"
#include "hws/Implements.h"

// A component as it is at one moment: its registration and, for a dictionary, what its module and the store add.
struct InstalledComponent {
    const RegisteredComponent* registered;
    _GUID id;
    uint32_t schemaVersion = 0;
    uint64_t timeStamp = 0;
    uint32_t state = hwsDictionaryUnchanged;

    // The record, whose strings are the caller's. Throws std::bad_alloc.
    _hwsComponentDescriptor Describe() const;
};

// One task at a time may use it.
class ComponentEnumerator final : public Implements<IhwsEnumComponent> {
public:
    // `registrar` owns the registrations.
    ComponentEnumerator(IhwsRegistrar* registrar, std::vector<InstalledComponent> components)
        : m_Registrar(registrar), m_Components(std::move(components)) {}

    HRESULT Next(uint32_t count, _hwsComponentDescriptor* components, uint32_t* fetched) override;

private:
    const Ref<IhwsRegistrar> m_Registrar;
    const std::vector<InstalledComponent> m_Components;
    size_t m_Next = 0;
};
