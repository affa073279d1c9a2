// A store: the objects of one file, with one open transaction. A configuration offers the same interfaces.
// Any task may call.
#pragma once

#include <cstdint>

#include "hws/ChangeList.h"
#include "hws/Class.h"
#include "hws/Enumerators.h"
#include "hws/Object.h"
#include "hws/Observers.h"

using hwsLocale = uint32_t;

// A flag of a store's Commit: tell no observer. A configuration ignores it.
inline constexpr uint32_t hwsCommitWithoutNotifying = 0x8;

// An unknown class answers HWS_E_CLASS_NOT_FOUND, an unknown or removed object HWS_E_OBJECT_NOT_FOUND. After
// ReleaseDatabase, whatever needs the file answers E_UNEXPECTED.
HWS_DECLARE_INTERFACE(IhwsStorage, IUnknown);
struct IhwsStorage : IUnknown {
    virtual HRESULT GetURL(char16_t** url) = 0;        // the file's path; the caller frees the copy
    virtual HRESULT SetLocale(hwsLocale locale) = 0;   // E_NOTIMPL
    virtual HRESULT GetLocale(hwsLocale* locale) = 0;  // E_NOTIMPL

    // `deep` takes in the derived classes.
    virtual HRESULT CreateClassQuery(_GUID classID, int32_t deep, _hwsQueryOperator op, IhwsQuery** query) = 0;
    virtual HRESULT CreateObjectQuery(_GUID classID, int32_t deep, _hwsQueryOperator op, IhwsQuery** query) = 0;

    virtual HRESULT GetClass(_GUID classID, IhwsClass** type) = 0;

    // A null query lists every class; a client insists on a query.
    virtual HRESULT EnumClasses(IhwsQuery* query, IhwsEnumID** ids) = 0;

    // The observer is held until it is removed. A filter other than GUID_NULL limits it to that class and those
    // derived from it. Both wait until they have taken effect, except when called from one of this source's observers.
    // AddObserver does not wait during a delivery either, and RemoveObserver for a second at most: count the observer's
    // references, since it may be called afterwards.
    virtual HRESULT AddObserver(uint32_t mask, _GUID classFilter, IhwsStorageObserver* observer) = 0;
    virtual HRESULT RemoveObserver(IhwsStorageObserver* observer) = 0;

    // Makes the open transaction durable and queues it for the observers. A configuration first cascades it through
    // the experts; if one of them fails, the whole transaction is undone and that is the answer. `error` may be null.
    virtual HRESULT Commit(uint32_t flags, IhwsError** error) = 0;

    // Undoes the open transaction.
    virtual HRESULT Revert() = 0;

    // E_FAIL: the store has no exchange format.
    virtual HRESULT ExportToFile(uint32_t count, const _GUID* ids, const char16_t* path) = 0;
    virtual HRESULT ImportFromFile(const char16_t* path) = 0;

    virtual HRESULT ReserveSpace(_GUID classID, uint32_t count) = 0;  // E_NOTIMPL

    // A new object with a new id and its class's defaults. `initialise` is handed to the class's initialiser.
    virtual HRESULT CreateInstance(_GUID classID, int32_t initialise, IhwsObject** object) = 0;
    virtual HRESULT CreateInstances(_GUID classID, uint32_t count, IhwsObject** objects) = 0;

    virtual HRESULT AddObjectAsRemote(IhwsObject* object) = 0;  // E_NOTIMPL

    // References to a removed object are left dangling. S_FALSE: the open transaction had created it, so observers hear
    // of neither. `error` may be null.
    virtual HRESULT RemoveObject(_GUID objectID, IhwsError** error) = 0;
    virtual HRESULT RemoveObjects(uint32_t count, const _GUID* ids) = 0;  // E_NOTIMPL on a configuration

    virtual HRESULT GetObject(_GUID objectID, IhwsObject** object) = 0;

