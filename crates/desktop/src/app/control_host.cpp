/*
 * Reports the state of the running window as JSON and carries out commands, option changes, opens,
 * resizes and quits on it. The helpers in the unnamed namespace each build one part of the state
 * answer, and AppHost::state() joins them. The acting methods work on app_ and mostly return an
 * Answer, which holds either JSON or the text of the reason why nothing was done. Page numbers
 * taken from a view leave here counted from 1, while tab indexes stay counted from 0. ctx_ and
 * out_ may be null, so each use of them is tested first.
 */
#include "quarn_desktop/app/control_host.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/menus/main_menu.hpp"
#include "quarn_desktop/editing/save_flow/save_flow.hpp"
#include "quarn_desktop/panels/side_panels/panes.hpp"

#include <cmath>
#include <map>

#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/workflows/combine_ui/card.hpp"
#include "quarn_desktop/panels/side_panels.hpp"
#include "quarn_desktop/state/types.hpp"
#include "quarn_desktop/workflows/combine_ui/combining.hpp"
#include "quarn_engine/commands.hpp"
#include "quarn_platform/siphash.hpp"

namespace quarn_desktop::control {

using nlohmann::json;

namespace {

// The fingerprints' input: integers as 8 little-endian bytes, optional
// values with a presence mark, texts ended by 0xFF.
struct Feed {
  // Grows with each call below, so the order of the calls is part of the fingerprint: the same
  // values fed in another order generally give another hash.
  std::vector<std::uint8_t> bytes;
  // Writes the lowest byte first by shifting, so the result doesn't depend on the machine's own
  // byte order. 258 becomes the bytes 2, 1 and then six zeros.
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // An absent value adds 8 zero bytes and a present one adds 16, the mark 1 and then the value.
  // Without the mark, no value and the value 0 would give the same bytes.
  void optional(std::optional<std::uint64_t> v) {
    if (!v) return u64(0);
    u64(1);
    u64(*v);
  }
  // The end byte 0xFF never occurs in valid UTF-8, so it can't be taken for part of the text.
  // Without it "ab" followed by "c" would feed the same bytes as "a" followed by "bc".
  void text(std::string_view t) {
    bytes.insert(bytes.end(), t.begin(), t.end());
    bytes.push_back(0xFF);
  }
  // Leaves the bytes as they are. The keys are fixed, so equal input gives an equal hash and
  // results of separate calls can be compared.
  std::uint64_t hash() const { return quarn_platform::siphash::siphash13(0, 0, bytes); }
};

// JSON has no NaN or infinity, so these become null. A finite value is widened to double, which
// shows the float's rounding: 0.1f is written as about 0.1000000015.
json number(float v) { return std::isfinite(v) ? json(static_cast<double>(v)) : json(nullptr); }

// The index is returned only if it fits both the tabs and the views, because callers use it on
// views with no further check. With active 2, three tabs and only two views there is no active
// tab, and state() reports the home screen.
std::optional<std::size_t> active_tab(const QuarnApp& app) {
  if (app.docs.active && *app.docs.active < app.docs.tabs.size() &&
      *app.docs.active < app.view_state.views.size())
    return app.docs.active;
  return std::nullopt;
}

// A sum that would wrap round to a small number stays at the largest value instead: UINT64_MAX - 1
// plus 5 gives UINT64_MAX.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_add_overflow(a, b, &out) ? UINT64_MAX : out;
}

// The stored indexes 0 and 4 come out as [1, 5]. With nothing selected the answer is an empty
// array, not null.
json selected_pages(const canvas::DocView& v) {
  json out = json::array();
  for (std::size_t p : v.selected_pages) out.push_back(p + 1);
  return out;
}

json page_errors(const canvas::DocView& v) {
  // Copied into an ordered map so that the errors are listed by rising page number, whatever order
  // the cache keeps them in.
  std::map<std::size_t, std::string> sorted(v.cache.render_errors.begin(), v.cache.render_errors.end());
  json out = json::array();
  for (const auto& [page, error] : sorted) out.push_back(json{{"page", page + 1}, {"error", error}});
  return out;
}

// Adds up the bytes of each kind of raster separately. The demand and the sent queue are only
// counted, as they add nothing to the byte sums.
json raster_json(const canvas::cache::RenderCache& c) {
  std::uint64_t thumbs = 0, pages = 0, tiles = 0;
  for (const auto& [page, tex] : c.thumbnails) thumbs = saturating_add(thumbs, tex.bytes());
  for (const auto& [page, tex] : c.page_rasters) pages = saturating_add(pages, tex.bytes());
  for (const auto& [key, tex] : c.tiles) tiles = saturating_add(tiles, tex.bytes());
  return json{{"thumbnail_count", c.thumbnails.size()}, {"thumbnail_bytes", thumbs},
              {"page_count", c.page_rasters.size()},    {"page_bytes", pages},
              {"tile_count", c.tiles.size()},           {"tile_bytes", tiles},
              {"thumbnail_demand", c.thumbnail_demand.size()}, {"pending_requests", c.sent_queue.size()}};
}

// A comment as {"page", "index"}, both counted from 1.
json comment_ref(const std::optional<std::pair<std::size_t, std::size_t>>& key) {
  // No key gives JSON null, so the field stays in the answer. The key {0, 2} gives page 1, index
  // 3.
  if (!key) return nullptr;
  return json{{"page", key->first + 1}, {"index", key->second + 1}};
}

// Only reads the view. The arrays are built first and then moved into the result, so they must not
// be used after the return expression takes them.
json view_object(const canvas::DocView& v) {
  // The selection in order: the primary comment first, then the others.
  json selected_comments = json::array();
  // With no primary comment the others are still listed, so "selected_comment" can be null while
  // "selected_comments" has entries.
  if (v.comments.selected) selected_comments.push_back(comment_ref(v.comments.selected));
  for (const auto& key : v.comments.also_selected) selected_comments.push_back(comment_ref(key));
  json pages_on_screen = json::array();
  // Each rectangle is written as min x, min y, max x, max y, the same order as "viewport" below.
  for (const auto& p : v.pages_on_screen)
    pages_on_screen.push_back(json{{"page", p.page + 1},
                                   {"rect", json::array({number(p.rect.min.x), number(p.rect.min.y), number(p.rect.max.x),
                                                         number(p.rect.max.y)})}});
  return json{{"doc", v.doc.value},
              {"page", v.current_page + 1},
              {"zoom_percent", std::isfinite(v.zoom) ? json(std::lround(v.zoom * 100.0f)) : json(nullptr)},
              {"fit", canvas::debug_name(v.fit)},
              {"layout", v.layout == canvas::PageLayout::TwoUp ? "TwoUp" : "Single"},
              {"continuous", v.continuous},
              {"page_gaps", v.page_gaps},
              {"organize", v.organize},
              {"grid_zoom", number(v.grid_zoom)},
              {"thumbnail_zoom", number(v.thumbnail_zoom)},
              {"viewport", v.viewport.is_finite() ? json::array({number(v.viewport.min.x), number(v.viewport.min.y),
                                                                number(v.viewport.max.x), number(v.viewport.max.y)})
                                                  : json(nullptr)},
              {"find_open", v.find.has_value()},
              {"selected_pages", selected_pages(v)},
              {"page_errors", page_errors(v)},
              {"raster_memory", raster_json(v.cache)},
              {"pages_on_screen", std::move(pages_on_screen)},
              {"auto_scrolling", v.motion.auto_scroll.grab.has_value()},
              {"selected_comment", comment_ref(v.comments.selected)},
              {"selected_comments", std::move(selected_comments)},
              {"comment_composer_open", v.comments.composer.has_value()}};
}

// The Combine workspace, whether it shows or not: its files, selection,
// thumbnail states, expanded files and the preview shown.
json combine_object(QuarnApp& app) {
  json names = json::array();
  for (const auto& file : app.parts().combining().workflow.files) names.push_back(file.name);
  json thumbnails = json::array();
  for (const auto& t : app.parts().combining().thumbnails()) thumbnails.push_back(t.debug_text());
  json expanded = json::array();
  // expanded() gives positions in workflow.files. The answer holds names instead, so two files of
  // the same name can't be told apart here.
  for (std::size_t p : app.parts().combining().expanded()) expanded.push_back(app.parts().combining().workflow.files[p].name);
  json preview = nullptr;
  // Stays null when no preview is shown. The page is raised by one here, while the positions of
  // the focused card below are passed on as focus_report gives them.
  if (auto shown = app.parts().combining().preview())
    preview = json{{"file", shown->name}, {"page", shown->page + 1}, {"render", shown->state.debug_text()}};
  json focused = nullptr;
  if (auto card = workflows::combine_grid::focus_report(app.parts().combining().workflow))
    focused = json{{"file", card->name}, {"position", card->position}, {"page_position", card->page_position}};
  return json{{"showing", app.parts().combining().in_front()},
              {"files", std::move(names)},
              {"zoom", number(app.prefs.combine_zoom)},
              {"view", app.prefs.combine_grid ? "grid" : "list"},
              {"selected", app.parts().combining().selection()},
              {"thumbnails", std::move(thumbnails)},
              {"expanded", std::move(expanded)},
              {"preview", std::move(preview)},
              {"focused_card", std::move(focused)}};
}

}  // namespace

