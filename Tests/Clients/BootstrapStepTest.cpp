// What the real registrar and a sound store never do. The layers are linked in, so that others can stand in for them.
#include <filesystem>

#include "Servers/in/Neo/Bootstrap.h"
#include "Servers/in/Neo/hwsStorage/Storage.h"
#include "Support/Boot.h"
#include "Support/StoreFixture.h"
#include "hws/EntryPoints.h"
#include "hws/Utility.h"

namespace {

using BootstrapStep = StoreFixture;

Ref<IhwsRegistrar> RealRegistrar() {
    Ref<IhwsRegistrar> registrar;
    RequireOK(hwsGetRegistrar(registrar.put()), "hwsGetRegistrar");
    return registrar;
}

// Names no path until it is told one, and is the real registrar from then on.
class PathlessRegistrar final : public Implements<IhwsRegistrar> {
public:
    explicit PathlessRegistrar(HRESULT answer) : m_Answer(answer) {}

    HRESULT QueryInterface(const _GUID& id, void** out) override { return m_Real->QueryInterface(id, out); }
    HRESULT GetConfigFilePath(const char16_t** path) override {
        return m_IsTold ? m_Real->GetConfigFilePath(path) : m_Answer;
    }
    HRESULT SetConfigFilePath(const char16_t* path) override {
        m_IsTold = true;
        return m_Real->SetConfigFilePath(path);
    }
    HRESULT GetComponent(_GUID, _hwsComponentDescriptor*) override { return E_NOTIMPL; }
    HRESULT EnumComponents(_hwsComponentKind, IhwsEnumComponent**) override { return E_NOTIMPL; }

private:
    const Ref<IhwsRegistrar> m_Real = RealRegistrar();
    const HRESULT m_Answer;
    bool m_IsTold = false;
};

TEST_F(BootstrapStep, WithoutAPathFromTheRegistrarTheDefaultOneIsCheckedLikeAnyOther) {
    const auto open = [&](HRESULT answer) {
        m_Store.reset();
        _hwsStorageOpenParameters parameters;
        return OpenConfigStorage(parameters, nullptr, *MakeRef<PathlessRegistrar>(answer), m_Store.put());
    };

    ASSERT_EQ(open(E_FAIL), HWS_S_CONFIGURATION_CREATED);
    const _GUID sampler = CommitSampler();
    for (const HRESULT answer : {E_FAIL, S_OK}) {
        ASSERT_OK(open(answer));
        EXPECT_THAT(AllObjects(*m_Store), testing::ElementsAre(sampler));
    }

    std::filesystem::permissions(m_Root.HostPath(kDefaultStorePath), std::filesystem::perms::owner_read);
    EXPECT_EQ(open(E_FAIL), HWS_E_CONFIGURATION_READ_ONLY);
}

TEST_F(BootstrapStep, ARefusedStoreLeavesNoConfigurationAndTheNextCallStartsOver) {
    RunBoot([] {
        // A store that was never opened cannot say where it lies.
        const auto unopened = MakeRef<ChwsNeoStorage>();
        Ref<ChwsCfgConfiguration> configuration;
        EXPECT_EQ(BuildConfiguration(*RealRegistrar(), /*offline=*/false, 0, unopened.get(), configuration), E_NOTIMPL);
        EXPECT_FALSE(configuration);

        Ref<IhwsConfiguration> client;
        ASSERT_EQ(hwsinGetConfiguration(nullptr, 0, client.put()), HWS_S_CONFIGURATION_CREATED);
        ::CommitSampler(*client);
    });
}

}  // namespace
