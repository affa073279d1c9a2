// An object that has an id and nothing else. A test derives from it and overrides what it needs.
#pragma once

#include <cstdint>

#include "hws/Implements.h"
#include "hws/Object.h"

// Answers GetID with the id it was made with and every other object call with E_NOTIMPL, so a test
// sees at once when code relies on more than identity. The interface is a parameter so that a stub
// can also stand for one that extends IhwsObject; methods which that interface adds stay pure, and
// the deriving test class must supply them before it can be made.
template <typename Interface>
class StubObjectFor : public Implements<Interface> {
public:
    // Stubs made without an id share GUID_NULL, so give them different ids where the code under
    // test tells objects apart by id.
    explicit StubObjectFor(const _GUID& id = GUID_NULL) : m_ID(id) {}

    // The pointer is written unchecked and must not be null.
    HRESULT GetID(_GUID* id) override {
        *id = m_ID;
        return S_OK;
    }

    HRESULT GetClass(IhwsClass**) override { return E_NOTIMPL; }
    // This is a failure and not a "no": a caller that compares with S_OK takes the object for
    // another class, while one that checks for errors stops here.
    HRESULT IsType(uint32_t, const _GUID*, int32_t*) override { return E_NOTIMPL; }
    HRESULT Check(IhwsError**) override { return E_NOTIMPL; }
    HRESULT Commit(IhwsError**) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT EnumAttributes(IhwsEnumAttributeID**) override { return E_NOTIMPL; }
    // The setters keep nothing, so a test that wants to see a written value must override the
    // setter and store it itself.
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
    // The getters leave their out parameters untouched, so a caller that ignores the result goes
    // on with whatever it had put there.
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

private:
    _GUID m_ID;
};

using StubObject = StubObjectFor<IhwsObject>;
