// Starts on files that were damaged, or left in an odd state, where the parsers let them through. Each start must boot
// or answer a code, and keep every object that the store held.
#include <sys/resource.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>

#include "Kit/FileLayout.h"
#include "Support/Server.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;

constexpr const char* kLastFolder = "/c/zo-rt/system/Last";
constexpr const char* kCopy = "/c/zo-rt/system/Last/rackdd.out";
constexpr const char* kCache = "/c/zo-rt/system/config3.hwd";
constexpr const char* kNotes = "/c/zo-rt/system/config3.hwm";
constexpr const char* kRegistry = "/c/zo-rt/system/hws.hwr";
constexpr const char* kModule = "/c/zo-rt/system/rackdd.out";
constexpr uintmax_t kHugeSize = uintmax_t{16} << 30;
constexpr const char* kAside = ".damaged";

// The same file with another next kit id: in its last frame, or in its header when it has none.
std::string WithNextID(std::string file, int32_t nextID) {
    FileHeader header;
    if (DecodeFileHeader(file, header) != 0) throw std::runtime_error("no store file");

    FramePlace place{header.salt, kFileHeaderSize + header.snapshotSize, 1};
    std::optional<std::pair<FramePlace, std::string>> last;
    while (const std::optional<Frame> frame = DecodeFrame(file, place)) {
        last.emplace(place, frame->records);
        place = place.Following(frame->records.size());
    }
    if (!last) {
        header.nextID = nextID;
        return file.replace(0, kFileHeaderSize, EncodeFileHeader(header));
    }
    const std::string frame = EncodeFrame(last->first, {nextID, last->second});
    return file.replace(last->first.offset, frame.size(), frame);
}

// Keeps the boot within what it has mapped already and `more`, so that a start which reads a huge file whole fails
// instead of taking the machine's memory. The sanitizers map more than any such limit leaves.
void LimitAddressSpace([[maybe_unused]] rlim_t more) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    rlim_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlimit limit{pages * sysconf(_SC_PAGESIZE) + more, RLIM_INFINITY};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
#endif
}

// A boot that a huge file must not keep from ending within seconds, or within the memory that it has and 1 GiB.
void RunBoundedBoot(const std::function<void()>& body) {
    RunBoot(
        [&] {
            LimitAddressSpace(rlim_t{1} << 30);
            body();
        },
        std::chrono::seconds(30));
}

class DamagedStart : public ServerFixture {
protected:
    // A boot that leaves a store with a sampler, and "Last/" filled.
    void SetUp() override {
        RunBoot([&] {
            Ref<IhwsConfiguration> client;
            ASSERT_EQ(HWS_SERVER(hwsinGetConfiguration)(nullptr, 0, client.put()), HWS_S_CONFIGURATION_CREATED);
            *m_Sampler = CommitSampler(*client, 42);
        });
        ASSERT_TRUE(m_Root.Exists(kCopy));
    }

    // In a boot: the store holds the sampler, whole.
    void ExpectSampler(IhwsStorage& store) const {
        EXPECT_THAT(AllObjects(store), ElementsAre(*m_Sampler));
        if (const Ref<IhwsObject> sampler = FindObject(store, *m_Sampler)) {
            EXPECT_EQ(I32Of(*sampler), 42);
        }
    }

    void ExpectBootsWithTheSampler() {
        RunBoot([&] {
            Ref<IhwsConfiguration> client;
            ASSERT_OK(HWS_SERVER(hwsinGetConfiguration)(nullptr, 0, client.put()));
            ExpectSampler(*client);
        });
    }

    void MakeFolder(const std::string& targetPath) const {
        fs::remove_all(m_Root.HostPath(targetPath));
        m_Root.Write(targetPath + "/inside", "what a folder holds");
    }

    SharedValue<_GUID> m_Sampler;
};

