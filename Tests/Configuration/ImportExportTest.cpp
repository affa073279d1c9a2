#include <cerrno>
#include <filesystem>
#include <future>

#include "Configuration/ConfigurationFixture.h"
#include "Support/Boot.h"
#include "Support/ScopedFileObserver.h"
#include "Support/Signal.h"
#include "Values/Sequences.h"

namespace {

// A real store that can also export, by noting the ids, and import, by making up a module and a chassis.
class ExchangingStore final
    : public ConfigurationForwarder<
          ExchangingStore, Implements<IhwsConfiguration, IhwsFastStorage, IhwsStorageImport, IhwsStorageImport2>> {
public:
    explicit ExchangingStore(Ref<IhwsStorage> store) : m_Store(std::move(store)) {}

    IhwsStorage* InnerStorage() const { return m_Store.get(); }
    HRESULT WrapObject(IhwsObject* inner, IhwsObject** out) {
        *out = Ref<IhwsObject>(inner).detach();
        return S_OK;
    }

    HRESULT QueryInterface(const _GUID& id, void** out) override {
        return Succeeded(Implements::QueryInterface(id, out)) ? S_OK : m_Store->QueryInterface(id, out);
    }
    HRESULT Commit(uint32_t flags, IhwsError** error) override { return m_Store->Commit(flags, error); }
    HRESULT Revert() override { return m_Store->Revert(); }
    HRESULT RunResourceExperts(uint32_t, const _GUID*) override { return E_NOTIMPL; }
    HRESULT EnumObjects(IhwsQuery*, IhwsEnumObject**) override { return E_NOTIMPL; }
    using ConfigurationForwarder::EnumObjects;
    using ConfigurationForwarder::ImportFromFile;

    HRESULT ExportToFile(uint32_t count, const _GUID* ids, const char16_t*) override {
        exported.assign(ids, ids + count);
        return S_OK;
    }

    HRESULT ImportFromFile(const char16_t* path, IhwsEnumDictionaryDependency** dependencies,
                           IhwsEnumObject** objects) override {
        return ImportFromFile2(path, dependencies, objects);
    }
    HRESULT ImportFromLocalFile(const char16_t*, IhwsEnumDictionaryDependency**, IhwsEnumObject**) override {
        return E_NOTIMPL;
    }
    HRESULT ImportFromFile2(const char16_t*, IhwsEnumDictionaryDependency** dependencies,
                            IhwsEnumObject** objects) override {
        ChwsNeoEnumDependency::Records versions;
        versions.push_back({RigDictionaryID, 50, 50});
        versions.push_back({RackDictionaryID, 50, fileVersion});
        auto listed = MakeRef<ChwsNeoEnumDependency>();
        listed->Init(versions);
        *dependencies = listed.detach();

        const Ref<IhwsObject> module = NewObject(*m_Store, ModuleID);
        if (failsAfterTheFirst) return E_FAIL;
        const Ref<IhwsObject> chassis = NewObject(*m_Store, ChassisID);
        const std::vector imported{module.get(), chassis.get()};
        return HandOutNew<ChwsEnumObjectSequence<std::vector<IhwsObject*>>>(objects, imported);
    }

    std::vector<_GUID> exported;
    uint32_t fileVersion = 1;
    bool failsAfterTheFirst = false;

private:
    const Ref<IhwsStorage> m_Store;
};

class Exchange : public ConfigurationFixture {
protected:
    Exchange() {
        AddResourceExpert(1, ModuleID, {&IID_IhwsImportExportFilter});
        AddResourceExpert(2, ChassisID, {&IID_IhwsImportExportFilter, &IID_IhwsImportExportFilter2});
        AddResourceExpert(3, ChannelID);
        m_Store = MakeRef<ExchangingStore>(CreateStore());
        Start();
    }

