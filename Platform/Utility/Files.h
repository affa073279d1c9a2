// Inside the utility module: where things lie, and files as a whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kSystemFolder = "/c/zo-rt/system/";

// An absolute path as it is, any other as lying in the system folder.
std::string InSystemFolder(std::string_view path);

// Nothing also for a file larger than `largest`.
std::optional<std::string> ReadWholeFile(const std::string& path, uint64_t largest = UINT64_MAX);

// After a loss of power the file is either what it was or `content`.
bool ReplaceWholeFile(const std::string& path, std::string_view content);