// Fingerprint of the active document and of what is open over it: dialog, command palette, close
// prompt and find. Scrolling or zooming the view feeds nothing into it, so neither changes the
// value by itself.
std::uint64_t AppHost::capture_epoch() {
  Feed f;
  const auto tab = active_tab(app_);
  f.optional(tab ? std::optional<std::uint64_t>(app_.view_state.views[*tab].doc.value) : std::nullopt);
  std::string what = app_.dialog_state.dialog ? state::debug_text(*app_.dialog_state.dialog) : std::string("no dialog");
  // Each of these three steps adds a word or " -", so the places stay fixed. With only the palette
  // open the text is "no dialog palette - -".
  what += app_.palette.open ? " palette" : " -";
  what += app_.parts().save_flow().close_flow.pending ? " close" : " -";
  // tab is tested first because the view may be indexed only when active_tab found one.
  what += tab && app_.view_state.views[*tab].find ? " find" : " -";
  f.text(what);
  return f.hash();
}

// Starts from capture_epoch, so whatever changes that value changes this one too, and adds the
// focused widget. No context and no focus count as the same case.
std::uint64_t AppHost::input_epoch() {
  Feed f;
  f.u64(capture_epoch());
  f.optional(ctx_ && ctx_->focused() ? std::optional<std::uint64_t>(ctx_->focused()->value()) : std::nullopt);
  return f.hash();
}

