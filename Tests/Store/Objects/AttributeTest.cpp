// Reading and writing the attributes of an object.
#include "ObjectFixture.h"

namespace {

using Attribute = ObjectFixture;

TEST_F(Attribute, EveryTypeSurvivesCommitAndRestart) {
    Ref<IhwsObject> object = New(SamplerID);
    const _GUID id = IDOf(*object);
    const Values values = SampleValues(1);
    Assign(object, values);
    EXPECT_EQ(ValuesOf(object), values);
    Commit();

    // Without a live wrapper from before, the values compared below must come from what was
    // stored.
    object.reset();
    Reopen();
    EXPECT_EQ(ValuesOf(Find(id)), values);
}

TEST_F(Attribute, RevertRestoresEveryType) {
    Ref<IhwsObject> object = New(SamplerID);
    const _GUID id = IDOf(*object);
    // The values of an untouched object, which are also the committed state that the first revert
    // must return to.
    const Values empty = ValuesOf(object);
    const Values first = SampleValues(1);
    const Values second = SampleValues(2);
    Commit();

    Assign(object, first);
    ASSERT_OK(m_Store->Revert());
    EXPECT_EQ(ValuesOf(object), empty);

    Assign(object, first);
    Commit();
    for (const Values& values : {second, empty}) {
        Assign(object, values);
        // The second round of writes goes through another wrapper and finds values that are
        // already changed. A revert that took the old value from the latest write would stop at
        // these instead of going back to the committed ones.
        Assign(Find(id), values);
        EXPECT_EQ(ValuesOf(object), values);
        ASSERT_OK(m_Store->Revert());
        EXPECT_EQ(ValuesOf(object), first);
    }

    object.reset();
    // Shows that the reverted writes did not reach the stored data either.
    Reopen();
    EXPECT_EQ(ValuesOf(Find(id)), first);
}

TEST_F(Attribute, TheChangeListGetsTheOldAndTheNewValueOfEveryType) {
    const Ref<IhwsObject> object = New(SamplerID);
    const Values first = SampleValues(1);
    const Values second = SampleValues(2);
    Assign(object, first);
    // Moves the baseline to the first values; otherwise the old values reported below would be
    // those of a new object.
    Commit();

    Assign(object, second);
    const Modifications modified = TakeModifications();
    EXPECT_EQ(modified.before, first);
    EXPECT_EQ(modified.after, second);
}

TEST_F(Attribute, AnObjectRevertsAloneToItsCommittedValues) {
    const Ref<IhwsObject> object = New(SamplerID);
    const Ref<IhwsObject> other = New(SamplerID);
    // The object has never been committed, so there is no state to go back to.
    EXPECT_EQ(object->Revert(), E_FAIL);
    Commit();

    ASSERT_OK(object->SetI32(SamplerI32Tag, 1));
    ASSERT_OK(other->SetI32(SamplerI32Tag, 2));
    // Only this object's number returns to 0; the pending write to the other object has to
    // survive.
    EXPECT_OK(object->Revert());
    EXPECT_EQ(Read(object, SamplerI32Tag), ChwsValue(0));
    EXPECT_EQ(Read(other, SamplerI32Tag), ChwsValue(2));
}

TEST_F(Attribute, AnObjectsRevertTakesItsWritesOffTheList) {
    const Ref<IhwsObject> object = New(SamplerID);
    const Ref<IhwsObject> other = New(SamplerID);
    Commit();

    // Under each GUID that the object has had a write is filed.
    const _GUID id = IDOf(*object);
    Assign(object, SampleValues(1));
    // Together with the original GUID this makes three under which writes are pending. A revert
    // that looked only under the current GUID would leave the earlier ones on the list.
    for (const uint32_t renamed : {1u, 2u}) {
        ASSERT_OK(object->SetGuid(HwObjectIDTag, _GUID{renamed, 0, 0, {}}));
        ASSERT_OK(object->SetI32(SamplerI32Tag, 42));
    }
    ASSERT_OK(other->SetI32(SamplerI32Tag, 2));
    EXPECT_OK(object->Revert());

    EXPECT_EQ(IDOf(*object), id);
    // The one write left is that of the other object, so nothing under any of the three GUIDs
    // remains.
    EXPECT_EQ(TakeModifications().after, (Values{{SamplerI32Tag, ChwsValue(2)}}));
    EXPECT_EQ(Read(object, SamplerI32Tag), ChwsValue(0));
}

TEST_F(Attribute, NoAccessorWritesAnAttributeOfAnotherType) {
    const Ref<IhwsObject> object = New(SamplerID);
    const Values values = SampleValues(1);
    Assign(object, values);
    Commit();

    // Tries each value on each attribute of a different type. The setter for reference arrays
    // tells a wrong type from a missing attribute; the others report both as not found.
    for (const auto& [attribute, own] : values) {
        for (const auto& [unused, value] : values) {
            // Blobs have no setter, and the bytes of any array can be fetched as one.
            if (value.type == own.type || value.type == hwsBlobType) continue;
            EXPECT_EQ(value.SetOnObject(object.get(), attribute),
                      value.type == hwsReferenceArrayType ? HWS_E_TYPE_MISMATCH : HWS_E_ATTRIBUTE_NOT_FOUND)
                << value.type << " on " << own.type;
        }
    }
    EXPECT_EQ(ValuesOf(object), values);
    EXPECT_THAT(TakeModifications().after, IsEmpty());
}

TEST_F(Attribute, AFailedReadLeavesZeroOrNull) {
    const Ref<IhwsObject> object = New(SamplerID);
    // The outputs start with values other than zero or null, so that a getter which leaves them
    // alone is noticed.
    int32_t number = 1;
    double real = 1;
    _GUID id = SamplerID;
    uint32_t count = 1;
    char16_t unit = 0;
    char16_t* text = &unit;

    EXPECT_EQ(object->GetI32(SamplerU32Tag, &number), HWS_E_ATTRIBUTE_NOT_FOUND);
    EXPECT_EQ(object->GetF64(ChannelMinimumTag, &real), HWS_E_ATTRIBUTE_NOT_FOUND);
    EXPECT_EQ(object->GetGuid(SamplerI32Tag, &id), HWS_E_ATTRIBUTE_NOT_FOUND);
    EXPECT_EQ(object->GetString(SamplerBlobTag, &text), HWS_E_ATTRIBUTE_NOT_FOUND);
    EXPECT_EQ(object->GetI32Array(SamplerReferenceArrayTag, 1, &number, &count), HWS_E_ATTRIBUTE_NOT_FOUND);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(real, 0);
    // The GUID is the exception: a failed read leaves the caller's value as it was, so a caller
    // must go by the result and not by the output.
    EXPECT_EQ(id, SamplerID);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(Attribute, NullArgumentsAreRefusedAndChangeNothing) {
    const Ref<IhwsObject> object = New(SamplerID);
    // Clears the list of the object's creation, so that whatever is found at the end stems from
    // the refused calls.
    Commit();
    const char16_t* const texts[] = {u"a", nullptr};
    uint32_t count = 0;

    EXPECT_EQ(object->GetID(nullptr), E_POINTER);
    EXPECT_EQ(object->GetF64(SamplerF64Tag, nullptr), E_POINTER);
    EXPECT_EQ(object->GetString(SamplerStringTag, nullptr), E_POINTER);
    EXPECT_EQ(object->GetBlob(SamplerBlobTag, nullptr), E_POINTER);
    // Buffer and count may not both be null, even for zero elements; with room for one element the
    // buffer is required as well.
    EXPECT_EQ(object->GetU32Array(SamplerU32ArrayTag, 0, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(object->GetU32Array(SamplerU32ArrayTag, 1, nullptr, &count), E_POINTER);
    EXPECT_EQ(object->SetU32Array(SamplerU32ArrayTag, 1, nullptr), E_POINTER);
    // A null inside an array is refused, although a null passed to SetString counts as the empty
    // string.
    EXPECT_EQ(object->SetStringArray(SamplerStringArrayTag, 2, texts), E_POINTER);
    EXPECT_EQ(object->SetBlob(SamplerBlobTag, nullptr), E_POINTER);
    // At four bytes each, 0x40000001 elements take 0x100000004 bytes, which wraps to 4 in 32 bits.
    // Without the range check the call would look like a harmless write of one element.
    EXPECT_EQ(object->SetU32Array(SamplerU32ArrayTag, 0x40000001, &count), E_INVALIDARG);
    EXPECT_THAT(TakeModifications().after, IsEmpty());
}

TEST_F(Attribute, ANullStringIsStoredAsTheEmptyOne) {
    const Ref<IhwsObject> object = New(ChassisID);
    ASSERT_OK(object->SetString(DeviceNameTag, u"main"));
    // The attribute holds a text first, so a null that was merely ignored would leave "main"
    // behind.
    ASSERT_OK(object->SetString(DeviceNameTag, nullptr));

    Owned<char16_t> text;
    ASSERT_OK(object->GetString(DeviceNameTag, text.put()));
    // Building the string needs a pointer that is not null, so the getter must hand out an
    // allocated empty text.
    EXPECT_EQ(std::u16string(text.get()), u"");
}

TEST_F(Attribute, ArrayGettersCopyAsManyAsFit) {
    const Ref<IhwsObject> object = New(SamplerID);
    const double stored[] = {1, 2, 3};
    const char16_t* const texts[] = {u"a", u"", u"bc"};
    ASSERT_OK(object->SetF64Array(SamplerF64ArrayTag, 3, stored));
    ASSERT_OK(object->SetStringArray(SamplerStringArrayTag, 3, texts));

    double values[4] = {};
    uint32_t count = 0;
    // Room for two of three elements is no error: the count tells how many were copied, and the
    // rest of the buffer is untouched.
    EXPECT_OK(object->GetF64Array(SamplerF64ArrayTag, 2, values, &count));
    EXPECT_EQ(count, 2u);
    EXPECT_THAT(values, ElementsAre(1, 2, 0, 0));
    EXPECT_OK(object->GetF64Array(SamplerF64ArrayTag, 4, values, nullptr));
    EXPECT_THAT(values, ElementsAre(1, 2, 3, 0));

    Owned<char16_t> first;
    // There is one pointer to receive a string, so the capacity must not exceed 1.
    EXPECT_OK(object->GetStringArray(SamplerStringArrayTag, 1, first.put(), &count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(std::u16string(first.get()), u"a");
}

TEST_F(Attribute, WhatIsLeftAfterTheLastWholeElementIsNeverRead) {
    const Ref<IhwsObject> object = New(SamplerID);
    const char16_t units[] = {u'a', 0, u'b', u'c', 0, u'd'};
    // Six units are 12 bytes, and one is cut off to leave 11. As strings these are "a" and "bc" in
    // the first 10 bytes, then half a unit. As 32-bit integers they are two elements in 8 bytes,
    // then 3 bytes that must not be read as a third.
    ASSERT_OK(BlobOf(object)->SetBytes(sizeof units - 1, reinterpret_cast<const uint8_t*>(units)));

    const char16_t* const texts[] = {u"a", u"bc"};
    EXPECT_EQ(ChwsValue(object.get(), SamplerBlobTag, hwsStringArrayType), BorrowedValue(2, texts));

    int32_t numbers[3] = {0, 0, -1};
    uint32_t count = 0;
    EXPECT_OK(object->GetI32Array(SamplerBlobTag, 3, numbers, &count));
    EXPECT_EQ(count, 2u);
    // The third slot has room but no whole element to fill it, so it keeps its -1.
    EXPECT_EQ(numbers[2], -1);
}

TEST_F(Attribute, ABlobIsReadWholeOrInPart) {
    const Ref<IhwsObject> object = New(SamplerID);
    const Ref<IhwsBlob> blob = BlobOf(object);
    const uint8_t bytes[] = {1, 2, 3};
    uint8_t buffer[4] = {9, 9, 9, 9};
    uint32_t count = 9;

    EXPECT_OK(blob->GetBytes(4, buffer, &count));
    EXPECT_EQ(count, 0u);
    // Reading an empty blob still clears the first byte of the buffer, but no more than that.
    EXPECT_THAT(buffer, ElementsAre(0, 9, 9, 9));

    // Written through a blob fetched anew and read below through the earlier one, which must not
    // keep a copy of its own.
    ASSERT_OK(BlobOf(object)->SetBytes(3, bytes));
    EXPECT_EQ(blob->SetBytes(3, nullptr), E_POINTER);
    EXPECT_EQ(blob->AppendBytes(3, bytes), E_NOTIMPL);
    EXPECT_EQ(object->SetBlob(SamplerBlobTag, blob.get()), E_FAIL);

    // Unlike the array getters, a blob reports a partial read with S_FALSE; the count is what was
    // copied, here 2 of 3.
    EXPECT_EQ(blob->GetBytes(2, buffer, &count), S_FALSE);
    EXPECT_EQ(count, 2u);
    EXPECT_THAT(buffer, ElementsAre(1, 2, 9, 9));
    EXPECT_OK(blob->GetBytes(4, buffer, &count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(blob->GetBytes(4, nullptr, &count), E_POINTER);
}

TEST_F(Attribute, ABlobFollowsARevertAndKeepsItsObjectAndStoreAlive) {
    // The object's wrapper is a temporary that ends with this statement, so from here on the blob
    // alone holds the object.
    const Ref<IhwsBlob> blob = BlobOf(New(SamplerID));
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_OK(blob->SetBytes(2, bytes));
    Commit();
    ASSERT_OK(blob->SetBytes(3, bytes));
    ASSERT_OK(m_Store->Revert());
    m_Store.reset();

    uint32_t count = 0;
    // With no room at all the call is a query for the size and gives the committed 2, not the
    // reverted 3.
    EXPECT_OK(blob->GetBytes(0, nullptr, &count));
    EXPECT_EQ(count, 2u);
    // A null pointer is accepted when the length is zero.
    EXPECT_OK(blob->SetBytes(0, nullptr));
}

TEST_F(Attribute, WrappersShareTheRecordButNotTheRootMark) {
    const Ref<IhwsObject> first = New(SamplerID);
    const Ref<IhwsObject> second = Find(IDOf(*first));
    ASSERT_OK(first->SetU32(SamplerU32Tag, 5));
    // The mark belongs to the wrapper it was set on, while the number written above goes into the
    // record that both wrappers read.
    ASSERT_OK(TryQuery<IhwsRootObject>(first.get())->SetRoot(5));

    EXPECT_EQ(Read(second, SamplerU32Tag), ChwsValue(5u));
    EXPECT_OK(TryQuery<IhwsRootObject>(first.get())->IsRoot());
    EXPECT_EQ(TryQuery<IhwsRootObject>(second.get())->IsRoot(), S_FALSE);
}

TEST_F(Attribute, AnObjectAndAClassMayBeReleasedAfterTheirStore) {
    const Ref<IhwsObject> object = New(SamplerID);
    const Ref<IhwsClass> type = Class(ChannelID);
    EXPECT_EQ(Read(object, SamplerRevisionTag), ChwsValue(7));
    Reopen();  // The sanitizers watch the two go.
}

}  // namespace
