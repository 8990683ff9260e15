// The modules the application object drives each frame: commands and their
// shortcuts, the palette, file pickers, dropped files, the UI language and
// the last session.

#include <algorithm>
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "app_harness.hpp"
#include "signature_photo.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/editing/save_flow/save_flow.hpp"
#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/dialogs/info_dialogs.hpp"
#include "quarn_desktop/dialogs/page_ops.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/palette/palette.hpp"
#include "quarn_desktop/prefs/last_session.hpp"
#include "quarn_desktop/session_tabs/session_tabs.hpp"
#include "quarn_desktop/state/types.hpp"
#include "quarn_desktop/tools/comments/comments.hpp"
#include "quarn_desktop/tools/fill_sign/pad.hpp"
#include "quarn_desktop/tools/fill_sign/signature_dialog.hpp"
#include "quarn_desktop/tools/link_ui/links.hpp"
#include "quarn_desktop/tools/prepare/field_sheets.hpp"
#include "quarn_desktop/tools/redact_ui/redaction.hpp"
#include "quarn_desktop/tools/stamps_ui/stamps.hpp"
#include "quarn_testkit/env.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/shell.hpp"

namespace QUARN_TEST_FILE {

using namespace app_test;
namespace qd = quarn_desktop;

namespace {

tk::Modifiers ctrl(bool shift = false) {
  tk::Modifiers m;
  m.ctrl = m.command = true;
  m.shift = shift;
  return m;
}

std::string toast(const QuarnApp& app) {
  return app.docs.notices.toast ? app.docs.notices.toast->text : std::string();
}

// Files the window shell reports dropped for the next frame only.
void drop_for_one_frame(Frames& frames, QuarnApp& app, std::vector<std::string> paths) {
  auto& input = frames.ctx.memory().get_or_insert<weft_ui::shell::FrameInput>(
      tk::Id::from("weft-shell").with("frame-input"));
  input.dropped_files = std::move(paths);
  frames.run(app);
  input.dropped_files.clear();
}

// Leaves the thread's UI language as the tests found it.
struct EnglishAfter {
  ~EnglishAfter() { qd::i18n::set_current(*qd::i18n::Lang::from_code("en")); }
};

}  // namespace

TEST(AppWiring, OnlyTheBuiltCommandsAreEnabledAndTheOthersSaySo) {
  TempDir dir;
  auto app = started(dir);
  Frames frames;
  frames.run(*app);
  for (std::string_view id : {"file.open", "view.palette", "view.next_tab", "view.previous_tab"})
    EXPECT_TRUE(app->command_enabled(id)) << id;
  // Closing needs a tab; the rest is not built.
  for (std::string_view id : {"file.close", "file.save", "help.check_updates", "edit.find"})
    EXPECT_FALSE(app->command_enabled(id)) << id;

  app->run_command("help.check_updates");
  EXPECT_EQ(toast(*app), "\u201cCheck for updates\u201d is not available yet");
  // A built one through its shortcut (Ctrl+,) opens its window.
  app->docs.notices.toast.reset();
  frames.key(tk::Key::Comma, ctrl());
  frames.run(*app);
  EXPECT_EQ(toast(*app), "");
  ASSERT_TRUE(app->dialog_state.dialog);
  EXPECT_EQ(app->dialog_state.dialog->kind, qd::state::DialogKind::Preferences);
}

// With no picker program and no desktop portal, Open is not cancelled: the
// window's own path field asks instead, saying why.
TEST(AppWiring, OpenWithoutAnyPickerOffersThePathField) {
  quarn_testkit::Env env;
  env.set("PATH", std::string());
  env.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  env.set("XDG_RUNTIME_DIR", std::nullopt);
  env.set("QUARN_FILE_PICKER", std::nullopt);
  TempDir dir;
  auto app = started(dir);
  Frames frames;
  frames.run(*app);
  frames.key(tk::Key::O, ctrl());
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->pickers.field.has_value(); })) << toast(*app);
  EXPECT_TRUE(app->pickers.open());
  EXPECT_NE(app->pickers.field->why.find("couldn't start zenity"), std::string::npos) << app->pickers.field->why;
  EXPECT_NE(app->pickers.field->why.find("couldn't start kdialog"), std::string::npos) << app->pickers.field->why;
  frames.run(*app);
  const auto& nodes = frames.ctx.access().nodes();
  EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [](const tk::AccessNode& n) {
    return n.role == tk::Role::TextInput && n.label == "File path";
  }));
  frames.key(tk::Key::Escape, {});
  frames.run(*app);
  frames.run(*app);
  EXPECT_FALSE(app->pickers.open());
  EXPECT_TRUE(app->docs.tabs.empty());
}