// On success the answer repeats the key and value as they were given. It doesn't read the option
// back.
Answer AppHost::set(const std::string& key, const std::string& value) {
  auto done = app::set_option(app_, key, value);
  if (!done) return std::unexpected(done.error());
  return json{{"set", key}, {"value", value}};
}

Answer AppHost::open(const std::string& path) {
  // Only a notice posted by this open counts as its reason.
  const std::optional<notify::Toast> before = app_.docs.notices.toast;
  // Focused, Pending and Opened each answer at once with their own fields, and Pending says
  // "accepted" because the document isn't open yet. Only Failed leaves the switch and goes on to
  // look for a reason.
  const OpenOutcome outcome = open::open_path_checked(app_.docs, path);
  switch (outcome) {
    case OpenOutcome::Focused: return json{{"opened", path}, {"focused", true}};
    case OpenOutcome::Pending: return json{{"accepted", path}, {"pending", true}};
    case OpenOutcome::Opened: return json{{"opened", path}, {"password_prompt", false}};
    case OpenOutcome::Failed: break;
  }
  // This refers to the live notice, while before is a copy taken ahead of the open. If before were
  // a reference too, both would name the same notice and no change could be seen.
  const std::optional<notify::Toast>& after = app_.docs.notices.toast;
  if (after && after != before) return std::unexpected(after->text);
  return std::unexpected("couldn't open " + path);
}

// Returns what request_quit decided. The repaint is asked for either way, so that the window is
// drawn again even when it doesn't quit.
bool AppHost::quit(tk::Context& ctx) {
  // Takes the window requests when out_ is null, so request_quit always has somewhere to write.
  // They are dropped on return.
  app::WindowRequests ignored;
  const bool quitting = app_.request_quit(out_ ? *out_ : ignored);
  ctx.request_repaint();
  return quitting;
}

