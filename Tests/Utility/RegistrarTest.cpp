#include <filesystem>
#include <string>

#include "Probe.h"
#include "Registrars.h"
#include "Support/Install.h"

namespace {

namespace fs = std::filesystem;
using namespace std::literals;
using testing::ElementsAre;

constexpr const char* kRegistry = "/c/zo-rt/system/hws.hwr";

constexpr _GUID Numbered(uint32_t number) {
    return {number, 0, 0, {}};
}

std::string Text(int number) {
    return "{0000000" + std::to_string(number) + "-0000-0000-0000-000000000000}";
}

std::u16string_view PathOf(const Ref<IhwsRegistrar>& registrar, HRESULT expected = S_OK) {
    const char16_t* path = u"";
    EXPECT_EQ(registrar->GetConfigFilePath(&path), expected);
    return path;
}

class RegistrarTest : public testing::Test {
protected:
    RegistrarTest() { Register(m_Root, ""); }

    TargetRoot m_Root;
};

TEST_F(RegistrarTest, TheStoreSectionOverridesTheDefaults) {
    uint32_t bytes = 0;
    EXPECT_EQ(PathOf(DefaultRegistrar()), u"/c/zo-rt/system/config3.hws");
    EXPECT_EQ(TryQuery<IhwsRegistrar2>(DefaultRegistrar().get())->GetCacheSize(&bytes), S_OK);
    EXPECT_EQ(bytes, 32u << 20);
    EXPECT_TRUE(hwsIsDefaultStorage(u"/c/zo-rt/system//./config3.hws"));

    Register(m_Root, "# Moved.\r\n[Store]\r\n  Path = /c/data/a b.hws \r\n[Store]\nCacheSize=4096");
    EXPECT_EQ(PathOf(DefaultRegistrar()), u"/c/data/a b.hws");
    EXPECT_EQ(TryQuery<IhwsRegistrar2>(DefaultRegistrar().get())->GetCacheSize(&bytes), S_OK);
    EXPECT_EQ(bytes, 4096u);
    EXPECT_FALSE(hwsIsDefaultStorage(u"/c/zo-rt/system/config3.hws"));
    for (const char16_t* path : {u"/c/data/a b.hws", u"", static_cast<const char16_t*>(nullptr)}) {
        EXPECT_TRUE(hwsIsDefaultStorage(path));
    }
}

TEST_F(RegistrarTest, ANamedOneAnswersItsOwnPathWhichOutlivesIt) {
    Ref<IhwsRegistrar> registrar;
    ASSERT_EQ(hwsGetNamedRegistrar(u"/c/other.hws", registrar.put()), S_OK);
    const std::u16string_view first = PathOf(registrar);
    EXPECT_EQ(registrar->SetConfigFilePath(u"/c/third.hws"), S_OK);
    EXPECT_EQ(PathOf(registrar), u"/c/third.hws");

    for (const char16_t* name : {u"lab", u"/c/zo-rt/system/lab.hws"}) {
        ASSERT_EQ(hwsGetNamedRegistrar2(name, registrar.put(), 1), S_OK);
        EXPECT_EQ(PathOf(registrar), u"/c/zo-rt/system/lab.hws");
    }
    EXPECT_EQ(hwsGetNamedRegistrar2(u"../lab", registrar.put(), 1), E_INVALIDARG);
    EXPECT_EQ(first, u"/c/other.hws");
    EXPECT_EQ(PathOf(DefaultRegistrar()), u"/c/zo-rt/system/config3.hws");
}

TEST_F(RegistrarTest, ReportsAReadOnlyStore) {
    m_Root.Write("/c/zo-rt/system/config3.hws", "");
    PathOf(DefaultRegistrar(), S_OK);
    fs::permissions(m_Root.HostPath("/c/zo-rt/system/config3.hws"), fs::perms::owner_read);
    PathOf(DefaultRegistrar(), HWS_E_CONFIGURATION_READ_ONLY);
}

TEST_F(RegistrarTest, TheLocalVersionBelongsToTheStore) {
    EXPECT_EQ(TryQuery<IhwsRegistrar2>(DefaultRegistrar().get())->SetLocalVersion(4), S_OK);

    Ref<IhwsRegistrar> other;
    ASSERT_EQ(hwsGetNamedRegistrar(u"/c/other.hws", other.put()), S_OK);
    uint32_t version = 0;
    TryQuery<IhwsRegistrar2>(other.get())->GetLocalVersion(&version);
    EXPECT_EQ(version, hwsNoLocalVersion);
    TryQuery<IhwsRegistrar2>(DefaultRegistrar().get())->GetLocalVersion(&version);
    EXPECT_EQ(version, 4u);
}

TEST_F(RegistrarTest, DescribesExpertsAndFindsThemByClass) {
    Register(m_Root,
             "[ObjectExpert]\nModule = a.out\nAttributeHooks = yes\nID = " + Text(1) + "\nClasses = " + Text(8));
    Register(m_Root, "[ResourceExpert]\nName = B\nModule = /c/b.out\nCategory = 2\nDisabled = yes\nPnPHandlers = x,y");
    Register(m_Root, "ID = " + Text(3) + "\nClasses = " + Text(8) + ", " + Text(9) + ", " + Text(8));
    Register(m_Root, "[ResourceExpert]\nModule = c.out\nID = " + Text(2) + "\nClasses = " + Text(8));
    const Ref<IhwsRegistrar> registrar = DefaultRegistrar();

    ChwsCfgComponent component;
    ASSERT_EQ(registrar->GetComponent(Numbered(1), component.put()), S_OK);
    EXPECT_EQ(component->kind, hwsObjectExpertComponent);
    EXPECT_EQ(component->modulePath, u"/c/zo-rt/system/a.out"sv);
    EXPECT_TRUE(component->objectExpert.attributeHooks);
    EXPECT_FALSE(component->objectExpert.singleInstance);
    EXPECT_EQ(registrar->GetComponent(Numbered(8), component.put()), E_FAIL);

    const std::vector<ChwsCfgComponent> experts = Components(registrar, hwsResourceExpertComponent);
    ASSERT_EQ(experts.size(), 2u);
    EXPECT_EQ(experts[0]->name, u"B"sv);
    EXPECT_EQ(experts[0]->category, hwsExpertCategory2);
    EXPECT_TRUE(experts[0]->disabled);
    EXPECT_EQ(experts[0]->resourceExpert.pnpHandlers, u"x,y"sv);
    EXPECT_EQ(experts[1]->category, hwsExpertCategory3);
    EXPECT_EQ(experts[1]->resourceExpert.pnpHandlers, nullptr);

    const auto expertsOf = [&](_hwsComponentKind kind, uint32_t classNumber) {
        uint32_t count = 0;
        Owned<_GUID> ids;
        const auto dynamic = TryQuery<IhwsDynamicRegistrar>(registrar.get());
        EXPECT_EQ(dynamic->GetComponentsForClass(kind, Numbered(classNumber), &count, ids.put()), S_OK);
        return std::vector<_GUID>(ids.get(), ids.get() + count);
    };
    EXPECT_THAT(expertsOf(hwsResourceExpertComponent, 8), ElementsAre(Numbered(3), Numbered(2)));
    EXPECT_THAT(expertsOf(hwsObjectExpertComponent, 8), ElementsAre(Numbered(1)));
    EXPECT_THAT(expertsOf(hwsObjectExpertComponent, 9), ElementsAre());
}

TEST_F(RegistrarTest, AMalformedFileIsRefusedWithItsLine) {
    const std::string expert = "[ObjectExpert]\nModule = a.out\nID = " + Text(1) + "\n";
    const std::pair<std::string, int> cases[] = {
        {"Path = a", 1},
        {"\n# Note\n[Stores]", 3},
        {"[Store]\nPath", 2},
        {"[Store]\nPath =", 2},
        {"[Store]\nPath = a\0b"s, 2},
        {"[Store]\nCacheSize = 4294967296", 2},
        {"[Store]\nPath = a\nPath = b", 3},
        {"[Store]\n[Dictionary]\nName = A\n[Store]", 2},
        {"[Dictionary]\nModule = a.out\nDisabled = yes", 3},
        {"[ResourceExpert]\nModule = a.out", 1},
        {"[ResourceExpert]\nCategory = 4", 2},
        {expert + "SingleInstance = 1", 4},
        {expert + "Classes = " + Text(2) + ",", 4},
        {expert + expert, 6},
    };
    Ref<IhwsRegistrar> registrar;
    for (const auto& [text, line] : cases) {
        SCOPED_TRACE(text);
        m_Root.Write(kRegistry, text);
        testing::internal::CaptureStdout();
        const HRESULT result = hwsGetRegistrar(registrar.put());
        EXPECT_THAT(testing::internal::GetCapturedStdout(),
                    testing::HasSubstr("hws.hwr(" + std::to_string(line) + ")"));
        EXPECT_EQ(result, HWS_E_INI_PARSE_FAILED);
    }
    fs::remove(m_Root.HostPath(kRegistry));
    EXPECT_EQ(hwsGetRegistrar(registrar.put()), E_FAIL);
    EXPECT_FALSE(registrar);
}

TEST_F(RegistrarTest, FollowsADictionaryModuleAsItComesAndGoes) {
    m_Root.Write("/c/zo-rt/system/junkdd.out", "no resources");
    Register(m_Root, "[Dictionary]\nModule = junkdd.out\n[Dictionary]\nModule = probedd.out\nRegisteredName = Probe");
    const Ref<IhwsRegistrar> registrar = DefaultRegistrar();
    EXPECT_TRUE(Components(registrar, hwsDictionaryComponent).empty());

    for (const auto& [target, version] : {std::pair("probe_v120", 120u), std::pair("probe_v1", 1u)}) {
        InstallModule(m_Root, target, "probedd.out");
        const std::vector<ChwsCfgComponent> found = Components(registrar, hwsDictionaryComponent);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->id, kProbeID);
        EXPECT_EQ(found[0]->dictionary.schemaVersion, version);
    }