    // Stops at the first failure, as CreateInstances does. After one, a store has handed out the objects before it,
    // a configuration none.
    virtual HRESULT GetObjects(uint32_t count, const _GUID* ids, IhwsObject** objects) = 0;

    // GetObject and one read. On a store the three numeric ones do not fall back to the class.
    virtual HRESULT GetObjectI32Value(_GUID objectID, uint32_t attribute, int32_t* value) = 0;
    virtual HRESULT GetObjectU32Value(_GUID objectID, uint32_t attribute, uint32_t* value) = 0;
    virtual HRESULT GetObjectF64Value(_GUID objectID, uint32_t attribute, double* value) = 0;
    virtual HRESULT GetObjectStringValue(_GUID objectID, uint32_t attribute, char16_t** value) = 0;
    virtual HRESULT GetObjectGuidValue(_GUID objectID, uint32_t attribute, _GUID* value) = 0;
    virtual HRESULT GetObjectReferenceValue(_GUID objectID, uint32_t attribute, IhwsObject** value) = 0;

    // A null query lists every object.
    virtual HRESULT EnumObjects(IhwsQuery* query, IhwsEnumID** ids) = 0;

    // E_NOTIMPL.
    virtual HRESULT AddIndex(_GUID classID, uint32_t attribute) = 0;
    virtual HRESULT RemoveIndex(_GUID classID, uint32_t attribute) = 0;
    virtual HRESULT UpdateIndices() = 0;
};

// For a caller who knows an object's class or holds the object. Mind the order of the two ids.
HWS_DECLARE_INTERFACE(IhwsFastStorage, IUnknown);
struct IhwsFastStorage : IUnknown {
    virtual HRESULT EnumObjects(IhwsQuery* query, IhwsEnumObject** objects) = 0;

    // `classID` is the object's own class, or GUID_NULL for any. It is no type check: it only says where to search for
    // an object that the store has not met yet. Given the id of a class that is in use, this hands out the object that
    // holds the class-level values, which cannot be removed.
    virtual HRESULT GetObject(_GUID objectID, _GUID classID, IhwsObject** object) = 0;

    // S_FALSE: some were not found, and their places are null. A client instead fails and hands out none.
    virtual HRESULT GetObjects(uint32_t count, const _GUID* objectIDs, const _GUID* classIDs, IhwsObject** objects) = 0;
    virtual HRESULT RemoveObjectByClass(_GUID classID, _GUID objectID) = 0;
    virtual HRESULT RemoveObject(IhwsObject* object) = 0;

    // S_FALSE: some could not be removed. E_FAIL: none was.
    virtual HRESULT RemoveObjects(uint32_t count, IhwsObject* const* objects) = 0;
};

// A commit in two steps.
HWS_DECLARE_INTERFACE(IhwsAtomicCommit, IUnknown);
struct IhwsAtomicCommit : IUnknown {
    // On a store: applies `changes`, all or nothing; or, given none, makes the open transaction durable and hands out
    // its list. On the shared configuration: applies and cascades `changes`, and hands out what the experts derived.
    // HWS_E_INVALID_REQUEST: the list would give two objects one id, or a transaction is open; end that first.
    virtual HRESULT CommitChanges(IhwsChangeList* changes, IhwsChangeList** result) = 0;

    // Deletes the removed objects for good. Until then their removal can be undone, although a committed one already
    // holds across a restart. S_FALSE: a transaction is open, which this must not commit, so they are left for later.
    virtual HRESULT FinalizeChanges() = 0;
};

// Lookups by the numbers that the store file uses. An object's number may change at a commit (IhwsObjectWithNeoID).
HWS_DECLARE_INTERFACE(IhwsInternalStorage, IUnknown);
struct IhwsInternalStorage : IUnknown {
    virtual HRESULT GetObject(int32_t neoID, IhwsObject** object) = 0;
    virtual HRESULT GetClass(int32_t neoClassID, IhwsClass** type) = 0;
};