TEST(AppWiring, ADroppedPdfOpensAsATab) {
  TempDir dir;
  auto pdf = dir.write("dropped.pdf", open_support::pdf_bytes());
  auto app = started(dir);
  Frames frames;
  frames.run(*app);
  frames.run(*app);
  drop_for_one_frame(frames, *app, {pdf.string()});
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.tabs.size() == 1; }));
  EXPECT_EQ(app->docs.tabs[0].name, "dropped.pdf");
  EXPECT_EQ(app->docs.active, 0u);
  // A later frame drops nothing again.
  frames.run(*app);
  EXPECT_EQ(app->docs.tabs.size(), 1u);
}

// A file dropped on the signature dialog's Scan tab is the photo to scan,
// as one chosen there; what is no picture is told, and neither opens a tab.
TEST(AppWiring, APhotoDroppedOnTheSignatureScanTabIsScanned) {
  TempDir dir;
  auto pdf = dir.write("doc.pdf", open_support::pdf_bytes());
  const std::vector<std::uint8_t> png = desktop_test::signature_photo_png();
  ASSERT_FALSE(png.empty());
  auto photo = dir.write("photo.png", std::span<const std::uint8_t>(png));
  auto text = dir.write("notes.png", std::string("no picture"));
  auto app = started(dir, {}, {pdf.string()});
  Frames frames;
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.tabs.size() == 1; }));
  ASSERT_TRUE(app->execute("sign.fill.signature"));
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->parts().signature().draft.has_value(); }));
  auto& draft = *app->parts().signature().draft;
  draft.tab = qd::tools::fill_sign::PadTab::Scan;
  frames.run(*app);

  drop_for_one_frame(frames, *app, {text.string()});
  EXPECT_TRUE(toast(*app).starts_with("Couldn't use the photo: ")) << toast(*app);
  EXPECT_FALSE(draft.photo);

  drop_for_one_frame(frames, *app, {photo.string()});
  ASSERT_TRUE(draft.photo);
  EXPECT_EQ(draft.photo->width(), desktop_test::kPhotoWidth);
  EXPECT_TRUE(frames_until(frames, *app, [&] { return draft.ready(); }))
      << (draft.scan && draft.scan->error ? *draft.scan->error : std::string());
  frames.run(*app);
  EXPECT_EQ(app->docs.tabs.size(), 1u);
  EXPECT_TRUE(app->docs.pending.empty());
}

TEST(AppWiring, TabShortcutsSwitchRoundAndCloseLeavesUnsavedWorkOpen) {
  TempDir dir;
  auto a = dir.write("a.pdf", open_support::pdf_bytes());
  auto b = dir.write("b.pdf", open_support::pdf_bytes());
  auto c = dir.write("c.pdf", open_support::pdf_bytes());
  auto app = started(dir, {}, {a.string(), b.string(), c.string()});
  Frames frames;
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.tabs.size() == 3; }));
  app->docs.active = 2;
  struct Case {
    bool shift;
    std::size_t active;
  };
  for (const Case& step : {Case{false, 0}, Case{false, 1}, Case{true, 0}, Case{true, 2}}) {
    frames.key(tk::Key::Tab, ctrl(step.shift));
    frames.run(*app);
    EXPECT_EQ(app->docs.active, step.active) << "shift " << step.shift;
  }

  // Ctrl+W closes a clean tab; a changed one stays until the user answers.
  touch_document(*app, app->docs.tabs[2].doc);
  frames.key(tk::Key::W, ctrl());
  frames.run(*app);
  EXPECT_EQ(app->docs.tabs.size(), 3u);
  ASSERT_TRUE(app->parts().save_flow().close_flow.pending);
  app->parts().save_flow().resolve_close(quarn_desktop::editing::close::Answer::Cancel);
  app->docs.active = 0;
  frames.key(tk::Key::W, ctrl());
  frames.run(*app);
  ASSERT_EQ(app->docs.tabs.size(), 2u);
  EXPECT_EQ(app->view_state.views.size(), 2u);
  EXPECT_EQ(app->docs.tabs[0].name, "b.pdf");
  EXPECT_EQ(app->docs.active, 0u);
}