// The start renumbers the ids, so that the store takes new objects again; before, it took none.
TEST_F(DamagedStart, AStoreWhoseKitIdsAreUsedUpBootsAndTakesNewObjects) {
    m_Root.Write(kDefaultStorePath, WithNextID(m_Root.Read(kDefaultStorePath), INT32_MAX));
    SharedValue<_GUID> made;
    RunBoot([&] {
        Ref<IhwsConfiguration> client;
        ASSERT_OK(HWS_SERVER(hwsinGetConfiguration)(nullptr, 0, client.put()));
        ExpectSampler(*client);

        Ref<IhwsObject> object;
        ASSERT_OK(client->CreateInstance(SamplerID, true, object.put()));
        *made = IDOf(*object);
        if (const Ref<IhwsObject> sampler = FindObject(*client, *m_Sampler)) {
            Ref<IhwsObject> clone;
            EXPECT_OK(sampler->Clone(true, clone.put()));
            EXPECT_TRUE(Succeeded(client->RemoveObject(IDOf(*clone), nullptr)));
        }
        EXPECT_OK(client->Commit(0, nullptr));
    });
    RunBoot([&] {
        Ref<IhwsConfiguration> client;
        ASSERT_OK(HWS_SERVER(hwsinGetConfiguration)(nullptr, 0, client.put()));
        EXPECT_THAT(AllObjects(*client), testing::UnorderedElementsAre(*m_Sampler, *made));
        Ref<IhwsObject> object;
        EXPECT_OK(client->CreateInstance(SamplerID, true, object.put()));
    });
}

// What the modules can make again gives way, is kept beside its place, and is made again.
TEST_F(DamagedStart, JunkInThePlaceOfWhatCanBeMadeAgainIsSetAside) {
    struct Junk {
        const char* what;
        std::string path;
        bool isFolder;  // else a file
    };
    const Junk cases[] = {
        {"a file for the folder Last", kLastFolder, false},
        {"a folder for a copy in Last", kCopy, true},
        {"a folder for the class cache", kCache, true},
    };
    for (const Junk& junk : cases) {
        SCOPED_TRACE(junk.what);
        fs::remove_all(m_Root.HostPath(junk.path + kAside));
        if (junk.isFolder) {
            MakeFolder(junk.path);
        } else {
            fs::remove_all(m_Root.HostPath(junk.path));
            m_Root.Write(junk.path, "junk");
        }

        ExpectBootsWithTheSampler();
        EXPECT_EQ(fs::is_directory(m_Root.HostPath(junk.path + kAside)), junk.isFolder);
        EXPECT_TRUE(m_Root.Exists(junk.path + kAside));
        EXPECT_TRUE(fs::is_regular_file(m_Root.HostPath(kCopy)));
        EXPECT_TRUE(fs::is_regular_file(m_Root.HostPath(kCache)));
        ExpectBootsWithTheSampler();
    }
}

// A link that leads nowhere, or round in a loop, is junk too: the link is set aside, and what it led to is left alone.
TEST_F(DamagedStart, ALinkThatLeadsNowhereInThePlaceOfWhatCanBeMadeAgainIsSetAside) {
    for (const std::string& path : {std::string(kLastFolder), std::string(kCopy), std::string(kCache)}) {
        for (const char* target : {"nowhere", "itself"}) {
            SCOPED_TRACE(path + " -> " + target);
            const fs::path host = m_Root.HostPath(path);
            fs::remove_all(m_Root.HostPath(path + kAside));
            fs::remove_all(host);
            fs::create_symlink(std::string(target) == "itself" ? host.filename() : fs::path(target), host);

            ExpectBootsWithTheSampler();
            EXPECT_TRUE(fs::is_symlink(m_Root.HostPath(path + kAside)));
            EXPECT_TRUE(fs::is_regular_file(m_Root.HostPath(kCopy)));
            EXPECT_TRUE(fs::is_regular_file(m_Root.HostPath(kCache)));
            ExpectBootsWithTheSampler();
        }
    }
}

// Nothing can read the store with it, so the store is neither downgraded nor refused, and keeps what it holds.
TEST_F(DamagedStart, ACopyInLastThatIsNoDictionaryIsSetAsideAndReplaced) {
    m_Root.Write(kCopy, std::string(4096, '\x7f'));
    ExpectBootsWithTheSampler();
    EXPECT_EQ(m_Root.Read(std::string(kCopy) + kAside), std::string(4096, '\x7f'));
    EXPECT_EQ(m_Root.Read(kCopy), m_Root.Read("/c/zo-rt/system/rackdd.out"));
}