    ExchangingStore& Store() { return static_cast<ExchangingStore&>(*m_Store); }
};

TEST_F(Exchange, ExportsOnlyWhatAFilterAccepts) {
    const _GUID ids[] = {CommitNew(ChannelID), CommitNew(ModuleID), CommitNew(ChassisID), CommitNew(SamplerID)};
    On(2, "Export", [](const ExpertCall&) { return S_FALSE; });

    // An expert without a filter refuses the first time that it is asked.
    EXPECT_EQ(m_Configuration->ExportToFile(4, ids, u"rig"), E_NOINTERFACE);
    EXPECT_THAT(Store().exported, IsEmpty());
    for (const uint32_t count : {4, 0}) {
        EXPECT_OK(m_Configuration->ExportToFile(count, ids, u"rig"));
        EXPECT_THAT(std::exchange(Store().exported, {}), ElementsAre(ids[1]));
    }

    On(1, "Export", [](const ExpertCall&) -> HRESULT { throw 1; });
    for (int attempt = 0; attempt < 2; ++attempt) EXPECT_EQ(m_Configuration->ExportToFile(4, ids, u"rig"), E_FAIL);
}

TEST_F(Exchange, ForgivesAnExpertThatThrowsWhenItsFilterIsAskedFor) {
    const _GUID module = IDOf(*New(ModuleID));
    On(1, "Initialize", [](const ExpertCall&) -> HRESULT { throw 1; });
    EXPECT_EQ(m_Configuration->ExportToFile(1, &module, u"rig"), E_FAIL);
    EXPECT_OK(Commit());
    EXPECT_THAT(Calls(), ElementsAre("1 Add"));
}

TEST_F(Exchange, AsksForAFilterAgainOnceTheModuleCouldBeRead) {
    const _GUID module = IDOf(*New(ModuleID));
    {
        const ScopedFileObserver disk([](const FileCall& call) {
            return std::filesystem::path(call.path).filename() == "scripted.out" ? FileVerdict::Fail(EIO)
                                                                                 : FileVerdict::Pass();
        });
        EXPECT_TRUE(Failed(m_Configuration->ExportToFile(1, &module, u"rig")));
    }
    EXPECT_OK(m_Configuration->ExportToFile(1, &module, u"rig"));
    EXPECT_THAT(Store().exported, ElementsAre(module));
    EXPECT_THAT(Calls(), ElementsAre("1 Export"));
}

TEST_F(Exchange, ChoosesTheImportFilterByTheFilesVersion) {
    const std::vector<std::string> expected[] = {{"2 Import2 0 1"}, {"1 Import", "2 Import"}, {}};
    for (uint32_t version = 0; version < 3; ++version) {
        Store().fileVersion = version;
        EXPECT_OK(m_Configuration->ImportFromFile(u"rig"));
        EXPECT_EQ(Calls(), expected[version]);
    }
    EXPECT_OK(m_Configuration->Revert());
    EXPECT_THAT(AllObjects(*m_Configuration), IsEmpty());
}

TEST_F(Exchange, ImportsAtomically) {
    Ref<IhwsChangeList> list;
    On(2, "Import", [](const ExpertCall&) { return E_INVALIDARG; });
    EXPECT_EQ(m_Configuration->ImportFromFile(true, u"rig", list.put()), E_INVALIDARG);
    EXPECT_THAT(AllObjects(*m_Configuration), IsEmpty());

    On(2, "Import", [](const ExpertCall& call) { return call.object->SetU32(ChassisSlotCountTag, 4); });
    ASSERT_OK(m_Configuration->ImportFromFile(false, u"/c/rigs/long-name.hwx", list.put()));
    EXPECT_THAT(Describe(*list), ElementsAre("7:/c/rigs/long-na:+", "7:/c/rigs/long-na:+", "7:/c/rigs/long-na:~"));
    EXPECT_OK(m_Configuration->Revert());
    EXPECT_EQ(AllObjects(*m_Configuration).size(), 2U);
}

TEST_F(Exchange, LeavesNothingOfAnImportThatTheStoreGaveUpOnButKeepsTheCallersChanges) {
    const _GUID own = IDOf(*New());
    Store().failsAfterTheFirst = true;
    Ref<IhwsChangeList> list;
    EXPECT_EQ(m_Configuration->ImportFromFile(true, u"rig", list.put()), E_FAIL);
    EXPECT_FALSE(list);
    EXPECT_EQ(Announced().size(), 1U);

    EXPECT_OK(Commit());
    Restart();
    EXPECT_THAT(AllObjects(*m_Configuration), ElementsAre(own));
}

// The chassis expert is made by an export whose Initialize writes, and so waits for an import that needs its filter.
class ExchangeWhileMaking : public ConfigurationFixture {
protected:
    ExchangeWhileMaking() {
        AddResourceExpert(1, ModuleID, {&IID_IhwsImportExportFilter});
        AddResourceExpert(2, ChassisID, {&IID_IhwsImportExportFilter});
    }
};

thread_local bool t_IsExporting = false;

TEST_F(ExchangeWhileMaking, AnAtomicImportDoesNotWaitForTheFilterOfAnExpertThatAnExportIsMaking) {
    RunBoot(
        [&] {
            const Ref<IhwsStorage> store = CreateStore();
            const _GUID chassis = IDOf(*NewObject(*store, ChassisID));
            ASSERT_OK(store->Commit(0, nullptr));  // without the experts, who are not made yet
            m_Store = MakeRef<ExchangingStore>(store);
            Start();

            Signal initialising;
            Signal importing;
            On(2, "Initialize", [&](const ExpertCall& call) {
                if (!t_IsExporting) return S_OK;
                initialising.Set();
                importing.Wait();
                ::CommitSampler(*call.configuration);
                return S_OK;
            });
            On(1, "Import", [&](const ExpertCall&) {
                importing.Set();
                return S_OK;
            });

            auto exporting = std::async(std::launch::async, [&] {
                t_IsExporting = true;
                return m_Configuration->ExportToFile(1, &chassis, u"rig");
            });
            initialising.Wait();
            Ref<IhwsChangeList> list;
            EXPECT_OK(m_Configuration->ImportFromFile(true, u"rig", list.put()));
            EXPECT_OK(exporting.get());
            EXPECT_THAT(static_cast<ExchangingStore&>(*m_Store).exported, ElementsAre(chassis));
            EXPECT_THAT(Calls(), testing::Contains("2 Import"));
            Stop();
        },
        std::chrono::seconds(30));
}

}  // namespace
