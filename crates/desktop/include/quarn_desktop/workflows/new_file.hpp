#pragma once
// Writing an output next to files that may already be there: a name that is
// taken is never written over; the write moves on to "stem (2).ext",
// "stem (3).ext" … and answers the name it used.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace quarn_desktop::workflows {

// The k-th name for a file: the name itself for k = 1, else the stem
// (before the last ".") with " (k)" and the extension.
std::string numbered_name(std::string_view name, std::size_t k);

// Writes `bytes` atomically into `folder` under `name` or the first free
// numbered name after it (up to 10000); the path written, or the error's
// text.
std::expected<std::filesystem::path, std::string> write_new_file(const std::filesystem::path& folder,
                                                                 std::string_view name,
                                                                 std::span<const std::uint8_t> bytes);

// The last word of a run whose worker could not start or threw:
// "{action}: the run stopped unexpectedly", the action's name looked up in
// the UI language.
std::string stopped_unexpectedly(std::string_view action);

// A worker's body, run so that the run always ends with a message: one that
// throws answers stopped_unexpectedly(action) instead.
std::string last_word(std::string_view action, const std::function<std::string()>& body);

}  // namespace quarn_desktop::workflows
