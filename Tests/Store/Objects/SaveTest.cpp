// What objects and classes write to a caller's stream.
#include "ObjectFixture.h"
#include "Support/MemoryStream.h"

namespace {

using testing::_;
using testing::StartsWith;

class Save : public ObjectFixture {
protected:
    static HRESULT SaveTo(MemoryOutputStream& stream, const Ref<IhwsObject>& object) {
        return TryQuery<IhwsPersistStream>(object.get())->Save(&stream);
    }

    // Reads what Save ends with: a count, and that many attributes in ascending order of their ids in the file.
    static Values ReadValues(MemoryInputStream& stream) {
        Values values;
        uint32_t count = 0;
        uint32_t lastTag = 0;
        EXPECT_OK(stream.ReadU32(&count));
        for (uint32_t attribute = 0; count > 0; --count) {
            EXPECT_OK(stream.ReadAttributeID(&attribute));
            EXPECT_OK(values[attribute].Read(&stream));
            EXPECT_LT(std::exchange(lastTag, hwsAttributeIDExternalToInternal(attribute)),
                      hwsAttributeIDExternalToInternal(attribute));
        }
        EXPECT_EQ(stream.BytesLeft(), 0u);
        return values;
    }

    // Checks the identity that a saved object begins with, and answers its values.
    static Values SavedValuesOf(const Ref<IhwsObject>& object) {
        MemoryOutputStream output;
        MemoryOutputStream head;
        const _GUID id = IDOf(*object);
        int32_t neoID = 0;
        EXPECT_OK(TryQuery<IhwsObjectWithNeoID>(object.get())->GetNeoID(&neoID));
        head.WriteU32(1);
        head.WriteGuid(&id);
        head.WriteGuid(&SamplerID);
        head.WriteI32(neoID);

        EXPECT_OK(SaveTo(output, object));
        const auto rest = output.Bytes().begin() + head.Bytes().size();
        EXPECT_EQ(std::vector(output.Bytes().begin(), rest), head.Bytes());
        MemoryInputStream input({rest, output.Bytes().end()});
        return ReadValues(input);
    }
};

TEST_F(Save, AnObjectWritesItsIdentityAndItsOwnValues) {
    const Ref<IhwsObject> object = New(SamplerID);
    Values expected = ValuesOf(object);
    const auto withIdentity = [&](Values values) {
        values[HwObjectIDTag] = ChwsValue(IDOf(*object));
        values[HwClassIDTag] = ChwsValue(SamplerID);
        return values;
    };
    EXPECT_EQ(SavedValuesOf(object), withIdentity(expected));

    expected = SampleValues(1);
    Assign(object, expected);
    Values saved = SavedValuesOf(object);
    EXPECT_EQ(saved.at(SamplerReferenceArrayTag).referenceArray.count, hwsUnknownReferenceCount);
    saved.erase(SamplerReferenceArrayTag);
    expected.erase(SamplerReferenceArrayTag);
    EXPECT_EQ(saved, withIdentity(expected));
}

TEST_F(Save, ATargetThatIsNotInMemoryIsWrittenAsUnknown) {
    const _GUID id = IDOf(*New(SamplerID));
    ASSERT_OK(Find(id)->SetReference(SamplerReferenceTag, New(ChannelID).get()));
    Commit();
    Reopen();
    EXPECT_EQ(GuidOf(SavedValuesOf(Find(id)).at(SamplerReferenceTag)), hwsUnknownReference);
}

TEST_F(Save, AClassWritesItsIdentityItsOwnAttributesAndAllValues) {
    MemoryOutputStream output;
    ASSERT_OK(SaveTo(output, Class(ChassisID)));

    MemoryInputStream input(output.Bytes());
    uint32_t word = 0;
    int32_t number = 0;
    _GUID id{};
    _GUID baseID{};
    Owned<char16_t> text;
    input.ReadU32(&word);
    input.ReadGuid(&id);
    input.ReadString(text.put());
    input.ReadGuid(&baseID);
    input.ReadI32(&number);
    for (input.ReadU32(&word); word > 0; --word) {
        uint32_t attribute = 0;
        input.ReadU32(&attribute);
        input.ReadString(text.put());
        input.ReadI32(&number);
        input.ReadI32(&number);
    }
    EXPECT_EQ(id, ChassisID);
    EXPECT_EQ(baseID, DeviceID);
    EXPECT_THAT(std::vector(output.Log().begin(), output.Log().begin() + input.CallCount()),
                ElementsAre("U32 1", _, "String \"Chassis\"", _, StartsWith("I32 "), "U32 2",  //
                            "U32 " + std::to_string(ChassisSlotCountTag), "String \"SlotCount\"", "I32 2", "I32 0",
                            "U32 " + std::to_string(ChassisModulesTag), "String \"Modules\"", "I32 12", "I32 0"));

    const Values values = ReadValues(input);
    EXPECT_EQ(values.size(), 9u);
    EXPECT_EQ(values.at(ChassisSlotCountTag), ChwsValue(8u));
    EXPECT_EQ(values.at(DeviceVendorTag), ChwsValue(u"Example Instruments"));
}

TEST_F(Save, TheFirstFailureOfTheStreamEndsIt) {
    for (const Ref<IhwsObject>& object : {New(SamplerID), Ref<IhwsObject>(Class(PresetID))}) {
        MemoryOutputStream whole;
        ASSERT_OK(SaveTo(whole, object));

        for (size_t call = 0; call < whole.CallCount(); ++call) {
            MemoryOutputStream stream;
            stream.FailAt(call);
            EXPECT_EQ(SaveTo(stream, object), StreamProbe::kInjectedFailure);
            EXPECT_EQ(stream.CallCount(), call + 1);
        }
        EXPECT_EQ(TryQuery<IhwsPersistStream>(object.get())->Save(nullptr), E_POINTER);
    }
}

}  // namespace
