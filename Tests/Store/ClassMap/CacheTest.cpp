/*
 * Checks that a class map can start from the cache file beside its store, and that a missing,
 * damaged or outdated cache costs no class. The fixture's first start gives the reference: the
 * description of all classes and the text of the cache. The tests then change the file, a module
 * or the result of file calls, start a new map and compare it with that reference. The loaded
 * modules tell where the classes came from: if only "hw" is loaded, the cache has served alone.
 */
#include <cerrno>
#include <filesystem>

#include "ClassMapFixture.h"
#include "Kernel/Files.h"
#include "Servers/in/Neo/hwsNeoClassMap/CacheFile.h"
#include "Support/ScopedFileObserver.h"

namespace {

using testing::ContainsRegex;

class ClassCache : public ClassMapFixture {
protected:
    // The first start in a fresh root finds no cache and writes one. It is read before any class
    // object is saved, so the last number of the class entries is still 0.
    ClassCache() {
        const auto map = Start();
        m_Classes = Describe(*map);
        m_Text = m_Root.Read(kCache);
    }

    // Starts as a store does, which renews the class objects of changed classes.
    std::string StartAndRenew() {
        const auto map = Start();
        for (const auto& [neoID, entry] : map->GetClassEntries()) {
            // The counter goes on across the starts of a test, so no id is given out twice.
            if (entry->changed) map->SetClassState(neoID, ++m_LastObjectID);
        }
        // Without saving, the next start would find the same classes changed again.
        map->SaveCache();
        return Describe(*map);
    }

    // Every start has all classes. The registrar may ask for one more renewal before the cache serves alone again.
    void ExpectRecoveryFrom(const std::string& damaged) {
        SCOPED_TRACE(damaged);
        const ScopedFileObserver noSyncs(SkipSyncs);
        m_Root.Write(kCache, damaged);
        // An ASSERT only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
        // at the first damage that is not repaired.
        ASSERT_EQ(StartAndRenew(), m_Classes);
        ASSERT_EQ(StartAndRenew(), m_Classes);

        // By the third start the cache must have been repaired, so no dictionary but the core is
        // loaded.
        const auto map = Start();
        ASSERT_EQ(Describe(*map), m_Classes);
        ASSERT_EQ(LoadedModules(), Names{"hw"});
    }

    std::string Replaced(const std::string& from, const std::string& to) const {
        // Replaces the first occurrence only. If the text to replace does not occur, find()
        // returns npos and replace() throws, so a pattern that no longer fits cannot pass as a
        // harmless damage.
        return std::string(m_Text).replace(m_Text.find(from), from.size(), to);
    }

    std::string WithoutChecks() const {
        std::string text = m_Text;
        // Each pass erases from "Check" up to the "High" of the next key, which is just the
        // check's line. The search can begin at 0 every time because the erased ones are gone.
        for (size_t at = 0; (at = text.find("Check")) != std::string::npos;) text.erase(at, text.find("High", at) - at);
        return text;
    }

    std::string m_Classes;
    std::string m_Text;
    int32_t m_LastObjectID = 0;
};

TEST_F(ClassCache, HasASectionForEachDictionary) {
    // The middle layer has the classes with index 2 and 3, so their ids are 997 + 2 = 999 and 997
    // + 3 = 1000. Each entry names the class's GUID, the id of its base and its class object id:
    // 1000 derives from 999, and 999 from 998 in the layer below. Keys are in the order of text,
    // which puts neo1000 before neo999.
    EXPECT_THAT(m_Text, ContainsRegex("\\[\\{7A000001-1111-4222-8301-020304050607\\}\\]\n"
                                      "Check = [0-9a-f]{32}\n"
                                      "HighCreatedTime = [0-9]+\n"
                                      "LowCreatedTime = [0-9]+\n"
                                      "Path = \"/c/zo-rt/system/middledd.out\"\n"
                                      "Version = \"0.0.0.0\"\n"
                                      "neo1000 = \"\\{7B000003-1111-4222-8301-020304050607\\},999,0\"\n"
                                      "neo999 = \"\\{7B000002-1111-4222-8301-020304050607\\},998,0\"\n"));
}

TEST_F(ClassCache, ASignatureReadsBackAsItWasWritten) {
    // Does not save on closing, so the signature written below stays in memory.
    ChwsIniMgr cache(kCache, /*noLoad=*/false, nullptr, /*saveOnClose=*/false);
    const char* const section = "{7A000001-1111-4222-8301-020304050607}";
    EXPECT_EQ(ReadFileSignature(cache, section).time, GetFileSignature(u"/c/zo-rt/system/middledd.out").time);

    // The time is stored as two halves. Here both 0xFFFFFFFE and 0x80000001 have their top bit
    // set, so a detour through a signed number would change the result.
    WriteFileSignature(cache, section, {0xFFFFFFFE80000001, {1, 20, 0, 4}});
    const FileSignature read = ReadFileSignature(cache, section);
    EXPECT_EQ(read.time, 0xFFFFFFFE80000001);
    EXPECT_THAT(read.version, testing::ElementsAre(1, 20, 0, 4));
}

TEST_F(ClassCache, ACurrentOneIsOnlyRead) {
    // Declared before the observer, so its destruction is not watched.
    ChwsNeoClassMap map;
    const ScopedFileObserver observer([](const FileCall& call) {
        const bool reads = call.operation == FileOperation::Read ||
                           (call.operation == FileOperation::Open && (call.flags & O_ACCMODE) == O_RDONLY);
        EXPECT_TRUE(reads) << call.path;
        return FileVerdict::Pass();
    });
    ASSERT_EQ(Initialize(map), S_OK);
    // The id is 0 already, so this changes nothing and SaveCache has no reason to write.
    map.SetClassState(LayerNeoID(0), 0);
    map.SaveCache();
    EXPECT_EQ(Describe(map), m_Classes);
}

TEST_F(ClassCache, AMissingOrCutOneLosesNoClass) {
    std::filesystem::remove(m_Root.HostPath(kCache));
    EXPECT_EQ(Describe(*Start()), m_Classes);

    // At each line's end, and inside each line.
    for (const std::string& text : {m_Text, WithoutChecks()}) {
        for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', end + 1)) {
            ASSERT_NO_FATAL_FAILURE(ExpectRecoveryFrom(text.substr(0, end + 1)));
            // Drops the line's end and the four characters before it, which leaves the last line
            // incomplete.
            ASSERT_NO_FATAL_FAILURE(ExpectRecoveryFrom(text.substr(0, end - 4)));
        }
    }
}

