// Enumerators and queries.
//
// Every enumerator works alike:
// - Next fills up to `count` places and says in `fetched` how many: S_OK when all, S_FALSE when fewer were left.
//   With a count of 0 it reports a size in `fetched` instead. For a store's object enumerators that is only an upper
//   bound, and a client's enumerators refuse it with E_INVALIDARG.
// - Skip(n) passes over exactly what n calls of Next would hand out, and SkipReverse(n) steps back over as many that
//   Next would hand out again. Reset goes back to the first, Clone hands out a second enumerator.
// One task at a time uses an enumerator.
#pragma once

#include <cstdint>

#include "hws/Unknown.h"

struct IhwsObject;

HWS_DECLARE_INTERFACE(IhwsEnumID, IUnknown);
struct IhwsEnumID : IUnknown {
    virtual HRESULT Next(uint32_t count, _GUID* ids, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IhwsEnumID** clone) = 0;
};

HWS_DECLARE_INTERFACE(IhwsEnumObject, IUnknown);
struct IhwsEnumObject : IUnknown {
    // Each fetched object carries a reference.
    virtual HRESULT Next(uint32_t count, IhwsObject** objects, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;

    // The clone of a store's enumerator shares its position: moving one moves both.
    virtual HRESULT Clone(IhwsEnumObject** clone) = 0;
};

HWS_DECLARE_INTERFACE(IhwsEnumObjectBiDirectional, IhwsEnumObject);
struct IhwsEnumObjectBiDirectional : IhwsEnumObject {
    virtual HRESULT SkipReverse(uint32_t count) = 0;
};

HWS_DECLARE_INTERFACE(IhwsEnumAttributeID, IUnknown);
struct IhwsEnumAttributeID : IUnknown {
    virtual HRESULT Next(uint32_t count, uint32_t* attributes, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IhwsEnumAttributeID** clone) = 0;
};

// A store puts the dictionary's schema version in both words.
struct _hwsDictionaryDependency {
    _GUID dictionaryID;
    uint32_t firstVersion;
    uint32_t secondVersion;
};
static_assert(sizeof(_hwsDictionaryDependency) == 24);

HWS_DECLARE_INTERFACE(IhwsEnumDictionaryDependency, IUnknown);
struct IhwsEnumDictionaryDependency : IUnknown {
    virtual HRESULT Next(uint32_t count, _hwsDictionaryDependency* records, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IhwsEnumDictionaryDependency** clone) = 0;  // E_FAIL
};

enum _hwsQueryOperator : int32_t {
    hwsQueryAnd = 0,  // every term must match
    hwsQueryOr = 1,   // any term may match
};

// Selects the objects or classes whose attributes equal the terms' values; without terms, all of its class. An object's
// value of a class-level attribute is the one that it reads, its class's. A float term takes 0.0 and -0.0 for one
// number, and finds a stored NaN with any NaN.
// A store makes queries and accepts only those that a store made. One query may serve many enumerations.
HWS_DECLARE_INTERFACE(IhwsQuery, IUnknown);
struct IhwsQuery : IUnknown {
    virtual HRESULT AddI32Term(uint32_t attribute, int32_t value) = 0;
    virtual HRESULT AddU32Term(uint32_t attribute, uint32_t value) = 0;
    virtual HRESULT AddF64Term(uint32_t attribute, double value) = 0;
    virtual HRESULT AddStringTerm(uint32_t attribute, const char16_t* value) = 0;
    virtual HRESULT AddGuidTerm(uint32_t attribute, _GUID value) = 0;
};

HWS_DECLARE_INTERFACE(IhwsQuery2, IhwsQuery);
struct IhwsQuery2 : IhwsQuery {
    virtual HRESULT AddCaseInsensitiveStringTerm(uint32_t attribute, const char16_t* value) = 0;
};
