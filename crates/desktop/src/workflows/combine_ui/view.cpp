#include "quarn_desktop/workflows/combine_ui/view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "widgets/slider.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/i18n/sizes.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/workflows/combine_ui/card.hpp"
#include "quarn_desktop/workflows/combine_ui/grid.hpp"
#include "weft_ui/dnd.hpp"
#include "weft_ui/table.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/layer.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::workflows::combine_ui::view {

namespace tk = weft_ui::tk;
namespace table = weft_ui::table;

namespace {

constexpr tk::Color32 kErrorRed = tk::Color32::rgb(215, 55, 63);
constexpr tk::Color32 kWarningOrange = tk::Color32::rgb(230, 134, 25);
constexpr float kLeadWidth = 18;
constexpr std::size_t kSkipListed = 8;

const tk::FontId kBody = tk::FontId::proportional(13);

// What a row's grip carries while it is dragged: where the row was, on
// which list.
struct RowDrag {
  std::size_t from = 0;
  std::uint64_t revision = 0;
};

// What the frame's widgets asked for, carried out once it is drawn.
struct Asks {
  std::optional<RowAction> action;
  bool combine = false;
  bool edit_began = false;
  bool text_changed = false;
  bool pick_files = false;
  std::optional<bool> folder;  // with subfolders
  std::optional<std::vector<std::size_t>> open_documents;  // document tab positions
  std::optional<std::string> command;
  std::optional<bool> grid_view;
};

std::string heading_of(SortKey key) {
  switch (key) {
    case SortKey::Name: return i18n::t("File name");
    case SortKey::Pages: return i18n::t("Pages");
    case SortKey::Size: return i18n::t("Size");
    case SortKey::Modified: return i18n::t("Modified");
    case SortKey::Warnings: return i18n::t("Warnings");
  }
  return {};
}

// A toolbar button that says why it can't act while disabled.
tk::Response tool(tk::Ui& ui, bool enabled, std::string_view icon, std::string_view hint,
                  std::string_view disabled_reason) {
  tk::Response r;
  ui.scope([&](tk::Ui& inner) {
    inner.set_enabled(enabled);
    r = widgets::icons::button(inner, icon, 30, false, hint);
    if (!enabled) widgets::hover_text_always(inner, r, disabled_reason);
  });
  return r;
}

// The page checks of every entry, in list order.
std::vector<files::RangeCheck> page_checks(Workflow& wf) {
  std::vector<files::RangeCheck> out;
  out.reserve(wf.files.size());
  for (auto& f : wf.files) out.push_back(f.checked_range());
  return out;
}

std::vector<std::string> entry_warnings(const CombineFile& f, bool duplicate,
                                        const quarn_engine::session::FieldRenames& renames) {
  std::vector<std::string> out = f.warnings;
  if (duplicate) out.push_back(i18n::t("Added more than once"));
  if (!renames.empty()) {
    std::string list;
    for (std::size_t i = 0; i < renames.size() && i < 3; ++i)
      list += (i ? ", " : "") + renames[i].first + " \u2192 " + renames[i].second;
    out.push_back(i18n::fmt(i18n::trn(i18n::current(), renames.size(),
                                      "{n} field name collides with earlier files and will be renamed: {list}",
                                      "{n} field names collide with earlier files and will be renamed: {list}"),
                            {{"list", list}}));
  }
  return out;
}

// Takes the presses of `key` made with Ctrl held, Shift or Alt held or
// not; how many there were.
int take_with_ctrl(tk::InputState& in, tk::Key key) {
  int n = 0;
  in.remove_if([&](const tk::Event& e) {
    const auto* k = std::get_if<tk::event::Key>(&e);
    if (!k || !k->pressed || k->key != key || !(k->modifiers.ctrl || k->modifiers.command || k->modifiers.mac_cmd))
      return false;
    ++n;
    return true;
  });
  return n;
}

void keyboard(tk::Context& ctx, Workflow& wf, const Settings& settings, Asks& asks) {
  if (wf.files.empty() || wf.tab.skip_prompt || wf.tab.unlock || wf.tab.preview || ctx.wants_keyboard_input() ||
      !ctx.open_popups().empty() || dialogs::modal_layer_on_top(ctx))
    return;
  tk::InputState& in = ctx.input();
  // The page size: all four presses are taken, whichever acts.
  if (settings.grid) {
    const bool plus = take_with_ctrl(in, tk::Key::Plus) > 0;
    const bool equals = take_with_ctrl(in, tk::Key::Equals) > 0;
    const bool minus = take_with_ctrl(in, tk::Key::Minus) > 0;
    const bool reset = take_with_ctrl(in, tk::Key::Num0) > 0;
    wf.tab.zoom_request = combine_grid::zoom_keys(combine_grid::page_size(settings.zoom), plus || equals, minus, reset,
                                                  wf.tab.zoom_request);
  }
  // The arrows belong to the page-size slider while it has the keyboard.
  if (settings.grid && wf.tab.zoom_slider_id && ctx.has_focus(tk::Id::from_raw(*wf.tab.zoom_slider_id))) return;
  const bool chosen = !wf.tab.selection.empty();
  const std::size_t row = settings.grid ? std::max<std::size_t>(1, wf.tab.grid_columns) : 1;
  // A key asked for with some modifiers is also taken with Shift or Alt
  // held besides (so Alt+Up with nothing chosen still moves the cursor);
  // Ctrl must match. Hence the Shift variants are asked for first.
  auto take = [&](tk::Modifiers mods, tk::Key key) {
    const bool want_ctrl = mods.ctrl || mods.command || mods.mac_cmd;
    int n = 0;
    in.remove_if([&](const tk::Event& e) {
      const auto* k = std::get_if<tk::event::Key>(&e);
      if (!k || !k->pressed || k->key != key) return false;
      const tk::Modifiers& held = k->modifiers;
      if ((held.ctrl || held.command || held.mac_cmd) != want_ctrl || (mods.shift && !held.shift) ||
          (mods.alt && !held.alt))
        return false;
      ++n;
      return true;
    });
    return n > 0;
  };
  tk::Modifiers ctrl;
  ctrl.ctrl = ctrl.command = true;
  tk::Modifiers alt;
  alt.alt = true;
  tk::Modifiers shift;
  shift.shift = true;
  // Space previews while the keyboard is on no widget or on the grid's
  // focused card, whose own Space would otherwise select it. A widget no
  // longer drawn (the closed preview's button) holds it no more.
  const auto focus = ctx.focused();
  const bool space_free = !focus || !ctx.widget(*focus) ||
                          (wf.tab.focused_card_id != 0 && focus->value() == wf.tab.focused_card_id);
  if (take(ctrl, tk::Key::A)) asks.action = action::SelectAll{};
  else if ((chosen || !wf.tab.marked.empty()) && space_free && take({}, tk::Key::Space))
    asks.action = action::PreviewFocused{};
  // Alt+Up and Alt+Down move the chosen files, or with none the marked pages.
  else if ((chosen || !wf.tab.marked.empty()) && take(alt, tk::Key::ArrowUp)) asks.action = action::MoveUp{};
  else if ((chosen || !wf.tab.marked.empty()) && take(alt, tk::Key::ArrowDown)) asks.action = action::MoveDown{};
  // With only page cards marked, Delete takes those pages instead.
  else if ((chosen || !wf.tab.marked.empty()) && (take({}, tk::Key::Delete) || take({}, tk::Key::Backspace)))
    asks.action = action::RemoveSelected{};
  // Up and Down go a row: one entry in the list, a grid row of cards.
  else if (take(shift, tk::Key::ArrowUp)) asks.action = action::Step{row, false, true};
  else if (take({}, tk::Key::ArrowUp)) asks.action = action::Step{row, false, false};
  else if (take(shift, tk::Key::ArrowDown)) asks.action = action::Step{row, true, true};
  else if (take({}, tk::Key::ArrowDown)) asks.action = action::Step{row, true, false};
  // Left and Right go one card; the list leaves them to others.
  else if (settings.grid && take(shift, tk::Key::ArrowLeft)) asks.action = action::Step{1, false, true};
  else if (settings.grid && take({}, tk::Key::ArrowLeft)) asks.action = action::Step{1, false, false};
  else if (settings.grid && take(shift, tk::Key::ArrowRight)) asks.action = action::Step{1, true, true};
  else if (settings.grid && take({}, tk::Key::ArrowRight)) asks.action = action::Step{1, true, false};
}

// What the toolbar's remove button takes: the marked pages first, else
// the selected files.
std::string remove_label(const Workflow& wf) {
  const std::size_t marks = wf.tab.marked.size();
  if (marks == 1) return i18n::t("Remove page");
  if (marks > 1) return i18n::trn(i18n::current(), marks, "Remove {n} page", "Remove {n} pages");
  const std::size_t chosen = wf.tab.selection.size();
  if (chosen == 1)
    for (const auto& f : wf.files)
      if (wf.tab.selection.contains(f.entry_id))
        return i18n::fmt(i18n::t("Remove {name}"), {{"name", f.name}});
  if (chosen > 1) return i18n::trn(i18n::current(), chosen, "Remove {n} file", "Remove {n} files");
  return i18n::t("Remove");
}

void header(tk::Ui& ui, const std::optional<std::string>& readiness, Asks& asks) {
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  const tk::Rect row = ui.allocate_space({ui.available_size().x, 40});
  widgets::paint_left(ui, {row.min.x, row.center().y}, i18n::t("Combine files"),
                      tk::FontId{20, tk::FontFamily::named("semibold")}, tokens.text, row.width() / 2);
  // The pill is 30 points high, centred on the row's middle.
  constexpr float kPillHeight = 30;
  tk::Ui right = ui.child(tk::Rect::from_min_max({row.center().x, row.center().y - kPillHeight / 2},
                                                 {row.max.x, row.center().y + kPillHeight / 2}));
  right.right_to_left([&](tk::Ui& line) {
    line.scope([&](tk::Ui& s) {
      s.set_enabled(!readiness);
      tk::Response r = widgets::icon_pill(s, "files", i18n::t("Combine"), true);
      // A disabled pill is never hovered: the pointer over it is enough.
      if (readiness) widgets::hover_text_always(s, r, *readiness);
      if (r.clicked && !readiness) asks.combine = true;
    });
  });
}

// Lays the toolbar out left to right and wraps it onto further rows at
// its group breaks: a group that would not fit in what is left of the row
// starts the next row, with no divider; one that fits is set off from the
// group before by a thin vertical line.
class ToolbarRows {
 public:
  explicit ToolbarRows(tk::Ui& row)
      : row_(row), left_(row.cursor().x), right_(row.max_rect().max.x), top_(row.cursor().y) {}

