/*
 * Checks the command table and the functions that read it: lookup by id, shortcut texts, whether a
 * command is available, and the undo and redo labels. Availability and labels depend on the
 * session and the active document, so those tests open small documents and ask again after edits
 * or undo. States that are awkward to reach through edits, such as a document without its editor
 * or a scan that found marks, are set through TestHook. The last test reads another crate's source
 * as text and checks the command names in it.
 */
#include "quarn_engine/commands.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "helpers.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_testkit/paths.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using commands::COMMANDS;
using session::Session;

namespace {

// Gives back a reference in all cases: a missing id is recorded as a failure and the table's first
// command stands in, so the test runs on without a null pointer. ASSERT macros cannot be used
// here, as they return without a value.
const commands::CommandSpec& spec(std::string_view id) {
  const auto* found = commands::command(id);
  if (found == nullptr) ADD_FAILURE() << "no command " << id;
  return found != nullptr ? *found : COMMANDS.front();
}

// An id missing from the table also fails the test, through spec, instead of just reading as
// unavailable.
bool enabled(std::string_view id, const Session& s, std::optional<doc_state::DocId> active) {
  return commands::is_enabled(spec(id), s, active);
}

// An id is two or more non-empty parts joined by dots, in lowercase letters, digits and
// underscores. "edit.header_footer.update" passes; "file" has no dot, and "file..open" has an
// empty part.
bool valid_id(std::string_view id) {
  if (id.empty() || id.front() == '.' || id.back() == '.' || id.find("..") != std::string_view::npos)
    return false;
  for (char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.')) return false;
  }
  return id.find('.') != std::string_view::npos;
}

TEST(Commands, TableShape) {
  ASSERT_EQ(COMMANDS.size(), 210u);
  EXPECT_EQ(COMMANDS.front().id, "view.select_tool");
  EXPECT_EQ(COMMANDS.back().id, "help.about");
  std::set<std::string_view> ids;
  std::map<std::string_view, std::vector<std::string_view>> menus;
  std::size_t shortcuts = 0;
  // Collects which alternative of the rule variant each command uses. Its size must equal the
  // number of alternatives, so a rule that no command uses fails the test.
  std::set<std::size_t> rules;
  for (const auto& c : COMMANDS) {
    EXPECT_TRUE(ids.insert(c.id).second) << c.id;
    EXPECT_TRUE(valid_id(c.id)) << c.id;
    EXPECT_FALSE(c.label.empty()) << c.id;
    EXPECT_FALSE(c.icon.empty()) << c.id;
    // Ids are appended in table order, so the front and back checked below are the first and last
    // command of each menu.
    if (c.menu) menus[*c.menu].push_back(c.id);
    // Adds 1 for a command that has a shortcut and 0 otherwise.
    shortcuts += c.shortcut.has_value();
    rules.insert(c.enabled.index());
    // Undo and redo are the only commands with while_typing false; a new exception has to be added
    // here as well.
    EXPECT_EQ(c.while_typing, c.id != "edit.undo" && c.id != "edit.redo") << c.id;
  }
  EXPECT_EQ(ids.size(), 210u);
  EXPECT_EQ(shortcuts, 28u);
  EXPECT_EQ(rules.size(), std::variant_size_v<commands::EnableRule>);
  // Counted before the loop below, where menus[menu] would insert an empty entry for a title that
  // is not there.
  ASSERT_EQ(menus.size(), 5u);
  const std::tuple<std::string_view, std::size_t, std::string_view, std::string_view> expected[] = {
      {"File", 29, "file.open", "export.all_images"}, {"Edit", 12, "edit.undo", "app.preferences"},
      {"View", 12, "view.palette", "form.fields"},    {"Pages", 19, "page.organize", "page.properties"},
      {"Help", 5, "help.guide", "help.about"},
  };
  for (const auto& [menu, count, first, last] : expected) {
    const auto& list = menus[menu];
    // An ASSERT, since front and back must not be called on an empty list.
    ASSERT_EQ(list.size(), count) << menu;
    EXPECT_EQ(list.front(), first) << menu;
    EXPECT_EQ(list.back(), last) << menu;
  }
  // Spot checks across the table: rules with data, labels with ellipses.
  EXPECT_EQ(spec("edit.background.remove").enabled,
            commands::EnableRule(commands::rule::HasMark{commands::MarkKind::Background}));
  EXPECT_EQ(spec("file.revert").enabled, commands::EnableRule(commands::rule::CanUndo{}));
  EXPECT_EQ(spec("view.layout.cover").enabled, commands::EnableRule(commands::rule::TwoPageLayout{}));
  EXPECT_EQ(spec("form.add.text_table").label, "Add text field table");
  EXPECT_EQ(spec("help.about").label, "About QUARN");
  // A command may belong to no menu: the five menus hold 77 of the 210 commands.
  EXPECT_FALSE(spec("file.clear_recent").menu);
}

TEST(Commands, LookupIsExact) {
  ASSERT_TRUE(commands::command("file.open"));
  EXPECT_EQ(commands::command("file.open")->label, "Open…");
  for (std::string_view miss : {"File.Open", "file.open ", " file.open", "file", ""}) {
    EXPECT_EQ(commands::command(miss), nullptr) << miss;
  }
  // The view is 10 characters long, the nine of "file.open" and a zero. A comparison that stopped
  // at the zero, as C strings do, would wrongly match.
  EXPECT_EQ(commands::command(std::string_view("file.open\0", 10)), nullptr);
}

TEST(Commands, ShortcutTexts) {
  // Each case has the text in words and then the text in Mac symbols. Ctrl mostly becomes ⌘, but
  // the tab commands keep ⌃ and read mode takes both, so the symbols cannot be derived from the
  // words by one replacement. The minus is U+2212, not a hyphen.
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"file.save_as", "Ctrl+Shift+S", "⇧⌘S"}, {"view.read_mode", "Ctrl+H", "⌃⌘H"},
      {"view.next_tab", "Ctrl+Tab", "⌃Tab"},   {"view.previous_tab", "Ctrl+Shift+Tab", "⌃⇧Tab"},
      {"view.side_panel", "F4", "F4"},         {"view.tools_pane", "Shift+F4", "⇧F4"},
      {"app.preferences", "Ctrl+,", "⌘,"},     {"page.rotate_ccw", "Ctrl+Shift+\u2212", "⇧⌘\u2212"},
      {"view.previous_view", "Ctrl+[", "⌘["},  {"help.guide", "F1", "F1"},
  };
  for (const auto& [id, words, symbols] : cases) {
    const auto& c = spec(id);
    ASSERT_TRUE(c.shortcut) << id;
    EXPECT_EQ(c.shortcut->label(false), words) << id;
    EXPECT_EQ(c.shortcut->label(true), symbols) << id;
  }
  EXPECT_FALSE(spec("file.open_recent").shortcut);
}

