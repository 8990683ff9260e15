#pragma once
// Reading translation catalog rows. A catalog is UTF-8 text, one row a line:
// context TAB source TAB translation, with \n, \t and \\ as the only escapes.
// Every check here exists so that a translator's slip (a lost placeholder, a
// missing plural form) drops one row with a warning instead of showing wrong
// text at run time.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace weft_i18n::catalog {

struct Entry {
  std::string context;
  std::string source;
  std::string translation;

  bool operator==(const Entry&) const = default;
};

// Why a row was refused; message() is the complete clause used in warnings.
class RowError {
 public:
  explicit RowError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }
  bool operator==(const RowError&) const = default;

 private:
  std::string message_;
};

// Reads one row (a line without its line end) for a language with `forms`
// plural forms.
std::expected<Entry, RowError> parse_row(std::string_view row, std::size_t forms);

// Checks the unescaped source ("one|other") and translation of a plural row.
std::expected<void, RowError> check_plural(std::string_view source, std::string_view translation,
                                           std::size_t forms);

// The names of the text's "{name}" placeholders, sorted bytewise, duplicates
// kept.
std::vector<std::string> placeholders(std::string_view text);

// Replaces the escapes of one column.
std::expected<std::string, RowError> unescape(std::string_view column);

}  // namespace weft_i18n::catalog
