// One frame of the application: the logic step that takes in what workers,
// other launches and the user produced, then the drawing of the chosen
// screen with its overlays.

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "hosts.hpp"
#include "quarn_desktop/app/control_host.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/state/tools.hpp"
#include "quarn_desktop/workflows/tables_ui/tables.hpp"
#include "quarn_desktop/drops/drops.hpp"
#include "quarn_desktop/menus/main_menu.hpp"
#include "side_panel_frame.hpp"
#include "quarn_desktop/editing/save_flow/save_flow.hpp"
#include "quarn_desktop/home/pinned/pinned.hpp"
#include "quarn_desktop/workflows/file_work/file_work.hpp"
#include "canvas/area.hpp"
#include "quarn_desktop/panels/all_tools_ui.hpp"
#include "quarn_desktop/panels/side_panels.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/canvas/motion.hpp"
#include "chrome/mode_bar.hpp"
#include "quarn_desktop/chrome/full_screen.hpp"
#include "quarn_desktop/chrome/tab_strip.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/dialogs/page_props_dialog.hpp"
#include "quarn_desktop/dialogs/path_field.hpp"
#include "quarn_desktop/tools/prepare/field_sheets.hpp"
#include "quarn_desktop/editing/apply.hpp"
#include "quarn_desktop/fonts/font_picker.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_desktop/home/home.hpp"
#include "quarn_desktop/i18n/language.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/links/links.hpp"
#include "quarn_desktop/notify/notice_ui.hpp"
#include "quarn_desktop/prefs/theme.hpp"
#include "quarn_desktop/theme/fonts.hpp"
#include "quarn_desktop/theme/system_theme.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/platform/motion.hpp"
#include "quarn_desktop/options/ui_scale.hpp"
#include "quarn_desktop/canvas/scroll_speed.hpp"
#include "quarn_engine/dates.hpp"
#include "quarn_engine/diagnostics.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/log.hpp"
#include "weft_ui/tk/animation.hpp"
#include "weft_ui/tk/area.hpp"
#include "quarn_desktop/workflows/action_wizard_app.hpp"
#include "quarn_desktop/workflows/combine_ui/combining.hpp"
#include "workflows/compare_area.hpp"
#include "quarn_desktop/workflows/js_ui/scripts.hpp"
#include "quarn_desktop/workflows/screens/screens.hpp"
#include "quarn_desktop/workflows/ocr_editor_ui.hpp"
#include "quarn_desktop/workflows/ocr_editor/editor.hpp"
#include "quarn_desktop/workflows/ocr_verify/verify.hpp"
#include "quarn_desktop/workflows/ocr_ui/recognition.hpp"
#include "quarn_desktop/state/types.hpp"
#include "quarn_desktop/workflows/print_ui/printing.hpp"
#include "quarn_desktop/tools/text_copy/text_copy.hpp"

namespace quarn_desktop {

namespace tk = weft_ui::tk;

namespace {

constexpr double kExportRepaintSeconds = 0.2;
constexpr float kTabStripHeight = 38;

// What the open worker needs of the toolkit: a repaint from any thread.
class Repaint final : public open::open_worker::GuiContext {
 public:
  explicit Repaint(std::shared_ptr<tk::RepaintSignal> signal) : signal_(std::move(signal)) {}
  void request_repaint() override { signal_->request(); }
  const std::shared_ptr<tk::RepaintSignal>& signal() const { return signal_; }

