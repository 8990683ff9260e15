// The shipped UI catalogs: every row reads cleanly, and every text the
// program's sources hand to the lookups has a Russian and a Spanish row, so
// a text added without its translations fails here with its place named.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "quarn_a11y/rules.hpp"
#include "quarn_desktop/menus/menus.hpp"
#include "quarn_desktop/tools/tool_rows.hpp"
#include "quarn_engine/catalog.hpp"
#include "quarn_engine/commands.hpp"
#include "quarn_redact/sanitize.hpp"
#include "quarn_platform/utf8.hpp"
#include "weft_i18n/i18n.hpp"
#include "quarn_testkit/paths.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A text the sources look up: (context, source), "@plural" sources being
// "singular|plural".
struct Use {
  std::string context;
  std::string source;
  std::string where;
};

// The functions whose arguments are English texts, and which arguments.
struct Lookup {
  std::string_view name;
  // Plural: a singular and a plural pair looked up as one "@plural" row;
  // Texts: two arguments each looked up on its own (an engine label chosen
  // by a count); Returned: the literal a `return` statement gives.
  enum Kind { Text, ContextText, Plural, Texts, Returned } kind;
  std::size_t arg;  // the (first) text argument
  bool brace = false;  // the arguments are in braces: an aggregate such as Batch{...}
  bool bare = false;   // only an unqualified call: a file's own helper, not a namesake elsewhere
};
constexpr Lookup kLookups[] = {
    {"t", Lookup::Text, 0},
    {"words", Lookup::Text, 0},
    {"notify", Lookup::Text, 0},
    {"notify_tr", Lookup::Text, 0},
    {"notify_fmt", Lookup::Text, 0},
    {"upper_label", Lookup::Text, 0},
    {"command_label", Lookup::Text, 0},
    {"action_label", Lookup::Text, 0},
    {"menu_label", Lookup::Text, 1},
    {"tc", Lookup::ContextText, 0},
    {"trn", Lookup::Plural, 2},
};

// The accessibility checker's finding sentences (the English template is
// the catalog key the results view and the report translate) and the saved
// report's headings.
constexpr Lookup kFindingLookups[] = {
    {"make", Lookup::Text, 1},   {"nested", Lookup::Text, 1}, {"doc_finding", Lookup::Text, 0},
    {"record", Lookup::Text, 2}, {"add", Lookup::Text, 0},    {"tr", Lookup::Text, 0},
};

// Reads C++ source just far enough to find calls of the lookups whose text
// arguments are string literals (adjacent literals joined). Arguments that
// are not plain literals (variables, conditionals) are left alone.
class Scanner {
 public:
  Scanner(std::string_view src, std::string where, std::span<const Lookup> lookups = kLookups)
      : s_(src), where_(std::move(where)), lookups_(lookups) {}

  void run(std::vector<Use>& out) {
    while (i_ < s_.size()) {
      if (skip_comment_or_literal()) continue;
      if (ident_start(s_[i_]) && (i_ == 0 || !ident_char(s_[i_ - 1]))) {
        const std::size_t from = i_;
        while (i_ < s_.size() && ident_char(s_[i_])) ++i_;
        const std::string_view name = s_.substr(from, i_ - from);
        const bool qualified = from > 0 && (s_[from - 1] == ':' || s_[from - 1] == '.' || s_[from - 1] == '>');
        for (const auto& l : lookups_) {
          if (l.name == name && !(l.bare && qualified)) call(l, from, out);
        }
        continue;
      }
      ++i_;
    }
  }

 private:
  static bool ident_start(char c) { return c == '_' || std::isalpha(static_cast<unsigned char>(c)); }
  static bool ident_char(char c) { return ident_start(c) || std::isdigit(static_cast<unsigned char>(c)); }

  std::size_t line_of(std::size_t pos) const {
    return 1 + static_cast<std::size_t>(std::count(s_.begin(), s_.begin() + static_cast<long>(pos), '\n'));
  }

