// Carrying out commands: every id of the engine's table reaches its action
// or says why not, refusals name the unmet requirement, a failure is never
// reported as a command that ran, commands given while a form field is
// being typed into wait for the commit, and the state enumerations keep
// their reported and stored spellings.

#include <gtest/gtest.h>

#include <stdexcept>

#include "app_harness.hpp"
#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/editing/save_flow/save_flow.hpp"
#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/hotbar/tools.hpp"
#include "quarn_desktop/state/types.hpp"
#include "quarn_desktop/workflows/action_wizard_app.hpp"
#include "quarn_desktop/workflows/a11y_ui/accessibility.hpp"
#include "quarn_desktop/workflows/combine_ui/combining.hpp"
#include "quarn_desktop/tools/comments/comments.hpp"
#include "quarn_desktop/tools/measure_ui.hpp"
#include "quarn_desktop/tools/prepare/prepare.hpp"
#include "quarn_render/raster/pool.hpp"
#include "quarn_desktop/workflows/ocr_editor.hpp"
#include "quarn_desktop/workflows/ocr_editor/editor.hpp"
#include "quarn_desktop/workflows/js_ui/scripts.hpp"
#include "quarn_engine/commands.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_testkit/env.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_xfdf/comments.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace app_test;
namespace qd = quarn_desktop;
namespace cmd = quarn_engine::commands;
using qd::commands::Outcome;

namespace {

std::string toast(const QuarnApp& app) {
  return app.docs.notices.toast ? app.docs.notices.toast->text : std::string();
}

// Opens the bytes as a new active tab, at once.
qd::DocId open_tab(QuarnApp& app, const std::vector<std::uint8_t>& bytes, const std::string& name = "a.pdf") {
  auto shared = std::make_shared<const quarn_cos::Contents>(bytes);
  auto doc = qd::open::try_open(app.docs, name, std::nullopt, shared, true);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error());
  return doc.value_or(qd::DocId{});
}

// No file dialog program can start: a test never opens a real dialog.
struct NoDialogs {
  quarn_testkit::Env env;
  NoDialogs() { env.set("PATH", std::string()); }
};

}  // namespace

TEST(ChromeCommands, EveryIdReachesItsActionOrSaysWhyNot) {
  NoDialogs no_dialogs;
  TempDir dir;
  auto app = started(dir);
  Frames frames;
  frames.run(*app);
  for (bool with_document : {false, true}) {
    for (const cmd::CommandSpec& spec : cmd::COMMANDS) {
      if (with_document && app->docs.tabs.empty()) open_tab(*app, open_support::pdf_bytes(3));
      // Each command starts from a document with nothing unsaved: an edit
      // an earlier command made (a page cut) would hold a later close back.
      if (with_document)
        if (auto* doc = app->docs.session.get_mut(app->docs.tabs[0].doc)) TestHook::modified(*doc) = false;
      if (!with_document) app->docs.active.reset();
      app->docs.notices.toast.reset();
      const qd::commands::Executed got = app->execute_reporting(spec.id);
      const std::string where = std::string(spec.id) + (with_document ? " with a document" : " on Home");
      ASSERT_NE(got.outcome, Outcome::Unknown) << where;
      // Tagging has nothing to tag on blank pages: it fails and says why.
      const bool tags_blank_pages = with_document && (std::string_view(spec.id) == "a11y.autotag" ||
                                                      std::string_view(spec.id) == "a11y.autotag_fields");
      if (tags_blank_pages && got.outcome == Outcome::Failed)
        EXPECT_FALSE(got.message.empty()) << where;
      else
        EXPECT_NE(got.outcome, Outcome::Failed) << where << ": " << got.message;
      if (!QuarnApp::has_action(spec.id)) {
        // Without an action nothing may pass for success: a refusal or the
        // not-available answer, and the user is told.
        EXPECT_TRUE(got.outcome == Outcome::Refused || got.outcome == Outcome::NotAvailable) << where;
        if (got.outcome == Outcome::NotAvailable) {
          // Named as the user knows it, by its label.
          std::string label(spec.label);
          if (label.ends_with("\u2026")) label.resize(label.size() - std::string_view("\u2026").size());
          EXPECT_EQ(got.message, "\u201c" + label + "\u201d is not available yet") << where;
        }
      }
      if (got.outcome == Outcome::Refused || got.outcome == Outcome::NotAvailable) {
        // What a greyed entry shows is what giving the command says.
        EXPECT_EQ(app->disabled_reason(spec), got.message) << where;
        EXPECT_FALSE(got.message.empty()) << where;
        EXPECT_EQ(toast(*app), got.message) << where;
      }
      if (with_document && std::string_view(spec.id) == "ocr.editor") {
        // The editor opens on the tab's document; it is closed again so
        // that the commands after it see the window as before.
        EXPECT_TRUE(app->parts().ocr_editor().editor.open) << where;
        EXPECT_EQ(app->parts().ocr_editor().editor.document, app->docs.tabs.at(0).doc) << where;
        app->parts().ocr_editor().editor.open = false;
      }
      if (with_document)
        app->docs.active = app->docs.tabs.empty() ? std::nullopt : std::optional<std::size_t>(0);
    }
  }
  app->shutdown();
}

