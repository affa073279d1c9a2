// The enumerator operations, written once for everything that wraps an enumerator.
#pragma once

#include <cstdint>

#include "Servers/in/Neo/hwsConfiguration/Wrapping.h"
#include "hws/Implements.h"

// Keeps no position of its own: that is the inner enumerator's, on which it holds a reference. A wrapper supplies Next.
template <typename Inner, typename Primary = Inner>
class EnumeratorForwarder : public Implements<Primary> {
public:
    HRESULT Skip(uint32_t count) override { return m_Inner->Skip(count); }
    HRESULT Reset() override { return m_Inner->Reset(); }

    HRESULT Clone(Inner** clone) override {
        return HandOutWrapped(
            clone, [&](Inner** inner) { return m_Inner->Clone(inner); },
            [&](Inner* inner, Inner** outer) { return WrapClone(inner, outer); });
    }

protected:
    explicit EnumeratorForwarder(Inner* inner) : m_Inner(inner) {}

    virtual HRESULT WrapClone(Inner* inner, Inner** outer) = 0;

    const Ref<Inner> m_Inner;
};

// Hands out each object through its owner's WrapObject. `Owner` is a reference to an owner that must outlive the
// enumerator, or a handle that answers for its owner, which the clone shares.
template <typename Self, typename Owner, typename Primary = IhwsEnumObject>
class ObjectEnumeratorForwarder : public EnumeratorForwarder<IhwsEnumObject, Primary> {
public:
    ObjectEnumeratorForwarder(Owner owner, IhwsEnumObject* inner)
        : EnumeratorForwarder<IhwsEnumObject, Primary>(inner), m_Owner(owner) {}

    HRESULT Next(uint32_t count, IhwsObject** objects, uint32_t* fetched) override {
        if (count == 0) return E_INVALIDARG;
        return HandOutAllWrapped(
            objects, fetched, [&](uint32_t* found) { return this->m_Inner->Next(count, objects, found); },
            [&](IhwsObject* inner, IhwsObject** outer) { return m_Owner.WrapObject(inner, outer); });
    }

private:
    HRESULT WrapClone(IhwsEnumObject* inner, IhwsEnumObject** outer) override {
        return HandOutNew<Self>(outer, m_Owner, inner);
    }

    Owner m_Owner;
};
