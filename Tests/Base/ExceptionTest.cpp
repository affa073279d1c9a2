#include "zo/bsl/Exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "zo/bsl/osdep/OSException.h"

namespace {

using namespace zo::bsl::exception;
using zo::bsl::osdep::OSException;
using zo::bsl::osdep::PosixError;

TEST(Exception, EachClassHasItsCodeAndText) {
    const struct {
        const Exception& error;
        uint32_t code;
        const char* text;
    } cases[] = {
        {Exception(), 0xFFFFFFFF, "unspecified exception"},
        {BoundExceeded2("x"), 0x8ABC7007, "A request was made that would exceed the bounds: x"},
        {OutOfRange2("x"), 0x8ABC7007, "Out of range: x"},
        {ObjectAlreadyExists(), 0x8ABC7009, "Object already exists"},
        {NonexistentException(), 0x8ABC700A, "The object does not exist"},
        {InvalidArgument(), 0x8ABC700F, "Invalid argument(s)"},
        {FileWriteFailed(), 0x8ABC7011, "Write file operation failed"},
        {FileReadFailed(), 0x8ABC7012, "Read file operation failed"},
        {DeserializationError(), 0x8ABC7014, "Failed to deserialize"},
        {BufferOverflow(), 0x8ABC7017, "Buffer overflowed"},
        {AccessDenied(u"/c/\u20AC"), 0x8ABC7019, "Access denied: /c/?"},
        {FileAlreadyExists(), 0x8ABC701B, "File already exists"},
        {InvalidLocale(), 0x8ABC7024, "Invalid locale"},
        {InvalidSequence(), 0x8ABC7030, "Invalid UTF8 encoding sequence"},
        {BadGuidString(), 0x8ABC7032, "Badly formatted Guid string."},
        {OSException(), 42, "Unknown error"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(static_cast<const std::exception&>(c.error).what(), c.text);
        EXPECT_EQ(static_cast<uint32_t>(c.error.getErrorCode()), c.code) << c.text;
        EXPECT_EQ(c.error.line, 0);
        EXPECT_EQ(c.error.file, nullptr);
    }
}

TEST(Exception, PosixErrorTakesErrnoAndMapsIt) {
    for (const auto& [number, code] : {std::pair{0, 0}, {ENOENT, 7}, {EACCES, 42}, {99999, 42}}) {
        errno = number;
        const PosixError error;
        EXPECT_EQ(error.whatcode(), number);
        EXPECT_EQ(error.getErrorCode(), code);
        EXPECT_STREQ(error.what(), std::strerror(number));
    }
}

TEST(Exception, AThrownCopyKeepsItsClassTextAndLocation) {
    try {
        throwAt(PosixError("no such module", ENOENT), "zo/bsl/osdep/path", 12);
    } catch (const OSException& error) {
        EXPECT_STREQ(error.what(), "no such module");
        EXPECT_EQ(error.getErrorCode(), 7);
        EXPECT_STREQ(error.file, "zo/bsl/osdep/path");
        EXPECT_EQ(error.line, 12);
    }
}

}  // namespace
