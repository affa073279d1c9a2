// What a start can make again (the class cache, the folder "Last/" and its copies) but finds in a form that it cannot
// use, such as a folder where a file belongs. It is renamed beside itself rather than deleted, so that whoever looks
// after the controller can still look at it, and the start goes on without it.
#pragma once

#include <cstdint>

#include "zo/bsl/StringBase.h"

// Whether the name is taken by something that is not of the kind wanted: a regular file, or a folder.
bool IsTakenByOtherThanFile(const zo::bsl::WString& path);
bool IsTakenByOtherThanFolder(const zo::bsl::WString& path);

// Whether it is a regular file of more than `size` bytes.
bool IsFileLargerThan(const zo::bsl::WString& path, uint64_t size);

// Renames it to the first free name among the path followed by ".damaged", ".damaged2", ".damaged3" ... and traces
// that, with `what` it was. False when that fails, which is traced as well. Never throws.
bool SetAside(const zo::bsl::WString& path, const char* what);