// Every rule against no document, an unknown one, a read-only one and a
// plain editable one.
TEST(Commands, AvailabilityFollowsTheActiveDocument) {
  Session s;
  auto editable = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  auto read_only = s.open("b.pdf", std::nullopt, simple_pdf()).value();
  // Taking away the editor is what makes the document read-only here; the reason is set beside it
  // so that the two agree.
  TestHook::editor(*s.get_mut(read_only)).reset();
  TestHook::read_only_reason(*s.get_mut(read_only)) = "the cross-reference data is damaged";
  // A scan that found every kind of mark: a read-only document still fails.
  TestHook::added_scan(*s.get_mut(read_only)) = quarn_edit::added::types::MarkerScan{
      {}, {commands::MarkKind::HeaderFooter, commands::MarkKind::Watermark, commands::MarkKind::Background}};

  // The expected answers with no active document, with an id the session does not know, with the
  // read-only document and with the plain editable one.
  struct Case {
    std::string_view id;
    bool none, unknown, viewing, plain;
  };
  // Saving, copying and printing need only an open document, so they hold for the read-only one
  // too. The form, flatten, mark and undo commands fail even on the editable document, because it
  // has no fields, comments, marks or steps.
  const Case cases[] = {
      {"file.open", true, true, true, true},
      {"file.save", false, false, true, true},
      {"page.delete", false, false, false, true},
      {"edit.text", false, false, false, true},
      {"comment.note", false, false, false, true},
      {"edit.copy", false, false, true, true},
      {"print.dialog", false, false, true, true},
      {"view.layout.cover", false, false, true, true},
      {"form.clear", false, false, false, false},
      {"form.flatten", false, false, false, false},
      {"comment.flatten", false, false, false, false},
      // Without marks it still runs, to say there is nothing to apply.
      {"redact.apply", false, false, false, true},
      {"edit.watermark.update", false, false, false, false},
      {"edit.undo", false, false, false, false},
      {"edit.redo", false, false, false, false},
      {"file.revert", false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(enabled(c.id, s, std::nullopt), c.none) << c.id;
    EXPECT_EQ(enabled(c.id, s, doc_state::DocId{99}), c.unknown) << c.id;
    EXPECT_EQ(enabled(c.id, s, read_only), c.viewing) << c.id;
    EXPECT_EQ(enabled(c.id, s, editable), c.plain) << c.id;
  }
  // No document: exactly the Always commands are available.
  for (const auto& c : COMMANDS) {
    // Goes over the whole table in both directions: an Always command that is refused fails, and
    // so does any other that is allowed without a document.
    EXPECT_EQ(commands::is_enabled(c, s, std::nullopt),
              std::holds_alternative<commands::rule::Always>(c.enabled))
        << c.id;
  }
}

TEST(Commands, AvailabilityReadsFieldsCommentsAndRedactions) {
  Session s;
  auto form = s.open("form.pdf", std::nullopt, password_form("1234")).value();
  EXPECT_TRUE(enabled("form.clear", s, form));
  EXPECT_TRUE(enabled("form.export_data", s, form));
  EXPECT_TRUE(enabled("form.field.properties", s, form));
  EXPECT_FALSE(enabled("redact.clear", s, form));

  quarn_testkit::PdfBuilder b;
  // Both numbers are reserved first because the page's annotation list names the objects before
  // they are written.
  auto note = b.reserve();
  auto mark = b.reserve();
  b.add_page("", 612, 792, "/Annots [" + std::to_string(note) + " 0 R " + std::to_string(mark) + " 0 R]");
  b.set(note, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (hi) >>");
  b.set(mark, "<< /Type /Annot /Subtype /Redact /Rect [50 50 90 70] >>");
  auto marked = s.open("marked.pdf", std::nullopt, shared(b.build())).value();
  EXPECT_TRUE(enabled("comment.flatten", s, marked));
  EXPECT_TRUE(enabled("redact.apply", s, marked));
  // This line shows that the mark was seen: redact.apply is also available on the plain document
  // below, while redact.clear is not.
  EXPECT_TRUE(enabled("redact.clear", s, marked));
  EXPECT_FALSE(enabled("form.clear", s, marked));

  auto plain = s.open("plain.pdf", std::nullopt, simple_pdf()).value();
  EXPECT_FALSE(enabled("comment.export", s, plain));
  EXPECT_TRUE(enabled("redact.apply", s, plain)) << "it says there are no marks to apply";
  EXPECT_FALSE(enabled("redact.clear", s, plain));
}

TEST(Commands, MarkCommandsFollowTheScanOfAddedContent) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  // One update command for each kind of mark, so a rule tied to the wrong kind shows up once the
  // scan reports a watermark alone.
  const std::string_view update[] = {"edit.header_footer.update", "edit.watermark.update",
                                     "edit.background.update"};
  // A document without added content offers only the Add commands.
  for (auto u : update) EXPECT_FALSE(enabled(u, s, id)) << u;
  EXPECT_TRUE(enabled("edit.watermark", s, id));
  // As the scan reads after a watermark was added.
  TestHook::added_scan(*s.get_mut(id)) = quarn_edit::added::types::MarkerScan{{}, {commands::MarkKind::Watermark}};
  // Update and remove both follow the kind that was found, while the commands of the other two
  // kinds stay off.
  EXPECT_TRUE(enabled("edit.watermark.update", s, id));
  EXPECT_TRUE(enabled("edit.watermark.remove", s, id));
  EXPECT_FALSE(enabled("edit.header_footer.remove", s, id));
  EXPECT_FALSE(enabled("edit.background.update", s, id));
}

TEST(Commands, UndoAndRedoLabelsNameTheNewestStep) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  // References into the command table; the label is worked out anew at each call, so the same two
  // serve the whole test as the history changes.
  const auto& undo = spec("edit.undo");
  const auto& redo = spec("edit.redo");
  EXPECT_EQ(commands::current_label(undo, s, id), "Undo");
  EXPECT_EQ(commands::current_label(redo, s, id), "Redo");

  ASSERT_TRUE(s.apply(id, set_info("Title", "New")));
  EXPECT_EQ(commands::current_label(undo, s, id), "Undo Change Title");
  EXPECT_EQ(commands::current_label(redo, s, id), "Redo");
  EXPECT_TRUE(enabled("edit.undo", s, id));
  EXPECT_TRUE(enabled("file.revert", s, id));
  ASSERT_TRUE(s.apply(id, set_info("Subject", "S")));
  EXPECT_EQ(commands::current_label(undo, s, id), "Undo Change Subject");

  // Undo moves the newest step across: "Change Subject" now names the redo, and the undo label
  // falls back to the step before it.
  ASSERT_TRUE(s.undo(id));
  EXPECT_EQ(commands::current_label(undo, s, id), "Undo Change Title");
  EXPECT_EQ(commands::current_label(redo, s, id), "Redo Change Subject");
  EXPECT_TRUE(enabled("edit.redo", s, id));
  ASSERT_TRUE(s.undo(id));
  EXPECT_EQ(commands::current_label(undo, s, id), "Undo");
  EXPECT_FALSE(enabled("edit.undo", s, id));

  // Other commands, no document and an unknown one keep the plain labels.
  EXPECT_EQ(commands::current_label(spec("file.save_as"), s, id), "Save as…");
  EXPECT_EQ(commands::current_label(redo, s, std::nullopt), "Redo");
  EXPECT_EQ(commands::current_label(redo, s, doc_state::DocId{99}), "Redo");
  // A document that lost its editor shows no step, whatever its history was.
  TestHook::editor(*s.get_mut(id)).reset();
  EXPECT_EQ(commands::current_label(redo, s, id), "Redo");
}

