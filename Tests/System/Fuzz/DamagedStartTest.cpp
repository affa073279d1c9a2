// Starts on files that their parsers accept, but whose contents contradict the modules or one another. Each start is a
// boot of its own, with a time-out and, where the address checks leave room for it, a bound on its memory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "Servers/in/Neo/hwsNeoClassMap/CacheFile.h"
#include "Store/Storage/Family.h"
#include "Support/Boot.h"
#include "Support/ScopedFileObserver.h"
#include "System/Fuzz/FuzzTarget.h"
#include "System/Fuzz/SampleRoot.h"

namespace {

constexpr const char* kCachePath = "/c/zo-rt/system/config3.hwd";
constexpr const char* kNotesPath = "/c/zo-rt/system/config3.hwm";
constexpr const char* kRegistryPath = "/c/zo-rt/system/hws.hwr";

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HWS_SANITIZED_BOOT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HWS_SANITIZED_BOOT 1
#endif
#endif

// A start that runs away with memory fails instead of taking the machine with it. The sanitizers reserve far more
// address space than this, so under them only the time-out holds.
void LimitMemory([[maybe_unused]] rlim_t addressSpace = rlim_t{2} << 30) {
#ifndef HWS_SANITIZED_BOOT
    const rlimit limit{addressSpace, addressSpace};
    setrlimit(RLIMIT_AS, &limit);
#endif
}

// The family dictionary's classes as its module defines them.
std::vector<CachedClass> FamilyClasses() {
    return {{kParentID, 700, HwConfiguredNeoID}, {kChildID, 701, HwConfiguredNeoID}, {kRefuserID, 702, 700}};
}

std::string Section(const _GUID& dictionaryID) {
    const Owned<char16_t> text(hwsGuidToString(&dictionaryID));
    const std::u16string_view wide(text.get());
    return '[' + std::string(wide.begin(), wide.end()) + ']';
}

// The text from a section's header up to the next one.
std::string_view SectionText(std::string_view cache, const _GUID& dictionaryID) {
    const size_t begin = cache.find(Section(dictionaryID));
    return cache.substr(begin, cache.find('[', begin + 1) - begin);
}

std::string Without(std::string text, std::string_view part) {
    return text.erase(text.find(part), part.size());
}

std::string WithoutCheck(const std::string& cache, const _GUID& dictionaryID) {
    const std::string_view section = SectionText(cache, dictionaryID);
    const size_t check = section.find("Check");
    return Without(cache, section.substr(check, section.find('\n', check) + 1 - check));
}

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    return text.replace(text.find(from), from.size(), to);
}

class DamagedStart : public testing::Test {
protected:
    using Edit = std::function<void()>;

    // Each boot must find every class and object that the store held, the first on the damaged files and the next on
    // what the first left.
    void ExpectRecovery(const Edit& damage, rlim_t addressSpace = rlim_t{2} << 30) {
        m_Root.Restore();
        damage();
        for (int boot = 0; boot < 2; ++boot) {
            RunBoot([&] {
                LimitMemory(addressSpace);
                ExpectSame(Dump(*OpenStore()), m_Root.SampleDump(), "a start on damaged files loses nothing");
            });
        }
    }

    void ExpectRecoveryFromCache(const std::string& cache) {
        ExpectRecovery([&] { m_Root.Write(kCachePath, cache); });
    }

    // A section with a sound Check, such as a cache made by another build of the module would have.
    void SignFamily(const std::vector<CachedClass>& classes, const _GUID& dictionaryID = kFamilyDictionaryID) {
        CacheFile cache(kDefaultStoreURL, /*offline=*/false);
        cache.Write({dictionaryID, u"/c/zo-rt/system/familydd.out", 1}, classes);
        cache.Save();
    }

    SampleRoot m_Root;
    const std::string m_Cache = m_Root.Read(kCachePath);
};

TEST_F(DamagedStart, AClassWithoutIdIsNoRoot) {
    const std::string unchecked = WithoutCheck(m_Cache, kFamilyDictionaryID);
    ExpectRecoveryFromCache(Replaced(unchecked, "neo701 =", "neo0 ="));
}

