// What the experts learn of an upgrade.
#include <vector>

#include "Configuration/Modules/Script.h"
#include "Controller.h"
#include "Kernel/Loader.h"
#include "Support/Install.h"
#include "hws/EntryPoints.h"

namespace {

using testing::Contains;

// Notes the upgrade calls, and makes a valve in each.
struct ValveFitter final : Script {
    HRESULT OnCall(const ExpertCall& call) override {
        // Calls by any other name succeed without being noted and leave the store as it is.
        if (call.name != "Upgrade2") return S_OK;
        upgrades.push_back(call.numbers);
        Make(*call.configuration, ValveID, "fitted");
        return S_OK;
    }
    bool Offers(const _GUID&, const _GUID& interfaceID) override { return interfaceID == IID_IhwsResourceExpert3; }

    std::vector<std::vector<uint32_t>> upgrades;  // the start of the dictionary's id, and the two versions
};

class ExpertUpgrade : public Controller {};

TEST_F(ExpertUpgrade, IsCalledInTheFirstBootAfterAnUpgradeAndWhatItChangesStays) {
    Populate(1);
    // The expert is registered before the new plant build goes in, so the next boot, the first to
    // meet version 2, already has someone to call.
    InstallModule(m_Root, "scripted", "scripted.out");
    Register(m_Root, "[ResourceExpert]\nModule = scripted.out\nID = {7C000900-2222-4333-8401-020304050607}");
    Install(m_Root, "plant_v2");

    for (const size_t expectedCalls : {1, 0}) {
        ValveFitter fitter;
        RunBoot([&] {
            LoadServer();
            // FindExport throws unless a loaded module has the export, so the expert's module is
            // loaded ahead of the configuration call and takes its script in time.
            ASSERT_TRUE(VxLoadLibraryFromPath("scripted.out", 0));
            FindExport<SetScriptProc>("SetScript")(&fitter);

            Ref<IhwsConfiguration> client;
            const auto getConfiguration = FindExport<decltype(&hwsinGetConfiguration)>("hwsinGetConfiguration");
            ASSERT_EQ(getConfiguration(nullptr, 0, client.put()), S_OK);
            const std::vector<uint32_t> plant{PlantDictionaryID.Data1, 1, 2};
            // In the first round this is one entry, {0x7C000001, 1, 2}; in the second it is an
            // empty list.
            EXPECT_EQ(fitter.upgrades, std::vector(expectedCalls, plant));
        });
        // In the second round no call makes the valve, so it is found only if the first boot's
        // change was kept.
        WithStore([](IhwsStorage& store) { EXPECT_THAT(ContentsOf(store), Contains("fitted")); });
    }
}

}  // namespace