// The automation tools name the desktop command doing the same job: every
// such name must be a command of the table. The catalogue's records are
// read from its data file (the automation library sits above the engine).
TEST(Commands, EveryCommandTheAutomationToolsNameExists) {
  // The path is built from the source directory, so the test needs the source tree at run time and
  // fails at once if the file cannot be read.
  const std::string path = std::string(quarn_testkit::paths::source_dir()) + "/crates/automation/src/catalog_data.cpp";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "can't read " << path;
  std::stringstream text;
  text << in.rdbuf();
  const std::string data = text.str();
  // Each record is the body of a raw string literal with the delimiter QJ, so the JSON can be cut
  // out between these two marks without undoing any escapes.
  const std::string open = "R\"QJ(", close = ")QJ\"";
  std::size_t records = 0, named = 0;
  std::set<std::string> ids;
  for (auto at = data.find(open); at != std::string::npos; at = data.find(open, at)) {
    // Steps past the opening mark, so the record starts here and the next search cannot find the
    // same mark again.
    at += open.size();
    auto end = data.find(close, at);
    ASSERT_NE(end, std::string::npos);
    // With exceptions turned off, malformed JSON gives a discarded value that is not an array, so
    // the check below reports it with the first 80 characters of the record.
    auto record = nlohmann::json::parse(data.substr(at, end - at), nullptr, false);
    ASSERT_TRUE(record.is_array() && record.size() == 7) << data.substr(at, 80);
    ++records;
    // The seventh and last element is the desktop command's id, or null for a tool that names
    // none; null records are counted but not looked up.
    const auto& command = record[6];
    if (command.is_null()) continue;
    ASSERT_TRUE(command.is_string()) << record[0];
    ++named;
    ids.insert(command.get<std::string>());
    EXPECT_NE(commands::command(command.get<std::string>()), nullptr)
        << record[0].get<std::string>() << " names " << command.get<std::string>();
  }
  // The catalogue's own test holds the same counts: a parse that found
  // nothing fails here rather than passing empty.
  EXPECT_EQ(records, 189u);
  // Several tools may name the same command, so the 96 names come to 72 different ids; the other
  // 93 of the 189 records name none.
  EXPECT_EQ(named, 96u);
  EXPECT_EQ(ids.size(), 72u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