  // What is left between the current position and the row's right edge.
  float room() const { return right_ - row_.cursor().x; }

  void new_row() {
    top_ = row_.min_rect().max.y + row_.spacing().item_spacing.y;
    row_.set_cursor({left_, top_});
  }

  void group_break(float threshold) {
    if (room() < threshold) {
      new_row();
      return;
    }
    row_.add_space(4);
    const float x = row_.cursor().x + 0.5f;
    row_.painter().line_segment({x, top_ + 4}, {x, top_ + 26},
                                tk::Stroke{1, theme::Tokens::get(row_.ctx()).divider});
    row_.add_space(1 + 6);
  }

 private:
  tk::Ui& row_;
  float left_, right_, top_;
};

}  // namespace

// One entry of a toolbar or card menu: a 15-point icon in the menu's text
// colour, then the text, announced as a menu item.
tk::Response icon_entry(tk::Ui& menu, std::string_view icon, const std::string& text) {
  const theme::Tokens tokens = theme::Tokens::get(menu.ctx());
  auto galley = menu.ctx().fonts().layout(tk::LayoutJob::simple(text, tk::TextFormat{kBody, tokens.text}));
  const float width = std::max(menu.available_size().x, galley->size().x + 46);
  tk::Response r = menu.allocate_exact({width, 28}, tk::Sense::clicks(), menu.id().with("add-entry").with(text));
  tk::AccessNode& node = menu.ctx().access().node(r.id);
  node.role = tk::Role::MenuItem;
  node.label = text;
  if (r.hovered || r.has_focus) menu.painter().rect_filled(r.rect, 4, tokens.hover);
  widgets::icons::paint(menu, tk::Rect::from_min_size({r.rect.min.x + 8, r.rect.center().y - 7.5f}, {15, 15}), icon,
                        15, tokens.text);
  menu.painter().galley({r.rect.min.x + 31, r.rect.center().y - galley->size().y * 0.5f}, *galley);
  return r;
}