// The values are read in one call with no caching between calls. Lists that are empty stay arrays,
// and single things that are absent become null.
json AppHost::state() {
  json documents = json::array();
  const auto tab = active_tab(app_);
  for (std::size_t i = 0; i < app_.docs.tabs.size(); ++i) {
    const auto* doc = app_.docs.session.get(app_.docs.tabs[i].doc);
    // A tab whose document the session doesn't have is left out. The "tab" values can therefore
    // skip a number, such as 0 and then 2, and must not be taken for positions in this array.
    if (!doc) continue;
    documents.push_back(
        json{{"tab", i},
             {"doc", app_.docs.tabs[i].doc.value},
             {"name", app_.docs.tabs[i].name},
             {"path", doc->path() ? json(*doc->path()) : json(nullptr)},
             {"pages", i < app_.view_state.views.size() ? app_.view_state.views[i].page_count : 0},
             {"dirty", doc->is_modified()},
             {"active", tab && *tab == i}});
  }
  json pending = json::array();
  for (const auto& p : app_.docs.pending)
    pending.push_back(json{{"token", p.job}, {"name", p.name}, {"path", p.path ? json(*p.path) : json(nullptr)}});
  json progress = nullptr;
  if (app_.docs.notices.progress)
    progress = json{{"label", app_.docs.notices.progress->text}, {"fraction", number(app_.docs.notices.progress->fraction)}};
  // The tools pane names what it shows only while it is open.
  json left_panel = nullptr;
  if (app_.tools.left_panel_open) {
    if (!app_.tools.active_tool) left_panel = "AllTools";
    else if (auto* id = std::get_if<std::string>(&*app_.tools.active_tool)) left_panel = "Tool(" + json(*id).dump() + ")";
    else left_panel = "CalculationOrder";
  }
  auto side = [](panels::side_panels::ToolsSide s) { return s == panels::side_panels::ToolsSide::Left ? "left" : "right"; };
  // "active" and "home" both follow from tab, so "home" is true exactly when "active" is null.
  return json{
      {"active", tab ? view_object(app_.view_state.views[*tab]) : json(nullptr)},
      {"comment_tool_pinned", app_.prefs.comment_tool_pinned},
      {"default_mode", state::stored(app_.prefs.default_mode)},
      {"language", app_.prefs.language},
      {"left_panel", std::move(left_panel)},
      {"rail_side", side(app_.parts().side_panes().layout.rail_side)},
      {"show_page_edge_shadows", app_.prefs.show_page_edge_shadows},
      {"tools_side", side(app_.parts().side_panes().layout.tools_side)},
      {"close_prompt", app_.parts().save_flow().close_flow.pending.has_value()},
      {"combine", combine_object(app_)},
      {"dialog",
       app_.dialog_state.dialog ? json(state::debug_text(*app_.dialog_state.dialog)) : json(nullptr)},
      {"documents", std::move(documents)},
      {"home", !tab},
      {"hotbar", json{{"tools", app_.prefs.hotbar.tools},
                      {"position", json::array({number(app_.prefs.hotbar.position[0]),
                                                number(app_.prefs.hotbar.position[1])})},
                      {"vertical", app_.prefs.hotbar.vertical},
                      {"button_size", number(app_.prefs.hotbar.button_size)},
                      {"dock", app_.prefs.hotbar.dock ? json(*app_.prefs.hotbar.dock) : json(nullptr)},
                      {"full_side", app_.prefs.hotbar.full_side},
                      {"placed", app_.prefs.hotbar.placed}}},
      {"mode", state::variant_name(app_.tools.mode)},
      {"notice", app_.docs.notices.toast ? json(app_.docs.notices.toast->text) : json(nullptr)},
      {"palette_open", app_.palette.open},
      {"password_prompt", false},
      {"pending_opens", std::move(pending)},
      {"progress", std::move(progress)},
      {"quick_tool", state::option_name(app_.tools.quick_tool)},
      {"right_panel",
       app_.tools.right_panel ? json(state::variant_name(*app_.tools.right_panel)) : json(nullptr)},
      {"side_panels", app_.parts().side_panes().state()},
      {"theme", app_.prefs.dark ? "Dark" : "Light"},
      {"theme_preference", prefs::name(app_.prefs.theme)},
  };
}

