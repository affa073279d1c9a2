// Classes and the descriptions of their attributes.
#pragma once

#include <cstdint>

#include "hws/Attribute.h"
#include "hws/Object.h"

HWS_DECLARE_INTERFACE(IhwsMetaAttribute, IUnknown);
struct IhwsMetaAttribute : IUnknown {
    virtual HRESULT GetID(uint32_t* attribute) = 0;
    virtual HRESULT GetName(char16_t** name) = 0;  // the caller frees the copy
    virtual HRESULT GetType(_hwsAttributeType* type) = 0;
    virtual HRESULT GetStorage(_hwsAttributeStorage* storage) = 0;
};

// Named in a signature only: the server never hands one out.
struct IhwsMetaAttributeEx;

// As an IhwsObject, a class reads its class-level values and the defaults of the others, and refuses every write.
// GetID is the class id.
HWS_DECLARE_INTERFACE(IhwsClass, IhwsObject);
struct IhwsClass : IhwsObject {
    virtual HRESULT GetName(char16_t** name) = 0;        // the caller frees the copy
    virtual HRESULT GetBaseClass(IhwsClass** base) = 0;  // S_FALSE and null for a root class

    // Finds inherited attributes too. HWS_E_ATTRIBUTE_NOT_FOUND when the class has no such attribute.
    virtual HRESULT GetMetaAttribute(uint32_t attribute, IhwsMetaAttribute** description) = 0;

    // Only the attributes that the class adds to its base.
    virtual HRESULT EnumMetaAttributes(IhwsEnumAttributeID** attributes) = 0;
};

enum _hwsLocality : uint32_t { hwsDefaultLocality = 0 };

// Offered by the classes of a store. Dictionaries define classes, so little of this has anything to say.
HWS_DECLARE_INTERFACE(IhwsClassEx, IhwsClass);
struct IhwsClassEx : IhwsClass {
    virtual HRESULT SetDescription(const char16_t* text) = 0;  // keeps nothing
    virtual HRESULT GetDescription(char16_t** text) = 0;       // null
    virtual HRESULT GetNeoID(int32_t* id) = 0;                 // the class's number inside the store file
    virtual HRESULT GetVersionAdded(int32_t* version) = 0;     // -1
    virtual HRESULT GetVersionRemoved(int32_t* version) = 0;   // -1
    virtual HRESULT GetLocality(_hwsLocality* locality) = 0;

    // E_NOTIMPL.
    virtual HRESULT DefineAttribute(uint32_t attribute, const char16_t* name, _hwsAttributeType type,
                                    _hwsAttributeStorage storage, int32_t version,
                                    IhwsMetaAttributeEx** description) = 0;
    virtual HRESULT UndefineAttribute(uint32_t attribute, int32_t version) = 0;
};
