// The control channel's requests in the real window: the channel lives in
// the application object and is served by the application's own frame, as
// the shell runs it. Requests go in through the client end the transport
// uses.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <system_error>

#include "quarn_desktop/editing/save_flow/save_flow.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/app/control_host.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_platform/base64.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "window_support.hpp"
#include "../scripted_dialogs.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace tk = weft_ui::tk;
namespace control = quarn_desktop::control;
using nlohmann::json;

struct Controlled {
  window_support::AppWindow w;
  std::optional<control::ControlClient> client;
  int clicks = 0;

  explicit Controlled(const std::filesystem::path& dir, std::vector<std::string> files = {}) {
    w = window_support::open_app(dir, std::move(files), {});
    if (!w.window) return;
    auto [c, cl] = control::attach(w.window->ctx());
    w.app->control_channel.emplace(std::move(c));
    client.emplace(std::move(cl));
  }
  void frame() {
    quarn_desktop::app::WindowRequests out;
    w.window->frame([&](tk::Ui& ui) { w.app->frame(ui, out); });
    if (out.geometry) w.window->set_inner_size(static_cast<int>(out.geometry->width), static_cast<int>(out.geometry->height));
  }
  control::Answer wait(std::future<control::Answer>& answer, int most = 900) {
    for (int i = 0; i < most; ++i) {
      if (answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return answer.get();
      frame();
    }
    return std::unexpected(std::string("no answer"));
  }
  control::Answer ask(const std::string& method, json params = nullptr) {
    auto answer = client->send(method, std::move(params));
    return wait(answer);
  }
};

std::string error_of(const control::Answer& a) { return a ? std::string("(no error) ") + a->dump() : a.error(); }

TEST(ControlWindow, ChoosingTheThemeAppliesItInThatFrameEvenWhenUnchanged) {
  const auto dir = window_support::temp_dir("quarn-control-theme");
  Controlled c(dir);
  ASSERT_TRUE(c.w.window) << c.w.error;
  ASSERT_TRUE(c.ask("ui.state"));
  tk::Context& ctx = c.w.window->ctx();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // A mark in the style that only applying the palette takes away.
    ctx.style().body_size = 99;
    EXPECT_EQ(c.ask("ui.command", {{"id", "view.theme.dark"}}), control::Answer(json{{"ran", "view.theme.dark"}}));
    EXPECT_TRUE(c.w.app->prefs.dark);
    EXPECT_EQ(quarn_desktop::theme::Tokens::get(ctx).kind, quarn_desktop::theme::ThemeKind::Dark);
    EXPECT_NE(ctx.style().body_size, 99);
  }
  // Frames alone leave the palette in force as it is.
  ctx.style().body_size = 99;
  for (int i = 0; i < 5; ++i) c.frame();
  EXPECT_EQ(ctx.style().body_size, 99);
  // The same through the launch option.
  EXPECT_TRUE(c.ask("ui.set", {{"key", "theme"}, {"value", "dark"}}));
  EXPECT_NE(ctx.style().body_size, 99);
}