// What a command's action lists, as the window shows it: the page tool, the
// Tools pane and its panel, the side panel, the dialog and the toast.
TEST(ChromeCommands, EachActionChangesWhatItsRowLists) {
  namespace st = qd::state;
  using st::RightPanel;
  NoDialogs no_dialogs;
  TempDir dir;
  auto app = started(dir);
  struct Case {
    const char* id;
    const char* quick_tool;  // the page tool afterwards, as reported; empty: unchanged (Select)
    std::optional<st::ActiveTool> left;  // the Tools pane's panel, the pane open; none: the pane stays shut
    std::optional<RightPanel> right;
    const char* dialog;  // as reported; empty: none
    const char* toast;   // empty: none
  };
  using CO = st::left::CalculationOrder;
  const Case cases[] = {
      {"edit.text", "AddText", "edit", {}, "", ""},
      {"edit.edit_text", "EditText", "edit", {}, "", "Click text or an image to edit it"},
      {"edit.link", "Link", {}, {}, "", "Drag a rectangle to create a link; double-click a link to edit it"},
      {"edit.snapshot", "Snapshot", {}, {}, "", "Drag a rectangle around the area to copy"},
      {"edit.advanced_search", "", {}, RightPanel::Search, "", ""},
      {"page.crop", "Crop", {}, {}, "",
       "Drag a rectangle on a page to crop it; double-click a page for Set Page Boxes"},
      {"comment.note", "Comment(Note)", {}, RightPanel::Comments, "", ""},
      {"comment.square", "Comment(Rectangle)", {}, RightPanel::Comments, "", ""},
      {"comment.stamp", "", "stamp", {}, "", ""},
      {"comment.list", "", {}, RightPanel::Comments, "", ""},
      {"form.add.checkbox", "Field(CheckBox)", "form", {}, "",
       "Click on the page to add a checkbox, or drag to set its size"},
      {"form.add.combo", "Field(Combo)", "form", {}, "",
       "Click on the page to add a drop-down list, or drag to set its size"},
      // Blank pages have no fields: detection starts and says what it found.
      {"form.prepare", "", "form", RightPanel::Fields, "", "No form fields were detected"},
      {"form.fields", "", {}, RightPanel::Fields, "", ""},
      {"form.calculation_order", "", CO{}, {}, "", ""},
      {"sign.fill.check", "Fill(Check)", {}, {}, "", ""},
      {"redact.mark", "Redact", "redact", {}, "", ""},
      {"ocr.tables", "", "ocr_tables", {}, "", ""},
      {"ocr.enhance_camera", "EnhanceCamera", {}, {}, "",
       "Drag the corners onto the document's edges, then choose Enhance page."},
      {"a11y.tags", "", {}, RightPanel::Tags, "", ""},
      {"file.properties", "", {}, {}, "Properties(Description)", ""},
      {"a11y.reading_options", "", {}, {}, "Properties(Advanced)", ""},
      {"export.all_images", "", {}, {}, "Export(AllImages)", ""},
      {"actions.wizard", "", {}, {}, "ActionWizard", ""},
      {"actions.distribution", "", {}, {}, "ActionWizard", ""},
  };
  const qd::DocId doc = open_tab(*app, open_support::pdf_bytes(2));
  const std::size_t tab = *app->docs.tab_of(doc);
  for (const Case& c : cases) {
    app->docs.active = tab;
    app->tools.quick_tool = st::tool::Select{};
    app->tools.active_tool.reset();
    app->tools.left_panel_open = false;
    app->tools.right_panel.reset();
    app->tools.comments_panel_closed = false;
    app->dialog_state.dialog.reset();
    app->docs.notices.toast.reset();
    ASSERT_TRUE(app->execute(c.id)) << c.id << ": " << toast(*app);
    EXPECT_EQ(st::debug_text(app->tools.quick_tool), *c.quick_tool ? c.quick_tool : "Select") << c.id;
    EXPECT_EQ(app->tools.left_panel_open, c.left.has_value()) << c.id;
    if (c.left) {
      EXPECT_EQ(app->tools.active_tool, c.left) << c.id;
    }
    EXPECT_EQ(app->tools.right_panel, c.right) << c.id;
    EXPECT_EQ(app->dialog_state.dialog ? st::debug_text(*app->dialog_state.dialog) : "", c.dialog) << c.id;
    EXPECT_EQ(toast(*app), c.toast) << c.id;
  }
  app->shutdown();
}

// The two built-in entries of the wizard open it with their action chosen
// and run nothing until the user runs it there; opening the wizard itself
// lets go of an action being edited.
TEST(ChromeCommands, BuiltInActionsOpenTheWizardWithTheirActionChosen) {
  NoDialogs no_dialogs;
  TempDir dir;
  auto app = started(dir);
  open_tab(*app, open_support::pdf_bytes(1));
  namespace aw = qd::workflows::action_wizard;
  const std::pair<const char*, const char*> cases[] = {
      {"actions.distribution", "Prepare for Distribution"},
      {"actions.optimize_scans", "Optimize Scanned Documents"},
  };
  for (const auto& [id, name] : cases) {
    aw::wizard(*app).editing.emplace();
    ASSERT_TRUE(app->execute(id)) << id;
    EXPECT_EQ(aw::wizard(*app).selected, std::optional<std::string>(name)) << id;
    EXPECT_FALSE(aw::wizard(*app).editing) << id;
    EXPECT_FALSE(aw::running(*app)) << id;
    EXPECT_FALSE(app->pickers.open()) << id;  // no folder is asked for yet
  }
  aw::wizard(*app).editing.emplace();
  ASSERT_TRUE(app->execute("actions.wizard"));
  EXPECT_FALSE(aw::wizard(*app).editing);
  app->shutdown();
}

