#pragma once

#include <optional>
#include <string_view>

// The text of a string resource, within the bytes of a module's file.
std::optional<std::string_view> FindResource(std::string_view module, std::string_view name);
