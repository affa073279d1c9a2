// The root of every interface, and the rules that hold for all of them.
//
// - An interface is a table of functions in a fixed order. None has a virtual destructor.
// - An interface pointer that comes back through an out-parameter carries one reference, which the caller gives up
//   with Release. One that is passed in is borrowed for the call.
// - A string or block that comes back through a pointer to a pointer belongs to the caller, who frees it with hwsFree.
// - Strings are UTF-16 and end with a zero unit.
// - A null out-parameter answers E_POINTER. An int32_t that stands for a truth value is true when it is not 0.
// - std::bad_alloc may pass out of any operation; no lock stays held when it does.
#pragma once

#include <cstdint>

#include "hws/Export.h"
#include "hws/Guid.h"
#include "hws/Result.h"

struct IUnknown {
    // Hands out another interface of the same object, or answers E_NOINTERFACE.
    virtual HRESULT QueryInterface(const _GUID& id, void** out) = 0;

    // Both answer the new count. The object is gone once that is 0.
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

// InterfaceTraits<I>::ID() is the id of interface I, and InterfaceTraits<I>::Base the interface that it extends.
template <typename Interface>
struct InterfaceTraits;

// Declares an interface and its id, IID_<Name>, which the utility module defines.
#define HWS_DECLARE_INTERFACE(Name, BaseName)           \
    struct Name;                                        \
    HWS_EXPORT const _GUID IID_##Name;                  \
    template <>                                         \
    struct InterfaceTraits<Name> {                      \
        using Base = BaseName;                          \
        static const _GUID& ID() { return IID_##Name; } \
    }

HWS_DECLARE_INTERFACE(IUnknown, void);
