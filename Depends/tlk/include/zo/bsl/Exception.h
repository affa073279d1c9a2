// The exceptions by which the base library reports every failure but exhausted memory (std::bad_alloc).
#pragma once

#include <cstdint>
#include <exception>

#include "zo/bsl/StringBase.h"

namespace zo::bsl::exception {

// What getErrorCode answers.
inline constexpr int32_t kUnspecified = -1;
inline constexpr int32_t kOutOfBounds = static_cast<int32_t>(0x8ABC7007);
inline constexpr int32_t kObjectAlreadyExists = static_cast<int32_t>(0x8ABC7009);
inline constexpr int32_t kNonexistent = static_cast<int32_t>(0x8ABC700A);
inline constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x8ABC700F);
inline constexpr int32_t kFileWriteFailed = static_cast<int32_t>(0x8ABC7011);
inline constexpr int32_t kFileReadFailed = static_cast<int32_t>(0x8ABC7012);
inline constexpr int32_t kDeserializationError = static_cast<int32_t>(0x8ABC7014);
inline constexpr int32_t kBufferOverflow = static_cast<int32_t>(0x8ABC7017);
inline constexpr int32_t kAccessDenied = static_cast<int32_t>(0x8ABC7019);
inline constexpr int32_t kFileAlreadyExists = static_cast<int32_t>(0x8ABC701B);
inline constexpr int32_t kInvalidLocale = static_cast<int32_t>(0x8ABC7024);
inline constexpr int32_t kInvalidSequence = static_cast<int32_t>(0x8ABC7030);
inline constexpr int32_t kBadGuidString = static_cast<int32_t>(0x8ABC7032);

class Exception : public std::exception {
public:
    const char* what() const noexcept override { return "unspecified exception"; }
    virtual int32_t getErrorCode() const noexcept { return kUnspecified; }

    // Where it was thrown, or 0 and null. The file is a literal, which copies share.
    int32_t line = 0;
    const char* file = nullptr;
};

// Throws the exception with its location recorded.
template <class E>
[[noreturn]] void throwAt(E error, const char* file, int32_t line) {
    error.file = file;
    error.line = line;
    throw error;
}

#define ZO_BSL_DEFINE_EXCEPTION(Name, errorCode, text)                       \
    class Name : public Exception {                                          \
    public:                                                                  \
        const char* what() const noexcept override { return text; }          \
        int32_t getErrorCode() const noexcept override { return errorCode; } \
    }

ZO_BSL_DEFINE_EXCEPTION(BadGuidString, kBadGuidString, "Badly formatted Guid string.");
ZO_BSL_DEFINE_EXCEPTION(BoundExceeded, kOutOfBounds, "A request was made that would exceed the bounds");
ZO_BSL_DEFINE_EXCEPTION(BufferOverflow, kBufferOverflow, "Buffer overflowed");
ZO_BSL_DEFINE_EXCEPTION(DeserializationError, kDeserializationError, "Failed to deserialize");
ZO_BSL_DEFINE_EXCEPTION(FileAlreadyExists, kFileAlreadyExists, "File already exists");
ZO_BSL_DEFINE_EXCEPTION(FileReadFailed, kFileReadFailed, "Read file operation failed");
ZO_BSL_DEFINE_EXCEPTION(FileWriteFailed, kFileWriteFailed, "Write file operation failed");
ZO_BSL_DEFINE_EXCEPTION(InvalidArgument, kInvalidArgument, "Invalid argument(s)");
ZO_BSL_DEFINE_EXCEPTION(InvalidLocale, kInvalidLocale, "Invalid locale");
ZO_BSL_DEFINE_EXCEPTION(InvalidSequence, kInvalidSequence, "Invalid UTF8 encoding sequence");
ZO_BSL_DEFINE_EXCEPTION(NonexistentException, kNonexistent, "The object does not exist");
ZO_BSL_DEFINE_EXCEPTION(ObjectAlreadyExists, kObjectAlreadyExists, "Object already exists");
ZO_BSL_DEFINE_EXCEPTION(OutOfRange, kOutOfBounds, "Out of range");

#undef ZO_BSL_DEFINE_EXCEPTION

// The classes below own their text: what() is valid for as long as the exception lives.

class AccessDenied : public Exception {
public:
    explicit AccessDenied(const WString& path) : m_message("Access denied: " + String(path)) {}

    const char* what() const noexcept override { return m_message.c_str(); }
    int32_t getErrorCode() const noexcept override { return kAccessDenied; }

private:
    String m_message;
};

class BoundExceeded2 : public BoundExceeded {
public:
    explicit BoundExceeded2(const String& detail)
        : m_message("A request was made that would exceed the bounds: " + detail) {}

    const char* what() const noexcept override { return m_message.c_str(); }

private:
    String m_message;
};

class OutOfRange2 : public OutOfRange {
public:
    explicit OutOfRange2(const String& detail) : m_message("Out of range: " + detail) {}

    const char* what() const noexcept override { return m_message.c_str(); }

private:
    String m_message;
};

}  // namespace zo::bsl::exception