TEST(ControlWindow, StateCommandsAndScreenshotsOnTheHomeScreen) {
  const auto dir = window_support::temp_dir("quarn-control");
  Controlled c(dir);
  ASSERT_TRUE(c.w.window) << c.w.error;

  auto state = c.ask("ui.state");
  ASSERT_TRUE(state) << state.error();
  EXPECT_TRUE((*state)["active"].is_null());
  EXPECT_EQ((*state)["home"], true);
  EXPECT_EQ((*state)["documents"], json::array());
  EXPECT_EQ((*state)["window"]["width"], static_cast<double>(c.w.options.width));

  EXPECT_EQ(c.ask("ui.command", {{"id", "view.theme.dark"}}), control::Answer(json{{"ran", "view.theme.dark"}}));
  EXPECT_EQ(error_of(c.ask("ui.command", {{"id", "edit.Undo"}})), "unknown command \"edit.Undo\" (see ui.commands)");
  EXPECT_EQ(error_of(c.ask("ui.nothing")),
            "unknown method \"ui.nothing\" (ui.state, ui.inspect, ui.click, ui.focus, ui.resize, ui.quit, ui.move, "
            "ui.drag, ui.type, ui.key, ui.command, ui.commands, ui.set, ui.open, ui.screenshot)");
  auto commands = c.ask("ui.commands");
  ASSERT_TRUE(commands);
  EXPECT_EQ((*commands)["commands"].back()["id"], "ui.panel");

  // The theme's change of colours fades in; the picture is taken once it has.
  for (int i = 0; i < 120; ++i) c.frame();
  auto shot = c.ask("ui.screenshot");
  ASSERT_TRUE(shot) << shot.error();
  auto png = quarn_platform::base64::decode((*shot)["png_base64"].get<std::string>());
  ASSERT_TRUE(png);
  auto image = quarn_filters::codec::png::decode(*png, 1u << 30);
  ASSERT_TRUE(image);
  const std::uint32_t w = image->pixels.width, h = image->pixels.height;
  EXPECT_EQ(w, (*shot)["width"].get<std::uint32_t>());
  ASSERT_EQ(image->pixels.channels, 4u);
  // The central panel near the bottom-right corner has the dark theme's
  // sunken colour.
  const std::size_t at = (static_cast<std::size_t>(h - 20) * w + (w - 20)) * 4;
  EXPECT_EQ(image->pixels.data[at], 0x19);
  EXPECT_EQ(image->pixels.data[at + 1], 0x19);
  EXPECT_EQ(image->pixels.data[at + 2], 0x1C);
  // The same pixels as the X server's copy of the window.
  if (window_support::have_tool("import") && window_support::have_tool("xwininfo")) {
    // The copies go to a folder of the test's own, never the working one.
    const auto dir = window_support::temp_dir("quarn-control-import");
    ASSERT_FALSE(dir.empty());
    const std::string id_file = (dir / "window_id.txt").string();
    const std::string import_file = (dir / "import.png").string();
    const std::string list = "xwininfo -root -tree | grep '\"" + c.w.window->title() +
                             "\"' | awk '{print $1}' | head -1 > '" + id_file + "'";
    ASSERT_EQ(std::system(list.c_str()), 0);
    std::string id;
    std::ifstream(id_file) >> id;
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(std::system(("import -window " + id + " '" + import_file + "'").c_str()), 0);
    std::ifstream in(import_file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto x = quarn_filters::codec::png::decode(bytes, 1u << 30);
    ASSERT_TRUE(x);
    ASSERT_EQ(x->pixels.width, w);
    ASSERT_EQ(x->pixels.height, h);
    // The offscreen copy is drawn by the same renderer into a buffer of its
    // own; a handful of anti-aliased pixels may round one step apart.
    std::size_t differ = 0;
    int worst = 0;
    const std::uint32_t xc = x->pixels.channels;
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
      int most = 0;
      for (std::uint32_t k = 0; k < 3; ++k)
        most = std::max(most, std::abs(int(x->pixels.data[i * xc + k]) - int(image->pixels.data[i * 4 + k])));
      differ += most != 0;
      worst = std::max(worst, most);
    }
    EXPECT_LE(worst, 1);
    EXPECT_LT(differ, 16u);
    std::error_code gone;
    std::filesystem::remove_all(dir, gone);
  } else {
    ADD_FAILURE() << "import (imagemagick) and xwininfo are needed: ./dev installs them";
  }

  // A region of the whole window equals the whole.
  auto whole = c.ask("ui.screenshot", {{"region", {0, 0, c.w.options.width, c.w.options.height}}});
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ((*whole)["png_base64"], (*shot)["png_base64"]);
  EXPECT_EQ(error_of(c.ask("ui.screenshot", {{"region", {0, 0, 10}}})), "region must be [x0, y0, x1, y1] in points");

  // Five at once: the fifth is refused, the others answered.
  std::vector<std::future<control::Answer>> five;
  for (int i = 0; i < 5; ++i) five.push_back(c.client->send("ui.screenshot", nullptr));
  EXPECT_EQ(error_of(c.wait(five[4])), "too many screenshots are already pending (limit 4)");
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(c.wait(five[i]));

  EXPECT_EQ(error_of(c.ask("ui.resize", {{"width", 319.5}, {"height", 600}})),
            "ui.resize: width, must be between 320 and 8192 logical points");
  EXPECT_EQ(error_of(c.ask("ui.resize", {{"width", 320}, {"height", 600}, {"x", 1}})), "ui.resize: unknown parameter \"x\"");
  EXPECT_EQ(error_of(c.ask("ui.quit", {{"force", true}})), "ui.quit: unknown parameter \"force\"");
  EXPECT_EQ(error_of(c.ask("ui.key", {{"key", "F30"}})).rfind("ui.key: unknown key \"F30\" (", 0), 0u);
  EXPECT_EQ(error_of(c.ask("ui.key", {{"key", "A"}, {"modifiers", {"ctrl", "Ctrl"}}})),
            "ui.key: unknown modifier \"Ctrl\" (command, shift, alt, ctrl)");
  std::filesystem::remove_all(dir);
}

