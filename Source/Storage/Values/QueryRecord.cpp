/*
 * Turns queries into text keys and moves query records to and from a stream. Both kinds of query
 * go through the MakeKey template, which differs for them in the class member it reads and in the
 * functions that spell numbers and GUIDs. WriteTerm and ReadTerm mirror each other field by field,
 * as do WriteQueryRecord and ReadQueryRecord, so a change to one side needs the same change to the
 * other. A record that was read owns its terms and strings until FreeQueryRecord.
 */
#include "Values/QueryRecord.h"

#include <algorithm>
#include <new>
#include <utility>

#include "Common/Memory.h"
#include "Common/WideText.h"
#include "hws/Utility.h"

using zo::bsl::WString;

namespace {

// Written ahead of all other fields, and the reader accepts this exact number alone. A change to
// the stream layout needs a new number, or records in the old layout would be misread.
constexpr int32_t kRecordVersion = 1;

// How a key spells its numbers and GUIDs. Each hands out a text, or null when memory has run out.
struct Spelling {
    char16_t* (*i32)(int32_t);
    char16_t* (*u32)(uint32_t);
    char16_t* (*f64)(double);
    char16_t* (*guid)(const _GUID*);
};

constexpr Spelling kUtilitySpelling{hwsI32ToString, hwsU32ToString, hwsF64ToString, hwsGuidToString};
constexpr Spelling kModuleSpelling{I32ToWideText, U32ToWideText, F64ToWideText, GuidToWideText};

// Takes ownership of the text and frees it even if the copy throws. A null becomes std::bad_alloc,
// which MakeKey turns into E_OUTOFMEMORY.
WString TakeText(char16_t* text) {
    const Owned<char16_t> owned(text);
    if (!owned) throw std::bad_alloc();
    return owned.get();
}

WString ValueText(const _hwsQueryTerm& term, const Spelling& spelling) {
    switch (term.kind) {
        case hwsI32Type:
            return TakeText(spelling.i32(term.i32));
        case hwsU32Type:
            return TakeText(spelling.u32(term.u32));
        case hwsF64Type:
            return TakeText(spelling.f64(term.f64));
        case hwsStringType:
            return WString(term.caseSensitive ? u"~" : u"") + term.string;
        case hwsGuidType:
            return TakeText(spelling.guid(&term.guid));
        default:
            // A term of another type adds no value, so its part of the key ends at the "=".
            return {};
    }
}

template <typename Record, typename ClassID>
HRESULT MakeKey(const Record* query, ClassID Record::*classID, const Spelling& spelling, char16_t** text) {
    if (!text) return E_POINTER;
    *text = nullptr;
    if (!query) return DupWideString(u"", text);

    try {
        WString key = ToWideString(query->*classID);
        key += query->deep ? u",t" : u",f";
        // Any operator other than hwsQueryAnd counts as or. Class 5, not deep, or, with the
        // integer terms 3=10 and 4=20 gives "5,f,o,3=10,4=20".
        key += query->op != hwsQueryAnd ? u",o" : u",a";
        for (uint32_t i = 0; i < query->termCount; ++i) {
            const _hwsQueryTerm& term = query->terms[i];
            // The attribute is spelled as a signed number, so one of 0x80000000 or more appears as
            // negative.
            key += u"," + TakeText(spelling.i32(static_cast<int32_t>(term.attribute))) + u"=";
            key += ValueText(term, spelling);
        }
        return HandOutText(key, text);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT WriteTerm(const _hwsQueryTerm& term, IhwsOutputStream* stream) {
    HWS_RETURN_IF_FAILED(stream->WriteAttributeID(term.attribute));
    // The type goes ahead of the payload because ReadTerm needs it to choose the union member.
    HWS_RETURN_IF_FAILED(stream->WriteType(term.kind));
    switch (term.kind) {
        case hwsI32Type:
            return stream->WriteI32(term.i32);
        case hwsU32Type:
            return stream->WriteU32(term.u32);
        case hwsF64Type:
            return stream->WriteF64(term.f64);
        case hwsStringType:
            HWS_RETURN_IF_FAILED(stream->WriteI32(static_cast<int32_t>(term.caseSensitive)));
            return stream->WriteString(term.string);
        case hwsGuidType:
            return stream->WriteGuid(&term.guid);
        default:
            // Nothing follows the type here, and ReadTerm reads nothing for such a type either,
            // which keeps the stream in step.
            return S_OK;
    }
}

template <typename Flag>
HRESULT ReadFlag(IhwsInputStream* stream, Flag& flag) {
    int32_t word = 0;
    HWS_RETURN_IF_FAILED(stream->ReadI32(&word));
    // Any word but 0 becomes 1, so a flag written as 5 is read back as 1.
    flag = word != 0;
    return S_OK;
}

HRESULT ReadTerm(IhwsInputStream* stream, _hwsQueryTerm& term) {
    HWS_RETURN_IF_FAILED(stream->ReadAttributeID(&term.attribute));
    uint32_t kind = hwsUnspecifiedType;
    HWS_RETURN_IF_FAILED(stream->ReadType(&kind));
    term.kind = static_cast<_hwsAttributeType>(kind);
    switch (term.kind) {
        case hwsI32Type:
            return stream->ReadI32(&term.i32);
        case hwsU32Type:
            return stream->ReadU32(&term.u32);
        case hwsF64Type:
            return stream->ReadF64(&term.f64);
        case hwsStringType:
            HWS_RETURN_IF_FAILED(ReadFlag(stream, term.caseSensitive));
            return stream->ReadString(&term.string);
        case hwsGuidType:
            return stream->ReadGuid(&term.guid);
        default:
            return S_OK;
    }
}

// The count comes from the stream and may be a lie, so the array grows only as terms really arrive.
HRESULT ReadTerms(IhwsInputStream* stream, uint32_t count, _hwsQueryRecord& query) {
    size_t capacity = 0;
    while (query.termCount < count) {
        if (query.termCount == capacity) {
            // The capacity runs 1, 3, 7 and so on, capped at the count: for 5 terms it is 1, 3, 5.
            capacity = std::min<size_t>(2 * capacity + 1, count);
            auto* const grown = MemAllocArray<_hwsQueryTerm>(capacity);
            if (!grown) return E_OUTOFMEMORY;
            std::copy_n(query.terms, query.termCount, grown);
            // Frees just the old array. The string pointers were copied along with the terms and
            // now belong to the new one.
            MemFree(std::exchange(query.terms, grown));
        }
        // The term is counted before it is read, so FreeQueryRecord also visits one whose reading
        // failed halfway.
        HWS_RETURN_IF_FAILED(ReadTerm(stream, query.terms[query.termCount++]));
    }
    return S_OK;
}

}  // namespace

HRESULT NeoQueryToText(const _hwsNeoQuery* query, char16_t** text) {
    return MakeKey(query, &_hwsNeoQuery::neoClassID, kUtilitySpelling, text);
}

HRESULT QueryRecordToText(const _hwsQueryRecord* query, char16_t** text) {
    return MakeKey(query, &_hwsQueryRecord::classID, kModuleSpelling, text);
}

HRESULT WriteQueryRecord(const _hwsQueryRecord* query, IhwsOutputStream* stream) {
    HWS_RETURN_IF_FAILED(stream->WriteI32(kRecordVersion));
    HWS_RETURN_IF_FAILED(stream->WriteGuid(&query->classID));
    HWS_RETURN_IF_FAILED(stream->WriteI32(query->deep));
    HWS_RETURN_IF_FAILED(stream->WriteI32(query->op));
    HRESULT result = stream->WriteU32(query->termCount);
    for (uint32_t i = 0; i < query->termCount && Succeeded(result); ++i) result = WriteTerm(query->terms[i], stream);
    return result;
}

HRESULT ReadQueryRecord(IhwsInputStream* stream, _hwsQueryRecord* query) {
    *query = {};

    int32_t version = 0;
    HWS_RETURN_IF_FAILED(stream->ReadI32(&version));
    if (version != kRecordVersion) return HWS_E_INVALID_REQUEST;

    HWS_RETURN_IF_FAILED(stream->ReadGuid(&query->classID));
    HWS_RETURN_IF_FAILED(ReadFlag(stream, query->deep));
    int32_t op = hwsQueryAnd;
    HWS_RETURN_IF_FAILED(stream->ReadI32(&op));
    query->op = static_cast<_hwsQueryOperator>(op);
    uint32_t count = 0;
    HWS_RETURN_IF_FAILED(stream->ReadU32(&count));
    return ReadTerms(stream, count, *query);
}

HRESULT FreeQueryRecord(_hwsQueryRecord* query) {
    for (uint32_t i = 0; i < query->termCount; ++i) {
        // The string shares its bytes with the other union members, so the pointer may be freed
        // only when the type says that it is one.
        if (query->terms[i].kind == hwsStringType) MemFree(query->terms[i].string);
    }
    MemFree(std::exchange(query->terms, nullptr));
    query->termCount = 0;
    return S_OK;
}