// "?" is what the units above 0xFF used to become on their way to the system.
TEST_F(DamagedStart, APathThatNoFileNameCanHoldIsRefusedBeforeAnyFileCall) {
    RunBoot([&] {
        const auto create = HWS_SERVER(hwsinCreateStorage);
        const auto open = HWS_SERVER(hwsinOpenStorage);
        Ref<IhwsStorage> store;
        ASSERT_OK(create(u"/c/zo-rt/system/?.hws", 0, store.put()));
        const _GUID kept = CommitSampler(*store, 7);
        store.reset();
        const std::string bytes = m_Root.Read("/c/zo-rt/system/?.hws");

        for (const char16_t* url : {u"/c/zo-rt/system/\u6570.hws", u"/c/zo-rt/system/\U0001F600.hws"}) {
            EXPECT_EQ(create(url, 0, store.put()), E_INVALIDARG);
            EXPECT_EQ(open(url, 0, store.put()), E_INVALIDARG);
            EXPECT_FALSE(store);
        }
        Ref<IhwsConfiguration> offline;
        EXPECT_EQ(HWS_SERVER(hwsinGetConfiguration)(u"HWSOFFLINESTORAGE=\u6570", 0, offline.put()), E_FAIL);
        EXPECT_EQ(m_Root.Read("/c/zo-rt/system/?.hws"), bytes);

        ASSERT_OK(open(u"/c/zo-rt/system/?.hws", 0, store.put()));
        EXPECT_THAT(AllObjects(*store), ElementsAre(kept));
    });
    ExpectBootsWithTheSampler();
}

// Damage to the store or its backup that the start cannot mend answers a code and leaves the file as it is: once the
// damage is gone, the store is whole.
TEST_F(DamagedStart, TheStoreAndItsBackupBootOrAnswerACodeAndLoseNothing) {
    const std::string store = m_Root.Read(kDefaultStorePath);
    const std::string backup = std::string(kDefaultStorePath) + ".bak";
    const auto put = [&](const std::string& path, const std::string& bytes) {
        fs::remove_all(m_Root.HostPath(path));
        m_Root.Write(path, bytes);
    };
    struct Damage {
        const char* what;
        std::function<void()> make;
        HRESULT expected;
    };
    const Damage cases[] = {
        {"a folder for the store", [&] { MakeFolder(kDefaultStorePath); }, HWS_E_STORAGE_OPEN_FAILED},
        {"a folder for the backup", [&] { MakeFolder(backup); }, S_OK},
        {"a backup cut short in its snapshot", [&] { put(backup, store.substr(0, 300)); }, S_OK},
        {"a next kit id of 0", [&] { put(kDefaultStorePath, WithNextID(store, 0)); }, HWS_E_STORAGE_OPEN_FAILED},
        {"a negative next kit id", [&] { put(kDefaultStorePath, WithNextID(store, -5)); }, HWS_E_STORAGE_OPEN_FAILED},
        {"a next kit id that is in use", [&] { put(kDefaultStorePath, WithNextID(store, 2)); },
         HWS_E_STORAGE_OPEN_FAILED},
    };
    for (const Damage& damage : cases) {
        SCOPED_TRACE(damage.what);
        damage.make();
        const std::string damaged =
            fs::is_regular_file(m_Root.HostPath(kDefaultStorePath)) ? m_Root.Read(kDefaultStorePath) : "";
        RunBoot([&] {
            Ref<IhwsConfiguration> client;
            EXPECT_EQ(HWS_SERVER(hwsinGetConfiguration)(nullptr, 0, client.put()), damage.expected);
            if (client) ExpectSampler(*client);
        });
        if (Failed(damage.expected) && !damaged.empty()) {
            EXPECT_EQ(m_Root.Read(kDefaultStorePath), damaged);
        }

        fs::remove_all(m_Root.HostPath(backup));
        put(kDefaultStorePath, store);
        ExpectBootsWithTheSampler();
    }
}

// Gigabytes of zeros behind the last commit, where a file system left room or a copy went wrong, are no commit. They
// cost neither memory nor time by their size, and a backup is restored without them. The zeros are a hole, and take no
// room on the disk.
TEST_F(DamagedStart, AHugeTailBehindTheStoreOrItsBackupIsDroppedInBoundedMemory) {
    const std::string store = m_Root.Read(kDefaultStorePath);
    const std::string backup = std::string(kDefaultStorePath) + ".bak";
    for (const std::string& path : {std::string(kDefaultStorePath), backup}) {
        SCOPED_TRACE(path);
        m_Root.Write(path, store);
        fs::resize_file(m_Root.HostPath(path), kHugeSize);
        RunBoundedBoot([&] {
            Ref<IhwsConfiguration> client;
            ASSERT_OK(HWS_SERVER(hwsinGetConfiguration)(nullptr, 0, client.put()));
            ExpectSampler(*client);
        });
        EXPECT_FALSE(m_Root.Exists(backup));
        if (path == backup) {
            EXPECT_EQ(m_Root.Read(kDefaultStorePath), store);
        }

        m_Root.Write(kDefaultStorePath, store);
        ExpectBootsWithTheSampler();
    }
}