TEST(AppWiring, ThePaletteShortcutOpensThePaletteAndEscapeClosesIt) {
  TempDir dir;
  auto app = started(dir);
  Frames frames;
  frames.run(*app);
  frames.key(tk::Key::K, ctrl());
  frames.run(*app);
  frames.run(*app);
  EXPECT_TRUE(app->palette.open);
  bool drawn = false;
  for (const auto& node : frames.ctx.access().nodes()) drawn = drawn || node.id == qd::palette::window_id();
  EXPECT_TRUE(drawn);
  frames.key(tk::Key::Escape, {});
  frames.run(*app);
  EXPECT_FALSE(app->palette.open);
}

// Typed into the palette opened by its shortcut, "rotate" puts the
// clockwise turn first, and Enter carries it out on the open document as
// one undo step.
TEST(AppWiring, ThePaletteRunsItsTopHitOnEnter) {
  TempDir dir;
  auto pdf = dir.write("one.pdf", open_support::pdf_bytes());
  auto app = started(dir, {}, {pdf.string()});
  Frames frames;
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.tabs.size() == 1; }));
  frames.settle(*app);
  const auto doc = app->docs.tabs[0].doc;
  ASSERT_EQ(app->docs.session.get(doc)->info().pages[0].rotation, 0);

  frames.key(tk::Key::K, ctrl());
  frames.run(*app);
  frames.run(*app);
  ASSERT_TRUE(app->palette.open);
  frames.pending.push_back(tk::event::Text{"rotate"});
  frames.run(*app);
  frames.run(*app);
  EXPECT_EQ(app->palette.query, "rotate");
  const auto options = frames.nodes(tk::Role::ListBoxOption);
  ASSERT_FALSE(options.empty());
  EXPECT_EQ(options[0]->label, "Rotate pages clockwise");
  EXPECT_EQ(options[0]->selected, true);

  frames.key(tk::Key::Enter, {});
  for (int i = 0; i < 3; ++i) frames.run(*app);
  EXPECT_FALSE(app->palette.open);
  const auto* after = app->docs.session.get(doc);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->info().pages[0].rotation, 90);
  EXPECT_EQ(after->undo_label(), std::optional<std::string>("Rotate page"));
}

TEST(AppWiring, TheLanguagePreferenceTakesEffectInTheFrame) {
  EnglishAfter reset;
  TempDir dir;
  auto app = started(dir);
  app->prefs.language = "ru";
  Frames frames;
  frames.run(*app);
  EXPECT_EQ(qd::i18n::current().code(), "ru");
  app->run_command("help.check_updates");
  EXPECT_NE(toast(*app), "\u201cCheck for updates\u201d is not available yet");
  EXPECT_TRUE(toast(*app).starts_with("\u00ab")) << toast(*app);
  EXPECT_EQ(toast(*app).find("help.check_updates"), std::string::npos) << "named by its label, not its id";
  app->prefs.language = "en";
  frames.run(*app);
  EXPECT_EQ(qd::i18n::current().code(), "en");
}