// Document JavaScripts opens on the draft as it was left: a script typed
// and not yet saved is still there to finish, whichever document is in front.
TEST(ChromeCommands, DocumentScriptsAndTheConsoleKeepWhatWasTyped) {
  NoDialogs no_dialogs;
  TempDir dir;
  auto app = started(dir);
  open_tab(*app, open_support::pdf_bytes(1));
  app->parts().scripts().draft = {"Earlier", "app.alert('left over');"};
  ASSERT_TRUE(app->execute("tools.document_js"));
  EXPECT_EQ(app->dialog_state.dialog ? qd::state::debug_text(*app->dialog_state.dialog) : "", "DocumentJs");
  EXPECT_EQ(app->parts().scripts().draft.name, "Earlier");
  EXPECT_EQ(app->parts().scripts().draft.source, "app.alert('left over');");
  // The console keeps what was typed into it.
  app->parts().scripts().console.input = "1 + 1";
  ASSERT_TRUE(app->execute("tools.js_console"));
  EXPECT_EQ(app->parts().scripts().console.input, "1 + 1");
  app->shutdown();
}

namespace {

std::vector<std::uint8_t> words_pdf() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_page("BT /F1 12 Tf 72 700 Td (Alpha Beta) Tj ET\n");
  return b.build();
}

std::shared_ptr<const quarn_render::text::PageText> page_text(const std::vector<std::uint8_t>& bytes) {
  auto pool = quarn_render::raster::pool::RenderPool::new_inline(std::make_shared<const quarn_cos::Contents>(bytes),
                                                                 quarn_render::raster::RenderConfig{});
  quarn_render::raster::RenderRequest request;
  request.kind = quarn_render::raster::RequestKind::Text;
  pool.set_queue({request});
  auto page = pool.try_recv();
  return page && !page->error ? page->text : nullptr;
}

}  // namespace

// A comment tool's command: its group's hotbar button shows it from then
// on, the comments come into view unless their panel was closed or another
// side panel shows, and a text-markup tool marks the selected text at once.
TEST(ChromeCommands, CommentToolsAreRememberedShowTheCommentsAndMarkTheSelection) {
  namespace st = qd::state;
  namespace sel = qd::canvas::selection;
  using qd::hotbar::CommentTool;
  TempDir dir;
  auto app = started(dir);
  const std::vector<std::uint8_t> bytes = words_pdf();
  const qd::DocId doc = open_tab(*app, bytes);
  const std::size_t tab = *app->docs.tab_of(doc);
  auto text = page_text(bytes);
  ASSERT_TRUE(text);
  const auto hits = text->find_opts("Beta", true, false);
  ASSERT_FALSE(hits.empty());

  struct Case {
    const char* id;
    std::size_t group;
    CommentTool remembered;
    bool comments_closed;
    std::optional<st::RightPanel> shown_before;
    std::optional<st::RightPanel> shown_after;
    bool text_selected;
    const char* markup_subtype;  // the comment added over the selection; empty: none
  };
  using RP = st::RightPanel;
  const Case cases[] = {
      {"comment.callout", 0, CommentTool::Callout, false, {}, RP::Comments, false, ""},
      {"comment.caret", 1, CommentTool::Caret, false, {}, RP::Comments, true, ""},
      {"comment.eraser", 2, CommentTool::Eraser, false, {}, RP::Comments, false, ""},
      {"comment.polyline", 2, CommentTool::PolyLine, true, {}, {}, false, ""},
      {"comment.ink", 2, CommentTool::Ink, false, RP::Bookmarks, RP::Bookmarks, false, ""},
      {"comment.squiggly", 1, CommentTool::Squiggly, false, {}, RP::Comments, false, ""},
      {"comment.highlight", 1, CommentTool::Highlight, false, {}, RP::Comments, true, "Highlight"},
      {"comment.underline", 1, CommentTool::Underline, true, {}, {}, true, "Underline"},
      {"comment.strikeout", 1, CommentTool::StrikeOut, false, RP::Pages, RP::Pages, true, "StrikeOut"},
      {"comment.squiggly", 1, CommentTool::Squiggly, false, {}, RP::Comments, true, "Squiggly"},
  };
  for (const Case& c : cases) {
    qd::canvas::DocView& view = app->view_state.views[tab];
    view.cache.page_text[0] = text;
    view.selection.text_selection =
        c.text_selected ? sel::Selection::characters(0, hits[0].first, hits[0].second - 1) : sel::Selection{};
    app->tools.comments_panel_closed = c.comments_closed;
    app->tools.right_panel = c.shown_before;
    const std::size_t before = app->docs.session.get(doc)->info().annotations.size();

    ASSERT_TRUE(app->execute(c.id)) << c.id << ": " << toast(*app);
    const auto tool = qd::state::comments::from_command(c.id);
    ASSERT_TRUE(tool) << c.id;
    EXPECT_EQ(app->tools.quick_tool, st::QuickTool(st::tool::Comment{*tool})) << c.id;
    EXPECT_EQ(app->hotbar_tools.groups[c.group], c.remembered) << c.id;
    EXPECT_EQ(app->tools.right_panel, c.shown_after) << c.id;
    const auto& annotations = app->docs.session.get(doc)->info().annotations;
    if (*c.markup_subtype) {
      ASSERT_EQ(annotations.size(), before + 1) << c.id;
      EXPECT_EQ(annotations.back().subtype, c.markup_subtype) << c.id;
      EXPECT_TRUE(app->view_state.views[tab].selection.text_selection.is_none()) << c.id;
    } else {
      EXPECT_EQ(annotations.size(), before) << c.id;
    }
  }
  app->shutdown();
}

