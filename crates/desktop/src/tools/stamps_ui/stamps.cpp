// Custom stamps: the draft and its dialog, and the palette's section.

#include <algorithm>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/stamps_ui.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_platform/white_space.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/grid.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::tools::stamps_ui {

namespace tk = weft_ui::tk;

namespace {

constexpr float kGridColumnGap = 10.0f;
constexpr float kGridRowGap = 8.0f;
// A label's height before its field has been drawn once.
constexpr float kLabelHeight = 24.0f;
// The fields' text sits inside them as in the other dialogs' fields, on
// about the middle of the 30-point row.
constexpr weft_ui::tk::Vec2 kFieldMargin{10.0f, 6.0f};

// A grid label's cell is as wide as its text (drawn at 13 points, as
// dialogs::grid_label does); the grid's column takes the widest.
float cell_label_width(const tk::Ui& ui, std::string_view text) { return ui.ctx().text_size(text, 13.0f).x; }

// Trimmed of white space as Unicode defines it.
std::string trimmed(const std::string& s) { return std::string(quarn_platform::utf8::trim_white_space(s)); }

// The stamp's menu, opened at the pointer by a secondary click: true when
// "Delete stamp" was chosen.
bool delete_chosen(tk::Ui& ui, const tk::Response& entry) {
  tk::Context& ctx = ui.ctx();
  tk::Popup menu;
  menu.id = entry.id.with("stamp-menu");
  const tk::Id anchor_id = menu.id.with("anchor");
  if (entry.secondary_clicked) {
    if (auto pos = ctx.input().pointer_pos) ctx.memory().insert(anchor_id, *pos);
    ctx.open_popup(menu.id);
  }
  if (!menu.is_open(ctx)) return false;
  if (auto at = ctx.memory().read<tk::Vec2>(anchor_id)) menu.anchor = tk::Rect::from_min_size(*at, {0.0f, 0.0f});
  menu.close = tk::PopupClose::CloseOnClickOutside;
  bool chosen = false;
  menu.show(ctx, [&](tk::Ui& body) {
    const tk::Response r = body.selectable(false, i18n::t("Delete stamp"));
    ctx.access().node(r.id).role = tk::Role::MenuItem;
    chosen = r.clicked;
  });
  if (chosen) ctx.close_popup(menu.id);
  return chosen;
}

}  // namespace

std::string stamp_name(std::string_view file) {
  const auto dot = file.rfind('.');
  return std::string(dot == std::string_view::npos ? file : file.substr(0, dot));
}

