// Start-up: the application object made and filled in a fixed order before
// the first frame.

#include <cmath>

#include <fmt/format.h>

#include "app/active.hpp"
#include "open/launch_raster.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/options/number_text.hpp"
#include "hosts.hpp"
#include "page_area.hpp"
#include "view_option_host.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/workflows/combine_ui/combining.hpp"
#include "quarn_desktop/canvas/launch_raster.hpp"
#include "quarn_desktop/canvas/motion.hpp"
#include "quarn_desktop/platform/motion.hpp"
#include "quarn_desktop/canvas/view_options.hpp"
#include "quarn_desktop/platform/portable.hpp"
#include "quarn_desktop/entry/settings.hpp"
#include "quarn_desktop/options/options.hpp"
#include "quarn_desktop/panels/side_panels/panes.hpp"
#include "quarn_engine/commands.hpp"
#include "quarn_engine/dates.hpp"
#include "quarn_desktop/persist/units.hpp"
#include "quarn_desktop/workflows/ocr_verify/verify.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/process.hpp"
#include "quarn_desktop/workflows/screens/screens.hpp"
#include "quarn_desktop/session_tabs/session_tabs.hpp"
#include "quarn_desktop/theme/system_theme.hpp"

namespace quarn_desktop::app {

namespace {

constexpr std::string_view kTarget = "quarn";

struct NoRepaint final : open::open_worker::GuiContext {
  void request_repaint() override {}
};

// Passes a view-setting pair to the options, which work on a state of their
// own: the application's fields they share go in and come back changed, so
// the application object stays their one owner.
std::expected<void, std::string> apply_option(QuarnApp& app, const std::string& name,
                                              const std::string& value) {
  // The options on the page view go to the active tab's view itself.
  if (app.docs.active && *app.docs.active < app.view_state.views.size())
    if (auto routed = canvas::apply_view_option(app.view_state.views[*app.docs.active], name, value))
      return *routed;
  if (canvas::DocView* view = active_view(app))
    if (auto routed = apply_app_view_option(app, *view, name, value)) return *routed;
  options::AppState state;
  state.prefs = app.prefs;
  // A theme chosen while the window runs is applied in that frame.
  std::optional<prefs::ThemeContext> gui;
  if (weft_ui::tk::Context* ctx = app.frame_context()) gui = theme::gui_theme_context(*ctx);
  state.gui = gui ? &*gui : nullptr;
  // The recent list and its limit belong to the open-file state (the home
  // screen, the menus and the saved preferences read them there); the
  // preferences' copies only carried them in at start.
  state.prefs.recent = app.docs.recent;
  state.prefs.recent_limit = app.docs.recent_limit;
  state.active_tab = app.docs.active;
  state.mode = app.tools.mode;
  state.mode_override = app.tools.mode_override;
  state.left_open = app.tools.left_panel_open;
  state.quick = app.tools.quick_tool;
  state.dialog = app.dialog_state.dialog;
  state.palette_open = app.palette.open;
  state.palette_query = app.palette.query;
  const auto side_of = [](prefs::side_panels::ToolsSide s) { return s == prefs::side_panels::ToolsSide::Left ? state::Side::Left : state::Side::Right; };
  prefs::side_panels::SidePanels& layout = app.parts().side_panes().layout;
  state.tools_side = side_of(layout.tools_side);
  state.rail_side = side_of(layout.rail_side);
  options::Services services;
  services.is_command = [](std::string_view id) { return quarn_engine::commands::command(id) != nullptr; };
  services.normalize_hotbar = [](prefs::Hotbar& h) { hotbar::normalize(h); };
  // The dates the program shows and writes follow the engine session; the
  // saved preferences keep what it took, as the Preferences window does.
  services.set_date_format = [&app, &state](std::string_view format) {
    auto done = app.docs.session.set_date_format(format);
    if (done)
      state.prefs.date_format = app.docs.session.date_format.value_or(std::string(quarn_engine::dates::kDefaultFormat));
    return done;
  };
  services.set_date_language = [&app, &state](std::optional<std::string_view> code) {
    auto done = app.docs.session.set_date_language(code);
    if (done) state.prefs.date_language = app.docs.session.date_language;
    return done;
  };
  // What these change of the application comes back into the options'
  // state, which is copied back below.
  services.expand_all_tools = [&app](options::AppState& s) {
    app.expand_all_tools();
    s.mode = app.tools.mode;
    s.quick = app.tools.quick_tool;
    s.left_open = app.tools.left_panel_open;
  };
  services.execute = [&app](options::AppState& s, std::string_view command) {
    (void)app.execute(command);
    s.dialog = app.dialog_state.dialog;
  };
  auto applied = options::set_option(state, services, name, value);
  if (!applied) return applied;
  // The right panel shown is the side panels' own; the preference only
  // carries it between runs.
  if (name == "panel")
    app.choose_right_panel(state.prefs.docking_right
                               ? std::optional(static_cast<state::RightPanel>(*state.prefs.docking_right))
                               : std::nullopt);
  // The hotbar's side goes through its own placing, which also fixes the
  // position and direction the edge dictates.
  if (name == "hotbar-side") (void)hotbar::place(state.prefs.hotbar, value);
  // A comment or Fill & Sign tool becomes the one its group's button shows.
  if (name == "quick") app.hotbar_tools.chose(state.quick);
  // The screens and panes are the application's: its own operations move
  // them, as the commands and the panes' buttons do.
  if (name == "tool") app.select_tool(value);
  if (name == "tools" && value != "full") {
    app.tools.all_tools_expanded = false;
    app.tools.all_tools_more = state.tools_full;
  }
  if (name == "home") {
    app.docs.active.reset();
    app.parts().combining().workflow.tab.front = false;
    app.tools.all_tools_expanded = false;
  }
  if (name == "mode" && state.mode != state::Mode::AllTools) app.tools.all_tools_expanded = false;
  if (name == "dialog" && value == "ocr-tables") app.tools.active_tool = std::string("ocr_tables");
  const auto edge = [](state::Side s) { return s == state::Side::Left ? prefs::side_panels::ToolsSide::Left : prefs::side_panels::ToolsSide::Right; };
  layout.tools_side = edge(state.tools_side);
  layout.rail_side = edge(state.rail_side);
  app.docs.recent = state.prefs.recent;
  app.docs.recent_limit = state.prefs.recent_limit;
  app.prefs = std::move(state.prefs);
  app.tools.mode = state.mode;
  app.tools.mode_override = state.mode_override;
  app.tools.left_panel_open = state.left_open;
  app.tools.quick_tool = std::move(state.quick);
  app.dialog_state.dialog = std::move(state.dialog);
  app.palette.open = state.palette_open;
  app.palette.query = std::move(state.palette_query);
  return applied;
}

bool is_view_option(std::string_view name) {
  for (std::string_view n : {"zoom", "layout", "page", "continuous", "cover", "rotate", "fields", "notice", "find",
                             "thumbnail-zoom", "select", "page-gaps", "organize", "grid-zoom", "comment", "layer"})
    if (name == n) return true;
  return false;
}

std::optional<std::filesystem::path> recovery_folder(const StartOptions& options) {
  if (options.recovery_folder) return options.recovery_folder;
  auto data = platform::portable::data_dir();
  if (!data) data = entry::local_product_dir();
  return persist::recovery::RecoveryStore::default_dir(data);
}

// The launch's one file has the raster of its first frame asked for as soon
// as it is prepared, when the page area the last run recorded stands for
// this window: the window opens at the size it had then, and the file's view
// starts from the defaults alone (no view settings, layout or reading
// colours from this launch, no other files opening first).
void expect_launch_raster(QuarnApp& app, const entry::Launch& launch, const std::optional<Display>& display) {
  open::launch_raster::expect({}, {});
  if (launch.files.size() != 1 || display || !app.hosts().open.launch_view_options.empty() || app.prefs.reading_colors ||
      !app.docs.pending.empty() || !app.docs.tabs.empty())
    return;
  const std::optional<std::string> stored = app.store().get_string(page_area::kKey);
  const std::optional<page_area::Record> record = stored ? page_area::read(*stored) : std::nullopt;
  if (!record) return;
  const weft_ui::shell::WindowOptions window = window_options(app);
  if (std::lround(record->window.width) != window.width ||
      std::lround(record->window.height) != window.height)
    return;
  const canvas::ViewDefaults defaults =
      canvas::view_defaults_from(app.prefs.default_layout, app.prefs.default_zoom,
                                 app.prefs.default_page_gaps, app.prefs.highlight_fields);
  const canvas::Vec2 area{record->area.width, record->area.height};
  const float ppp = record->pixels_per_point;
  open::launch_raster::expect(launch.files.front(),
                              [defaults, area, ppp](std::span<const canvas::PageInfo> pages) {
                                return canvas::first_raster(pages, defaults, area, ppp);
                              });
}

}  // namespace

// The view options that reach past the one view: the page gaps of every
// view of the document, the organise grid with its shared tile size, the
// comment selection the panel follows, and the document's layers.
std::optional<std::expected<void, std::string>> apply_app_view_option(QuarnApp& app, canvas::DocView& view,
                                                                      std::string_view name, std::string_view value) {
  using Result = std::expected<void, std::string>;
  const auto fail = [](std::string text) { return Result(std::unexpected(std::move(text))); };
  if (name == "page-gaps") {
    const std::optional<bool> on = options::parse_on_off(value);
    if (!on) return fail("page-gaps must be on or off");
    if (&view == active_view(app))
      set_active_page_gaps(app, *on);
    else
      view.set_page_gaps(*on);
    return Result{};
  }
  if (name == "organize") {
    if (value == "off")
      view.organize = false;
    else
      view.open_organize();
    return Result{};
  }
  if (name == "grid-zoom") {
    auto factor = options::percentage_in(value, 50, 300, "grid-zoom must be between 50 and 300");
    if (!factor) return fail(factor.error());
    // The grid takes its tile size from the preference every frame, so
    // every tab's grid shows the new size.
    view.grid_zoom = static_cast<float>(*factor);
    app.prefs.organize_zoom = static_cast<float>(*factor);
    return Result{};
  }
  if (name == "comment") {
    auto place = options::parse_comment_place(value);
    if (!place) return fail(place.error());
    const auto fit = [](std::uint64_t n) { return static_cast<std::size_t>(std::min<std::uint64_t>(n, SIZE_MAX)); };
    auto& comments = view.comments;
    comments.selected.emplace(fit(place->first), fit(place->second));
    comments.also_selected.clear();
    comments.scroll_to_selected = true;
    view.go_to_page(comments.selected->first);
    return Result{};
  }
  if (name == "layer") {
    const std::size_t eq = value.rfind('=');
    if (eq == std::string_view::npos) return fail("expected NAME=on|off");
    const std::string_view layer_name = value.substr(0, eq);
    const bool visible = value.substr(eq + 1) != "off";
    const auto* doc = app.docs.session.get(view.doc);
    const auto unknown = fmt::format("no layer named {}", layer_name);
    if (!doc) return fail(unknown);
    const auto& layers = doc->info().layers;
    const auto at = std::find_if(layers.begin(), layers.end(), [&](const auto& l) { return l.name == layer_name; });
    if (at == layers.end()) return fail(unknown);
    if (app.docs.session.set_layer_visible(view.doc, static_cast<std::size_t>(at - layers.begin()), visible))
      canvas::cache::invalidate_content(view);
    return Result{};
  }
  return std::nullopt;
}


std::unique_ptr<QuarnApp> start(StartOptions options) {
  entry::Launch& launch = options.arguments.launch;
  launch.app_created->store(true);

  // The system's unit and a fresh author go in before the stored record,
  // which may replace both; the last session is reopened only when asked.
  std::unique_ptr<QuarnApp> app = QuarnApp::create();
  app->prefs = prefs::Preferences::defaults(persist::units::system());
  app->prefs.reopen_last_session = false;
  app->clock = std::move(options.clock);
  app->hosts().steps.font_profile_enabled = true;
  // Whether the system asks for reduced motion: the frame asks every two
  // seconds, and the desktop's setting is read afresh off the UI thread.
  app->hosts().steps.ui_motion.probe =
      options.motion_probe ? std::move(options.motion_probe)
                           : platform::motion::off_thread(
                                 canvas::system_reduced_motion_probe(quarn_platform::process::system_runner()));

  auto folder = options.settings_folder ? options.settings_folder : entry::settings_dir();
  app->store() = folder ? prefs::KeyValueStore::open(*folder) : prefs::KeyValueStore{};
  if (auto text = prefs::stored_preferences(app->store())) app->restore(*text);
  app->window_state = persist::window_state::WindowState::started_with(&app->store());

  // Files handed over by later launches wake the loop; the frame takes them.
  app->inbox = std::move(options.inbox);
  app->window_requests = std::move(options.window_requests);
  if (app->inbox) {
    app->inbox->set_waker([weak = std::weak_ptr<instance::WindowRequests>(app->window_requests)] {
      if (auto w = weak.lock()) w->request_repaint();
    });
  }

  // The words taught on the OCR Verify screen live beside the user's other
  // dictionaries.
  app->parts().ocr_verify().verify.dictionary_dir = entry::default_dictionary_dir();

  if (auto dir = recovery_folder(options))
    app->recovery.enable_recovery(persist::recovery::RecoveryStore(*dir));

  if (const auto& refusal = platform::portable::current().refusal) {
    app->notify_fmt(
        "Portable mode is off: {folder} can't be written ({error}). Settings are kept in your user folder "
        "instead.",
        {{"folder", refusal->data_dir.string()}, {"error", refusal->reason}});
  }

  // View settings come before the files, so the view options wait for the
  // first document; a layout named beside --two-paged is the launch layout,
  // set once the files are on their way.
  std::optional<Display> display;
  if (launch.two_paged) display = Display{true, false};
  std::vector<std::pair<std::string, std::string>> layouts;
  for (const auto& [name, value] : launch.options) {
    std::expected<void, std::string> applied;
    if (name == "layout" && launch.two_paged && !launch.files.empty() && !launch.create_images) {
      // Set aside, but a value that names no layout is told in its turn.
      if (prefs::parse_display_token(value)) {
        layouts.emplace_back(name, value);
        continue;
      }
      applied = std::unexpected(std::string(prefs::kNoSuchLayout));
    } else if (!launch.files.empty() && !launch.create_images &&
               (is_view_option(name) || name == "dialog" || name == "home")) {
      // The view these act on exists once the first file has opened; a
      // dialog asked for shows that file, and the home screen comes in
      // front of it, as they would had the file opened at once.
      app->hosts().open.launch_view_options.emplace_back(name, value);
    } else {
      applied = apply_option(*app, name, value);
    }
    if (!applied) quarn_platform::log::warn(kTarget, "--{} {}: {}", name, value, applied.error());
  }

  if (launch.create_images) {
    // The named pictures become one new PDF through the images dialog.
    std::vector<std::filesystem::path> paths(launch.files.begin(), launch.files.end());
    if (auto began = app->parts().screens().begin_image_import_paths(paths); !began) {
      quarn_platform::log::warn(kTarget, "--create-images: {}", began.error());
      app->notify(began.error());
    }
  } else {
    // The last session opens at once, before the first frame, so its tabs
    // come back on their stored pages with the stored tab active. The files
    // named on the command line go to the open worker, so the window shows
    // at once; a stand-in wake handle lets them queue before the first frame
    // hands the worker the real one.
    app->parts().session_tabs().reopen(launch.files);
    app->docs.gui = std::make_shared<NoRepaint>();
    expect_launch_raster(*app, launch, display);
    for (const auto& file : launch.files) open::open_path_request(app->docs, file, std::nullopt, display);
    for (const auto& [name, value] : layouts) {
      if (auto applied = app->set_launch_layout(value); !applied)
        quarn_platform::log::warn(kTarget, "--{} {}: {}", name, value, applied.error());
    }
  }
  return app;
}

weft_ui::shell::WindowOptions window_options(const QuarnApp& app) {
  weft_ui::shell::WindowOptions options;
  options.title = "QUARN";
  persist::window_state::Size size = persist::window_state::kDefaultSize;
  if (app.window_state.stored) {
    if (auto stored = read_geometry(*app.window_state.stored)) size = *stored;
  }
  options.width = static_cast<int>(std::lround(size.width));
  options.height = static_cast<int>(std::lround(size.height));
  return options;
}

std::expected<void, std::string> set_option(QuarnApp& app, const std::string& name, const std::string& value) {
  return apply_option(app, name, value);
}

}  // namespace quarn_desktop::app
