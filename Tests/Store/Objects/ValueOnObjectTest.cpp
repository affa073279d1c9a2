// Tagged values and texts, moved to and from the objects of a real store.
#include "ObjectFixture.h"
#include "Values/ObjectValue.h"
#include "Values/ValueText.h"

namespace {

using ValueOnObject = ObjectFixture;

constexpr _GUID kUnknownID{0x12345678, 0, 0, {}};

std::u16string TextOf(const Ref<IhwsObject>& object, uint32_t attribute) {
    Owned<char16_t> text;
    return Succeeded(GetAttributeValueAsText(object.get(), attribute, text.put())) ? text.get() : u"failed";
}

std::u16string TextOf(const _GUID& id) {
    return Owned<char16_t>(hwsGuidToString(&id)).get();
}

TEST_F(ValueOnObject, AnArrayWithATargetThatIsNotThereIsNotWritten) {
    const Ref<IhwsObject> object = New(SamplerID);
    ASSERT_OK(SetTargets(object, {object}));
    const auto write = [&](uint32_t count, const _hwsReference& reference) {
        const _hwsValue value = BorrowedValue(count, count == 1 ? &reference : nullptr);
        return hwsSetObjectValue(object.get(), SamplerReferenceArrayTag, &value);
    };

    EXPECT_EQ(write(1, MakeReference(kUnknownID)), HWS_E_OBJECT_NOT_FOUND);
    EXPECT_EQ(write(1, MakeReference(GUID_NULL)), E_INVALIDARG);
    EXPECT_EQ(write(hwsUnknownReferenceCount, {}), E_INVALIDARG);
    EXPECT_EQ(TargetsOf(*object), IDsOf({object}));
}

TEST_F(ValueOnObject, TheDowngradeFormFindsRemovedTargetsAndDropsMissingOnes) {
    const Ref<IhwsObject> object = New(SamplerID);
    const _GUID removed = IDOf(*New(ChannelID));
    Commit();
    ASSERT_OK(m_Store->RemoveObject(removed, nullptr));

    const ChwsValue single(MakeReference(removed));
    EXPECT_EQ(single.SetOnObject(object.get(), SamplerReferenceTag), HWS_E_OBJECT_NOT_FOUND);
    EXPECT_OK(single.SetOnObjectForDowngrade(object.get(), SamplerReferenceTag));

    const _hwsReference targets[] = {MakeReference(GUID_NULL), MakeReference(removed), MakeReference(kUnknownID),
                                     MakeReference(IDOf(*object))};
    const _hwsValue array = BorrowedValue(4, targets);
    EXPECT_OK(hwsSetObjectValueForDowngrade(object.get(), SamplerReferenceArrayTag, &array));

    const Values written = TakeModifications().after;
    EXPECT_EQ(written.at(SamplerReferenceTag), single);
    const _hwsReference kept[] = {targets[1], targets[3]};
    EXPECT_EQ(written.at(SamplerReferenceArrayTag), BorrowedValue(2, kept));
}

TEST_F(ValueOnObject, SingleValuesGoToTextAndBack) {
    const Ref<IhwsObject> object = New(SamplerID);
    const std::pair<uint32_t, std::u16string> cases[] = {
        {SamplerI32Tag, u"-12"},     {SamplerU32Tag, u"4000000000"},      {SamplerF64Tag, u"0.25"},
        {SamplerStringTag, u"text"}, {SamplerGuidTag, TextOf(SamplerID)},
    };
    for (const auto& [attribute, text] : cases) {
        EXPECT_OK(SetAttributeValueFromText(object.get(), attribute, text.c_str()));
        EXPECT_EQ(TextOf(object, attribute), text);
    }
    EXPECT_EQ(Read(object, SamplerU32Tag), ChwsValue(4000000000u));
    EXPECT_EQ(SetAttributeValueFromText(object.get(), SamplerReferenceTag, u""), E_FAIL);
    EXPECT_EQ(SetAttributeValueFromText(object.get(), DeviceNameTag, u""), HWS_E_ATTRIBUTE_NOT_FOUND);
}

TEST_F(ValueOnObject, ArraysAndReferencesHaveTextsToo) {
    const Ref<IhwsObject> preset = New(PresetID);
    EXPECT_EQ(TextOf(preset, SamplerI32ArrayTag), u"{-1,2,-3,4,-5}");
    EXPECT_EQ(TextOf(preset, SamplerF64ArrayTag), u"{0.5,1.5}");
    EXPECT_EQ(TextOf(preset, SamplerStringArrayTag), u"{a,,bc}");
    EXPECT_EQ(TextOf(preset, SamplerBlobTag), u"failed");

    const Ref<IhwsObject> object = New(SamplerID);
    EXPECT_EQ(TextOf(object, SamplerReferenceTag), TextOf(GUID_NULL));
    EXPECT_EQ(TextOf(object, SamplerReferenceArrayTag), u"{}");
    ASSERT_OK(SetTargets(object, {preset}));
    EXPECT_EQ(TextOf(object, SamplerReferenceArrayTag), u"{" + TextOf(IDOf(*preset)) + u"}");
}

}  // namespace
