// Inside the utility module: where things lie, and files as a whole.
#pragma once

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kSystemFolder = "/c/zo-rt/system/";

// An absolute path as it is, any other as lying in the system folder.
std::string InSystemFolder(std::string_view path);

// The most that a sound file of each kind holds, with room to spare: "hws.hwr", the class cache and the notes beside a
// store take kilobytes, and a dictionary module some dozens of them. What is larger is damage, and is not read.
inline constexpr size_t kLargestTextFile = size_t{32} << 20;
inline constexpr size_t kLargestModule = size_t{256} << 20;

// Nothing when the file cannot be read, and with errno EFBIG when it holds more than `limit` bytes.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t limit);

// Renames a file that holds no sound content to the first free name among its own followed by ".damaged",
// ".damaged2" ..., so that nothing is lost when it is made again, and traces that with `what` it was, as in "the
// notes".
void SetAside(const std::string& path, const char* what);

// After a loss of power the file is either what it was or `content`.
bool ReplaceWholeFile(const std::string& path, std::string_view content);
