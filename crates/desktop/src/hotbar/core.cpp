// The core tool row of the hotbar and the controls of the active tool.

#include <algorithm>

#include "quarn_desktop/tools/comments/menu.hpp"
#include "quarn_desktop/tools/fill_sign/pad.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/hotbar/tools.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "widgets/popup_buttons.hpp"
#include "widgets/tooltip.hpp"
#include "widgets/slider.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/tk/popup.hpp"

namespace quarn_desktop::hotbar {

namespace {

constexpr float kRowWidth = 180;
constexpr float kRowHeight = 28;

// The small triangle in a group button's bottom-right corner.
void group_marker(tk::Ui& ui, tk::Rect r, bool active, const theme::Tokens& tokens) {
  const std::array<tk::Vec2, 3> corners = {tk::Vec2{r.max.x - 4, r.max.y - 4}, tk::Vec2{r.max.x - 9, r.max.y - 4},
                                           tk::Vec2{r.max.x - 4, r.max.y - 9}};
  ui.painter().convex_polygon(corners, active ? tokens.accent : tokens.text_faint);
}

// One row of a tool menu; true when clicked.
bool menu_row(tk::Ui& ui, std::string_view icon, const std::string& label, bool active, const theme::Tokens& tokens) {
  tk::Response r = ui.allocate_exact({kRowWidth, kRowHeight}, tk::Sense::clicks(), ui.make_id(label));
  auto [hover, press] = theme::Press::track(ui, r);
  theme::Press::wash(hover, press, ui, r.rect, 4, active);
  const tk::Vec2 o = r.rect.min + tk::Vec2{0, press};
  widgets::icons::paint(ui, tk::Rect::from_min_max(o + tk::Vec2{8, 6}, o + tk::Vec2{24, 22}), icon, 16, tokens.text);
  const float m = active ? 28 : 8;
  widgets::paint_left(ui, {o.x + 34, o.y + kRowHeight / 2}, label, tk::FontId::proportional(13), tokens.text,
                      std::max(0.0f, r.rect.width() - 34 - m));
  if (active) {
    const tk::Vec2 c{r.rect.max.x, o.y};
    widgets::icons::paint(ui, tk::Rect::from_min_max(c + tk::Vec2{-24, 7}, c + tk::Vec2{-10, 21}), "check", 14,
                          tokens.accent);
  }
  if (r.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
  auto& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::MenuItem;
  node.label = label;
  return r.clicked;
}

// The menu that opens from a group or Fill & Sign button.
void tool_menu(tk::Ui& ui, const tk::Response& button, bool toggle, Flyout flyout,
               const std::function<void(tk::Ui&, const std::function<void()>&)>& rows) {
  tk::Context& ctx = ui.ctx();
  tk::Popup menu;
  menu.id = button.id.with("tool-menu");
  menu.anchor = button.rect;
  menu.placement = flyout_placement(flyout);
  menu.fallbacks = {tk::Placement::right_start(), tk::Placement::below_start(), tk::Placement::left_start(),
                    tk::Placement::above_start()};
  menu.gap = 6;
  menu.close = tk::PopupClose::CloseOnClickOutside;
  if (toggle) ctx.toggle_popup(menu.id);
  menu.show(ctx, [&](tk::Ui& body) { rows(body, [&] { ctx.close_popup(menu.id); }); });
}

void group_button(tk::Ui& ui, Frame& frame, std::uint8_t g, float size, Flyout flyout,
                  const theme::Tokens& tokens) {
  const CommentTool k = frame.tool_memory.groups[g];
  const std::optional<CommentTool> current = active_comment(frame.tools.quick_tool);
  const bool active = current && row(*current).group == g;
  const tk::Response r = widgets::icons::button(ui, row(k).icon, size, active, i18n::t(row(k).label));
  group_marker(ui, r.rect, active, tokens);
  const bool toggle = (r.clicked && active) || r.secondary_clicked;
  if (r.clicked && !active) frame.asked.emplace_back(row(k).command);
  tool_menu(ui, r, toggle, flyout, [&](tk::Ui& body, const std::function<void()>& close) {
    for (CommentTool member : group_members(g)) {
      if (menu_row(body, row(member).icon, i18n::t(row(member).label), current == member, tokens)) {
        frame.asked.emplace_back(row(member).command);
        close();
      }
    }
  });
}

void fill_button(tk::Ui& ui, Frame& frame, float size, Flyout flyout, const theme::Tokens& tokens) {
  const std::optional<FillTool> current = active_fill(frame.tools.quick_tool);
  const bool active = current.has_value();
  const FillTool f = current.value_or(frame.tool_memory.last_fill);
  const std::string label =
      fill_label(f, active, frame.prefs.signature.has_value(), frame.prefs.initials.has_value());
  const std::string tip = i18n::t("Fill & Sign") + ": " + label;
  const tk::Response r = widgets::icons::button(ui, row(f).icon, size, active, tip);
  group_marker(ui, r.rect, active, tokens);
  const bool toggle = (r.clicked && active) || r.secondary_clicked;
  if (r.clicked && !active) frame.asked.emplace_back(row(f).command);
  tool_menu(ui, r, toggle, flyout, [&](tk::Ui& body, const std::function<void()>& close) {
    for (FillTool mark : kFillMenu) {
      if (menu_row(body, row(mark).icon, i18n::t(row(mark).label), current == mark, tokens)) {
        frame.asked.emplace_back(row(mark).command);
        close();
      }
    }
    // The saved signature and initials, placed, changed or removed by
    // their own commands; buttons to add them while none is saved.
    body.separator();
    const prefs::SavedSig* signature = frame.prefs.signature ? &*frame.prefs.signature : nullptr;
    const prefs::SavedSig* initials = frame.prefs.initials ? &*frame.prefs.initials : nullptr;
    if (auto command =
            tools::fill_sign::signature_entries(body, signature, initials, frame.tools.quick_tool, tokens)) {
      frame.asked.push_back(std::move(*command));
      close();
    }
  });
}

// The size as a number field under the slider: typed, or dragged like the
// slider; kept and shown to three decimals, which is as fine as a size is
// told apart from the text's own.
const weft_ui::drag_number::Field kSizeField{0.5, 4, 300, 3, " pt"};

// The Fill & Sign text the controls change besides the defaults, if one is
// selected.
const SelectedMark* selected_fill_text(const Frame& frame) {
  return frame.selected && frame.selected->fill_text ? &*frame.selected : nullptr;
}

void fill_text_controls(tk::Ui& ui, Frame& frame, tk::Color32 divider, bool vertical) {
  using K = PropertyChange::Kind;
  const SelectedMark* text = selected_fill_text(frame);
  controls_divider(ui, divider, vertical);
  if (auto colour = tools::comments::menu::quick_bar_colour(ui, frame.prefs.fill_text_color)) {
    frame.prefs.fill_text_color = *colour;
    if (text) frame.selected_changes.push_back({K::Colour, 0, *colour, {}});
  }

  // The font size: a button toggling a popup with the slider.
  const tk::Response r = widgets::icons::button(ui, "a-large-small", 32, false, i18n::t("Font size"));
  tk::Context& ctx = ui.ctx();
  tk::Popup menu;
  menu.id = r.id.with("font-size");
  menu.anchor = r.rect;
  menu.placement = tk::Placement::right_start();
  menu.fallbacks = {tk::Placement::left_start(), tk::Placement::below_start(), tk::Placement::above_start()};
  menu.close = tk::PopupClose::CloseOnClickOutside;
  menu.min_width = 180;
  if (r.clicked) ctx.toggle_popup(menu.id);
  bool committed = false;
  menu.show(ctx, [&](tk::Ui& body) {
    const theme::Tokens tokens = theme::Tokens::get(ctx);
    widgets::popup_heading(body, i18n::t("Font size"));
    float value = frame.prefs.fill_text_size;
    // The popup's fill is the fields' own, so the track is drawn in the
    // border colour and the knob in the accent, or neither would be seen.
    tk::Ui track = body.child(body.available_rect());
    track.style_mut().visuals.widgets.inactive.bg_fill = tokens.border;
    track.style_mut().visuals.selection_fill = tokens.accent;
    const widgets::SliderOut moved = widgets::slider(track, body.make_id("fill-text-size"), value, 4, 300, 168, i18n::t("Font size"));
    body.advance_past(moved.response.rect);
    double typed = value;
    const weft_ui::drag_number::Output number =
        weft_ui::drag_number::show(body, body.make_id("fill-text-size-number"), typed, kSizeField, {96, 22});
    // The number is the same size typed: assistive technology names it so.
    ctx.access().node(number.response.id).label = i18n::t("Font size");
    if (number.changed) value = static_cast<float>(weft_ui::drag_number::clamp(typed, kSizeField));
    frame.prefs.fill_text_size = value;
    // While the knob or the number is dragged only the default follows; the
    // text takes the size once, when the drag ends.
    const bool dragging = moved.dragging || number.response.dragged;
    committed = moved.drag_ended || number.response.drag_stopped || ((moved.changed || number.changed) && !dragging);
  });
  // A size equal to the text's own to three decimals makes no edit.
  const double size = frame.prefs.fill_text_size;
  if (committed && text && !(text->read && text->font_size && !font_size_differs(text->font_size, size)))
    frame.selected_changes.push_back({K::FontSize, static_cast<float>(size), std::nullopt, {}});
  fill_text_border_controls(ui, frame, vertical);
}

}  // namespace

void core_tool_buttons(tk::Ui& ui, Frame& frame, float size, Flyout flyout, const theme::Tokens& tokens) {
  auto& quick = frame.tools.quick_tool;
  if (widgets::icons::button(ui, "mouse-pointer-2", size, std::holds_alternative<state::tool::Select>(quick),
                             i18n::t("Select (V)"))
          .clicked)
    quick = state::tool::Select{};
  if (widgets::icons::button(ui, "hand", size, std::holds_alternative<state::tool::Hand>(quick),
                             i18n::t("Hand (H)"))
          .clicked)
    quick = state::tool::Hand{};
  for (std::uint8_t g = 0; g < 3; ++g) group_button(ui, frame, g, size, flyout, tokens);

  const bool editing = std::holds_alternative<state::tool::EditText>(frame.tools.quick_tool);
  if (frame.tools.mode == state::Mode::Edit || editing) {
    if (widgets::icons::button(ui, "text-cursor-input", size, editing, i18n::t("Edit text & images")).clicked) {
      if (editing) {
        // The page's text editor finishes its typing into one edit as soon
        // as its tool is left, so nothing typed is lost.
        frame.tools.quick_tool = state::tool::Select{};
      } else {
        frame.tools.quick_tool = state::tool::EditText{};
      }
    }
  }
  fill_button(ui, frame, size, flyout, tokens);
}

void active_tool_controls(tk::Ui& ui, Frame& frame, tk::Color32 divider, bool vertical) {
  const state::QuickTool& quick = frame.tools.quick_tool;
  if (auto fill = active_fill(quick); fill == FillTool::Text || fill == FillTool::Date) {
    fill_text_controls(ui, frame, divider, vertical);
    return;
  }
  const std::optional<CommentTool> k = active_comment(quick);
  if (!k) return;
  controls_divider(ui, divider, vertical);
  if (*k == CommentTool::TextBox || *k == CommentTool::Callout) {
    prefs::CommentStyle& style = frame.prefs.comment_styles[static_cast<std::size_t>(*k)];
    std::optional<prefs::Color> border = style.border_color;
    prefs::Color swatch = style.color;
    // A selected box of this tool shows its own border and colour.
    const bool selected = frame.selected && frame.selected->tool == *k;
    if (selected && frame.selected->read) {
      border = frame.selected->border.colour;
      if (frame.selected->colour) swatch = *frame.selected->colour;
    }
    if (auto chosen = widgets::border_colour_button(ui, border, swatch)) {
      style.border_color = sanitized_colour(*chosen);
      if (selected) frame.selected_changes.push_back({PropertyChange::Kind::BorderColour, 0, *chosen, {}});
    }
  }
  if (auto colour = tools::comments::menu::quick_bar_controls(ui, *k, frame.prefs)) frame.comment_colour = colour;
}

void fill_text_border_controls(tk::Ui& ui, Frame& frame, bool vertical) {
  const SelectedMark* text = selected_fill_text(frame);
  Border border{frame.prefs.fill_text_border, frame.prefs.fill_text_border_color, frame.prefs.fill_text_border_shape};
  if (text && text->read) border = text->border;
  const Border before = border;
  std::optional<tk::Response> label;
  if (vertical) label = widgets::text_line(ui, i18n::t("Border:"), 12, theme::Tokens::get(ui.ctx()).text);
  const tk::Response width_box =
      weft_ui::combo::show(ui, ui.make_id("border-width"),
                           weft_ui::combo::ComboBox::with(ui.make_id("border-width"))
                               .width(72)
                               .selected_text(weft_ui::RichText(width_text(border.width))),
                           [&](tk::Ui& list) {
                             for (float w : kBorderWidths)
                               if (list.selectable(border.width == w, width_text(w)).clicked) border.width = w;
                           })
          .response;
  // The box says what it sets: by its label in a column, else on hover.
  if (label)
    ui.ctx().access().node(width_box.id).labelled_by = label->id;
  else
    widgets::hover_text(ui, width_box, i18n::t("Border:"));
  if (border.width > 0) {
    // With no colour of its own the border follows the typed text's.
    prefs::Color swatch = frame.prefs.fill_text_color;
    if (text && text->read && text->colour) swatch = *text->colour;
    if (auto chosen = widgets::border_colour_button(ui, border.colour, swatch)) border.colour = *chosen;
    const std::array<std::string, 3> shapes = {i18n::t("Rectangle"), i18n::t("Oval"), i18n::t("Circle")};
    const tk::Response shape_box =
        weft_ui::combo::show(ui, ui.make_id("border-shape"),
                             weft_ui::combo::ComboBox::with(ui.make_id("border-shape"))
                                 .width(96)
                                 .selected_text(weft_ui::RichText(shapes[static_cast<std::size_t>(border.shape)])),
                             [&](tk::Ui& list) {
                               for (std::size_t i = 0; i < shapes.size(); ++i)
                                 if (list.selectable(static_cast<std::size_t>(border.shape) == i, shapes[i]).clicked)
                                   border.shape = static_cast<prefs::BorderShape>(i);
                             })
            .response;
    widgets::hover_text(ui, shape_box, i18n::t("Border shape"));
  }
  if (border == before) return;
  // What the defaults store is what an edit of a selected text carries; a
  // selected text takes the change instead of the defaults.
  const std::vector<PropertyChange> changes = border_changes(before, border);
  if (text) {
    frame.selected_changes.insert(frame.selected_changes.end(), changes.begin(), changes.end());
    return;
  }
  for (const PropertyChange& c : changes) {
    switch (c.kind) {
      case PropertyChange::Kind::BorderWidth: frame.prefs.fill_text_border = c.number; break;
      case PropertyChange::Kind::BorderColour: frame.prefs.fill_text_border_color = c.colour; break;
      case PropertyChange::Kind::BorderShape: frame.prefs.fill_text_border_shape = c.shape; break;
      default: break;
    }
  }
  if (!(frame.prefs.fill_text_border > 0)) frame.prefs.fill_text_border_shape = prefs::BorderShape::Rectangle;
}

}  // namespace quarn_desktop::hotbar