TEST_F(DamagedStart, AnUncheckedSectionThatContradictsItsModuleIsMadeAgain) {
    const std::string unchecked = WithoutCheck(m_Cache, kFamilyDictionaryID);
    const std::pair<std::string, std::string> kDamage[] = {
        {"neo700 = \"{46414D01", "neo716 = \"{46414D01"},  // a kit id with a bit flipped
        {"\"{46414D01", "\"{46414D11"},                    // a class's GUID
        {"\"{46414D02", "\"{46414D01"},                    // the GUID of another class of the section
        {"},20,", "},0,"},                                 // a base lost
    };
    for (const auto& [from, to] : kDamage) {
        SCOPED_TRACE(to);
        ASSERT_NO_FATAL_FAILURE(ExpectRecoveryFromCache(Replaced(unchecked, from, to)));
    }
}

TEST_F(DamagedStart, ACheckedSectionThatContradictsTheModulesIsMadeAgain) {
    const auto moved = [](std::vector<CachedClass> classes) {
        classes[0].neoID = 703;
        classes[2].baseNeoID = 703;
        return classes;
    };
    const auto extra = [](std::vector<CachedClass> classes, const CachedClass& added) {
        classes.push_back(added);
        return classes;
    };
    const auto twice = [](std::vector<CachedClass> classes) {
        classes[1].id = classes[0].id;
        return classes;
    };
    const std::vector<CachedClass> kDamage[] = {
        moved(FamilyClasses()),
        extra(FamilyClasses(), {{0x46414D09, 0, 0, {}}, 704, HwConfiguredNeoID}),  // a class the module lacks
        extra(FamilyClasses(), {{0x46414D09, 0, 0, {}}, HwConfiguredNeoID, 0}),    // a kit id of another section
        twice(FamilyClasses()),
    };
    for (const std::vector<CachedClass>& classes : kDamage) {
        ASSERT_NO_FATAL_FAILURE(ExpectRecovery([&] { SignFamily(classes); }));
    }
}

// A lookup of a class that no module has makes the map again from the modules. One that the disk fails to deliver
// then is a passing fault, which the lookup answers, and which must not cost the store the classes that it had.
TEST_F(DamagedStart, AModuleThatCouldNotBeReadWhileTheMapWasMadeAgainCostsNoClass) {
    RunBoot([&] {
        LimitMemory();
        const Ref<IhwsStorage> store = OpenStore();
        for (const _GUID& unknown : {_GUID{0x1234, 0, 0, {}}, _GUID{0x1235, 0, 0, {}}}) {
            const ScopedFileObserver disk([](const FileCall& call) {
                const bool isModule = call.path.find("/system/rackdd.out") != std::string::npos;
                return isModule ? FileVerdict::Fail(EIO) : FileVerdict::Pass();
            });
            Ref<IhwsClass> type;
            Expect(store->GetClass(unknown, type.put()) == HWS_E_STORAGE_OPEN_FAILED, "the lookup answers the fault");
        }
        ExpectSame(Dump(*store), m_Root.SampleDump(), "a passing fault costs no class");
        Ref<IhwsClass> type;
        Expect(store->GetClass(_GUID{0x1234, 0, 0, {}}, type.put()) == HWS_E_CLASS_NOT_FOUND, "then it is unknown");
    });
}

// A restored backup has its classes' objects checked against the cache's hints. One of them that is renewed then comes
// from a section that its module contradicts, so the map is made again under the check, which goes on with the new map.
TEST_F(DamagedStart, ARestoredBackupWithACacheThatContradictsItsModuleLosesNothing) {
    std::string cache = Replaced(WithoutCheck(m_Cache, kFamilyDictionaryID), "\"{46414D01", "\"{46414D11");
    const size_t hint = cache.find('"', cache.find("neo701 = ") + 12);
    cache.insert(cache.rfind(',', hint) + 1, "9");  // another class object than the backup's
    ExpectRecovery([&] {
        m_Root.Write(kCachePath, cache);
        std::filesystem::rename(m_Root.HostPath(kDefaultStorePath),
                                m_Root.HostPath(std::string(kDefaultStorePath) + ".bak"));
    });
}