namespace {

// The add button: one pill whose main part opens the file picker at once
// and whose arrow opens a menu of the other ways to add files.
void add_menu(tk::Ui& ui, Asks& asks) {
  tk::Context& ctx = ui.ctx();
  const theme::Tokens tokens = theme::Tokens::get(ctx);
  const std::string label = i18n::t("Add files\u2026");
  const std::string more = i18n::t("More ways to add files");
  auto galley = ctx.fonts().layout(
      tk::LayoutJob::simple(label, tk::TextFormat{{12.5f, tk::FontFamily::named("medium")}, tokens.text}));
  const tk::Rect whole = ui.allocate_space({galley->size().x + 74, 30});
  const tk::Rect main_part = tk::Rect::from_min_max(whole.min, {whole.max.x - 28, whole.max.y});
  const tk::Rect arrow_part = tk::Rect::from_min_max({whole.max.x - 28, whole.min.y}, whole.max);
  auto part = [&](tk::Rect rect, std::string_view key, const std::string& name) {
    tk::Response r = ui.interact(rect, ui.id().with(key).with(label), tk::Sense::clicks());
    tk::AccessNode& node = ctx.access().node(r.id);
    node.role = tk::Role::Button;
    node.label = name;
    if (r.hovered) ctx.set_cursor(tk::CursorIcon::PointingHand);
    widgets::hover_text(ui, r, name);
    return r;
  };
  const tk::Response main = part(main_part, "split-pill", label);
  const tk::Response arrow = part(arrow_part, "split-pill-more", more);
  const tk::Painter painter = ui.painter();
  painter.rect_filled(whole, 15, tokens.surface);
  // Each part's hover and press wash, rounded on its outer corners only:
  // a rounded pill clipped to the part.
  auto wash = [&](const tk::Response& r, tk::Rect rect) {
    const auto [hover, press] = theme::Press::track(ui, r);
    if (hover <= 0 && press <= 0) return press;
    const tk::Color32 colour = theme::blend(tokens.hover, tokens.pressed, press).scaled(std::max(hover, press));
    painter.with_clip(rect.intersect(painter.clip_rect())).rect_filled(whole.shrink(1.2f), 13.8f, colour);
    return press;
  };
  const float pressed = wash(main, main_part);
  wash(arrow, arrow_part);
  painter.rect_stroke(whole.shrink(0.5f), 14.5f, {1, tokens.border});
  const float x = arrow_part.min.x + 0.5f;
  painter.line_segment({x, whole.min.y + 7}, {x, whole.max.y - 7}, tk::Stroke{1, tokens.text_muted});
  const float sink = std::min(pressed, 1.0f);
  widgets::icons::paint(ui, tk::Rect::from_min_size({whole.min.x + 12, whole.min.y + 7 + sink}, {16, 16}), "plus", 15,
                        tokens.text);
  painter.galley({whole.min.x + 34, whole.center().y + sink - galley->size().y * 0.5f}, *galley);
  widgets::icons::paint(ui, tk::Rect::from_min_size(arrow_part.center() - tk::Vec2{7, 7}, {14, 14}), "chevron-down", 13,
                        tokens.text);
  if (main.clicked) asks.pick_files = true;

  tk::Popup popup;
  popup.id = arrow.id.with("menu");
  popup.anchor = arrow.rect;
  popup.min_width = 220;
  if (arrow.clicked) ctx.toggle_popup(popup.id);
  popup.show(ctx, [&](tk::Ui& m) {
    m.set_min_width(220);
    bool chosen = false;
    if (icon_entry(m, "file-plus", label).clicked) {
      asks.pick_files = true;
      chosen = true;
    }
    const tk::Response folder = icon_entry(m, "folder", i18n::t("Add folder\u2026"));
    widgets::hover_text(m, folder, i18n::t("Every PDF, image and text file in the folder"));
    if (folder.clicked) {
      asks.folder = false;
      chosen = true;
    }
    const tk::Response tree = icon_entry(m, "folder-open", i18n::t("Add folder and subfolders\u2026"));
    widgets::hover_text(m, tree, i18n::t("Every PDF, image and text file in the folder and the folders inside it"));
    if (tree.clicked) {
      asks.folder = true;
      chosen = true;
    }
    if (chosen) ctx.close_popup(popup.id);
  });
}

// The pill that stages open documents: a menu of the labelled document
// tabs, with every one of them at the top when there are two or more.
void open_documents_menu(tk::Ui& ui, CombineHost& host, Asks& asks) {
  tk::Context& ctx = ui.ctx();
  std::vector<std::pair<std::size_t, std::string>> listed;
  const std::vector<std::optional<std::string>> labels = host.document_tab_labels();
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (labels[i]) listed.emplace_back(i, *labels[i]);
  tk::Response pill;
  ui.scope([&](tk::Ui& s) {
    s.set_enabled(!listed.empty());
    pill = widgets::icon_pill(s, "file-plus", i18n::t("Add open documents"), false);
    if (listed.empty()) widgets::hover_text_always(s, pill, i18n::t("No documents are open"));
  });
  tk::Popup popup;
  popup.id = pill.id.with("menu");
  popup.anchor = pill.rect;
  if (pill.clicked && !listed.empty()) ctx.toggle_popup(popup.id);
  popup.show(ctx, [&](tk::Ui& m) {
    m.set_min_width(std::max(pill.rect.width(), 180.0f));
    std::optional<std::vector<std::size_t>> chosen;
    if (listed.size() >= 2 && widgets::menu_entry(m, i18n::t("All open documents")).clicked) {
      chosen.emplace();
      for (const auto& entry : listed) chosen->push_back(entry.first);
    }
    for (const auto& [position, label] : listed)
      if (widgets::menu_entry(m, label).clicked) chosen = std::vector<std::size_t>{position};
    if (chosen) {
      asks.open_documents = std::move(chosen);
      ctx.close_popup(popup.id);
    }
  });
}

void toolbar(tk::Ui& ui, Workflow& wf, CombineHost& host, const Settings& settings, Asks& asks) {
  const bool chosen = !wf.tab.selection.empty();
  const std::string select_first = i18n::t("Select a file first");
  ui.horizontal([&](tk::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 6;
    ToolbarRows rows(row);
    add_menu(row, asks);
    open_documents_menu(row, host, asks);
    rows.group_break(148);
    // A selected file can go up when an unselected one stands before it,
    // and down when one stands after it.
    bool unselected_before = false, can_go_up = false, selected_before = false, can_go_down = false;
    for (const CombineFile& f : wf.files) {
      const bool selected = wf.tab.selection.contains(f.entry_id);
      if (selected && unselected_before) can_go_up = true;
      if (!selected && selected_before) can_go_down = true;
      (selected ? selected_before : unselected_before) = true;
    }
    if (tool(row, can_go_up, "chevron-up", i18n::t("Move up"), select_first).clicked) asks.action = action::MoveUp{};
    if (tool(row, can_go_down, "chevron-down", i18n::t("Move down"), select_first).clicked)
      asks.action = action::MoveDown{};
    if (tool(row, chosen || !wf.tab.marked.empty(), "trash-2", remove_label(wf), select_first).clicked)
      asks.action = action::RemoveSelected{};
    const bool locked_chosen = std::any_of(wf.files.begin(), wf.files.end(), [&](const CombineFile& f) {
      return f.locked() && wf.tab.selection.contains(f.entry_id);
    });
    if (const tk::Response unlock = tool(row, locked_chosen, "lock-open", i18n::t("Unlock\u2026"),
                                         i18n::t("Select a password-protected file first"));
        unlock.clicked) {
      const tk::Rect at = unlock.rect;
      asks.action = action::Unlock{{at.min.x, at.max.y + 6}, std::nullopt};
    }
    rows.group_break(76);
    if (tool(row, !wf.tab.undo.empty(), "undo-2", i18n::t("Undo"), i18n::t("Nothing to undo")).clicked)
      asks.command = "edit.undo";
    if (tool(row, !wf.tab.redo.empty(), "redo-2", i18n::t("Redo"), i18n::t("Nothing to redo")).clicked)
      asks.command = "edit.redo";
    rows.group_break(76);
    if (widgets::icons::button(row, "layout-grid", 30, settings.grid, i18n::t("Grid view")).clicked)
      asks.grid_view = true;
    if (widgets::icons::button(row, "list", 30, !settings.grid, i18n::t("List view")).clicked)
      asks.grid_view = false;
    if (wf.tab.selection.size() > 1) {
      row.add_space(6);
      const theme::Tokens tokens = theme::Tokens::get(row.ctx());
      const std::string count =
          i18n::fmt(i18n::t("{n} selected"), {{"n", std::to_string(wf.tab.selection.size())}});
      const float width = widgets::text_width(row.ctx(), count, kBody);
      const tk::Response at = row.allocate_exact({width, 30}, tk::Sense::hover(), row.id().with("selected-count"));
      tk::AccessNode& node = row.ctx().access().node(at.id);
      node.role = tk::Role::Label;
      node.label = count;
      widgets::paint_left(row, {at.rect.min.x, at.rect.center().y}, count, kBody, tokens.text_muted, width + 1);
    }
    if (settings.grid && !wf.files.empty()) {
      rows.group_break(76);
      const bool some_collapsed = std::any_of(wf.files.begin(), wf.files.end(), [&](CombineFile& f) {
        return !wf.tab.expanded.contains(f.entry_id) && can_expand(f);
      });
      row.scope([&](tk::Ui& s) {
        s.set_enabled(some_collapsed);
        if (widgets::icons::button(s, "maximize-2", 30, false, i18n::t("Expand all")).clicked && some_collapsed)
          asks.action = action::ExpandAll{true};
      });
      row.scope([&](tk::Ui& s) {
        s.set_enabled(!wf.tab.expanded.empty());
        if (widgets::icons::button(s, "minimize-2", 30, false, i18n::t("Collapse all")).clicked &&
            !wf.tab.expanded.empty())
          asks.action = action::ExpandAll{false};
      });
      // The page-size controls stand at the right end of the row, or of a
      // row of their own when they need more than is left.
      const float gap = row.spacing().item_spacing.x;
      if (rows.room() < 4 * gap + 208) rows.new_row();
      const float width = zoom_controls_width(gap);
      row.add_space(std::max(0.0f, rows.room() - width));
      zoom_controls(row, settings.zoom, wf.tab.zoom_request, wf.tab.zoom_slider_id);
    }
  });
}

// What the work area shows while nothing is staged: an icon, a heading, how
// files come in, and the picker and folder buttons, centred.
void empty_state(tk::Ui& ui, bool files_hovered, Asks& asks) {
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  const auto to_32nd = [](float v) { return std::round(v * 32) / 32; };
  const float width = ui.available_size().x;
  ui.add_space(to_32nd(std::max(ui.available_size().y / 2 - 70, 16.0f)));
  const auto centred = [&](float w) { return ui.cursor().x + to_32nd(std::max((width - w) / 2, 0.0f)); };
  {
    const tk::Rect box = ui.allocate_space({width, 40});
    widgets::icons::paint(ui, tk::Rect::from_min_size({centred(40), box.min.y}, {40, 40}), "files", 40,
                          files_hovered ? tokens.accent : tokens.text_faint);
  }
  ui.add_space(10);
  const tk::FontId heading{15, tk::FontFamily::named("medium")};
  const std::string title = i18n::t("Add the files to combine");
  const std::string line = i18n::t("Drop PDFs, images, text files or folders here, or choose them.");
  auto centred_line = [&](const std::string& text, const tk::FontId& font, tk::Color32 colour) {
    const float w = std::min(widgets::text_width(ui.ctx(), text, font), width);
    const tk::Response r =
        ui.allocate_exact({width, font.size + 6}, tk::Sense::hover(), ui.id().with("combine-empty").with(text));
    tk::AccessNode& node = ui.ctx().access().node(r.id);
    node.role = tk::Role::Label;
    node.label = text;
    widgets::paint_left(ui, {centred(w), r.rect.center().y}, text, font, colour, width);
  };
  centred_line(title, heading, tokens.text);
  ui.add_space(4);
  centred_line(line, kBody, tokens.text_faint);
  ui.add_space(12);
  const tk::FontId medium{12.5f, tk::FontFamily::named("medium")};
  const std::string files = i18n::t("Add files\u2026");
  const std::string folder = i18n::t("Add folder\u2026");
  const float row_width = widgets::text_width(ui.ctx(), files, medium) + 26 + 8 +
                          widgets::text_width(ui.ctx(), folder, medium) + 46;
  const float indent = to_32nd(std::max((width - row_width) / 2, 0.0f));
  ui.horizontal([&](tk::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 8;
    row.add_space(indent);
    if (widgets::pill_button_marked(row, files, true, false).clicked) asks.pick_files = true;
    if (widgets::icon_pill(row, "folder", folder, false).clicked) asks.folder = false;
  });
}

// `lasting` names the table whatever widget generation draws it: a row's
// widgets go by it and the entry, so a drag, or a page-range field being
// typed in, follows its entry when the list is reordered or the widget
// starts over under it.
void row_cells(table::RowCells& rc, tk::Id lasting, Workflow& wf, const std::vector<SortKey>& order,
               const std::vector<files::RangeCheck>& checks, const std::vector<bool>& duplicates,
               const std::vector<quarn_engine::session::FieldRenames>& renames, Asks& asks) {
  const std::size_t p = rc.row;
  if (p >= wf.files.size()) return;
  CombineFile& f = wf.files[p];
  tk::Ui& ui = rc.ui;
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  const bool selected = wf.tab.selection.contains(f.entry_id);
  const tk::Id row_id = lasting.with("combine-row").with(f.entry_id);
  tk::Response row = ui.interact(rc.rect, row_id, tk::Sense::clicks());
  {
    tk::AccessNode& node = ui.ctx().access().node(row_id);
    node.role = tk::Role::ListBoxOption;
    node.label = f.name;
    node.selected = selected;
  }
  if (selected) ui.painter().rect_filled(rc.rect, 0, tokens.selection);
  else if (row.hovered) ui.painter().rect_filled(rc.rect, 0, tokens.hover);
  if (row.clicked) {
    const tk::Modifiers mods = ui.ctx().input().modifiers;
    asks.action = action::Select{.alt = mods.alt, .ctrl = mods.ctrl, .shift = mods.shift,
                                 .mac_command = mods.mac_cmd, .command = mods.command, .position = p};
  }
  // A locked entry's row offers to unlock it; other rows have no menu.
  if (f.locked()) {
    tk::Context& ctx = ui.ctx();
    tk::Popup menu;
    menu.id = row_id.with("combine-row-menu");
    const tk::Id anchor = menu.id.with("anchor");
    const auto pointer = ctx.input().pointer_pos;
    if (row.secondary_clicked && pointer) {
      ctx.memory().insert(anchor, *pointer);
      ctx.open_popup(menu.id);
    }
    if (auto at = ctx.memory().read<tk::Vec2>(anchor)) menu.anchor = tk::Rect::from_min_size(*at, {0, 0});
    menu.close = tk::PopupClose::CloseOnClickOutside;
    menu.show(ctx, [&](tk::Ui& body) {
      if (icon_entry(body, "lock-open", i18n::t("Unlock\u2026")).clicked) {
        asks.action = action::Unlock{{rc.rect.min.x, rc.rect.max.y}, p};
        ctx.close_popup(menu.id);
      }
    });
  }
  // The grip drags the row, and the selection with it when it is selected.
  {
    const tk::Id grip_id = row_id.with("combine-drag");
    tk::Response grip = ui.interact(rc.cells[0], grip_id, tk::Sense::drags());
    tk::AccessNode& node = ui.ctx().access().node(grip_id);
    node.role = tk::Role::Button;
    node.label = i18n::fmt(i18n::t("Drag {name}"), {{"name", f.name}});
    // Six dots in two columns; darker while the pointer rests on them or
    // while any row is dragged.
    {
      const tk::Vec2 c = rc.cells[0].center();
      const tk::Rect box = tk::Rect::from_min_size({c.x - 6, c.y - 9}, {12, 18});
      const bool strong = (ui.ctx().input().pointer_pos && box.contains(*ui.ctx().input().pointer_pos)) ||
                          weft_ui::dnd::payload<RowDrag>(ui.ctx()) != nullptr;
      for (float dx : {-2.5f, 2.5f})
        for (float dy : {-5.0f, 0.0f, 5.0f})
          ui.painter().circle_filled({c.x + dx, c.y + dy}, 1.4f, strong ? tokens.text_muted : tokens.text_faint);
    }
    if (grip.hovered && !grip.dragged) {
      ui.ctx().set_cursor(tk::CursorIcon::Grab);
      widgets::hover_text(ui, grip, i18n::t("Drag to reorder"));
    }
    // The payload says where the dragged entry is now: it is renewed in
    // every frame of the drag, so a list reordered under the drag is
    // followed. Its revision tells a payload whose entry is no longer
    // drawn (it was removed, or the list changed after its last renewal):
    // such a drop must move nothing rather than the entry that took its
    // place.
    if (grip.drag_started || (grip.dragged && weft_ui::dnd::payload<RowDrag>(ui.ctx())))
      weft_ui::dnd::set_payload(ui.ctx(), RowDrag{p, wf.tab.revision});
    if (grip.dragged) ui.ctx().set_cursor(tk::CursorIcon::Grabbing);
    const auto pointer = ui.ctx().input().pointer_pos;
    if (const RowDrag* drag = weft_ui::dnd::payload<RowDrag>(ui.ctx());
        drag && pointer && rc.rect.contains(*pointer) && drag->from != p) {
      const float y = drag->from < p ? rc.rect.max.y - 1 : rc.rect.min.y + 1;
      ui.painter().line_segment({rc.rect.min.x, y}, {rc.rect.max.x, y}, tk::Stroke{2, tokens.accent});
      if (auto dropped = weft_ui::dnd::take_on_release<RowDrag>(ui.ctx()))
        asks.action = action::DragRows{dropped->from, p, dropped->revision};
    }
  }
  const float mid = rc.rect.center().y;
  const files::RangeCheck check = p < checks.size() ? checks[p] : f.checked_range();
  const auto warnings = entry_warnings(f, p < duplicates.size() && duplicates[p],
                                       p < renames.size() ? renames[p] : quarn_engine::session::FieldRenames{});
  for (std::size_t i = 0; i < order.size(); ++i) {
    const tk::Rect cell = rc.cells[i + 1].shrink(0).intersect(ui.clip_rect());
    const float width = rc.cells[i + 1].width() - 12;
    tk::Ui cell_ui = ui.child_with_id(rc.cells[i + 1], row_id.with(static_cast<std::uint64_t>(i)));
    cell_ui.set_clip_rect(cell);
    const float x = rc.cells[i + 1].min.x + 6;
    switch (order[i]) {
      case SortKey::Name: {
        widgets::icons::paint(cell_ui, tk::Rect::from_min_size({x, mid - 8}, {16, 16}), "file-text", 16, tokens.icon);
        widgets::row_text(cell_ui, x + 22, mid, f.name, kBody, tokens.text, width - 22);
        // A name cut short shows whole on hover.
        if (widgets::text_width(cell_ui.ctx(), f.name, kBody) > width - 22) {
          const tk::Rect name_rect = tk::Rect::from_min_max({x + 22, rc.rect.min.y}, {x + width, rc.rect.max.y});
          widgets::hover_text(cell_ui, cell_ui.interact(name_rect, row_id.with("combine-name"), tk::Sense::hover()),
                              f.name);
        }
        break;
      }
      case SortKey::Pages: {
        cell_ui.horizontal([&](tk::Ui& line) {
          line.set_cursor({x, mid - 15});
          line.scope([&](tk::Ui& s) {
            s.set_enabled(!f.problem);
            // This field's own frame: quiet at rest, darker under the
            // pointer, the accent while it has the keyboard; 30 high.
            tk::Visuals& look = s.style_mut().visuals;
            look.widgets.inactive.bg_stroke = tk::Stroke{1, tokens.border};
            look.widgets.hovered.bg_stroke = tk::Stroke{1, tokens.text_muted};
            look.selection_stroke = tk::Stroke{1.5f, tokens.accent};
            look.widgets.inactive.rounding = look.widgets.hovered.rounding = 4;
            s.style_mut().spacing.interact_size.y = std::max(s.style_mut().spacing.interact_size.y, 30.0f);
            const std::string before = f.range;
            auto out = tk::TextEdit::single_line(f.range)
                           .id(row_id.with("combine-range"))
                           .hint_text(i18n::t("All pages"))
                           .desired_width(std::min(88.0f, std::max(30.0f, width - 60)))
                           .label(i18n::fmt(i18n::t("Pages of {name}"), {{"name", f.name}}))
                           .show(s);
            if (out.response.gained_focus) {
              asks.edit_began = true;
              // Focusing a row's field selects that row alone.
              asks.action = action::Select{.position = p};
            }
            if (f.range != before) asks.text_changed = true;
            // Over the field's own frame, inside its rectangle: whether the
            // text checks out shows at a glance.
            const bool valid = std::holds_alternative<std::pair<std::uint64_t, std::size_t>>(check);
            const tk::Stroke outline = valid ? tk::Stroke{1, tokens.border} : tk::Stroke{1.5f, kErrorRed};
            s.painter().rect_stroke(out.response.rect.shrink(outline.width / 2), 4, outline);
            const std::string tip =
                std::holds_alternative<std::string>(check)
                    ? std::get<std::string>(check)
                    : i18n::fmt(i18n::t("Pages of {name} to combine, e.g. 1-3, 6"), {{"name", f.name}});
            widgets::hover_text(s, out.response, tip);
          });
        });
        // The colour follows the check alone, "\u2014" of an entry that can't
        // be read included.
        const bool ok = std::holds_alternative<std::pair<std::uint64_t, std::size_t>>(check);
        widgets::row_text(cell_ui, x + std::min(88.0f, std::max(30.0f, width - 60)) + 6, mid, pages_label(f), kBody,
                          ok ? tokens.text_faint : kErrorRed, 60);
        break;
      }
      case SortKey::Size:
        widgets::row_text(cell_ui, x, mid, size_text(f.size()), kBody, tokens.text_muted, width);
        break;
      case SortKey::Modified:
        widgets::row_text(cell_ui, x, mid, f.modified ? parts::ago(*f.modified) : "\u2014", kBody,
                          f.modified ? tokens.text_muted : tokens.text_faint, width);
        if (f.modified)
          widgets::hover_text(cell_ui, cell_ui.interact(cell, row_id.with("combine-modified"), tk::Sense::hover()),
                              parts::utc_stamp(*f.modified));
        break;
      case SortKey::Warnings: {
        std::vector<std::string> errors;
        if (f.problem) errors.push_back(*f.problem);
        if (auto* why = std::get_if<std::string>(&check)) errors.push_back(*why);
        if (errors.empty() && warnings.empty()) break;
        const bool red = !errors.empty();
        widgets::icons::paint(cell_ui, tk::Rect::from_min_size({x, mid - 7.5f}, {15, 15}),
                              red ? "circle-x" : "triangle-alert", 15, red ? kErrorRed : kWarningOrange);
        const std::string& first = red ? errors.front() : warnings.front();
        float text_x = x + 21;
        if (f.locked()) {
          const std::string link = i18n::t("Unlock\u2026");
          const float w = widgets::text_width(cell_ui.ctx(), link, kBody);
          const tk::Rect link_rect = tk::Rect::from_min_size({text_x, mid - 10}, {w, 20});
          tk::Response r = cell_ui.interact(link_rect, row_id.with("combine-unlock"), tk::Sense::clicks());
          tk::AccessNode& node = cell_ui.ctx().access().node(r.id);
          node.role = tk::Role::Button;
          node.label = link;
          widgets::row_text(cell_ui, text_x, mid, link, kBody, tokens.accent, w + 1);
          widgets::hover_text(cell_ui, r, f.lock == files::FileLock::NeedsPermissions
                                              ? i18n::t("Enter the permissions password to allow combining")
                                              : i18n::t("Enter the password that opens it"));
          if (r.hovered) cell_ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
          if (r.clicked) asks.action = action::Unlock{{link_rect.min.x, link_rect.max.y + 6}, p};
          text_x += w + 8;
        }
        widgets::row_text(cell_ui, text_x, mid, first, kBody, red ? kErrorRed : tokens.text, width - (text_x - x));
        std::string all;
        for (const auto& e : errors) all += (all.empty() ? "" : "\n") + e;
        for (const auto& w : warnings) all += (all.empty() ? "" : "\n") + w;
        tk::Response tip = cell_ui.interact(cell, row_id.with("combine-warnings"), tk::Sense::hover());
        tk::AccessNode& node = cell_ui.ctx().access().node(tip.id);
        node.role = tk::Role::Label;
        node.label = first;
        widgets::hover_text(cell_ui, tip, all);
        break;
      }
    }
  }
}

// The headings' context menu, opened by a secondary click on a data
// column's heading (`widths` as the table drew them, the leading column
// first); true when "Reset columns" was chosen.
bool heading_menu(tk::Ui& ui, tk::Id table_id, tk::Rect header, const std::vector<float>& widths) {
  tk::Context& ctx = ui.ctx();
  tk::Popup menu;
  menu.id = table_id.with("combine-heading-menu");
  const tk::Id anchor = menu.id.with("anchor");
  const auto pointer = ctx.input().pointer_pos;
  if (!widths.empty() && pointer && ctx.input().released(tk::PointerButton::Secondary)) {
    float right = header.min.x;
    for (float w : widths) right += w;
    const tk::Rect headings =
        tk::Rect::from_min_max({header.min.x + widths.front(), header.min.y}, {right, header.max.y})
            .intersect(header)
            .intersect(ui.clip_rect());
    const auto top = ctx.layer_at(*pointer);
    if (headings.contains(*pointer) && (!top || *top == ui.layer())) {
      ctx.memory().insert(anchor, *pointer);
      ctx.open_popup(menu.id);
    }
  }
  if (auto at = ctx.memory().read<tk::Vec2>(anchor)) menu.anchor = tk::Rect::from_min_size(*at, {0, 0});
  menu.close = tk::PopupClose::CloseOnClickOutside;
  bool reset = false;
  menu.show(ctx, [&](tk::Ui& body) {
    if (body.button(i18n::t("Reset columns")).clicked) {
      reset = true;
      ctx.close_popup(menu.id);
    }
  });
  return reset;
}

// What the headings say beyond their titles: how to work them, on hover,
// and the title of a dragged heading following the pointer above
// everything until it is let go.
// The pointer says the same: a pointing hand over a heading, a grabbing
// hand for as long as one is dragged; on a column edge the table's resize
// arrows stay.
void heading_hints(tk::Ui& ui, tk::Id table_id, tk::Rect header, const table::TableOutput& out,
                   const std::vector<SortKey>& order, float handle_width) {
  tk::Context& ctx = ui.ctx();
  const std::string how = i18n::t("Click to sort, drag to move the column. Drag its edge to resize it.");
  const auto pointer = ctx.input().pointer_pos;
  bool on_edge = false;
  float x = header.min.x - out.scroll_x;
  for (std::size_t c = 0; c < out.widths.size(); ++c) {
    const tk::Rect cell = tk::Rect::from_min_max({x, header.min.y}, {x + out.widths[c], header.max.y});
    x = cell.max.x;
    if (pointer && header.contains(*pointer) && std::abs(pointer->x - cell.max.x) <= handle_width / 2) on_edge = true;
  }
  if (out.heading_dragged && *out.heading_dragged >= 1) ctx.set_cursor(tk::CursorIcon::Grabbing);
  else if (out.heading_hovered && *out.heading_hovered >= 1 && !on_edge) ctx.set_cursor(tk::CursorIcon::PointingHand);
  x = header.min.x - out.scroll_x;
  for (std::size_t c = 0; c < out.widths.size(); ++c) {
    const tk::Rect cell = tk::Rect::from_min_max({x, header.min.y}, {x + out.widths[c], header.max.y});
    x = cell.max.x;
    if (c == 0) continue;  // the leading column's empty heading does nothing
    tk::Response tip;
    tip.id = table_id.with("combine-heading-tip").with(static_cast<std::uint64_t>(c));
    tip.rect = cell.intersect(header);
    tip.hovered = out.heading_hovered == c && !out.heading_dragged;
    widgets::hover_text(ui, tip, how);
  }
  if (!out.heading_dragged || *out.heading_dragged == 0 || *out.heading_dragged > order.size() || !pointer) return;
  const theme::Tokens tokens = theme::Tokens::get(ctx);
  const std::string title = heading_of(order[*out.heading_dragged - 1]);
  const auto galley = ctx.fonts().layout_simple(title, tk::FontId{12.5f, tk::FontFamily::named("medium")}, tokens.text);
  const tk::Vec2 corner = *pointer + tk::Vec2{10, 8};
  const tk::Rect chip = tk::Rect::from_min_size(corner, galley->size() + tk::Vec2{16, 8});
  const tk::Id label_id = table_id.with("combine-heading-drag");
  tk::Painter top(ctx, {tk::Order::Tooltip, label_id}, tk::Rect::everything());
  top.rect_filled(chip, 4, tokens.surface);
  top.rect_stroke(chip, 4, tk::Stroke{1, tokens.accent});
  top.galley(corner + tk::Vec2{8, 4}, *galley);
  tk::AccessNode& node = ctx.access().node(label_id);
  node.role = tk::Role::Label;
  node.label = title;
  node.bounds = chip;
}

// The sorted column's heading ends in a chevron pointing the way it is
// sorted, 4 points after its title.
void sort_mark(tk::Ui& ui, tk::Rect header, float scroll_x, const table::HeadingLook& look,
               const std::vector<float>& widths, const std::vector<SortKey>& order,
               const std::optional<std::pair<SortKey, bool>>& sort) {
  if (!sort || widths.size() != order.size() + 1) return;
  float x = header.min.x - scroll_x + widths[0];
  for (std::size_t i = 0; i < order.size(); ++i) {
    const tk::Rect cell = tk::Rect::from_min_max({x, header.min.y}, {x + widths[i + 1], header.max.y});
    x = cell.max.x;
    if (order[i] != sort->first) continue;
    const float left = cell.min.x + look.inset + widgets::text_width(ui.ctx(), heading_of(order[i]), look.font()) + 4;
    tk::Ui mark_ui = ui.child_with_id(cell, ui.id().with("combine-sort-mark"));
    mark_ui.set_clip_rect(cell.intersect(header).intersect(ui.clip_rect()));
    widgets::icons::paint(mark_ui, tk::Rect::from_min_size({left, cell.center().y - 6}, {12, 12}),
                          sort->second ? "chevron-up" : "chevron-down", 12, theme::Tokens::get(ui.ctx()).text);
    return;
  }
}

// The file table's widget identity: a new generation is a new widget,
// which starts from the widths it is given.
tk::Id table_id(const tk::Ui& ui, const CombineTab& tab) {
  return ui.id().with("combine-files").with(tab.table_generation);
}

// Starts the file table over under a new generation. What the toolkit kept
// for the old one is never shown again, so it goes; and a reopened tab
// counts its generations from 0 again, so whatever a past opening left
// under the new identity goes too.
void restart_table(const tk::Ui& ui, CombineTab& tab) {
  table::forget(ui.ctx(), table_id(ui, tab));
  ++tab.table_generation;
  table::forget(ui.ctx(), table_id(ui, tab));
}

void file_table(tk::Ui& ui, Workflow& wf, CombineHost& host, prefs::CombineColumns& columns, Asks& asks) {
  std::vector<SortKey> order;
  for (const auto& name : columns.order)
    if (auto key = files::sort_key_named(name)) order.push_back(*key);
  if (order.size() != 5) order = {SortKey::Name, SortKey::Pages, SortKey::Size, SortKey::Modified, SortKey::Warnings};
  const float content = ui.available_size().x - kLeadWidth - 6 * ui.spacing().item_spacing.x;
  std::array<float, 5> by_key = automatic_widths(content);
  if (columns.widths)
    for (std::size_t k = 0; k < 5; ++k)
      by_key[k] = std::isfinite((*columns.widths)[k])
                      ? std::clamp((*columns.widths)[k], kColumnMinimum[k], prefs::CombineColumns::kMaximumWidth)
                      : by_key[k];
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  std::vector<table::Column> cols{{"", kLeadWidth, kLeadWidth, kLeadWidth, false}};
  for (SortKey key : order) {
    const std::string title = heading_of(key);
    std::string access;
    const bool sorted = wf.tab.sort && wf.tab.sort->first == key;
    if (sorted)
      access = title + ", " + (wf.tab.sort->second ? i18n::t("sorted ascending") : i18n::t("sorted descending"));
    cols.push_back({title, by_key[static_cast<std::size_t>(key)], kColumnMinimum[static_cast<std::size_t>(key)], 4000,
                    true, access, sorted ? tokens.text : tokens.text_muted});
  }
  // Automatic widths follow the work area: a content width more than a
  // point away from the one they were worked out for starts the widget
  // over, so it takes the new initial widths.
  if (!columns.widths && std::abs(content - wf.tab.table_width) > 1) {
    wf.tab.table_width = content;
    restart_table(ui, wf.tab);
  }
  const tk::Id id = table_id(ui, wf.tab);
  // The headings' menu, hints and dragged title stay put while the widget
  // starts over, so they go by the table's lasting name.
  const tk::Id lasting = ui.id().with("combine-files");
  const auto checks = page_checks(wf);
  const auto& duplicates = wf.duplicate_flags();
  const auto renames = wf.field_renames(host);
  const tk::Rect area = ui.available_rect();
  table::TableOptions options;
  options.header_height = 26;
  // The headings' titles: 12.5 points in the medium family, 4 points in.
  options.heading = {12.5f, "medium", 4, 4, tokens.hover, tokens.pressed};
  const float height = std::min(area.height(), options.header_height + options.row_height * static_cast<float>(wf.files.size()));
  table::TableOutput out = table::show(ui, id, tk::Rect::from_min_size(area.min, {area.width(), height}), cols,
                                       wf.files.size(), options, [&](table::RowCells& rc) {
                                         row_cells(rc, lasting, wf, order, checks, duplicates, renames, asks);
                                       });
  ui.advance_past(tk::Rect::from_min_size(area.min, {area.width(), height}));
  const tk::Rect header = tk::Rect::from_min_size(area.min, {area.width(), options.header_height});
  heading_hints(ui, lasting, header, out, order, options.handle_width);
  sort_mark(ui, header, out.scroll_x, options.heading, out.widths, order, wf.tab.sort);
  if (out.resized && out.widths.size() == 6) {
    std::array<float, 5> kept{};
    for (std::size_t i = 0; i < 5; ++i) kept[static_cast<std::size_t>(order[i])] = out.widths[i + 1];
    columns.widths = kept;
  }
  // A moved column keeps its width: widths belong to the column, and the
  // table starts over with them in the new order.
  if (out.moved && out.moved->column >= 1 && out.moved->target >= 1)
    if (auto next = moved_order(columns.order, files::saved_name(order[out.moved->column - 1]),
                                files::saved_name(order[out.moved->target - 1]), out.moved->after)) {
      columns.order = *next;
      restart_table(ui, wf.tab);
    }
  if (out.heading_clicked && *out.heading_clicked >= 1)
    asks.action = action::Sort{order[*out.heading_clicked - 1]};
  if (heading_menu(ui, lasting, tk::Rect::from_min_size(area.min, {area.width(), options.header_height}), out.widths)) {
    // Not a staging edit: no undo step, and the sort stays. With no width
    // worked out yet, the next frame starts the widget over at the
    // automatic widths.
    columns = prefs::CombineColumns{};
    wf.tab.table_width = 0;
  }
}

void footer(tk::Ui& ui, Workflow& wf) {
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  const tk::Rect row = ui.allocate_space({ui.available_size().x, 28});
  const std::string text = summary(wf);
  tk::Response r = ui.interact(row, ui.id().with("combine-summary"), tk::Sense::hover());
  ui.ctx().access().node(r.id).role = tk::Role::Label;
  ui.ctx().access().node(r.id).label = text;
  widgets::paint_left(ui, {row.min.x, row.center().y}, text, kBody, tokens.text_muted, row.width() / 2);
  std::set<std::uint64_t> attention;
  for (auto& f : wf.files)
    if (f.problem || std::holds_alternative<std::string>(f.checked_range())) attention.insert(f.source_id);
  if (attention.empty()) return;
  const std::string note = i18n::trn(i18n::current(), attention.size(), "{n} file needs attention",
                                     "{n} files need attention");
  const float w = widgets::text_width(ui.ctx(), note, kBody);
  widgets::paint_left(ui, {row.max.x - w, row.center().y}, note, kBody, kErrorRed, w + 1);
}

// The prompt before combining without the files that can't be read;
// true when the user said to go on.
std::optional<bool> skip_prompt(tk::Context& ctx, Workflow& wf) {
  std::vector<std::pair<std::string, std::string>> left_out;
  std::set<std::uint64_t> seen;
  for (const auto& f : wf.files)
    if (f.unreadable() && seen.insert(f.source_id).second) left_out.emplace_back(f.name, *f.problem);
  std::optional<bool> answer;
  const dialogs::Modal modal = dialogs::modal("combine-skip");
  const bool close = dialogs::show_modal(ctx, modal, 460, [&](tk::Ui& ui) {
    const dialogs::Tokens tokens = dialogs::Tokens::get(ui.ctx());
    ui.horizontal([&](tk::Ui& row) {
      tk::Response icon = row.allocate_exact({22, 22}, tk::Sense::hover());
      widgets::icons::paint(row, icon.rect, "triangle-alert", 22, kWarningOrange);
      widgets::wrapped_text(row, i18n::t("Leave out files that can't be read?"),
                            tk::FontId{16, tk::FontFamily::named("semibold")}, tokens.text, false);
    });
    ui.add_space(6);
    widgets::wrapped_text(ui, i18n::t("These files can't be read, so they won't be in the combined PDF:"), kBody,
                          tokens.text, false);
    for (std::size_t i = 0; i < left_out.size() && i < kSkipListed; ++i) {
      // The name and, after it on the same row, why it can't be read.
      const std::string name = "\u2022 " + left_out[i].first;
      tk::LayoutJob job = tk::LayoutJob::single_row(name, tk::TextFormat{kBody, tokens.text},
                                                    std::max(ui.available_size().x, 0.0f));
      job.append(left_out[i].second, 6, tk::TextFormat{kBody, tokens.secondary_text});
      auto galley = ui.ctx().fonts().layout(std::move(job));
      tk::Response row = ui.allocate_exact(galley->size(), tk::Sense::hover());
      ui.painter().galley(row.rect.min, *galley);
      tk::AccessNode& node = ui.ctx().access().node(row.id);
      node.role = tk::Role::Label;
      node.label = name + " " + left_out[i].second;
    }
    if (left_out.size() > kSkipListed)
      widgets::wrapped_text(
          ui, i18n::fmt(i18n::t("and {n} more"), {{"n", std::to_string(left_out.size() - kSkipListed)}}),
          kBody, tokens.secondary_text, false);
    ui.add_space(14);
    ui.horizontal([&](tk::Ui& row) {
      if (dialogs::pill_button_marked(row, i18n::t("Combine the rest"), true, false).clicked) answer = true;
      if (dialogs::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked) answer = false;
    });
  });
  if (!answer && close) answer = false;
  return answer;
}

// The unlock prompt, hanging from its anchor without blocking the screen.
void unlock_prompt(tk::Context& ctx, Workflow& wf, CombineHost& host) {
  files::UnlockPrompt prompt = std::move(*wf.tab.unlock);
  wf.tab.unlock.reset();
  std::vector<const CombineFile*> found;
  for (const auto& f : wf.files)
    if (std::find(prompt.targets.begin(), prompt.targets.end(), f.entry_id) != prompt.targets.end()) found.push_back(&f);
  if (found.empty()) return;
  const std::string title =
      found.size() == 1 ? i18n::fmt(i18n::t("Unlock {name}"), {{"name", found.front()->name}})
                        : i18n::fmt(i18n::t("Unlock {n} files"), {{"n", std::to_string(found.size())}});
  const bool permissions = std::all_of(found.begin(), found.end(), [](const CombineFile* f) {
    return f->lock == files::FileLock::NeedsPermissions;
  });
  const theme::Tokens tokens = theme::Tokens::get(ctx);
  bool submit = false, cancel = false;
  tk::AreaResponse area =
      tk::Area(tk::Id::from("combine-unlock"), tk::Order::Foreground)
          .fixed_pos({prompt.anchor.first, prompt.anchor.second})
          .fill(tokens.surface, tk::Stroke{1, tokens.border}, {14, 14}, static_cast<float>(tokens.radius))
          .show(ctx, [&](tk::Ui& ui) {
            ui.set_min_width(340);
            ui.horizontal([&](tk::Ui& row) {
              tk::Response icon = row.allocate_exact({16, 16}, tk::Sense::hover());
              widgets::icons::paint(row, icon.rect, "lock", 16, tokens.icon);
              widgets::wrapped_text(row, title, tk::FontId{14, tk::FontFamily::named("semibold")}, tokens.text, true);
            });
            ui.add_space(4);
            widgets::wrapped_text(ui, permissions ? i18n::t("Enter the permissions password to allow combining")
                                                  : i18n::t("Enter the password that opens it"),
                                  kBody, tokens.text_muted, false);
            if (found.size() > 1)
              widgets::wrapped_text(ui, i18n::t("The same password is tried on each file."), kBody, tokens.text_muted,
                                    false);
            ui.add_space(8);
            ui.horizontal([&](tk::Ui& row) {
              const std::string before = prompt.password;
              const tk::Id field = tk::Id::from("combine-unlock-password");
              // Read before the field draws: it takes the key for itself.
              const bool enter = row.ctx().has_focus(field) && row.ctx().input().key_pressed(tk::Key::Enter);
              tk::TextEdit::single_line(prompt.password)
                             .id(field)
                             .hint_text(i18n::t("Password"))
                             .desired_width(290)
                             .password(!prompt.show)
                             .show(row);
              if (!prompt.focused) {
                row.ctx().request_focus(field);
                prompt.focused = true;
              }
              if (prompt.password != before) prompt.error.reset();
              if (enter) submit = true;
              if (widgets::icons::button(row, prompt.show ? "eye-off" : "eye", 26, false,
                                         prompt.show ? i18n::t("Hide password") : i18n::t("Show password"))
                      .clicked)
                prompt.show = !prompt.show;
            });
            if (prompt.error) widgets::wrapped_text(ui, *prompt.error, kBody, kErrorRed, false);
            ui.add_space(6);
            widgets::wrapped_text(ui, i18n::t("The password is only used to read the file; it isn't saved."), kBody,
                                  tokens.text_muted, false);
            ui.add_space(8);
            ui.horizontal([&](tk::Ui& row) {
              row.scope([&](tk::Ui& s) {
                s.set_enabled(!prompt.password.empty());
                if (widgets::pill_button_marked(s, i18n::t("Unlock"), true, false).clicked) submit = true;
              });
              if (widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked) cancel = true;
            });
          });
  const tk::InputState& in = ctx.input();
  if (in.key_pressed(tk::Key::Escape)) cancel = true;
  if (in.pressed(tk::PointerButton::Primary) && in.pointer_pos && !area.rect.contains(*in.pointer_pos)) cancel = true;
  if (submit && !prompt.password.empty()) {
    std::vector<std::uint64_t> ids;
    for (const auto* f : found) ids.push_back(f->entry_id);
    if (wf.unlock(host, ids, prompt.password)) return;
    prompt.error = i18n::t("Wrong password");
    prompt.focused = false;
    cancel = false;
  }
  if (!cancel) wf.tab.unlock = std::move(prompt);
}

}  // namespace