// Tests in a fixed order: is the id known, is it enabled, does the menu carry it out, and only
// then does the application run it. An error is returned at the first step that fails.
Answer AppHost::command(const std::string& id) {
  // The window answers as it does to the command given any other way (a
  // toast for an id it lacks, the file request for a tool given with no
  // document open); the caller hears that the command did not run now.
  const auto* spec = quarn_engine::commands::command(id);
  if (!spec) {
    app_.run_command(id);
    return std::unexpected("unknown command \"" + id + "\" (see ui.commands)");
  }
  // The entries the menu decides and carries out itself (copying in the page
  // grid or a focused text field, the view's zoom) are asked of the menu,
  // so the answer is the one its entry shows.
  menus::MainMenu& menu = app_.parts().main_menu();
  // Carries only the id, which is all that is filled in for asking the menu and, further down, for
  // running the command through it.
  weft_menu::model::Item probe;
  probe.command.id = id;
  // Without a context the menu can't be asked, so even its own commands go through command_enabled
  // and execute_reporting.
  const bool by_menu = ctx_ && menus::MainMenu::decides(id);
  if (!(by_menu ? menu.state(*ctx_, probe).enabled : app_.command_enabled(*spec))) {
    const bool document_open = app_.docs.active && *app_.docs.active < app_.docs.tabs.size();
    if (commands::asks_for_file_first(*spec, document_open, false)) app_.run_command(id);
    return std::unexpected(id + " is disabled right now");
  }
  if (by_menu && menus::MainMenu::performs(id)) {
    // The menu may still refuse after it reported the entry as enabled. The caller then gets the
    // same text as for a disabled command.
    if (!menu.run(*ctx_, probe.command)) return std::unexpected(id + " is disabled right now");
    return json{{"ran", id}};
  }
  const commands::Executed done = app_.execute_reporting(id);
  // Declined is answered as "ran", unlike the other outcomes that didn't run. Those give their own
  // message, or the name of the outcome when the message is empty.
  if (!done.ran() && done.outcome != commands::Outcome::Declined)
    return std::unexpected(done.message.empty() ? id + " did not run (" + std::string(commands::outcome_name(done.outcome)) + ")"
                                                : done.message);
  return json{{"ran", id}};
}

json AppHost::commands() {
  json list = json::array();
  for (const auto& spec : quarn_engine::commands::COMMANDS) {
    list.push_back(json{{"id", spec.id},
                        {"label", spec.label},
                        {"menu", spec.menu ? json(*spec.menu) : json(nullptr)},
                        // As the menus show it: a command this build has no action for is greyed there too.
                        {"enabled", app_.command_enabled(spec.id)},
                        {"shortcut", spec.shortcut ? json(spec.shortcut->label(false)) : json(nullptr)}});
  }
  // This entry is added by hand after the table's. It has "params" but no "menu" or "shortcut", so
  // a reader must not expect the same keys in every entry.
  list.push_back(json{{"id", "ui.panel"},
                      {"label", "Side panel"},
                      {"enabled", true},
                      {"params", "panel: tools or side; open: boolean; width: number (clamped to the panel's limits)"}});
  return json{{"commands", std::move(list)}};
}

// Both forms get the same params and differ only in the form passed on. The panes' own result or
// error text is the answer.
Answer AppHost::side_panel(bool reset, const json& params) {
  auto done =
      app_.parts().side_panes().command(reset ? panels::side_panels::Form::Reset : panels::side_panels::Form::Panel, params);
  if (!done) return std::unexpected(done.error());
  return *done;
}

// Goes through the views of all tabs, not only the active one, so a gesture begun in a view that
// is no longer in front ends too.
void AppHost::cancel_gestures() {
  for (auto& view : app_.view_state.views) view.cancel_pointer_gestures();
}

// Only records the wanted size in the window requests, replacing one already there. With out_ null
// the call does nothing.
void AppHost::resize(float width, float height) {
  if (out_) out_->geometry = persist::window_state::Size{width, height};
}

}  // namespace quarn_desktop::control
