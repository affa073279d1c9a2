// Persistent objects. An object must not outlive the store or configuration that it came from.
#pragma once

#include <cstdint>

#include "hws/Attribute.h"
#include "hws/Enumerators.h"
#include "hws/Unknown.h"

struct IhwsClass;
struct IhwsStorage;

// Named in signatures only: the server never hands one out.
HWS_DECLARE_INTERFACE(IhwsError, IUnknown);
struct IhwsError : IUnknown {};

// The bytes of a blob attribute, edited in place. It keeps its object alive.
HWS_DECLARE_INTERFACE(IhwsBlob, IUnknown);
struct IhwsBlob : IUnknown {
    // Replaces the bytes with a copy of the caller's; (0, null) empties the blob.
    virtual HRESULT SetBytes(uint32_t count, const uint8_t* bytes) = 0;

    // A size of 0 asks for the length. S_FALSE: the buffer was too small and got only the first bytes.
    virtual HRESULT GetBytes(uint32_t size, uint8_t* buffer, uint32_t* count) = 0;

    // E_NOTIMPL.
    virtual HRESULT AppendBytes(uint32_t count, const uint8_t* bytes) = 0;
};

// A read that finds no value on the object falls back to its class. A write never does, and becomes part of the open
// transaction. An attribute that does not exist with the accessor's type answers HWS_E_ATTRIBUTE_NOT_FOUND; a write
// through a client to a class-level attribute, HWS_E_READ_ONLY. Any task may call.
HWS_DECLARE_INTERFACE(IhwsObject, IUnknown);
struct IhwsObject : IUnknown {
    virtual HRESULT GetID(_GUID* id) = 0;
    virtual HRESULT GetClass(IhwsClass** type) = 0;

    // S_OK and the position of the first of the classes that the object's class is or derives from, or S_FALSE and -1.
    virtual HRESULT IsType(uint32_t count, const _GUID* classIDs, int32_t* index) = 0;

    // Offer the attributes written through this pointer to the class's object expert, if it has one, and answer what
    // it answers. Neither makes anything durable: that is IhwsStorage::Commit. `error` may be null.
    virtual HRESULT Check(IhwsError** error) = 0;
    virtual HRESULT Commit(IhwsError** error) = 0;

    // Takes this one object back to its last committed values, or answers E_FAIL if it has none. The transaction's
    // change list still shows the writes.
    virtual HRESULT Revert() = 0;

    // An object lists the attributes that it holds itself; a class lists all of them.
    virtual HRESULT EnumAttributes(IhwsEnumAttributeID** attributes) = 0;

    // The setters copy what they are given, and one that fails changes nothing. HWS_E_OBJECT_NOT_FOUND: the object's
    // removal is final, or its creation has been reverted.
    virtual HRESULT SetI32(uint32_t attribute, int32_t value) = 0;
    virtual HRESULT SetU32(uint32_t attribute, uint32_t value) = 0;
    virtual HRESULT SetF64(uint32_t attribute, double value) = 0;
    virtual HRESULT SetGuid(uint32_t attribute, _GUID value) = 0;
    virtual HRESULT SetString(uint32_t attribute, const char16_t* value) = 0;  // null is the empty string
    virtual HRESULT SetBlob(uint32_t attribute, IhwsBlob* blob) = 0;           // E_FAIL: edit what GetBlob hands out
    virtual HRESULT SetReference(uint32_t attribute, IhwsObject* target) = 0;  // null clears the reference
    virtual HRESULT SetI32Array(uint32_t attribute, uint32_t count, const int32_t* values) = 0;
    virtual HRESULT SetU32Array(uint32_t attribute, uint32_t count, const uint32_t* values) = 0;
    virtual HRESULT SetF64Array(uint32_t attribute, uint32_t count, const double* values) = 0;
    virtual HRESULT SetGuidArray(uint32_t attribute, uint32_t count, const _GUID* values) = 0;
    virtual HRESULT SetStringArray(uint32_t attribute, uint32_t count, const char16_t* const* values) = 0;

    // Targets must come from where this object came from, and none may be null.
    virtual HRESULT SetReferenceArray(uint32_t attribute, uint32_t count, IhwsObject* const* targets) = 0;

    virtual HRESULT GetI32(uint32_t attribute, int32_t* value) = 0;
    virtual HRESULT GetU32(uint32_t attribute, uint32_t* value) = 0;
    virtual HRESULT GetF64(uint32_t attribute, double* value) = 0;
    virtual HRESULT GetGuid(uint32_t attribute, _GUID* value) = 0;
    virtual HRESULT GetString(uint32_t attribute, char16_t** value) = 0;  // the caller frees the copy
    virtual HRESULT GetBlob(uint32_t attribute, IhwsBlob** blob) = 0;