  bool skip_comment_or_literal() {
    if (s_.compare(i_, 2, "//") == 0) {
      i_ = std::min(s_.find('\n', i_), s_.size());
      return true;
    }
    if (s_.compare(i_, 2, "/*") == 0) {
      const std::size_t end = s_.find("*/", i_ + 2);
      i_ = end == std::string_view::npos ? s_.size() : end + 2;
      return true;
    }
    if (s_[i_] == '"' || s_[i_] == '\'') {
      literal(s_[i_]);
      return true;
    }
    return false;
  }

  // Skips a quoted literal at i_, returning its text with escapes undone.
  std::string literal(char quote) {
    std::string text;
    if (quote == '"' && i_ > 0 && s_[i_ - 1] == 'R') {
      const std::size_t open = s_.find('(', i_);
      const std::string close = ")" + std::string(s_.substr(i_ + 1, open - i_ - 1)) + "\"";
      const std::size_t end = s_.find(close, open);
      text = std::string(s_.substr(open + 1, end - open - 1));
      i_ = end + close.size();
      return text;
    }
    ++i_;
    while (i_ < s_.size() && s_[i_] != quote) {
      if (s_[i_] != '\\') {
        text += s_[i_++];
        continue;
      }
      const char e = s_[++i_];
      ++i_;
      switch (e) {
        case 'n':
          text += '\n';
          break;
        case 't':
          text += '\t';
          break;
        case 'r':
          text += '\r';
          break;
        case '0':
          text += '\0';
          break;
        case 'u':
        case 'U':
        case 'x': {
          const std::size_t digits = e == 'u' ? 4 : e == 'U' ? 8 : 2;
          const auto value = std::stoul(std::string(s_.substr(i_, digits)), nullptr, 16);
          i_ += digits;
          if (e == 'x') {
            text += static_cast<char>(value);
          } else {
            quarn_platform::utf8::append(text, static_cast<char32_t>(value));
          }
          break;
        }
        default:
          text += e;
      }
    }
    ++i_;
    return text;
  }

  // The arguments of the call whose "(" follows, each a literal's text or
  // none when it is anything else.
  std::vector<std::optional<std::string>> arguments() {
    std::vector<std::optional<std::string>> args;
    std::optional<std::string> text;
    bool other = false, any = false;
    int depth = 0;
    ++i_;  // "("
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (s_.compare(i_, 2, "//") == 0 || s_.compare(i_, 2, "/*") == 0 || c == '\'') {
        skip_comment_or_literal();
        continue;
      }
      if (c == '"') {
        std::string piece = literal('"');
        if (depth == 0) {
          text = text.value_or("") + piece;
          any = true;
        }
        continue;
      }
      if (c == '(' || c == '{' || c == '[') ++depth;
      if ((c == ')' || c == '}' || c == ']') && depth-- == 0) {
        ++i_;
        break;
      }
      if (c == ',' && depth == 0) {
        args.push_back(other ? std::nullopt : text);
        text.reset();
        other = any = false;
      } else if (!std::isspace(static_cast<unsigned char>(c)) && depth == 0) {
        other = true;
      } else if (depth > 0) {
        other = true;
      }
      ++i_;
    }
    if (any || other) args.push_back(other ? std::nullopt : text);
    return args;
  }

  void call(const Lookup& l, std::size_t at, std::vector<Use>& out) {
    std::size_t j = i_;
    while (j < s_.size() && std::isspace(static_cast<unsigned char>(s_[j]))) ++j;
    const std::string where = where_ + ":" + std::to_string(line_of(at));
    if (l.kind == Lookup::Returned) {
      if (j >= s_.size() || s_[j] != '"' || s_[j - 1] == 'R') return;
      i_ = j;
      out.push_back({"", literal('"'), where});
      return;
    }
    if (j >= s_.size() || s_[j] != (l.brace ? '{' : '(')) return;
    i_ = j;
    const auto args = arguments();
    // Read on inside the arguments too: a template reaches `fmt` as
    // fmt(t("..."), ...), and a value may be looked up in its own right.
    i_ = j + 1;
    auto arg = [&](std::size_t k) { return k < args.size() ? args[k] : std::nullopt; };
    switch (l.kind) {
      case Lookup::Text:
        if (auto text = arg(l.arg)) out.push_back({"", *text, where});
        break;
      case Lookup::ContextText:
        if (auto context = arg(l.arg), text = arg(l.arg + 1); context && text)
          out.push_back({*context, *text, where});
        break;
      case Lookup::Plural:
        if (auto one = arg(l.arg), other = arg(l.arg + 1); one && other) {
          out.push_back({"@plural", *one + "|" + *other, where});
        }
        break;
      case Lookup::Texts:
        for (std::size_t k : {l.arg, l.arg + 1})
          if (auto text = arg(k)) out.push_back({"", *text, where});
        break;
      case Lookup::Returned:
        break;
    }
  }

  std::string_view s_;
  std::string where_;
  std::span<const Lookup> lookups_;
  std::size_t i_ = 0;
};