TEST(AppWiring, TheLastSessionReopensWhenAskedAndIsWrittenBack) {
  TempDir dir;
  auto kept = dir.write("kept.pdf", open_support::pdf_bytes());
  auto gone = dir.path() / "gone.pdf";
  auto write_prefs = [&](bool reopen) {
    auto store = qd::prefs::KeyValueStore::open(dir.path() / "settings");
    nlohmann::json record = {{"reopen_last_session", reopen},
                             {"dialog_dir", dir.path().string()},
                             {"last_session",
                              {{"files", {{{"path", gone.string()}}, {{"path", kept.string()}, {"page", 0}}}},
                               {"active", kept.string()}}}};
    store.set_string("quarn", record.dump());
    ASSERT_TRUE(store.flush());
  };

  write_prefs(false);
  {
    auto app = started(dir);
    Frames frames;
    for (int i = 0; i < 5; ++i) frames.run(*app);
    EXPECT_TRUE(app->docs.tabs.empty());
    EXPECT_TRUE(app->docs.pending.empty());
  }

  write_prefs(true);
  auto app = started(dir);
  EXPECT_EQ(app->pickers.dialog_dir, dir.path().string());
  Frames frames;
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.tabs.size() == 1; }));
  EXPECT_EQ(app->docs.tabs[0].name, "kept.pdf");
  app->save();
  auto stored = nlohmann::json::parse(
      *qd::prefs::KeyValueStore::open(dir.path() / "settings").get_string("quarn"));
  EXPECT_EQ(stored["last_session"]["files"], nlohmann::json::array({{{"path", kept.string()}, {"page", 0}}}));
  EXPECT_EQ(stored["last_session"]["active"], kept.string());
  EXPECT_EQ(stored["dialog_dir"], dir.path().string());
}

// A file the last session reopens at once goes to its stored page, or to
// its last page when it has become shorter than that.
TEST(AppWiring, TheLastSessionReopensOnTheStoredPages) {
  TempDir dir;
  auto three = dir.write("three.pdf", open_support::pdf_bytes(3));
  auto shorter = dir.write("shorter.pdf", open_support::pdf_bytes(3));
  auto app = QuarnApp::create();
  ASSERT_EQ(app->docs.gui, nullptr) << "without a window the files open at once";
  app->prefs.reopen_last_session = true;
  app->prefs.last_session.files = {{three.string(), 1}, {shorter.string(), 7}};
  app->prefs.last_session.active = three.string();
  app->parts().session_tabs().reopen({});
  ASSERT_EQ(app->docs.tabs.size(), 2u);
  ASSERT_EQ(app->view_state.views.size(), 2u);
  EXPECT_EQ(app->view_state.views[0].current_page, 1u);
  EXPECT_EQ(app->view_state.views[1].current_page, 2u);
  EXPECT_EQ(app->docs.active, 0u);
}

// Start-up reopens the stored session before the first frame, at once: the
// files come back on their stored pages (a page past the end on the last
// one), the stored active tab is active, and a file named on the command
// line still opens after them and takes the focus.
TEST(AppWiring, StartUpReopensTheSessionOnItsPagesWithItsActiveTab) {
  TempDir dir;
  auto four = dir.write("four.pdf", open_support::pdf_bytes(4));
  auto shorter = dir.write("shorter.pdf", open_support::pdf_bytes(3));
  auto form = dir.write("form.pdf", open_support::pdf_bytes(2));
  auto named = dir.write("named.pdf", open_support::pdf_bytes(2));
  auto write_session = [&] {
    auto store = qd::prefs::KeyValueStore::open(dir.path() / "settings");
    nlohmann::json record = {{"reopen_last_session", true},
                             {"restore_last_view", false},
                             {"last_session",
                              {{"files",
                                {{{"path", four.string()}, {"page", 2}},
                                 {{"path", shorter.string()}, {"page", 7}},
                                 {{"path", form.string()}, {"page", 0}}}},
                               {"active", shorter.string()}}}};
    store.set_string("quarn", record.dump());
    ASSERT_TRUE(store.flush());
  };

  write_session();
  {
    auto app = started(dir);
    ASSERT_EQ(app->docs.tabs.size(), 3u) << "opened before the first frame";
    EXPECT_TRUE(app->docs.pending.empty());
    ASSERT_EQ(app->view_state.views.size(), 3u);
    EXPECT_EQ(app->view_state.views[0].current_page, 2u);
    EXPECT_EQ(app->view_state.views[1].current_page, 2u);
    EXPECT_EQ(app->view_state.views[2].current_page, 0u);
    EXPECT_EQ(app->docs.active, 1u);
    Frames frames;
    for (int i = 0; i < 3; ++i) frames.run(*app);
    EXPECT_EQ(app->docs.active, 1u);
    EXPECT_EQ(app->view_state.views[0].current_page, 2u);
    EXPECT_EQ(app->view_state.views[1].current_page, 2u);
  }

  write_session();
  auto app = started(dir, {}, {named.string()});
  ASSERT_EQ(app->docs.tabs.size(), 3u);
  EXPECT_EQ(app->docs.active, 1u);
  Frames frames;
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.tabs.size() == 4; }));
  EXPECT_EQ(app->docs.tabs[3].name, "named.pdf");
  EXPECT_EQ(app->docs.active, 3u);
  EXPECT_EQ(app->view_state.views[0].current_page, 2u);
}