    // S_FALSE and null: the reference is empty. HWS_E_OBJECT_NOT_FOUND: its target has been removed.
    virtual HRESULT GetReference(uint32_t attribute, IhwsObject** target) = 0;

    // A capacity of 0 asks for the number of elements. Otherwise as many as fit are copied and `count` says how many.
    // The caller frees each string and releases each target.
    virtual HRESULT GetI32Array(uint32_t attribute, uint32_t capacity, int32_t* values, uint32_t* count) = 0;
    virtual HRESULT GetU32Array(uint32_t attribute, uint32_t capacity, uint32_t* values, uint32_t* count) = 0;
    virtual HRESULT GetF64Array(uint32_t attribute, uint32_t capacity, double* values, uint32_t* count) = 0;
    virtual HRESULT GetGuidArray(uint32_t attribute, uint32_t capacity, _GUID* values, uint32_t* count) = 0;
    virtual HRESULT GetStringArray(uint32_t attribute, uint32_t capacity, char16_t** values, uint32_t* count) = 0;

    // HWS_S_OBJECT_NOT_FOUND: removed targets were left out. HWS_E_TYPE_MISMATCH: the attribute is no array.
    virtual HRESULT GetReferenceArray(uint32_t attribute, uint32_t capacity, IhwsObject** targets, uint32_t* count) = 0;

    // Adding a target that is there already, or removing one that is not, changes nothing and succeeds.
    virtual HRESULT AddToReferenceArray(uint32_t attribute, IhwsObject* target) = 0;
    virtual HRESULT RemoveFromReferenceArray(uint32_t attribute, IhwsObject* target) = 0;

    // The ids of the targets as they are now. The query is not consulted.
    virtual HRESULT GetReferenceArrayAsEnum(IhwsQuery* query, uint32_t attribute, IhwsEnumID** ids) = 0;

    // Clone3(1, 0, clone), whatever `deep` says.
    virtual HRESULT Clone(int32_t deep, IhwsObject** clone) = 0;

    virtual HRESULT GetAccess(uint32_t* access) = 0;
    virtual HRESULT SetAccess(uint32_t access) = 0;  // E_NOTIMPL

    // The store or configuration that handed this object out.
    virtual HRESULT GetStorage(IhwsStorage** storage) = 0;
};

HWS_DECLARE_INTERFACE(IhwsObject2, IhwsObject);
struct IhwsObject2 : IhwsObject {
    // The same as Clone.
    virtual HRESULT Clone2(int32_t deep, IhwsObject** clone) = 0;  // NOLINT(bugprone-virtual-near-miss)
};

HWS_DECLARE_INTERFACE(IhwsObjectWithNeoID, IhwsObject2);
struct IhwsObjectWithNeoID : IhwsObject2 {
    // The object's number inside its store file. It is good until the next commit only: once its numbers run short, a
    // store renumbers its objects right after a commit, and the number of each object changes then, in the order of
    // the old ones (Docs/StoreFile.md). An object that has left the store answers 0x7FFFFFFF after that, which leads
    // to no object. A number kept elsewhere, in a fast reference for one, does not follow; the GUID does.
    virtual HRESULT GetNeoID(int32_t* id) = 0;
};

HWS_DECLARE_INTERFACE(IhwsObject3, IUnknown);
struct IhwsObject3 : IUnknown {
    // A new object with a new id and the same values. With `deep` the targets of references are cloned too, each once;
    // without it the references stay empty. Reference arrays keep their targets unless `deepArrays` is set, which makes
    // them follow the rule for references.
    virtual HRESULT Clone3(int32_t deep, int32_t deepArrays, IhwsObject** clone) = 0;
};

// A mark on one pointer to an object. It is not stored.
HWS_DECLARE_INTERFACE(IhwsRootObject, IUnknown);
struct IhwsRootObject : IUnknown {
    virtual HRESULT SetRoot(int32_t root) = 0;
    virtual HRESULT IsRoot() = 0;  // S_OK or S_FALSE
};

// The reference readers of IhwsObject for a caller who knows the targets' class. Other targets are left out.
HWS_DECLARE_INTERFACE(IhwsFastObject, IUnknown);
struct IhwsFastObject : IUnknown {
    // E_NOTIMPL, except on a client's object.
    virtual HRESULT GetReference(uint32_t attribute, _GUID classID, IhwsObject** target) = 0;
    virtual HRESULT GetReferenceArray(uint32_t attribute, uint32_t capacity, _GUID classID, IhwsObject** targets,
                                      uint32_t* count) = 0;
};

HWS_DECLARE_INTERFACE(IhwsFastObject2, IhwsFastObject);
struct IhwsFastObject2 : IhwsFastObject {
    virtual HRESULT GetReferenceArrayAsEnum(IhwsQuery* query, uint32_t attribute, _GUID classID, IhwsEnumID** ids) = 0;
};