std::vector<Use> scan(std::string_view src, std::string where = "src") {
  std::vector<Use> uses;
  Scanner(src, std::move(where)).run(uses);
  return uses;
}

std::vector<Use> scan_dirs(std::span<const char* const> dirs, std::span<const Lookup> lookups) {
  const fs::path root = quarn_testkit::paths::source_dir();
  std::vector<Use> uses;
  for (const char* dir : dirs) {
    if (!fs::exists(root / dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
      const std::string text = read_file(entry.path());
      Scanner(text, fs::relative(entry.path(), root).string(), lookups).run(uses);
    }
  }
  return uses;
}

// The toolkit libraries under weft-libs draw texts of their own (the menu
// bar's narrow-window title, its scroll arrows) through the lookup the
// desktop hands them, so their literals need rows as much as the desktop's.
constexpr Lookup kToolkitLookups[] = {
    {"translate", Lookup::Text, 0, false, true},
    {"text", Lookup::Text, 0},
};

constexpr const char* kDesktopDirs[] = {"crates/desktop/src", "crates/desktop/include", "apps/quarn/src",
                                        "apps/quarn/include"};

std::vector<Use> scan_sources() {
  auto uses = scan_dirs(kDesktopDirs, kLookups);
  constexpr const char* toolkit_dirs[] = {"weft-libs/crates/menu/src", "weft-libs/crates/ui/src",
                                          "weft-libs/crates/print/src", "weft-libs/crates/quit/src",
                                          "weft-libs/crates/keymap/src", "weft-libs/crates/docpath/src"};
  const auto toolkit = scan_dirs(toolkit_dirs, kToolkitLookups);
  uses.insert(uses.end(), toolkit.begin(), toolkit.end());
  return uses;
}

// A text a language leaves untranslated on purpose, so that the lookup
// falls back to a form built from other rows: a comment line of that
// language's catalog, "#untranslated", TAB, the context, TAB, the source.
struct Untranslated {
  std::string code;
  std::string context;
  std::string source;
};

constexpr std::string_view kUntranslatedMark = "#untranslated\t";

std::vector<Untranslated> untranslated_marks(std::string_view code, std::string_view text) {
  std::vector<Untranslated> out;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.starts_with(kUntranslatedMark)) continue;
    const std::string rest = line.substr(kUntranslatedMark.size());
    const std::size_t tab = rest.find('\t');
    if (tab == std::string::npos) continue;
    out.push_back({std::string(code), rest.substr(0, tab), rest.substr(tab + 1)});
  }
  return out;
}

struct Catalogs {
  std::unique_ptr<weft_i18n::I18n> set;
  std::vector<std::string> problems;
  std::vector<Untranslated> untranslated;

  bool left_untranslated(std::size_t lang, const Use& use) const {
    const std::string_view code = set->code(lang);
    return std::any_of(untranslated.begin(), untranslated.end(), [&](const Untranslated& u) {
      return u.code == code && u.context == use.context && u.source == use.source;
    });
  }
};