// Beside the store lie files that take kilobytes. One that has grown to gigabytes is damage, as a hole or a copy gone
// wrong leaves it: the start reads none of it, and either makes the file again, keeping the huge one beside it, or
// answers a code and leaves it alone.
TEST_F(DamagedStart, AHugeFileBesideTheStoreIsNotReadInto) {
    struct Huge {
        std::string path;
        HRESULT expected;
        bool isSetAside;  // and made again, else left as it is
    };
    const Huge cases[] = {
        {kCache, S_OK, true},
        {kNotes, S_OK, true},
        {kCopy, S_OK, true},
        {kRegistry, HWS_E_INI_PARSE_FAILED, false},
    };
    for (const Huge& huge : cases) {
        SCOPED_TRACE(huge.path);
        ASSERT_TRUE(m_Root.Exists(huge.path));
        const std::string sound = m_Root.Read(huge.path);
        fs::resize_file(m_Root.HostPath(huge.path), kHugeSize);
        RunBoundedBoot([&] {
            Ref<IhwsConfiguration> client;
            EXPECT_EQ(HWS_SERVER(hwsinGetConfiguration)(nullptr, 0, client.put()), huge.expected);
            if (client) ExpectSampler(*client);
        });

        std::error_code missing;
        const fs::path aside = m_Root.HostPath(huge.path + kAside);
        if (huge.isSetAside) {
            EXPECT_EQ(fs::file_size(aside, missing), kHugeSize);
            EXPECT_LT(fs::file_size(m_Root.HostPath(huge.path), missing), sound.size() + 4096);
            fs::remove(aside, missing);
        } else {
            EXPECT_EQ(fs::file_size(m_Root.HostPath(huge.path), missing), kHugeSize);
            EXPECT_FALSE(fs::exists(aside));
        }
        m_Root.Write(huge.path, sound);
        ExpectBootsWithTheSampler();
    }
}

// One larger than any module is no dictionary: the store opens without its classes, and keeps their objects for when it
// is whole again.
TEST_F(DamagedStart, AHugeModuleLeavesItsDictionaryOutAndCostsNoObject) {
    const std::string module = m_Root.Read(kModule);
    fs::resize_file(m_Root.HostPath(kModule), kHugeSize);
    RunBoundedBoot([&] {
        Ref<IhwsConfiguration> client;
        ASSERT_OK(HWS_SERVER(hwsinGetConfiguration)(nullptr, 0, client.put()));
        EXPECT_FALSE(FindObject(*client, *m_Sampler));
    });

    m_Root.Write(kModule, module);
    ExpectBootsWithTheSampler();
}

// An offline store's cache starts as a copy of one that was prepared for it. A huge one is not copied, and the store's
// own is made from the modules.
TEST_F(DamagedStart, AHugeOfflineCacheIsNotCopied) {
    const std::string offlineCache = "/c/zo-rt/system/offlineCache.hwc";
    m_Root.Write(offlineCache, m_Root.Read(kCache));
    fs::resize_file(m_Root.HostPath(offlineCache), kHugeSize);
    RunBoundedBoot([&] {
        Ref<IhwsConfiguration> plan;
        ASSERT_EQ(HWS_SERVER(hwsinGetConfiguration)(u"HWSOFFLINESTORAGE=plan", 0, plan.put()),
                  HWS_S_CONFIGURATION_CREATED);
        Ref<IhwsObject> object;
        EXPECT_OK(plan->CreateInstance(SamplerID, true, object.put()));
    });
    EXPECT_EQ(fs::file_size(m_Root.HostPath(offlineCache)), kHugeSize);
    EXPECT_LT(fs::file_size(m_Root.HostPath("/c/zo-rt/system/plan.hwd")), m_Root.Read(kCache).size() + 4096);
    ExpectBootsWithTheSampler();
}

}  // namespace
