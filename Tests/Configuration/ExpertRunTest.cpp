#include <array>

#include "Configuration/ConfigurationFixture.h"
#include "Support/FileFaultInjector.h"
#include "Support/Install.h"

namespace {

class ExpertRun : public ConfigurationFixture {
protected:
    static Reaction CreatesAndAnswers(HRESULT result) {
        return [result](const ExpertCall& call) {
            NewObject(*call.configuration);
            return result;
        };
    }

    HRESULT Run(Ref<IhwsChangeList>& list) {
        return m_Configuration->RunResourceExperts(true, 1, 0, nullptr, 0, nullptr, list.put());
    }
};

TEST_F(ExpertRun, GivesEachEnabledExpertTwoPassesAtTheStart) {
    AddResourceExpert(2, ModuleID, {&IID_IhwsResourceExpert2});
    AddResourceExpert(1, ChassisID);
    AddResourceExpert(3, ChannelID, kPlain, "Disabled = yes");
    Start(0);
    EXPECT_THAT(Calls(), ElementsAre("1 Synchronize 0", "2 Synchronize2 0", "1 Synchronize 1", "2 Synchronize2 1"));

    for (const uint32_t option : {hwsOptionNoExpertDispatch, hwsOptionNoInitialExpertRun}) {
        Restart(option);
        EXPECT_THAT(Calls(), IsEmpty());
    }
}

TEST_F(ExpertRun, FindsExpertsByTheirOwnIdAClassOrAnObject) {
    AddResourceExpert(1, ModuleID, kPlain, "Disabled = yes");
    AddResourceExpert(2, DeviceID);
    AddResourceExpert(3, HwManagedID);
    Start();
    const struct {
        _GUID id;
        HRESULT answer;
        const char* called;
    } cases[] = {{ExpertID(1), S_OK, "11"},
                 {DeviceID, S_OK, "22"},
                 {CommitNew(ModuleID), HWS_S_EXPERT_NOT_FOUND, "1212"},
                 {ExpertID(7), HWS_S_EXPERT_NOT_FOUND, ""}};

    Calls();
    for (const auto& [id, answer, called] : cases) {
        EXPECT_EQ(m_Configuration->RunResourceExperts(1, &id), answer);
        std::string order;
        for (const std::string& call : Calls()) order += call.front();
        EXPECT_EQ(order, called);
    }
}

TEST_F(ExpertRun, HandsOnTheCallersBytes) {
    AddResourceExpert(1, ModuleID, {&IID_IhwsResourceExpert2});
    On(1, "Synchronize2", [](const ExpertCall& call) {
        std::array<uint8_t, 3> buffer{};
        uint32_t written = 0;
        EXPECT_OK(call.context->GetUserData(0, buffer.data(), &written));
        EXPECT_EQ(written, 3U);
        EXPECT_EQ(call.context->GetUserData(2, buffer.data(), &written), S_FALSE);
        EXPECT_THAT(buffer, ElementsAre(7, 8, 0));
        EXPECT_OK(call.context->GetUserData(3, buffer.data(), &written));
        EXPECT_THAT(buffer, ElementsAre(7, 8, 9));
        return S_OK;
    });
    Start();

    const uint8_t data[] = {7, 8, 9};
    EXPECT_EQ(m_Configuration->RunResourceExperts2(0, nullptr, sizeof data, data), S_FALSE);
    EXPECT_EQ(Calls().size(), 2U);
}

TEST_F(ExpertRun, DropsOnlyWhatAFailingExpertChanged) {
    AddResourceExpert(1, ModuleID);
    AddResourceExpert(2, ChassisID, kPlain, "Category = 2");
    On(1, "Synchronize", CreatesAndAnswers(E_FAIL));
    On(2, "Synchronize", CreatesAndAnswers(S_OK));
    Start();
    ASSERT_OK(m_Configuration->RemoveObject(CommitNew(), nullptr));
    New();
    {
        Ref<IhwsChangeList> list;
        EXPECT_EQ(Run(list), HWS_S_EXPERT_FAILED);
        EXPECT_THAT(Describe(*list), ElementsAre("8:hws:+", "8:hws:-", "4:scripted:+", "4:scripted:+"));
    }
    EXPECT_EQ(Calls().size(), 4U);
    Restart();
    EXPECT_EQ(AllObjects(*m_Configuration).size(), 3U);
}

TEST_F(ExpertRun, AnswersAFailedWriteAndKeepsTheCallersChanges) {
    AddResourceExpert(1, ModuleID);
    std::optional<FileFaultInjector> fault;
    On(1, "Synchronize", [&](const ExpertCall& call) {
        if (call.numbers[0] == 1) fault.emplace(1, FileFault::IoError);
        return CreatesAndAnswers(S_OK)(call);
    });
    Start();
    const _GUID own = IDOf(*New());

    Ref<IhwsChangeList> list;
    EXPECT_EQ(Run(list), E_FAIL);
    fault.reset();
    EXPECT_FALSE(list);
    EXPECT_EQ(Announced().size(), 1U);
    Restart();
    EXPECT_THAT(AllObjects(*m_Configuration), ElementsAre(own));
}

TEST_F(ExpertRun, AnnouncesTheCallersChangesThatItMakesDurable) {
    AddResourceExpert(1, ModuleID);
    Start();
    const _GUID everyone = GUID_NULL;
    const _GUID nobody = ExpertID(7);
    const struct {
        const _GUID* id;
        Reaction reaction;
        HRESULT answer;
        std::vector<std::string> announced;
    } cases[] = {{&nobody, nullptr, HWS_S_EXPERT_NOT_FOUND, {"8:hws:+"}},
                 {&everyone, nullptr, S_FALSE, {"8:hws:+"}},
                 {&everyone, CreatesAndAnswers(S_OK), S_FALSE, {"8:hws:+", "5:scripted:+", "5:scripted:+"}}};

    for (const auto& [id, reaction, answer, announced] : cases) {
        On(1, "Synchronize", reaction);
        New();
        const uint32_t count = *id == GUID_NULL ? 0 : 1;
        EXPECT_EQ(m_Configuration->RunResourceExperts(count, id), answer);
        const auto lists = Announced();
        ASSERT_EQ(lists.size(), 1U);
        EXPECT_EQ(Describe(*lists.front()), announced);
    }
    Restart();
    EXPECT_EQ(AllObjects(*m_Configuration).size(), 5U);
}

TEST_F(ExpertRun, TellsEveryExpertOfAnUpgradedDictionaryOnce) {
    AddResourceExpert(1, ModuleID, {&IID_IhwsResourceExpert3}, "Disabled = yes");
    AddResourceExpert(2, ModuleID, {&IID_IhwsResourceExpert2});
    AddResourceExpert(3, ModuleID);
    On(1, "Upgrade2", CreatesAndAnswers(S_OK));
    On(2, "Upgrade", CreatesAndAnswers(E_FAIL));
    InstallDictionary(m_Root, "aging_1", "agingdd.out");
    Start();
    Restart();
    Stop();
    EXPECT_THAT(Calls(), IsEmpty());

    InstallModule(m_Root, "aging_2", "agingdd.out");
    Start();
    EXPECT_THAT(Calls(), ElementsAre("1 Upgrade2 42 1 2", "2 Upgrade 1 2"));
    EXPECT_THAT(Announced(), IsEmpty());
    Restart();
    EXPECT_THAT(Calls(), IsEmpty());
    EXPECT_EQ(AllObjects(*m_Configuration).size(), 1U);
}

TEST_F(ExpertRun, CopesWithALongUpgradeList) {
    AddResourceExpert(1, ModuleID, {&IID_IhwsResourceExpert3});
    Create();
    const std::vector<_hwsStorageUpgrade> upgrades(101, {RackDictionaryID, 1, 2});
    ASSERT_OK(As<IhwsStorageUpgraded>()->SetUpgradeInformation(upgrades.size(), upgrades.data()));
    Start();
    EXPECT_EQ(Calls().size(), upgrades.size());
}

}  // namespace