float zoom_controls_width(float gap) { return 30 + 96 + 44 + 30 + 3 * gap; }

void zoom_controls(tk::Ui& ui, float zoom, std::optional<float>& request, std::optional<std::uint64_t>& slider_id) {
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  const float z = combine_grid::page_size(zoom);
  const long percent = std::lround(z * 100.0f);
  // Should several act in one frame, the smaller button wins, then the
  // slider, the percentage and the larger button.
  std::optional<float> smaller, slid, reset, larger;
  ui.horizontal([&](tk::Ui& row) {
    row.scope([&](tk::Ui& s) {
      s.set_enabled(z > combine_grid::kMinZoom);
      if (widgets::icons::button(s, "zoom-out", 30, false, i18n::t("Smaller pages")).clicked &&
          z > combine_grid::kMinZoom)
        smaller = combine_grid::zoom_step(z, false);
    });
    {
      // The slider works in percent, the unit it reports to accessibility.
      const std::string label = i18n::t("Page size");
      const tk::Id id = row.id().with("combine-page-size");
      const tk::Rect at = row.allocate_space({96, 30});
      tk::Ui track = row.child(tk::Rect::from_min_size({at.min.x, at.center().y - 9}, {96, 18}));
      track.style_mut().visuals.widgets.inactive.bg_fill = tokens.border;
      float value = z * 100.0f;
      const widgets::SliderOut moved = widgets::slider(track, id, value, combine_grid::kMinZoom * 100.0f,
                                                     combine_grid::kMaxZoom * 100.0f, 96, label);
      if (moved.changed) slid = value / 100.0f;
      tk::AccessNode& node = row.ctx().access().node(id);
      node.numeric_value = static_cast<double>(percent);
      tk::Response tip;
      tip.id = id;
      tip.rect = at;
      const auto pointer = row.ctx().input().pointer_pos;
      tip.hovered = pointer && at.contains(*pointer) && !moved.dragging;
      widgets::hover_text(row, tip, label);
      slider_id = id.value();
    }
    {
      const tk::Response pct = row.allocate_exact({44, 30}, tk::Sense::clicks());
      const std::string text = fmt::format("{}%", percent);
      const tk::FontId font{12, tk::FontFamily::named("medium")};
      const float w = widgets::text_width(row.ctx(), text, font);
      widgets::paint_left(row, {pct.rect.center().x - w / 2, pct.rect.center().y}, text, font, tokens.text_muted, 44);
      tk::AccessNode& node = row.ctx().access().node(pct.id);
      node.role = tk::Role::Button;
      node.label = i18n::t("Reset page size");
      node.value = text;
      widgets::hover_text(row, pct, i18n::t("Reset page size"));
      if (pct.clicked) reset = 1.0f;
    }
    row.scope([&](tk::Ui& s) {
      s.set_enabled(z < combine_grid::kMaxZoom);
      if (widgets::icons::button(s, "zoom-in", 30, false, i18n::t("Larger pages")).clicked &&
          z < combine_grid::kMaxZoom)
        larger = combine_grid::zoom_step(z, true);
    });
  });
  for (const auto& asked : {larger, reset, slid, smaller})
    if (asked) request = asked;
}