// Closing a file's tab remembers its view; the file opens in it again, and
// preferences written while it is open store the open tab's view and page.
TEST(AppWiring, AClosedFileReopensInItsRememberedView) {
  TempDir dir;
  auto file = dir.write("three.pdf", open_support::pdf_bytes(3));
  auto app = QuarnApp::create();
  ASSERT_EQ(qd::open::open_path_request(app->docs, file.string(), std::nullopt, std::nullopt),
            qd::OpenOutcome::Opened);
  ASSERT_EQ(app->view_state.views.size(), 1u);
  app->view_state.views[0].go_to_page(2);
  app->view_state.views[0].fit = qd::canvas::Fit::Page;
  app->view_state.views[0].set_display(qd::canvas::PageLayout::TwoUp, false);

  app->prefs.reopen_last_session = true;
  const auto written = nlohmann::json::parse(app->persist());
  EXPECT_EQ(written["last_session"]["files"][0]["page"], 2);
  ASSERT_FALSE(written["last_views"].empty());
  EXPECT_EQ(written["last_views"][0]["page"], 2);

  app->close_tab(0);
  ASSERT_FALSE(app->prefs.last_views.empty());
  const auto& kept = app->prefs.last_views.front();
  EXPECT_EQ(kept.path, qd::prefs::last_session::absolute(file.string()));
  EXPECT_EQ(kept.page, 2u);
  EXPECT_EQ(kept.zoom, "fit-page");
  EXPECT_EQ(kept.display, "two-page");

  ASSERT_EQ(qd::open::open_path_request(app->docs, file.string(), std::nullopt, std::nullopt),
            qd::OpenOutcome::Opened);
  ASSERT_EQ(app->view_state.views.size(), 1u);
  const auto& view = app->view_state.views[0];
  EXPECT_EQ(view.current_page, 2u);
  EXPECT_EQ(view.fit, qd::canvas::Fit::Page);
  EXPECT_EQ(view.layout, qd::canvas::PageLayout::TwoUp);
  EXPECT_FALSE(view.continuous);

  // Switched off, a reopened file takes the default view.
  app->close_tab(0);
  app->prefs.restore_last_view = false;
  ASSERT_EQ(qd::open::open_path_request(app->docs, file.string(), std::nullopt, std::nullopt),
            qd::OpenOutcome::Opened);
  EXPECT_EQ(app->view_state.views[0].current_page, 0u);
}

// A document opens in its own page layout on the page its open action
// names; with the user's default view always used, only the page counts.
TEST(AppWiring, ADocumentOpensInItsOwnLayoutOnItsOpenPage) {
  quarn_testkit::PdfBuilder b;
  std::vector<std::uint32_t> pages;
  for (int i = 0; i < 6; ++i) pages.push_back(b.add_page(""));
  b.add_catalog_entry("/OpenAction [" + std::to_string(pages[4]) + " 0 R /Fit] /PageLayout /TwoPageLeft");
  const auto bytes = b.build();
  for (const bool default_view : {false, true}) {
    auto app = QuarnApp::create();
    app->prefs.always_default_view = default_view;
    auto id = qd::open::open_bytes_with_focus(app->docs, "six.pdf", std::nullopt, bytes, true);
    ASSERT_TRUE(id) << id.error();
    ASSERT_EQ(app->view_state.views.size(), 1u);
    const auto& view = app->view_state.views[0];
    EXPECT_EQ(view.current_page, 4u) << default_view;
    EXPECT_EQ(view.layout == qd::canvas::PageLayout::TwoUp && !view.continuous, !default_view) << default_view;
  }
}