Catalogs load() {
  const fs::path dir = fs::path(quarn_testkit::paths::source_dir()) / "crates/desktop/i18n";
  const weft_i18n::EmbeddedCatalog catalogs[] = {
      {"es", "", read_file(dir / "es.tsv")},
      {"ru", "", read_file(dir / "ru.tsv")},
  };
  const std::string_view offered[] = {"en", "ru", "es"};
  auto [set, problems] = weft_i18n::I18n::make(catalogs, offered);
  for (std::size_t i = 2; i < set->size(); ++i) {
    for (const auto& w : set->locale(i)->parsed().warnings) problems.push_back(w);
  }
  std::vector<Untranslated> untranslated;
  for (const auto& c : catalogs) {
    const auto marks = untranslated_marks(c.code, c.app);
    untranslated.insert(untranslated.end(), marks.begin(), marks.end());
  }
  return {std::move(set), std::move(problems), std::move(untranslated)};
}

std::string fmt_row(std::string_view code, const Use& use) {
  std::string row = "\n  " + std::string(code) + ": ";
  if (!use.context.empty()) row += "[" + use.context + "] ";
  return row + "\"" + use.source + "\" (" + use.where + ")";
}

TEST(Catalogs, ScannerFindsLiteralTextsOnly) {
  const auto uses = scan(R"src(
    i18n::t("Open file"); t(name); fmt(t("Unpin {folder}"), {{"folder", f}});
    host.notify(i18n::fmt(on ? i18n::t("{a} on") : i18n::t("{a} off"), {{"a", t("Sound")}}));
    // t("in a comment")
    app.notices.notify_fmt("Couldn't open {name}: "
                           "{e}", {{"name", n}});
    notify_tr(ok ? "Yes" : "No"); const char* s = "t(\"in a string\")";
    i18n::tc("scroll speed", "Slow"); trn(current(), n, "{n} page", "{n} pages");
    menu_label("file.word_count", "Word count\u2026"); fmt::format("{}", x); at("key");
  )src");
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& u : uses) got.emplace_back(u.context, u.source);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"", "Open file"},
      {"", "Unpin {folder}"},
      {"", "{a} on"},
      {"", "{a} off"},
      {"", "Sound"},
      {"", "Couldn't open {name}: {e}"},
      {"scroll speed", "Slow"},
      {"@plural", "{n} page|{n} pages"},
      {"", "Word count\u2026"},
  };
  EXPECT_EQ(got, want);
}

// Filling a template does not translate it, so a template handed to `fmt`
// as a bare literal would show in English in every language.
TEST(Catalogs, EveryFilledTemplateIsLookedUpFirst) {
  constexpr Lookup fill[] = {{"fmt", Lookup::Text, 0}};
  std::string bare;
  for (const auto& use : scan_dirs(kDesktopDirs, fill))
    bare += "\n  \"" + use.source + "\" (" + use.where + ")";
  EXPECT_TRUE(bare.empty()) << "templates filled without t():" << bare;
}

TEST(Catalogs, EveryRowReadsCleanly) {
  const auto catalogs = load();
  ASSERT_EQ(catalogs.set->size(), 4u);
  std::string joined;
  for (const auto& p : catalogs.problems) joined += "\n  " + p;
  EXPECT_TRUE(catalogs.problems.empty()) << "catalog problems:" << joined;
}

