// The files that a configuration and each store keep: no store may take one of their names, no start may write, rename
// or remove the user's data through one, and none blocks on a file of another kind in their place.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "Support/ScopedFileObserver.h"
#include "Support/Server.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr const char* kSystem = "/c/zo-rt/system/";
constexpr const char* kCache = "/c/zo-rt/system/config3.hwd";
constexpr const char* kNotes = "/c/zo-rt/system/config3.hwm";
constexpr const char* kRegistry = "/c/zo-rt/system/hws.hwr";
constexpr const char* kModule = "/c/zo-rt/system/rackdd.out";
constexpr const char* kCopy = "/c/zo-rt/system/Last/rackdd.out";
constexpr const char* kBackup = "/c/zo-rt/system/config3.hws.bak";
constexpr std::chrono::seconds kNoHang{30};

std::u16string Wide(const std::string& path) {
    return {path.begin(), path.end()};
}

class OwnedFiles : public ServerFixture {
protected:
    // A boot that leaves the default store with a sampler, and "Last/" filled.
    void SetUp() override {
        RunBoot([&] {
            Ref<IhwsConfiguration> client;
            ASSERT_EQ(HWS_SERVER(hwsinGetConfiguration)(nullptr, 0, client.put()), HWS_S_CONFIGURATION_CREATED);
            *m_Sampler = CommitSampler(*client, 42);
        });
        m_Store = m_Root.Read(kDefaultStorePath);
    }

    void ExpectBootsWithTheSampler() {
        RunBoot([&] {
            Ref<IhwsConfiguration> client;
            ASSERT_OK(HWS_SERVER(hwsinGetConfiguration)(nullptr, 0, client.put()));
            EXPECT_THAT(AllObjects(*client), ElementsAre(*m_Sampler));
        });
    }

    void MakePipe(const std::string& path) const {
        fs::remove_all(m_Root.HostPath(path));
        ASSERT_EQ(mkfifo(m_Root.HostPath(path).c_str(), 0666), 0);
    }

    SharedValue<_GUID> m_Sampler;
    std::string m_Store;
};

// Nothing is read, written, renamed or removed for a refused path: what lay there stays, and nothing appears.
TEST_F(OwnedFiles, AStoreNamedLikeAFileThatTheSystemKeepsIsRefusedBeforeAnyFileCall) {
    const std::string names[] = {
        "plan.hwm",
        "plan.hwd",
        "config3.hwd",
        "PLAN.HWM",
        "hws.hwr",
        "config3.hws.bak",
        "rack.hws.rewrite",
        "rack.hws.downgrading",
        "rack.hws.replacing",
        "offlineCache.hwc",
        "config3.hwm.tmp",
        "Last",
        "Last/rackdd.out",
        "Last/new.hws",
        "rack.hws.damaged",
        "rack.hws.damaged2",
        "sub/../hws.hwr",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = kSystem + name;
        const bool existed = m_Root.Exists(path);
        const std::string before = existed && fs::is_regular_file(m_Root.HostPath(path)) ? m_Root.Read(path) : "";
        RunBoot([&] {
            const auto create = HWS_SERVER(hwsinCreateStorage);
            const auto open = HWS_SERVER(hwsinOpenStorage);
            const std::string registry = m_Root.HostPath(kRegistry);
            Ref<IhwsStorage> store;
            std::vector<std::string> calls;
            const ScopedFileObserver observer([&](const FileCall& call) {
                const bool reads = call.operation == FileOperation::Read ||
                                   (call.operation == FileOperation::Open &&
                                    (call.flags & (O_ACCMODE | O_CREAT | O_TRUNC)) == O_RDONLY);
                const bool readsRegistry = reads && call.path == registry;
                if (!readsRegistry) calls.push_back(call.path);
                return FileVerdict::Pass();
            });
            EXPECT_EQ(create(Wide(path).c_str(), 0, store.put()), E_INVALIDARG);
            EXPECT_EQ(open(Wide(path).c_str(), 0, store.put()), E_INVALIDARG);
            EXPECT_FALSE(store);
            EXPECT_THAT(calls, IsEmpty());
        });
        EXPECT_EQ(m_Root.Exists(path), existed);
        if (!before.empty()) {
            EXPECT_EQ(m_Root.Read(path), before);
        }
    }
    EXPECT_EQ(m_Root.Read(kDefaultStorePath), m_Store);
    ExpectBootsWithTheSampler();
}

