/*
 * Turns the English text of commands, edits and menu entries into text in the calling thread's
 * current language. A command first loses its undo or redo verb, the remaining action is matched
 * against known sentence patterns, and only the fixed part of a pattern is looked up, with names
 * or counts put back in afterwards. A menu entry first tries a row keyed by its command id and
 * falls back to that path when the row does not fit. The row sets used for this check are built
 * once from the compiled-in catalogs and shared by all threads.
 */
#include "quarn_desktop/i18n/labels.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "i18n/case_map.hpp"
#include "i18n/catalogs.hpp"
#include "quarn_platform/numbers.hpp"

namespace quarn_desktop::i18n {

namespace {

constexpr std::string_view kEllipsis = "\u2026";

// Rows are kept as they are written in the catalog, escapes and all, so a
// probe escapes its texts the same way.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // A tab inside a text becomes a backslash and a "t", so the only raw tab in a probe key is the
    // one that joins its two columns.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

using RowSet = std::unordered_set<std::string>;

// "context TAB source" of every row of a catalog text. Neither column holds
// a raw tab, so the joined key is unambiguous.
RowSet rows_of(std::string_view text) {
  RowSet rows;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // The last line may lack a line feed; the empty rest then ends the loop.
    text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    // A row with no second tab still counts, with its source running to the end of the line.
    const std::size_t second = line.find('\t', tab + 1);
    const std::string_view source =
        line.substr(tab + 1, second == std::string_view::npos ? std::string_view::npos : second - tab - 1);
    rows.insert(std::string(line.substr(0, tab)) + '\t' + std::string(source));
  }
  return rows;
}

// One set per entry of LANGUAGES, built on first use and, like the catalog
// set, kept until the process is gone.
const RowSet& own_rows(std::size_t entry) {
  // The sets are allocated and never freed, so a lookup during process exit still finds them.
  static const auto* const sets = [] {
    auto* out = new std::array<RowSet, LANGUAGES.size()>();
    for (std::size_t i = 0; i < LANGUAGES.size(); ++i)
      (*out)[i] = rows_of(embedded::catalog_text(LANGUAGES[i].code));
    return out;
  }();
  return (*sets)[entry];
}

// The sorted placeholder names of a text, or none when its braces do not
// pair up.
std::optional<std::vector<std::string_view>> shape(std::string_view text) {
  std::vector<std::string_view> names;
  std::size_t open = text.find('{');
  while (open != std::string_view::npos) {
    const std::size_t next = text.find('{', open + 1);
    const std::string_view part =
        text.substr(open + 1, next == std::string_view::npos ? next : next - open - 1);
    // Each part reaches only to the next "{", so "{{a}" fails here: its first part is empty and
    // has no "}".
    const std::size_t close = part.find('}');
    if (close == std::string_view::npos) return std::nullopt;
    names.push_back(part.substr(0, close));
    open = next;
  }
  // A stray "}" outside a placeholder makes the totals differ: "a } {b}" has two closing braces
  // but one name.
  if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '}')) != names.size())
    return std::nullopt;
  // Sorting lets a translation reorder its placeholders; repeated names stay, so "{n} {n}" does
  // not equal "{n}".
  std::sort(names.begin(), names.end());
  return names;
}

// An unsigned decimal count: digits only after one optional "+", no
// overflow.
std::optional<std::uint64_t> read_count(std::string_view text) {
  return quarn_platform::numbers::parse_int<std::uint64_t>(text, quarn_platform::numbers::Plus::Allowed);
}

bool has_row(std::string_view context, std::string_view text) {
  return catalog_set().get(current().index, context, text).has_value();
}

}  // namespace

// Context and source are escaped separately and joined with a raw tab, exactly as rows_of builds
// its keys. A language that is not in LANGUAGES has no rows of its own.
bool Lang::has_own(std::string_view context, std::string_view source) const {
  const std::string_view c = code();
  for (std::size_t i = 0; i < LANGUAGES.size(); ++i) {
    if (LANGUAGES[i].code == c) return own_rows(i).contains(escaped(context) + '\t' + escaped(source));
  }
  return false;
}

// Texts with unpaired braces never match, not even when both are identical.
bool same_shape(std::string_view translation, std::string_view english) {
  const auto a = shape(translation);
  const auto b = shape(english);
  return a && b && *a == *b;
}