// A text marked as left untranslated has no row in that language (a row
// would contradict the mark) and is one the sources look up (a mark for a
// text nobody asks for is stale); Russian leaves the whole Undo and Redo
// templates out, so its labels are the verb, a space and the action.
TEST(Catalogs, UntranslatedMarksNameTextsWithoutARow) {
  const auto catalogs = load();
  std::vector<std::string> marked;
  for (const auto& u : catalogs.untranslated) marked.push_back(u.code + ":" + u.context + ":" + u.source);
  EXPECT_EQ(marked, (std::vector<std::string>{"ru::Undo {action}", "ru::Redo {action}"}));
  const auto uses = scan_sources();
  for (const auto& u : catalogs.untranslated) {
    std::optional<std::size_t> lang;
    for (std::size_t i = 2; i < catalogs.set->size(); ++i)
      if (catalogs.set->code(i) == u.code) lang = i;
    ASSERT_TRUE(lang) << u.code;
    EXPECT_FALSE(catalogs.set->get(*lang, u.context, u.source)) << u.code << " has a row for " << u.source;
    EXPECT_TRUE(std::any_of(uses.begin(), uses.end(),
                            [&](const Use& use) { return use.context == u.context && use.source == u.source; }))
        << "no source looks up " << u.source;
  }
}

TEST(Catalogs, CoverEveryTextTheSourcesLookUp) {
  const auto catalogs = load();
  const auto uses = scan_sources();
  ASSERT_FALSE(uses.empty());
  std::string missing;
  for (std::size_t lang = 2; lang < catalogs.set->size(); ++lang) {
    const std::string_view code = catalogs.set->code(lang);
    for (const auto& use : uses) {
      const bool found = catalogs.set->get(lang, use.context, use.source).has_value() ||
                         (use.context != "@plural" && !use.context.empty() &&
                          catalogs.set->get(lang, "", use.source).has_value()) ||
                         catalogs.left_untranslated(lang, use);
      if (!found) {
        missing += fmt_row(code, use);
      }
    }
  }
  EXPECT_TRUE(missing.empty()) << "texts without a catalog row:" << missing;
}

// The accessibility screens translate texts that come from the checker
// rather than from literals in the desktop's sources: each rule's name,
// description and explanation, the categories and statuses, the finding
// sentences the checks write (a template read as a key, with the numbers
// and names filled in after) and the saved report's headings. A rule or
// finding added without its Russian and Spanish rows fails here.
TEST(Catalogs, CoverTheAccessibilityCheckersTexts) {
  namespace a11y = quarn_a11y;
  const auto catalogs = load();
  std::vector<Use> uses;
  for (a11y::Rule rule : a11y::all_rules()) {
    const std::string where = "rule " + std::string(a11y::id(rule));
    for (std::string_view text : {a11y::name(rule), a11y::description(rule), a11y::explanation(rule)})
      uses.push_back({"", std::string(text), where});
  }
  for (a11y::RuleCategory category : a11y::all_categories())
    uses.push_back({"", std::string(a11y::name(category)), "category"});
  for (a11y::Status status :
       {a11y::Status::Passed, a11y::Status::Failed, a11y::Status::Manual, a11y::Status::Skipped})
    uses.push_back({"", std::string(a11y::display_name(status)), "status"});
  constexpr const char* dirs[] = {"crates/a11y/src"};
  const auto findings = scan_dirs(dirs, kFindingLookups);
  ASSERT_GE(findings.size(), 20u) << "the finding sentences were not found in crates/a11y/src";
  uses.insert(uses.end(), findings.begin(), findings.end());

  std::string missing;
  for (std::size_t lang = 2; lang < catalogs.set->size(); ++lang) {
    for (const auto& use : uses) {
      if (!catalogs.set->get(lang, "", use.source)) missing += fmt_row(catalogs.set->code(lang), use);
    }
  }
  EXPECT_TRUE(missing.empty()) << "accessibility texts without a catalog row:" << missing;
}

}  // namespace

