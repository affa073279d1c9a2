#include "Servers/in/Neo/hwsExpertManager/ObjectExpert.h"

#include <new>

HRESULT ChwsCfgObjectExpert::CloneForObject(Handle& clone) {
    if (m_Traits.singleInstance) {
        clone.reset(this);
        return S_OK;
    }

    Ref<IhwsObjectExpert> instance;
    HWS_RETURN_IF_FAILED(m_Library.CreateObjectExpert(ID(), instance.put()));
    clone.reset(new (std::nothrow) ChwsCfgObjectExpert(m_Library, instance.get(), m_Traits));
    return clone ? S_OK : E_OUTOFMEMORY;
}

uint32_t ChwsCfgObjectExpert::Free() {
    if (m_Traits.singleInstance) return 1;
    delete this;
    return 0;
}

HRESULT ChwsCfgObjectExpert::Attach(IhwsObject* object) {
    return m_Latch.Guard([&] { return m_Expert->Attach(object); });
}

HRESULT ChwsCfgObjectExpert::Detach(IhwsObject* object) {
    return m_Latch.Guard([&] { return m_Expert->Detach(object); });
}

HRESULT ChwsCfgObjectExpert::AfterSet(IhwsObject* object, uint32_t attribute) {
    return m_Latch.Guard([&] { return m_Traits.attributeHooks ? m_Expert->AfterSet(object, attribute) : S_OK; });
}

HRESULT ChwsCfgObjectExpert::BeforeGet(IhwsObject* object, uint32_t attribute) {
    return m_Latch.Guard([&] { return m_Traits.attributeHooks ? m_Expert->BeforeGet(object, attribute) : S_OK; });
}

HRESULT ChwsCfgObjectExpert::Check(IhwsObject* object, uint32_t count, const uint32_t* attributes) {
    return m_Latch.Guard([&] { return m_Expert->Check(object, count, attributes); });
}

HRESULT ChwsCfgObjectExpert::Commit(IhwsObject* object, uint32_t count, const uint32_t* attributes) {
    return m_Latch.Guard([&] { return m_Expert->Commit(object, count, attributes); });
}