// "[Store] Path = Last" names the folder of copies: the start refuses it, and neither sets the folder aside nor makes
// it.
TEST_F(OwnedFiles, ADefaultStoreNamedLikeAFileOfTheConfigurationIsRefused) {
    const std::string registry = m_Root.Read(kRegistry);
    for (const char* name : {"Last", "hws.hwr", "config3.hwd", "plan.hwm"}) {
        SCOPED_TRACE(name);
        std::string changed = registry;
        changed.replace(changed.find("/c/zo-rt/system/config3.hws"), 27, name);
        m_Root.Write(kRegistry, changed);
        RunBoot([&] {
            Ref<IhwsConfiguration> client;
            EXPECT_EQ(HWS_SERVER(hwsinGetConfiguration)(nullptr, 0, client.put()), E_INVALIDARG);
        });
        EXPECT_TRUE(fs::is_directory(m_Root.HostPath(std::string(kSystem) + "Last")));
        EXPECT_FALSE(m_Root.Exists(std::string(kSystem) + "Last.damaged"));
        EXPECT_EQ(m_Root.Read(kRegistry), changed);
    }
    m_Root.Write(kRegistry, registry);
    ExpectBootsWithTheSampler();
}

// An offline store by the default store's name would start the default store's file by other rules.
TEST_F(OwnedFiles, AnOfflineStoreMayNotTakeTheDefaultStoresName) {
    const std::string cache = m_Root.Read(kCache);
    m_Root.Write(std::string(kSystem) + "offlineCache.hwc", "[{00000000-0000-0000-0000-000000000000}]\n");
    RunBoot([&] {
        Ref<IhwsConfiguration> offline;
        EXPECT_EQ(HWS_SERVER(hwsinGetConfiguration)(u"HWSOFFLINESTORAGE=config3", 0, offline.put()), E_INVALIDARG);
    });
    EXPECT_EQ(m_Root.Read(kCache), cache);
    ExpectBootsWithTheSampler();
}

// What the modules can make again is set aside; the registry is left alone; a module is left out. None hangs.
TEST_F(OwnedFiles, APipeInThePlaceOfAFileThatTheStartReadsNeitherHangsNorIsLost) {
    struct Pipe {
        std::string path;
        HRESULT expected;
        bool isSetAside;
    };
    const Pipe cases[] = {
        {kCache, S_OK, true},       {kNotes, S_OK, true},   {kCopy, S_OK, true},
        {kRegistry, E_FAIL, false}, {kModule, S_OK, false},
    };
    for (const Pipe& pipe : cases) {
        SCOPED_TRACE(pipe.path);
        const std::string sound = m_Root.Read(pipe.path);
        MakePipe(pipe.path);
        RunBoot(
            [&] {
                Ref<IhwsConfiguration> client;
                EXPECT_EQ(HWS_SERVER(hwsinGetConfiguration)(nullptr, 0, client.put()), pipe.expected);
            },
            kNoHang);
        const fs::path aside = m_Root.HostPath(pipe.path + ".damaged");
        EXPECT_EQ(fs::is_fifo(aside), pipe.isSetAside);
        if (!pipe.isSetAside) {
            EXPECT_TRUE(fs::is_fifo(m_Root.HostPath(pipe.path)));
        }
        fs::remove_all(aside);
        fs::remove_all(m_Root.HostPath(pipe.path));
        m_Root.Write(pipe.path, sound);
        ExpectBootsWithTheSampler();
    }
}

