// Classes, their values, and the descriptions of their attributes.
#include "ObjectFixture.h"
#include "Servers/in/Neo/hwsObject/Class.h"

namespace {

using Classes = ObjectFixture;

// Copies the text, so that the result outlives the buffer that the description handed out.
std::u16string NameOf(const Ref<IhwsMetaAttribute>& description) {
    Owned<char16_t> name;
    EXPECT_OK(description->GetName(name.put()));
    return name.get();
}

TEST_F(Classes, AnObjectReadsEveryTypeOfClassLevelValueFromItsClass) {
    const int32_t integers[] = {-1, 2, -3, 4, -5};
    const char16_t* const texts[] = {u"a", u"", u"bc"};
    const uint8_t bytes[] = {1, 2, 3};
    // Only the id is kept: the object is found again by it, both before and after the restart.
    const _GUID id = IDOf(*New(PresetID));
    const Values values = ValuesOf(Class(PresetID));
    Commit();

    EXPECT_EQ(values.at(SamplerI32Tag), ChwsValue(-7));
    EXPECT_EQ(values.at(SamplerStringTag), ChwsValue(u"preset"));
    EXPECT_EQ(values.at(SamplerGuidTag), ChwsValue(kPresetGuid));
    EXPECT_EQ(values.at(SamplerBlobTag), BorrowedValue(3, bytes));
    EXPECT_EQ(values.at(SamplerI32ArrayTag), BorrowedValue(5, integers));
    EXPECT_EQ(values.at(SamplerStringArrayTag), BorrowedValue(3, texts));
    // The GUID of the target is not known in advance, so the test can only ask that there is one.
    EXPECT_NE(GuidOf(values.at(SamplerReferenceTag)), GUID_NULL);
    EXPECT_EQ(values.at(SamplerReferenceArrayTag).referenceArray.count, 2u);
    // The object has no values of its own for these attributes, so its reads must agree with those
    // of the class.
    EXPECT_EQ(ValuesOf(Find(id)), values);

    Reopen();
    EXPECT_EQ(ValuesOf(Find(id)), values);

    int32_t first = 0;
    // The count is mandatory for an array held by the class, whereas for an object's own array it
    // may be null.
    EXPECT_EQ(Find(id)->GetI32Array(SamplerI32ArrayTag, 1, &first, nullptr), E_POINTER);
}

TEST_F(Classes, AClassGivesTheDefaultsThatNewObjectsStartWith) {
    const Ref<IhwsObject> chassis = New(ChassisID);
    EXPECT_EQ(Read(chassis, ChassisSlotCountTag), ChwsValue(8u));
    // A new object gets its own copy of the default, so changing it to 4 must leave the 8 in the
    // class.
    ASSERT_OK(chassis->SetU32(ChassisSlotCountTag, 4));

    EXPECT_EQ(Read(Class(ChassisID), ChassisSlotCountTag), ChwsValue(8u));
    EXPECT_EQ(Read(chassis, DeviceVendorTag), ChwsValue(u"Example Instruments"));
}

TEST_F(Classes, ClassLevelValuesHaveNoSetter) {
    const Ref<IhwsObject> object = New(PresetID);
    const Ref<IhwsClass> type = Class(PresetID);
    const Values before = ValuesOf(type);
    const Values values = SampleValues(1);
    Commit();

    for (const auto& [attribute, value] : values) {
        if (value.type == hwsBlobType) continue;
        // The same write fails in two ways: to an object's setters the attribute does not exist,
        // while the class knows it and reports it as read-only.
        EXPECT_EQ(value.SetOnObject(object.get(), attribute), HWS_E_ATTRIBUTE_NOT_FOUND) << value.type;
        EXPECT_EQ(value.SetOnObject(type.get(), attribute), HWS_E_READ_ONLY) << value.type;
    }
    EXPECT_EQ(ValuesOf(type), before);
    EXPECT_THAT(TakeModifications().after, IsEmpty());
}

TEST_F(Classes, AClassLevelBlobIsEditedForAllObjectsAndReverted) {
    const Ref<IhwsObject> object = New(PresetID);
    const ChwsValue before = Read(object, SamplerBlobTag);
    Commit();

    const uint8_t byte = 9;
    // The blob fetched through the object is that of the class, which makes this the one way to
    // change a class-level value here. The write shows in the class at once and is undone by the
    // store's revert like any other.
    ASSERT_OK(BlobOf(object)->SetBytes(1, &byte));
    EXPECT_EQ(Read(Class(PresetID), SamplerBlobTag), BorrowedValue(1, &byte));
    ASSERT_OK(m_Store->Revert());
    EXPECT_EQ(Read(object, SamplerBlobTag), before);
}

TEST_F(Classes, AClassLosesItsTargetsOnlyWhenTheirRemovalIsFinal) {
    const Ref<IhwsClass> type = Class(PresetID);
    const Values values = ValuesOf(type);
    ASSERT_OK(m_Store->RemoveObject(GuidOf(values.at(SamplerReferenceTag)), nullptr));
    // The array has two targets and this removes the first; the other must still be there at the
    // end.
    ASSERT_OK(m_Store->RemoveObject(values.at(SamplerReferenceArrayTag).referenceArray.items->objectID, nullptr));
    // A pending removal could still be reverted, so the class has to keep its references for now.
    EXPECT_EQ(ValuesOf(type), values);

    Commit();
    // Committing and finalizing are separate steps, and the references are checked once both are
    // done.
    ASSERT_OK(As<IhwsAtomicCommit>()->FinalizeChanges());
    ChwsValue value;
    EXPECT_EQ(value.GetFromObject(type.get(), SamplerReferenceTag), S_FALSE);
    value = ChwsValue();
    // S_FALSE says that the array is incomplete, and the count gives the one target that is left
    // of two.
    EXPECT_EQ(value.GetFromObject(type.get(), SamplerReferenceArrayTag), S_FALSE);
    EXPECT_EQ(value.referenceArray.count, 1u);
}

TEST_F(Classes, TheBaseClassesLeadToTheRoot) {
    Ref<IhwsClass> type;
    ASSERT_OK(New(ChassisID)->GetClass(type.put()));
    // Comparing the pointers is enough, since the store gives out the same class object each time.
    EXPECT_EQ(type.get(), Class(ChassisID).get());

    std::vector<std::u16string> names;
    while (type) {
        Owned<char16_t> name;
        ASSERT_OK(type->GetName(name.put()));
        names.emplace_back(name.get());

        Ref<IhwsClass> base;
        const HRESULT result = type->GetBaseClass(base.put());
        // The root class answers S_FALSE with a null base, which ends the loop; any other pairing
        // of result and pointer would stop the test.
        ASSERT_EQ(result, base ? S_OK : S_FALSE);
        type = base;
    }
    EXPECT_THAT(names, ElementsAre(u"Chassis", u"Device", u"HwManaged", u"HwConfigured"));
}

TEST_F(Classes, IsTypeFindsTheFirstListedClassOfTheLineage) {
    const Ref<IhwsObject> chassis = New(ChassisID);
    // The order of the list decides, not closeness in the lineage. HwManaged at index 2 and
    // Chassis at 3 both match, so the result is 2 although Chassis is the object's own class.
    const _GUID ids[] = {ModuleID, ChannelID, HwManagedID, ChassisID};
    int32_t index = 0;

    EXPECT_OK(chassis->IsType(4, ids, &index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(chassis->IsType(2, ids, &index), S_FALSE);
    EXPECT_EQ(index, -1);
    // The relation goes one way: a base class is not of the type of a class derived from it.
    EXPECT_EQ(Class(DeviceID)->IsType(1, &ChassisID, &index), S_FALSE);
    // A null index is refused before the others, then a count of zero, then a null list. That is
    // why zero with a null list gives E_INVALIDARG, but zero with a null index gives E_POINTER.
    EXPECT_EQ(chassis->IsType(0, nullptr, &index), E_INVALIDARG);
    EXPECT_EQ(chassis->IsType(1, nullptr, &index), E_POINTER);
    EXPECT_EQ(chassis->IsType(0, ids, nullptr), E_POINTER);
}

TEST_F(Classes, IsTypeForgetsAWalkThatFailed) {
    const Ref<IhwsClass> chassis = Class(ChassisID);
    int32_t index = 0;
    // No class has this GUID, so the walk from Chassis breaks off after Device.
    ASSERT_OK(Class(DeviceID)->SetGuid(HwBaseClassIDTag, kPresetGuid));
    EXPECT_EQ(chassis->IsType(1, &HwManagedID, &index), HWS_E_CLASS_NOT_FOUND);
    // Asked twice on purpose: had the first walk left its partial lineage behind, the second would
    // answer from it instead of failing again.
    EXPECT_EQ(chassis->IsType(1, &HwManagedID, &index), HWS_E_CLASS_NOT_FOUND);

    ASSERT_OK(Class(DeviceID)->SetGuid(HwBaseClassIDTag, HwManagedID));
    EXPECT_OK(chassis->IsType(1, &HwManagedID, &index));
}

// Device now names Chassis as its base, so the walk goes from Chassis to Device and back to
// Chassis. It has to stop at a class it has seen, answer S_FALSE for one outside the ring, and
// still find Device inside it.
TEST_F(Classes, IsTypeEndsOnARingOfBaseClasses) {
    int32_t index = 0;
    ASSERT_OK(Class(DeviceID)->SetGuid(HwBaseClassIDTag, ChassisID));
    EXPECT_EQ(Class(ChassisID)->IsType(1, &HwConfiguredID, &index), S_FALSE);
    EXPECT_OK(Class(ChassisID)->IsType(1, &DeviceID, &index));
}

TEST_F(Classes, MetaAttributesDescribeOwnAndInheritedAttributes) {
    // Covers attributes of the class itself and of its bases, in both kinds of storage. The last
    // name goes beyond ASCII and must come through unharmed.
    const struct {
        _GUID classID;
        uint32_t attribute;
        const char16_t* name;
        _hwsAttributeType type;
        _hwsAttributeStorage storage;
    } cases[] = {
        {ChassisID, ChassisModulesTag, u"Modules", hwsReferenceArrayType, hwsDynamicStorage},
        {ChassisID, DeviceVendorTag, u"Vendor", hwsStringType, hwsStaticStorage},
        {ChassisID, HwObjectIDTag, u"Identifier", hwsGuidType, hwsDynamicStorage},
        {PresetID, SamplerBlobTag, u"Blob", hwsBlobType, hwsStaticStorage},
        {PresetID, SamplerRevisionTag, u"Gr\u00F6\u00DFe", hwsI32Type, hwsDynamicStorage},
    };
    Ref<IhwsMetaAttribute> description;
    for (const auto& expected : cases) {
        uint32_t attribute = 0;
        _hwsAttributeType type{};
        _hwsAttributeStorage storage{};
        ASSERT_OK(Class(expected.classID)->GetMetaAttribute(expected.attribute, description.put()));
        EXPECT_OK(description->GetID(&attribute));
        EXPECT_OK(description->GetType(&type));
        EXPECT_OK(description->GetStorage(&storage));
        EXPECT_EQ(std::tuple(attribute, type, storage), std::tie(expected.attribute, expected.type, expected.storage));
        EXPECT_EQ(NameOf(description), expected.name);

        // The implementation behind the interface must agree with the description: static storage
        // means that the value lives in the class.
        const auto own = Recognize<ChwsNeoClass>(Class(expected.classID).get(), CLSID_hwsNeoClass);
        EXPECT_EQ(own->IsClassLevel(expected.attribute), expected.storage == hwsStaticStorage);
    }
    // Attributes are inherited downwards only, so Device knows nothing of one that Chassis adds.
    EXPECT_EQ(Class(DeviceID)->GetMetaAttribute(ChassisModulesTag, description.put()), HWS_E_ATTRIBUTE_NOT_FOUND);
}

TEST_F(Classes, EachEnumeratorListsItsOwnSetOfAttributes) {
    Ref<IhwsEnumAttributeID> ids;
    ASSERT_OK(New(ChassisID)->EnumAttributes(ids.put()));
    // An object lists what it stores itself, inherited attributes included. The vendor is missing
    // since it lives in the class.
    EXPECT_THAT(Drain<uint32_t>(ids), ElementsAre(HwObjectIDTag, HwClassIDTag, HwExpertIDTag, DeviceNameTag,
                                                  DeviceSerialNumberTag, ChassisSlotCountTag, ChassisModulesTag));

    ASSERT_OK(Class(DeviceID)->EnumAttributes(ids.put()));
    // The class adds its base class id and the vendor to what it shares with its objects.
    EXPECT_THAT(Drain<uint32_t>(ids), ElementsAre(HwObjectIDTag, HwClassIDTag, HwBaseClassIDTag, HwExpertIDTag,
                                                  DeviceNameTag, DeviceSerialNumberTag, DeviceVendorTag));

    ASSERT_OK(Class(ChassisID)->EnumMetaAttributes(ids.put()));
    // Descriptions are listed only for what the class itself adds, although GetMetaAttribute finds
    // the inherited ones too.
    EXPECT_THAT(Drain<uint32_t>(ids), ElementsAre(ChassisSlotCountTag, ChassisModulesTag));

    ASSERT_OK(Class(HwConfiguredID)->EnumMetaAttributes(ids.put()));
    EXPECT_THAT(Drain<uint32_t>(ids), ElementsAre(HwObjectIDTag, HwClassIDTag, HwBaseClassIDTag));
}

TEST_F(Classes, AnAttributeEnumeratorCountsSkipsAndIsCloned) {
    Ref<IhwsEnumAttributeID> ids;
    Ref<IhwsEnumAttributeID> clone;
    uint32_t left = 0;
    ASSERT_OK(Class(DeviceID)->EnumMetaAttributes(ids.put()));
    // Asking for no elements is a query for the count. It gives 7, while the enumerator yields
    // only the 3 attributes that Device adds, so the count must not be used to control a loop.
    EXPECT_OK(ids->Next(0, nullptr, &left));
    EXPECT_EQ(left, 7u);  // The inherited ones count too.

    EXPECT_OK(ids->Skip(1));
    // The clone starts at the second attribute and keeps its own position, so exhausting the
    // original below does not move it.
    ASSERT_OK(ids->Clone(clone.put()));
    EXPECT_OK(ids->Skip(2));
    EXPECT_EQ(ids->Skip(1), S_FALSE);
    EXPECT_THAT(Drain<uint32_t>(clone), ElementsAre(DeviceSerialNumberTag, DeviceVendorTag));

    // Goes back to the first attribute, not to the place where the clone was made.
    EXPECT_OK(clone->Reset());
    EXPECT_THAT(Drain<uint32_t>(clone), ElementsAre(DeviceNameTag, DeviceSerialNumberTag, DeviceVendorTag));
    EXPECT_EQ(clone->Next(1, nullptr, &left), E_POINTER);
    EXPECT_EQ(clone->Next(0, nullptr, nullptr), E_POINTER);
}

}  // namespace