TEST(AppWiring, RestoredRecentFilesThatAreGoneLeaveTheList) {
  TempDir dir;
  auto kept = dir.write("kept.pdf", open_support::pdf_bytes());
  {
    auto record = qd::prefs::Preferences::defaults(qd::prefs::Unit::Millimetres);
    record.recent = {{"gone.pdf", (dir.path() / "gone.pdf").string(), 1, 10}, {"kept.pdf", kept.string(), 1, 10}};
    auto store = qd::prefs::KeyValueStore::open(dir.path() / "settings");
    store.set_string("quarn", qd::prefs::persist(record));
    ASSERT_TRUE(store.flush());
  }
  auto app = started(dir);
  ASSERT_EQ(app->docs.recent.size(), 2u);
  Frames frames;
  ASSERT_TRUE(frames_until(frames, *app, [&] { return !app->recent_check.running() && app->docs.recent.size() == 1; }));
  EXPECT_EQ(app->docs.recent[0].path, kept.string());
}

namespace {
// A file dialog that answers with the given files and keeps what it was asked.
struct Answering final : qd::platform::pickers::NativeDialogs {
  std::vector<std::filesystem::path> answer;
  std::mutex mutex;
  std::vector<qd::platform::pickers::Ask::Kind> kinds;
  qd::platform::pickers::Shown show(const qd::platform::pickers::Ask& ask) override {
    std::lock_guard lock(mutex);
    kinds.push_back(ask.kind);
    return answer;
  }
};
}  // namespace

TEST(AppWiring, PickedFilesOpenAndTheRequestsCommandRunsOnThem) {
  using Kind = qd::platform::pickers::Ask::Kind;
  TempDir dir;
  auto a = dir.write("a.pdf", open_support::pdf_bytes());
  auto b = dir.write("b.pdf", open_support::pdf_bytes());
  auto app = started(dir);
  auto dialogs = std::make_shared<Answering>();
  app->pickers.dialogs = dialogs;
  Frames frames;
  frames.run(*app);

  // Open asks for any number of files and remembers their folder.
  dialogs->answer = {a};
  frames.key(tk::Key::O, ctrl());
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.tabs.size() == 1; }));
  EXPECT_EQ(app->pickers.dialog_dir, dir.path().string());

  // A tool that needs a document asks for one on the home screen, then runs
  // on the file once it is open.
  app->docs.active.reset();
  app->docs.notices.toast.reset();
  dialogs->answer = {b};
  app->run_command("edit.watermark");
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.tabs.size() == 2; }));
  frames.run(*app);
  EXPECT_EQ(app->dialog_state.dialog,
            qd::state::Dialog::of(qd::state::DialogKind::Marks, static_cast<std::uint8_t>(qd::state::MarkKind::Watermark)));
  std::lock_guard lock(dialogs->mutex);
  EXPECT_EQ(dialogs->kinds, (std::vector<Kind>{Kind::Files, Kind::File}));
}

TEST(AppWiring, LaunchOptionsReachTheModeAndThePalette) {
  TempDir dir;
  qd::app::StartOptions options;
  options.settings_folder = dir.path() / "settings";
  options.recovery_folder = dir.path() / "recovery";
  options.arguments.launch.options = {{"mode", "read"}, {"palette", "water"}};
  auto app = qd::app::start(std::move(options));
  EXPECT_EQ(app->tools.mode, qd::state::Mode::Read);
  EXPECT_TRUE(app->palette.open);
  EXPECT_EQ(app->palette.query, "water");
}