// The store file holds 256 bytes or less, and the backup cannot be restored: it may be the only copy of the
// configuration, so the empty store that the start makes keeps it beside itself. So does a create of the default store
// whose backup the disk fails to deliver, as that one may be sound.
TEST_F(OwnedFiles, ABackupThatCannotBeRestoredIsSetAsideWhenAnEmptyStoreIsMade) {
    struct Backup {
        const char* what;
        std::function<void(std::string&)> change;
        int openError;
    };
    const Backup cases[] = {
        {"damaged", [](std::string& file) { file[600] ^= 0x55; }, 0},  // in the snapshot, whose checksum then fails
        {"of the other byte order", [](std::string& file) { std::reverse(&file[16], &file[20]); }, 0},
        {"that the disk fails to deliver", [](std::string&) {}, EIO},
    };
    const std::string host = m_Root.HostPath(kBackup);
    for (const Backup& backup : cases) {
        SCOPED_TRACE(backup.what);
        std::string file = m_Store;
        backup.change(file);
        m_Root.Write(kBackup, file);
        m_Root.Write(kDefaultStorePath, "");
        RunBoot([&] {
            const ScopedFileObserver observer([&](const FileCall& call) {
                const bool opensBackup = call.operation == FileOperation::Open && call.path == host;
                return opensBackup && backup.openError ? FileVerdict::Fail(backup.openError) : FileVerdict::Pass();
            });
            if (backup.openError) {
                Ref<IhwsStorage> store;
                EXPECT_OK(HWS_SERVER(hwsinCreateStorage)(kDefaultStoreURL, 0, store.put()));
            } else {
                Ref<IhwsConfiguration> client;
                EXPECT_EQ(HWS_SERVER(hwsinGetConfiguration)(nullptr, 0, client.put()), HWS_S_CONFIGURATION_CREATED);
            }
        });
        EXPECT_FALSE(m_Root.Exists(kBackup));
        ASSERT_TRUE(m_Root.Exists(std::string(kBackup) + ".damaged"));
        EXPECT_EQ(m_Root.Read(std::string(kBackup) + ".damaged"), file);
        fs::remove(m_Root.HostPath(std::string(kBackup) + ".damaged"));
    }
}

// Only a file of its own is a backup: a folder, or a link to the store, in its place keeps no start from opening the
// store, which stays as it was.
TEST_F(OwnedFiles, AFolderOrALinkToTheStoreInThePlaceOfTheBackupIsNoBackup) {
    const std::string host = m_Root.HostPath(kBackup);
    for (const bool isLink : {false, true}) {
        SCOPED_TRACE(isLink ? "a link to the store" : "a folder");
        if (isLink) {
            fs::create_symlink(m_Root.HostPath(kDefaultStorePath), host);
        } else {
            fs::create_directory(host);
        }
        RunBoot([&] {
            Ref<IhwsStorage> store;
            EXPECT_OK(HWS_SERVER(hwsinOpenStorage)(kDefaultStoreURL, 0, store.put()));
        });
        EXPECT_EQ(m_Root.Read(kDefaultStorePath), m_Store);
        fs::remove_all(host);
    }
}

// A sound cache that the disk fails to deliver keeps its class objects' ids: the start fails, and the next one, with
// the fault gone, finds the file as it was.
TEST_F(OwnedFiles, AClassCacheThatTheDiskFailsToDeliverFailsTheStartAndIsLeftAlone) {
    const std::string cache = m_Root.Read(kCache);
    const std::string host = m_Root.HostPath(kCache);
    for (const int error : {EIO, EMFILE}) {
        SCOPED_TRACE(error);
        RunBoot([&] {
            const ScopedFileObserver observer([&](const FileCall& call) {
                const bool opensCache =
                    call.operation == FileOperation::Open && call.path == host && (call.flags & O_ACCMODE) == O_RDONLY;
                return opensCache ? FileVerdict::Fail(error) : FileVerdict::Pass();
            });
            Ref<IhwsConfiguration> client;
            EXPECT_EQ(HWS_SERVER(hwsinGetConfiguration)(nullptr, 0, client.put()), HWS_E_INI_PARSE_FAILED);
        });
        EXPECT_EQ(m_Root.Read(kCache), cache);
    }
    ExpectBootsWithTheSampler();
}