// A transaction under which the map is made again ends with the cache made again too, so that the next start does not
// find the same damage and make the map again once more.
TEST_F(DamagedStart, AMapMadeAgainInATransactionReachesTheCacheAsTheTransactionEnds) {
    const std::string damaged = Replaced(WithoutCheck(m_Cache, kFamilyDictionaryID), "\"{46414D01", "\"{46414D11");
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "a commit" : "a revert");
        m_Root.Restore();
        m_Root.Write(kCachePath, damaged);
        RunBoot([&] {
            const Ref<IhwsStorage> store = OpenStore();
            Ref<IhwsObject> sampler;
            Expect(Succeeded(store->CreateInstance(SamplerID, true, sampler.put())), "an object of a sound section");
            Ref<IhwsEnumID> classes;
            Expect(Succeeded(store->EnumClasses(nullptr, classes.put())), "the classes, the family's among them");
            Expect(Succeeded(commit ? store->Commit(0, nullptr) : store->Revert()), "the end of the transaction");
        });
        EXPECT_EQ(m_Root.Read(kCachePath).find("46414D11"), std::string::npos);
    }
}

TEST_F(DamagedStart, TheSectionThatStoodLastIsTheOneThatMayBeCut) {
    // A cache prepared elsewhere need not be in order. This one ends with the family's section, which lost a line.
    const std::string family(SectionText(WithoutCheck(m_Cache, kFamilyDictionaryID), kFamilyDictionaryID));
    const std::string cut = family.substr(0, family.rfind("neo702"));
    ExpectRecoveryFromCache(Without(m_Cache, SectionText(m_Cache, kFamilyDictionaryID)) + cut);
}

TEST_F(DamagedStart, KeysThatBelongToNothingAreDroppedInOnePass) {
    std::string strays;
    for (int key = 0; key < 200'000; ++key) strays += "x" + std::to_string(key) + " = 1\n";
    const std::string header = Section(kFamilyDictionaryID) + '\n';
    ExpectRecoveryFromCache(Replaced(m_Cache, header, header + strays));
    EXPECT_LT(m_Root.Read(kCachePath).size(), m_Cache.size() + 1000);
}

TEST_F(DamagedStart, TheRegistrarsNotesCanBeMadeAgain) {
    const std::string notes = m_Root.Read(kNotesPath);
    std::string many;
    for (int line = 0; line < 100'000; ++line) many += notes;
    const std::string kDamage[] = {"", notes.substr(0, notes.size() / 2), Replaced(notes, " ", "  x "), many};
    for (const std::string& damaged : kDamage) {
        ASSERT_NO_FATAL_FAILURE(ExpectRecovery([&] { m_Root.Write(kNotesPath, damaged); }));
    }
    ExpectRecovery([&] {
        std::filesystem::remove(m_Root.HostPath(kNotesPath));
        std::filesystem::create_directory(m_Root.HostPath(kNotesPath));
    });
}

// Files far larger than any set of modules makes are damage, which costs the start no more memory than a sound file.
TEST_F(DamagedStart, AHugeCacheOrNotesFileIsNotRead) {
    constexpr size_t kHuge = size_t{256} << 20;
    for (const char* path : {kCachePath, kNotesPath}) {
        SCOPED_TRACE(path);
        ASSERT_NO_FATAL_FAILURE(ExpectRecovery(
            [&] {
                std::string huge = m_Root.Read(path);
                while (huge.size() < kHuge) huge += huge;
                m_Root.Write(path, huge);
            },
            kHuge + kHuge / 2));
    }
}

// Until the registry lists a module again, its classes are unknown, but their objects stay as they are.
TEST_F(DamagedStart, ARegistryThatLeavesOutADictionaryCostsNoObject) {
    const std::string registry = m_Root.Read(kRegistryPath);
    const std::string kDamage[] = {Replaced(registry, "familydd.out", "missingdd.out"),
                                   Replaced(registry, "familydd.out", "kit.out"),
                                   Replaced(registry, "familydd.out", "Last")};
    for (const std::string& damaged : kDamage) {
        SCOPED_TRACE(damaged);
        m_Root.Restore();
        m_Root.Write(kRegistryPath, damaged);
        RunBoot([] {
            LimitMemory();
            Ref<IhwsStorage> store;
            Expect(Succeeded(hwsinOpenStorage(kDefaultStoreURL, 0, store.put())), "a start without a dictionary");
            Dump(*store);
        });
        m_Root.Write(kRegistryPath, registry);
        RunBoot([&] { ExpectSame(Dump(*OpenStore()), m_Root.SampleDump(), "the objects are back with the module"); });
    }
}

}  // namespace
