// Which experts the registrar has for what.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "hws/Ref.h"
#include "hws/Registrar.h"
#include "hws/Storage.h"

// An expert that is registered for a class also serves those derived from it, unless that class is a root class.
//
// Nothing is kept: each lookup asks the registrar once for every class of the chain, so an expert that it names later
// is found from then on. An object's class is taken through GetClass, which no object expert is asked about.
//
// Any task may call, with or without g_DBGuard. Without IhwsDynamicRegistrar, every lookup answers the registrar's
// refusal.
class ExpertLookup {
public:
    // Neither is counted.
    ExpertLookup(IhwsRegistrar& registrar, IhwsStorage& storage) : m_Registrar(registrar), m_Storage(storage) {}

    // Appends each id once, those of an object's own class first. S_FALSE: there is none.
    HRESULT FindResourceExpertIDs(uint32_t count, IhwsObject* const* objects, std::vector<_GUID>& expertIDs);

    // Each id names an expert, a class or an object. HWS_S_EXPERT_NOT_FOUND: some id is no component, and no class that
    // has an expert of its own.
    HRESULT FindResourceExpertsForObjects(uint32_t count, const _GUID* ids, std::vector<_GUID>& expertIDs);

    // The one nearest the root wins. S_FALSE: no class on the way there has exactly one.
    HRESULT FindObjectExpertID(IhwsObject* object, _GUID& expertID);

private:
    struct ClassExperts {
        std::vector<_GUID> resourceExperts;
        std::optional<_GUID> objectExpert;
    };

    HRESULT WalkClassChain(IhwsObject& object, ClassExperts& experts);
    HRESULT GetDynamicRegistrar(Ref<IhwsDynamicRegistrar>& registrar);

    IhwsRegistrar& m_Registrar;
    IhwsStorage& m_Storage;
};