// A new default store forgets the copies in "Last/", but what was set aside there is no copy.
TEST_F(OwnedFiles, ANewDefaultStoreKeepsWhatWasSetAsideInLast) {
    const std::string aside = std::string(kCopy) + ".damaged";
    m_Root.Write(aside, "what a start could not use");
    fs::remove(m_Root.HostPath(kDefaultStorePath));
    RunBoot([&] {
        Ref<IhwsConfiguration> client;
        EXPECT_EQ(HWS_SERVER(hwsinGetConfiguration)(nullptr, 0, client.put()), HWS_S_CONFIGURATION_CREATED);
    });
    EXPECT_EQ(m_Root.Read(aside), "what a start could not use");
}

// Stores side by side: while one is open, no other may take a name that meets its files, its own or those that it
// keeps beside itself. Once it is closed, they may.
TEST_F(OwnedFiles, AStoreWhoseFilesMeetThoseOfAnOpenStoreIsRefused) {
    struct Pair {
        const char* open;
        const char* refused;
    };
    const Pair cases[] = {
        {"rack.hws", "rack.cfg"},  // one cache and one set of notes
        {"rack.hws", "rack"},
        {"rack", "rack.hws"},
        {"rack.hws", "RACK.CFG"},
    };
    RunBoot([&] {
        const auto create = HWS_SERVER(hwsinCreateStorage);
        const auto open = HWS_SERVER(hwsinOpenStorage);
        for (const Pair& pair : cases) {
            SCOPED_TRACE(std::string(pair.open) + " and " + pair.refused);
            const std::u16string first = Wide(kSystem + std::string(pair.open));
            const std::u16string second = Wide(kSystem + std::string(pair.refused));
            Ref<IhwsStorage> store;
            ASSERT_OK(create(first.c_str(), 0, store.put()));
            const _GUID kept = CommitSampler(*store, 7);

            Ref<IhwsStorage> other;
            EXPECT_EQ(create(second.c_str(), 0, other.put()), HWS_E_STORAGE_OPEN_FAILED);
            EXPECT_EQ(open(second.c_str(), 0, other.put()), HWS_E_STORAGE_OPEN_FAILED);
            EXPECT_FALSE(m_Root.Exists(kSystem + std::string(pair.refused)));
            EXPECT_THAT(AllObjects(*store), ElementsAre(kept));

            store.reset();
            ASSERT_OK(create(second.c_str(), 0, other.put()));
            other.reset();
            fs::remove(m_Root.HostPath(kSystem + std::string(pair.refused)));
            fs::remove(m_Root.HostPath(kSystem + std::string(pair.open)));
        }
    });
}

