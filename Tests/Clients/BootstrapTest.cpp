/*
 * Checks how the first request for a configuration in a boot creates, finds, refuses or restores
 * the store file behind it. Each test runs one or more boots over the same m_Root, so the files
 * there, together with the sampler ID in m_Sampler, are what passes from one boot to the next. A
 * store has to be populated before its contents can be expected, since populating also records
 * that ID. Success comes in two codes, and the tests rely on the difference:
 * HWS_S_CONFIGURATION_CREATED means a new store, S_OK one that was already there.
 */
#include <csignal>
#include <filesystem>
#include <future>
#include <set>
#include <vector>

#include "Support/FileFaultInjector.h"
#include "Support/Server.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const std::string kBackupPath = std::string(kDefaultStorePath) + ".bak";

HRESULT GetConfiguration(Ref<IhwsConfiguration>& client, const char16_t* url = nullptr, uint32_t options = 0) {
    return HWS_SERVER(hwsinGetConfiguration)(url, options, client.put());
}

// The returned string is a copy, made before Owned lets go of the one that the storage handed out.
std::u16string URLOf(IhwsStorage& storage) {
    Owned<char16_t> url;
    RequireOK(storage.GetURL(url.put()), "GetURL");
    return url.get();
}

class Bootstrap : public ServerFixture {
protected:
    // A boot that leaves a store with one sampler.
    void Populate(const char16_t* url = nullptr) {
        RunBoot([&] {
            Ref<IhwsConfiguration> client;
            // Holds only if no store lies at this URL yet, so a test cannot populate the same one
            // twice.
            ASSERT_EQ(GetConfiguration(client, url), HWS_S_CONFIGURATION_CREATED);
            *m_Sampler = CommitSampler(*client);
        });
    }

    void ExpectPopulated(const char16_t* url = nullptr) {
        RunBoot([&] {
            Ref<IhwsConfiguration> client;
            ASSERT_OK(GetConfiguration(client, url));
            EXPECT_THAT(AllObjects(*client), ElementsAre(*m_Sampler));
        });
    }

    static void ExpectCreated() {
        RunBoot([] {
            Ref<IhwsConfiguration> client;
            ASSERT_EQ(GetConfiguration(client), HWS_S_CONFIGURATION_CREATED);
            // The code alone would not show that nothing of an earlier or damaged store was
            // carried over.
            EXPECT_THAT(AllObjects(*client), IsEmpty());
        });
    }

    // Written inside one boot and read in later ones, which a plain member would not survive.
    SharedValue<_GUID> m_Sampler;
};

TEST_F(Bootstrap, FirstStartCreatesTheStoreAndTheNextFindsIt) {
    Populate();
    ExpectPopulated();
    ExpectPopulated(kDefaultStoreURL);
}

TEST_F(Bootstrap, RefusesNullArgumentsAndForeignURLs) {
    RunBoot([&] {
        Ref<IhwsConfiguration> client;
        EXPECT_EQ(HWS_SERVER(hwsinGetConfiguration)(nullptr, 0, nullptr), E_POINTER);
        EXPECT_EQ(HWS_SERVER(hwsinGetConfiguration2)(nullptr, client.put()), E_POINTER);
        EXPECT_EQ(GetConfiguration(client, u"HWSOFFLINESTORAGE=../up"), E_FAIL);
        EXPECT_EQ(GetConfiguration(client, kOtherStoreURL), E_FAIL);
        // A refused URL must not leave the default store behind as a side effect.
        EXPECT_FALSE(m_Root.Exists(kDefaultStorePath));

        // From here a configuration exists, and a foreign URL has to be refused all the same
        // rather than answered with the existing one.
        NewClient();
        EXPECT_EQ(GetConfiguration(client, kOtherStoreURL), E_FAIL);
        EXPECT_FALSE(client);
    });
}

TEST_F(Bootstrap, ReadsOnlyValidFieldsAndWritesThePathBack) {
    RunBoot([] {
        _hwsStorageOpenParameters parameters;
        // Assigning the URL alone does not make it count: the default store is opened, and its URL
        // is what the structure holds afterwards. The options do count, as the synchronized
        // interface shows.
        parameters.url = kOtherStoreURL;
        parameters.options = hwsOptionSharedConfiguration;
        Ref<IhwsConfiguration> client;
        ASSERT_EQ(HWS_SERVER(hwsGetConfiguration2_hwsin)(&parameters, client.put()), HWS_S_CONFIGURATION_CREATED);
        EXPECT_TRUE(TryQuery<IhwsSynchronizedConfiguration>(client.get()));
        // The URL is read after the client is gone, so it must not depend on the client's
        // lifetime.
        client.reset();
        EXPECT_EQ(std::u16string(parameters.URL()), kDefaultStoreURL);
    });
}

TEST_F(Bootstrap, ACallerWhoCannotWaitIsToldToRetryOnce) {
    RunBoot([] {
        Ref<IhwsConfiguration> shared;
        // The refused call leaves the pointer null, and simply repeating it succeeds. The caller
        // then holds the shared configuration itself, whereas NewClient gives an object of its
        // own.
        EXPECT_EQ(GetConfiguration(shared, nullptr, hwsOptionSharedConfiguration), HWS_E_RETRY);
        EXPECT_FALSE(shared);
        ASSERT_OK(GetConfiguration(shared, nullptr, hwsOptionSharedConfiguration));
        EXPECT_EQ(SharedConfiguration().get(), shared.get());
        EXPECT_NE(NewClient().get(), shared.get());
    });
}