// The command table names each tool by itself; it must be the tool the
// feature's own list gives that command, for every tool of every kind.
TEST(ChromeCommands, EachToolCommandChoosesTheToolItsFeatureNames) {
  namespace st = qd::state;
  namespace cm = qd::tools::comments;
  namespace prep = qd::tools::prepare;
  namespace mu = qd::tools::measure_ui;
  NoDialogs no_dialogs;
  TempDir dir;
  auto app = started(dir);
  open_tab(*app, open_support::pdf_bytes(2));
  std::vector<std::pair<std::string, st::QuickTool>> cases;
  for (std::size_t i = 0; i < cm::kCommentToolCount; ++i) {
    const auto tool = static_cast<cm::CommentTool>(i);
    cases.emplace_back(cm::command_id(tool), st::tool::Comment{tool});
  }
  for (const prep::FieldTool tool : prep::kFieldTools)
    cases.emplace_back(prep::command_of(tool), st::tool::Field{std::string(prep::name_of(tool))});
  for (std::size_t i = 0; i < qd::hotbar::kFillTools; ++i) {
    const auto tool = static_cast<qd::hotbar::FillTool>(i);
    cases.emplace_back(qd::hotbar::row(tool).command, qd::hotbar::quick_tool(tool));
  }
  // Calibrating has no command of its own: it is reached from the panel.
  for (const mu::Tool tool : {mu::Tool::Distance, mu::Tool::Perimeter, mu::Tool::Area}) {
    const std::string name(mu::tool_name(tool));
    cases.emplace_back("measure." + name, st::tool::Measure{name});
  }
  for (const auto& [id, tool] : cases) {
    app->docs.active = 0;
    app->tools.quick_tool = st::tool::Select{};
    app->dialog_state.dialog.reset();
    ASSERT_NE(cmd::command(id), nullptr) << id;
    ASSERT_TRUE(app->execute(id)) << id << ": " << toast(*app);
    EXPECT_EQ(app->tools.quick_tool, tool) << id;
  }
  app->shutdown();
}

// Preparing a form picks fields or places them: a measuring, marking or
// drawing tool in use before ends (its marks would draw over the form);
// a field tool and panning carry on.
TEST(ChromeCommands, PreparingAFormEndsTheToolsThatMarkThePage) {
  namespace st = qd::state;
  TempDir dir;
  auto app = started(dir);
  quarn_testkit::FormBuilder form;
  form.field("Name", {}, "/Rect [72 700 272 724]");
  open_tab(*app, form.bytes());
  const st::QuickTool select = st::tool::Select{};
  const std::pair<st::QuickTool, st::QuickTool> cases[] = {
      {st::tool::Measure{"area"}, select},
      {st::tool::Measure{"distance"}, select},
      {st::tool::Comment{st::comments::CommentTool::Ink}, select},
      {st::tool::Redact{}, select},
      {st::tool::Snapshot{}, select},
      {st::tool::Field{"checkbox"}, st::tool::Field{"checkbox"}},
      {st::tool::Hand{}, st::tool::Hand{}},
  };
  for (const auto& [before, after] : cases) {
    app->tools.quick_tool = before;
    app->tools.active_tool.reset();
    ASSERT_TRUE(app->execute("form.prepare")) << toast(*app);
    EXPECT_EQ(app->tools.quick_tool, after) << before.index();
    EXPECT_TRUE(app->is_preparing());
  }
  app->shutdown();
}

