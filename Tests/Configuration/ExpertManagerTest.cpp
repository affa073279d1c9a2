// What the manager offers beyond the configuration's needs.
#include "Configuration/ConfigurationFixture.h"

namespace {

class ExpertManager : public ConfigurationFixture {
protected:
    ExpertManager() {
        AddResourceExpert(1, ModuleID, {&IID_IhwsResourceExpert3}, "Disabled = yes");
        AddResourceExpert(2, DeviceID, kPlain, "PnPHandlers = ,{00000001-0000-0000-0000-000000000000},usb,");
        Start();
        m_Manager.Initialize(m_Registrar.get(), m_Configuration, m_Configuration, false);
        m_Manager.LoadResourceExperts();
    }

    ChwsCfgExpertManager m_Manager;
};

TEST_F(ExpertManager, CallsAllTheExpertsConcerned) {
    const Ref<IhwsObject> module = New(ModuleID);
    On(1, "Add", [](const ExpertCall&) { return E_FAIL; });
    EXPECT_OK(m_Manager.AddResourcesForObject(module.get()));
    EXPECT_OK(m_Manager.RemoveResourcesForObject(New(ChassisID).get()));
    EXPECT_OK(m_Manager.UpgradeResourcesForAll({{5, 0, 0, {}}, 1, 2}));
    EXPECT_THAT(Calls(), ElementsAre("1 Add", "2 Add", "2 Remove", "1 Upgrade2 5 1 2"));

    On(2, "Synchronize", [](const ExpertCall& call) { return call.numbers[0] == 1 ? E_FAIL : S_OK; });
    EXPECT_EQ(m_Manager.SynchronizeAll(3, hwsSynchronizationRequested, 0, nullptr), E_FAIL);
    EXPECT_THAT(Calls(), ElementsAre("2 Synchronize 0", "2 Synchronize 1"));
}

TEST_F(ExpertManager, FindsTheExpertThatAManagedObjectNames) {
    const Ref<IhwsObject> module = New(ModuleID);
    ChwsCfgResourceExpert* expert = nullptr;
    EXPECT_EQ(m_Manager.GetResourceExpertForManagedObject(New().get(), expert), S_FALSE);
    EXPECT_EQ(m_Manager.GetResourceExpertForManagedObject(module.get(), expert), S_FALSE);

    ASSERT_OK(module->SetGuid(HwExpertIDTag, ExpertID(2)));
    ASSERT_OK(m_Manager.GetResourceExpertForManagedObject(module.get(), expert));
    EXPECT_EQ(expert->ID(), ExpertID(2));
}

TEST_F(ExpertManager, SplitsAHandlerListIntoIdsAndNames) {
    std::vector<_GUID> ids;
    std::vector<zo::bsl::WString> names;
    const auto parse = [&](const _GUID& id) {
        ChwsCfgComponent component;
        m_Registrar->GetComponent(id, component.put());
        return ParsePnPHandlers(component, ids, names);
    };
    EXPECT_EQ(parse(RackDictionaryID), E_UNEXPECTED);
    EXPECT_EQ(parse(ExpertID(1)), HWS_E_NO_PNP_HANDLERS);
    EXPECT_OK(parse(ExpertID(2)));
    EXPECT_THAT(ids, ElementsAre(_GUID{1, 0, 0, {}}));
    EXPECT_THAT(names, ElementsAre(u"", u"usb"));
}

// Forwards to the real registrar, but names no object expert until it is told to.
class LateRegistrar final : public Implements<IhwsRegistrar, IhwsDynamicRegistrar> {
public:
    LateRegistrar() { hwsGetRegistrar(m_Inner.put()); }

    HRESULT QueryInterface(const _GUID& id, void** out) override {
        return Succeeded(Implements::QueryInterface(id, out)) ? S_OK : m_Inner->QueryInterface(id, out);
    }
    HRESULT GetConfigFilePath(const char16_t** path) override { return m_Inner->GetConfigFilePath(path); }
    HRESULT SetConfigFilePath(const char16_t* path) override { return m_Inner->SetConfigFilePath(path); }
    HRESULT GetComponent(_GUID id, _hwsComponentDescriptor* component) override {
        return m_Inner->GetComponent(id, component);
    }
    HRESULT EnumComponents(_hwsComponentKind kind, IhwsEnumComponent** components) override {
        return m_Inner->EnumComponents(kind, components);
    }
    HRESULT GetComponentsForClass(_hwsComponentKind kind, _GUID classID, uint32_t* count, _GUID** ids) override {
        if (kind == hwsObjectExpertComponent && !namesObjectExperts) {
            *count = 0;
            *ids = nullptr;
            return S_OK;
        }
        return TryQuery<IhwsDynamicRegistrar>(m_Inner.get())->GetComponentsForClass(kind, classID, count, ids);
    }

    std::atomic<bool> namesObjectExperts{false};

private:
    Ref<IhwsRegistrar> m_Inner;
};

class ClassChain : public ConfigurationFixture {
protected:
    ClassChain() {
        AddResourceExpert(1, SamplerID);
        AddObjectExpert(2, SamplerID, "AttributeHooks = yes");
    }
};

TEST_F(ClassChain, IsWalkedWithoutAskingTheObjectExpert) {
    On(2, "BeforeGet", [](const ExpertCall& call) { return call.numbers[0] == HwClassIDTag ? E_INVALIDARG : S_OK; });
    Start();
    const _GUID sampler = CommitNew();
    Calls();
    EXPECT_EQ(m_Configuration->RunResourceExperts(1, &sampler), HWS_S_EXPERT_NOT_FOUND);
    EXPECT_THAT(Calls(), ElementsAre("1 Synchronize 0", "1 Synchronize 1"));
}

TEST_F(ClassChain, FindsAnObjectExpertThatTheRegistrarNamesLater) {
    const auto registrar = MakeRef<LateRegistrar>();
    m_Registrar = Ref<IhwsRegistrar>(registrar.get());
    Start();
    On(2, "AfterSet", [](const ExpertCall&) { return E_INVALIDARG; });

    const _GUID sampler = CommitNew();
    EXPECT_OK(Find(sampler)->SetI32(SamplerI32Tag, 1));
    registrar->namesObjectExperts = true;
    EXPECT_EQ(Find(sampler)->SetI32(SamplerI32Tag, 2), E_INVALIDARG);
    EXPECT_OK(m_Configuration->Revert());
}

TEST(ExpertLibrary, IsNamedAfterItsFileWithoutTheExtension) {
    for (const char16_t* path : {u"/c/zo-rt/system/fooExpert.out", u"fooExpert", u"/c/lib.d/fooExpert"}) {
        EXPECT_TRUE(ModuleBaseName(path).view() == u"fooExpert");
    }
}

}  // namespace
