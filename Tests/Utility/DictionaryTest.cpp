#include "hws/Dictionary.h"

#include <map>

#include "RackDictionary.h"
#include "Registrars.h"
#include "Support/TargetRoot.h"
#include "zo/bsl/osdep/SharedLibrary.h"

namespace {

constexpr uint8_t kBytes[] = {1, 2, 3};
constexpr const char16_t* kNames[] = {u"a", u"b"};
static_assert(_hwsConstant(kBytes).Suits(SamplerBlobTag) && _hwsConstant(kBytes).blob.count == 3);
static_assert(_hwsConstant(kNames).Suits(SamplerStringArrayTag) && !_hwsConstant(kNames).Suits(SamplerBlobTag));
static_assert(_hwsConstant(u"a").Suits(SamplerStringTag) && _hwsConstant(HwManagedID).Suits(HwExpertIDTag));
static_assert(_hwsConstant(1u).Suits(SamplerU32Tag) && !_hwsConstant(1).Suits(SamplerU32Tag));

TEST(StagedDictionaries, AreRegisteredAndFormOneTree) {
    const TargetRoot root(TargetRoot::kStaged);
    const Ref<IhwsRegistrar> registrar = DefaultRegistrar();

    std::map<int32_t, _GUID> classes;
    for (const auto& [id, entryPoint] :
         {std::pair(RigDictionaryID, "hwsGetDictionary_hw"), std::pair(RackDictionaryID, "hwsGetDictionary_rack")}) {
        ChwsCfgComponent component;
        ASSERT_EQ(registrar->GetComponent(id, component.put()), S_OK);
        zo::bsl::osdep::SharedLibrary module(zo::bsl::WString(component->modulePath), true, false);
        const _hwsDictionaryMetadata* metadata = nullptr;
        ASSERT_EQ(reinterpret_cast<hwsGetDictionaryProc>(module.getFunctionPointer(zo::bsl::String(entryPoint), false))(
                      &metadata),
                  S_OK);
        EXPECT_EQ(*metadata->id, id);
        EXPECT_EQ(metadata->schemaVersion, component->dictionary.schemaVersion);

        for (const _hwsClassRecord* const* next = metadata->classes; *next; ++next) {
            const _hwsClassRecord& record = **next;
            SCOPED_TRACE(record.name);
            EXPECT_TRUE(classes.emplace(record.neoID, *record.id).second);
            EXPECT_TRUE(record.base ? classes.at(record.base->neoID) == *record.base->id
                                    : *record.id == HwConfiguredID);
        }
    }
    EXPECT_EQ(classes.size(), 8u);
}

}  // namespace
