#pragma once

#include <cstdint>
#include <memory>

#include "Servers/in/Neo/hwsExpertManager/ExpertLibrary.h"
#include "Servers/in/Neo/hwsExpertManager/FailureLatch.h"
#include "hws/Experts.h"
#include "hws/Ref.h"
#include "hws/Registrar.h"

// One instance of an object expert. No exception leaves a call into it: after the first, every call answers E_FAIL.
// The manager owns the first instance of each expert, from which the others are cloned. Any task may call.
class ChwsCfgObjectExpert {
public:
    struct XFree {
        void operator()(ChwsCfgObjectExpert* expert) const { expert->Free(); }
    };

    // The wrapper that serves one object. It must not outlive the manager.
    using Handle = std::unique_ptr<ChwsCfgObjectExpert, XFree>;

    struct Traits {
        _GUID id;
        _hwsExpertCategory category;
        bool singleInstance;  // one instance serves every object
        bool attributeHooks;  // it wants AfterSet and BeforeGet
    };

    ChwsCfgObjectExpert(const ChwsCfgExpertLibrary& library, IhwsObjectExpert* expert, const Traits& traits)
        : m_Library(library), m_Expert(expert), m_Traits(traits) {}

    const _GUID& ID() const { return m_Traits.id; }
    _hwsExpertCategory Category() const { return m_Traits.category; }
    const zo::bsl::WString& Name() const { return m_Library.BaseName(); }

    // A new instance, or this one if it is the only one.
    HRESULT CloneForObject(Handle& clone);

    // Destroys a clone and answers 0. A single instance stays and answers 1.
    uint32_t Free();

    HRESULT Attach(IhwsObject* object);
    HRESULT Detach(IhwsObject* object);
    HRESULT AfterSet(IhwsObject* object, uint32_t attribute);
    HRESULT BeforeGet(IhwsObject* object, uint32_t attribute);
    HRESULT Check(IhwsObject* object, uint32_t count, const uint32_t* attributes);
    HRESULT Commit(IhwsObject* object, uint32_t count, const uint32_t* attributes);

private:
    const ChwsCfgExpertLibrary& m_Library;
    const Ref<IhwsObjectExpert> m_Expert;
    const Traits m_Traits;
    FailureLatch m_Latch;
};
