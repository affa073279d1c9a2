// Objects for change lists to be about.
#pragma once

#include <cstdint>
#include <mutex>

#include "Common/DatabaseGuard.h"
#include "hws/Class.h"
#include "hws/Implements.h"

constexpr _GUID Id(uint32_t number) {
    return {number, 0, 0, {}};
}

inline constexpr uint32_t kSomeClass = 0x90;

template <typename T>
uint32_t ReferenceCount(const Ref<T>& object) {
    object->AddRef();
    return object->Release();
}

// It has an id and a class, and nothing else. Like a store's object, it takes g_DBGuard for whatever it does.
class FakeObject final : public Implements<IhwsClass> {
public:
    explicit FakeObject(uint32_t id, uint32_t type = kSomeClass) : m_ID(id), m_Class(type) {}

    HRESULT classAnswer = S_OK;

    uint32_t Release() override {
        const std::lock_guard lock(g_DBGuard);
        return Implements::Release();
    }

    HRESULT GetID(_GUID* id) override {
        const std::lock_guard lock(g_DBGuard);
        *id = Id(m_ID);
        return S_OK;
    }

    HRESULT GetClass(IhwsClass** type) override {
        HWS_RETURN_IF_FAILED(classAnswer);
        if (!type) return E_POINTER;
        *type = MakeRef<FakeObject>(m_Class).detach();
        return S_OK;
    }

    HRESULT IsType(uint32_t, const _GUID* classIDs, int32_t*) override {
        return classIDs[0] == Id(m_Class) ? S_OK : S_FALSE;
    }

    HRESULT Check(IhwsError**) override { return E_NOTIMPL; }
    HRESULT Commit(IhwsError**) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT EnumAttributes(IhwsEnumAttributeID**) override { return E_NOTIMPL; }
    HRESULT SetI32(uint32_t, int32_t) override { return E_NOTIMPL; }
    HRESULT SetU32(uint32_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT SetF64(uint32_t, double) override { return E_NOTIMPL; }
    HRESULT SetGuid(uint32_t, _GUID) override { return E_NOTIMPL; }
    HRESULT SetString(uint32_t, const char16_t*) override { return E_NOTIMPL; }
    HRESULT SetBlob(uint32_t, IhwsBlob*) override { return E_NOTIMPL; }
    HRESULT SetReference(uint32_t, IhwsObject*) override { return E_NOTIMPL; }
    HRESULT SetI32Array(uint32_t, uint32_t, const int32_t*) override { return E_NOTIMPL; }
    HRESULT SetU32Array(uint32_t, uint32_t, const uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetF64Array(uint32_t, uint32_t, const double*) override { return E_NOTIMPL; }
    HRESULT SetGuidArray(uint32_t, uint32_t, const _GUID*) override { return E_NOTIMPL; }
    HRESULT SetStringArray(uint32_t, uint32_t, const char16_t* const*) override { return E_NOTIMPL; }
    HRESULT SetReferenceArray(uint32_t, uint32_t, IhwsObject* const*) override { return E_NOTIMPL; }
    HRESULT GetI32(uint32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT GetU32(uint32_t, uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetF64(uint32_t, double*) override { return E_NOTIMPL; }
    HRESULT GetGuid(uint32_t, _GUID*) override { return E_NOTIMPL; }
    HRESULT GetString(uint32_t, char16_t**) override { return E_NOTIMPL; }
    HRESULT GetBlob(uint32_t, IhwsBlob**) override { return E_NOTIMPL; }
    HRESULT GetReference(uint32_t, IhwsObject**) override { return E_NOTIMPL; }
    HRESULT GetI32Array(uint32_t, uint32_t, int32_t*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetU32Array(uint32_t, uint32_t, uint32_t*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetF64Array(uint32_t, uint32_t, double*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetGuidArray(uint32_t, uint32_t, _GUID*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetStringArray(uint32_t, uint32_t, char16_t**, uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetReferenceArray(uint32_t, uint32_t, IhwsObject**, uint32_t*) override { return E_NOTIMPL; }
    HRESULT AddToReferenceArray(uint32_t, IhwsObject*) override { return E_NOTIMPL; }
    HRESULT RemoveFromReferenceArray(uint32_t, IhwsObject*) override { return E_NOTIMPL; }
    HRESULT GetReferenceArrayAsEnum(IhwsQuery*, uint32_t, IhwsEnumID**) override { return E_NOTIMPL; }
    HRESULT Clone(int32_t, IhwsObject**) override { return E_NOTIMPL; }
    HRESULT GetAccess(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetAccess(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetStorage(IhwsStorage**) override { return E_NOTIMPL; }
    HRESULT GetName(char16_t**) override { return E_NOTIMPL; }
    HRESULT GetBaseClass(IhwsClass**) override { return E_NOTIMPL; }
    HRESULT GetMetaAttribute(uint32_t, IhwsMetaAttribute**) override { return E_NOTIMPL; }
    HRESULT EnumMetaAttributes(IhwsEnumAttributeID**) override { return E_NOTIMPL; }

private:
    const uint32_t m_ID;
    const uint32_t m_Class;
};