// Every kind the list of dialogs gives an owner is in the registry once the
// application has started: an owner whose registration missed one of its
// kinds would leave that dialog closing unseen. Only the dialog layer's own
// kinds and those nothing opens have no entry.
TEST(AppWiring, EveryListedDialogIsRegisteredByItsOwner) {
  auto app = QuarnApp::create();
  const qd::dialogs::Registry* registry = app->registry();
  ASSERT_NE(registry, nullptr);
  for (std::size_t i = 0; i < qd::state::kDialogKinds; ++i) {
    const auto kind = static_cast<qd::state::DialogKind>(i);
    const std::string_view owner = qd::dialogs::kOwners[i];
    SCOPED_TRACE(std::string(qd::state::variant_name(kind)) + " of " + std::string(owner));
    const bool layer_draws = owner == "layer" || owner == "unbuilt";
    EXPECT_EQ(registry->find(kind) != nullptr, !layer_draws);
  }
  EXPECT_EQ(qd::state::variant_name(qd::state::DialogKind::WordCount), "WordCount");
  EXPECT_EQ(qd::state::variant_name(qd::state::DialogKind::PinTool), "PinTool");
}

// Each dialog a tool's part owns reaches that part with its own width: a
// kind listed but never registered would fall through to the application's
// own switch and close unseen.
TEST(AppWiring, TheToolPartsDrawTheDialogsTheyOwn) {
  using K = qd::state::DialogKind;
  auto app = QuarnApp::create();
  const qd::dialogs::Registry* registry = app->registry();
  ASSERT_NE(registry, nullptr);
  std::vector<K> owned;
  for (const auto& kinds : {std::span<const K>(qd::tools::link_ui::Links::kDialogs),
                            std::span<const K>(qd::tools::stamps_ui::Stamps::kDialogs),
                            std::span<const K>(qd::tools::redact_ui::Redaction::kDialogs),
                            std::span<const K>(qd::tools::comments::Comments::kDialogs),
                            std::span<const K>(qd::tools::prepare::FieldSheets::kDialogs),
                            std::span<const K>(qd::dialogs::PageDialogs::kDialogs),
                            std::span<const K>(qd::dialogs::InfoDialogs::kDialogs)})
    owned.insert(owned.end(), kinds.begin(), kinds.end());
  for (const K kind : owned) {
    const qd::dialogs::Entry* entry = registry->find(kind);
    ASSERT_NE(entry, nullptr) << static_cast<int>(kind);
    // Drawn in the modal frame, or in a floating window of its own.
    EXPECT_TRUE(entry->body || entry->window) << static_cast<int>(kind);
    // Only the dialogs that just show carry nothing out.
    if (std::ranges::find(qd::dialogs::InfoDialogs::kDialogs, kind) == qd::dialogs::InfoDialogs::kDialogs.end()) {
      EXPECT_TRUE(entry->results) << static_cast<int>(kind);
    }
  }
  // The field table floats beside its page, and the page keeps its input.
  EXPECT_TRUE(registry->find(K::FieldTable)->window);
  EXPECT_FALSE(qd::dialogs::modal_open(registry, qd::state::Dialog::of(K::FieldTable)));
  EXPECT_TRUE(qd::dialogs::modal_open(registry, qd::state::Dialog::of(K::FieldProps)));
  EXPECT_FALSE(qd::dialogs::modal_open(registry, std::nullopt));
  const struct {
    K kind;
    float width;
  } widths[] = {
      {K::LinkProps, 460},    {K::CreateStamp, 520},  {K::RedactPages, 520},  {K::RedactProps, 780},
      {K::RedactSearch, 420}, {K::RedactApply, 420},  {K::RemoveHidden, 440}, {K::Sanitize, 440},
      {K::CommentProps, 520}, {K::FieldProps, 600},   {K::BulkFieldProps, 600},
      {K::Split, 520},        {K::ReplacePages, 520}, {K::About, 820},       {K::Help, 900},
      {K::Shortcuts, 520},
  };
  for (const auto& c : widths)
    EXPECT_EQ(registry->width(qd::state::Dialog::of(c.kind), 520), c.width) << static_cast<int>(c.kind);
}

}  // namespace QUARN_TEST_FILE