// The tools catalogue's titles reach the lookup as variables (All tools,
// the tools pane, the home cards, the palette, the menus), so the source
// scan above cannot see them: each is checked here.
TEST(Catalogs, CoverTheToolCatalogueTitles) {
  namespace catalog = quarn_engine::catalog;
  std::vector<Use> uses;
  for (const auto& category : catalog::TOOL_CATEGORIES) uses.push_back({"", std::string(category.title), "category"});
  for (const auto& group : catalog::TOOL_GROUPS) {
    uses.push_back({"", std::string(group.title), "group " + std::string(group.id)});
    for (const auto& section : group.sections) {
      uses.push_back({"", std::string(section.title), "section of " + std::string(group.id)});
      for (const auto& item : section.items)
        uses.push_back({"", std::string(item.title), "item of " + std::string(group.id)});
    }
  }
  const auto catalogs = load();
  std::string missing;
  for (std::size_t lang = 2; lang < catalogs.set->size(); ++lang) {
    for (const auto& use : uses)
      if (!catalogs.set->get(lang, "", use.source)) missing += fmt_row(catalogs.set->code(lang), use);
  }
  EXPECT_TRUE(missing.empty()) << "tool catalogue titles without a catalog row:" << missing;
}

// The missing rows of `uses` in each shipped language, one line each.
std::string missing_rows(const std::vector<Use>& uses) {
  const auto catalogs = load();
  std::string missing;
  for (std::size_t lang = 2; lang < catalogs.set->size(); ++lang) {
    for (const auto& use : uses)
      if (!catalogs.set->get(lang, use.context, use.source) && !catalogs.left_untranslated(lang, use))
        missing += fmt_row(catalogs.set->code(lang), use);
  }
  return missing;
}

// Command titles reach the menus, the shortcuts list, the hotbar's
// tooltips and the palette from the command table, through the command's
// "@id" row or else its English label; the hotbar's tool names, the side
// panels' names and the kinds of hidden information come from tables of
// their own.
TEST(Catalogs, CoverTheCommandTableAndToolTables) {
  const auto catalogs = load();
  std::string missing;
  for (std::size_t lang = 2; lang < catalogs.set->size(); ++lang) {
    for (const auto& spec : quarn_engine::commands::COMMANDS) {
      if (spec.label.empty() || catalogs.set->get(lang, "@id", spec.id) || catalogs.set->get(lang, "", spec.label))
        continue;
      missing += fmt_row(catalogs.set->code(lang), {"", std::string(spec.label), "command " + std::string(spec.id)});
    }
  }
  std::vector<Use> uses;
  namespace rows = quarn_desktop::tools::tool_rows;
  for (std::size_t i = 0; i < rows::kCommentTools; ++i) {
    const auto& row = rows::row(static_cast<rows::CommentTool>(i));
    uses.push_back({"", std::string(row.label), "comment tool " + std::string(row.command)});
  }
  for (std::size_t i = 0; i < rows::kFillTools; ++i) {
    const auto& row = rows::row(static_cast<rows::FillTool>(i));
    if (!row.label.empty()) uses.push_back({"", std::string(row.label), "fill tool " + std::string(row.command)});
  }
  // Remove hidden information and Sanitize list the kinds by their names.
  for (const auto kind : quarn_redact::sanitize::kHiddenKinds)
    uses.push_back({"", std::string(quarn_redact::sanitize::label(kind)), "hidden information kind"});
  for (const auto& panel : quarn_desktop::menus::PANELS)
    uses.push_back({"", std::string(panel.label), "side panel " + std::string(panel.name)});
  missing += missing_rows(uses);
  EXPECT_TRUE(missing.empty()) << "command and tool titles without a catalog row:" << missing;
}

