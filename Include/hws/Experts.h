// What an expert module implements.
//
// Experts are called on the task that commits or runs them. What they change through the configuration and the objects
// that they are given joins that transaction. A failure during a commit refuses the whole transaction. An expert that
// throws is never called again, and counts as failing from then on.
//
// Calling back in from inside any call of a commit or run, on its task: the committing client's Commit answers
// HWS_S_COMMIT_IN_PROGRESS and its Revert S_OK, neither doing anything, and its run or import E_UNEXPECTED; its writes
// join the commit. A write, Commit, Revert or run through another client would wait for this commit and answers
// HWS_E_INVALID_REQUEST. The shared configuration's SetStorage answers E_UNEXPECTED. The last Release of the committing
// client is put off until the commit ends. Making clients, stores, observers and notifiers, and letting them go, works.
#pragma once

#include <cstdint>

#include "hws/Configuration.h"

enum _hwsSynchronizationReason : uint32_t { hwsSynchronizationRequested = 1 };

// Valid only during the call that it is passed to. It answers no QueryInterface.
HWS_DECLARE_INTERFACE(IhwsResourceExpertContext, IUnknown);
struct IhwsResourceExpertContext : IUnknown {
    virtual HRESULT GetPass(uint32_t* pass) = 0;
    virtual HRESULT GetSynchronizationReason(_hwsSynchronizationReason* reason) = 0;

    // A size of 0 asks for the length, but `buffer` must still be given. S_FALSE: only the first bytes fitted.
    virtual HRESULT GetUserData(uint32_t size, uint8_t* buffer, uint32_t* written) = 0;
};

// Keeps something in step with the objects of the classes that it is registered for. It is made on first use and lives
// as long as the configuration.
HWS_DECLARE_INTERFACE(IhwsResourceExpert, IUnknown);
struct IhwsResourceExpert : IUnknown {
    // The expert may keep `configuration`. SetConfiguration comes when its store changes and before it goes.
    virtual HRESULT Initialize(IhwsConfiguration* configuration, uint32_t reserved) = 0;
    virtual HRESULT SetConfiguration(IhwsConfiguration* configuration) = 0;

    // A commit added or removed the object. A removed one can still be read.
    virtual HRESULT AddResourceForObject(IhwsObject* object, uint32_t flag) = 0;
    virtual HRESULT RemoveResourceForObject(IhwsObject* object, uint32_t flag) = 0;
    virtual HRESULT Reserved7(uintptr_t, uintptr_t, uintptr_t) { return E_NOTIMPL; }

    // An expert run, at start-up or on request: every expert gets pass 0, then every expert pass 1.
    virtual HRESULT Synchronize(IhwsConfiguration* configuration, uint32_t pass) = 0;
};

HWS_DECLARE_INTERFACE(IhwsResourceExpert2, IhwsResourceExpert);
struct IhwsResourceExpert2 : IhwsResourceExpert {
    // Called in place of Synchronize.
    virtual HRESULT Synchronize2(IhwsConfiguration* configuration, IhwsResourceExpertContext* context, uint32_t length,
                                 const uint8_t* data) = 0;

    // Deprecated: it does not say which dictionary was upgraded.
    virtual HRESULT UpgradeResources(IhwsConfiguration* configuration, uint32_t reserved, uint32_t oldVersion,
                                     uint32_t newVersion) = 0;
};

HWS_DECLARE_INTERFACE(IhwsResourceExpert3, IhwsResourceExpert2);
struct IhwsResourceExpert3 : IhwsResourceExpert2 {
    // Called in place of UpgradeResources, at start-up, once for each dictionary whose schema version has gone up.
    virtual HRESULT UpgradeResources2(IhwsConfiguration* configuration, uint32_t reserved, _GUID dictionaryID,
                                      uint32_t oldVersion, uint32_t newVersion) = 0;
};

// One modified object as an expert sees it. Everything is borrowed for the call.
struct _hwsModifiedObject {
    IhwsObject* object;
    uint32_t count;
    const uint32_t* attributes;
};
static_assert(!kTargetLayout || sizeof(_hwsModifiedObject) == 12);