// A store file that lies where another store keeps its cache, its notes or its next file, as a copy or a link may have
// put it there, is the user's data: the other store neither reads it as its own file nor writes over it, renames or
// removes it, whether the victim is open or not.
TEST_F(OwnedFiles, AStoreFileWhereAnotherStoreKeepsASideFileIsNeverWritten) {
    struct Victim {
        const char* name;
        bool asLink;  // else a copy of the store file
        bool open;
    };
    const Victim cases[] = {
        {"rack.hwd", false, false},          {"rack.hwd", true, false},        {"rack.hwd", true, true},
        {"rack.hwm", false, false},          {"rack.hwm", true, false},        {"rack.hwm", true, true},
        {"rack.hws.rewrite", true, false},   {"rack.hws.rewrite", true, true}, {"rack.hwm.tmp", true, false},
        {"rack.hwd.replacing", true, false},
    };
    const std::string victimStore = kSystem + std::string("victim.hws");
    for (const Victim& victim : cases) {
        SCOPED_TRACE(std::string(victim.name) + (victim.asLink ? ", a link" : ", a copy") +
                     (victim.open ? ", open" : ", closed"));
        const std::string path = kSystem + std::string(victim.name);
        if (victim.asLink) {
            m_Root.Write(victimStore, m_Store);
            fs::create_symlink("victim.hws", m_Root.HostPath(path));
        } else {
            m_Root.Write(path, m_Store);
        }
        RunBoot([&] {
            Ref<IhwsStorage> held;
            // The name is refused, so only a link leads the kit to it.
            if (victim.open) {
                ASSERT_OK(HWS_SERVER(hwsinOpenStorage)(Wide(victimStore).c_str(), 0, held.put()));
            }
            for (const bool create : {true, false}) {
                Ref<IhwsStorage> rack;
                const auto call = create ? HWS_SERVER(hwsinCreateStorage) : HWS_SERVER(hwsinOpenStorage);
                ASSERT_OK(call(u"/c/zo-rt/system/rack.hws", 0, rack.put()));
                CommitSampler(*rack, 3);
            }
            if (held) {
                EXPECT_THAT(AllObjects(*held), ElementsAre(*m_Sampler));
                EXPECT_OK(held->Commit(0, nullptr));
            }
        });
        EXPECT_EQ(m_Root.Read(victim.asLink ? victimStore : path), m_Store);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_Root.HostPath(kSystem + std::string("rack.hws")))));
        for (const char* file : {"rack.hws", "rack.hwd", "rack.hwm", "rack.hws.rewrite", "rack.hwm.tmp",
                                 "rack.hwd.replacing", "victim.hws", "victim.hwd", "victim.hwm"}) {
            fs::remove(m_Root.HostPath(kSystem + std::string(file)));
        }
    }
    ExpectBootsWithTheSampler();
}

// "rack.hws" and "rack.cfg" keep one cache and one set of notes. One after the other, each with its class objects made
// in another order, they still find each object of their own as what it is.
TEST_F(OwnedFiles, TwoStoresThatShareTheirSideFilesOneAfterTheOtherLoseNothing) {
    const char16_t* const first = u"/c/zo-rt/system/rack.hws";
    const char16_t* const second = u"/c/zo-rt/system/rack.cfg";
    const auto expectKinds = [](IhwsStorage& store, size_t count) {
        const std::vector<_GUID> ids = AllObjects(store);
        EXPECT_EQ(ids.size(), count);
        for (const _GUID& id : ids) {
            const Ref<IhwsObject> object = FindObject(store, id);
            int32_t index = -1;
            const bool sampler = object->IsType(1, &SamplerID, &index) == S_OK;
            EXPECT_TRUE(sampler ? I32Of(*object) == 7 : object->IsType(1, &ChassisID, &index) == S_OK);
        }
    };
    RunBoot([&] {
        Ref<IhwsStorage> store;
        ASSERT_OK(HWS_SERVER(hwsinCreateStorage)(first, 0, store.put()));
        NewObject(*store, ChassisID);
        ASSERT_OK(store->Commit(0, nullptr));
        CommitSampler(*store, 7);
        ASSERT_OK(HWS_SERVER(hwsinCreateStorage)(second, 0, store.put()));
        CommitSampler(*store, 7);
        NewObject(*store, ChassisID);
        ASSERT_OK(store->Commit(0, nullptr));
    });
    for (const size_t count : {2, 3}) {
        RunBoot([&] {
            for (const char16_t* path : {first, second}) {
                Ref<IhwsStorage> store;
                ASSERT_OK(HWS_SERVER(hwsinOpenStorage)(path, 0, store.put()));
                expectKinds(*store, count);
                NewObject(*store, ChassisID);
                ASSERT_OK(store->Commit(0, nullptr));
            }
        });
    }
}

}  // namespace
