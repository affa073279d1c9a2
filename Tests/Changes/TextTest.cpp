/*
 * Checks the helpers that allocate, convert and parse text, and the map that reads lists of GUIDs
 * from one string. Out parameters are preset to recognisable values, so a test can tell a failed
 * call that left them alone from one that wrote to them. Memory shortage is produced by a
 * ScarceMemory object that lives just as long as the call under test.
 */
#include <gmock/gmock.h>

#include <string>

#include "Changes/ValueSamples.h"
#include "Common/Memory.h"
#include "Common/ScopeExit.h"
#include "Common/WideText.h"
#include "Values/GuidListMap.h"
#include "Values/TextConversion.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using zo::bsl::WString;

TEST(ModuleMemory, AFailedCopyLeavesItsOutParameterAlone) {
    char16_t untouched = 0;
    char16_t* text = &untouched;
    EXPECT_EQ(DupWideString(nullptr, &text), E_POINTER);
    EXPECT_EQ(DupWideString(u"a", nullptr), E_POINTER);
    // The temporary lives until the end of the whole expression, so the limit covers the call
    // after the comma and is lifted by the destructor right after it.
    EXPECT_EQ((ScarceMemory(0), DupWideString(u"a", &text)), E_OUTOFMEMORY);
    EXPECT_EQ((ScarceMemory(0), GuidToText(&GUID_NULL, &text)), E_OUTOFMEMORY);
    EXPECT_EQ(text, &untouched);
    // The size in bytes wraps: SIZE_MAX / 16 + 2 elements of 16 bytes come to 16 bytes in size_t.
    // Without an overflow check, this would succeed with a block for a single element.
    EXPECT_EQ(MemAllocArray<_GUID>(SIZE_MAX / sizeof(_GUID) + 2), nullptr);
}

TEST(ModuleMemory, AComponentRecordLosesJustTheStringsOfItsKind) {
    for (const auto kind : {hwsDictionaryComponent, hwsObjectExpertComponent, hwsResourceExpertComponent}) {
        _hwsComponentDescriptor component{};
        component.kind = kind;
        component.name = DupWideText(u"name");
        component.modulePath = DupWideText(u"path");
        // The three records share their storage, so kind alone tells which fields are pointers.
        // Freed under the wrong kind, the number 1 stored here would be taken for an address.
        if (kind == hwsDictionaryComponent)
            component.dictionary = {1, DupWideText(u"a"), DupWideText(u"b"), 0, DupWideText(u"c")};
        if (kind == hwsObjectExpertComponent) component.objectExpert = {1, 1};
        if (kind == hwsResourceExpertComponent) component.resourceExpert = {DupWideText(u"handlers")};

        FreeComponentRecord(&component);
        EXPECT_EQ(component.name, nullptr);
        EXPECT_EQ(component.modulePath, nullptr);
        EXPECT_EQ(component.dictionary.reservedString, nullptr);
        // Reads the first field of the shared storage. It still holds the number 1 for a
        // dictionary or an object expert, and is zero where it was a string that has been freed.
        EXPECT_EQ(component.objectExpert.attributeHooks, kind == hwsResourceExpertComponent ? 0U : 1U);
    }
}

TEST(ScopeExit, RunsOnAnExceptionUnlessDismissed) {
    int runs = 0;
    const auto leave = [&](bool dismiss) {
        ScopeExit count([&] { ++runs; });
        if (dismiss) count.Dismiss();
        // Each call leaves by this exception, so the guard's action runs during unwinding: once
        // for the first call and not at all for the dismissed one.
        throw 1;
    };
    EXPECT_THROW(leave(false), int);
    EXPECT_THROW(leave(true), int);
    EXPECT_EQ(runs, 1);
}

