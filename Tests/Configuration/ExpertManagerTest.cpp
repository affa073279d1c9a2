// What the manager offers beyond the configuration's needs.
#include "Configuration/ConfigurationFixture.h"

namespace {

class ExpertManager : public ConfigurationFixture {
protected:
    ExpertManager() {
        AddResourceExpert(1, ModuleID, {&IID_IhwsResourceExpert3}, "Disabled = yes");
        AddResourceExpert(2, DeviceID, kPlain, "PnPHandlers = ,{00000001-0000-0000-0000-000000000000},usb,");
        Start();
        hwsGetRegistrar(m_Registrar.put());
        m_Manager.Initialize(m_Registrar.get(), m_Configuration, m_Configuration, false);
        m_Manager.LoadResourceExperts();
    }

    Ref<IhwsRegistrar> m_Registrar;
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

TEST(ExpertLibrary, IsNamedAfterItsFileWithoutTheExtension) {
    for (const char16_t* path : {u"/c/zo-rt/system/fooExpert.out", u"fooExpert", u"/c/lib.d/fooExpert"}) {
        EXPECT_TRUE(ModuleBaseName(path).view() == u"fooExpert");
    }
}

}  // namespace