TEST_F(ClassCache, OneWithoutChecksServesForAllButItsLastSection) {
    m_Root.Write(kCache, WithoutChecks());
    // An offline start uses this prepared cache, so both kinds of start meet a text without
    // checks.
    m_Root.Write("/c/zo-rt/system/offlineCache.hwc", WithoutChecks());
    for (const bool offline : {false, true}) {
        const auto map = Start(offline ? u"/c/zo-rt/system/plan.hws" : kStore, offline);
        EXPECT_EQ(Describe(*map), m_Classes);
        // The section of the upper dictionary is the last, and the file might have been cut within
        // it, so that module may be loaded. The lower and middle ones must come from the cache.
        EXPECT_THAT(LoadedModules(), testing::IsSubsetOf({"hw", "upper"}));
    }
}

TEST_F(ClassCache, AGarbledOneLosesNoClass) {
    // Each pair is a text in the cache and what replaces it. The leaf is index 5, so its id is 997
    // + 5 = 1002. Changing the base 998 to 1000 makes a cycle, because 1000 derives from 999,
    // whose base it then is. The last key needs an explicit length because of the zero in it, and
    // its literal is split because the 9 would otherwise be read as part of the hex escape.
    const std::pair<std::string, std::string> kDamage[] = {
        {"neo1002", "neo1003"},              // a leaf's kit id
        {"neo1002", "nep1002"},              // a key that is passed over
        {"{7B000005", "{7B000006"},          // a class's GUID
        {"{7B000005", "{7B00000?"},          // no GUID at all
        {",1001,", ",998,"},                 // another base
        {",998,", ",1000,"},                 // a cycle of bases
        {",1001,0", ",1001"},                // one comma
        {",1001,0", ",1001,99999999999"},    // a number out of range
        {"[{7A000002", "[{7A000001"},        // a section that replaces another
        {"[{7A000002", "({7A000002"},        // a malformed line
        {"Check", "Chuck"},                  // nothing to check against
        {"neo999", std::string(5000, 'n')},  // a key too long
        {"neo999", std::string("n\0\xFF"
                               "9",
                               4)}  // no text
    };
    for (const auto& [from, to] : kDamage) ASSERT_NO_FATAL_FAILURE(ExpectRecoveryFrom(Replaced(from, to)));
}

TEST_F(ClassCache, KeepsClassObjectIdsOnceTheyAreSaved) {
    {
        const auto map = Start();
        map->SetClassState(LayerNeoID(1), 41);
        {
            // Writing fails as on a full disk, which must leave the old cache file whole.
            const ScopedFileObserver full([](const FileCall& call) {
                return call.operation == FileOperation::Write ? FileVerdict::Fail(ENOSPC) : FileVerdict::Pass();
            });
            map->SaveCache();
        }
        EXPECT_EQ(m_Root.Read(kCache), m_Text);

        // The failed attempt must not have forgotten the change, so saving again writes the id 41.
        map->SaveCache();
        // Set after the last save. The map does not save when it is destroyed, so the next start
        // finds 0 for this class.
        map->SetClassState(LayerNeoID(2), 42);
    }
    const auto map = Start();
    EXPECT_EQ(Entry(*map, 1).classObjectID, 41);
    EXPECT_EQ(Entry(*map, 2).classObjectID, 0);
    EXPECT_EQ(LoadedModules(), Names{"hw"});
}