TEST(WideText, GrowsInStepsAndKeepsItsTextWhenItCannot) {
    int32_t capacity = 10;
    char16_t* buffer = MemAllocArray<char16_t>(capacity);
    EXPECT_EQ(AppendWideText(&buffer, u"12345678", &capacity), S_OK);
    // Eight units, one more and the terminator would just fill the 10 places, yet the buffer is
    // grown at that point. When this fails, the old buffer and its capacity have to stay usable.
    EXPECT_EQ((ScarceMemory(0), AppendWideText(&buffer, u"9", &capacity)), E_OUTOFMEMORY);
    EXPECT_EQ(capacity, 10);
    // The appended "8" lies in the buffer being grown, so the old block must not be freed before
    // it is read. The capacity goes up by 360, from 10 to 370.
    EXPECT_EQ(AppendWideText(&buffer, buffer + 7, &capacity), S_OK);
    EXPECT_EQ(capacity, 370);
    // 9 + 720 units and a terminator need 730 places. One step gives 370 + 360 = 730, which again
    // counts as too small, so a second step leads to 1090.
    EXPECT_EQ(AppendWideText(&buffer, std::u16string(720, 'x').c_str(), &capacity), S_OK);
    EXPECT_EQ(capacity, 1090);
    EXPECT_EQ(TakeText(buffer), "123456788" + std::string(720, 'x'));
}

TEST(TextConversion, NumbersAreReadAsOnA32BitProcessor) {
    // Numbers are read up to the first unit that doesn't fit, and a leading zero doesn't mean
    // octal: " 010.5 V" gives 10. Values out of range stop at the limit, so 5000000000 becomes
    // INT32_MAX or UINT32_MAX. As unsigned, -1 wraps to UINT32_MAX, and -5000000000 also gives
    // UINT32_MAX.
    const struct {
        const char16_t* text;
        int32_t i32;
        uint32_t u32;
        double f64;
    } cases[] = {
        {u" 010.5 V", 10, 10, 10.5},
        {u"-1", -1, UINT32_MAX, -1},
        {u"4294967294", INT32_MAX, UINT32_MAX - 1, 4294967294},
        {u"5000000000", INT32_MAX, UINT32_MAX, 5e9},
        {u"-5000000000", INT32_MIN, UINT32_MAX, -5e9},
        {u"x", 0, 0, 0},
    };
    for (const auto& [text, i32, u32, f64] : cases) {
        EXPECT_EQ(TextToI32(text), i32);
        EXPECT_EQ(TextToU32(text), u32);
        EXPECT_EQ(TextToF64(text), f64);
    }
}

TEST(TextConversion, GuidsGoToTextAndBack) {
    const _GUID id{0xABCDEF01, 0xF002, 0, {0xFF, 0, 1, 2, 3, 4, 5, 0xA6}};
    const WString braced = GuidToWideString(&id);
    // Drops the braces: 36 of the 38 units, starting after the first.
    const WString bare = braced.substr(1, 36);
    EXPECT_EQ(braced.view(), u"{ABCDEF01-F002-0000-FF00-0102030405A6}");
    EXPECT_EQ(TakeText(GuidToInitializerText(&id)), "{0xabcdef01,0xf002,0,{0xff,0,0x1,0x2,0x3,0x4,0x5,0xa6}}");

    _GUID read{};
    for (const WString& text : {braced, bare}) {
        EXPECT_EQ(GuidFromText(&read, text.c_str()), S_OK);
        EXPECT_EQ(read, id);
        // ParseGuidText doesn't take the form without braces. It says so with S_FALSE, which is no
        // failure code, and nulls the result.
        EXPECT_EQ(ParseGuidText(bare.c_str(), &read), S_FALSE);
        EXPECT_EQ(read, GUID_NULL);
    }
}

TEST(TextConversion, UpperCasingTouchesOnlyPlainLetters) {
    // The brace comes right after z and the backquote right before a, so a range that is off by
    // one at either end would change them.
    char16_t wide[] = u"az{\u03C9\u0161";
    char narrow[] = "`az\xE4";
    EXPECT_EQ(UpperCaseWide(wide), S_OK);
    EXPECT_EQ(UpperCaseNarrow(narrow), S_OK);
    EXPECT_EQ(std::u16string(wide), u"AZ{\u03C9\u0161");
    EXPECT_STREQ(narrow, "`AZ\xE4");
    EXPECT_EQ(UpperCaseWide(nullptr), S_FALSE);
    // Index 4 is the terminator, so this is an empty text, which is answered with S_FALSE just as
    // the null pointer is.
    EXPECT_EQ(UpperCaseNarrow(narrow + 4), S_FALSE);
}

