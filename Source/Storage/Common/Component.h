#pragma once

#include <utility>

#include "Common/Memory.h"
#include "hws/Registrar.h"

// Owns the strings of one record from the registrar:
//
//     ChwsCfgComponent component;
//     HWS_RETURN_IF_FAILED(registrar->GetComponent(id, component.put()));
//     Load(component->modulePath);
//
// One that has been moved from still shows the record, whose strings now last as long as their new owner.
class ChwsCfgComponent {
public:
    ChwsCfgComponent() = default;
    explicit ChwsCfgComponent(const _hwsComponentDescriptor* record) : m_Record(*record) {}
    ChwsCfgComponent(ChwsCfgComponent&& other) noexcept
        : m_Record(other.m_Record), m_Owns(std::exchange(other.m_Owns, false)) {}

    ChwsCfgComponent& operator=(ChwsCfgComponent&& other) noexcept {
        ChwsCfgComponent(std::move(other)).Swap(*this);
        return *this;
    }

    virtual ~ChwsCfgComponent() {
        if (m_Owns) FreeComponentRecord(&m_Record);
    }

    void Swap(ChwsCfgComponent& other) noexcept {
        std::swap(m_Record, other.m_Record);
        std::swap(m_Owns, other.m_Owns);
    }

    const _hwsComponentDescriptor& operator*() const { return m_Record; }
    const _hwsComponentDescriptor* operator->() const { return &m_Record; }
    _hwsComponentDescriptor* operator->() { return &m_Record; }

    // Frees what is held and serves as an out-parameter.
    _hwsComponentDescriptor* put() {
        *this = ChwsCfgComponent();
        return &m_Record;
    }

private:
    _hwsComponentDescriptor m_Record{};
    bool m_Owns = true;
};