TEST_F(ClassCache, AChangedModuleMarksItsClassesUntilTheirClassObjectsAreSaved) {
    const auto module = m_Root.HostPath("/c/zo-rt/system/middledd.out");
    // Sets the time back, not forward: a signature that differs counts as a change, even if the
    // module looks older.
    std::filesystem::last_write_time(module, std::filesystem::last_write_time(module) - std::chrono::hours(1));
    for (int start = 0; start < 2; ++start) {
        const auto map = Start();
        // Only the classes of the middle dictionary, index 2 and 3, are marked, not those of the
        // layers built on it.
        for (int32_t i = 0; i < kLayerClassCount; ++i) EXPECT_EQ(Entry(*map, i).changed, i == 2 || i == 3) << i;
        // The first pass ends without saving class objects, so the second must still find the
        // classes changed.
        if (start == 0) continue;

        map->SetClassState(LayerNeoID(2), 7);
        map->SetClassState(LayerNeoID(3), 8);
        map->SaveCache();
    }
    EXPECT_FALSE(Entry(*Start(), 2).changed);
}

TEST_F(ClassCache, OneThatCannotBeReadFailsTheStart) {
    // Outlives the failure, so that the same map can be initialized again after it.
    ChwsNeoClassMap map;
    {
        const ScopedFileObserver broken([](const FileCall& call) {
            const bool readsCache =
                call.operation == FileOperation::Read && call.path.find(".hwd") != std::string::npos;
            return readsCache ? FileVerdict::Fail(EIO) : FileVerdict::Pass();
        });
        EXPECT_EQ(Initialize(map), HWS_E_INI_PARSE_FAILED);
    }
    EXPECT_EQ(Initialize(map), S_OK);
}

TEST_F(ClassCache, StoresWhoseCachesOrLocksCollideDoNotWaitForEachOther) {
    std::filesystem::create_directory(m_Root.HostPath("/c/a.b"));
    // The first pair would share the cache /c/x.hwd. The second would share /c/a.hwd if the dot in
    // the folder's name were taken for an extension. The third has different files but one lock
    // name, as slashes and dots are left out of it: /c/a.b/y.hwd and /c/aby.hwd both give CABYHWD.
    const std::pair<const char16_t*, const char16_t*> kPairs[] = {
        {u"/c/x.hws", u"/c/x.db"}, {u"/c/a.b/one", u"/c/a.b/two"}, {u"/c/a.b/y.hws", u"/c/aby.hws"}};
    for (const auto& [one, other] : kPairs) {
        for (const bool offline : {false, true}) {
            const auto first = Start(one, offline);
            // The first map is still alive, and both are on one thread, so waiting for its lock
            // would never end.
            const auto second = Start(other, offline);
            EXPECT_EQ(Describe(*second), m_Classes);
            EXPECT_EQ(second->SetClassState(LayerNeoID(0), 5), S_OK);
            second->SaveCache();
        }
    }
    // A dot in a folder's name is no extension, for the cache nor for the registrar's notes beside it.
    for (const char* extension : {".hwd", ".hwm"}) {
        EXPECT_TRUE(m_Root.Exists(std::string("/c/a.b/one") + extension)) << extension;
        EXPECT_FALSE(m_Root.Exists(std::string("/c/a") + extension)) << extension;
    }
}

// Whatever its name, a file that begins as a store file does is the user's data.
TEST_F(ClassCache, NeverWritesOverAFileThatHoldsAStore) {
    // The length is given because the text contains zeros, at the first of which the string would
    // otherwise end.
    const std::string store = std::string("\1\0\0\0hwsstore", 12) + std::string(600, '\0');
    for (const char* path : {"/c/odd.hwd", "/c/zo-rt/system/plan.hwd"}) {
        SCOPED_TRACE(path);
        m_Root.Write(path, store);
        // Both stores are started in each pass, so the file at either path is met by the store
        // whose cache name it has.
        EXPECT_EQ(Describe(*Start(u"/c/zo-rt/system/plan.hws")), m_Classes);
        EXPECT_EQ(Describe(*Start(u"/c/odd.hws")), m_Classes);
        EXPECT_EQ(m_Root.Read(path), store);
    }
}

TEST_F(ClassCache, AnOfflineStoreStartsFromThePreparedOneOrElseFromTheModules) {
    const char16_t* const store = u"/c/zo-rt/system/plan.hws";
    {
        const auto map = Start(store, /*offline=*/true);
        EXPECT_EQ(Describe(*map), m_Classes);
        // No prepared cache exists yet, so the core and all three layers have to be loaded.
        EXPECT_EQ(LoadedModules().size(), 4U);
    }
    EXPECT_EQ(m_Root.Read("/c/zo-rt/system/plan.hwd"), m_Text);

    // The 77 is a class object id in the entry of the leaf, put there to show whether it gets into
    // the new map.
    m_Root.Write("/c/zo-rt/system/offlineCache.hwc", Replaced(",1001,0", ",1001,77"));
    const auto map = Start(store, /*offline=*/true);
    EXPECT_EQ(Describe(*map), m_Classes);
    EXPECT_EQ(LoadedModules(), Names{"hw"});
    // Classes may be taken from the prepared cache, but not its class object ids.
    EXPECT_EQ(Entry(*map, 5).classObjectID, 0);
}

}  // namespace