// The undo history's labels are English texts the engine composes (a
// template filled with a name, or a text chosen by kind or count) and the
// desktop's batches name; the Undo and Redo toasts and menu entries look
// them up, so each needs its rows.
TEST(Catalogs, CoverTheUndoLabels) {
  constexpr Lookup kLabelLookups[] = {
      {"of", Lookup::Text, 0},
      {"with", Lookup::Text, 0},
      {"plural", Lookup::Texts, 0},
      {"Batch", Lookup::Text, 0, true},
  };
  constexpr const char* engine[] = {"crates/engine/src"};
  auto uses = scan_dirs(engine, kLabelLookups);
  constexpr Lookup kBatches[] = {{"Batch", Lookup::Text, 0, true}};
  constexpr const char* desktop[] = {"crates/desktop/src"};
  const auto batches = scan_dirs(desktop, kBatches);
  uses.insert(uses.end(), batches.begin(), batches.end());
  // The edit kinds' labels are the literals the label functions return.
  constexpr Lookup kReturned[] = {{"return", Lookup::Returned, 0}};
  const std::string edits = read_file(fs::path(quarn_testkit::paths::source_dir()) / "crates/engine/src/edit.cpp");
  Scanner(edits, "crates/engine/src/edit.cpp", kReturned).run(uses);
  // A batch's label is the batch's own name, filled into this template.
  std::erase_if(uses, [](const Use& u) { return u.source == "{batch}"; });
  ASSERT_GE(uses.size(), 100u) << "the undo labels were not found in the engine's sources";
  const std::string missing = missing_rows(uses);
  EXPECT_TRUE(missing.empty()) << "undo labels without a catalog row:" << missing;
}

// The fixed choice lists of the dialogs and panels are tables of (value,
// English text) pairs that the drop-downs, tabs and radio rows look up
// row by row, out of the reach of the scan of literal arguments: every
// text of such a table needs its rows.
TEST(Catalogs, CoverTheChoiceTables) {
  const fs::path root = quarn_testkit::paths::source_dir();
  std::vector<Use> uses;
  for (const auto& entry : fs::recursive_directory_iterator(root / "crates/desktop/src")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
    const std::string where = fs::relative(entry.path(), root).string();
    // The languages' English names, which the language picker shows as they
    // stand when the fonts can't draw a language's own name.
    if (where.ends_with("i18n/text.cpp")) continue;
    const std::string text = read_file(entry.path());
    // A table declared as an array of std::pair<T, std::string_view>.
    for (std::size_t at = text.find("std::pair<"); at != std::string::npos; at = text.find("std::pair<", at + 1)) {
      const std::size_t end_of_type = text.find_first_of(";={", at);
      const std::size_t second = text.find(", std::string_view>", at);
      if (end_of_type == std::string::npos || second == std::string::npos || second > end_of_type) continue;
      if (text.compare(end_of_type, 1, ";") == 0) continue;
      // The table is the brace block after the declaration.
      std::size_t open = text.find('{', end_of_type);
      if (open == std::string::npos) continue;
      int depth = 0;
      std::size_t close = open;
      for (; close < text.size(); ++close) {
        if (text[close] == '{') ++depth;
        if (text[close] == '}' && --depth == 0) break;
      }
      // Each pair's text is the literal that ends it: `, "text"}`.
      constexpr Lookup kPairText[] = {{"__pair__", Lookup::Returned, 0}};
      std::string block = text.substr(open, close - open);
      std::string marked;
      for (std::size_t i = 0; i < block.size(); ++i) {
        if (block[i] == ',' ) {
          std::size_t j = i + 1;
          while (j < block.size() && std::isspace(static_cast<unsigned char>(block[j]))) ++j;
          if (j < block.size() && block[j] == '"') {
            const std::size_t shut = block.find("\"}", j);
            if (shut != std::string::npos && block.find('\n', j) > shut) {
              marked += " __pair__ ";
              continue;
            }
          }
        }
        marked += block[i];
      }
      std::vector<Use> found;
      const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + open, '\n'));
      Scanner(marked, where + ":" + std::to_string(line) + "+", kPairText).run(found);
      // Words a reader sees start with a capital; icon names and keys do
      // not.
      for (auto& use : found) {
        const bool words = std::isupper(static_cast<unsigned char>(use.source[0])) &&
                           std::any_of(use.source.begin(), use.source.end(),
                                       [](char c) { return std::islower(static_cast<unsigned char>(c)); });
        if (words) uses.push_back(std::move(use));
      }
      at = close;
    }
  }
  ASSERT_GE(uses.size(), 30u) << "no choice tables were found in crates/desktop/src";
  // A table may be looked up under a context of its place (the signature
  // pad's tabs, the theme's names): a row under any context the catalogs
  // use counts.
  std::vector<std::string> contexts = {""};
  for (const char* name : {"ru.tsv", "es.tsv"}) {
    std::istringstream lines(read_file(root / "crates/desktop/i18n" / name));
    for (std::string line; std::getline(lines, line);) {
      const std::size_t tab = line.find('\t');
      if (line.starts_with('#') || line.starts_with('@') || tab == std::string::npos || tab == 0) continue;
      const std::string context = line.substr(0, tab);
      if (std::find(contexts.begin(), contexts.end(), context) == contexts.end()) contexts.push_back(context);
    }
  }
  const auto catalogs = load();
  std::string missing;
  for (std::size_t lang = 2; lang < catalogs.set->size(); ++lang) {
    for (const auto& use : uses) {
      const bool found = std::any_of(contexts.begin(), contexts.end(), [&](const std::string& context) {
        return catalogs.set->get(lang, context, use.source).has_value();
      });
      if (!found) missing += fmt_row(catalogs.set->code(lang), use);
    }
  }
  EXPECT_TRUE(missing.empty()) << "choice texts without a catalog row:" << missing;
}