// The channel is served in the frame's logic, after the interface settings
// made the frame ready: requests sent while the program starts wait out the
// first frame, which draws nothing, and are served by the first one drawn,
// whose picture a screenshot then shows.
TEST(ControlWindow, RequestsFromTheStartAreServedByTheFirstDrawnFrame) {
  const auto dir = window_support::temp_dir("quarn-control-start");
  Controlled c(dir);
  ASSERT_TRUE(c.w.window) << c.w.error;
  auto ready = [](std::future<control::Answer>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  auto state = c.client->send("ui.state", nullptr);
  auto first = c.client->send("ui.screenshot", nullptr);
  c.frame();
  EXPECT_FALSE(c.w.app->ready);
  EXPECT_FALSE(ready(state));
  c.frame();
  ASSERT_TRUE(c.w.app->ready);
  ASSERT_TRUE(ready(state));
  auto served = state.get();
  ASSERT_TRUE(served) << served.error();
  EXPECT_EQ((*served)["home"], true);

  auto corner = [](const control::Answer& shot) -> std::optional<std::array<std::uint8_t, 4>> {
    if (!shot) return std::nullopt;
    auto png = quarn_platform::base64::decode((*shot)["png_base64"].get<std::string>());
    if (!png) return std::nullopt;
    auto image = quarn_filters::codec::png::decode(*png, 1u << 30);
    if (!image || image->pixels.channels != 4 || image->pixels.width < 20 || image->pixels.height < 20)
      return std::nullopt;
    const std::size_t w = image->pixels.width, h = image->pixels.height;
    const std::size_t at = ((h - 20) * w + (w - 20)) * 4;
    return std::array<std::uint8_t, 4>{image->pixels.data[at], image->pixels.data[at + 1], image->pixels.data[at + 2],
                                       image->pixels.data[at + 3]};
  };
  const control::Answer early = c.wait(first);
  ASSERT_TRUE(early) << early.error();
  for (int i = 0; i < 60; ++i) c.frame();
  const control::Answer later = c.ask("ui.screenshot");
  ASSERT_TRUE(later) << later.error();
  // The home screen's backdrop, as every later frame draws it.
  ASSERT_TRUE(corner(early) && corner(later));
  EXPECT_EQ(*corner(early), *corner(later));
  std::filesystem::remove_all(dir);
}

TEST(ControlWindow, OpeningClickingMenusAndTheInputQueue) {
  const auto dir = window_support::temp_dir("quarn-control-open");
  Controlled c(dir);
  ASSERT_TRUE(c.w.window) << c.w.error;
  auto first = window_support::corpus_file("004-");
  auto second = window_support::corpus_file("006-");
  ASSERT_TRUE(first && second);

  auto opened = c.ask("ui.open", {{"path", first->string()}});
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_TRUE(opened->contains("opened") || opened->contains("pending")) << opened->dump();
  auto two = c.ask("ui.open", {{"path", second->string()}});
  ASSERT_TRUE(two) << two.error();
  // Until state lists both tabs.
  for (int i = 0; i < 600 && c.ask("ui.state").value_or(json::object())["documents"].size() < 2; ++i) c.frame();
  const json both = c.ask("ui.state").value_or(json::object());
  ASSERT_EQ(both["documents"].size(), 2u) << both.dump();
  EXPECT_EQ(both["documents"][1]["tab"], 1);
  EXPECT_EQ(both["active"]["page"], 1);
  EXPECT_TRUE(both["active"]["raster_memory"].contains("tile_bytes"));
  EXPECT_EQ(both["active"]["page_errors"], json::array());
  EXPECT_EQ(c.ask("ui.open", {{"path", first->string()}}),
            control::Answer(json{{"opened", first->string()}, {"focused", true}}));
  // A file that cannot be read fails at once with the notice that says why.
  std::filesystem::create_directory(dir / "folder.pdf");
  ASSERT_TRUE(window_support::write_bytes(dir / "locked.pdf", {'%'}));
  ::chmod((dir / "locked.pdf").c_str(), 0);
  const bool root = ::geteuid() == 0;  // reads any file whatever its mode
  const struct {
    const char* name;
    std::string why;
  } unreadable[] = {
      {"missing.pdf", std::system_category().message(ENOENT)},
      {"folder.pdf", "it is not a regular file"},
      {"locked.pdf", std::system_category().message(EACCES)},
  };
  for (const auto& row : unreadable) {
    if (root && std::string_view(row.name) == "locked.pdf") continue;
    auto gone = c.ask("ui.open", {{"path", (dir / row.name).string()}});
    ASSERT_FALSE(gone) << row.name << ": " << gone->dump();
    EXPECT_EQ(gone.error(), std::string("Couldn't read ") + row.name + ": " + row.why);
  }

  // The File menu opens by its label, lists its items, and Escape closes it.
  auto clicked = c.ask("ui.click", {{"label", "File"}});
  ASSERT_TRUE(clicked) << clicked.error();
  auto items = c.ask("ui.inspect", {{"role", "MenuItem"}});
  ASSERT_TRUE(items);
  EXPECT_GT((*items)["count"].get<int>(), 3) << items->dump();
  EXPECT_TRUE(c.ask("ui.key", {{"key", "Escape"}}));
  auto after = c.ask("ui.inspect", {{"role", "MenuItem"}});
  ASSERT_TRUE(after);
  EXPECT_LT((*after)["count"].get<int>(), (*items)["count"].get<int>());

  // A click at a point is answered after it applied: one Button click.
  auto buttons = c.ask("ui.inspect", {{"role", "Button"}, {"limit", 1}});
  ASSERT_TRUE(buttons);
  EXPECT_TRUE((*buttons)["truncated"].get<bool>());

  // An unsaved edit: quitting asks first and the save prompt shows.
  EXPECT_EQ(c.ask("ui.command", {{"id", "page.rotate"}}), control::Answer(json{{"ran", "page.rotate"}}));
  EXPECT_EQ(c.ask("ui.quit"), control::Answer(json{{"quitting", false}, {"needs_confirmation", true}}));
  auto asking = c.ask("ui.state");
  ASSERT_TRUE(asking);
  EXPECT_EQ((*asking)["close_prompt"], true);
  c.w.app->parts().save_flow().resolve_close(quarn_desktop::editing::close::Answer::Cancel);
  c.frame();
  EXPECT_EQ(c.ask("ui.state").value_or(json::object())["close_prompt"], false);
  std::filesystem::remove_all(dir);
}

// An encrypted file opens no tab and no prompt: the toast says why, drawn in
// the window, whichever way the file was asked for.
TEST(ControlWindow, AnEncryptedFileOpensNothingAndTheToastSaysWhy) {
  const auto dir = window_support::temp_dir("quarn-control-encrypted");
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  const auto locked = dir / "locked.pdf";
  ASSERT_TRUE(window_support::write_bytes(
      locked, b.build({.trailer_extra = "/Encrypt << /Filter /Standard /V 1 /R 2 /O (o) /U (u) /P -4 >> /ID [<00> <00>]"})));
  Controlled c(dir, {locked.string()});
  ASSERT_TRUE(c.w.window) << c.w.error;
  auto dialogs = std::make_shared<desktop_test::ScriptedDialogs>();
  c.w.app->pickers.dialogs = dialogs;

  const std::string said = "Couldn't open locked.pdf: encrypted documents are not supported in this fork";
  const std::pair<const char*, std::function<void()>> routes[] = {
      {"named at start", [] {}},
      {"ui.open", [&] { EXPECT_TRUE(c.ask("ui.open", {{"path", locked.string()}})); }},
      {"File > Open",
       [&] {
         dialogs->answers.push_back({locked});
         EXPECT_EQ(c.ask("ui.command", {{"id", "file.open"}}), control::Answer(json{{"ran", "file.open"}}));
       }},
  };
  for (const auto& [route, ask] : routes) {
    SCOPED_TRACE(route);
    ask();
    EXPECT_TRUE(c.w.frames_until(
        [&] { return window_support::node_labelled(c.w, said, {tk::Role::Label}) != nullptr; }, 900))
        << window_support::toast(c.w);
    const json state = c.ask("ui.state").value_or(json::object());
    EXPECT_EQ(state["notice"], said);
    EXPECT_EQ(state["documents"], json::array());
    EXPECT_EQ(state["pending_opens"], json::array());
    EXPECT_EQ(state["password_prompt"], false);
    EXPECT_TRUE(c.w.app->docs.tabs.empty());
    c.w.app->docs.notices.toast.reset();
    c.frame();
  }
  EXPECT_EQ(dialogs->asks(), 1u) << "File > Open showed its dialog";
  std::filesystem::remove_all(dir);
}

// A command given through the channel ends where the menu's does: an id the
// table lacks shows its toast, and a page tool given with no document asks
// for the file, then works on it once open. The caller hears that neither
// ran now.
TEST(ControlWindow, ACommandThatCannotRunNowStillAnswersInTheWindow) {
  const auto dir = window_support::temp_dir("quarn-control-file-first");
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  const auto one = dir / "one.pdf";
  ASSERT_TRUE(window_support::write_bytes(one, b.build({})));
  Controlled c(dir);
  ASSERT_TRUE(c.w.window) << c.w.error;
  auto dialogs = std::make_shared<desktop_test::ScriptedDialogs>();
  c.w.app->pickers.dialogs = dialogs;

  EXPECT_EQ(error_of(c.ask("ui.command", {{"id", "foo.bar"}})), "unknown command \"foo.bar\" (see ui.commands)");
  EXPECT_EQ(c.ask("ui.state").value_or(json::object())["notice"], "`foo.bar` is not available yet");
  EXPECT_EQ(dialogs->asks(), 0u);

  dialogs->answers.push_back({one});
  EXPECT_EQ(error_of(c.ask("ui.command", {{"id", "page.rotate"}})), "page.rotate is disabled right now");
  ASSERT_TRUE(c.w.frames_until([&] { return !c.w.app->docs.tabs.empty(); }, 900)) << window_support::toast(c.w);
  ASSERT_EQ(dialogs->asks(), 1u);
  EXPECT_EQ(dialogs->asked[0].dialog.title, "Rotate pages clockwise");
  const auto& doc = *c.w.app->docs.session.get(c.w.app->docs.tabs.at(0).doc);
  EXPECT_TRUE(c.w.frames_until([&] { return doc.info().pages.at(0).rotation == 90; }, 900));
  // With the document open the same command runs at once.
  EXPECT_EQ(c.ask("ui.command", {{"id", "page.rotate"}}), control::Answer(json{{"ran", "page.rotate"}}));
  EXPECT_EQ(doc.info().pages.at(0).rotation, 180);
  EXPECT_EQ(dialogs->asks(), 1u);
  std::filesystem::remove_all(dir);
}

// Ctrl sent with a key through the channel is the Ctrl of the keyboard:
// the console's input reads Ctrl+Enter as the platform's command chord, and
// so runs its script as a real Ctrl+Enter does.
TEST(ControlWindow, ACtrlEnterSentThroughTheChannelRunsTheConsoleScript) {
  const auto dir = window_support::temp_dir("quarn-control-console");
  Controlled c(dir);
  ASSERT_TRUE(c.w.window) << c.w.error;
  auto shown = [&](const std::string& label) {
    for (int i = 0; i < 100; ++i) {
      const json found = c.ask("ui.inspect", {{"query", label}}).value_or(json::object());
      for (const json& w : found.value("widgets", json::array()))
        if (w.value("label", "") == label) return true;
      c.frame();
    }
    return false;
  };
  EXPECT_EQ(c.ask("ui.command", {{"id", "create.blank"}}), control::Answer(json{{"ran", "create.blank"}}));
  for (int i = 0; i < 300 && c.ask("ui.state").value_or(json::object())["documents"].empty(); ++i) c.frame();
  EXPECT_EQ(c.ask("ui.command", {{"id", "tools.js_console"}}), control::Answer(json{{"ran", "tools.js_console"}}));
  const std::string input = "JavaScript, e.g. getField(\"total\").value";
  ASSERT_TRUE(shown(input));
  ASSERT_TRUE(c.ask("ui.click", {{"label", input}}));
  ASSERT_TRUE(c.ask("ui.type", {{"text", "6*7"}}));
  ASSERT_TRUE(c.ask("ui.key", {{"key", "Enter"}, {"modifiers", {"ctrl"}}}));
  EXPECT_TRUE(shown("> 6*7"));
  EXPECT_TRUE(shown("42"));
  std::filesystem::remove_all(dir);
}

// A square drawn by a drag through the channel ends with the drag wherever
// the release lands, as with the window's real input: a release past the
// window's edge also ends the pointer's hover, and no drag leaves a figure
// running that scrolls the view on, even when the view moved its page well
// out of sight before the release.
TEST(ControlWindow, ADragEndsItsDrawingWhereverItsReleaseLands) {
  const auto dir = window_support::temp_dir("quarn-control-drag");
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 8; ++i) b.add_page("");
  const auto pdf = dir / "pages.pdf";
  ASSERT_TRUE(window_support::write_bytes(pdf, b.build({})));
  Controlled c(dir, {pdf.string()});
  ASSERT_TRUE(c.w.window) << c.w.error;
  ASSERT_TRUE(c.w.show_page(0));
  auto& view = c.w.app->view_state.views.at(0);
  const tk::InputState& input = c.w.window->ctx().input();
  const tk::Rect screen = input.screen_rect;
  // Each drag starts in a column of its own on the page most in view, clear
  // of the squares before it.
  auto start = [&](float share) {
    const tk::Rect pages = view.viewport;
    const quarn_desktop::canvas::PageOnScreen* most = nullptr;
    float shown = 0;
    for (const auto& p : view.pages_on_screen)
      if (const float h = p.rect.intersect(pages).height(); h > shown) most = &p, shown = h;
    if (!most) return tk::Vec2{pages.center().x, pages.center().y};
    return tk::Vec2{most->rect.min.x + most->rect.width() * share, std::max(most->rect.min.y, pages.min.y) + 40};
  };
  enum class End { Inside, Below, Right };
  const struct {
    const char* end;
    float column;
    End to;
    bool page_scrolled_away;
  } drags[] = {
      {"inside the pages", 0.2f, End::Inside, false},
      {"below the window", 0.4f, End::Below, false},
      {"below the window, its page out of sight", 0.6f, End::Below, true},
      {"right of the window", 0.8f, End::Right, false},
  };
  for (const auto& d : drags) {
    SCOPED_TRACE(d.end);
    ASSERT_EQ(c.ask("ui.command", {{"id", "comment.square"}}), control::Answer(json{{"ran", "comment.square"}}));
    const tk::Vec2 from = start(d.column);
    const tk::Vec2 to = d.to == End::Inside ? from + tk::Vec2{60, 60}
                        : d.to == End::Below ? tk::Vec2{from.x + 30, screen.max.y + 31}
                                             : tk::Vec2{screen.max.x + 40, from.y + 50};
    auto answer = c.client->send("ui.drag", {{"from", {from.x, from.y}}, {"to", {to.x, to.y}}, {"steps", 8}});
    if (d.page_scrolled_away) {
      for (int i = 0; i < 200 && !view.comments.gesture; ++i) c.frame();
      ASSERT_TRUE(view.comments.gesture.has_value()) << "the drag began no square";
      view.scroll_by.y += 3 * screen.height();
    }
    const auto dragged = c.wait(answer);
    ASSERT_TRUE(dragged) << dragged.error();
    for (int i = 0; i < 3; ++i) c.frame();
    EXPECT_FALSE(view.comments.gesture.has_value()) << "the drawing is still running";
    EXPECT_EQ(input.pointer_pos.has_value(), screen.contains(to)) << "the pointer's hover after the release";
    const std::array<float, 2> settled = view.scroll.scroll_offset;
    for (int i = 0; i < 20; ++i) c.frame();
    EXPECT_EQ(view.scroll.scroll_offset, settled) << "the view scrolls on after the drag";
  }
  std::filesystem::remove_all(dir);
}

