// The exceptions for failures of the operating system.
#pragma once

#include <cstdint>

#include "zo/bsl/Exception.h"
#include "zo/bsl/StringBase.h"

namespace zo::bsl::osdep {

// What getErrorCode answers. The system's own error number is whatcode().
inline constexpr int32_t kNoSystemError = 0;
inline constexpr int32_t kFileNotFound = 7;
inline constexpr int32_t kSystemError = 42;

class OSException : public exception::Exception {
public:
    OSException() : OSException("Unknown error", 0) {}
    OSException(const String& message, int32_t code) : m_message(message), m_code(code) {}

    const char* what() const noexcept override { return m_message.c_str(); }
    int32_t getErrorCode() const noexcept override { return kSystemError; }
    virtual int32_t whatcode() const noexcept { return m_code; }

private:
    String m_message;
    int32_t m_code;
};

class PosixError : public OSException {
public:
    // Takes the calling task's errno.
    PosixError();

    // The message is the system's text for the error number.
    explicit PosixError(int32_t code);

    PosixError(const String& message, int32_t code) : OSException(message, code) {}

    int32_t getErrorCode() const noexcept override;
};

}  // namespace zo::bsl::osdep
