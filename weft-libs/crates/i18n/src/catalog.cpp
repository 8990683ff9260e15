/*
 * Turns one catalog line into an Entry or a RowError with a readable reason. parse_row() splits at
 * tabs, checks the raw characters, unescapes the columns and then applies the rules of the row's
 * context, handing plural rows to check_plural(). Both compare sorted placeholder lists, so a
 * translation may reorder placeholders but not lose, add or rename one. No state is kept between
 * rows.
 */
#include "weft_i18n/catalog.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "utf8.hpp"

namespace weft_i18n::catalog {

namespace {

// Gives one piece more than there are separators, empty ones included: "a||b" yields "a", "" and
// "b". Callers rely on this to count columns and to notice empty forms. The pieces are views into
// text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// Tab is exempt because it separates the columns; a raw line feed or carriage return counts as
// invisible.
bool invisible(char32_t c) {
  return (c <= 0x1F && c != U'\t') || (c >= 0x7F && c <= 0x9F) || c == 0xFEFF;
}

constexpr std::string_view kEllipsis = "\u2026";

bool ends_with_ellipsis(std::string_view s) {
  return s.ends_with(kEllipsis);
}

// A context as a quoted string literal, the way warnings show it.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const auto cp = utf8::next(text, pos);
    if (!cp) {
      // A byte that does not decode is shown as hex, and the scan moves on by one byte so that it
      // can't stall.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[pos]));
      ++pos;
      continue;
    }
    switch (*cp) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        if (invisible(*cp)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(*cp));
        } else {
          out.append(text.substr(start, pos - start));
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::vector<std::string> placeholders(std::string_view text) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;  // no placeholders after an unclosed "{"
    // The name runs from the first "{" to the next "}", so "{a{b}" gives the single name "a{b".
    names.emplace_back(text.substr(open + 1, close - open - 1));
    pos = close + 1;
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::expected<std::string, RowError> unescape(std::string_view column) {
  std::string out;
  // An escape shrinks from two bytes to one, so the column's size is enough for the result.
  out.reserve(column.size());
  std::size_t pos = 0;
  while (pos < column.size()) {
    const char c = column[pos];
    if (c != '\\') {
      out += c;
      ++pos;
      continue;
    }
    if (pos + 1 == column.size()) return std::unexpected(RowError("trailing backslash"));
    const char e = column[pos + 1];
    if (e == 'n') {
      out += '\n';
    } else if (e == 't') {
      out += '\t';
    } else if (e == '\\') {
      out += '\\';
    } else {
      // Name the whole character after the backslash, not just its first byte.
      std::size_t next = pos + 1;
      std::string shown;
      if (utf8::next(column, next)) {
        shown = std::string(column.substr(pos + 1, next - pos - 1));
      } else {
        shown = fmt::format("\\x{:02x}", static_cast<unsigned char>(e));
      }
      return std::unexpected(RowError(fmt::format("unknown escape \\{}", shown)));
    }
    pos += 2;
  }
  return out;
}

// With forms = 3, "{n} file|{n} files" needs a translation of three nonempty pieces, and each must
// use {n} just as often as the source does.
std::expected<void, RowError> check_plural(std::string_view source, std::string_view translation,
                                           std::size_t forms) {
  const auto src = split(source, '|');
  if (src.size() != 2) return std::unexpected(RowError("plural source text must be one|other"));
  if (src[0].empty() || src[1].empty() || placeholders(src[0]) != placeholders(src[1])) {
    return std::unexpected(RowError("plural source forms must be nonempty with the same placeholders"));
  }
  const auto pieces = split(translation, '|');
  if (pieces.size() != forms ||
      std::any_of(pieces.begin(), pieces.end(), [](std::string_view p) { return p.empty(); })) {
    return std::unexpected(RowError(fmt::format("expected {} nonempty plural forms", forms)));
  }
  // Either source form would do here, since their placeholders were found equal above.
  const auto want = placeholders(src[1]);
  for (const auto piece : pieces) {
    if (placeholders(piece) != want) {
      return std::unexpected(RowError("plural form placeholders differ from the source text"));
    }
  }
  return {};
}

std::expected<Entry, RowError> parse_row(std::string_view row, std::size_t forms) {
  const auto columns = split(row, '\t');
  if (columns.size() != 3) {
    return std::unexpected(RowError(fmt::format("{} columns; expected 3", columns.size())));
  }
  // Runs before unescaping, so a written \n passes while the raw control character is refused.
  for (std::size_t pos = 0; pos < row.size();) {
    const auto cp = utf8::next(row, pos);
    if (!cp) return std::unexpected(RowError("the row is not valid UTF-8"));
    if (invisible(*cp)) return std::unexpected(RowError("invisible character in the row"));
  }
  Entry entry;
  for (auto [column, field] : {std::pair{columns[0], &entry.context}, std::pair{columns[1], &entry.source},
                               std::pair{columns[2], &entry.translation}}) {
    auto text = unescape(column);
    if (!text) return std::unexpected(text.error());
    *field = std::move(*text);
  }
  if (entry.source.empty() || entry.translation.empty()) {
    return std::unexpected(RowError("empty source text or translation"));
  }
  const std::string_view context = entry.context;
  if (context == "@plural") {
    auto ok = check_plural(entry.source, entry.translation, forms);
    if (!ok) return std::unexpected(ok.error());
    return entry;
  }
  // An "@id" row skips the placeholder and ellipsis checks below, since its source is an
  // identifier and not a text to compare with.
  if (context == "@id") return entry;
  if (context.starts_with('@') && context != "@msg") {
    return std::unexpected(RowError("unknown reserved context " + quoted(context)));
  }
  if (placeholders(entry.source) != placeholders(entry.translation)) {
    return std::unexpected(RowError("placeholders differ from the source text"));
  }
  // Only the single character U+2026 counts: a source ending in it and a translation ending in
  // three dots do not match.
  if (ends_with_ellipsis(entry.source) != ends_with_ellipsis(entry.translation)) {
    return std::unexpected(RowError("trailing \u2026 differs from the source text"));
  }
  return entry;
}

}  // namespace weft_i18n::catalog
