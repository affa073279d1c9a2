// Upgrades, downgrades and backups that nothing disturbs.
#include <filesystem>

#include "Controller.h"
#include "Support/Install.h"
#include "Support/ScopedFileObserver.h"

namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::IsSupersetOf;
using testing::Not;

// The three fixtures add nothing to Controller; they only group the tests by the kind of change,
// so that each group can be run by its name.
class Upgrade : public Controller {};
class Downgrade : public Controller {};
class Backup : public Controller {};

TEST_F(Upgrade, KeepsValuesAddsWhatIsNewAndRenewsTheClasses) {
    Populate(1);
    Install(m_Root, "plant_v2");
    // The first opening carries out the upgrade and reports one dictionary, the second finds the
    // store up to date and reports none. The contents must be the same both times.
    for (const uint32_t expectedCount : {1, 0}) {
        WithStore([&](IhwsStorage& store) {
            EXPECT_EQ(ContentsOf(store), kUpgraded);

            _hwsStorageUpgrade upgrade{};
            uint32_t count = 0;
            EXPECT_EQ(TryQuery<IhwsStorageUpgraded>(&store)->GetUpgradeInformation(1, &upgrade, &count), S_OK);
            ASSERT_EQ(count, expectedCount);
            // With a count of 0 there is no record to compare.
            if (count == 0) return;
            EXPECT_EQ(std::tie(upgrade.dictionaryID, upgrade.firstVersion, upgrade.secondVersion),
                      std::tuple(PlantDictionaryID, 1U, 2U));
        });
    }
    ExpectTidy(m_Root);
}

TEST_F(Upgrade, TheStartAfterItWritesNothing) {
    Populate(1);
    // Starting from version 1, the first build upgrades and the second downgrades, so the quiet
    // start is checked after a change in either direction.
    for (const char* build : {"plant_v2", "plant_v1"}) {
        Install(m_Root, build);
        // Opening the store is what carries out the change. It has to happen before the observer
        // exists, so that the observed start has nothing left to do.
        WithStore([](IhwsStorage&) {});
        RunBoot([] {
            // Declared before the observer and therefore destroyed after it, so the release of the
            // store is not watched, only its opening.
            Ref<IhwsStorage> store;
            const ScopedFileObserver observer([](const FileCall& call) {
                EXPECT_THAT(call.operation, testing::AnyOf(FileOperation::Open, FileOperation::Read,
                                                           FileOperation::Sync, FileOperation::SyncFolder))
                    << call.path;
                // An allowed Open could still create or empty a file, which the check of the
                // operation alone would not notice.
                EXPECT_EQ(call.flags & (O_CREAT | O_TRUNC), 0) << call.path;
                return FileVerdict::Pass();
            });
            EXPECT_EQ(OpenStore(store), S_OK);
        });
    }
}

TEST_F(Upgrade, AModuleThatChangesItsFileNameLeavesOneCopy) {
    Populate(1);
    std::string registry = m_Root.Read(kSystem + "hws.hwr");
    // replace() edits registry in place and returns it, so the variable holds the new text from
    // here on, and the last check compares against that. The 11 is the length of "plantdd.out".
    m_Root.Write(kSystem + "hws.hwr", registry.replace(registry.find("plantdd.out"), 11, "plantdd2.out"));
    Install(m_Root, "plant_v2", "plantdd2.out");

    ExpectContents(kUpgraded);
    EXPECT_TRUE(m_Root.Exists(kSystem + "Last/plantdd2.out"));
    // The copy under the old name has to go, or the Last folder would hold the same module twice.
    EXPECT_FALSE(m_Root.Exists(kSystem + "Last/plantdd.out"));
    EXPECT_EQ(m_Root.Read(kSystem + "Last/hws.hwr"), registry);
}

TEST_F(Upgrade, ALastFolderThatCannotBeMadeFailsTheStart) {
    Populate(1);
    // Without the folder the next start has to create it, which is the call that the observer
    // makes fail.
    fs::remove_all(m_Root.HostPath(kSystem + "Last"));
    // The result depends on the error: EACCES gives E_FAIL, while EIO gives
    // HWS_E_STORAGE_OPEN_FAILED.
    for (const auto& test : {std::pair(EACCES, E_FAIL), {EIO, HWS_E_STORAGE_OPEN_FAILED}}) {
        RunBoot([&] {
            const ScopedFileObserver refuser([&](const FileCall& call) {
                return call.operation == FileOperation::CreateFolder ? FileVerdict::Fail(test.first)
                                                                     : FileVerdict::Pass();
            });
            Ref<IhwsStorage> store;
            EXPECT_EQ(OpenStore(store), test.second);
        });
    }
    // The observer is gone, so the folder can be made now. The failed starts must not have changed
    // the store.
    ExpectContents(kAtVersion1);
}