// The letters A, B, C, ... stand for the GUIDs 1, 2, 3, ...
ChwsGuidListMap MapOf(const std::string& pattern) {
    WString text;
    // "@" comes just before "A", so "A" gives 1 and "B" gives 2. Other characters go into the text
    // unchanged.
    for (const char unit : pattern)
        text += unit >= 'A' && unit <= 'Z' ? ToWideString(SampleID(unit - '@')) : WString(1, unit);
    return ChwsGuidListMap(text);
}

TEST(GuidListMap, ReadsWellFormedAndBrokenTexts) {
    // The form is key:count:items. Keys come back in ascending order, and a repeated key keeps its
    // last list. An unreadable item becomes the null GUID, printed as "@". A negative count means
    // no items, and a count that is too large ends with the text.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"A", ""},
        {"A:", ""},
        {"D:0:A:2:B:C:", "A=BC D= "},
        {"A:1:B:C:", "A=B "},
        {"A:2:B:C", "A=BC "},
        {"A:1:B:A:1:C:", "A=C "},
        {"A:2:junk:B:", "A=@B "},
        {"A:-1:B:0", "A= B= "},
        {"A:2000000000:B:", "A=B "},
    };
    for (const auto& [pattern, expected] : cases) {
        const ChwsGuidListMap map = MapOf(pattern);
        std::string found;
        for (const _GUID& key : map.GetKeys()) {
            // Starts with one null GUID, which would print as "@" if Lookup kept old contents for
            // a key that it finds.
            ChwsGuidListMap::GuidList list(1);
            map.Lookup(key, list);
            found += {static_cast<char>('@' + key.Data1), '='};
            for (const _GUID& id : list) found += static_cast<char>('@' + id.Data1);
            found += ' ';
        }
        EXPECT_EQ(found, expected) << pattern;
    }
}

TEST(GuidListMap, PairsAnOwnerWithWhatIsListedForIt) {
    const ChwsGuidListMap map = MapOf("A:2:C:B:");
    ChwsGuidListMap::GuidList list(3);
    // B is listed under A but is no key itself, and a key that isn't found leaves the list as it
    // was.
    map.Lookup(SampleID(2), list);
    EXPECT_EQ(list.size(), 3U);

    _hwsComponentDescriptor owner{};
    std::set<std::pair<_GUID, _GUID>> pairs;
    AddGuidPairsFromMap(&owner, map, pairs);
    EXPECT_THAT(pairs, IsEmpty());
    owner.id = SampleID(1);
    AddGuidPairsFromMap(&owner, map, pairs);
    // The listed ID comes first in each pair and the owner second. The set sorts them, so 2
    // precedes 3 although the text lists C before B.
    EXPECT_THAT(pairs, ElementsAre(std::pair(SampleID(2), owner.id), std::pair(SampleID(3), owner.id)));
}

TEST(GuidListMap, AMultimapHandsOutTheValuesOfOneKey) {
    const _GUID key = SampleID(1);
    const std::multimap<_GUID, _GUID> map = {{key, SampleID(5)}, {SampleID(2), SampleID(6)}, {key, SampleID(4)}};
    uint32_t count = 9;
    Owned<_GUID> values;
    EXPECT_EQ(GetMultimapValues(&GUID_NULL, &count, map, values.put()), HWS_E_CLASS_NOT_FOUND);
    EXPECT_EQ(count, 9U);
    ASSERT_EQ(GetMultimapValues(&key, &count, map, values.put()), S_OK);
    // Values of one key come in the order of insertion, not sorted: 5 before 4.
    EXPECT_THAT(std::vector(values.get(), values.get() + count), ElementsAre(SampleID(5), SampleID(4)));
}

}  // namespace
