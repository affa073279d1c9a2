// Objects for change lists to be about.
#pragma once

#include <cstdint>
#include <mutex>

#include "Common/DatabaseGuard.h"
#include "Support/StubObject.h"
#include "hws/Class.h"
#include "hws/Implements.h"

// The number goes into the first field alone, so different numbers give different ids.
constexpr _GUID Id(uint32_t number) {
    return {number, 0, 0, {}};
}

inline constexpr uint32_t kSomeClass = 0x90;

template <typename T>
uint32_t ReferenceCount(const Ref<T>& object) {
    // AddRef comes first so that the Release, whose answer is the count, cannot destroy the
    // object.
    object->AddRef();
    return object->Release();
}

// It has an id and a class, and nothing else. Like a store's object, it takes g_DBGuard for whatever it does.
class FakeObject final : public StubObjectFor<IhwsClass> {
public:
    explicit FakeObject(uint32_t id, uint32_t type = kSomeClass) : StubObjectFor(Id(id)), m_Class(type) {}

    // Set this to a failure to make GetClass return it.
    HRESULT classAnswer = S_OK;

    uint32_t Release() override {
        // The guard is global, so it can still be unlocked if the Release destroys this object.
        const std::lock_guard lock(g_DBGuard);
        return StubObjectFor::Release();
    }

    HRESULT GetID(_GUID* id) override {
        const std::lock_guard lock(g_DBGuard);
        return StubObjectFor::GetID(id);
    }

    // Each call makes a new object whose id is the class number. The caller owns the reference.
    HRESULT GetClass(IhwsClass** type) override {
        HWS_RETURN_IF_FAILED(classAnswer);
        if (!type) return E_POINTER;
        *type = MakeRef<FakeObject>(m_Class).detach();
        return S_OK;
    }

    HRESULT IsType(uint32_t, const _GUID* classIDs, int32_t*) override {
        // Looks at the first id alone, so the array must hold at least one.
        return classIDs[0] == Id(m_Class) ? S_OK : S_FALSE;
    }

    HRESULT GetName(char16_t**) override { return E_NOTIMPL; }
    HRESULT GetBaseClass(IhwsClass**) override { return E_NOTIMPL; }
    HRESULT GetMetaAttribute(uint32_t, IhwsMetaAttribute**) override { return E_NOTIMPL; }
    HRESULT EnumMetaAttributes(IhwsEnumAttributeID**) override { return E_NOTIMPL; }

private:
    const uint32_t m_Class;
};