// Tries the patterns from specific to general and ends with a lookup of the whole text. "Fill in
// Total" looks up "Fill in {name}" and inserts "Total" untranslated.
std::string action_label(std::string_view english) {
  struct Prefixed {
    std::string_view prefix;
    std::string_view templ;
  };
  static constexpr Prefixed kNamed[] = {
      {"Insert pages from ", "Insert pages from {name}"},
      {"Fill in ", "Fill in {name}"},
      {"Set the image of ", "Set the image of {name}"},
      {"Edit script of ", "Edit script of {name}"},
      {"Import ", "Import {name}"},
  };
  // No prefix here begins another one, so the order of the table does not affect the result.
  for (const auto& [prefix, templ] : kNamed) {
    if (english.starts_with(prefix))
      return fmt(t(templ), {{"name", std::string(english.substr(prefix.size()))}});
  }
  static constexpr std::string_view kProperties[] = {"Title",   "Author",   "Subject",
                                                     "Creator", "Keywords", "Producer"};
  constexpr std::string_view kChange = "Change ";
  if (english.starts_with(kChange)) {
    const std::string_view word = english.substr(kChange.size());
    // Only these property names are translated on their own; any other "Change ..." text is looked
    // up whole further down.
    if (std::find(std::begin(kProperties), std::end(kProperties), word) != std::end(kProperties)) {
      return fmt(t("Change {key}"), {{"key", t(word)}});
    }
  }
  constexpr std::string_view kDelete = "Delete ";
  constexpr std::string_view kFields = " fields";
  // The length check must come with the two matches: "Delete fields" has 13 characters and
  // satisfies both, sharing one space, while the parts need 14, so the substr length below would
  // wrap around.
  if (english.size() > kDelete.size() + kFields.size() && english.starts_with(kDelete) &&
      english.ends_with(kFields)) {
    const auto count =
        read_count(english.substr(kDelete.size(), english.size() - kDelete.size() - kFields.size()));
    // "Delete 3 fields" gives the count 3 and a plural form; "Delete all fields" gives no count
    // and is looked up whole.
    if (count) return trn(current(), *count, "Delete {n} field", "Delete {n} fields");
  }
  return t(english);
}

std::string command_label(std::string_view english) {
  // The size check guards the read of english[4], and the space keeps a word such as "Undone" from
  // being split.
  const bool undo = english.size() > 4 && english.starts_with("Undo") && english[4] == ' ';
  const bool redo = english.size() > 4 && english.starts_with("Redo") && english[4] == ' ';
  if (!undo && !redo) return t(english);
  const std::string action = action_label(english.substr(5));
  // Some languages put the action before the verb; only a catalog that
  // gives both whole forms decides the word order.
  if (has_row("", "Undo {action}") && has_row("", "Redo {action}")) {
    return fmt(undo ? t("Undo {action}") : t("Redo {action}"), {{"action", action}});
  }
  // Without both whole forms the verb comes first, followed by a space and the action.
  return t(undo ? "Undo" : "Redo") + " " + action;
}

// An id row can give one command its own wording, apart from other uses of the same English text.
std::string menu_label(std::string_view command_id, std::string_view english) {
  const Lang lang = current();
  const std::string_view code = lang.code();
  const bool offered =
      std::any_of(LANGUAGES.begin(), LANGUAGES.end(), [&](const LangInfo& i) { return i.code == code; });
  if (offered && lang.has_own("@id", command_id)) {
    if (const auto row = catalog_set().get(lang.index, "@id", command_id)) {
      // The row must agree with the English text on the trailing ellipsis and on the placeholders;
      // otherwise the label is built from the English text.
      if (row->ends_with(kEllipsis) == english.ends_with(kEllipsis) && same_shape(*row, english)) {
        return std::string(*row);
      }
    }
  }
  return command_label(english);
}

// For a "{batch}" label the detail is itself the text to translate; otherwise the translated key
// is handed to the label to complete.
std::string edit_label(const quarn_engine::history::Label& label) {
  if (label.detail && label.key == "{batch}") return t(*label.detail);
  return label.said(t(label.key));
}

// Lowers the whole label, not just its first letter: "Export PDF" becomes "export pdf".
std::string in_sentence(std::string_view label) {
  return to_lower(label);
}

// The lookup comes before the case change because catalog rows are found by the English text as
// written.
std::string upper_label(std::string_view english) {
  return to_upper(t(english));
}

}  // namespace quarn_desktop::i18n