TEST(ChromeCommands, RefusalsNameTheUnmetRequirement) {
  TempDir dir;
  auto app = started(dir);
  struct Case {
    const char* id;
    bool document;
    const char* message;  // empty: nothing is said
  };
  const Case cases[] = {
      {"file.save", false, "Open a document first"},
      {"comment.note", false, "Open a document first"},
      {"edit.undo", false, "Nothing to undo"},
      {"no.such_command", false, ""},
      {"edit.undo", true, "Nothing to undo"},
      {"file.revert", true, "Nothing to undo"},
      {"view.layout.cover", true, "Switch to two-page view first to show the cover page"},
      {"comment.summarize", true, "This document has no comments to flatten"},
      {"edit.header_footer.update", true, "This document has no header or footer to change"},
      {"edit.copy", true, "Select some text to copy first"},
      {"view.next_view", true, "There is no next view to go to"},
  };
  const qd::DocId doc = open_tab(*app, open_support::pdf_bytes(2));
  for (const Case& c : cases) {
    app->docs.active = c.document ? std::optional<std::size_t>(*app->docs.tab_of(doc)) : std::nullopt;
    app->docs.notices.toast.reset();
    EXPECT_FALSE(app->execute(c.id)) << c.id;
    EXPECT_EQ(toast(*app), c.message) << c.id << (c.document ? " with a document" : " on Home");
  }
  // Typing in the paragraph editor is something to undo although the
  // document has no step yet; the editor as it opened is not.
  app->docs.active = *app->docs.tab_of(doc);
  app->sync_views();
  auto& editor = app->view_state.views[*app->docs.active].line_editor;
  editor.emplace();
  editor->text = editor->applied_text = "Hello";
  EXPECT_FALSE(app->command_enabled("edit.undo")) << "an editor with nothing typed";
  editor->text = "Hello there";
  EXPECT_TRUE(app->command_enabled("edit.undo")) << "an editor with typing";
  EXPECT_FALSE(app->command_enabled("edit.redo")) << "typing is no redo step";
  EXPECT_TRUE(app->command_enabled("file.revert")) << "the rule is an undo step, whichever command needs it";
  editor.reset();

  // A refused command leaves the typing as it was: the text box being
  // typed stays open and nothing goes into the document.
  auto& box = app->view_state.views[*app->docs.active].content.draft;
  box = qd::tool_states::content::TextDraft::at(0, 72, 72, {}, 612);
  box->text = "Hello";
  app->docs.notices.toast.reset();
  EXPECT_FALSE(app->execute("comment.summarize"));
  EXPECT_EQ(toast(*app), "This document has no comments to flatten");
  EXPECT_TRUE(app->view_state.views[*app->docs.active].content.draft) << "the box stays open";
  EXPECT_FALSE(app->docs.session.get(doc)->is_modified()) << "nothing was put in";
  app->view_state.views[*app->docs.active].content.draft.reset();
  app->shutdown();
}

// The language's fix goes through the document's properties, and so only
// with a document in front.
TEST(ChromeCommands, TheLanguageFixOpensThePropertiesOnlyForADocument) {
  TempDir dir;
  auto app = started(dir);
  const qd::DocId doc = open_tab(*app, open_support::pdf_bytes(1));
  namespace a11y = qd::workflows::a11y_ui;
  app->docs.active.reset();
  app->dialog_state.dialog.reset();
  app->parts().accessibility().act(a11y::action::Fix{quarn_a11y::Rule::PrimaryLanguage});
  EXPECT_FALSE(app->dialog_state.dialog) << "on Home";
  app->docs.active = *app->docs.tab_of(doc);
  app->parts().accessibility().act(a11y::action::Fix{quarn_a11y::Rule::PrimaryLanguage});
  ASSERT_TRUE(app->dialog_state.dialog);
  EXPECT_EQ(qd::state::debug_text(*app->dialog_state.dialog), "Properties(Advanced)");
  app->shutdown();
}

// A failure the guard catches is told, and the command counts as carried
// out: the program goes on, and nothing else is said about it.
TEST(ChromeCommands, AFailureCaughtByTheGuardIsToldAndCountsAsCarriedOut) {
  std::string told;
  const auto got =
      qd::commands::run_guarded([]() -> qd::commands::Executed { throw std::runtime_error("boom"); },
                                [&](const std::string& m) { return told = "stopped: " + m; });
  EXPECT_EQ(got.outcome, Outcome::Stopped);
  EXPECT_TRUE(got.carried_out()) << "execute answers true";
  EXPECT_FALSE(got.ran()) << "the control channel still hears of the stop";
  EXPECT_EQ(told, "stopped: boom");
  EXPECT_EQ(got.message, told);
  // A body that finishes keeps its own outcome.
  const auto fine = qd::commands::run_guarded(
      [] {
        return qd::commands::Executed{Outcome::Done, {}};
      },
      [](const std::string&) { return std::string("unused"); });
  EXPECT_TRUE(fine.ran());
  EXPECT_FALSE((qd::commands::Executed{Outcome::Failed, "no"}).carried_out()) << "an operation's own failure";
}

