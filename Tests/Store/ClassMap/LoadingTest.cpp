/*
 * Checks how a class map turns a GUID or a kit id into a class entry, and when it loads the
 * modules behind that entry and registers their classes with the kit. A test starts a map through
 * the fixture, looks a class up, and then inspects the entry, the list of loaded modules or the
 * kit's own registry. A module file spoilt after the start shows up at the lookup, while one
 * spoilt before it makes the start itself fail.
 */
#include <filesystem>

#include "ClassMapFixture.h"
#include "Kit/MetaClass.h"
#include "Kit/Persist.h"
#include "Support/ScopedFileObserver.h"

namespace {

class ClassLoading : public ClassMapFixture {
protected:
    // Leaves a current cache.
    ClassLoading() { Start(); }

    // Borrowed from the map that filled it last, so it may be read only while that map lives.
    ChwsNeoClassMap::XClassEntry* m_Entry = nullptr;
};

TEST_F(ClassLoading, LoadsAModuleAndThoseOfItsBasesOnlyWhenAClassIsUsed) {
    const auto map = Start();
    // With load false the entry is found from the map alone, and the list still holds just the
    // module that the start brought in.
    EXPECT_EQ(map->FindClass(LayerClassID(5), /*load=*/false, &m_Entry), S_OK);
    EXPECT_EQ(LoadedModules(), Names{"hw"});

    // Class 3 derives from class 2, whose module has to come in too, so one call adds both "lower"
    // and "middle".
    ASSERT_EQ(map->FindClass(LayerClassID(3), /*load=*/true, &m_Entry), S_OK);
    EXPECT_EQ(LoadedModules(), (Names{"hw", "lower", "middle"}));
    EXPECT_STREQ(m_Entry->record->name, "Child");

    const auto record = CNeoPersist::GetByClassID(LayerNeoID(3));
    ASSERT_TRUE(record);
    uint32_t inherited = 0;
    EXPECT_TRUE(record->getValue(LayerTag(0), inherited));
    EXPECT_EQ(inherited, 10U);

    _GUID classID{};
    _GUID baseID{};
    record->setStatus(kNeoStatusClassRecord);
    EXPECT_TRUE(record->getValue(HwClassIDTag, classID) && record->getValue(HwBaseClassIDTag, baseID));
    EXPECT_EQ(classID, LayerClassID(3));
    EXPECT_EQ(baseID, LayerClassID(2));
}

TEST_F(ClassLoading, AModuleStaysForAsLongAsAnyMapUsesIt) {
    auto first = Start();
    auto second = Start(u"/c/other.hws");
    // The second map is asked last, so m_Entry ends up pointing into it and can still be read
    // after the first map is gone.
    for (const auto* map : {&first, &second}) ASSERT_EQ((*map)->FindClass(LayerClassID(3), true, &m_Entry), S_OK);

    first.reset();
    EXPECT_STREQ(m_Entry->record->name, "Child");
    second.reset();
    EXPECT_EQ(LoadedModules(), Names{});
}

TEST_F(ClassLoading, UnknownIdsAreRefused) {
    const auto map = Start();
    ChwsNeoClassMap::XDictionaryEntry* dictionary = nullptr;
    // The count used as an index is one past the last class, since the indices start at 0.
    EXPECT_EQ(map->FindClass(LayerClassID(kLayerClassCount), true, &m_Entry), HWS_E_CLASS_NOT_FOUND);
    EXPECT_EQ(map->FindClassByNeoID(LayerNeoID(kLayerClassCount), true, &m_Entry), HWS_E_CLASS_NOT_FOUND);
    EXPECT_EQ(map->SetClassState(LayerNeoID(kLayerClassCount), 1), HWS_E_CLASS_NOT_FOUND);
    EXPECT_EQ(map->GetDictionary(LayerClassID(0), true, &dictionary), E_FAIL);
}

TEST_F(ClassLoading, AFaultyModuleOfABaseIsAFailureUntilItIsPutRight) {
    const auto map = Start();
    // The map already knows class 2 from its start, so the missing file is noticed only when the
    // class is to be loaded.
    std::filesystem::remove(m_Root.HostPath("/c/zo-rt/system/lowerdd.out"));
    EXPECT_EQ(map->FindClass(LayerClassID(2), true, &m_Entry), HWS_E_LIBRARY_NOT_FOUND);
    EXPECT_EQ(m_Entry, nullptr);

    // Now a file with the right name exists but holds another module, so it is the expected entry
    // point that is missing.
    InstallModule(m_Root, "layer_upper", "lowerdd.out");
    EXPECT_EQ(map->FindClassByNeoID(LayerNeoID(2), true, &m_Entry), HWS_E_ENTRY_POINT_NOT_FOUND);

    // The same map succeeds once the file is right, so neither earlier failure may be remembered.
    InstallModule(m_Root, "layer_lower", "lowerdd.out");
    EXPECT_EQ(map->FindClass(LayerClassID(2), true, &m_Entry), S_OK);
    EXPECT_TRUE(CNeoMetaClass::FindByID(LayerNeoID(2))->isKindOf(HwConfiguredNeoID));
}

TEST_F(ClassLoading, GivesTheKitAgainWhatSomebodyElseUnregistered) {
    const auto map = Start();
    ASSERT_EQ(map->FindClass(LayerClassID(5), true, &m_Entry), S_OK);
    for (const int32_t lost : {HwConfiguredNeoID, LayerNeoID(0), LayerNeoID(5)}) {
        // The module is already loaded by now, so the next lookup has to restore the registration
        // without a fresh load to trigger it. The isKindOf check needs the whole chain up to the
        // root class.
        CNeoMetaClass::Unregister(lost);
        ASSERT_EQ(map->FindClass(LayerClassID(5), true, &m_Entry), S_OK);
        EXPECT_TRUE(CNeoMetaClass::FindByID(LayerNeoID(5))->isKindOf(HwConfiguredNeoID));
    }
}

// A map made from the modules alone has the same check as one read from the cache: of two modules that claim one kit
// id, the later is left out, so that no GUID leads to another dictionary's class.
TEST_F(ClassLoading, OfTwoModulesThatClaimOneKitIdTheLaterIsLeftOut) {
    InstallDictionary(m_Root, "layer_clash", "clashdd.out");
    // The order matters: the first pass deletes the cache and its start writes a new one, which
    // the second pass then reads.
    for (const bool fromModules : {true, false}) {
        SCOPED_TRACE(fromModules ? "from the modules" : "from the cache");
        if (fromModules) std::filesystem::remove(m_Root.HostPath(kCache));
        const auto map = Start();
        EXPECT_EQ(map->FindClass(LayerClassID(40), /*load=*/false, &m_Entry), HWS_E_CLASS_NOT_FOUND);
        ASSERT_EQ(map->FindClass(LayerClassID(0), /*load=*/true, &m_Entry), S_OK);
        // The id is followed in both directions, from GUID to kit id and back, so a mix-up in
        // either index would show.
        EXPECT_EQ(m_Entry->neoID, LayerNeoID(0));
        ASSERT_EQ(map->FindClassByNeoID(LayerNeoID(0), /*load=*/true, &m_Entry), S_OK);
        EXPECT_EQ(m_Entry->id, LayerClassID(0));
        EXPECT_STREQ(m_Entry->record->name, "Parent");
    }
}

// One that the disk fails to deliver when it is first needed, long after the start, may well be sound: it is no missing
// or broken module, and the next use tries again.
TEST_F(ClassLoading, AModuleThatTheDiskFailsToDeliverIsALoadFaultAndIsTriedAgain) {
    const auto map = Start();
    {
        // Fails just the reads of this one module with EIO; the enclosing braces end the observer
        // before the second attempt.
        const ScopedFileObserver broken([](const FileCall& call) {
            const bool readsModule =
                call.operation == FileOperation::Read && call.path.find("lowerdd.out") != std::string::npos;
            return readsModule ? FileVerdict::Fail(EIO) : FileVerdict::Pass();
        });
        EXPECT_EQ(map->FindClass(LayerClassID(1), /*load=*/true, &m_Entry), HWS_E_STORAGE_OPEN_FAILED);
    }
    ASSERT_EQ(map->FindClass(LayerClassID(1), /*load=*/true, &m_Entry), S_OK);
    EXPECT_STREQ(m_Entry->record->name, "Child");
}

TEST_F(ClassLoading, AClassWhoseBaseNoModuleDefinesFailsTheStart) {
    // The cache left by the constructor was made while this module existed, and it must not hide
    // that the module is gone.
    std::filesystem::remove(m_Root.HostPath("/c/zo-rt/system/lowerdd.out"));
    ChwsNeoClassMap map;
    EXPECT_EQ(Initialize(map), E_FAIL);
    EXPECT_TRUE(map.GetClassEntries().empty());
}

TEST_F(ClassLoading, ACoreModuleThatDoesNotLoadFailsTheStart) {
    std::string core = m_Root.Read("/c/zo-rt/system/hwdd.out");
    // One changed byte keeps the length of the file but spoils its beginning.
    core[0] = 'x';
    std::filesystem::remove(m_Root.HostPath("/c/zo-rt/system/hwdd.out"));
    m_Root.Write("/c/zo-rt/system/hwdd.out", core);

    ChwsNeoClassMap map;
    EXPECT_LT(Initialize(map), 0);
}

// The id comes first: the rig's id gives "hw" although the name is "Core". Next comes the
// registered name in lower case, and last the file name, which loses a "dd.out" ending in either
// case. AddOnDD.out thus gives "addon", while Plain.out has no such ending and keeps its
// extension.
TEST(EntryPointName, FollowsFromTheIdTheRegisteredNameOrThePath) {
    const auto name = [](const _GUID& id, const char16_t* registered, const char16_t* path) {
        return InstalledDictionary{id, path, 1, registered}.GetEntryPointName();
    };
    EXPECT_EQ(name(RigDictionaryID, u"Core", u"/c/coredd.out"), "hwsGetDictionary_hw");
    EXPECT_EQ(name(GUID_NULL, u"Foo", u"/c/bardd.out"), "hwsGetDictionary_foo");
    EXPECT_EQ(name(GUID_NULL, u"", u"/c/odd/AddOnDD.out"), "hwsGetDictionary_addon");
    EXPECT_EQ(name(GUID_NULL, u"", u"Plain.out"), "hwsGetDictionary_plain.out");
}

}  // namespace