// A comment dragged until the release lands outside the window, where the
// page hears no pointer, ends its move there and stays where it was.
TEST(ControlWindow, ACommentDraggedOutOfTheWindowStaysAndItsMoveEnds) {
  const auto dir = window_support::temp_dir("quarn-control-move-out");
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  const auto pdf = dir / "page.pdf";
  ASSERT_TRUE(window_support::write_bytes(pdf, b.build({})));
  Controlled c(dir, {pdf.string()});
  ASSERT_TRUE(c.w.window) << c.w.error;
  ASSERT_TRUE(c.w.show_page(0));
  auto& view = c.w.app->view_state.views.at(0);
  const tk::Rect screen = c.w.window->ctx().input().screen_rect;
  ASSERT_FALSE(view.pages_on_screen.empty());
  const tk::Rect page = view.pages_on_screen.front().rect.intersect(view.viewport);
  const tk::Vec2 corner{page.min.x + 60, page.min.y + 60};
  ASSERT_EQ(c.ask("ui.command", {{"id", "comment.square"}}), control::Answer(json{{"ran", "comment.square"}}));
  auto drawn = c.ask("ui.drag", {{"from", {corner.x, corner.y}}, {"to", {corner.x + 80, corner.y + 80}}, {"steps", 8}});
  ASSERT_TRUE(drawn) << drawn.error();
  const auto* doc = c.w.app->docs.session.get(view.doc);
  ASSERT_TRUE(doc);
  for (int i = 0; i < 200 && doc->info().annotations.empty(); ++i) c.frame();
  ASSERT_EQ(doc->info().annotations.size(), 1u) << "no square was drawn";
  const auto before = doc->info().annotations[0].rect;
  const auto label = doc->undo_label();

  c.w.app->tools.quick_tool = quarn_desktop::state::tool::Select{};
  for (int i = 0; i < 3; ++i) c.frame();
  const tk::Vec2 middle = corner + tk::Vec2{40, 40};
  auto moved = c.ask("ui.drag", {{"from", {middle.x, middle.y}}, {"to", {middle.x, screen.max.y + 40}}, {"steps", 8}});
  ASSERT_TRUE(moved) << moved.error();
  for (int i = 0; i < 5; ++i) c.frame();
  EXPECT_FALSE(view.comments.gesture.has_value()) << "the move is still running";
  EXPECT_EQ(doc->undo_label(), label);
  ASSERT_EQ(doc->info().annotations.size(), 1u);
  EXPECT_EQ(doc->info().annotations[0].rect, before);
  std::filesystem::remove_all(dir);
}