TEST(ChromeCommands, CommandsActOnTheActiveViewAndState) {
  TempDir dir;
  auto app = started(dir);
  const qd::DocId doc = open_tab(*app, open_support::pdf_bytes(4));
  const std::size_t tab = *app->docs.tab_of(doc);

  EXPECT_TRUE(app->execute("view.layout.two_up"));
  EXPECT_TRUE(app->execute("view.layout.cover"));
  EXPECT_EQ(app->view_state.views[tab].layout, qd::canvas::PageLayout::TwoUp);
  EXPECT_TRUE(app->view_state.views[tab].cover);

  // Page edits act on the selected pages, else the current page.
  app->view_state.views[tab].selected_pages = {1, 3};
  EXPECT_TRUE(app->execute("page.delete"));
  EXPECT_EQ(app->docs.session.get(doc)->info().pages.size(), 2u);
  app->view_state.views[tab].selected_pages.clear();
  EXPECT_TRUE(app->execute("edit.undo"));
  EXPECT_EQ(toast(*app), "Undid Delete pages");
  EXPECT_EQ(app->docs.session.get(doc)->info().pages.size(), 4u);

  EXPECT_TRUE(app->execute("view.read_mode"));
  EXPECT_EQ(app->tools.mode, qd::state::Mode::Read);
  EXPECT_TRUE(app->execute("view.read_mode"));
  EXPECT_EQ(app->tools.mode, qd::state::Mode::AllTools);

  EXPECT_TRUE(app->execute("view.theme.dark"));
  EXPECT_EQ(app->prefs.theme, qd::prefs::ThemePreference::Dark);
  // The toggle picks the light preference in the dark theme, not System.
  EXPECT_TRUE(app->execute("view.theme"));
  EXPECT_EQ(app->prefs.theme, qd::prefs::ThemePreference::Light);

  EXPECT_TRUE(app->execute("comment.list"));
  EXPECT_EQ(app->tools.right_panel, qd::state::RightPanel::Comments);

  app->docs.recent = {qd::prefs::RecentFile{"gone.pdf", (dir.path() / "gone.pdf").string(), 1, 10}};
  EXPECT_TRUE(app->execute("file.clear_recent"));
  EXPECT_TRUE(app->docs.recent.empty());
  EXPECT_FALSE(app->execute("file.clear_recent"));
  EXPECT_EQ(toast(*app), "No recent files");

  // A tab with unsaved work is never closed unasked.
  touch_document(*app, doc);
  EXPECT_TRUE(app->execute("file.close"));
  EXPECT_TRUE(app->parts().save_flow().close_flow.pending);  // the save prompt asks first
  EXPECT_EQ(app->docs.tabs.size(), 1u);
  app->shutdown();
}

TEST(ChromeCommands, TabsStepWithWrapping) {
  TempDir dir;
  auto app = started(dir);
  app->step_tab(true);  // no tabs: nothing happens
  EXPECT_FALSE(app->docs.active);
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) open_tab(*app, open_support::pdf_bytes(), name);
  app->docs.active.reset();
  app->step_tab(false);
  EXPECT_EQ(app->docs.active, 2u);
  app->step_tab(true);
  EXPECT_EQ(app->docs.active, 0u);
  app->step_tab(false);
  EXPECT_EQ(app->docs.active, 2u);

  // The Combine tab, while open, is the slot after the last document.
  app->parts().combining().open_tab();
  ASSERT_TRUE(app->parts().combining().in_front());
  app->step_tab(true);
  EXPECT_EQ(app->docs.active, 0u);
  app->step_tab(false);
  EXPECT_FALSE(app->docs.active);
  EXPECT_TRUE(app->parts().combining().in_front());
  app->step_tab(false);
  EXPECT_EQ(app->docs.active, 2u);
  app->step_tab(true);
  EXPECT_TRUE(app->parts().combining().in_front());
  app->docs.active.reset();
  app->parts().combining().workflow.tab.front = false;  // Home in front: no current slot
  app->step_tab(false);
  EXPECT_TRUE(app->parts().combining().in_front()) << "backward from nothing goes to the last slot";
  app->shutdown();
}

// Copying comments needs selected comments and pasting needs copied ones:
// without them both are greyed wherever commands are shown, and say why.
TEST(ChromeCommands, CommentClipboardCommandsAreGreyedWithoutWhatTheyUse) {
  TempDir dir;
  auto app = started(dir);
  open_tab(*app, open_support::pdf_bytes(1));
  const struct {
    const char* id;
    const char* reason;
  } cases[] = {{"comment.copy", "Select the comments to copy first"}, {"comment.paste", "Copy comments first"}};
  for (const auto& c : cases) {
    EXPECT_FALSE(app->command_enabled(std::string_view(c.id))) << c.id;
    EXPECT_EQ(app->disabled_reason(*cmd::command(c.id)), std::optional<std::string>(c.reason)) << c.id;
  }
  app->parts().comments().clipboard.emplace();
  EXPECT_TRUE(app->command_enabled(std::string_view("comment.paste")));
  app->view_state.views.at(0).comments.selected = std::pair<std::size_t, std::size_t>{0, 0};
  EXPECT_TRUE(app->command_enabled(std::string_view("comment.copy")));
  app->shutdown();
}

// Copying with nothing selected declines without a word; a comment written
// inline in the page's annotation list (no object of its own for the export
// to name) refuses the whole copy, since leaving it out would copy less than
// was selected and call it done; comments stored as objects copy as XFDF.
TEST(ChromeCommands, CopyingCommentsNeedsASelectionOfCommentsStoredAsObjects) {
  TempDir dir;
  auto app = started(dir);
  quarn_testkit::PdfBuilder b;
  const auto own = b.add("<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /NM (own) >>");
  b.add_page("", 612, 792,
             "/Annots [" + std::to_string(own) +
                 " 0 R << /Type /Annot /Subtype /Square /Rect [300 300 400 400] /NM (inline) >>]");
  open_tab(*app, b.build());
  using Key = std::pair<std::size_t, std::size_t>;
  const struct {
    const char* name;
    std::vector<Key> selected;
    bool copied;
    const char* toast;
  } cases[] = {
      {"nothing selected", {}, false, ""},
      {"an inline comment", {{0, 1}}, false,
       "This comment can't be copied: it is not stored as an object of its own"},
      {"an inline comment beside a stored one", {{0, 0}, {0, 1}}, false,
       "This comment can't be copied: it is not stored as an object of its own"},
      {"a stored comment", {{0, 0}}, true, ""},
  };
  for (const auto& c : cases) {
    auto& comments = app->view_state.views.at(0).comments;
    comments.selected.reset();
    comments.also_selected.clear();
    if (!c.selected.empty()) comments.selected = c.selected.front();
    for (std::size_t i = 1; i < c.selected.size(); ++i) comments.also_selected.push_back(c.selected[i]);
    app->parts().comments().clipboard.reset();
    app->docs.notices.toast.reset();
    EXPECT_EQ(app->parts().comments().copy(), c.copied) << c.name;
    EXPECT_EQ(toast(*app), c.toast) << c.name;
    const auto& clip = app->parts().comments().clipboard;
    ASSERT_EQ(clip.has_value(), c.copied) << c.name;
    if (clip) {
      EXPECT_EQ(clip->count, 1u) << c.name;
      EXPECT_EQ(quarn_xfdf::xfdf::comment_count(clip->xfdf), 1u) << c.name;
    }
  }
  app->shutdown();
}

