#pragma once

#include <atomic>
#include <cstdint>

#include "Servers/in/Neo/hwsConfiguration/StorageForwarder.h"
#include "Servers/in/Neo/hwsConfiguration/TaskLock.h"
#include "hws/StorageServices.h"

// The configuration as experts see it. Every object and class that it hands out is a proxy too.
//
// Any task may call. A change takes the task lock, which stays with the task until it commits or reverts here; once it
// has been revoked, changes answer HWS_E_TRANSACTION_REVOKED. The configuration owns its one proxy and deletes it
// whatever the count.
class ChwsIppConfiguration final
    : public ConfigurationForwarder<ChwsIppConfiguration, Implements<IhwsConfiguration, IhwsFastStorage,
                                                                     IhwsDictionaryMapping, RefusalKeepsOut>> {
public:
    // Neither is counted.
    ChwsIppConfiguration(IhwsConfiguration* inner, ChwsCfgTransactionLock& taskLock)
        : m_Inner(inner), m_TaskLock(taskLock) {}
    ~ChwsIppConfiguration() override = default;

    // All three answer E_INVALIDARG for a null object or class. UnwrapObject answers the refusal of an object that is
    // no proxy, and `inner` carries no reference.
    HRESULT WrapObject(IhwsObject* inner, IhwsObject** proxy);
    HRESULT WrapClass(IhwsClass* inner, IhwsClass** proxy);
    HRESULT UnwrapObject(IhwsObject* proxy, IhwsObject** inner);

    // Runs the operation once the calling task owns the task lock. The task cannot be revoked meanwhile.
    template <typename Operation>
    HRESULT Change(Operation operation) {
        const ChwsCfgTransactionGuard guard(m_TaskLock);
        HWS_RETURN_IF_FAILED(m_TaskLock.Lock());
        return operation();
    }

    // IUnknown
    uint32_t AddRef() override { return ++m_References; }
    uint32_t Release() override { return --m_References; }

    // IhwsStorage. Inside a commit, run or import, Commit and Revert do nothing and leave the lock with that operation.
    HRESULT Commit(uint32_t flags, IhwsError** error) override;
    HRESULT Revert() override;
    HRESULT GetClass(_GUID classID, IhwsClass** type) override;
    HRESULT AddObjectAsRemote(IhwsObject* object) override;
    using ConfigurationForwarder::EnumObjects;

    // IhwsConfiguration
    HRESULT DeployToStorage(IhwsObject* object, IhwsStorage* storage) override;
    HRESULT RunResourceExperts(uint32_t, const _GUID*) override { return HWS_E_READ_ONLY; }

    // IhwsFastStorage
    HRESULT EnumObjects(IhwsQuery* query, IhwsEnumObject** objects) override;

    // IhwsDictionaryMapping
    HRESULT GetDictionary(_GUID classID, _GUID* dictionaryID) override {
        return Forward(&IhwsDictionaryMapping::GetDictionary, classID, dictionaryID);
    }
    HRESULT GetClasses(_GUID dictionaryID, IhwsEnumID** classIDs) override {
        return Forward(&IhwsDictionaryMapping::GetClasses, dictionaryID, classIDs);
    }

private:
    friend StorageForwarder;

    IhwsConfiguration* InnerStorage() const { return m_Inner; }

    std::atomic<uint32_t> m_References{0};
    IhwsConfiguration* const m_Inner;
    ChwsCfgTransactionLock& m_TaskLock;
};
