#pragma once
// The window program's text resources by number and type name (FindResource, LoadResource): the
// bytes as stored, 8-bit.
#include <optional>
#include <string_view>

// None for a number or type that is not there.
std::optional<std::string_view> FindTextResource(int number, std::string_view type);
