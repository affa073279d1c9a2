// The configuration: a store with experts, shared by all the clients of a process.
//
// A client's first write takes the transaction lock, and its Commit or Revert gives it back; other clients' writes wait
// meanwhile, even on the same task. Reads never wait for that lock, and so they see the open transaction of whoever
// holds it. To write a value that depends on a read, take the lock before the read: see IhwsTransactionLockCfg.
//
// The objects, classes, blobs and enumerators of a client hold no reference on it: use them only while it lives. Its
// last Release reverts its open transaction and releases its observers. One that is just being told of a commit hears
// the rest of it, perhaps after Release has returned, and the client lives until then.
#pragma once

#include <cstdint>

#include "hws/Storage.h"

struct IhwsConfiguration;

// Implemented by callers; called on the task that sets the store.
HWS_DECLARE_INTERFACE(IhwsConfigurationObserver, IUnknown);
struct IhwsConfigurationObserver : IUnknown {
    // A failure vetoes the new store.
    virtual HRESULT OnStorageChanging(IhwsConfiguration* configuration, IhwsStorage* storage) = 0;
    virtual HRESULT OnStorageChanged(IhwsConfiguration* configuration) = 0;
};

HWS_DECLARE_INTERFACE(IhwsConfiguration, IhwsStorage);
struct IhwsConfiguration : IhwsStorage {
    virtual HRESULT GetStorage(IhwsStorage** storage) = 0;  // the configuration itself, never the store beneath it
    virtual HRESULT SetStorage(IhwsStorage* storage) = 0;   // HWS_E_READ_ONLY for clients and experts

    // E_NOTIMPL.
    virtual HRESULT Logon(const char16_t* user, const char16_t* password, const char16_t* domain) = 0;
    virtual HRESULT Logoff() = 0;

    // The observer is held until it is removed. Removing one that was not added answers E_FAIL.
    virtual HRESULT AddConfigurationObserver(IhwsConfigurationObserver* observer) = 0;
    virtual HRESULT RemoveConfigurationObserver(IhwsConfigurationObserver* observer) = 0;

    virtual HRESULT DeployToStorage(IhwsObject* object, IhwsStorage* storage) = 0;  // E_NOTIMPL

    // Has resource experts synchronise, in two passes, and commits what they change. An id names an expert, a class or
    // an object; a count of 0 means every expert that is not disabled. HWS_E_READ_ONLY for experts.
    virtual HRESULT RunResourceExperts(uint32_t count, const _GUID* ids) = 0;
};

// RunResourceExperts with bytes that are handed to each expert. The two are the same.
HWS_DECLARE_INTERFACE(IhwsConfiguration2, IhwsConfiguration);
struct IhwsConfiguration2 : IhwsConfiguration {
    virtual HRESULT RunResourceExperts2(uint32_t count, const _GUID* ids, uint32_t length, const uint8_t* data) = 0;
    virtual HRESULT RunResourceExpertsForObjects(uint32_t count, const _GUID* ids, uint32_t length,
                                                 const uint8_t* data) = 0;
};

HWS_DECLARE_INTERFACE(IhwsConfiguration3, IhwsConfiguration2);
struct IhwsConfiguration3 : IhwsConfiguration2 {
    // E_NOTIMPL.
    virtual HRESULT AddObserver3(uint32_t mask, _GUID classFilter, IhwsStorageObserver* observer, _GUID* id) = 0;

    // Each client has an id of its own.
    virtual HRESULT GetConfigurationID(_GUID* id) = 0;
};

// One owner at a time, waiters in order of arrival, no nesting. A client puts its own id in place of `owner`.
HWS_DECLARE_INTERFACE(IhwsTransactionLockCfg, IUnknown);
struct IhwsTransactionLockCfg : IUnknown {
    virtual HRESULT GetTransactionLock(_GUID owner) = 0;
    virtual HRESULT ReleaseTransactionLock(_GUID owner) = 0;  // does nothing for anyone but the owner
};

// Offered by a client. Clients of one name form a group, in which one task at a time holds the client transaction.
// A client without a name gets HWS_E_INVALID_REQUEST.
HWS_DECLARE_INTERFACE(IhwsSynchronizedConfiguration, IUnknown);
struct IhwsSynchronizedConfiguration : IUnknown {
    // Takes the transaction if it is free or the caller's, and says whether it did. Never waits.
    virtual HRESULT CanClientTransact(int32_t* granted) = 0;
    virtual HRESULT ClientTransactionComplete() = 0;  // once for each grant
};

// The rest is offered by the shared configuration only, and is what clients are built on.

// A group's record is made by its first IsClientTransactionAvailable; before that the others answer S_FALSE.
HWS_DECLARE_INTERFACE(IhwsServerSynchronizedConfiguration, IUnknown);
struct IhwsServerSynchronizedConfiguration : IUnknown {
    // Takes the group's transaction if it can. HWS_S_TRANSACTION_NESTED: this owner had it already.
    virtual HRESULT IsClientTransactionAvailable(const char16_t* group, uint32_t process, uintptr_t thread,
                                                 int32_t* available, uint32_t* changeNumber) = 0;

    // E_FAIL for anyone but the owner.
    virtual HRESULT ClientTransactionComplete(const char16_t* group, uint32_t process, uintptr_t thread) = 0;
    virtual HRESULT GetCurrentChangeNumber(const char16_t* group, uint32_t* changeNumber) = 0;
    virtual HRESULT IncrementChangeNumber(const char16_t* group, uint32_t* changeNumber) = 0;

    // While a group is active, each commit is stamped with its name and next number. Null or empty ends that.
    virtual HRESULT SetActiveGroup(const char16_t* group) = 0;
    virtual HRESULT QueueChanges(IhwsChangeList* changes) = 0;
};

HWS_DECLARE_INTERFACE(IhwsServerSynchronizedConfiguration2, IhwsServerSynchronizedConfiguration);
struct IhwsServerSynchronizedConfiguration2 : IhwsServerSynchronizedConfiguration {
    // Without `checkOwner`, ends the transaction whoever holds it and however deeply.
    virtual HRESULT ClientTransactionComplete2(const char16_t* group, uint32_t process, uintptr_t thread,
                                               int32_t checkOwner) = 0;
};

// These two hand out what was changed and leave it to the caller to queue it. `serverKind` makes that list's kind
// hwsServerSource rather than hwsCascadeSource.
HWS_DECLARE_INTERFACE(IhwsAtomicSynchronize, IUnknown);
struct IhwsAtomicSynchronize : IUnknown {
    virtual HRESULT RunResourceExperts(int32_t serverKind, int32_t reserved, uint32_t count, const _GUID* ids,
                                       uint32_t length, const uint8_t* data, IhwsChangeList** changes) = 0;
};

HWS_DECLARE_INTERFACE(IhwsAtomicImport, IUnknown);
struct IhwsAtomicImport : IUnknown {
    virtual HRESULT ImportFromFile(int32_t serverKind, const char16_t* path, IhwsChangeList** changes) = 0;
};

// A client tells a configuration that offers this when it comes and goes. The shared configuration does not offer it.
HWS_DECLARE_INTERFACE(IhwsInProcessClientWatcher, IUnknown);
struct IhwsInProcessClientWatcher : IUnknown {
    virtual HRESULT Reserved3() { return E_NOTIMPL; }
    virtual HRESULT Reserved4() { return E_NOTIMPL; }
    virtual HRESULT OnClientCreated() = 0;
    virtual HRESULT OnClientDestroyed() = 0;
};
