// The server's handle on a resource expert.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "Common/Component.h"
#include "Servers/in/Neo/hwsExpertManager/FailureLatch.h"
#include "hws/Experts.h"
#include "hws/Ref.h"
#include "zo/bsl/Mutex.h"
#include "zo/bsl/StringBase.h"

class ChwsCfgExpertManager;

// A registered resource expert, which is created and initialised when it is first needed.
//
// Neither is done under a lock: Initialize may write through the configuration, and so wait for a commit that is
// itself about to call this wrapper. Tasks that need the expert at the same time each make one, the first to finish
// keeps its own, and the others let theirs go.
class ChwsCfgExpert {
public:
    const _GUID& ID() const { return m_Component->id; }
    const zo::bsl::WString& Name() const { return m_Name; }
    const char* NarrowName() const { return m_NarrowName.c_str(); }
    bool IsDisabled() const { return m_Component->disabled != 0; }

    // A failure is a fault of the disk or the memory, which is not held against the expert.
    HRESULT LoadLibrary();

protected:
    ChwsCfgExpert(ChwsCfgExpertManager& manager, ChwsCfgComponent component);
    ~ChwsCfgExpert();

    // Null when it cannot be created; the next call tries again. What its factory or Initialize throws passes, and an
    // expert whose Initialize threw is kept all the same.
    IhwsResourceExpert* GetExpert();
    bool IsCreated() const { return m_Expert.load(std::memory_order_acquire) != nullptr; }

private:
    ChwsCfgExpertManager& m_Manager;
    const ChwsCfgComponent m_Component;
    const zo::bsl::WString m_Name;
    const zo::bsl::String m_NarrowName;

    // Keeps the first that is offered, and answers the one that is kept.
    IhwsResourceExpert* Publish(Ref<IhwsResourceExpert> made);

    std::atomic<IhwsResourceExpert*> m_Expert{nullptr};  // holds a reference once set, and is never set again
};

// Calls the newest interface that the expert offers for each purpose; in an offline configuration, its offline
// interface or nothing. No exception leaves a call. Once the expert has thrown, or could not be created for a call that
// it had to answer, every call into it answers E_FAIL. The manager owns the wrapper, and any task may call it.
class ChwsCfgResourceExpert : public ChwsCfgExpert {
public:
    ChwsCfgResourceExpert(ChwsCfgExpertManager& manager, ChwsCfgComponent component, _hwsExpertCategory category,
                          bool offline);

    _hwsExpertCategory Category() const { return m_Category; }

    // What the lists of its changes are stamped with.
    _hwsChangeSource Source() const;

    // Does not create the expert.
    HRESULT SetConfiguration(IhwsConfiguration* configuration);

    HRESULT AddResourceForObject(IhwsObject* object, uint32_t flag);
    HRESULT RemoveResourceForObject(IhwsObject* object, uint32_t flag);
    HRESULT Synchronize(IhwsConfiguration* configuration, uint32_t pass, _hwsSynchronizationReason reason,
                        uint32_t length, const uint8_t* data);
    HRESULT UpgradeResources(IhwsConfiguration* configuration, uint32_t reserved, const _GUID& dictionaryID,
                             uint32_t oldVersion, uint32_t newVersion);

    // Never true offline. CascadeChanges is only for an expert that supports it.
    bool SupportsCascade();
    HRESULT CascadeChanges(uint32_t addCount, IhwsObject* const* added, uint32_t removeCount,
                           IhwsObject* const* removed, uint32_t modifyCount, const _hwsModifiedObject* modified);

    // `filter` carries no reference. An expert without one is asked once: its refusal is the first answer, and S_FALSE
    // every later one. An exception counts as a refusal with E_FAIL, and is not held against the expert. A module that
    // could not be loaded for a fault of the disk or the memory has not been asked. The three after it then answer the
    // same. The expert is made and asked with no lock held; of tasks that ask at the same time, the first to get an
    // answer decides.
    HRESULT GetImportExportFilter(IhwsImportExportFilter*& filter);
    HRESULT ExportObject(IhwsObject* object);
    HRESULT ImportObject(IhwsObject* object);
    HRESULT ImportObjectWithVersions(IhwsObject* object, uint32_t fileVersion, uint32_t installedVersion);

private:
    class XContext;

    template <typename Call>
    HRESULT CallExpert(Call call);
    template <typename Call>
    HRESULT CallOnlineOrOffline(Call call);
    template <typename Call>
    HRESULT CallFilter(Call call);

    const _hwsExpertCategory m_Category;
    const bool m_Offline;
    FailureLatch m_Latch;

    Ref<IhwsResourceExpert4> m_Cascader;  // guarded by the task lock

    // Settles what the first query found, and answers it.
    HRESULT SettleFilter(HRESULT found, Ref<IhwsImportExportFilter> queried, IhwsImportExportFilter*& filter);

    zo::bsl::Mutex m_FilterMutex;  // held only to settle the outcome
    std::atomic<bool> m_FilterQueried{false};
    Ref<IhwsImportExportFilter> m_Filter;
};

// Appends the entries of a resource expert's handler list: those that are ids to `ids`, the others to `names`.
// E_UNEXPECTED for another kind of component, HWS_E_NO_PNP_HANDLERS for an empty list.
HRESULT ParsePnPHandlers(const ChwsCfgComponent& component, std::vector<_GUID>& ids,
                         std::vector<zo::bsl::WString>& names, char16_t separator = u',');