TEST(ControlScreenshot, StraightAlphaAndRegions) {
  tk::ColorImage image{4, 2, std::vector<tk::Color32>(8, tk::Color32{64, 0, 0, 128})};
  control::screenshot::Geometry g{4, 2, 1, 1.0f};
  auto whole = control::screenshot::screenshot_png(image, g, std::nullopt);
  ASSERT_TRUE(whole) << whole.error();
  auto png = quarn_platform::base64::decode((*whole)["png_base64"].get<std::string>());
  auto decoded = quarn_filters::codec::png::decode(*png, 1u << 20);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixels.data[0], 128);
  EXPECT_EQ(decoded->pixels.data[3], 128);
  auto region = control::screenshot::screenshot_png(image, g, tk::Rect{{0, 0}, {4, 2}});
  EXPECT_EQ(region, whole);
  EXPECT_EQ(control::screenshot::screenshot_png(image, g, tk::Rect{{0, 0}, {0.1f, 2}}).error(), "the region is outside the window");
  EXPECT_EQ(control::screenshot::screenshot_png(image, g, tk::Rect{{0, 0}, {5, 2}}).error(), "the region must lie inside the window");
}


// The entries the menu decides itself answer through the channel as the menu
// shows them: in the page grid Copy copies the current page, though the
// command table's own copy (of selected text) has nothing to copy there.
TEST(ControlWindow, ACommandTheMenuDecidesRunsAsItsEntryDoes) {
  const auto dir = window_support::temp_dir("quarn-control-menu-entry");
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  b.add_page("");
  const auto two = dir / "two.pdf";
  ASSERT_TRUE(window_support::write_bytes(two, b.build({})));
  Controlled c(dir, {two.string()});
  ASSERT_TRUE(c.w.window) << c.w.error;
  ASSERT_TRUE(c.w.frames_until([&] { return !c.w.app->docs.tabs.empty(); }, 900));
  EXPECT_EQ(c.ask("ui.command", {{"id", "page.organize"}}), control::Answer(json{{"ran", "page.organize"}}));
  EXPECT_EQ(c.ask("ui.command", {{"id", "edit.copy"}}), control::Answer(json{{"ran", "edit.copy"}}));
  EXPECT_TRUE(c.w.frames_until([&] { return window_support::toast(c.w) == "Copied 1 page"; }, 60))
      << window_support::toast(c.w);
  std::filesystem::remove_all(dir);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
