/*
 * Runs one table of sample values, covering scalars, strings, references, GUIDs and arrays,
 * through copying, assignment, streaming, conversion to text and memory shortage. Samples() builds
 * the table afresh for each call, so a test may move values out of it or let it die. The later
 * tests take up single rules, such as which setters reuse their block and how unknown reference
 * arrays behave. Ownership runs through all of this: a value frees its payload, so whatever it
 * only borrows has to be detached first.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "Changes/ValueSamples.h"
#include "Support/MemoryStream.h"
#include "Values/ChwsValue.h"
#include "Values/ValueText.h"

namespace {

using testing::ElementsAre;

template <typename Element>
ChwsValue ArrayOf(std::initializer_list<Element> items) {
    // The borrowed value points into the initializer list, which ends with the caller's
    // expression, so the ChwsValue returned must hold a copy of its own.
    return ChwsValue(BorrowedValue(static_cast<uint32_t>(items.size()), items.begin()));
}

_hwsReference To(uint32_t number) {
    return MakeReference(SampleID(number));
}

ChwsValue UnknownReferences() {
    // A special count with no items marks the references as unknown, which is different from an
    // empty array.
    return ChwsValue(BorrowedValue<_hwsReference>(hwsUnknownReferenceCount, nullptr));
}

struct Sample {
    ChwsValue value;
    // The number that the stream gets first, ahead of any payload.
    uint32_t type;
    // The log entry for the payload, which follows the entry for the type.
    std::string streamed;
    // What hwsValueToString hands out: "<null>" for a null text and "untouched" where the out
    // parameter isn't written. In arrays, the separator follows the last item too.
    std::string text;
    // 16 bytes plus the payload. "ab" has three units with its terminator, so 16 + 6 = 22; two
    // references of 36 bytes give 16 + 72 = 88.
    uint32_t size;
};

// No two are equal, and neighbours of one type differ only at their end.
std::vector<Sample> Samples() {
    const std::string one = "{00000001-0000-0000-0000-000000000000}";
    const std::string two = "{00000002-0000-0000-0000-000000000000}";
    return {
        {ChwsValue(-5), 1, "I32 -5", "-5", 16},
        {ChwsValue(5), 1, "I32 5", "5", 16},
        {ChwsValue(5U), 2, "U32 5", "5", 16},
        {ChwsValue(UINT32_MAX), 2, "U32 4294967295", "4294967295", 16},
        {ChwsValue(0.1), 3, "F64 0.1", "0.1", 16},
        {ChwsValue(1.0 / 3), 3, "F64 0.333333333333333", "0.333333333333333", 16},
        {ChwsValue(hwsStringType), 4, R"(String "")", "", 18},
        {ChwsValue(u"ab"), 4, R"(String "ab")", "ab", 22},
        {ChwsValue(u"aB"), 4, R"(String "aB")", "aB", 22},
        {ChwsValue(To(1)), 5, "Reference {00000001}", one, 52},
        {ChwsValue(To(2)), 5, "Reference {00000002}", two, 52},
        {ChwsValue(SampleID(1)), 6, "Guid {00000001}", one, 32},
        {ChwsValue(SampleID(2)), 6, "Guid {00000002}", two, 32},
        {ArrayOf<uint8_t>({1, 0, 2}), 7, "Blob [1, 0, 2]", "<null>", 19},
        {ArrayOf<uint8_t>({1, 0, 3}), 7, "Blob [1, 0, 3]", "<null>", 19},
        {ArrayOf<int32_t>({}), 8, "I32Array []", "<null>", 16},
        {ArrayOf({1}), 8, "I32Array [1]", "1, ", 20},
        {ArrayOf({1, -2}), 8, "I32Array [1, -2]", "1, -2, ", 24},
        {ArrayOf({1U, UINT32_MAX}), 9, "U32Array [1, 4294967295]", "1, 4294967295, ", 24},
        {ArrayOf({1.5, 2.0}), 10, "F64Array [1.5, 2]", "1.5, 2, ", 32},
        {ArrayOf({1.5, 2.5}), 10, "F64Array [1.5, 2.5]", "1.5, 2.5, ", 32},
        {ChwsValue(hwsStringArrayType), 11, "StringArray []", "<null>", 16},
        {ArrayOf({u"", u"bc"}), 11, R"(StringArray ["", "bc"])", ", bc, ", 32},
        {ArrayOf({u"", u"bC"}), 11, R"(StringArray ["", "bC"])", ", bC, ", 32},
        {ChwsValue(hwsReferenceArrayType), 12, "ReferenceArray []", "<null>", 16},
        {UnknownReferences(), 12, "ReferenceArray unknown", "untouched", 16},
        {ArrayOf({To(1), To(1)}), 12, "ReferenceArray [{00000001}, {00000001}]", one + ", " + one + ", ", 88},
        {ArrayOf({To(1), To(2)}), 12, "ReferenceArray [{00000001}, {00000002}]", one + ", " + two + ", ", 88},
        {ArrayOf({SampleID(1), SampleID(2)}), 13, "GuidArray [{00000001}, {00000002}]", one + ", " + two + ", ", 48},
    };
}

TEST(Value, ACopyOutlivesItsSourceAndEqualsNothingElse) {
    std::vector<ChwsValue> copies;
    // The table that is copied from is gone after this loop, so a copy that shared a payload would
    // now point at freed memory.
    for (const Sample& sample : Samples()) copies.push_back(*sample.value.Clone());

    const std::vector<Sample> samples = Samples();
    for (size_t i = 0; i < samples.size(); ++i) {
        for (size_t j = 0; j < samples.size(); ++j) {
            // Compares every pair in both orders. Equality that ignored the type would match 5
            // with 5U, and one that missed the last item would match neighbouring arrays.
            EXPECT_EQ(copies[i] == samples[j].value, i == j) << samples[i].streamed << " / " << samples[j].streamed;
        }
    }
}

TEST(Value, AssignmentReplacesAnyTypeByAnyOtherAndSurvivesItself) {
    // One value goes through the whole table, so each assignment has to free the payload of the
    // type before it.
    ChwsValue value;
    for (Sample& sample : Samples()) {
        value = sample.value;
        const ChwsValue& alias = value;
        // Both sides are the same object here. Freeing the old payload before copying would
        // destroy the source.
        value = alias;
        EXPECT_EQ(value.Assign(alias), S_OK);
        EXPECT_TRUE(value == sample.value) << sample.streamed;

        // Owns a string at first, which the move has to free. The comparison uses value, as the
        // sample has been moved from.
        ChwsValue moved(u"to be freed");
        moved = std::move(sample.value);
        EXPECT_TRUE(moved == value) << sample.streamed;
    }
}

TEST(Value, GoesThroughAStreamAndBack) {
    // Kept across the samples, so each Read also has to replace what the previous one left.
    ChwsValue read;
    for (const Sample& sample : Samples()) {
        MemoryOutputStream output;
        ASSERT_EQ(sample.value.Write(&output), S_OK);
        EXPECT_THAT(output.Log(), ElementsAre("Type " + std::to_string(sample.type), sample.streamed));

        MemoryInputStream input(output.Bytes());
        ASSERT_EQ(read.Read(&input), S_OK);
        // Equal logs mean that reading makes the same calls in the same order as writing.
        EXPECT_EQ(input.Log(), output.Log());
        EXPECT_TRUE(read == sample.value) << sample.streamed;
    }
}

TEST(Value, HasATextAndASize) {
    for (const Sample& sample : Samples()) {
        char16_t untouched = 0;
        char16_t* text = &untouched;
        EXPECT_EQ(hwsValueToString(&sample.value, &text), S_OK);
        // The unknown reference array answers S_OK without writing the pointer. That case must not
        // reach TakeText, which would free the address of a local variable.
        EXPECT_EQ(text == &untouched ? "untouched" : TakeText(text), sample.text);
        EXPECT_EQ(sample.value.GetSize(), sample.size) << sample.streamed;
    }
}

TEST(Value, ATextIsWholeOrMissingWhenMemoryRunsOut) {
    const ChwsValue value = ArrayOf({SampleID(1), SampleID(2)});
    char16_t* text = nullptr;
    // Allows one more block each time, so every allocation in the conversion fails once before the
    // first full success. Each failure has to leave text null, or the loop would end early with a
    // partial result.
    for (int blocks = 0; !text; ++blocks) {
        const HRESULT result = (ScarceMemory(blocks), hwsValueToString(&value, &text));
        ASSERT_EQ(result, text ? S_OK : E_OUTOFMEMORY);
    }
    EXPECT_EQ(TakeText(text), Samples().back().text);
}

TEST(Value, AFailedReadNeverLeavesAnOldNumberToBeFreed) {
    for (const Sample& sample : Samples()) {
        MemoryOutputStream output;
        ASSERT_EQ(sample.value.Write(&output), S_OK);
        // Cuts the stream off at each length short of the full one, from nothing at all to one
        // byte missing.
        for (size_t size = 0; size < output.Bytes().size(); ++size) {
            // The bits of 1/3 are not zero. If a failed read left them under a type that owns a
            // block, the destructor would free them as an address.
            ChwsValue value(1.0 / 3);
            MemoryInputStream input(output.Bytes().data(), size);
            EXPECT_EQ(value.Read(&input), MemoryInputStream::kEndOfStream) << sample.streamed;
        }
    }
}

TEST(Value, AWriteEndsAtTheFirstFailure) {
    // A string takes two calls, call 0 for the type and call 1 for the text. The call count shows
    // that nothing is written after the one that failed.
    for (const size_t call : {0, 1}) {
        MemoryOutputStream output;
        output.FailAt(call);
        EXPECT_EQ(ChwsValue(u"text").Write(&output), MemoryOutputStream::kInjectedFailure);
        EXPECT_EQ(output.CallCount(), call + 1);
    }
}

TEST(Value, MissingPayloadsAreWrittenAsEmptyOnes) {
    MemoryOutputStream output;
    for (const auto type : {hwsFastReferenceType, hwsUnspecifiedType, hwsStringType, hwsReferenceType, hwsGuidType}) {
        const _hwsValue value = EmptyValue(type);
        EXPECT_EQ(hwsWriteValue(&output, &value), S_OK);
        // Of these values, just the unspecified one equals its own copy.
        EXPECT_EQ(ChwsValue(value) == value, type == hwsUnspecifiedType) << type;
    }
    EXPECT_THAT(output.Log(), ElementsAre("Type 14", "Type 0", "Type 4", "String null", "Type 5",
                                          "Reference {00000000}", "Type 6", "Guid {00000000}"));

    MemoryInputStream input(output.Bytes());
    // Reading a fast reference takes a single call, for the type. The payload is left as it was,
    // so the 7 is still there.
    ChwsValue value(7);
    EXPECT_EQ(value.Read(&input), S_OK);
    EXPECT_EQ(input.CallCount(), 1U);
    EXPECT_EQ(value.type, hwsFastReferenceType);
    EXPECT_EQ(value.i32, 7);
}

TEST(Value, DoublesCompareAsNumbersButTheirArraysAsBytes) {
    const double nan = std::nan("");
    EXPECT_TRUE(ChwsValue(0.0) == ChwsValue(-0.0));
    // The two NaNs differ in sign and payload bits and still count as equal, which the operator
    // for double would deny.
    EXPECT_TRUE(ChwsValue(nan) == ChwsValue(-std::nan("1")));
    EXPECT_FALSE(ChwsValue(nan) == ChwsValue(0.0));
    // 0.0 and -0.0 differ in the sign bit, so arrays compared by their bytes are unequal where
    // single numbers are equal.
    EXPECT_FALSE(ArrayOf({0.0}) == ArrayOf({-0.0}));
    EXPECT_TRUE(ArrayOf({nan}) == ArrayOf({nan}));
}

TEST(Value, AReferenceCarriesItsWordButIsComparedWithoutIt) {
    const _hwsReference marked{SampleID(1), {9}, 42};
    const ChwsValue value(marked);
    _hwsReference copied{};
    ChwsValue(value).GetReference(&copied);
    EXPECT_EQ(copied.word, 42U);
    EXPECT_TRUE(value == ChwsValue(To(1)));
    EXPECT_TRUE(ArrayOf({marked}) == ArrayOf({To(1)}));

    EXPECT_FALSE(value.IsUnknownReference());
    // This value holds the marker as a plain GUID. It counts as an unknown reference only when it
    // is held as a reference.
    EXPECT_FALSE(ChwsValue(hwsUnknownReference).IsUnknownReference());
    EXPECT_TRUE(ChwsValue(MakeReference(hwsUnknownReference)).IsUnknownReference());

    // Filled beforehand to show what a reference value without payload writes: the ID and the word
    // are cleared, the reserved field is left alone.
    copied = marked;
    ChwsValue(hwsReferenceType).GetReference(&copied);
    EXPECT_EQ(copied.objectID, GUID_NULL);
    EXPECT_EQ(copied.word, 0U);
    EXPECT_EQ(copied.reserved[0], 9);
}

TEST(Value, ADetachedValueLeavesWhatItBorrowedAlone) {
    const int32_t numbers[] = {1, 2};
    // This constructor borrows the array instead of copying it. Without Detach, the destructor
    // would try to free memory on the stack.
    ChwsValue borrowed(2, numbers);
    EXPECT_EQ(borrowed.type, hwsI32ArrayType);
    EXPECT_EQ(borrowed.i32Array.items, numbers);
    borrowed.Detach();
    EXPECT_EQ(borrowed.type, hwsUnspecifiedType);
}

TEST(Value, SettersKeepABlockThatFitsAndMayBeGivenTheValuesOwnPayload) {
    ChwsValue numbers = ArrayOf({1, 2, 3});
    const int32_t* const block = numbers.i32Array.items;
    // Source and target overlap in the same block: 2 and 3 move one place to the front, which
    // needs a copy that allows for overlap.
    EXPECT_EQ(numbers.SetI32Array(2, block + 1), S_OK);
    EXPECT_EQ(numbers.i32Array.items, block);
    EXPECT_TRUE(numbers == ArrayOf({2, 3}));
    EXPECT_EQ(numbers.SetI32Array(0, nullptr), S_OK);
    EXPECT_EQ(numbers.i32Array.items, nullptr);

    ChwsValue references = UnknownReferences();
    const _hwsReference target = To(1);
    // The old count is the marker for unknown and not a number of places. Taken as room to reuse,
    // it would lead to a write through the null items.
    EXPECT_EQ(references.SetReferenceArray(1, &target), S_OK);
    EXPECT_TRUE(references == ArrayOf({target}));

    ChwsValue text(u"abc");
    // The new text lies inside the old one, so it has to be copied before the old block is freed.
    EXPECT_EQ(text.SetString(text.string + 1), S_OK);
    EXPECT_TRUE(text == ChwsValue(u"bc"));

    ChwsValue texts = ArrayOf({u"a", u"b"});
    EXPECT_EQ(texts.SetStringArray(1, texts.stringArray.items + 1), S_OK);
    const char16_t* const withNull[] = {u"c", nullptr};
    // A null entry refuses the whole array, and the value keeps its earlier contents.
    EXPECT_EQ(texts.SetStringArray(2, withNull), E_POINTER);
    EXPECT_TRUE(texts == ArrayOf({u"b"}));
}

TEST(Value, ArraysAreAppendedToVectorsAndSetFromThem) {
    // Starts with one 0.0, so the result shows that items are added behind those already there.
    zo::bsl::Vector<double> numbers(1);
    ChwsValue value = ArrayOf({1.5});
    value.AppendArrayTo(numbers);
    EXPECT_EQ(value.SetArray(numbers), S_OK);
    EXPECT_TRUE(value == ArrayOf({0.0, 1.5}));

    zo::bsl::Vector<zo::bsl::WString> texts(1);
    value = ArrayOf({u"a"});
    value.AppendArrayTo(texts);
    EXPECT_EQ(value.SetArray(texts), S_OK);
    EXPECT_TRUE(value == ArrayOf({u"", u"a"}));
}

TEST(Value, ReferencesAreAppendedRemovedAndCopiedOut) {
    ChwsValue value(hwsReferenceArrayType);
    EXPECT_EQ(value.RemoveReference(SampleID(1)), S_FALSE);
    for (const uint32_t number : {1, 2, 1}) EXPECT_EQ(value.AppendReference(To(number)), S_OK);
    EXPECT_EQ(value.RemoveReference(SampleID(3)), S_FALSE);
    // Removes just the first match: 1, 2, 1 becomes 2, 1.
    EXPECT_EQ(value.RemoveReference(SampleID(1)), S_OK);
    EXPECT_TRUE(value == ArrayOf({To(2), To(1)}));

    _hwsReference out[3] = {};
    // With no capacity, the count is the number available, 2. Otherwise it is the number copied,
    // so a capacity of 1 gives 1 and a capacity of 3 gives 2.
    for (const auto& [capacity, expected] : {std::pair(0U, 2U), std::pair(1U, 1U), std::pair(3U, 2U)}) {
        uint32_t count = 0;
        EXPECT_EQ(ChwsValue::CopyReferences(&value, capacity, out, &count), S_OK);
        EXPECT_EQ(count, expected);
        EXPECT_EQ(out[1].objectID, capacity > 1 ? SampleID(1) : GUID_NULL);
    }

    // The emptied array still has its block, which the next append must not lose.
    for (const uint32_t number : {1, 2}) EXPECT_EQ(value.RemoveReference(SampleID(number)), S_OK);
    EXPECT_EQ(value.AppendReference(To(4)), S_OK);
    EXPECT_TRUE(value == ArrayOf({To(4)}));
}

TEST(Value, OnlyAKnownReferenceArrayIsEdited) {
    _hwsReference out{};
    uint32_t count = 1;
    ChwsValue other = ArrayOf<uint8_t>({1});
    EXPECT_EQ(other.AppendReference(To(1)), HWS_E_TYPE_MISMATCH);
    EXPECT_EQ(other.RemoveReference(SampleID(1)), HWS_E_TYPE_MISMATCH);
    EXPECT_EQ(ChwsValue::CopyReferences(&other, 1, &out, &count), HWS_E_TYPE_MISMATCH);

    ChwsValue unknown = UnknownReferences();
    // Appending to an unknown array reports success but leaves it unknown, as checked below;
    // removing and copying out are refused.
    EXPECT_EQ(unknown.AppendReference(To(1)), S_OK);
    EXPECT_EQ(unknown.RemoveReference(SampleID(1)), E_FAIL);
    EXPECT_EQ(ChwsValue::CopyReferences(&unknown, 1, &out, &count), E_INVALIDARG);
    EXPECT_EQ(count, 0U);
    EXPECT_TRUE(unknown.IsUnknownReference());
    // Clear keeps the type and turns the unknown array into a known, empty one.
    unknown.Clear();
    EXPECT_TRUE(unknown == ChwsValue(hwsReferenceArrayType));
}

TEST(Value, RunningOutOfMemoryAtAnyBlockIsReportedAndChangesNothing) {
    for (const Sample& sample : Samples()) {
        ChwsValue value(u"before");
        // Fails the first allocation, then the second and so on, until the assignment has enough.
        // Assign must therefore get every block before it gives up the old text.
        for (int blocks = 0;; ++blocks) {
            const HRESULT result = (ScarceMemory(blocks), value.Assign(sample.value));
            if (result == S_OK) break;
            ASSERT_EQ(result, E_OUTOFMEMORY);
            EXPECT_TRUE(value == ChwsValue(u"before"));
            // A constructor has no result to return, so the same shortage shows as an exception.
            EXPECT_THROW((ScarceMemory(blocks), ChwsValue(sample.value)), std::bad_alloc);
        }
        EXPECT_TRUE(value == sample.value) << sample.streamed;
    }

    MemoryOutputStream output;
    ChwsValue value(SampleID(1));
    ASSERT_EQ(value.Write(&output), S_OK);
    MemoryInputStream input(output.Bytes());
    // A GUID lives in a block of its own, so even reading this small value needs memory.
    EXPECT_EQ((ScarceMemory(0), value.Read(&input)), E_OUTOFMEMORY);
}

TEST(MemoryStream, IsLittleEndianAndRefusesACountThatItCannotFill) {
    MemoryOutputStream output;
    output.WriteU32(0xFFFFFFFE);
    output.WriteString(u"\u1234");
    // The string is written as a 32-bit count of units, 1, and then the unit itself, low byte
    // first and without a terminator.
    EXPECT_THAT(output.Bytes(), ElementsAre(0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0x34, 0x12));

    MemoryInputStream input(output.Bytes());
    _hwsArray<_GUID> ids{};
    // The first four bytes are now read as a count of 4294967294 GUIDs, with six bytes behind
    // them. The refused read must also give those four bytes back, so that all ten are left.
    EXPECT_EQ(input.ReadGuidArray(&ids.count, &ids.items), MemoryInputStream::kEndOfStream);
    EXPECT_EQ(input.BytesLeft(), output.Bytes().size());
}

}  // namespace
