// Result codes. Negative is failure; anything else is success, and a success other than S_OK carries information.
#pragma once

#include <cstdint>

using HRESULT = int32_t;

constexpr bool Succeeded(HRESULT result) {
    return result >= 0;
}

constexpr bool Failed(HRESULT result) {
    return result < 0;
}

// Leaves the calling function with the expression's code if that is a failure.
#define HWS_RETURN_IF_FAILED(...)                  \
    do {                                           \
        const HRESULT hwsResult_ = (__VA_ARGS__);  \
        if (Failed(hwsResult_)) return hwsResult_; \
    } while (false)

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;  // "no", "nothing to do" or "fewer than asked for"

inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);

inline constexpr HRESULT HWS_S_OBJECT_NOT_FOUND = 0x00040303;       // targets that no longer exist were left out
inline constexpr HRESULT HWS_S_COMMIT_IN_PROGRESS = 0x00040317;     // another commit is under way; nothing was done
inline constexpr HRESULT HWS_S_EXPERT_NOT_FOUND = 0x00040319;       // some of the ids led to no expert
inline constexpr HRESULT HWS_S_EXPERT_FAILED = 0x0004031B;          // an expert failed; the others still ran
inline constexpr HRESULT HWS_S_CONFIGURATION_CREATED = 0x0004031C;  // there was no store, so an empty one was made
inline constexpr HRESULT HWS_S_TRANSACTION_NESTED = 0x0004031E;     // the caller held the transaction already

inline constexpr HRESULT HWS_E_CLASS_NOT_FOUND = HRESULT(0x80040301);
inline constexpr HRESULT HWS_E_OBJECT_NOT_FOUND = HRESULT(0x80040303);
inline constexpr HRESULT HWS_E_ATTRIBUTE_NOT_FOUND = HRESULT(0x80040305);
inline constexpr HRESULT HWS_E_TYPE_MISMATCH = HRESULT(0x80040306);
inline constexpr HRESULT HWS_E_NO_PNP_HANDLERS = HRESULT(0x8004030A);
inline constexpr HRESULT HWS_E_READ_ONLY = HRESULT(0x8004030B);
inline constexpr HRESULT HWS_E_INVALID_REQUEST = HRESULT(0x8004030C);
inline constexpr HRESULT HWS_E_CONFIGURATION_READ_ONLY = HRESULT(0x8004030D);
inline constexpr HRESULT HWS_E_STORAGE_OPEN_FAILED = HRESULT(0x8004030F);
inline constexpr HRESULT HWS_E_CHANGE_NOT_APPLIED = HRESULT(0x80040311);
inline constexpr HRESULT HWS_E_TRANSACTION_REVOKED = HRESULT(0x80040316);  // the task sat on the task lock too long
inline constexpr HRESULT HWS_E_INI_PARSE_FAILED = HRESULT(0x80040320);
inline constexpr HRESULT HWS_E_LIBRARY_NOT_FOUND = HRESULT(0x80040325);
inline constexpr HRESULT HWS_E_ENTRY_POINT_NOT_FOUND = HRESULT(0x80040326);
inline constexpr HRESULT HWS_E_RETRY = HRESULT(0x80040328);  // the open would take long; call again to wait for it