    const fs::path aside = m_Root.HostPath(kProbePath + "DisableLoadForDowngrade"s);
    fs::rename(m_Root.HostPath(kProbePath), aside);
    ChwsCfgComponent component;
    ASSERT_EQ(DefaultRegistrar()->GetComponent(kProbeID, component.put()), S_OK);
    EXPECT_EQ(component->modulePath, u"/c/zo-rt/system/probedd.out"sv);
    EXPECT_EQ(component->dictionary.registeredName, u"Probe"sv);

    fs::remove(aside);
    EXPECT_TRUE(Components(registrar, hwsDictionaryComponent).empty());
}

TEST_F(RegistrarTest, ListsAndEmptiesTheLastFolder) {
    Register(m_Root, "[Dictionary]\nModule = /c/plugins/c.so");
    const auto downgrade = TryQuery<IhwsDowngradeRegistrar>(DefaultRegistrar().get());
    const _hwsStorageOpenParameters parameters;
    const auto list = [&] {
        uint32_t count = 0;
        Owned<char16_t*> paths;
        EXPECT_EQ(downgrade->GetEarlierDictionaries(&parameters, &count, paths.put()), S_OK);
        std::vector<std::u16string> names;
        for (uint32_t i = 0; i < count; ++i) names.emplace_back(Owned<char16_t>(paths.get()[i]).get());
        return names;
    };
    EXPECT_THAT(list(), ElementsAre());
    EXPECT_EQ(downgrade->ForgetEarlierDictionaries(&parameters), S_OK);

    for (const char* name : {"b.out", "a.out", "c.so", "a.out.tmp", "hws.hwr"}) {
        m_Root.Write("/c/zo-rt/system/Last/"s + name, "");
    }
    EXPECT_THAT(list(), ElementsAre(u"/c/zo-rt/system/Last/a.out", u"/c/zo-rt/system/Last/b.out",
                                    u"/c/zo-rt/system/Last/c.so"));
    EXPECT_EQ(downgrade->ForgetEarlierDictionaries(&parameters), S_OK);
    EXPECT_TRUE(fs::is_empty(m_Root.HostPath("/c/zo-rt/system/Last")));
}

}  // namespace