 private:
  std::shared_ptr<tk::RepaintSignal> signal_;
};

// Sets the frame's context for the callbacks made during it, and clears it
// when the frame ends, so nothing keeps a context that is gone.
struct FrameScope {
  tk::Context*& slot;
  FrameScope(tk::Context*& s, tk::Context& ctx) : slot(s) { slot = &ctx; }
  ~FrameScope() { slot = nullptr; }
};

bool quit_pressed(const tk::InputState& input) {
  for (const auto& event : input.events) {
    const auto* key = std::get_if<tk::event::Key>(&event);
    if (key && key->pressed && key->key == tk::Key::Q && key->modifiers.command && !key->modifiers.alt &&
        !key->modifiers.shift)
      return true;
  }
  return false;
}

// Recognition before editing: a scanned page the user starts editing text
// on is read once, so its words can be edited; the page is tested again only
// after the document changed.
void ocr_before_edit(QuarnApp& app) {
  using Before = prefs::OcrBeforeEdit;
  const Before wanted = app.prefs.ocr_before_edit;
  if (wanted == Before::Never) return;
  const auto& t = app.tools;
  if (!state::editing_content(t) || t.mode == state::Mode::Read || app.busy()) return;
  auto& recognition = app.parts().recognition();
  if (recognition.run || recognition.batch) return;
  auto& docs = app.docs;
  if (!docs.active || *docs.active >= docs.tabs.size() || *docs.active >= app.view_state.views.size()) return;
  const quarn_engine::doc_state::DocId id = docs.tabs[*docs.active].doc;
  const std::size_t page = app.view_state.views[*docs.active].current_page;
  auto& pages = recognition.before_edit[id.value];
  if (pages.requested.contains(page)) return;
  const auto* doc = docs.session.get(id);
  if (!doc || doc->read_only_reason() || !doc->has_object_layer()) return;
  if (auto tested = pages.tested.find(page); tested != pages.tested.end() && tested->second == doc->changes()) return;
  if (page >= doc->info().pages.size()) return;
  if (!workflows::ocr_ui::scanned_for_editing(*doc, page) || !quarn_engine::ocr::available()) {
    pages.tested[page] = doc->changes();
    return;
  }
  pages.requested.insert(page);
  auto settings = recognition.draft.settings();
  settings.language = workflows::ocr_ui::effective_ocr_language(app.prefs.ocr_language, settings.language);
  // Replacing what text the page has, or keeping a page that has some.
  settings.force_ocr = wanted == Before::Overwrite;
  settings.skip_text_pages = wanted != Before::Overwrite;
  quarn_engine::diagnostics::log(fmt::format("auto OCR: doc {} page {} language {} before_edit {} coverage passed",
                                             id.debug(), page, settings.language, state::variant_name(wanted)));
  recognition.start_ocr_pages(id, {page}, std::move(settings), true);
}

}  // namespace

// ---- The logic step ----

void QuarnApp::logic(tk::Context& ctx, app::WindowRequests& out) {
  FrameScope scope(frame_ctx_, ctx);

  // The handle workers use to wake the loop; a new one only when the
  // context changed.
  auto* current = dynamic_cast<Repaint*>(docs.gui.get());
  if (current == nullptr || current->signal() != ctx.repaint_signal())
    docs.gui = std::make_shared<Repaint>(ctx.repaint_signal());

  // The one-time repair of a window that came back unusably small.
  persist::window_state::Viewport viewport;
  viewport.minimised = window_info_.minimised;
  // Until the shell reports the inner size the check waits: a size guessed
  // from the drawing area can be empty at first and would pass for a tiny
  // window.
  viewport.inner = window_info_.inner;
  viewport.monitor = window_info_.monitor;
  if (auto size = window_state.repair(viewport)) out.geometry = *size;

  // Dialog generation.
  dialogs::step_generation(dialog_state);

  app::FrameSteps& steps = hosts_->steps;
  steps.step_default_face();

  // The UI language first, so everything drawn and said this frame is in it;
  // form dates follow it unless a date language of their own is set.
  i18n::apply_pref(prefs.language);
  quarn_engine::dates::use_form_date_language(docs.session.date_language ? std::string_view(*docs.session.date_language)
                                                                         : i18n::current().code());

  // The open worker's results, held back while a dialog, prompt or file
  // dialog is showing.
  docs.modal_showing = busy() || pickers.open();
  sync_views();
  open::poll_pending(docs);
  sync_views();

  // The recent files found gone since start-up leave the list.
  persist::recent_check::check_restored_recent(recent_check, docs.recent, ctx.repaint_signal());

  // Faces, theme and readiness; then the interface size and the scroll
  // speed the toolkit applies.
  steps.step_interface(ctx);
  options::ui_scale::sync(ctx,
                           options::ui_scale::zoom_factor(prefs.ui_scale, steps.auto_scale,
                                                           weft_ui::shell::frame_input(ctx).native_pixels_per_point),
                           applied_zoom);
  canvas::scroll_speed::set_line_speed(prefs.scroll_speed, ctx);

  // Files dropped on the window (a page insertion waiting from an earlier
  // drop first) and handed over by later launches.
  drops::pending_page_insertion(parts_->drops(), hosts_->drops);
  files_dropped(weft_ui::shell::frame_input(ctx).dropped_files);
  // The page thumbnails record where they lie each frame they are drawn; a
  // list closed since then takes no more files.
  for (auto& view : view_state.views) view.thumbs_rect.reset();
  steps.step_host_events(out);
  sync_views();

  // What the active document's scripts said and asked for since the last
  // frame: console lines, messages and requests.
  if (docs.active && *docs.active < docs.tabs.size()) {
    const DocId doc = docs.tabs[*docs.active].doc;
    parts_->scripts().handle_js(doc, docs.session.take_js_output(doc));
  }

  // The UI control channel's requests, served after the steps above (the
  // frame is ready to draw, this frame's settings and arrivals are in) and
  // before the close requests and shortcuts. It is taken out for the call:
  // the requests reach the application only through the host. A document
  // it opened gets its view before anything is drawn.
  if (control_channel) {
    control::Control channel = *std::exchange(control_channel, std::nullopt);
    control::AppHost host(*this, &ctx, &out);
    channel.tick(ctx, host);
    control_channel.emplace(std::move(channel));
    sync_views();
  }

  // Quit and close requests, then the autosave cadence.
  steps.step_close(ctx, out);
  recovery.frame_tick();

  // Files another program changed: reloaded, or offered for reload.
  docs.watch.watch_files(hosts_->watch);

  parts_->printing().poll_print();

  // Keyboard shortcuts, then the commands deferred until edits settled.
  if (parts().ocr_editor().editor.open) workflows::ocr_editor::area_keys(ctx, parts().ocr_editor().editor);
  steps.step_commands(ctx);

  // Long jobs: the export's progress, recognition before editing, the
  // runs' polls, then OCR Verify's.
  steps.step_export_progress(ctx);
  ocr_before_edit(*this);
  parts_->recognition().poll_ocr();
  parts_->screens().poll_optimize();
  parts_->recognition().poll_scan_clean();
  workflows::action_wizard::poll(*this);
  parts().ocr_verify().poll();
  parts().ocr_editor().poll();

  // Answers of the file dialogs, then a waiting dialog.
  hosts_->pickers.signal = ctx.repaint_signal();
  platform::pickers::poll_pickers(pickers, hosts_->pickers);

  // Attention while a close waits, and the title.
  steps.step_attention(ctx, out);
  sync_titles(out);
}

void app::FrameSteps::step_default_face() {
  if (!font_profile_enabled) return;
  // The newest face the user worked with, read once per change of it.
  if (!app.prefs.recent_fonts.empty()) {
    const prefs::FontFace& newest = app.prefs.recent_fonts.front();
    if (app.prefs.default_font && app.prefs.default_font->path == newest.path) return;
    if (unreadable_face_ != newest.path) {
      if (auto bytes = fonts::font_profile::read_face_bytes(newest.path)) {
        app.prefs.default_font_bytes = std::make_shared<const quarn_cos::Contents>(std::move(*bytes));
        app.prefs.default_font = newest;
        unreadable_face_.reset();
        return;
      }
      quarn_platform::log::warn("quarn_desktop::app", "font face {}: could not be read", newest.path);
      unreadable_face_ = newest.path;
    }
  }
  // Without one that can be read, an installed face, once the installed
  // fonts are known.
  if (app.prefs.default_font || app.frame_context() == nullptr) return;
  const auto files = files::installed_font_files(*app.frame_context());
  if (!files) return;
  const auto face = fonts::font_profile::installed_default_face(*files);
  if (!face) return;
  if (auto bytes = fonts::font_profile::read_face_bytes(face->path)) {
    app.prefs.default_font_bytes = std::make_shared<const quarn_cos::Contents>(std::move(*bytes));
    app.prefs.default_font = *face;
  }
}

void app::FrameSteps::step_interface(tk::Context& ctx) {
  // The interface faces first, then the palette: the first frame installs
  // both and stays not ready, so it draws nothing; the faces are rebuilt
  // only when the interface language asks for another Chinese.
  const auto variant = theme::chinese_variant_of(i18n::current().code());
  const tk::Id variant_key = tk::Id::from("quarn.theme.font-variant");
  if (ctx.memory().read<theme::ChineseVariant>(variant_key) != variant) {
    ctx.set_font_definitions(theme::installed_font_definitions(variant));
    ctx.memory().insert(variant_key, variant);
  }
  if (!fonts_installed_) {
    fonts_installed_ = true;
  } else {
    app.ready = true;
  }
  // While the preference is System, the window system's appearance is asked
  // on a worker every few seconds and followed in the frame after it changed.
  std::optional<prefs::SystemTheme> system;
  if (app.prefs.theme == prefs::ThemePreference::System) system = theme::reported_system_theme(ctx);
  app.prefs.dark = theme::follow(ctx, app.prefs.theme, system);
  visuals_dark_ = app.prefs.dark;
  theme::sync_direction(ctx);
  // The system's reduced-motion request, asked every two seconds of input
  // time; the probe reads it off this thread and never waits.
  ui_motion.poll_system_when_due(ctx.input().time);
  ui_motion.sync_style(ctx, platform::motion::enabled(app.prefs.animation_effects, ui_motion));
}

void app::FrameSteps::step_host_events(app::WindowRequests& out) {
  if (!app.inbox) return;
  std::vector<std::string> paths = app.inbox->take();
  if (paths.empty()) return;
  for (const auto& path : paths) open::open_path_request(app.docs, path, std::nullopt, std::nullopt);
  out.restore_and_focus = true;
}

void app::FrameSteps::step_close(tk::Context& ctx, app::WindowRequests& out) {
  if (quit_pressed(ctx.input())) app.request_quit(out);
  // A close flow that ended outside the drawing (a save's answer from the
  // file dialog) lets the window close now.
  if (app.parts().save_flow().take_window_close()) out.close = true;
}

void app::FrameSteps::step_export_progress(tk::Context& ctx) {
  auto& export_progress = app.parts().screens().export_progress;
  if (!export_progress) return;
  std::optional<std::string> final_message;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> done_of;
  {
    std::lock_guard lock(export_progress->mutex);
    final_message = export_progress->final_message;
    done_of = export_progress->done_of;
  }
  if (final_message) {
    export_progress.reset();
    app.notify(std::move(*final_message));
  } else if (done_of && done_of->second > 1) {
    app.notify_fmt("Exporting\u2026 {d} of {t}",
               {{"d", std::to_string(done_of->first)}, {"t", std::to_string(done_of->second)}});
  }
  ctx.request_repaint_after(kExportRepaintSeconds);
}

void app::FrameSteps::step_attention(tk::Context& ctx, app::WindowRequests& out) {
  bool focused = ctx.input().window_focused;
  bool closing = app.parts().save_flow().close_flow.pending.has_value();
  if (!attention_requested_) {
    if (closing && !focused && !close_pending_before_) {
      out.attention = true;
      attention_requested_ = true;
    }
  } else if (!closing || focused) {
    out.attention_reset = true;
    attention_requested_ = false;
  }
  close_pending_before_ = closing;
}

void app::FrameSteps::step_wheel(tk::Context& ctx) {
  if (platform::motion::enabled(app.prefs.animation_effects, ui_motion)) {
    input::forget_wheel(ui_motion, wheel_latch);
    return;
  }
  input::WheelOptions options;
  options.line_speed = ctx.input().line_scroll;
  const std::vector<input::Event> events = input::from_toolkit_events(ctx.input().events);
  input::apply_unsmoothed_wheel(ctx, ui_motion, wheel_latch, events, options, ctx.pass());
}

// A tab whose close its notice bar asked for (after the last frame drew)
// closes before this frame draws it; with unsaved work the save prompt asks
// first and the tab stays until it is answered.
void app::FrameSteps::step_requested_close() {
  if (!app.docs.active || *app.docs.active >= app.docs.tabs.size()) return;
  for (std::size_t index = 0; index < app.view_state.views.size(); ++index) {
    canvas::DocView& view = app.view_state.views[index];
    if (view.doc != app.docs.tabs[*app.docs.active].doc) continue;
    if (!view.close_requested) return;
    view.close_requested = false;
    const DocId doc = view.doc;
    if (!app.finish_text_boxes_before_closing(doc)) return;
    if (auto tab = app.docs.tab_of(doc)) app.parts().save_flow().request_close_tab(*tab);
    return;
  }
}

// ---- The drawing ----

void QuarnApp::ui(tk::Ui& ui, app::WindowRequests& out) {
  tk::Context& ctx = ui.ctx();
  FrameScope scope(frame_ctx_, ctx);
  // The root region copied the style before the logic step applied this
  // frame's theme; it draws with the style in force.
  ui.set_style(ctx.style());
  if (!ready) {
    ctx.request_repaint();
    return;
  }
  app::FrameSteps& steps = hosts_->steps;
  steps.step_wheel(ctx);
  steps.step_requested_close();
  // The main menu's entries chosen in the last frame, before anything is
  // drawn.
  parts_->main_menu().run_asked(ctx);
  parts_->main_menu().note_typing(ctx);
  sync_titles(out);
  tk::AccessNode& root = ctx.access().node(ctx.viewport_id());
  root.role = tk::Role::Window;
  root.label = window_title;

  bool document_active = docs.active && *docs.active < docs.tabs.size();
  // The view that shows the active tab's document.
  std::optional<std::size_t> active_view;
  if (document_active)
    for (std::size_t i = 0; i < view_state.views.size() && !active_view; ++i)
      if (view_state.views[i].doc == docs.tabs[*docs.active].doc) active_view = i;
  // Page input: only the active tab's view takes it, and none while a
  // dialog is open or the window lacks the keyboard focus.
  for (std::size_t i = 0; i < view_state.views.size(); ++i)
    view_state.views[i].input_blocked = i != active_view || busy() || !ctx.input().window_focused;
  // While the table export's panel is open, the active tab's pages show its
  // zone, and while the panel asks for a zone they give a drag to it (the
  // panel reads it after the pages are drawn).
  const bool tables_open = tools.left_panel_open && state::tool_is(tools, "ocr_tables");
  for (std::size_t i = 0; i < view_state.views.size(); ++i) {
    canvas::DocView& view = view_state.views[i];
    view.table_zone.reset();
    if (!tables_open || i != active_view) continue;
    const auto& draft = parts_->tables().draft;
    canvas::DocView::TableZone zone;
    zone.pick = draft.marking;
    if (draft.marking) zone.drag_start = draft.zone_drag;
    // A zone drawn on another document is not this one's.
    if (draft.zone && draft.zone_page && draft.doc == view.doc) {
      zone.zone = *draft.zone;
      zone.page = *draft.zone_page;
    }
    view.table_zone = zone;
  }
  // A dialog, prompt or the palette over the main screen takes the keys it
  // would.
  const bool modal = dialogs::modal_open(registry(), dialog_state.dialog) ||
                     parts_->save_flow().close_flow.pending.has_value() || palette.open ||
                     docs.link_prompt.has_value() || docs.remote_link.has_value();
  // The active tab's document area, or both sides of the comparison it
  // takes part in; the same in full screen as on the main screen.
  auto document = [&](std::size_t view) {
    if (auto both = workflows::compare_ui::side_by_side_views(*this)) {
      workflows::compare_ui::compare_area(*this, both->first, both->second, ui);
    } else {
      if (view < view_state.views.size()) parts_->screens().shade_compare(view_state.views[view]);
      canvas::document_area(*this, view, ui);
    }
  };
  if (full_screen.on && document_active) {
    // The document area alone, on black; a comparison shown side by side
    // stays side by side.
    ui.painter().rect_filled(ui.max_rect(), 0, tk::Color32::black());
    if (active_view) document(*active_view);
  } else if (parts().ocr_editor().editor.open) {
    // The OCR editor stands in for the whole window, before OCR Verify.
    parts().ocr_editor().draw(ui);
  } else if (parts().ocr_verify().verify.open) {
    // The review of recognised words stands in for the whole window.
    parts().ocr_verify().draw(ui);
  } else {
    // The failures of file-manager reveals asked for from a tab's menu.
    chrome::poll_reveals(*this);
    // The print screen is never open in this build.
    ui.panel(tk::Ui::PanelSide::Top, ui.make_id("tab_strip"), kTabStripHeight,
             [&](tk::Ui& strip) { steps.draw_tab_strip(strip); });
    steps.draw_mode_bar(ui);
    // The rail and the side panes take their edges before the canvas.
    panels::all_tools_ui::collapse_elsewhere(tools, {hosts_->commands.active_tab(), hosts_->commands.combine_open()});
    panels::side_panels::Frame side = app::side_panes_frame(*this);
    panels::side_panels::show(ui, side);
    app::side_panes_ask(*this, side);
    // The central panel: the sunken colour behind the home screen, Combine,
    // All Tools and the pages.
    ui.painter().rect_filled(ui.available_rect(), 0, theme::Tokens::get(ctx).sunken);
    const panels::all_tools_ui::Screen all_tools = panels::all_tools_ui::screen(
        ui, tools, {hosts_->commands.active_tab(), hosts_->commands.combine_open()}, modal);
    if (all_tools.group) select_tool(*all_tools.group);
    if (all_tools.drawn) {
      // The expanded All Tools screen stands in for the home screen or the document.
    } else if (!document_active) {
      chrome::full_screen::CentralInputs central;
      central.combine_open = parts_->combining().in_front();
      if (chrome::full_screen::central_area(central) == chrome::full_screen::CentralArea::CombineScreen)
        parts_->combining().draw(ui, palette.open);
      else
        steps.draw_home(ui);
    } else if (active_view) {
      document(*active_view);
    }
    // The edits this frame's drawing queued go in now, so the palette, the
    // dialogs and the next frame meet the document with them applied; a
    // refused one drops the commands deferred behind it.
    (void)process_pending_edits();
    // The palette belongs to the main screen and goes under the dialogs.
    palette::frame(ctx, palette, hosts_->commands);
  }
  steps.draw_dialogs(ui, out);
  steps.draw_font_picker(ctx);
  steps.draw_toast(ui);
  parts_->main_menu().keep_typing(ctx);
  // What the widgets asked for, now that everything is drawn.
  carry_out_asked(ctx);
  app::finish_render_frame(*this, ctx);
  // Last: the control channel's screenshots are issued for the frame as
  // drawn. One installed during the call gives way to the one taken out.
  if (control_channel) {
    control::Control channel = *std::exchange(control_channel, std::nullopt);
    control::AppHost host(*this, &ctx, &out);
    channel.finish_frame(ctx, host);
    control_channel.emplace(std::move(channel));
  }
  // Whatever turned full screen on or off this frame, the window follows.
  if (window_full_screen_) out.full_screen = *std::exchange(window_full_screen_, std::nullopt);
}

void app::FrameSteps::draw_mode_bar(tk::Ui& ui) {
  chrome::ModeBarView view;
  view.mode = app.tools.mode;
  view.document_shown = app.docs.active && *app.docs.active < app.docs.tabs.size();
  if (const auto* print = quarn_engine::commands::command("print.dialog"); print && view.document_shown) {
    // Commands this build has no action for are greyed, as the menus grey them.
    view.can_print = app.command_enabled(print->id);
    view.print_allowed =
        quarn_engine::commands::is_enabled(*print, app.docs.session, app.docs.tabs[*app.docs.active].doc);
  }
  view.menu = app.parts().main_menu().input(ui.ctx());
  chrome::ModeBarAsks asks = chrome::mode_bar(ui, view);
  for (auto& ref : asks.menu) app.ask_menu(std::move(ref));
  if (asks.mode) app.ask(panels::tool_ask::Mode{*asks.mode});
  for (const auto& id : asks.commands) app.ask_catalogue(id);
  if (asks.open_palette) app.palette.open = true;
}

void app::FrameSteps::draw_tab_strip(tk::Ui& strip) {
  const theme::Tokens tokens = theme::Tokens::get(strip.ctx());
  const tk::Rect band = strip.max_rect();
  strip.painter().rect_filled(band, 0, tokens.backdrop);
  strip.painter().line_segment({band.min.x, band.max.y - 0.5f}, {band.max.x, band.max.y - 0.5f},
                               strip.visuals().widgets.noninteractive.bg_stroke);
  tk::Ui inner = strip.child_with_id(
      tk::Rect::from_min_max({band.min.x + 8, band.min.y}, {band.max.x - 10, band.max.y}), strip.id().with("strip"));
  app.ask(chrome::tab_strip(inner, chrome::strip_view(app), 28, tokens, 30));
}

void app::FrameSteps::draw_home(tk::Ui& ui) {
  // The folder section lists what the last scan found; one starts when due.
  app.parts().pinned().refresh(ui.ctx().input().time);
  for (auto& intent : home::show(ui, {app.prefs.pinned_tools, app.docs, app.parts().pinned().folders}))
    app.ask(std::move(intent));
}

void app::FrameSteps::draw_dialogs(tk::Ui& ui, app::WindowRequests& out) {
  tk::Context& ctx = ui.ctx();
  // The password and save prompts, the link, remote-link and full-screen
  // prompts, then the open dialog.
  const std::optional<state::Dialog> shown = app.dialog_state.dialog;
  dialog_host.close_answer.reset();
  app.parts().field_sheets().drop_table_unless(app.dialog_state.dialog);
  dialogs::show(ctx, app.dialog_state, app.docs, dialog_host);
  // The tab the save prompt was answered for closes (or is saved) now that
  // the prompt and the dialogs have drawn.
  if (auto answer = std::exchange(dialog_host.close_answer, std::nullopt))
    app.parts().save_flow().resolve_close(*answer);
  app.parts().save_flow().finish_dialogs(shown);
  app.parts().page_props().finish();
  // The path field standing in for a file dialog no picker could show;
  // its answer is carried out once it has drawn.
  if (app.pickers.field) {
    const dialogs::PathFieldAnswer answer = dialogs::path_field(ui, *app.pickers.field);
    if (answer == dialogs::PathFieldAnswer::Ok)
      platform::pickers::path_field_ok(app.pickers, app.picker_host());
    else if (answer == dialogs::PathFieldAnswer::Cancel)
      platform::pickers::path_field_cancel(app.pickers);
  }
  if (app.parts().save_flow().take_window_close()) out.close = true;
}

void app::FrameSteps::draw_font_picker(tk::Context& ctx) {
  // The OCR screens stand in for the whole window and have no text to format.
  if (!app.parts().file_work().font_picker || app.parts().ocr_editor().editor.open || app.parts().ocr_verify().verify.open) return;
  struct Host final : fonts::font_picker::Host {
    explicit Host(QuarnApp& app) : app(app) {}
    void use_paths(const fonts::font_picker::FontRequest& target, std::vector<std::filesystem::path> paths) override {
      namespace wf = quarn_desktop::files;
      const auto* paragraph = std::get_if<fonts::font_picker::ParagraphFont>(&target);
      app.parts().file_work().use_paths(paragraph ? wf::FilePurpose::paragraph_font(paragraph->page)
                                          : wf::FilePurpose::of(wf::FilePurpose::Kind::TextBoxFont),
                                std::move(paths));
    }
    QuarnApp& app;
  } host(app);
  fonts::font_picker::show(app.parts().file_work().font_picker, host, ctx);
}

namespace {

// Full screen's view of the application: the quick tool, and each document
// view's presentation with the one kept aside while full screen lasts (the
// view's saved_view, which its remembered settings report meanwhile).
class FullScreenViews final : public chrome::full_screen::Host {
 public:
  explicit FullScreenViews(QuarnApp& app) : app_(app) {
    for (const canvas::DocView& v : app.view_state.views) {
      chrome::full_screen::ViewPresentation p;
      p.current = presentation(v.zoom, v.fit, v.layout, v.continuous, v.cover);
      if (v.saved_view)
        p.saved = presentation(v.saved_view->zoom, v.saved_view->fit, v.saved_view->layout,
                               v.saved_view->continuous, v.saved_view->cover);
      views_.push_back(p);
    }
  }