// A paste places comments, never replies alone: a copied text of replies
// only is refused with the reason, and nothing starts following the pointer.
TEST(ChromeCommands, PastingRepliesAloneIsRefused) {
  TempDir dir;
  auto app = started(dir);
  open_tab(*app, open_support::pdf_bytes(1));
  app->parts().comments().clipboard = quarn_desktop::clipboard::CommentClipboard{
      "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots><text page=\"0\" rect=\"0,0,5,5\" name=\"r\" "
      "inreplyto=\"x\"/></annots></xfdf>",
      1};
  EXPECT_FALSE(app->parts().comments().paste(std::nullopt));
  EXPECT_EQ(toast(*app), "The clipboard holds no comments");
  EXPECT_FALSE(app->view_state.views.at(0).comments.gesture.has_value());
  app->shutdown();
}

// A command given while a form field is being typed into runs only after
// the typing was committed, and only on the document it was given for.
TEST(ChromeCommands, ACommandGivenDuringTypingRunsAfterTheCommitForThatDocumentOnly) {
  TempDir dir;
  auto app = started(dir);
  Frames frames;
  frames.run(*app);
  quarn_testkit::FormBuilder form;
  form.text("name", "old");
  const auto form_bytes = form.bytes();
  const qd::DocId a = open_tab(*app, form_bytes, "a.pdf");
  const qd::DocId b = open_tab(*app, open_support::pdf_bytes(2), "b.pdf");
  auto field_value = [&] { return app->docs.session.get(a)->fields()->front().display_value(); };
  auto type_into_field = [&] {
    app->docs.active = *app->docs.tab_of(a);
    frames.run(*app);
    auto& view = app->view_state.views[*app->docs.tab_of(a)];
    qd::canvas::field_editors::Focus focus;
    focus.field_name = "name";
    focus.draft = "typed";
    view.field_editors.focus = focus;
  };

  // Undo has nothing to undo yet: only the commit makes the step it undoes.
  type_into_field();
  app->dispatch_command(frames.ctx, "edit.undo");
  EXPECT_EQ(app->deferred.size(), 1u);
  EXPECT_EQ(field_value(), "old");
  frames.run(*app);
  EXPECT_TRUE(app->deferred.empty());
  EXPECT_EQ(field_value(), "old") << "typed, committed, then undone";
  EXPECT_TRUE(toast(*app).starts_with("Undid ")) << toast(*app);
  EXPECT_TRUE(cmd::is_enabled(*cmd::command("edit.redo"), app->docs.session, a));

  // Given for one document, dropped once another is active.
  type_into_field();
  app->dispatch_command(frames.ctx, "view.layout.two_up");
  app->docs.active = *app->docs.tab_of(b);
  frames.run(*app);
  EXPECT_TRUE(app->deferred.empty());
  EXPECT_EQ(app->view_state.views[*app->docs.tab_of(a)].layout, qd::canvas::PageLayout::Single);
  EXPECT_EQ(app->view_state.views[*app->docs.tab_of(b)].layout, qd::canvas::PageLayout::Single);

  // Without typing the command runs at once.
  app->dispatch_command(frames.ctx, "view.layout.two_up");
  EXPECT_EQ(app->view_state.views[*app->docs.tab_of(b)].layout, qd::canvas::PageLayout::TwoUp);
  app->shutdown();
}

TEST(ChromeCommands, ShortcutLabelsAndTips) {
  tk::Context ctx;
  EXPECT_EQ(qd::commands::shortcut_label(ctx, cmd::Shortcut{"S", true, true, false}), "Ctrl+Shift+S");
  EXPECT_EQ(qd::commands::shortcut_label(ctx, cmd::Shortcut{"Tab", false, false, true}), "Ctrl+Tab");
  EXPECT_EQ(qd::commands::command_tip(ctx, "Open ({key})", "file.open"), "Open (Ctrl+O)");
  EXPECT_EQ(qd::commands::command_tip(ctx, "Open ({key})", "no.such"), "Open ()");
}

// ---- The state enumerations' spellings ----

