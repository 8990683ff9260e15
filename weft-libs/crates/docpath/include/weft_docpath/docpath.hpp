#pragma once
// Resolving the targets of links to other local documents. A document may
// name any path; only a path that is a plain file on this computer, taken
// relative to the current document, is allowed through. Everything else is a
// Refused value, never an abort.

#include <fmt/format.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "weft_docpath/win_path.hpp"

namespace weft_docpath {

// Why a link is not opened; message() is a lower-case clause callers set
// into their own sentences.
class Refused {
 public:
  enum Kind : std::uint8_t { Remote = 0, Device = 1, NotFile = 2, Invalid = 3 };

  constexpr Refused(Kind kind) : kind_(kind) {}  // NOLINT: values read as their kind
  constexpr Kind kind() const { return kind_; }
  constexpr std::uint8_t code() const { return kind_; }
  std::string_view message() const;

  constexpr bool operator==(const Refused&) const = default;

 private:
  Kind kind_;
};

namespace root {
struct Relative {
  bool operator==(const Relative&) const = default;
};
struct Rooted {
  bool operator==(const Rooted&) const = default;
};
struct DriveRelative {
  char letter;
  bool operator==(const DriveRelative&) const = default;
};
struct Drive {
  char letter;
  bool operator==(const Drive&) const = default;
};
struct VerbatimDrive {
  char letter;
  bool operator==(const VerbatimDrive&) const = default;
};
struct Share {
  std::string server;
  std::string share;
  bool verbatim = false;  // written "\\?\UNC\..."
  bool operator==(const Share&) const = default;
};
}  // namespace root

using Root = std::variant<root::Relative, root::Rooted, root::DriveRelative, root::Drive, root::VerbatimDrive,
                          root::Share>;

struct Parsed {
  Root root;
  std::vector<std::string> comps;  // never empty texts
  bool operator==(const Parsed&) const = default;
};

bool is_sep(char c);
bool is_dos_device(std::string_view name);

std::expected<std::vector<std::string>, Refused> comps(std::string_view tail, bool strict);
std::expected<std::vector<std::string>, Refused> verbatim_comps(std::string_view tail, bool strict);
std::expected<Parsed, Refused> parse_share(std::string_view rest, bool verbatim, bool strict);
std::expected<Parsed, Refused> parse(std::string_view text, bool strict);
std::vector<std::string> folder(std::vector<std::string> comps);

// The link as a path relative to the current document's folder. `base` is
// the current document's path, when it has one.
std::expected<WinPath, Refused> resolve(std::string_view link, const std::optional<WinPath>& base);
// As resolve, but only an absolute result (on a drive or a share) passes.
std::expected<WinPath, Refused> resolve_absolute(std::string_view link, const std::optional<WinPath>& base);

}  // namespace weft_docpath

template <>
struct fmt::formatter<weft_docpath::Refused> : fmt::formatter<std::string_view> {
  auto format(const weft_docpath::Refused& r, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(r.message(), ctx);
  }
};