std::array<float, 5> automatic_widths(float content_width) {
  const float rest = std::max(content_width - 364.0f, 260.0f);
  return {std::max(0.55f * rest, 140.0f), 170, 84, 110, std::max(0.45f * rest, 120.0f)};
}

std::optional<std::array<std::string, 5>> moved_order(const std::array<std::string, 5>& order, std::string_view column,
                                                      std::string_view target, bool after) {
  std::vector<std::string> rest;
  for (const auto& name : order)
    if (name != column) rest.push_back(name);
  auto at = std::find(rest.begin(), rest.end(), target);
  if (at == rest.end())
    rest.push_back(std::string(column));
  else
    rest.insert(after ? at + 1 : at, std::string(column));
  if (rest.size() != 5) return std::nullopt;
  for (const auto& name : rest)
    if (!files::sort_key_named(name) || std::count(rest.begin(), rest.end(), name) != 1) return std::nullopt;
  std::array<std::string, 5> out;
  std::copy(rest.begin(), rest.end(), out.begin());
  return out;
}

std::string size_text(std::uint64_t n) {
  if (n < 1024) return i18n::byte_count(n);
  if (n < 1'048'576) return fmt::format("{:.1f} KB", static_cast<double>(n) / 1024.0);
  return fmt::format("{:.1f} MB", static_cast<double>(n) / 1'048'576.0);
}