TEST(ChromeStateTypes, ModesAndOcrSettingRoundTripThroughTheirStoredSpellings) {
  using qd::state::Mode;
  for (Mode m : {Mode::AllTools, Mode::Read, Mode::Edit, Mode::Convert, Mode::Sign}) {
    EXPECT_EQ(qd::state::parse_mode(qd::state::stored(m)), m);
    EXPECT_EQ(qd::state::read_mode(nlohmann::json(qd::state::stored(m))), m);
  }
  EXPECT_EQ(qd::state::stored(Mode::AllTools), "all");
  EXPECT_EQ(qd::state::variant_name(Mode::AllTools), "AllTools");
  for (const char* bad : {"Edit", " edit", "AllTools", ""}) EXPECT_FALSE(qd::state::parse_mode(bad)) << bad;
  EXPECT_EQ(qd::state::read_mode(nlohmann::json("Edit")).error(),
            "unknown variant `Edit`, expected one of `all`, `read`, `edit`, `convert` or `sign`");
  EXPECT_FALSE(qd::state::read_mode(nlohmann::json{{"edit", 1}}));

  using qd::OcrBeforeEdit;
  const std::pair<const char*, OcrBeforeEdit> ocr[] = {
      {"  If_Missing ", OcrBeforeEdit::IfNoTextLayer},
      {"missing", OcrBeforeEdit::IfNoTextLayer},
      {"REPLACE", OcrBeforeEdit::Overwrite},
      {"overwrite", OcrBeforeEdit::Overwrite},
      {"", OcrBeforeEdit::Never},
      {"always", OcrBeforeEdit::Never},
  };
  for (const auto& [text, want] : ocr) EXPECT_EQ(qd::state::parse_ocr_before_edit(text), want) << text;
  for (OcrBeforeEdit o : {OcrBeforeEdit::Never, OcrBeforeEdit::IfNoTextLayer, OcrBeforeEdit::Overwrite})
    EXPECT_EQ(qd::state::parse_ocr_before_edit(qd::state::stored(o)), o);
  EXPECT_EQ(qd::state::stored(OcrBeforeEdit::IfNoTextLayer), "if-missing");
  EXPECT_EQ(qd::state::variant_name(OcrBeforeEdit::IfNoTextLayer), "IfNoTextLayer");
}

TEST(ChromeStateTypes, RightPanelsAcceptExactlyTheirNames) {
  using qd::state::RightPanel;
  EXPECT_EQ(qd::state::read_right_panel(nlohmann::json("Compare")), RightPanel::Compare);
  EXPECT_EQ(qd::state::read_right_panel(nlohmann::json(qd::state::stored(RightPanel::Tags))),
            RightPanel::Tags);
  const auto lower = qd::state::read_right_panel(nlohmann::json("comments"));
  ASSERT_FALSE(lower);
  EXPECT_TRUE(
      lower.error().starts_with("unknown variant `comments`, expected one of `Comments`, `Bookmarks`"))
      << lower.error();
  EXPECT_TRUE(lower.error().ends_with("`Search` or `Compare`")) << lower.error();
  EXPECT_TRUE(qd::state::read_right_panel(nlohmann::json(3)).error().starts_with("invalid type"));
}

TEST(ChromeStateTypes, ReportedTextsOfPanelsToolsAndDialogs) {
  namespace st = qd::state;
  using st::Dialog;
  using st::DialogKind;
  const std::pair<std::string, std::string> cases[] = {
      {st::debug_text(st::LeftPanel{st::left::Tool{"ocr_tables"}}), "Tool(\"ocr_tables\")"},
      {st::debug_text(st::LeftPanel{st::left::Tool{"form"}}, true), "Tool(\n    \"form\",\n)"},
      {st::debug_text(st::LeftPanel{st::left::Tool{"a\"b\\"}}), "Tool(\"a\\\"b\\\\\")"},
      {st::debug_text(st::LeftPanel{st::left::CalculationOrder{}}), "CalculationOrder"},
      {st::debug_text(st::QuickTool{st::tool::Comment{quarn_desktop::state::comments::CommentTool::Highlight}}), "Comment(Highlight)"},
      {st::debug_text(st::QuickTool{st::tool::Comment{quarn_desktop::state::comments::CommentTool::Rectangle}}), "Comment(Rectangle)"},
      {st::debug_text(st::QuickTool{st::tool::CustomStamp{3}}), "CustomStamp(3)"},
      {st::debug_text(st::QuickTool{st::tool::SignArea{true}}), "SignArea { certify: true }"},
      {st::debug_text(st::QuickTool{st::tool::Field{"checkbox"}}), "Field(CheckBox)"},
      {st::debug_text(st::QuickTool{st::tool::MarqueeZoom{}}), "MarqueeZoom"},
      {st::debug_text(Dialog::of(DialogKind::Properties, static_cast<std::uint8_t>(st::PropsTab::Advanced))),
       "Properties(Advanced)"},
      {st::debug_text(Dialog::of(DialogKind::Marks, static_cast<std::uint8_t>(st::MarkKind::Watermark))),
       "Marks(Watermark)"},
      {st::debug_text(Dialog::of(DialogKind::Export, static_cast<std::uint8_t>(st::ExportKind::AllImages))),
       "Export(AllImages)"},
      {st::debug_text(Dialog::of(DialogKind::PinTool)), "PinTool"},
      {std::string(st::variant_name(st::RightPanel::Comments)), "Comments"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

}  // namespace QUARN_TEST_FILE
