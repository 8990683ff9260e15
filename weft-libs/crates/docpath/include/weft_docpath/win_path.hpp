#pragma once
// A path held as text with the rules of Windows paths (drive letters, UNC
// shares, verbatim and device prefixes, "\" and "/" as separators), whatever
// the host. Documents name their links in this form, so they are read in it.

#include <optional>
#include <string>
#include <string_view>

namespace weft_docpath {

class WinPath {
 public:
  WinPath() = default;
  explicit WinPath(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }

  // The path without its last component; none for a bare prefix or root
  // ("C:\", "\\srv\share\", "\") and for an empty path.
  std::optional<WinPath> parent() const;
  // Appends one component (a path that is absolute or has a prefix
  // replaces this one, as on Windows).
  void push(std::string_view component);
  // Drops the last component; false when there is none to drop.
  bool pop();
  // A prefix (drive, share, verbatim or device) followed by a root.
  bool is_absolute() const;

  bool operator==(const WinPath&) const = default;

 private:
  std::string text_;
};

}  // namespace weft_docpath
