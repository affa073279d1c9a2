/*
 * Checks the two uses of a query record: as a text key, and as bytes written to a stream and read
 * back. One fixture query with a term of each kind serves most tests, which compare its key or the
 * log of stream calls. Keys also show whether a record survived the stream, as two records count
 * as equal here when their texts are. Scarce memory, failing stream calls and false header values
 * cover the error paths.
 */
#include <gmock/gmock.h>

#include <string>

#include "Changes/ValueSamples.h"
#include "Support/MemoryStream.h"
#include "Values/QueryRecord.h"

namespace {

template <typename Record>
std::string KeyOf(HRESULT (*toText)(const Record*, char16_t**), const Record* query) {
    char16_t* text = nullptr;
    EXPECT_EQ(toText(query, &text), S_OK);
    return TakeText(text);
}

class QueryRecord : public testing::Test {
protected:
    static constexpr uint32_t kTermCount = 7;

    QueryRecord() {
        Term(0, hwsI32Type).i32 = -1;
        Term(1, hwsU32Type).u32 = UINT32_MAX;
        Term(2, hwsF64Type).f64 = 0.5;
        Term(3, hwsStringType).string = m_Name;
        Term(4, hwsStringType).string = m_Name;
        m_Terms[4].caseSensitive = 1;
        Term(5, hwsGuidType).guid = SampleID(9);
        // Replaces the attribute that Term set to the index. Keys print attributes as signed
        // numbers, so this one appears as -2, with no value after the equals sign.
        Term(6, hwsReferenceType).attribute = 0xFFFFFFFE;
    }

    _hwsQueryTerm& Term(uint32_t index, _hwsAttributeType kind) {
        m_Terms[index].attribute = index;
        m_Terms[index].kind = kind;
        return m_Terms[index];
    }

    char16_t m_Name[5] = u"Slot";
    _hwsQueryTerm m_Terms[kTermCount] = {};
    // Initialized before the constructor body fills the terms, which works because the record just
    // points to the array.
    const _hwsQueryRecord m_Query{SampleID(1), 1, hwsQueryOr, kTermCount, m_Terms};
};

TEST_F(QueryRecord, KeysNameTheClassTheFlagsAndEveryTerm) {
    const std::string terms = ",0=-1,1=4294967295,2=0.5,3=Slot,4=~Slot,5={00000009-0000-0000-0000-000000000000},-2=";
    const _hwsNeoQuery plain{42, 1, hwsQueryAnd, 0, nullptr};
    // The operator 2 is neither of the named ones used here, and its key still says "o".
    const _hwsNeoQuery full{-3, 0, _hwsQueryOperator{2}, kTermCount, m_Terms};

    EXPECT_EQ(KeyOf(NeoQueryToText, &plain), "42,t,a");
    EXPECT_EQ(KeyOf(NeoQueryToText, &full), "-3,f,o" + terms);
    EXPECT_EQ(KeyOf<_hwsNeoQuery>(NeoQueryToText, nullptr), "");
    EXPECT_EQ(KeyOf(QueryRecordToText, &m_Query), "{00000001-0000-0000-0000-000000000000},t,o" + terms);
    EXPECT_EQ(NeoQueryToText(&plain, nullptr), E_POINTER);
}

TEST_F(QueryRecord, AKeyIsWholeOrMissingWhenMemoryRunsOut) {
    // Starts out non-null, so the check in the loop proves that a failing call clears the result.
    char16_t* text = m_Name;
    // The comma sets the number of blocks before each attempt. It grows by one until the key fits,
    // so each allocation gets its turn to fail.
    for (int blocks = 0; (ScarceMemory(blocks), QueryRecordToText(&m_Query, &text)) == E_OUTOFMEMORY; ++blocks) {
        ASSERT_EQ(text, nullptr);
    }
    EXPECT_EQ(TakeText(text), KeyOf(QueryRecordToText, &m_Query));
}

TEST_F(QueryRecord, GoesThroughAStreamAndBack) {
    MemoryOutputStream output;
    ASSERT_EQ(WriteQueryRecord(&m_Query, &output), S_OK);
    // clang-format off
    EXPECT_THAT(output.Log(), testing::ElementsAreArray({
        "I32 1", "Guid {00000001}", "I32 1", "I32 1", "U32 7",
        "AttributeID 0x00000000", "Type 1", "I32 -1",
        "AttributeID 0x00000001", "Type 2", "U32 4294967295",
        "AttributeID 0x00000002", "Type 3", "F64 0.5",
        "AttributeID 0x00000003", "Type 4", "I32 0", "String \"Slot\"",
        "AttributeID 0x00000004", "Type 4", "I32 1", "String \"Slot\"",
        "AttributeID 0x00000005", "Type 6", "Guid {00000009}",
        "AttributeID 0xFFFFFFFE", "Type 5"}));
    // clang-format on

    MemoryInputStream input(output.Bytes());
    _hwsQueryRecord read;
    ASSERT_EQ(ReadQueryRecord(&input, &read), S_OK);
    EXPECT_EQ(KeyOf(QueryRecordToText, &read), KeyOf(QueryRecordToText, &m_Query));
    FreeQueryRecord(&read);
}

TEST_F(QueryRecord, EveryFailingCallEndsAWriteOrARead) {
    MemoryOutputStream whole;
    ASSERT_EQ(WriteQueryRecord(&m_Query, &whole), S_OK);
    // Reading makes one stream call for each one of writing, so the same index serves both
    // directions.
    for (size_t call = 0; call < whole.CallCount(); ++call) {
        MemoryOutputStream output;
        output.FailAt(call);
        EXPECT_EQ(WriteQueryRecord(&m_Query, &output), StreamProbe::kInjectedFailure) << call;

        MemoryInputStream input(whole.Bytes());
        input.FailAt(call);
        _hwsQueryRecord read;
        EXPECT_EQ(ReadQueryRecord(&input, &read), StreamProbe::kInjectedFailure) << call;
        // The read broke off somewhere in the middle, and the record must still be fit for
        // freeing.
        FreeQueryRecord(&read);
    }
}

TEST_F(QueryRecord, NeitherTheVersionNorTheTermCountIsTrusted) {
    // Version 2 is turned down as such. Version 1 gets as far as the terms, of which the stream
    // holds none, so a reader that believed the wrapped size would not report the end of the
    // stream.
    for (const auto& [version, expected] : {std::pair(2, HWS_E_INVALID_REQUEST), {1, StreamProbe::kEndOfStream}}) {
        MemoryOutputStream output;
        output.WriteI32(version);
        output.WriteGuid(&GUID_NULL);
        output.WriteI32(0);
        output.WriteI32(hwsQueryAnd);
        output.WriteU32(0xF8000001);  // times the size of a term, this wraps around to one term

        MemoryInputStream input(output.Bytes());
        _hwsQueryRecord read;
        EXPECT_EQ(ReadQueryRecord(&input, &read), expected);
        FreeQueryRecord(&read);
    }
}

}  // namespace