// A helper whose parameter is named `english` looks that text up (the
// desktop's naming rule for a text still to be translated): every call of
// it in the same file with a literal there needs its rows. The helpers are
// found from their declarations, functions and lambdas alike.
std::vector<Lookup> english_helpers(std::string_view text, std::vector<std::string>& names) {
  std::vector<Lookup> out;
  constexpr std::string_view kParam = "std::string_view english";
  for (std::size_t at = text.find(kParam); at != std::string_view::npos; at = text.find(kParam, at + 1)) {
    // Back to the "(" that opens this parameter list, counting the
    // parameters before it.
    std::size_t args = 0;
    int depth = 0;
    std::size_t open = at;
    while (open > 0) {
      const char c = text[--open];
      if (c == ')' || c == '>' || c == ']') ++depth;
      if ((c == '(' || c == '<' || c == '[') && depth-- == 0) break;
      if (c == ',' && depth == 0) ++args;
    }
    if (text[open] != '(') continue;
    // A function's name ends just before the "("; a lambda's is the
    // variable it is assigned to: `auto name = [&](`.
    std::size_t end = open;
    if (end > 0 && text[end - 1] == ']') {
      const std::size_t capture = text.rfind('[', end - 1);
      const std::size_t assign = capture == std::string_view::npos ? capture : text.rfind('=', capture);
      if (assign == std::string_view::npos) continue;
      end = assign;
      while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    }
    std::size_t begin = end;
    while (begin > 0 && (std::isalnum(static_cast<unsigned char>(text[begin - 1])) || text[begin - 1] == '_')) --begin;
    if (begin == end) continue;
    names.emplace_back(text.substr(begin, end - begin));
    out.push_back({"", Lookup::Text, args, false, true});
  }
  for (std::size_t i = 0; i < out.size(); ++i) out[i].name = names[names.size() - out.size() + i];
  return out;
}

TEST(Catalogs, CoverTheTextsHandedToEnglishHelpers) {
  const fs::path root = quarn_testkit::paths::source_dir();
  std::vector<Use> uses;
  std::size_t helpers = 0;
  for (const char* dir : {"crates/desktop/src", "crates/desktop/include"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
      const std::string text = read_file(entry.path());
      std::vector<std::string> names;
      names.reserve(64);
      const std::vector<Lookup> lookups = english_helpers(text, names);
      helpers += lookups.size();
      if (!lookups.empty()) Scanner(text, fs::relative(entry.path(), root).string(), lookups).run(uses);
    }
  }
  ASSERT_GE(helpers, 20u) << "no helpers taking an English text were found";
  const std::string missing = missing_rows(uses);
  EXPECT_TRUE(missing.empty()) << "texts handed to helpers without a catalog row:" << missing;
}

}  // namespace QUARN_TEST_FILE