TEST_F(Downgrade, KeepsWhatTheOlderSchemaKnowsAndCanBeUpgradedAgain) {
    Populate(2);
    // Set before the change so that the check at the end can tell whether a downgrade carries the
    // permissions of the store's file over.
    fs::permissions(m_Root.HostPath(kStore), fs::perms::owner_read | fs::perms::owner_write);
    Install(m_Root, "plant_v1");
    ExpectContents(kDowngraded);
    // The first opening downgrades, the second shows that the result was saved and that opening
    // again changes nothing more.
    ExpectContents(kDowngraded);
    ExpectTidy(m_Root);
    EXPECT_EQ(fs::status(m_Root.HostPath(kStore)).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // Nothing that was dropped comes back, not in the objects of the derived class either.
    Install(m_Root, "plant_v2");
    WithStore([](IhwsStorage& store) {
        const Contents contents = ContentsOf(store);
        EXPECT_EQ(contents.size(), kUpgraded.size());
        EXPECT_THAT(contents, IsSupersetOf({"Pump rating=200, Valve", "annex part=site",
                                            "booster speed=20 limit=55 mode=auto part=second"}));
        // The class has to be usable again after the way down and up, so a new object of it is
        // created and committed.
        Make(store, ValveID, "valve");
        EXPECT_EQ(store.Commit(0, nullptr), S_OK);
    });
    ExpectTidy(m_Root);
}

TEST_F(Downgrade, LeavesAStoreBehindItsSymbolicLink) {
    Populate(2);
    fs::rename(m_Root.HostPath(kStore), m_Root.HostPath("/c/moved.hws"));
    // The target is relative to the folder of the link, so it stays inside the test's root. An
    // absolute "/c/moved.hws" would be looked up from the root of the host.
    fs::create_symlink("../../moved.hws", m_Root.HostPath(kStore));
    Install(m_Root, "plant_v1");
    ExpectContents(kDowngraded);
    // The downgraded data has to reach the file that the link points to; putting a new file in the
    // place of the link would leave the moved one outdated.
    EXPECT_TRUE(fs::is_symlink(m_Root.HostPath(kStore)));
}

TEST_F(Downgrade, OfTheCoreDropsTheObjectsOfItsVanishedClassesAndKeepsAllOthers) {
    // Kept so that the original core can be put back later, which is the downgrade under test.
    const std::string core = m_Root.Read(kSystem + "hwdd.out");
    Install(m_Root, "core_v2", "hwdd.out");
    Populate(1);
    WithStore([](IhwsStorage& store) {
        // An object that survives refers to one that does not. Since the contents must equal
        // kAtVersion1 in the end, neither the note nor a trace of the reference may remain.
        EXPECT_EQ(Named(store, "annex")->SetReference(PartnerTag, Make(store, NoteID, "note").get()), S_OK);
        EXPECT_EQ(store.Commit(0, nullptr), S_OK);
    });

    m_Root.Write(kSystem + "hwdd.out", core);
    ExpectContents(kAtVersion1);
}

TEST_F(Downgrade, CopesWithALongRingOfReferences) {
    // The stride shortens the ring: with 1 it has 20000 objects, with 10 it has 2000. Following
    // the references by recursion would take one level of calls for each object.
    constexpr int kLength = 20000 / SAMPLING_STRIDE;
    Populate(2);
    WithStore([](IhwsStorage& store) {
        const auto head = Make(store, ItemID, "head");
        Ref<IhwsObject> last = head;
        // Starts at 1 because head is already the first object, which makes kLength objects in
        // all.
        for (int i = 1; i < kLength; ++i) {
            Ref<IhwsObject> next;
            ASSERT_EQ(store.CreateInstance(ItemID, 1, next.put()), S_OK);
            // exchange() moves last on to the new object and returns the previous one, which then
            // gets the reference to its successor.
            ASSERT_EQ(std::exchange(last, next)->SetReference(PartnerTag, next.get()), S_OK);
        }
        // Closes the ring, so that there are as many references as objects.
        ASSERT_EQ(last->SetReference(PartnerTag, head.get()), S_OK);
        ASSERT_EQ(store.Commit(0, nullptr), S_OK);
    });

    Install(m_Root, "plant_v1");
    WithStore([](IhwsStorage& store) {
        Ref<IhwsObject> link = Named(store, "head");
        // The temporary copy holds the current object until the end of the statement, while link
        // is overwritten with the next one. After kLength steps the walk is back at head; a ring
        // of three goes second, third, head.
        for (int i = 0; i < kLength; ++i) ASSERT_EQ(Ref(link)->GetReference(PartnerTag, link.put()), S_OK);
        Owned<char16_t> name;
        link->GetString(NameTag, name.put());
        EXPECT_EQ(std::u16string(name.get()), u"head");
    });
}

TEST_F(Downgrade, KeepsTheObjectsOfADictionaryThatIsAwayPointedAtTheRightTargets) {
    Populate(2);
    const std::string registry = m_Root.Read(kSystem + "hws.hwr");
    // Cuts off the last dictionary section, so its module is not registered while the downgrade
    // runs.
    m_Root.Write(kSystem + "hws.hwr", registry.substr(0, registry.rfind("[Dictionary]")));
    Install(m_Root, "plant_v1");
    WithStore([](IhwsStorage& store) { EXPECT_THAT(ContentsOf(store), Not(Contains("annex part=site"))); });

    // With the dictionary registered again its objects reappear, and their references must fit the
    // store as the downgrade left it.
    m_Root.Write(kSystem + "hws.hwr", registry);
    ExpectContents(kDowngraded);
}

TEST_F(Downgrade, OneThatCannotFinishLeavesTheStoreAndTheModulesAsTheyWere) {
    Populate(2);
    // The bytes of the file, not just its contents, have to survive each failure.
    const std::string before = m_Root.Read(kStore);
    const auto expectFailure = [&](HRESULT expected) {
        RunBoot([&] {
            Ref<IhwsStorage> store;
            EXPECT_EQ(OpenStore(store), expected);
        });
        // Comparing inside EXPECT_TRUE keeps a failure from printing two whole store files.
        EXPECT_TRUE(m_Root.Read(kStore) == before);
        EXPECT_TRUE(m_Root.Exists(kSystem + "plantdd.out") && m_Root.Exists(kSystem + "hwdd.out"));
        // A work file left over would show that the failed attempt was not cleared away. The
        // helper runs several times on one store, so each attempt starts from what the last one
        // left.
        EXPECT_FALSE(m_Root.Exists(kStore + ".downgrading"));
    };

    // Objects that can be made again follow the one that cannot.
    Install(m_Root, "plant_v1_refusing");
    expectFailure(E_NOTIMPL);

    // Neither an earlier module that does not load, nor an installed one, is taken for classes that have vanished.
    Install(m_Root, "plant_v1");
    for (const char* name : {"Last/hwdd.out", "Last/plantdd.out", "plantdd.out"}) {
        const std::string module = m_Root.Read(kSystem + name);
        // One byte in front shifts the whole file, so the module cannot be loaded although it is
        // there.
        m_Root.Write(kSystem + name, "x" + module);
        expectFailure(E_FAIL);
        // Restored so that only one module is broken in each pass.
        m_Root.Write(kSystem + name, module);
    }

    Install(m_Root, "plant_v2");
    // Installing the newer build again withdraws the pending downgrade, and the store opens with
    // all it had.
    ExpectContents(kAtVersion2);
    ExpectTidy(m_Root);
}

TEST_F(Downgrade, IsNotRepeatedWhileTheLastFolderLagsBehind) {
    Populate(2);
    Install(m_Root, "plant_v1");
    WithStore([](IhwsStorage& store) {
        // Changed after the downgrade, so the value shows whether the store was left alone by the
        // next start.
        Named(store, "second")->SetI32(ModeNumberTag, 4);
        EXPECT_EQ(store.Commit(0, nullptr), S_OK);
    });

    // Puts the newer module back into the Last folder only. Version 1 installed beside version 2
    // in Last looks just like a downgrade that is still to be done.
    InstallModule(m_Root, "plant_v2", "Last/plantdd.out");
    WithStore([](IhwsStorage& store) {
        EXPECT_THAT(ContentsOf(store), Contains("second speed=20 mode=4 partner=first part=booster"));
    });
    ExpectTidy(m_Root);
}

TEST_F(Downgrade, WithoutTheLastFolderOnlyHidesWhatTheOlderSchemaLacks) {
    Populate(2);
    fs::remove_all(m_Root.HostPath(kSystem + "Last"));
    Install(m_Root, "plant_v1");
    WithStore([](IhwsStorage& store) {
        // Nothing is converted here: what version 1 cannot express is masked, so the partner of
        // annex reads as dangling and the mode of second as 0.
        EXPECT_THAT(ContentsOf(store), IsSupersetOf({"Pump rating=100", "annex partner=dangling part=site",
                                                     "second speed=20 mode=0 partner=first part=booster"}));
    });

    Install(m_Root, "plant_v2");
    // All of version 2 is visible again, so the starts with the older schema had not changed the
    // stored data.
    ExpectContents(kAtVersion2);
}

TEST_F(Downgrade, AModuleThatWasInstalledSinceALossOfPowerWinsOverTheDisabledOne) {
    Populate(2);
    // An older module lies under the disabled name while version 2 is installed under the proper
    // one. Renaming the disabled one back would overwrite the newer.
    InstallModule(m_Root, "plant_v1", "plantdd.outDisableLoadForDowngrade");
    ExpectContents(kAtVersion2);
    ExpectTidy(m_Root);
}

TEST_F(Downgrade, SendsAwayOnceACallerWhoWouldRatherNotWait) {
    Populate(2);
    Install(m_Root, "plant_v1");
    RunBoot([] {
        Ref<IhwsStorage> store;
        // Both calls use the same option within one boot; only the first is turned away, and the
        // second goes through with the downgrade.
        ASSERT_EQ(OpenStore(store, hwsOptionSharedConfiguration), HWS_E_RETRY);
        ASSERT_EQ(OpenStore(store, hwsOptionSharedConfiguration), S_OK);
        EXPECT_EQ(ContentsOf(*store), kDowngraded);
    });
}

TEST_F(Downgrade, ClearsTheProductFlagOnlyOnTheWayDownPastVersionThree) {
    Register(m_Root, "[Dictionary]\nModule = productdd.out");
    Install(m_Root, "product_v5", "productdd.out");
    Populate(1);
    WithStore([](IhwsStorage& store) {
        Make(store, ProductID, "product")->SetU32(ProductFlagTag, 1);
        Make(store, BundleID, "bundle")->SetU32(ProductFlagTag, 1);
        // The value 2 is expected after every step, which shows that only a flag of 1 is cleared.
        Make(store, ProductID, "other")->SetU32(ProductFlagTag, 2);
        EXPECT_EQ(store.Commit(0, nullptr), S_OK);
    });

    // Each pair is the version to install and the flag expected after it. The flag is cleared when
    // a step starts above 3 and ends at 3 or below: 4 to 3 and 5 to 2 give 0, while 5 to 4, 3 to 2
    // and the steps upwards keep 1.
    const std::pair<std::string, std::string> kSteps[] = {{"4", "1"}, {"3", "0"}, {"2", "1"},
                                                          {"3", "1"}, {"5", "1"}, {"2", "0"}};
    for (const auto& step : kSteps) {
        SCOPED_TRACE("version " + step.first);
        Install(m_Root, "product_v" + step.first, "productdd.out");
        WithStore([&](IhwsStorage& store) {
            Contents expected = kAtVersion1;
            expected.insert({"product flag=" + step.second, "bundle flag=" + step.second, "other flag=2"});
            EXPECT_EQ(ContentsOf(store), expected);

            // Sets the flags again so that every step starts from 1, whatever the step before did
            // to them.
            for (const char* name : {"product", "bundle"}) Named(store, name)->SetU32(ProductFlagTag, 1);
            EXPECT_EQ(store.Commit(0, nullptr), S_OK);
        });
    }
}

TEST_F(Backup, TakesThePlaceOfTheStoreOnceAndIsBroughtToTheInstalledVersion) {
    // Each case gives the schema version of the backup, the build that opened the store last, the
    // build installed when the backup is found, and the contents that must result.
    const struct {
        int backedUp;
        const char* lastOpened;
        const char* installed;
        const Contents& expected;
    } kCases[] = {
        {1, "plant_v1", "plant_v1", kAtVersion1},
        {1, "plant_v2", "plant_v2", kUpgraded},
        {2, "plant_v2", "plant_v1", kDowngraded},
        {1, "plant_v2", "plant_v1", kAtVersion1},  // A downgrade is pending, but not for this file.
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::tuple(test.backedUp, test.lastOpened, test.installed)));
        Populate(test.backedUp);
        // Copied before the next build opens the store, so the backup stays at the version it was
        // populated with.
        const std::string backup = m_Root.Read(kStore);
        Install(m_Root, test.lastOpened);
        // Makes lastOpened the build that last opened the store, which may differ from the version
        // of the backup.
        WithStore([](IhwsStorage&) {});

        // With the store unreadable, the expected contents can come only from the backup.
        m_Root.Write(kStore, "ruined");
        m_Root.Write(kBackup, backup);
        Install(m_Root, test.installed);
        WithStore([&](IhwsStorage& store) {
            EXPECT_EQ(ContentsOf(store), test.expected);
            Make(store, ItemID, "later");
            EXPECT_EQ(store.Commit(0, nullptr), S_OK);
        });
        ExpectTidy(m_Root);
        // If the backup were applied a second time, the object committed after the first would be
        // missing.
        WithStore([](IhwsStorage& store) { EXPECT_THAT(ContentsOf(store), Contains("later")); });
    }
}

}  // namespace
