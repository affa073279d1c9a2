/*
 * Checks when a store reports that its dictionary has changed, by swapping the module file and
 * writing the store's class cache by hand. The fixture installs one build and gives both stores a
 * matching cache. Swap() then brings in a build with a chosen time, IsChanged() asks, and
 * WriteCache() plays the renewal of the class objects. A cache takes its time from m_Time, so
 * SetTime() has to come before WriteCache().
 */
#include <utime.h>

#include <filesystem>
#include <string>

#include "Kernel/FileObserver.h"
#include "Probe.h"
#include "Registrars.h"
#include "Support/Install.h"

namespace {

constexpr time_t kBuildTime = 1'700'000'000;

// Plays the part of the stores /c/a.hws and /c/b.hws, which both start out up to date.
class ChangedDictionary : public testing::Test {
protected:
    ChangedDictionary() {
        InstallDictionary(m_Root, "probe_v1", "probedd.out");
        SetTime(kBuildTime);
        for (const char store : {'a', 'b'}) {
            EXPECT_FALSE(IsChanged(store));
            WriteCache(store, 5, 6);
        }
    }

    void SetTime(time_t time) {
        const utimbuf times{time, time};
        // A failure returns at once, so m_Time keeps the time that the file really has.
        ASSERT_EQ(utime(m_Root.HostPath(kProbePath).c_str(), &times), 0);
        m_Time = time;
    }

    void Swap(const char* target, time_t time) {
        InstallModule(m_Root, target, "probedd.out");
        SetTime(time);
    }

    void WriteCache(char store, int firstObject, int secondObject) {
        constexpr uint64_t kSecondsFrom1601To1970 = 11'644'473'600;
        // Counts units of 100 ns since 1601 and is stored as two 32-bit halves. For kBuildTime it
        // is 133'444'736'000'000'000, written as high 31'070'023 and low 3'329'032'192.
        const uint64_t ticks = (m_Time + kSecondsFrom1601To1970) * 10'000'000;
        const auto classKey = [](int neoID, int object) {
            return "neo" + std::to_string(neoID) + " = \"" + kProbeIDText + ",20," + std::to_string(object) + "\"\n";
        };
        m_Root.Write(std::string("/c/") + store + ".hwd",
                     std::string("[") + kProbeIDText + "]\nHighCreatedTime = " + std::to_string(ticks >> 32) +
                         "\nLowCreatedTime = " + std::to_string(ticks & UINT32_MAX) + "\nVersion = \"0.0.0.0\"\n" +
                         classKey(900, firstObject) + classKey(901, secondObject));
        // Announces the new cache; the file alone is only half of a renewal.
        EXPECT_EQ(TryQuery<IhwsPharlapRegistrarEx>(DefaultRegistrar().get())->OnClassCacheRefreshed(), S_OK);
    }

    static bool IsChanged(char store) {
        Ref<IhwsRegistrar> registrar;
        EXPECT_EQ(hwsGetNamedRegistrar((u"/c/" + std::u16string(1, store) + u".hws").c_str(), registrar.put()), S_OK);
        return Components(registrar, hwsDictionaryComponent).at(0)->dictionary.state == hwsDictionaryChanged;
    }

    TargetRoot m_Root;
    time_t m_Time = 0;
};

TEST_F(ChangedDictionary, EachStoreSeesAnotherBuildWhateverItsTime) {
    int object = 10;
    // The three swaps are another build with the same time, then an older and a newer time, so a
    // test for a later time alone would miss two of them.
    for (const auto& [target, time] : {std::pair("probe_v1_rebuilt", kBuildTime), std::pair("probe_v1", kBuildTime - 1),
                                       std::pair("probe_v1", kBuildTime + 1)}) {
        Swap(target, time);
        for (const char store : {'a', 'b'}) {
            EXPECT_TRUE(IsChanged(store));
            EXPECT_TRUE(IsChanged(store)) << "asking must not use the change up";
            WriteCache(store, object, object + 1);
            EXPECT_FALSE(IsChanged(store));
        }
        // Each round needs object numbers not used before, because a class whose number stays the
        // same does not count as renewed.
        object += 2;
    }
}

TEST_F(ChangedDictionary, LastsUntilEveryClassObjectIsRenewed) {
    Swap("probe_v1_rebuilt", kBuildTime);
    EXPECT_TRUE(IsChanged('a'));
    // The cache began with 5 and 6. In the first pair 6 is still the old object, and a 0 in the
    // others means no object yet, so the change must last until both are new, as with 8 and 9.
    for (const auto& [first, second] : {std::pair(7, 6), std::pair(0, 0), std::pair(8, 0)}) {
        WriteCache('a', first, second);
        EXPECT_TRUE(IsChanged('a')) << first << "," << second;
    }
    WriteCache('a', 8, 9);
    EXPECT_FALSE(IsChanged('a'));
}

TEST_F(ChangedDictionary, WithoutNotesTheCachedTimeDecides) {
    std::filesystem::remove(m_Root.HostPath("/c/a.hwm"));
    EXPECT_FALSE(IsChanged('a'));

    // Removed again in case the question above made new notes, which would then decide instead of
    // the time.
    std::filesystem::remove(m_Root.HostPath("/c/a.hwm"));
    SetTime(kBuildTime + 1);
    EXPECT_TRUE(IsChanged('a'));
    // The cached time now matches the file, but without class objects the change is still not
    // over.
    WriteCache('a', 0, 0);
    EXPECT_TRUE(IsChanged('a'));
}

// Counts, and refuses, whatever would change the disk.
struct FullDisk : FileObserver {
    FullDisk() { fileSetObserver(this); }
    // Unhooks the observer before it is destroyed, so that no later file call reaches a dead
    // object.
    ~FullDisk() override { fileSetObserver(nullptr); }

    FileVerdict Before(const FileCall& call) override {
        if (call.operation == FileOperation::Open || call.operation == FileOperation::Read) return FileVerdict::Pass();
        ++refused;
        return FileVerdict::Fail(ENOSPC);
    }

    int refused = 0;
};

TEST_F(ChangedDictionary, ANormalStartWritesNothingAndAFullDiskHidesNothing) {
    FullDisk disk;
    // The 0 is no change here, unlike after a swap, because the module is still the same build.
    WriteCache('a', 5, 0);  // Class objects are made as they are needed.
    EXPECT_FALSE(IsChanged('a'));
    EXPECT_EQ(disk.refused, 0);

    Swap("probe_v1_rebuilt", kBuildTime);
    EXPECT_TRUE(IsChanged('a'));
    // Asked twice because the change cannot be noted on the full disk, and the answer must not
    // depend on that note.
    EXPECT_TRUE(IsChanged('a'));
    // Shows that a write was really tried and refused, without which the two answers above would
    // prove nothing about a full disk.
    EXPECT_GT(disk.refused, 0);
}

}  // namespace