  // Gives each view the presentation full screen chose for it.
  void write_back() {
    for (std::size_t i = 0; i < views_.size() && i < app_.view_state.views.size(); ++i) {
      canvas::DocView& v = app_.view_state.views[i];
      const auto& p = views_[i];
      v.saved_view.reset();
      if (p.saved)
        v.saved_view = canvas::SavedView{p.saved->zoom, fit_of(p.saved->fit), layout_of(p.saved->two_pages),
                                         p.saved->continuous, p.saved->cover};
      v.set_display(layout_of(p.current.two_pages), p.current.continuous);
      v.cover = p.current.cover;
      v.fit = fit_of(p.current.fit);
      v.zoom = p.current.zoom;
      if (i < top_.size() && top_[i]) v.scroll_to = canvas::ScrollTo{v.current_page, 0.0f};
    }
  }

  state::QuickTool& quick_tool() override { return app_.tools.quick_tool; }
  std::size_t view_count() const override { return views_.size(); }
  chrome::full_screen::ViewPresentation& view(std::size_t index) override { return views_[index]; }
  void clear_text_selection(std::size_t index) override {
    if (index < app_.view_state.views.size()) app_.view_state.views[index].selection.text_selection = {};
  }
  void show_page_top(std::size_t index) override {
    if (index >= top_.size()) top_.resize(index + 1, false);
    top_[index] = true;
  }

