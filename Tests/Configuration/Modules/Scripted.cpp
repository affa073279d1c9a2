/*
 * Experts here turn the calls they receive into ExpertCall records, and the script's answer
 * becomes the result. The two exported factories make an expert for the id they are given, and
 * that id travels with its calls, so one module can play several experts. All share one global
 * script, which also says what interfaces an expert admits to and counts the live ones. SetScript
 * has to come before the first expert, and the script has to outlast the last, whose destructor
 * still writes to it.
 */
#include "Script.h"

namespace {

Script* s_Script = nullptr;

template <typename... Interfaces>
class Scripted : public Implements<Interfaces...> {
public:
    explicit Scripted(const _GUID& id) : m_ID(id) { ++s_Script->liveExperts; }
    ~Scripted() override { --s_Script->liveExperts; }

    // The script can hide an interface that the class implements, but it cannot add one: the base
    // still has to know the id.
    HRESULT QueryInterface(const _GUID& id, void** out) override {
        return s_Script->Offers(m_ID, id) ? Implements<Interfaces...>::QueryInterface(id, out) : E_NOINTERFACE;
    }

protected:
    // The configuration passed along is the one that Initialize stored, so it is null for offline
    // and object experts, which store none.
    HRESULT Tell(std::string_view name, IhwsObject* object = nullptr, std::vector<uint32_t> numbers = {},
                 IhwsResourceExpertContext* context = nullptr) {
        return s_Script->OnCall({m_ID, name, object, std::move(numbers), context, m_Configuration.get()});
    }

    const _GUID m_ID;
    Ref<IhwsConfiguration> m_Configuration;
};

class OfflineExpert final : public Scripted<IhwsOfflineResourceExpert> {
public:
    using Scripted::Scripted;

    HRESULT SetConfiguration(IhwsConfiguration*) override { return Tell("OfflineSetConfiguration"); }
    HRESULT AddResourceForObject(IhwsObject* object, uint32_t) override { return Tell("OfflineAdd", object); }
    HRESULT RemoveResourceForObject(IhwsObject* object, uint32_t) override { return Tell("OfflineRemove", object); }
    HRESULT Synchronize(IhwsConfiguration*, IhwsResourceExpertContext*, uint32_t, const uint8_t*) override {
        return Tell("OfflineSynchronize");
    }
};

class ResourceExpert final : public Scripted<IhwsResourceExpert4, IhwsImportExportFilter2> {
public:
    using Scripted::Scripted;

    // The offline interface shares method signatures with the online one, AddResourceForObject
    // among them, and a single override could not tell which was called. A separate object answers
    // for it.
    HRESULT QueryInterface(const _GUID& id, void** out) override {
        if (id != IID_IhwsOfflineResourceExpert || !s_Script->Offers(m_ID, id))
            return Scripted::QueryInterface(id, out);
        // The new expert has the same id and counts as live on its own. The temporary reference
        // ends with this statement; the one put in `out` keeps the expert.
        return MakeRef<OfflineExpert>(m_ID)->QueryInterface(id, out);
    }

    HRESULT Initialize(IhwsConfiguration* configuration, uint32_t) override {
        // Stored first, so that the Initialize call already carries the configuration.
        m_Configuration = Ref<IhwsConfiguration>(configuration);
        return Tell("Initialize");
    }
    HRESULT SetConfiguration(IhwsConfiguration*) override { return Tell("SetConfiguration"); }
    HRESULT AddResourceForObject(IhwsObject* object, uint32_t) override { return Tell("Add", object); }
    HRESULT RemoveResourceForObject(IhwsObject* object, uint32_t) override { return Tell("Remove", object); }
    HRESULT Synchronize(IhwsConfiguration*, uint32_t pass) override { return Tell("Synchronize", nullptr, {pass}); }

    HRESULT Synchronize2(IhwsConfiguration*, IhwsResourceExpertContext* context, uint32_t, const uint8_t*) override {
        uint32_t pass = 0;
        // If the pass cannot be read, the script does not hear of the call.
        HWS_RETURN_IF_FAILED(context->GetPass(&pass));
        return Tell("Synchronize2", nullptr, {pass}, context);
    }
    HRESULT UpgradeResources(IhwsConfiguration*, uint32_t, uint32_t oldVersion, uint32_t newVersion) override {
        return Tell("Upgrade", nullptr, {oldVersion, newVersion});
    }
    HRESULT UpgradeResources2(IhwsConfiguration*, uint32_t, _GUID dictionaryID, uint32_t oldVersion,
                              uint32_t newVersion) override {
        // Only the first field of the dictionary's id is passed on: id 42 going from version 1 to
        // 2 arrives as {42, 1, 2}.
        return Tell("Upgrade2", nullptr, {dictionaryID.Data1, oldVersion, newVersion});
    }

    HRESULT CascadeChanges(uint32_t addCount, IhwsObject* const* added, uint32_t removeCount,
                           IhwsObject* const* removed, uint32_t modifyCount,
                           const _hwsModifiedObject* modified) override {
        // Two added objects and one removed are told as Added, Added, Removed. The first failure
        // ends the walk and is the answer.
        for (uint32_t i = 0; i < addCount; ++i) HWS_RETURN_IF_FAILED(Tell("Added", added[i]));
        for (uint32_t i = 0; i < removeCount; ++i) HWS_RETURN_IF_FAILED(Tell("Removed", removed[i]));
        for (const auto* entry = modified; entry != modified + modifyCount; ++entry) {
            // Two pointers in braces copy the range between them, whereas {pass} is a list of one
            // value.
            HWS_RETURN_IF_FAILED(
                Tell("Modified", entry->object, {entry->attributes, entry->attributes + entry->count}));
        }
        return S_OK;
    }

    HRESULT ImportObject(IhwsObject* object) override { return Tell("Import", object); }
    HRESULT ExportObject(IhwsObject* object) override { return Tell("Export", object); }
    HRESULT ImportObject2(IhwsObject* object, uint32_t fileVersion, uint32_t installedVersion) override {
        return Tell("Import2", object, {fileVersion, installedVersion});
    }
};

class ObjectExpert final : public Scripted<IhwsObjectExpert> {
public:
    using Scripted::Scripted;

    HRESULT Attach(IhwsObject* object) override { return Tell("Attach", object); }
    HRESULT Detach(IhwsObject* object) override { return Tell("Detach", object); }
    HRESULT AfterSet(IhwsObject* object, uint32_t attribute) override { return Tell("AfterSet", object, {attribute}); }
    HRESULT BeforeGet(IhwsObject* object, uint32_t attribute) override {
        return Tell("BeforeGet", object, {attribute});
    }
    HRESULT Check(IhwsObject* object, uint32_t count, const uint32_t* attributes) override {
        return Tell("Check", object, {attributes, attributes + count});
    }
    HRESULT Commit(IhwsObject* object, uint32_t count, const uint32_t* attributes) override {
        return Tell("Commit", object, {attributes, attributes + count});
    }
};

}  // namespace

HWS_EXPORT void SetScript(Script* script) {
    s_Script = script;
}

HWS_EXPORT HRESULT hwsCreateResourceExpert_scripted(_GUID id, IhwsResourceExpert** expert) {
    return HandOutNew<ResourceExpert>(expert, id);
}

HWS_EXPORT HRESULT hwsCreateObjectExpert_scripted(_GUID id, IhwsObjectExpert** expert) {
    return HandOutNew<ObjectExpert>(expert, id);
}
