// Moves one attribute between an object and a value. Only public interfaces are used, so the object may be anyone's,
// and what it or its store answers is passed on. A type that has no accessor answers E_FAIL.
#pragma once

#include <cstdint>

#include "hws/Object.h"
#include "hws/Value.h"

// Reads with the getter of the value's type; hwsUnspecifiedType is first replaced by the type that the class gives.
// The old payload is not freed. The caller clears the value, also after a failure. A reference that is empty (S_FALSE)
// or cannot be read is left as one to GUID_NULL.
HRESULT hwsGetObjectValue(IhwsObject* object, uint32_t attribute, _hwsValue* value);

// Writes with the setter of the value's type. Targets are looked up in the object's own store, and one that is not
// there fails the write. An unknown reference array answers E_INVALIDARG.
HRESULT hwsSetObjectValue(IhwsObject* object, uint32_t attribute, const _hwsValue* value);

// The same, but targets whose removal is not final are found too, and a reference array loses those that are not found.
HRESULT hwsSetObjectValueForDowngrade(IhwsObject* object, uint32_t attribute, const _hwsValue* value);

// What a blob of another module hands out for CLSID_hwsClientBlob.
struct IhwsClientBlob : IhwsBlob {
    // Called in place of SetBytes.
    virtual HRESULT SetClientBytes(uint32_t count, const uint8_t* bytes) = 0;
};

// The type that the object's class gives the attribute.
HRESULT LookUpAttributeType(IhwsObject* object, uint32_t attribute, _hwsAttributeType* type);