std::string pages_label(CombineFile& f) {
  if (f.problem) return "\u2014";
  const auto check = f.checked_range();
  const std::string n = std::to_string(f.page_count);
  if (const auto* ok = std::get_if<std::pair<std::uint64_t, std::size_t>>(&check))
    return i18n::fmt(i18n::t("{k} of {n}"), {{"k", std::to_string(ok->first)}, {"n", n}});
  return i18n::fmt(i18n::t("? of {n}"), {{"n", n}});
}

std::string summary(Workflow& wf) {
  std::set<std::uint64_t> sources;
  std::uint64_t pages = 0, bytes = 0;
  for (auto& f : wf.files) {
    if (sources.insert(f.source_id).second) bytes += f.size();
    const files::RangeCheck check = f.checked_range();
    if (const auto* ok = std::get_if<std::pair<std::uint64_t, std::size_t>>(&check)) pages += ok->first;
  }
  const auto& lang = i18n::current();
  return i18n::trn(lang, sources.size(), "{n} file", "{n} files") + " \u00B7 " +
         i18n::trn(lang, pages, "{n} page", "{n} pages") + " \u00B7 " + size_text(bytes);
}

void page(tk::Ui& ui, Workflow& wf, CombineHost& host, const Settings& settings, combine_grid::Thumbs& thumbs,
          bool palette_open) {
  tk::Context& ctx = ui.ctx();
  Asks asks;
  // Entries removed since the last frame leave the selection.
  std::erase_if(wf.tab.selection, [&](std::uint64_t id) {
    return std::none_of(wf.files.begin(), wf.files.end(), [&](const CombineFile& f) { return f.entry_id == id; });
  });
  // An entry stays expanded only while it has page cards to show: not when
  // it is locked or unreadable, its range takes no page or too many.
  std::erase_if(wf.tab.expanded, [&](std::uint64_t id) {
    const auto f = std::find_if(wf.files.begin(), wf.files.end(), [&](const CombineFile& e) { return e.entry_id == id; });
    return f == wf.files.end() || !combine_grid::pages_shown(wf.tab.page_lists, *f);
  });
  // A mark lasts while its card does: in an expanded entry and within the
  // pages its range text takes now.
  std::erase_if(wf.tab.marked, [&](const auto& m) {
    if (!wf.tab.expanded.contains(m.first)) return true;
    for (auto& f : wf.files) {
      if (f.entry_id != m.first) continue;
      const files::RangeCheck check = f.checked_range();
      const auto* ok = std::get_if<std::pair<std::uint64_t, std::size_t>>(&check);
      return !ok || m.second >= ok->first;
    }
    return true;
  });
  std::erase_if(wf.tab.page_lists, [&](const auto& e) { return !wf.tab.expanded.contains(e.first); });
  // Page marks, a pending size and a scroll request belong to the grid.
  if (!settings.grid) {
    wf.tab.marked.clear();
    wf.tab.zoom_request.reset();
    wf.tab.scroll_to.reset();
  }
  const std::optional<std::string> readiness = wf.readiness();
  keyboard(ctx, wf, settings, asks);

  const tk::Rect full = ui.available_rect();
  tk::Ui body = ui.child_with_id(tk::Rect::from_min_max(full.min + tk::Vec2{28, 20}, full.max - tk::Vec2{28, 20}),
                                 ui.id().with("combine"));
  header(body, readiness, asks);
  widgets::wrapped_text(body,
                        settings.grid
                            ? i18n::t("Files are combined in the order shown. Drag them to change it.")
                            : i18n::t("Files are combined from top to bottom. Leave Pages empty to take every page."),
                        kBody, theme::Tokens::get(ctx).text_faint, false);
  body.add_space(12);
  toolbar(body, wf, host, settings, asks);
  body.add_space(10);
  {
    // The work area keeps a usable height in a very short window; the rest
    // below it holds the summary row.
    const theme::Tokens tokens = theme::Tokens::get(ctx);
    const float h = std::max(body.available_size().y - 34, 120.0f);
    const tk::Rect frame = body.allocate_space({body.available_size().x, h});
    // The window system reports files only once they are dropped, never
    // while they are dragged over the window, so the border stays plain.
    const bool files_hovered = false;
    body.painter().rect_filled(frame, tokens.radius, tokens.surface);
    body.painter().rect_stroke(frame.shrink(0.5f), tokens.radius,
                               files_hovered ? tk::Stroke{2, tokens.accent} : tk::Stroke{1, tokens.border});
    tk::Ui work = body.child(tk::Rect::from_min_max(frame.min + tk::Vec2{8, 6}, frame.max - tk::Vec2{8, 6}));
    if (wf.files.empty()) {
      empty_state(work, files_hovered, asks);
    } else if (settings.grid) {
      const float zoom = combine_grid::page_size(settings.zoom);
      combine_grid::GridOut grid = combine_grid::grid(work, wf, thumbs, page_checks(wf), wf.duplicate_flags(), zoom);
      // Which card has the keyboard, for Space and the state report.
      wf.tab.focused_card_id = grid.focused_id;
      wf.tab.focused_card = grid.focused_id != 0 ? grid.focused : std::nullopt;
      // The page size changes once the grid is drawn, keeping a card in place.
      combine_grid::ZoomStep step;
      step.zoom = zoom;
      step.gesture = grid.gesture;
      step.pointer = ctx.input().pointer_pos;
      step.pointer_inside = step.pointer && frame.contains(*step.pointer);
      step.request = std::exchange(wf.tab.zoom_request, std::nullopt);
      step.dragging = grid.dragging;
      step.now = ctx.input().time;
      step.visible = grid.visible;
      step.drawn = grid.drawn;
      step.keys = grid.keys;
      const combine_grid::ZoomResult zoomed = combine_grid::apply_zoom(step, wf.tab.zoom_anchor);
      if (zoomed.changed) {
        settings.zoom = zoomed.zoom;
        if (zoomed.scroll) ctx.memory().insert(combine_grid::zoom_scroll_id(), *zoomed.scroll);
        ctx.request_repaint();
      }
      if (grid.action) asks.action = std::move(grid.action);
    } else {
      file_table(work, wf, host, settings.columns, asks);
    }
  }
  // The preview runs right after the work area, in a window of its own over
  // everything; the command palette hides it and leaves it as it was.
  if (!palette_open) combine_grid::preview(ctx, wf, thumbs);
  if (!wf.files.empty()) {
    body.add_space(8);
    footer(body, wf);
  }

  // Settling the frame, once everything is drawn.
  if (asks.grid_view) settings.grid = *asks.grid_view;
  if (asks.edit_began) wf.tab.pending = wf.snapshot();
  if (asks.text_changed)
    if (auto pending = std::exchange(wf.tab.pending, std::nullopt)) wf.push_undo(std::move(*pending));
  if (wf.tab.unlock) unlock_prompt(ctx, wf, host);
  if (asks.action) {
    wf.apply(*asks.action);
    // Pieces of one file that an entry move or removal brought next to each
    // other become one entry again, inside the action's own step; the page
    // actions fold their pieces themselves.
    const bool page_level = std::holds_alternative<action::SelectPage>(*asks.action) ||
                            std::holds_alternative<action::MovePages>(*asks.action) ||
                            std::holds_alternative<action::RemovePages>(*asks.action);
    if (!page_level) {
      const std::vector<parts::Part> current = wf.combine_parts();
      std::set<std::uint64_t> sources;
      bool shared = false;
      for (const auto& part : current) shared = !sources.insert(part.source_id).second || shared;
      if (shared) {
        const auto rebuilt = parts::parts_of(parts::items_of(current), current, [&] { return wf.tab.next_id++; });
        if (rebuilt != current) wf.put_parts(rebuilt);
      }
    }
  }
  // Page marks give way to a file selection; a range of marks starts over
  // once none is left.
  if (!wf.tab.selection.empty()) wf.tab.marked.clear();
  if (wf.tab.marked.empty()) wf.tab.page_anchor.reset();
  if (asks.combine && !readiness) {
    if (std::any_of(wf.files.begin(), wf.files.end(), [](const CombineFile& f) { return f.unreadable(); }))
      wf.tab.skip_prompt = true;
    else
      wf.combine(host);
  }
  if (wf.tab.skip_prompt)
    if (auto answer = skip_prompt(ctx, wf)) {
      wf.tab.skip_prompt = false;
      if (*answer) wf.combine(host);
    }
  if (asks.pick_files) host.pick_files();
  if (asks.folder) wf.add_folder_dialog(host, *asks.folder);
  if (asks.open_documents) wf.add_open_documents(host, *asks.open_documents);
  if (asks.command) host.run_command(*asks.command);
}

}  // namespace quarn_desktop::workflows::combine_ui::view