TEST_F(Bootstrap, AnOfflineStoreHasAFileOfItsOwnAndServesEveryLaterCall) {
    constexpr const char16_t* kOffline = u"HWSOFFLINESTORAGE=other";
    Populate(kOffline);
    ExpectPopulated(kOffline);
    RunBoot([&] {
        Ref<IhwsConfiguration> first;
        ASSERT_OK(GetConfiguration(first, kOffline));
        // No URL is named here, yet the offline store answers, because the first call of the boot
        // has settled which store is used.
        EXPECT_EQ(URLOf(*NewClient()), kOtherStoreURL);
    });
    EXPECT_FALSE(m_Root.Exists(kDefaultStorePath));
}

TEST_F(Bootstrap, ConcurrentFirstCallsBuildOneConfiguration) {
    RunBoot([] {
        constexpr size_t kCallers = 8;
        // Loading first leaves only the building of the configuration for the callers to race
        // over.
        LoadServer();
        std::vector<Ref<IhwsConfiguration>> clients(kCallers);
        std::vector<std::future<HRESULT>> calls;
        // Without the async policy a call may be deferred until get(), and the calls would then
        // run one after another. The vector has its full size already, so the references to its
        // elements stay valid.
        for (auto& client : clients)
            calls.push_back(std::async(std::launch::async, [&] { return GetConfiguration(client); }));

        std::multiset<HRESULT> answers;
        for (auto& call : calls) answers.insert(call.get());
        ASSERT_EQ(answers.count(HWS_S_CONFIGURATION_CREATED), 1u);
        ASSERT_EQ(answers.count(S_OK), kCallers - 1);

        // One client commits and all eight see the object, though their IDs differ: separate
        // clients over one store.
        const _GUID sampler = CommitSampler(*clients[0]);
        std::set<_GUID> ids;
        for (const auto& client : clients) {
            _GUID id{};
            EXPECT_OK(TryQuery<IhwsConfiguration3>(client.get())->GetConfigurationID(&id));
            ids.insert(id);
            EXPECT_TRUE(FindObject(*client, sampler));
        }
        EXPECT_EQ(ids.size(), kCallers);
    });
}

TEST_F(Bootstrap, AFileTooSmallForAStoreIsReplacedAndALargerOneIsNeverTouched) {
    const std::string damaged(257, 'x');
    m_Root.Write(kDefaultStorePath, damaged);
    RunBoot([] {
        Ref<IhwsConfiguration> client;
        EXPECT_EQ(GetConfiguration(client), HWS_E_STORAGE_OPEN_FAILED);
    });
    EXPECT_EQ(m_Root.Read(kDefaultStorePath), damaged);

    // One byte less, 256, is small enough to be replaced. The backup is no valid store either, so
    // a new one is created instead of a restored one.
    m_Root.Write(kDefaultStorePath, damaged.substr(1));
    m_Root.Write(kBackupPath, damaged);
    ExpectCreated();
}

TEST_F(Bootstrap, ATruncatedStoreComesBackFromItsBackupAndADeletedOneDoesNot) {
    Populate();
    const std::string backup = m_Root.Read(kDefaultStorePath);
    m_Root.Write(kBackupPath, backup);
    m_Root.Write(kDefaultStorePath, "");
    ExpectPopulated();
    EXPECT_FALSE(m_Root.Exists(kBackupPath));

    // The recovery used up the backup, so it is put back to show that a missing file, unlike an
    // empty one, does not call for it.
    m_Root.Write(kBackupPath, backup);
    std::filesystem::remove(m_Root.HostPath(kDefaultStorePath));
    ExpectCreated();
}

TEST_F(Bootstrap, NoFileFaultGetsAStoreCreatedOverAndTheNextCallRecovers) {
    Populate();
    SharedValue<bool> struck;
    int call = 0;
    // Each round fails a later file call than the one before. The loop ends with the first round
    // whose fault never strikes, because opening the store makes fewer calls than that.
    do {
        ++call;
        SCOPED_TRACE(call);
        Boot boot([&] {
            // Loading happens before the injector exists, so that its file calls are not counted.
            LoadServer();
            Ref<IhwsConfiguration> client;
            {
                const FileFaultInjector fault(call, FileFault::IoError);
                EXPECT_NE(GetConfiguration(client), HWS_S_CONFIGURATION_CREATED);
                *struck = fault.HasStruck();
            }
            ASSERT_OK(GetConfiguration(client));
            EXPECT_THAT(AllObjects(*client), ElementsAre(*m_Sampler));
            Boot::Crash();  // An orderly exit takes a second under the thread sanitizer.
        });
        // Also shows that the boot got as far as its crash: a failed assertion would have left the
        // lambda earlier.
        ASSERT_EQ(boot.Wait(), SIGKILL);
    } while (*struck && !HasFailure());
}

}  // namespace
