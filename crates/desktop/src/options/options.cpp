/*
 * Applies a named option, given as text, to the application's state. set_option finds the name in
 * the kOptions table, refuses it if it needs a document view and there is none, and then calls the
 * row's function with a Ctx. That function checks the value and writes to the preferences, the
 * window state or the current view, or calls one of the caller's Services. Bad values normally
 * come back as an error message, though some options read any unknown word as one of their
 * choices.
 */
#include "quarn_desktop/options/options.hpp"

#include "quarn_desktop/i18n/language.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "../prefs/text.hpp"
#include "../prefs/tool_groups.hpp"
#include "quarn_desktop/options/number_text.hpp"
#include "quarn_desktop/options/page_ranges.hpp"
#include "quarn_desktop/options/ui_scale.hpp"
#include "quarn_desktop/platform/motion.hpp"
#include "quick_tool.hpp"

namespace quarn_desktop::options {
namespace {

using Result = std::expected<void, std::string>;

// Built by set_option for one call. It holds references and a view of the name, so it must not be
// kept after the function returns.
struct Ctx {
  AppState& app;
  const Services& services;
  ViewState* view;  // set for the options that need one
  std::string_view name;
};

Result fail(std::string text) { return std::unexpected(std::move(text)); }
Result ok() { return {}; }

// The answer for an option whose work is done by a Services callback that the caller has left
// empty.
Result unavailable(std::string_view name) { return fail(fmt::format("{} is not available in this build", name)); }


// Exact words only: "True", "1" and "on" give nothing. Options that take on and off use
// parse_on_off instead.
std::optional<bool> true_false(std::string_view v) {
  if (v == "true") return true;
  if (v == "false") return false;
  return std::nullopt;
}

// ---- preferences ----

Result theme(Ctx& c, std::string_view v) {
  // Stays empty for an unknown word, so the preference is touched only after a match. The
  // comparison is exact, and "Light" is refused.
  std::optional<prefs::ThemePreference> t;
  if (v == "light") t = prefs::ThemePreference::Light;
  if (v == "dark") t = prefs::ThemePreference::Dark;
  if (v == "system") t = prefs::ThemePreference::System;
  if (!t) return fail("theme must be light, dark, or system");
  // Goes through the helper with the gui context rather than writing the field as most options
  // here do.
  prefs::set_theme_preference(c.app.prefs, *t, c.app.gui);
  return ok();
}

Result language(Ctx& c, std::string_view v) {
  auto code = i18n::normalize_pref(v);
  if (!code) return fail(fmt::format("language must be one of {}", i18n::accepted_prefs()));
  // The normalised code is stored, not the text as typed.
  c.app.prefs.language = *code;
  return ok();
}

Result ui_scale_option(Ctx& c, std::string_view v) {
  auto parsed = options::ui_scale::parse(v);
  // The parser answers with an error text, a factor, or a third kind without a number. That last
  // one clears the preference, leaving no scale of the user's own.
  if (auto* error = std::get_if<std::string>(&parsed)) return fail(*error);
  if (auto* factor = std::get_if<float>(&parsed))
    c.app.prefs.ui_scale = *factor;
  else
    c.app.prefs.ui_scale.reset();
  return ok();
}

Result scroll_speed(Ctx& c, std::string_view v) {
  auto speed = prefs::parse_scroll_speed(v);
  if (!speed) return fail("scroll_speed must be slow, normal, or fast");
  c.app.prefs.scroll_speed = *speed;
  return ok();
}

Result animation_effects(Ctx& c, std::string_view v) {
  auto effects = platform::motion::parse(v);
  if (!effects) return fail("animation_effects must be system, on, or off");
  c.app.prefs.animation_effects = *effects;
  return ok();
}

// Ties an option name to a bool in Preferences through a pointer to member, so one function can
// set many switches.
struct Flag {
  std::string_view name;
  bool prefs::Preferences::*member;
};
// A name here must also have a row in kOptions that points to true_false_flag, spelled the same
// way; without it the switch can't be reached.
constexpr std::array<Flag, 8> kTrueFalse = {{
    {"invert_middle_drag", &prefs::Preferences::invert_middle_drag},
    {"show_page_edge_shadows", &prefs::Preferences::show_page_edge_shadows},
    {"update_check_at_start", &prefs::Preferences::update_check_at_start},
    {"system-title-bar", &prefs::Preferences::system_title_bar},
    {"secured-notice", &prefs::Preferences::show_secured_notice},
    {"hide-empty-highlight-hover", &prefs::Preferences::hide_empty_highlight_hover},
    {"comment-tool-pinned", &prefs::Preferences::comment_tool_pinned},
    {"flatten-fill-sign", &prefs::Preferences::flatten_fill_sign},
}};
// Kept apart from the table above because these take "on" and "off" where those take "true" and
// "false".
constexpr std::array<Flag, 2> kOnOff = {{
    {"always-default-view", &prefs::Preferences::always_default_view},
    {"default-page-gaps", &prefs::Preferences::default_page_gaps},
}};

// Finds the row by the option name in the Ctx, reads the value with the reader that belongs to the
// table, and writes through the member pointer. The accepted words are passed in for the message
// and must agree with that reader.
template <std::size_t N>
Result flag(Ctx& c, std::string_view v, const std::array<Flag, N>& table, std::optional<bool> (*read)(std::string_view),
            std::string_view accepted) {
  for (const Flag& f : table) {
    if (f.name != c.name) continue;
    auto b = read(v);
    if (!b) return fail(fmt::format("{} must be {}", c.name, accepted));
    c.app.prefs.*f.member = *b;
    return ok();
  }
  // Reached when kOptions sends a name here that the table does not hold.
  return fail(fmt::format("unknown option {}", c.name));
}

Result true_false_flag(Ctx& c, std::string_view v) { return flag(c, v, kTrueFalse, true_false, "true or false"); }
Result on_off_flag(Ctx& c, std::string_view v) { return flag(c, v, kOnOff, parse_on_off, "on or off"); }

Result default_mode(Ctx& c, std::string_view v) {
  auto mode = prefs::parse_mode(v);
  if (!mode) return fail("default-mode must be all, read, edit, convert or sign");
  c.app.prefs.default_mode = *mode;
  return ok();
}

Result default_layout(Ctx& c, std::string_view v) {
  auto display = prefs::parse_display_token(v);
  if (!display) return fail("default-layout must be single, continuous, two-up or two-page");
  // Replaces the whole default layout, including the continuous flag, so default-continuous has to
  // be set after this option to have its say.
  c.app.prefs.default_layout = *display;
  return ok();
}

Result default_continuous(Ctx& c, std::string_view v) {
  auto b = parse_on_off(v);
  if (!b) return fail("default-continuous must be on or off");
  // Changes this one part and leaves the rest of the default layout as it was.
  c.app.prefs.default_layout.continuous = *b;
  return ok();
}

Result default_zoom(Ctx& c, std::string_view v) {
  auto zoom = prefs::parse_zoom(v);
  if (!zoom) return fail("default-zoom must be fit-width, fit-page or a percentage from 8 to 6400");
  c.app.prefs.default_zoom = *zoom;
  return ok();
}

Result recent_files(Ctx& c, std::string_view v) {
  auto n = parse_unsigned(v);
  // The message spells the limit out as a number, so it has to be changed together with
  // kMaxRecentLimit.
  if (!n || *n > prefs::kMaxRecentLimit) return fail("recent-files must be between 0 and 50");
  c.app.prefs.recent_limit = static_cast<std::uint32_t>(*n);
  // A lower limit takes effect at once: entries past it are cut from the end, and 0 empties the
  // list.
  if (c.app.prefs.recent.size() > *n) c.app.prefs.recent.resize(*n);
  return ok();
}

Result combine_view(Ctx& c, std::string_view v) {
  if (v != "grid" && v != "list") return fail("combine-view must be grid or list");
  c.app.prefs.combine_grid = v == "grid";
  return ok();
}

Result combine_zoom(Ctx& c, std::string_view v) {
  // The value is typed as a percentage but kept as a factor, so "150" is stored as 1.5. Both
  // limits are allowed.
  auto factor = percentage_in(v, 60, 500, "combine-zoom must be between 60 and 500");
  if (!factor) return fail(factor.error());
  c.app.prefs.combine_zoom = static_cast<float>(*factor);
  return ok();
}

Result hotbar_size(Ctx& c, std::string_view v) {
  auto px = parse_decimal(v);
  // The range is tested in negated form because parse_decimal accepts "nan", which would slip
  // through a plain "below 24 or above 64" test.
  if (!px || !(*px >= 24 && *px <= 64)) return fail("hotbar-size must be 24\u201364 pixels");
  c.app.prefs.hotbar.button_size = static_cast<float>(*px);
  return ok();
}

// "float" undocks the hotbar; an edge docks it there, upright on the left
// and right. Either way the user has now placed it.
Result hotbar_side(Ctx& c, std::string_view v) {
  prefs::Hotbar& h = c.app.prefs.hotbar;
  if (v == "float") {
    // Undocking leaves the vertical flag alone, so the hotbar keeps the direction it had at its
    // edge.
    h.dock.reset();
  } else if (v == "top" || v == "bottom" || v == "left" || v == "right") {
    h.dock = std::string(v);
    h.vertical = v == "left" || v == "right";
  } else {
    return fail("hotbar-side must be float, left, right, top or bottom");
  }
  h.placed = true;
  return ok();
}

Result hotbar_full_side(Ctx& c, std::string_view v) {
  auto b = true_false(v);
  if (!b) return fail("hotbar-full-side must be true or false");
  c.app.prefs.hotbar.full_side = *b;
  return ok();
}

// Reads a comma-separated list of command names. They are gathered in a local list first, so one
// unknown name leaves the present hotbar unchanged. An empty value gives an empty list.
Result hotbar_tools(Ctx& c, std::string_view v) {
  if (!c.services.is_command) return unavailable(c.name);
  std::vector<std::string> tools;
  std::size_t start = 0;
  // The end of the text counts as a last comma. For "a,,b" start goes 0, 2, 3 and then 5, which is
  // past the length of 4 and ends the loop; the blank piece in the middle is skipped.
  while (start <= v.size()) {
    const std::size_t comma = std::min(v.find(',', start), v.size());
    const std::string_view piece = prefs::text::trim(v.substr(start, comma - start));
    if (!piece.empty()) {
      if (!c.services.is_command(piece)) return fail(fmt::format("Unknown hotbar command: {}", piece));
      tools.emplace_back(piece);
    }
    start = comma + 1;
  }
  prefs::Hotbar& h = c.app.prefs.hotbar;
  h.tools = std::move(tools);
  // The caller's own tidying takes the place of the plain one below, which just removes repeats
  // and keeps the first of each in order: "a,b,a" becomes a, b.
  if (c.services.normalize_hotbar) {
    c.services.normalize_hotbar(h);
  } else {
    std::vector<std::string> unique;
    for (auto& t : h.tools)
      if (std::find(unique.begin(), unique.end(), t) == unique.end()) unique.push_back(std::move(t));
    h.tools = std::move(unique);
  }
  return ok();
}

// Shared by the two side options, which pass the field to set; the message takes its name from the
// Ctx. The target is written only for a known word.
Result side(Ctx& c, std::string_view v, state::Side& target) {
  if (v == "left")
    target = state::Side::Left;
  else if (v == "right")
    target = state::Side::Right;
  else
    return fail(fmt::format("{} must be left or right", c.name));
  return ok();
}
Result tools_side(Ctx& c, std::string_view v) { return side(c, v, c.app.tools_side); }
Result rail_side(Ctx& c, std::string_view v) { return side(c, v, c.app.rail_side); }

Result author(Ctx& c, std::string_view v) {
  c.app.prefs.author = std::string(v);
  return ok();
}

Result date_format(Ctx& c, std::string_view v) {
  // The value is not checked here; the service judges it and its error is passed on as it is.
  if (!c.services.set_date_format) return unavailable(c.name);
  return c.services.set_date_format(v);
}

Result date_language(Ctx& c, std::string_view v) {
  if (!c.services.set_date_language) return unavailable(c.name);
  // "auto" is sent as no language at all, so the service can tell it from a language name.
  if (v == "auto") return c.services.set_date_language(std::nullopt);
  return c.services.set_date_language(v);
}

// ---- screens, panels, tools and dialogs ----

Result mode(Ctx& c, std::string_view v) {
  // An unknown word falls back to all tools here, whereas default-mode refuses it.
  const state::Mode m = prefs::parse_mode(v).value_or(state::Mode::AllTools);
  c.app.mode = m;
  c.app.mode_override = m;
  // The all-tools screen is left as it was when the mode is all tools; any other mode closes it.
  if (m != state::Mode::AllTools) c.app.all_tools_screen = false;
  return ok();
}

// The value is ignored; naming the option is enough.
Result home(Ctx& c, std::string_view) {
  c.app.active_tab.reset();
  c.app.all_tools_screen = false;
  return ok();
}

// Opens the left panel on a tool without checking the id, which is why the tool option tests it
// against kToolGroupIds first.
void select_tool(AppState& app, std::string_view id) {
  app.left_panel = state::left::Tool{std::string(id)};
  app.left_open = true;
  app.all_tools_screen = false;
  if (ViewState* view = app.current_view()) {
    // Organising pages has a view state of its own, which must follow the panel: choosing
    // "organize" opens it, and choosing another tool closes it.
    if (id == "organize")
      view->open_organize();
    else
      view->organize = false;
  }
}

Result tool(Ctx& c, std::string_view v) {
  if (std::find(prefs::kToolGroupIds.begin(), prefs::kToolGroupIds.end(), v) == prefs::kToolGroupIds.end())
    return fail(fmt::format("unknown tool {}", v));
  select_tool(c.app, v);
  return ok();
}

// "full" opens the all-tools screen, through the service if there is one. Other values close that
// screen and set the width of the tools list, where any word but "collapsed" means full.
Result tools(Ctx& c, std::string_view v) {
  if (v == "full") {
    if (c.services.expand_all_tools) {
      c.services.expand_all_tools(c.app);
    } else {
      c.app.mode = state::Mode::AllTools;
      c.app.all_tools_screen = true;
      // Remembers which tab was active when the screen was opened.
      c.app.all_tools_return = c.app.active_tab;
    }
    return ok();
  }
  c.app.all_tools_screen = false;
  c.app.tools_full = v != "collapsed";
  return ok();
}

Result left(Ctx& c, std::string_view v) {
  // Any word but "closed" opens the panel.
  c.app.left_open = v != "closed";
  return ok();
}

Result panel(Ctx& c, std::string_view v) {
  if (v == "none") {
    c.app.prefs.docking_right.reset();
    return ok();
  }
  for (std::size_t i = 0; i < prefs::kRightPanels.size(); ++i) {
    // The table's name is lowered but the value is not, so a value with capital letters finds no
    // panel.
    if (quarn_platform::ascii::lower(prefs::kRightPanels[i]) == v) {
      // What is stored is the position in kRightPanels, so reordering that table changes which
      // panel a stored number means.
      c.app.prefs.docking_right = i;
      return ok();
    }
  }
  return fail(fmt::format("unknown panel {}", v));
}

Result quick(Ctx& c, std::string_view v) {
  // The number of custom stamps is passed along so the parser can judge a value that refers to one
  // of them.
  auto chosen = parse_quick_tool(v, c.app.prefs.custom_stamps.size());
  if (!chosen) return fail(chosen.error());
  if (auto* comment = std::get_if<state::tool::Comment>(&*chosen)) {
    // Each group of comment tools remembers its own last choice, so picking a drawing tool does
    // not disturb the markup tool chosen before.
    switch (comment_group(comment->tool)) {
      case CommentGroup::Notes: c.app.notes_tool = comment->tool; break;
      case CommentGroup::Markup: c.app.markup_tool = comment->tool; break;
      case CommentGroup::Drawing: c.app.drawing_tool = comment->tool; break;
    }
  }
  if (auto* fill = std::get_if<state::tool::Fill>(&*chosen)) c.app.fill_tool = fill->name;
  // Moved from last, because the comment and fill pointers above point into it.
  c.app.quick = std::move(*chosen);
  return ok();
}

// Runs a command that decides the dialog itself.
Result run_command(Ctx& c, std::string_view command) {
  // Success below means only that the command was handed over; execute reports nothing back here.
  if (!c.services.execute) return fail(fmt::format("`{}` is not available yet", command));
  c.services.execute(c.app, command);
  return ok();
}

// A dialog carries its detail in one byte, so the enums passed here must keep their values within
// 0 to 255.
template <typename E>
constexpr std::uint8_t payload(E e) {
  return static_cast<std::uint8_t>(e);
}

// Looks at the dialog that is actually showing and does nothing unless it is the background one,
// so it must run after the dialog has been chosen.
void turn_on_backdrop_choice(AppState& app) {
  if (app.dialog && *app.dialog == state::Dialog::of(state::DialogKind::Marks, payload(state::MarkKind::Background)))
    app.replace_backdrop = true;
}

// Simple names are looked up in a table; names that need a starting tab, a command or another step
// follow as separate cases. An unknown name opens the About dialog instead of failing.
Result dialog(Ctx& c, std::string_view v) {
  using K = state::DialogKind;
  // Replaces whatever dialog was showing and clears the backdrop choice left from it. A case that
  // wants the choice on has to turn it on after this call.
  auto open = [&](K kind, std::uint8_t with = 0) {
    c.app.dialog = state::Dialog::of(kind, with);
    c.app.replace_backdrop = false;
  };
  auto props = [&](state::PropsTab tab) { open(K::Properties, payload(tab)); };
  auto marks = [&](state::MarkKind tab) { open(K::Marks, payload(tab)); };
  auto exporting = [&](state::ExportKind kind) { open(K::Export, payload(kind)); };

  // A dialog that opens with no detail, so the byte passed along stays 0.
  struct Plain {
    std::string_view name;
    K kind;
  };
  static constexpr std::array<Plain, 18> kPlain = {{
      {"word-count", K::WordCount},
      {"shortcuts", K::Shortcuts},
      {"split", K::Split},
      {"protect", K::Protect},
      {"page-boxes", K::PageBoxes},
      {"signature", K::Signature},
      {"sign", K::Sign},
      {"certify", K::Sign},
      {"optimize", K::Optimize},
      {"accessibility-options", K::AccessibilityOptions},
      {"recognize-text", K::RecognizeText},
      {"enhance-scan", K::EnhanceScan},
      {"js-console", K::JsConsole},
      {"document-js", K::DocumentJs},
      {"preferences", K::Preferences},
      {"compare-files", K::CompareFiles},
      {"action-wizard", K::ActionWizard},
      {"pdfa", K::PdfA},
  }};
  for (const Plain& p : kPlain) {
    if (p.name == v) {
      open(p.kind);
      return ok();
    }
  }
  if (v == "none") {
    c.app.dialog.reset();
  } else if (v == "properties") {
    props(state::PropsTab::Description);
  } else if (v == "security") {
    props(state::PropsTab::Security);
  } else if (v == "fonts") {
    props(state::PropsTab::Fonts);
  } else if (v == "custom") {
    props(state::PropsTab::Custom);
  } else if (v == "advanced") {
    props(state::PropsTab::Advanced);
  } else if (v == "space-audit") {
    props(state::PropsTab::SpaceAudit);
  } else if (v == "header-footer") {
    marks(state::MarkKind::HeaderFooter);
  } else if (v == "watermark") {
    marks(state::MarkKind::Watermark);
  } else if (v == "background") {
    marks(state::MarkKind::Background);
    turn_on_backdrop_choice(c.app);
  } else if (v == "export-image") {
    exporting(state::ExportKind::Image);
  } else if (v == "export-text") {
    exporting(state::ExportKind::Text);
  } else if (v == "export-all-images") {
    exporting(state::ExportKind::AllImages);
  } else if (v == "number-pages") {
    // The command runs first and the dialog is set after it, so this dialog is the one that stays.
    // If the command can't be run, no dialog is opened.
    if (auto r = run_command(c, "page.number"); !r) return r;
    open(K::NumberPages);
  } else if (v == "page-properties") {
    // The command chooses the dialog here, so none is opened by this function; the backdrop choice
    // goes on only if that turned out to be the background one.
    if (auto r = run_command(c, "page.properties"); !r) return r;
    turn_on_backdrop_choice(c.app);
  } else if (v == "ocr-tables") {
    // This name leads to a tool in the left panel, so an open dialog is closed to make way for it.
    c.app.dialog.reset();
    c.app.left_panel = state::left::Tool{"ocr_tables"};
    c.app.left_open = true;
  } else {
    open(K::About);
  }
  return ok();
}

Result palette(Ctx& c, std::string_view v) {
  // Opens the palette with the value as its search text, which may be empty.
  c.app.palette_open = true;
  c.app.palette_query = std::string(v);
  return ok();
}

// ---- the current view ----

Result page(Ctx& c, std::string_view v) {
  auto n = parse_unsigned(v);
  if (!n) return fail(n.error());
  // Pages are typed from 1 and kept from 0: "5" goes to index 4, while "0" and "1" both mean the
  // first page.
  const std::uint64_t index = *n == 0 ? 0 : *n - 1;
  // Capped before the cast, so a huge number does not wrap round to a small page where size_t is
  // narrower than 64 bits.
  c.view->go_to_page(static_cast<std::size_t>(std::min<std::uint64_t>(index, SIZE_MAX)));
  return ok();
}

// Read as the page view's zoom box reads it.
Result zoom(Ctx& c, std::string_view v) {
  auto factor = prefs::parse_zoom_percent(v);
  if (!factor) return fail("zoom must be a percentage above 0");
  c.view->zoom = *factor;
  return ok();
}

Result find(Ctx& c, std::string_view v) {
  // An existing find state is kept and only its open flag and text are changed; a new one is made
  // the first time.
  if (!c.view->find) c.view->find = ViewState::Find{};
  c.view->find->open = true;
  c.view->find->text = std::string(v);
  // The search does not run here; the flag asks for it.
  c.view->rerun_find = true;
  return ok();
}

Result layout(Ctx& c, std::string_view v) {
  auto display = prefs::parse_display_token(v);
  if (!display) return fail(std::string(prefs::kNoSuchLayout));
  c.view->set_display(*display);
  return ok();
}

Result continuous(Ctx& c, std::string_view v) {
  auto b = parse_on_off(v);
  if (!b) return fail("continuous must be on or off");
  // The view is anchored again only on a real change, so repeating the present value does not
  // disturb it.
  if (c.view->display.continuous != *b) {
    c.view->display.continuous = *b;
    c.view->reanchor();
  }
  return ok();
}

Result cover(Ctx& c, std::string_view v) {
  auto b = parse_on_off(v);
  if (!b) return fail("cover must be on or off");
  // Checked before anything is written. Only turning the cover on needs the two-page view; "off"
  // is accepted in any layout.
  if (*b && !c.view->display.two_page) return fail("switch to two-page view first to show the cover page");
  if (c.view->cover != *b) {
    c.view->cover = *b;
    c.view->reanchor();
  }
  return ok();
}

Result page_gaps(Ctx& c, std::string_view v) {
  auto b = parse_on_off(v);
  if (!b) return fail("page-gaps must be on or off");
  c.view->page_gaps = *b;
  return ok();
}

Result rotate(Ctx& c, std::string_view v) {
  auto n = parse_unsigned(v);
  // Whole quarter turns up to 65535 are taken and brought below 360: "450" gives 90, "360" gives
  // 0, and "45" is refused. The value replaces the rotation and is not added to it.
  if (!n || *n > 65535 || *n % 90 != 0) return fail("rotate: 0, 90, 180 or 270");
  c.view->rotation = static_cast<std::uint16_t>(*n % 360);
  return ok();
}

Result fields(Ctx& c, std::string_view v) {
  // Any word but "off" turns the highlight on.
  c.view->highlight_fields = v != "off";
  return ok();
}

Result notice(Ctx& c, std::string_view v) {
  // The field has the opposite sense to the option: "off" hides the notice and any other word
  // shows it.
  c.view->notice_hidden = v == "off";
  return ok();
}

Result organize(Ctx& c, std::string_view v) {
  if (v == "off")
    c.view->organize = false;
  else
    c.view->open_organize();
  return ok();
}

Result grid_zoom(Ctx& c, std::string_view v) {
  auto factor = percentage_in(v, 50, 300, "grid-zoom must be between 50 and 300");
  if (!factor) return fail(factor.error());
  // Set in the view for now and in the preferences too, unlike thumbnail-zoom, which changes the
  // view alone.
  c.view->organize_zoom = static_cast<float>(*factor);
  c.app.prefs.organize_zoom = static_cast<float>(*factor);
  return ok();
}

Result thumbnail_zoom(Ctx& c, std::string_view v) {
  auto factor = percentage_in(v, 50, 150, "thumbnail-zoom must be between 50 and 150");
  if (!factor) return fail(factor.error());
  // Narrowed to float before the comparison, since the view keeps a float: 70% as a double is not
  // equal to the same value stored as a float, and the thumbnails would restart each time.
  const float f = static_cast<float>(*factor);
  if (c.view->thumbnail_zoom != f) {
    c.view->thumbnail_zoom = f;
    c.view->restart_thumbnails = true;
  }
  return ok();
}

Result select(Ctx& c, std::string_view v) {
  // The caller's own reader comes first when there is one. With either reader, an error leaves the
  // present selection as it was.
  if (c.services.parse_page_selection) {
    auto pages = c.services.parse_page_selection(v, c.view->page_count);
    if (!pages) return fail(pages.error());
    c.view->select_pages(*pages);
    return ok();
  }
  // The page-range field's own reader, with its English message.
  auto pages = page_ranges::parse(v, c.view->page_count);
  if (!pages) return fail(pages.error().message());
  c.view->select_pages(*pages);
  return ok();
}

Result comment(Ctx& c, std::string_view v) {
  auto place = parse_comment_place(v);
  if (!place) return fail(place.error());
  ViewState& view = *c.view;
  // The place holds zero-based numbers and is not checked against the comments that exist. The
  // further selected comments are cleared, so this one is selected alone.
  view.selected_comment = ViewState::CommentRef{place->first, place->second};
  view.more_selected_comments.clear();
  view.comment_selection_changed = true;
  return ok();
}

// The layer option checks its value before the view, so it is not among
// the options that need one.
Result layer(Ctx& c, std::string_view v) {
  // Splits at the last "=", because a layer's name may contain one: "A=B=off" means layer "A=B",
  // switched off.
  const std::size_t eq = v.rfind('=');
  if (eq == std::string_view::npos) return fail("expected NAME=on|off");
  ViewState* view = c.app.current_view();
  if (!view) return fail("`layer` needs an open document");
  if (!c.services.set_layer_visible) return unavailable(c.name);
  const std::string_view layer_name = v.substr(0, eq);
  // Any word but "off" shows the layer, including an empty one.
  const bool visible = v.substr(eq + 1) != "off";
  // The answer has two layers: nothing when no layer has that name, otherwise whether its
  // visibility changed. The content is marked for redrawing only when it did.
  auto changed = c.services.set_layer_visible(*view, layer_name, visible);
  if (!changed) return fail(fmt::format("no layer named {}", layer_name));
  if (*changed) view->content_invalidated = true;
  return ok();
}

// One row of the option table. A true view flag is a promise kept by set_option that c.view is not
// null, so those functions use it unchecked; a function that reads c.view must have the flag set.
struct Option {
  std::string_view name;
  bool view;
  Result (*apply)(Ctx&, std::string_view);
};

// clang-format off
constexpr std::array<Option, 56> kOptions = {{
    {"theme", false, theme},
    {"language", false, language},
    {"ui-scale", false, ui_scale_option},
    {"scroll_speed", false, scroll_speed},
    {"animation_effects", false, animation_effects},
    {"invert_middle_drag", false, true_false_flag},
    {"show_page_edge_shadows", false, true_false_flag},
    {"update_check_at_start", false, true_false_flag},
    {"system-title-bar", false, true_false_flag},
    {"secured-notice", false, true_false_flag},
    {"hide-empty-highlight-hover", false, true_false_flag},
    {"comment-tool-pinned", false, true_false_flag},
    {"flatten-fill-sign", false, true_false_flag},
    {"always-default-view", false, on_off_flag},
    {"default-mode", false, default_mode},
    {"default-layout", false, default_layout},
    {"default-continuous", false, default_continuous},
    {"default-zoom", false, default_zoom},
    {"default-page-gaps", false, on_off_flag},
    {"recent-files", false, recent_files},
    {"combine-view", false, combine_view},
    {"combine-zoom", false, combine_zoom},
    {"hotbar-size", false, hotbar_size},
    {"hotbar-side", false, hotbar_side},
    {"hotbar-full-side", false, hotbar_full_side},
    {"hotbar-tools", false, hotbar_tools},
    {"tools-side", false, tools_side},
    {"rail-side", false, rail_side},
    {"author", false, author},
    {"date-format", false, date_format},
    {"date-language", false, date_language},
    {"mode", false, mode},
    {"home", false, home},
    {"tool", false, tool},
    {"tools", false, tools},
    {"left", false, left},
    {"panel", false, panel},
    {"quick", false, quick},
    {"dialog", false, dialog},
    {"palette", false, palette},
    {"page", true, page},
    {"zoom", true, zoom},
    {"find", true, find},
    {"layout", true, layout},
    {"continuous", true, continuous},
    {"cover", true, cover},
    {"page-gaps", true, page_gaps},
    {"rotate", true, rotate},
    {"fields", true, fields},
    {"notice", true, notice},
    {"organize", true, organize},
    {"grid-zoom", true, grid_zoom},
    {"thumbnail-zoom", true, thumbnail_zoom},
    {"select", true, select},
    {"comment", true, comment},
    {"layer", false, layer},
}};
// clang-format on

constexpr std::array<std::string_view, kOptions.size()> names_of() {
  // Filled while compiling, so the names have one source and stay in the table's order.
  std::array<std::string_view, kOptions.size()> out{};
  for (std::size_t i = 0; i < kOptions.size(); ++i) out[i] = kOptions[i].name;
  return out;
}
constexpr auto kNames = names_of();

// Names match exactly, and some use underscores while others use hyphens: "scroll_speed" is found
// and "scroll-speed" is not.
const Option* lookup(std::string_view name) {
  for (const Option& o : kOptions)
    if (o.name == name) return &o;
  return nullptr;
}

}  // namespace

// The name is checked first, then the need for a document, then the value. An unknown name or a
// missing view therefore fails before any option code runs.
std::expected<void, std::string> set_option(AppState& app, const Services& services, std::string_view name,
                                            std::string_view value) {
  const Option* option = lookup(name);
  if (!option) return fail(fmt::format("unknown option {}", name));
  ViewState* view = app.current_view();
  if (option->view && !view) return fail(fmt::format("`{}` needs an open document", name));
  Ctx ctx{app, services, view, name};
  return option->apply(ctx, value);
}

// The span stays valid for the whole run, as it points to a constant array of string literals.
std::span<const std::string_view> option_names() { return kNames; }

bool is_option(std::string_view name) { return lookup(name) != nullptr; }

// False for an unknown name, and also for "layer", which looks for its view itself after checking
// its value.
bool needs_view(std::string_view name) {
  const Option* o = lookup(name);
  return o && o->view;
}

}  // namespace quarn_desktop::options