std::vector<std::string> categories(std::span<const CustomStamp> stamps) {
  std::vector<std::string> out;
  for (const auto& s : stamps) out.push_back(s.category);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

StampDraft draft_for(std::string file, std::shared_ptr<const quarn_cos::Contents> bytes,
                     std::span<const CustomStamp> stamps) {
  StampDraft d;
  d.name = stamp_name(file);
  d.category = stamps.empty() ? std::string("My stamps") : stamps.back().category;
  d.file = std::move(file);
  d.bytes = std::move(bytes);
  return d;
}

std::optional<CustomStamp> stamp_of(const StampDraft& draft) {
  CustomStamp s;
  s.name = trimmed(draft.name);
  s.category = trimmed(draft.category);
  if (s.name.empty() || s.category.empty() || !draft.bytes) return std::nullopt;
  s.file = draft.file;
  s.page = 0;
  s.data = draft.bytes;
  return s;
}

std::pair<bool, bool> create_body(tk::Ui& ui, StampDraft& draft, std::span<const CustomStamp> stamps, tk::Color32 note) {
  const std::vector<std::string> known = categories(stamps);
  const dialogs::Tokens tokens = dialogs::Tokens::get(ui.ctx());
  dialogs::title_row(ui, "", i18n::t("Create Custom Stamp"), 18.0f);
  ui.add_space(8.0f);
  dialogs::wrapped_text(ui, i18n::fmt(i18n::t("From {file}"), {{"file", draft.file}}),
                        dialogs::family_font(ui.ctx(), "proportional", 13.0f), note);
  ui.add_space(8.0f);
  // A two-column grid: the labels, then 10 points to their right the
  // controls; the rows 8 points apart.
  const std::string category_label = i18n::t("Category:");
  const std::string name_label = i18n::t("Name:");
  // Each label is as tall as the field beside it (as last drawn), so that
  // its words sit on the field's middle line whatever height the dialog's
  // style gives its fields; a field of a new height is drawn again at once.
  const tk::Id category_field = ui.make_id("stamp-category");
  const tk::Id name_field = ui.make_id("stamp-name");
  auto row_height = [&](tk::Id field) {
    const tk::WidgetRecord* shown = ui.ctx().widget(field);
    return shown ? shown->rect.height() : kLabelHeight;
  };
  auto keep_height = [&](const tk::Response& field, float label_height) {
    if (field.rect.height() != label_height) ui.ctx().request_repaint();
  };
  weft_ui::grid::show(ui, ui.make_id("stamp-grid"), {kGridColumnGap, kGridRowGap}, [&](weft_ui::grid::Grid& grid) {
    tk::Id label;
    float height = row_height(category_field);
    grid.cell([&](tk::Ui& cell) { label = dialogs::grid_label(cell, category_label, {cell_label_width(cell, category_label), height}, tokens.text); });
    grid.cell([&](tk::Ui& cell) {
      cell.horizontal([&](tk::Ui& row) {
        const auto out = tk::TextEdit::single_line(draft.category)
                             .id(category_field)
                             .margin(kFieldMargin)
                             .desired_width(200.0f)
                             .hint_text(i18n::t("e.g. My stamps"))
                             .label(category_label)
                             .show(row);
        row.ctx().access().node(out.response.id).labelled_by = label;
        keep_height(out.response, height);
        if (!known.empty()) {
          weft_ui::combo::show(row, row.make_id("stamp-categories"),
                               weft_ui::combo::ComboBox::with(row.make_id("stamp-categories")).width(24.0f),
                               [&](tk::Ui& list) {
                                 for (const std::string& c : known)
                                   if (list.selectable(c == draft.category, c).clicked) draft.category = c;
                               });
        }
      });
    });
    grid.end_row();
    height = row_height(name_field);
    grid.cell([&](tk::Ui& cell) { label = dialogs::grid_label(cell, name_label, {cell_label_width(cell, name_label), height}, tokens.text); });
    grid.cell([&](tk::Ui& cell) {
      const auto out = tk::TextEdit::single_line(draft.name)
                           .id(name_field)
                           .margin(kFieldMargin)
                           .desired_width(200.0f)
                           .label(name_label)
                           .show(cell);
      cell.ctx().access().node(out.response.id).labelled_by = label;
      keep_height(out.response, height);
    });
    grid.end_row();
  });
  ui.add_space(12.0f);
  const bool ready = !trimmed(draft.category).empty() && !trimmed(draft.name).empty();
  const std::array<dialogs::RowButton, 2> buttons{dialogs::RowButton{"OK", true, ready},
                                                  dialogs::RowButton{"Cancel"}};
  const auto pressed = dialogs::button_row(ui, buttons);
  return {pressed && *pressed == "OK", pressed && *pressed == "Cancel"};
}

PaletteAsks palette_section(tk::Ui& ui, std::span<const CustomStamp> stamps, const state::QuickTool& tool,
                            tk::Color32 caption) {
  PaletteAsks asks;
  widgets::section_title(ui, i18n::t("Custom"));
  const auto* armed = std::get_if<state::tool::CustomStamp>(&tool);
  for (const std::string& category : categories(stamps)) {
    // Names are shown as typed, never translated.
    widgets::wrapped_text(ui, category, tk::FontId::proportional(11.0f), caption, false);
    for (std::size_t i = 0; i < stamps.size(); ++i) {
      if (stamps[i].category != category) continue;
      ui.scope([&](tk::Ui& cell) {
        // A full-width row at least 28 points high, easy to hit in the palette.
        cell.style_mut().spacing.interact_size.y = std::max(cell.style().spacing.interact_size.y, 28.0f);
        const tk::Response r = cell.selectable(armed && armed->index == i, stamps[i].name);
        if (r.clicked) asks.arm = i;
        if (delete_chosen(cell, r)) asks.remove = i;
      });
    }
  }
  ui.add_space(4.0f);
  const tk::Response create = dialogs::pill_button_marked(ui, i18n::t("Create custom stamp\u2026"), false, false);
  ui.ctx().access().node(create.id).description = i18n::t("From a PDF page or an image");
  widgets::hover_text(ui, create, i18n::t("From a PDF page or an image"));
  asks.create = create.clicked;
  return asks;
}

}  // namespace quarn_desktop::tools::stamps_ui
