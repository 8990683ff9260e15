/*
 * Runs whole frames of a QuarnApp without a real window and checks what they draw, ask of the
 * window and change in the app's state. Frames feeds input and time into a toolkit context, and
 * the results are read from its accessibility nodes, the returned window requests, the draw data
 * or the app itself. A new app draws nothing in its first frame, so tests that look at the drawing
 * run at least two. Within a frame the logic step comes before the drawing, and commands and edits
 * asked while drawing are carried out after it.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include "app_harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/editing/save_flow/save_flow.hpp"
#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/workflows/combine_ui/combining.hpp"
#include "quarn_desktop/workflows/screens/screens.hpp"
#include "weft_ui/tk/animation.hpp"
#include "quarn_engine/dates.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_forms/af/format.hpp"

namespace QUARN_TEST_FILE {

using namespace app_test;

TEST(AppFrame, FeatureDialogsAreDrawnAndCarriedOutByTheFeatureAtItsWidth) {
  namespace st = quarn_desktop::state;
  auto app = QuarnApp::create();
  const auto* registry = app->registry();
  ASSERT_TRUE(registry);
  struct Case {
    st::DialogKind kind;
    float width;
  };
  for (Case c : {Case{st::DialogKind::JsConsole, 640}, Case{st::DialogKind::DocumentJs, 640},
                 Case{st::DialogKind::AccessibilityOptions, 520}, Case{st::DialogKind::AltText, 520},
                 Case{st::DialogKind::RecognizeText, 520}, Case{st::DialogKind::EnhanceScan, 520},
                 Case{st::DialogKind::Export, 520}, Case{st::DialogKind::Optimize, 520},
                 Case{st::DialogKind::AuditSpace, 520}, Case{st::DialogKind::CompareFiles, 520},
                 Case{st::DialogKind::CreateImages, 520}, Case{st::DialogKind::Print, 820},
                 Case{st::DialogKind::PageBoxes, 520}, Case{st::DialogKind::SummarizeComments, 520},
                 Case{st::DialogKind::ActionWizard, 620}, Case{st::DialogKind::ExportOffice, 520},
                 Case{st::DialogKind::Properties, 640}}) {
    // An entry is complete only with both a body, which draws the dialog, and results, which
    // carries out what was chosen in it.
    const auto* entry = registry->find(c.kind);
    ASSERT_TRUE(entry && entry->body && entry->results) << static_cast<int>(c.kind);
    // The kind is printed as its number so that a failure shows which case of the loop it was.
    EXPECT_FLOAT_EQ(registry->width(st::Dialog::of(c.kind), 520.0f), c.width) << static_cast<int>(c.kind);
  }
}

// Two frames are compared: the first runs the logic only and leaves ready false, which makes
// wants_frames() true so that the loop comes round again. The second draws the window and the wish
// for more frames ends.
TEST(AppFrame, TheFirstFrameDrawsNothingAndAsksForAnother) {
  auto app = QuarnApp::create();
  Frames frames;
  auto out = frames.run(*app);
  EXPECT_FALSE(app->ready);
  EXPECT_TRUE(frames.nodes(tk::Role::Window).empty());
  EXPECT_TRUE(app->wants_frames());
  EXPECT_EQ(out.title, "QUARN");  // the title goes out from the logic step already

  out = frames.run(*app);
  EXPECT_TRUE(app->ready);
  auto windows = frames.nodes(tk::Role::Window);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->label, "QUARN");
  EXPECT_FALSE(out.title);  // unchanged: not sent again
  EXPECT_FALSE(app->wants_frames());
}

// Form dates speak the interface language from the next frame on (English
// for an interface language without date names), unless the session names a
// date language of its own; the UI scale reaches the toolkit as its zoom.
TEST(AppFrame, FormDatesFollowTheInterfaceLanguageAndTheSizeIsTheToolkitsZoom) {
  namespace dates = quarn_engine::dates;
  auto app = QuarnApp::create();
  Frames frames;
  // The names are fetched anew on each call and without reference to the app: they are shared
  // state that a frame sets. January alone is enough to tell the languages apart.
  auto january = [] { return quarn_forms::af::format::date_names()[0]; };
  struct Case {
    const char* interface;
    std::optional<std::string> date_language;
    const char* expected;
  };
  // The same app goes through all cases, so each must replace what the one before left. In "es"
  // after a case with Russian dates, English has to come back; names left standing would fail
  // there.
  for (const Case& c : {Case{"ru", std::nullopt, "ru"}, Case{"ru", "en", "en"}, Case{"en", "ru", "ru"},
                        Case{"es", std::nullopt, "en"}, Case{"en", std::nullopt, "en"}}) {
    app->prefs.language = c.interface;
    // For a case without a date language this clears the one set by the case before.
    app->docs.session.date_language = c.date_language;
    frames.run(*app);
    EXPECT_EQ(january(), dates::date_language(c.expected)->months[0]) << c.interface << " " << c.expected;
  }

  app->prefs.ui_scale = 1.25f;
  frames.run(*app);
  EXPECT_EQ(frames.ctx.zoom_factor(), 1.25f) << "no display scaling without a window: the factor itself";
  EXPECT_EQ(app->applied_zoom, 1.25f);
  // Without a value the scale falls back to 1.0 instead of staying at the last 1.25.
  app->prefs.ui_scale.reset();
  frames.run(*app);
  EXPECT_EQ(frames.ctx.zoom_factor(), 1.0f);
}

TEST(AppFrame, TabStripHasOneTabPerViewWithTheActiveOneSelected) {
  auto app = QuarnApp::create();
  for (const char* name : {"a.pdf", "b.pdf"})
    ASSERT_TRUE(quarn_desktop::open::open_bytes_with_focus(app->docs, name, std::nullopt,
                                                           open_support::pdf_bytes(), true));
  // Both documents were opened with focus; going back to the first makes the click on the second
  // tab a real change.
  app->docs.active = 0;
  Frames frames;
  // The first frame draws nothing, so the tab strip exists only after the second.
  frames.run(*app);
  frames.run(*app);
  auto tabs = frames.nodes(tk::Role::Tab);
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0]->label, "a.pdf");
  EXPECT_EQ(tabs[1]->label, "b.pdf");
  EXPECT_EQ(tabs[0]->selected, true);
  EXPECT_EQ(tabs[1]->selected, false);

  // Clicking the second tab makes it the active one.
  tk::Vec2 at = tabs[1]->bounds.center();
  frames.pending.push_back(tk::event::PointerMoved{at});
  // Press and release go into separate frames, and the checks come after the release, which
  // completes the click.
  frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
  frames.run(*app);
  frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
  auto out = frames.run(*app);
  EXPECT_EQ(app->docs.active, 1u);
  // The click changes the active tab while the frame is drawn, after the logic step has set the
  // title; the new title therefore needs one more frame.
  frames.run(*app);
  EXPECT_EQ(app->window_title, "b.pdf \u2014 QUARN");
}

TEST(AppFrame, HomeScreenListsTheRecentFiles) {
  auto app = QuarnApp::create();
  // The path does not exist, yet the entry is listed: the home screen shows what the list holds.
  app->docs.recent.push_back({"report.pdf", "/nowhere/report.pdf", 3, 100});
  Frames frames;
  frames.run(*app);
  frames.run(*app);
  bool listed = false;
  for (const auto& n : frames.ctx.access().nodes()) listed = listed || n.label == "report.pdf";
  EXPECT_TRUE(listed);
  EXPECT_TRUE(frames.nodes(tk::Role::Tab).empty());
}

TEST(AppFrame, DialogGenerationCountsEachChange) {
  auto app = QuarnApp::create();
  Frames frames;
  frames.run(*app);
  // The counter is compared with its value after one frame, so whatever the start itself adds does
  // not matter.
  std::uint64_t start = app->dialog_state.generation;
  frames.run(*app);
  EXPECT_EQ(app->dialog_state.generation, start);  // nothing changed
  app->dialog_state.dialog = quarn_desktop::state::Dialog::of(quarn_desktop::state::DialogKind::Recovery);
  frames.run(*app);
  frames.run(*app);
  app->dialog_state.dialog.reset();
  frames.run(*app);
  // One step for the dialog that appeared and one for its removal. The second frame with the
  // dialog unchanged adds nothing, or the count would be 3.
  EXPECT_EQ(app->dialog_state.generation, start + 2);
}

TEST(AppFrame, ToastLeavesThreeAndAHalfSecondsAfterItWasFirstDrawn) {
  auto app = QuarnApp::create();
  Frames frames;
  frames.run(*app);
  frames.run(*app);
  app->notify("first");
  app->notify("second");  // replaces the first at once
  frames.run(*app);
  ASSERT_TRUE(app->docs.notices.toast);
  EXPECT_EQ(app->docs.notices.toast->text, "second");
  // The time runs from the frame that first drew the toast, not from the call to notify().
  EXPECT_DOUBLE_EQ(app->docs.notices.toast->shown_since, frames.time);
  ASSERT_TRUE(frames.last.repaint_after);  // the loop is woken to remove it
  // Every run also moves the time on by 1/60 s. The toast is thus about 3.42 s old in the next
  // frame, below the 3.5 s limit, and after another 0.2 s about 3.63 s old, which is past it.
  frames.time += 3.4;
  frames.run(*app);
  EXPECT_TRUE(app->docs.notices.toast);
  frames.time += 0.2;
  frames.run(*app);
  EXPECT_FALSE(app->docs.notices.toast);
}

TEST(AppFrame, ExportProgressShowsUntilItsFinalMessage) {
  auto app = QuarnApp::create();
  Frames frames;
  frames.run(*app);
  app->parts().screens().export_progress = std::make_shared<quarn_desktop::workflows::screens::ExportProgress>();
  // The pair is pages done and pages in all, shown as "2 of 5".
  app->parts().screens().export_progress->done_of = std::pair<std::uint64_t, std::uint64_t>{2, 5};
  frames.run(*app);
  ASSERT_TRUE(app->docs.notices.toast);
  EXPECT_EQ(app->docs.notices.toast->text, "Exporting\u2026 2 of 5");
  // As long as the export runs the app keeps asking for frames, because the progress is read anew
  // in each.
  EXPECT_TRUE(app->wants_frames());

  // The app drops its own pointer once the final message is shown, so the cell is held here as an
  // exporting worker would hold it.
  auto cell = app->parts().screens().export_progress;
  cell->final_message = "Exported 5 pages";
  frames.run(*app);
  EXPECT_EQ(app->docs.notices.toast->text, "Exported 5 pages");
  EXPECT_FALSE(app->parts().screens().export_progress);
}

TEST(AppFrame, ARecoveredDocumentArrivingWithTheQuitShortcutHoldsTheQuit) {
  TempDir dir;
  // Plays the part of an earlier run: it writes a snapshot into the same folder that the app
  // started below looks through.
  quarn_desktop::persist::recovery::RecoveryStore old_run(dir.path() / "recovery");
  quarn_desktop::persist::recovery::RecoveryMeta meta{
      "1700000000-1-1", "r.pdf", "/gone/r.pdf", 1700000000, {}};
  auto bytes = open_support::pdf_bytes();
  ASSERT_TRUE(old_run.write(meta, bytes));

  auto app = started(dir);
  // A snapshot found at the start is offered in a dialog; nothing is opened until recover() is
  // called with its key.
  ASSERT_EQ(app->dialog_state.dialog, quarn_desktop::state::Dialog::of(quarn_desktop::state::DialogKind::Recovery));
  ASSERT_EQ(app->recovery.offered().size(), 1u);
  Frames frames;
  frames.run(*app);
  frames.run(*app);
  // This only queues the opening on the worker, which is why one document is pending and there is
  // no tab yet.
  app->recovery.recover({meta.key});
  app->dialog_state.dialog.reset();
  ASSERT_EQ(app->docs.pending.size(), 1u);
  ASSERT_TRUE(open_support::eventually([&] { return frames.ctx.repaint_signal()->pending(); }));
  // Other workers (the system theme's probe) also ask for frames: wait for
  // the opened document itself.
  ASSERT_TRUE(open_support::eventually([&] { return app->docs.pending.front().receiver.has_value(); }));

  // One frame: the document arrives (and is marked as recovered, unsaved)
  // before the quit shortcut is looked at, and the title names it.
  frames.key(tk::Key::Q, tk::Modifiers::CTRL());
  auto out = frames.run(*app);
  ASSERT_EQ(app->docs.tabs.size(), 1u);
  EXPECT_FALSE(out.close);
  EXPECT_TRUE(app->parts().save_flow().close_flow.pending);
  // The bullet after the name marks unsaved work. The name and the mark appear in the same frame
  // that received the document.
  EXPECT_EQ(out.title, "r.pdf \u2022 \u2014 QUARN");
  app->shutdown();
}

TEST(AppFrame, TheUnsavedWorkQuestionCanGoBackOrCloseWithoutSaving) {
  auto app = QuarnApp::create();
  auto id = quarn_desktop::open::open_bytes_with_focus(app->docs, "a.pdf", std::nullopt,
                                                       open_support::pdf_bytes(), true);
  ASSERT_TRUE(id);
  touch_document(*app, *id);
  Frames frames;
  frames.run(*app);
  // The key press is handled in the logic step, so one frame is enough to bring up the question.
  frames.key(tk::Key::Q, tk::Modifiers::CTRL());
  frames.run(*app);
  ASSERT_TRUE(app->parts().save_flow().close_flow.pending);

  frames.key(tk::Key::Escape, {});  // goes back
  frames.run(*app);
  EXPECT_FALSE(app->parts().save_flow().close_flow.pending);

  // The second time the question is raised by the window's close instead of the shortcut; both
  // lead to the same flow.
  ASSERT_FALSE(app->close_requested());
  frames.run(*app);
  // The button is looked up by its label among the accessibility nodes, so the frame before must
  // have drawn the question.
  const tk::AccessNode* dont_save = nullptr;
  for (const auto* n : frames.nodes(tk::Role::Button))
    if (n->label == "Don't save") dont_save = n;
  ASSERT_NE(dont_save, nullptr);
  tk::Vec2 at = dont_save->bounds.center();
  frames.pending.push_back(tk::event::PointerMoved{at});
  frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
  frames.run(*app);
  frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
  // The answer given by the release is acted on within this frame: the same frame's requests
  // already contain the close.
  auto out = frames.run(*app);
  EXPECT_TRUE(out.close);
  EXPECT_TRUE(app->quitting);
  EXPECT_TRUE(app->close_requested());  // the window's own close now goes through
}

TEST(AppFrame, TheNewestRecentFaceBecomesTheDefaultAndAnUnreadableOneIsNotRetried) {
  TempDir dir;
  auto app = started(dir);
  Frames frames;
  auto face_path = dir.path() / "Face-Regular.ttf";
  // The face is named before its file exists, so the first attempt to read it must fail.
  app->prefs.recent_fonts = {{face_path.string(), "Face", "Face-Regular"}};
  // An installed face may stand in meanwhile, never the unreadable one.
  auto not_the_recent_face = [&] { return !app->prefs.default_font || app->prefs.default_font->path != face_path.string(); };
  frames.run(*app);  // the file is not there yet
  EXPECT_TRUE(not_the_recent_face());
  // The file can be read from now on, but the failed face is remembered. Only a different newest
  // face leads to another attempt.
  dir.write("Face-Regular.ttf", std::vector<std::uint8_t>{1, 2, 3});
  frames.run(*app);
  EXPECT_TRUE(not_the_recent_face());  // not read again for the same face

  auto other = dir.write("Other-Bold.ttf", std::vector<std::uint8_t>{4, 5});
  // The newest face stands at the front of the list; appended at the end, it would not be tried.
  app->prefs.recent_fonts.insert(app->prefs.recent_fonts.begin(), {other.string(), "Other", "Other-Bold"});
  frames.run(*app);
  ASSERT_TRUE(app->prefs.default_font);
  EXPECT_EQ(app->prefs.default_font->path, other.string());
  ASSERT_TRUE(app->prefs.default_font_bytes);
  // The two bytes are no font, but they are kept as read: for the default face it is enough that
  // the file can be read.
  EXPECT_EQ(*app->prefs.default_font_bytes, (std::vector<std::uint8_t>{4, 5}));
}

// What a widget asks for while the frame draws runs once the frame is
// drawn, once; while a form field is typed into, a command waits in the
// deferred queue for that document instead.
TEST(AppFrame, CommandsAskedWhileDrawingRunAfterTheFrame) {
  auto app = QuarnApp::create();
  Frames frames;
  frames.run(*app);
  frames.run(*app);
  ASSERT_TRUE(app->ready);
  // Both calls only note the command. The palette stays closed and no toast appears until a frame
  // has been drawn.
  app->ask("view.palette");
  // An unknown catalogue id is not dropped silently; it ends in a toast that says so.
  app->ask_catalogue("tools.no_such_tool");
  EXPECT_FALSE(app->palette.open);
  EXPECT_FALSE(app->docs.notices.toast);
  frames.run(*app);
  EXPECT_TRUE(app->palette.open);
  ASSERT_TRUE(app->docs.notices.toast);
  EXPECT_NE(app->docs.notices.toast->text.find("is not available yet"), std::string::npos)
      << app->docs.notices.toast->text;
  // The palette is closed by hand so that a second run of the same command would show as a
  // reopened palette.
  app->palette.open = false;
  frames.run(*app);
  EXPECT_FALSE(app->palette.open) << "an asked command ran twice";

  ASSERT_TRUE(quarn_desktop::open::open_bytes_with_focus(app->docs, "a.pdf", std::nullopt,
                                                         open_support::pdf_bytes(), true));
  app->docs.active = 0;
  frames.settle(*app);
  ASSERT_EQ(app->view_state.views.size(), 1u);
  // Any focus in the view's field editors counts as typing; no real form field is needed for it.
  app->view_state.views[0].field_editors.focus = quarn_desktop::canvas::field_editors::Focus{};
  app->ask("view.palette");
  // Calling this step alone, without a whole frame, shows the deferred queue just as the step
  // filled it.
  app->carry_out_asked(frames.ctx);
  EXPECT_FALSE(app->palette.open);
  // The waiting command carries the document whose field has the focus, not just its own name.
  const std::vector<quarn_desktop::commands::DeferredCommand> waiting{
      {"view.palette", app->view_state.views[0].doc}};
  EXPECT_EQ(app->deferred, waiting);
}

// A limit lowered while a dialog is open (as the Preferences dialog does)
// cuts the recent files once the dialog closes, not before.
TEST(AppFrame, ClosingADialogCutsTheRecentFilesToTheirLimit) {
  auto app = QuarnApp::create();
  for (int i = 0; i < 5; ++i)
    app->docs.recent.push_back({"f" + std::to_string(i) + ".pdf", "/tmp/f" + std::to_string(i) + ".pdf", 1, 1});
  Frames frames;
  frames.run(*app);
  app->open_dialog(quarn_desktop::state::Dialog::of(quarn_desktop::state::DialogKind::About));
  frames.run(*app);
  // The limit is lowered after the dialog has been drawn, and the next frame must still leave all
  // 5 entries alone.
  app->docs.recent_limit = 2;
  frames.run(*app);
  ASSERT_TRUE(app->dialog_state.dialog);
  EXPECT_EQ(app->docs.recent.size(), 5u);
  // Escape closes the dialog, and the cut happens in that same frame.
  frames.key(tk::Key::Escape, {});
  frames.run(*app);
  EXPECT_FALSE(app->dialog_state.dialog);
  ASSERT_EQ(app->docs.recent.size(), 2u);
  // The entries at the front are kept: of f0 to f4, a limit of 2 leaves f0 and f1.
  EXPECT_EQ(app->docs.recent[1].name, "f1.pdf");
}

// An edit a widget queues while the frame draws goes in before that frame
// ends, not in the next frame's logic.
TEST(AppFrame, EditsQueuedWhileDrawingAreAppliedInTheSameFrame) {
  auto app = QuarnApp::create();
  Frames frames;
  const auto id = quarn_desktop::open::open_bytes_with_focus(app->docs, "a.pdf", std::nullopt,
                                                             open_support::pdf_bytes(), true);
  ASSERT_TRUE(id);
  frames.settle(*app);
  ASSERT_EQ(app->view_state.views.size(), 1u);
  // The count of changes is compared before and after, which shows that the edit reached the
  // document and did not just leave the queue.
  const auto before = app->docs.session.get(*id)->changes();

  // The frame is put together by hand, because the edit has to be queued between the logic step
  // and the drawing, and Frames::run gives no way in between them.
  tk::RawInput raw;
  raw.screen_rect = tk::Rect::from_min_size({0, 0}, frames.screen);
  // The shared time is advanced as well, so the toolkit sees an ordinary next frame.
  raw.time = frames.time += 1.0 / 60.0;
  frames.ctx.begin_frame(std::move(raw));
  tk::Ui ui = frames.ctx.root_ui();
  WindowRequests out;
  // The logic step comes first and finds no edit; only what follows the drawing in ui() can apply
  // the one queued below.
  app->logic(frames.ctx, out);
  // As a widget of this frame's drawing would.
  app->view_state.views[0].requests.queue_edit(quarn_engine::edit::RotatePages{{0}, 90});
  app->ui(ui, out);
  frames.ctx.end_frame();

  EXPECT_FALSE(app->view_state.views[0].requests.edit_waiting());
  EXPECT_NE(app->docs.session.get(*id)->changes(), before);
}

// Full screen shows a comparison side by side as the main screen does, and
// none of the window chrome.
TEST(AppFrame, FullScreenKeepsAComparisonSideBySide) {
  auto app = QuarnApp::create();
  for (const char* name : {"old.pdf", "new.pdf"})
    ASSERT_TRUE(quarn_desktop::open::open_bytes_with_focus(app->docs, name, std::nullopt,
                                                           open_support::pdf_bytes(), true));
  app->docs.active = 1;
  // The comparison is set up directly by document id, old file first, with the new file's tab
  // active.
  auto& compare = app->parts().screens().compare_state.emplace();
  compare.old_doc = app->docs.tabs[0].doc;
  compare.new_doc = app->docs.tabs[1].doc;
  compare.side_by_side = true;
  Frames frames;
  // Full screen is switched on before the first frame, so no frame shows the ordinary window.
  app->set_full_screen(true);
  for (int i = 0; i < 3; ++i) frames.run(*app);
  // Searches the nodes of any role, as the headings of the two sides need only be present by their
  // text.
  auto labelled = [&](std::string_view label) {
    for (const auto& n : frames.ctx.access().nodes())
      if (n.label == label) return true;
    return false;
  };
  EXPECT_TRUE(labelled("Old file: old.pdf"));
  EXPECT_TRUE(labelled("New file: new.pdf"));
  EXPECT_TRUE(frames.nodes(tk::Role::Tab).empty()) << "no tab strip in full screen";
}

// The central panel is filled with the sunken colour behind the home
// screen, the Combine page and the pages, in both themes.
TEST(AppFrame, TheCentralPanelIsFilledWithTheSunkenColour) {
  namespace theme = quarn_desktop::theme;
  enum class Screen { Home, Combine, Document };
  // Both themes are run because the sunken colour is a different token set in each; a fixed colour
  // could pass in one of them.
  for (const bool dark : {false, true}) {
    for (const Screen screen : {Screen::Home, Screen::Combine, Screen::Document}) {
      auto app = QuarnApp::create();
      // The theme is chosen before the first frame, so all three frames are drawn in it.
      app->prefs.theme = dark ? theme::ThemePreference::Dark : theme::ThemePreference::Light;
      if (screen == Screen::Document)
        ASSERT_TRUE(quarn_desktop::open::open_bytes_with_focus(app->docs, "a.pdf", std::nullopt,
                                                               open_support::pdf_bytes(), true));
      if (screen == Screen::Combine) app->parts().combining().open_tab();
      Frames frames;
      for (int i = 0; i < 3; ++i) frames.run(*app);
      // Packed the way ImGui stores vertex colours, so it can be compared with v.col directly.
      const std::uint32_t sunken = (dark ? theme::Tokens::dark() : theme::Tokens::light()).sunken.to_imgui();
      // Where the vertices of that colour lie: the central panel's corners.
      tk::Rect seen = tk::Rect::nothing();
      // The draw data of the last frame is examined, the third one, when the screen has been drawn
      // more than once.
      const ImDrawData* data = frames.last.draw_data;
      ASSERT_NE(data, nullptr);
      // Every vertex of the colour widens the rectangle, which starts out empty. Two corners at
      // (0, 40) and (800, 600) would give a width of 800 and a height of 560.
      for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
          if (v.col == sunken) seen = seen.unite(tk::Rect::from_min_max({v.pos.x, v.pos.y}, {v.pos.x, v.pos.y}));
      const int at = static_cast<int>(screen);
      // More than half of the screen is asked for instead of an exact size, as the panels around
      // the central one take their share.
      EXPECT_GT(seen.width(), frames.screen.x / 2) << dark << " " << at;
      EXPECT_GT(seen.height(), frames.screen.y / 2) << dark << " " << at;
      // The fill has to reach the bottom edge exactly; a strip left below it would show here.
      EXPECT_EQ(seen.max.y, frames.screen.y) << dark << " " << at;
    }
  }
}

// The system's reduced-motion request is asked every two seconds of input
// time; while animation follows the system the toolkit's animation time
// goes to 0 and comes back exactly as it was, and a request with no answer
// leaves things as they are. With animation on, the time is left alone.
TEST(AppFrame, ReducedMotionIsAskedEveryTwoSecondsAndSwitchesTheToolkitsAnimation) {
  TempDir dir;
  int asks = 0;
  std::optional<bool> answer;
  quarn_desktop::app::StartOptions options;
  options.settings_folder = dir.path() / "settings";
  options.recovery_folder = dir.path() / "recovery";
  // The comma counts the request and then returns the current answer, so the loop below can change
  // the answer between frames.
  options.motion_probe = [&] { return ++asks, answer; };
  auto app = quarn_desktop::app::start(std::move(options));
  app->prefs.animation_effects = quarn_desktop::prefs::AnimationEffects::System;
  Frames frames;
  // 0.25 is a value set by the test, so the later checks show that this very time is restored and
  // not some default.
  tk::animation::set_time(frames.ctx, 0.25f);
  struct Step {
    double at;
    std::optional<bool> answer;
    int asks;
    float time;
  };
  // The first request comes at 2.1 s, and the answer true sets the time to 0. At 3.5 s only 1.4 s
  // have passed, so the new answer is not fetched until 4.2 s. At 6.3 s there is no answer and
  // 0.25 stays. At 7.0 s it is too early again, and at 8.4 s the time goes back to 0.
  for (const Step s : {Step{0.5, true, 0, 0.25f}, Step{2.1, true, 1, 0.0f}, Step{3.5, false, 1, 0.0f},
                       Step{4.2, false, 2, 0.25f}, Step{6.3, std::nullopt, 3, 0.25f},
                       Step{7.0, true, 3, 0.25f}, Step{8.4, true, 4, 0.0f}}) {
    answer = s.answer;
    // The run adds 1/60 s before the frame begins, so this much is taken off to make the frame
    // fall at s.at.
    frames.time = s.at - 1.0 / 60.0;
    frames.run(*app);
    EXPECT_EQ(asks, s.asks) << s.at;
    EXPECT_EQ(tk::animation::time(frames.ctx), s.time) << s.at;
  }
  // The last step left the animation time at 0, so switching to On has something to restore.
  app->prefs.animation_effects = quarn_desktop::prefs::AnimationEffects::On;
  frames.run(*app);
  EXPECT_EQ(tk::animation::time(frames.ctx), 0.25f) << "on: the time in force before comes back";
  app->shutdown();
}

}  // namespace QUARN_TEST_FILE