HWS_DECLARE_INTERFACE(IhwsResourceExpert4, IhwsResourceExpert3);
struct IhwsResourceExpert4 : IhwsResourceExpert3 {
    // Called in place of AddResourceForObject and RemoveResourceForObject, with one generation of changes at once,
    // modifications included. An expert is never shown its own changes.
    virtual HRESULT CascadeChanges(uint32_t addCount, IhwsObject* const* added, uint32_t removeCount,
                                   IhwsObject* const* removed, uint32_t modifyCount,
                                   const _hwsModifiedObject* modified) = 0;
};

// What an offline configuration calls instead. An expert without it is left alone there.
HWS_DECLARE_INTERFACE(IhwsOfflineResourceExpert, IUnknown);
struct IhwsOfflineResourceExpert : IUnknown {
    virtual HRESULT Reserved3(uintptr_t, uintptr_t) { return E_NOTIMPL; }
    virtual HRESULT SetConfiguration(IhwsConfiguration* configuration) = 0;
    virtual HRESULT AddResourceForObject(IhwsObject* object, uint32_t flag) = 0;
    virtual HRESULT RemoveResourceForObject(IhwsObject* object, uint32_t flag) = 0;
    virtual HRESULT Synchronize(IhwsConfiguration* configuration, IhwsResourceExpertContext* context, uint32_t length,
                                const uint8_t* data) = 0;
};

// Offered by a resource expert that wants a say when its objects are imported or exported.
HWS_DECLARE_INTERFACE(IhwsImportExportFilter, IUnknown);
struct IhwsImportExportFilter : IUnknown {
    virtual HRESULT ImportObject(IhwsObject* object) = 0;
    virtual HRESULT ExportObject(IhwsObject* object) = 0;  // only S_OK lets the object out
};

HWS_DECLARE_INTERFACE(IhwsImportExportFilter2, IhwsImportExportFilter);
struct IhwsImportExportFilter2 : IhwsImportExportFilter {
    virtual HRESULT Reserved5() { return E_NOTIMPL; }
    virtual HRESULT Reserved6() { return E_NOTIMPL; }
    virtual HRESULT Reserved7() { return E_NOTIMPL; }
    virtual HRESULT Reserved8() { return E_NOTIMPL; }

    // Called in place of ImportObject when the file was written with an older dictionary.
    virtual HRESULT ImportObject2(IhwsObject* object, uint32_t fileVersion, uint32_t installedVersion) = 0;
};

// Watches and validates the objects of the classes that it is registered for. Each pointer to such an object, and each
// step of a cascade, gets an instance of its own, unless the expert is registered as single-instance.
HWS_DECLARE_INTERFACE(IhwsObjectExpert, IUnknown);
struct IhwsObjectExpert : IUnknown {
    virtual HRESULT Attach(IhwsObject* object) = 0;
    virtual HRESULT Detach(IhwsObject* object) = 0;

    // Only for an expert registered with attribute hooks. A failure is the accessor's answer.
    virtual HRESULT AfterSet(IhwsObject* object, uint32_t attribute) = 0;
    virtual HRESULT BeforeGet(IhwsObject* object, uint32_t attribute) = 0;

    // IhwsObject::Check calls Check, and IhwsObject::Commit both. The configuration's commit calls only Commit.
    virtual HRESULT Check(IhwsObject* object, uint32_t count, const uint32_t* attributes) = 0;
    virtual HRESULT Commit(IhwsObject* object, uint32_t count, const uint32_t* attributes) = 0;
};

// The module <name>.out exports hwsCreateResourceExpert_<name>, hwsCreateObjectExpert_<name> or both. `componentID`
// says which of its registered experts is wanted.
using hwsCreateResourceExpertProc = HRESULT (*)(_GUID componentID, IhwsResourceExpert** expert);
using hwsCreateObjectExpertProc = HRESULT (*)(_GUID componentID, IhwsObjectExpert** expert);