 private:
  using Fit = chrome::full_screen::Fit;
  static chrome::full_screen::Presentation presentation(float zoom, canvas::Fit fit, canvas::PageLayout layout,
                                                       bool continuous, bool cover) {
    return {zoom, static_cast<Fit>(static_cast<int>(fit)), layout == canvas::PageLayout::TwoUp, continuous, cover};
  }
  static canvas::Fit fit_of(Fit fit) { return static_cast<canvas::Fit>(static_cast<int>(fit)); }
  static canvas::PageLayout layout_of(bool two_pages) {
    return two_pages ? canvas::PageLayout::TwoUp : canvas::PageLayout::Single;
  }

  QuarnApp& app_;
  std::vector<chrome::full_screen::ViewPresentation> views_;
  std::vector<bool> top_;
};

}  // namespace

void QuarnApp::set_full_screen(bool on) {
  // Entering keeps the tool and each view's presentation aside and shows
  // every document page by page, fitted; leaving gives them back.
  FullScreenViews views(*this);
  chrome::full_screen::apply_full_screen(full_screen, views, on);
  views.write_back();
  window_full_screen_ = on;
}

void app::FrameSteps::draw_toast(tk::Ui& ui) {
  // The optimisation run offers Cancel; its poll reads the request.
  notify::progress_notice(ui, app.docs.notices,
                          platform::motion::enabled(app.prefs.animation_effects, ui_motion));
  std::function<void()> cancel_batch;
  if (app.parts().recognition().batch) cancel_batch = [this] { app.parts().recognition().cancel_ocr_batch(); };
  notify::toast(ui, app.docs.notices, [this] { return app.parts().scripts().next_message(); }, cancel_batch);
}

}  // namespace quarn_desktop
