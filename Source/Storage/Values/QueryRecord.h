// Queries as plain records, with their texts and their stream form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hws/Enumerators.h"
#include "hws/Value.h"

// `kind` says which member of the union is meant. Only these five types make a term.
struct _hwsQueryTerm {
    uint32_t attribute;
    uint32_t caseSensitive;  // of a string
    _hwsAttributeType kind;
    uint32_t reserved;
    union {
        _GUID guid;  // first and widest, so that _hwsQueryTerm{} is all zero
        int32_t i32;
        uint32_t u32;
        alignas(8) double f64;
        char16_t* string;
    };
};
static_assert(sizeof(_hwsQueryTerm) == 32 && offsetof(_hwsQueryTerm, guid) == 16);

// Names its class by the number inside the store file. It owns nothing.
struct _hwsNeoQuery {
    int32_t neoClassID;
    int32_t deep;
    _hwsQueryOperator op;
    uint32_t termCount;
    _hwsQueryTerm* terms;
};

// Names its class by id, and so means the same in every store. It owns its terms and their strings.
struct _hwsQueryRecord {
    _GUID classID;
    int32_t deep;
    _hwsQueryOperator op;
    uint32_t termCount;
    _hwsQueryTerm* terms;
};
static_assert(!kTargetLayout || sizeof(_hwsQueryRecord) == 32);

// A key for the caller to free, such as "42,t,a,7=~Slot": the class, "t" for deep or "f", "a" for and or "o", and the
// terms, with "~" before a case-sensitive string. No query at all gives the empty text.
HRESULT NeoQueryToText(const _hwsNeoQuery* query, char16_t** text);
HRESULT QueryRecordToText(const _hwsQueryRecord* query, char16_t** text);

// Both stop at the stream's first failure and answer it. Reading does not free what the record held, and leaves it fit
// for FreeQueryRecord whatever happens. HWS_E_INVALID_REQUEST: the stream has a version that is not known here.
HRESULT WriteQueryRecord(const _hwsQueryRecord* query, IhwsOutputStream* stream);
HRESULT ReadQueryRecord(IhwsInputStream* stream, _hwsQueryRecord* query);

// Leaves the record without terms.
HRESULT FreeQueryRecord(_hwsQueryRecord* query);
