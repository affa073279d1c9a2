// The enumerator of a reference array as a wrapper hands it out.
#pragma once

#include <cstdint>

#include "Servers/in/Neo/hwsConfiguration/Wrapping.h"
#include "hws/Implements.h"

// The store's enumerator of targets answers IhwsEnumObject besides IhwsEnumID. This one does too, and hands out each
// object through its owner's WrapObject, so that nobody reaches a target past the owner. It keeps no position of its
// own. The owner is not counted: it is the process's configuration or that configuration's proxy, which the module
// never destroys, so that an expert may keep this as long as it likes, as it may keep the proxies of objects.
template <typename Owner>
class TargetEnumerator final : public Implements<IhwsEnumID, IhwsEnumObject> {
public:
    TargetEnumerator(Owner& owner, IhwsEnumID* inner) : m_Owner(owner), m_Inner(inner) {}

    static HRESULT Wrap(Owner& owner, IhwsEnumID* inner, IhwsEnumID** outer) {
        return HandOutNew<TargetEnumerator>(outer, owner, inner);
    }

    HRESULT Next(uint32_t count, _GUID* ids, uint32_t* fetched) override { return m_Inner->Next(count, ids, fetched); }

    HRESULT Next(uint32_t count, IhwsObject** objects, uint32_t* fetched) override {
        return WithInterface<IhwsEnumObject>(m_Inner.get(), [&](IhwsEnumObject& inner) {
            if (count == 0) return inner.Next(count, objects, fetched);
            return HandOutAllWrapped(
                objects, fetched, [&](uint32_t* found) { return inner.Next(count, objects, found); },
                [&](IhwsObject* object, IhwsObject** wrapped) { return m_Owner.WrapObject(object, wrapped); });
        });
    }

    HRESULT Skip(uint32_t count) override { return m_Inner->Skip(count); }
    HRESULT Reset() override { return m_Inner->Reset(); }

    HRESULT Clone(IhwsEnumID** clone) override { return CloneAs(clone); }
    HRESULT Clone(IhwsEnumObject** clone) override { return CloneAs(clone); }

private:
    template <typename Interface>
    HRESULT CloneAs(Interface** clone) {
        if (!clone) return E_POINTER;
        *clone = nullptr;

        Ref<IhwsEnumID> inner;
        HWS_RETURN_IF_FAILED(m_Inner->Clone(inner.put()));
        return HandOutNew<TargetEnumerator>(clone, m_Owner, inner.get());
    }

    Owner& m_Owner;
    const Ref<IhwsEnumID> m_Inner;
};
