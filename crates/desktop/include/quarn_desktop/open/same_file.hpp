#pragma once
// Whether two paths name one file, as the open and save steps compare a
// document's file with a chosen one.

#include <filesystem>

namespace quarn_desktop::open {

// Whether both name the same file: byte-equal, or made absolute against the
// current folder, the same root and names in order ("." steps, doubled and
// trailing separators ignored; ".." kept as a name, since a link may lie
// before it). POSIX rules: a backslash is a character of a name, and case
// matters.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace quarn_desktop::open
