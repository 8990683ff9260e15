// The calculation-order panel: header, cards, the order list with its move
// buttons and row dragging, and the one act of the frame carried out after
// everything is drawn.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/tool_pane.hpp"
#include "quarn_desktop/widgets/panel_header.hpp"
#include "quarn_desktop/widgets/scroll.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/tools/calc_order_ui/calc_order_ui.hpp"
#include "quarn_desktop/tools/prepare/prepare.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "tools/calc_order_ui/panel.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/context.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::tools::calc_order_ui {

namespace tk = weft_ui::tk;
namespace co = quarn_forms::calc_order;
using Issue = co::CalculationIssue;

namespace {

// Compared with the document's undo label as plain text; the Undo buttons on the cards appear only
// while the two are equal, so a change to either wording hides them.
constexpr std::string_view kUndoLabel = "Set calculation order";
// Two lines of text centred at 15 and 31 and two move buttons of 19 each, at 3 to 22 and 24 to 43,
// have to fit into this height.
constexpr float kRowHeight = 46.0f;
// Sentences per card; further fields are only counted in a closing line.
constexpr std::size_t kCardLines = 3;
// Loop groups after the fifth get no card, though their rows still carry the Loop chip unless a
// missing field takes its place.
constexpr std::size_t kLoopCards = 5;
constexpr float kCardMargin = 10.0f;
constexpr float kCardRadius = 12.0f;
// From one card to the next.
constexpr float kCardGap = 6.0f;

// Takes 0xRRGGBB; each cast keeps the low byte, so 0xFDF0F0 becomes 0xFD, 0xF0, 0xF0.
tk::Color32 rgb(std::uint32_t v) {
  return tk::Color32::rgb(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v));
}

// The colours are filled in by position in of, so a new or moved member needs its pair of values
// at the same place there.
struct Palette {
  tk::Color32 red_fill, red_border, red_title, red_text;
  tk::Color32 amber_fill, amber_border, amber_title, amber_text;
  tk::Color32 green_fill, green_border, green_title;
  tk::Color32 dot_fill, dot_text, amber_dot, amber_ink, red_dot, red_ink;

  static Palette of(bool dark) {
    // Each pair gives the light colour first and the dark one second.
    auto c = [&](std::uint32_t light, std::uint32_t night) { return rgb(dark ? night : light); };
    return {c(0xFDF0F0, 0x3D2022), c(0xF1C4C6, 0x6E3236), c(0xA81E25, 0xF19A9E), c(0x5A2A2D, 0xE9C9CB),
            c(0xFFF6E5, 0x3A2E17), c(0xF2D9A6, 0x6B5321), c(0x8A5100, 0xF2C26B), c(0x4A3A1E, 0xE6D7B8),
            c(0xEEF8F1, 0x1D3326), c(0xBFE3CC, 0x2F5C40), c(0x1E6B3C, 0x8FD6A8),
            c(0xEDEDF0, 0x3A3A40), c(0x3A3A42, 0xD4D4DA), c(0xFFF0D6, 0x4A3A1A), c(0x8A5100, 0xF2C26B),
            c(0xFDE8E8, 0x4A2224), c(0xC2262E, 0xF19A9E)};
  }
};

tk::FontId family(const tk::Context& ctx, const char* name, float size) {
  return widgets::family_font(ctx, size, name);
}

std::string plural(std::uint64_t n, std::string_view one, std::string_view many) {
  return i18n::trn(i18n::current(), n, one, many);
}

// What the cards and the list share in one frame.
struct Frame {
  // The frame only refers to the tokens and the palette, so both must outlive it; panel keeps them
  // for the whole draw.
  const theme::Tokens& tokens;
  const Palette& palette;
  bool can_edit = false;
  bool undo_offered = false;
  // Holds at most one act. Drawing code only writes it, a later write replaces an earlier one, and
  // panel carries it out once the drawing is over.
  std::optional<Act> act;
};

// The title wraps beside the icon, 22 in: 16 for the icon and 6 of gap. The text area is given a
// generous height because the wrapped height is known only afterwards.
void card_title(tk::Ui& ui, std::string_view icon, std::string_view title, tk::Color32 colour) {
  const float width = ui.available_size().x;
  const tk::Vec2 start = ui.cursor();
  widgets::icons::paint(ui, tk::Rect::from_min_size(start, {16, 17}), icon, 15, colour);
  tk::Ui text = ui.child(tk::Rect::from_min_size({start.x + 22, start.y}, {std::max(width - 22, 1.0f), 1000}));
  const tk::Response r = widgets::wrapped_text(text, title, family(ui.ctx(), "semibold", 13), colour, false);
  // A one-line title may be lower than the icon, so at least the icon's 17 is taken up.
  ui.advance_past(tk::Rect::from_min_max(start, {start.x + width, std::max(start.y + 17, r.rect.max.y)}));
}

void card_text(tk::Ui& ui, std::string_view text, tk::Color32 colour) {
  widgets::wrapped_text(ui, text, tk::FontId::proportional(12), colour, false);
}

// A button that looks like a link: its clickable area is just the size of the text, and it reports
// a click once, through the return value.
bool text_button(tk::Ui& ui, std::string_view label, tk::Color32 colour) {
  tk::Context& ctx = ui.ctx();
  auto galley = ctx.fonts().layout_simple(label, family(ctx, "semibold", 12.5f), colour);
  const tk::Response r = ui.allocate_exact(galley->size(), tk::Sense::clicks(), ui.make_id(label));
  ui.painter().galley(r.rect.min, *galley);
  if (r.hovered) ctx.set_cursor(tk::CursorIcon::PointingHand);
  // The text is painted by hand, so its role and label have to be given to the accessibility tree
  // here.
  tk::AccessNode& node = ctx.access().node(r.id);
  node.role = tk::Role::Button;
  node.label = std::string(label);
  return r.clicked;
}

// A framed card: its background is painted behind the body at the height
// the body took in the last frame, since the body is drawn after it.
void card(tk::Ui& ui, std::string_view key, tk::Color32 fill, tk::Color32 border,
          const std::function<void(tk::Ui&)>& body) {
  const tk::Id id = ui.make_id("calc-card").with(key);
  const float width = ui.available_size().x;
  const tk::Vec2 start = ui.cursor();
  // A card that has never been drawn has no stored height and starts from 40.
  const float last = ui.ctx().memory().read<float>(id).value_or(40.0f);
  const tk::Rect frame = tk::Rect::from_min_size(start, {width, last});
  ui.painter().rect_filled(frame, kCardRadius, fill);
  ui.painter().rect_stroke(frame, kCardRadius, {1.0f, border});
  // The body gets far more height than it needs, so that its real extent can be measured
  // afterwards.
  tk::Ui inner = ui.child_with_id(tk::Rect::from_min_size({start.x + kCardMargin, start.y + kCardMargin},
                                                          {std::max(width - 2 * kCardMargin, 1.0f), 100000}),
                                  id);
  inner.style_mut().spacing.item_spacing.y = 6;
  body(inner);
  // The body's lowest point plus the bottom margin. If it ends 70 below the card's top the height
  // is 80; with 40 stored, this frame paints 40, keeps 80 and asks for another frame.
  const float height = std::max(inner.min_rect().max.y - start.y + kCardMargin, 20.0f);
  // Without the finite check a NaN height would differ from itself each time and keep the panel
  // repainting. Equal heights ask for nothing, so a settled card is quiet.
  if (std::isfinite(height) && height != last) {
    ui.ctx().memory().insert(id, height);
    ui.ctx().request_repaint();
  }
  // What follows is placed by the height just measured, not by the one the background was painted
  // with.
  ui.advance_past(tk::Rect::from_min_size(start, {width, height}));
}


// Returns the names of MissingField issues when missing is set, and otherwise those of
// RunsTooEarly issues, in the order of the issues.
std::vector<std::string> issue_names(const co::CalculatedField& f, bool missing) {
  std::vector<std::string> out;
  for (const Issue& issue : f.issues) {
    if (missing) {
      if (const auto* m = std::get_if<Issue::MissingField>(&issue.value)) out.push_back(m->name);
    } else if (const auto* e = std::get_if<Issue::RunsTooEarly>(&issue.value)) {
      out.push_back(e->name);
    }
  }
  return out;
}

// Tests for the presence of one issue kind, for kinds where the names inside don't matter.
template <class K>
bool has_issue(const co::CalculatedField& f) {
  return std::any_of(f.issues.begin(), f.issues.end(), [](const Issue& i) { return std::holds_alternative<K>(i.value); });
}

using FieldNames = std::vector<std::pair<std::string, std::vector<std::string>>>;

// A card's sentence for each of the first fields and the count of the rest.
void field_sentences(tk::Ui& body, const FieldNames& list, std::string_view sentence, std::string_view more_one,
                     std::string_view more_many, tk::Color32 colour) {
  for (std::size_t i = 0; i < std::min(list.size(), kCardLines); ++i) {
    const auto& [field, reads] = list[i];
    // The sentence is given as both singular and plural since the English wording is the same,
    // while a translation may still differ by the number of names read.
    card_text(body, i18n::fmt(plural(reads.size(), sentence, sentence), {{"field", field}, {"fields", names(reads)}}),
              colour);
  }
  // With five fields, three have their sentence and this line speaks of the other two.
  if (list.size() > kCardLines) card_text(body, plural(list.size() - kCardLines, more_one, more_many), colour);
}

// Sorts the fields by trouble, then draws the cards from most to least pressing: missing fields,
// then the order itself, then loops, then unchecked reads. The buttons only set the frame's act.
void cards(tk::Ui& ui, Frame& fr, const Listed& listed) {
  const co::CalculationOrder& order = listed.order;
  const Palette& p = fr.palette;
  const tk::Color32 link = fr.tokens.accent_text;
  FieldNames missing, early;
  std::vector<std::string> unlisted, built;
  // One field can enter several of these lists, so it may be named on more than one card.
  for (const auto& f : order.fields) {
    if (auto m = issue_names(f, true); !m.empty()) missing.emplace_back(f.name, std::move(m));
    if (auto e = issue_names(f, false); !e.empty()) early.emplace_back(f.name, std::move(e));
    if (!f.listed) unlisted.push_back(f.name);
    if (has_issue<Issue::BuiltNames>(f)) built.push_back(f.name);
  }
  const auto groups = loops(order);
  // Each card after the first keeps the gap from the one before; the
  // column's own item spacing already follows a card, so only what it
  // lacks of the gap is added.
  bool first = true;
  auto framed = [&](std::string_view key, tk::Color32 fill, tk::Color32 border,
                    const std::function<void(tk::Ui&)>& body) {
    // With an item spacing of 4, for example, 2 is added to make up the 6.
    if (!first) ui.add_space(kCardGap - ui.spacing().item_spacing.y);
    // The flag is cleared by whichever card is drawn first, because each of them is optional.
    first = false;
    card(ui, key, fill, border, body);
  };
  auto undo_button = [&](tk::Ui& body) {
    // Shared by the missing and the good card; it draws nothing unless the last change was a new
    // calculation order.
    if (fr.undo_offered && text_button(body, i18n::t("Undo"), link)) fr.act = Act{Act::Undo{}};
  };

  if (!missing.empty()) {
    framed("missing", p.red_fill, p.red_border, [&](tk::Ui& body) {
      card_title(body, "triangle-alert",
                 plural(missing.size(), "{n} formula reads a field the form doesn't have",
                        "{n} formulas read fields the form doesn't have"),
                 p.red_title);
      field_sentences(body, missing, "{field} reads {fields}, which the form doesn't have.",
                      "{n} more formula reads a missing field.", "{n} more formulas read missing fields.", p.red_text);
      // Only the first of the fields gets a button, so the card keeps its size however many
      // formulas are affected.
      if (fr.can_edit &&
          text_button(body, i18n::fmt(i18n::t("Edit {field}'s formula"), {{"field", missing.front().first}}),
                      link))
        fr.act = Act{Act::EditFormula{missing.front().first}};
      undo_button(body);
    });
  }

  // This card and the green one exclude each other. When the order cannot be improved but a field
  // is missing, neither is drawn, and the red card above stands for the state.
  if (order.fixable()) {
    framed("tidy", p.amber_fill, p.amber_border, [&](tk::Ui& body) {
      card_title(body, "triangle-alert",
                 early.empty() ? i18n::t("The order saved in the PDF needs tidying")
                               : plural(early.size(), "{n} field shows an old value", "{n} fields show old values"),
                 p.amber_title);
      field_sentences(body, early, "{field} calculates before {fields}, which it reads.",
                      "{n} more field calculates too early.", "{n} more fields calculate too early.", p.amber_text);
      if (!unlisted.empty())
        card_text(body,
                  i18n::fmt(plural(unlisted.size(),
                                   "{fields} is missing from the order saved in the PDF, so other PDF viewers may "
                                   "not calculate it.",
                                   "{fields} are missing from the order saved in the PDF, so other PDF viewers may "
                                   "not calculate them."),
                            {{"fields", names(unlisted)}}),
                  p.amber_text);
      if (!order.stray.empty())
        card_text(body,
                  plural(order.stray.size(),
                         "The calculation order has {n} entry that calculates nothing. Fix order removes it.",
                         "The calculation order has {n} entries that calculate nothing. Fix order removes them."),
                  p.amber_text);
      body.add_space(2);
      body.horizontal([&](tk::Ui& row) {
        // The button gets its own child so that disabling it leaves the text beside it as it is.
        // The child does not move the row on, hence the advance past the button's rectangle.
        tk::Ui button = row.child(row.available_rect());
        button.set_enabled(fr.can_edit);
        const tk::Response r = widgets::pill_button_marked(button, i18n::t("Fix order"), true, false);
        row.advance_past(r.rect);
        widgets::hover_text(row, r, i18n::t("Move only what must move, so every field calculates after the fields it reads."));
        // The repaired order is worked out only on a click, and replaces the whole list of names
        // in one edit.
        if (r.clicked && fr.can_edit) fr.act = Act{Act::SetOrder{order.fixed()}};
        row.add_space(8);
        widgets::wrapped_text(row, i18n::t("Moves only what must move"), tk::FontId::proportional(11.5f),
                              fr.tokens.text_muted, true);
      });
    });
  } else if (missing.empty()) {
    // Reached only when nothing is missing and nothing can be fixed. Loops may still remain, since
    // no order resolves them, so the title then limits its claim to the fields outside them.
    framed("good", p.green_fill, p.green_border, [&](tk::Ui& body) {
      card_title(body, "check",
                 groups.empty() ? i18n::t("Every field calculates after the fields it reads.")
                                : i18n::t("Every field outside a loop calculates after the fields it reads."),
                 p.green_title);
      undo_button(body);
    });
  }

  // The number in the key gives each loop card its own remembered height.
  for (std::size_t g = 0; g < std::min(groups.size(), kLoopCards); ++g) {
    const auto& group = groups[g];
    framed("loop" + std::to_string(g), p.red_fill, p.red_border, [&](tk::Ui& body) {
      card_title(body, "rotate-cw",
                 group.size() == 1
                     ? i18n::fmt(i18n::t("{field} reads its own value"), {{"field", group.front()}})
                     : i18n::fmt(i18n::t("{fields} read each other"), {{"fields", names(group)}}),
                 p.red_title);
      card_text(body, i18n::t("No order can fix a loop. Change one of the formulas."), p.red_text);
      if (fr.can_edit && !group.empty() &&
          text_button(body, i18n::fmt(i18n::t("Edit {field}'s formula"), {{"field", group.front()}}), link))
        fr.act = Act{Act::EditFormula{group.front()}};
    });
  }

  // A note rather than a warning, so it uses the plain surface colours and offers no button.
  if (!built.empty()) {
    framed("built", fr.tokens.surface, fr.tokens.border, [&](tk::Ui& body) {
      card_text(body,
                i18n::fmt(plural(built.size(),
                                 "{fields} builds some field names as it runs, so those reads aren't checked.",
                                 "{fields} build some field names as they run, so those reads aren't checked."),
                          {{"fields", names(built)}}),
                fr.tokens.text_muted);
    });
  }
}

// Gives the tooltip sentence for one issue. The last return takes whatever the tests above did
// not, so a new issue kind needs its own test before it, or it would be described as names built
// at run time.
std::string issue_text(const Issue& issue) {
  if (const auto* m = std::get_if<Issue::MissingField>(&issue.value))
    return i18n::fmt(i18n::t("Reads {name}, which the form doesn't have, so it gets no value there."),
                     {{"name", m->name}});
  if (const auto* e = std::get_if<Issue::RunsTooEarly>(&issue.value))
    return i18n::fmt(i18n::t("Reads {name}, which calculates later, so it shows an old value."),
                     {{"name", e->name}});
  if (const auto* c = std::get_if<Issue::Cycle>(&issue.value)) {
    std::string joined;
    // Joined in full, unlike names, so that a long loop can be followed from the tooltip.
    for (const auto& n : c->names) joined += (joined.empty() ? "" : ", ") + n;
    return i18n::fmt(
        i18n::t("Reads {names}, which read it back. No order can fix a loop: change one of the formulas."),
        {{"names", joined}});
  }
  if (std::holds_alternative<Issue::NotInOrder>(issue.value))
    return i18n::t("Missing from the calculation order saved in the PDF: other PDF viewers may not calculate it.");
  return i18n::t("Its script also reads fields whose names it builds as it runs, so those reads can't be checked.");
}

// Paints text that ends at right and is centred on y, shortened to max_width. When nothing fits,
// width_out is left untouched, so callers must set it to zero first.
void paint_right(tk::Ui& ui, float right, float y, std::string_view text, const tk::FontId& font,
                 tk::Color32 colour, float max_width, float* width_out = nullptr) {
  const std::string shown = widgets::fit_left(ui.ctx(), text, font, max_width);
  if (shown.empty()) return;
  auto galley = ui.ctx().fonts().layout_simple(shown, font, colour);
  ui.painter().galley({right - galley->size().x, y - galley->size().y * 0.5f}, *galley);
  if (width_out) *width_out = galley->size().x;
}

// The up or down button of a row; true when clicked.
bool move_button(tk::Ui& ui, tk::Rect rect, tk::Id id, std::string_view icon, std::string_view tip,
                 const std::string& field, bool enabled, const theme::Tokens& tokens) {
  // A disabled button still senses the pointer, so its tooltip appears, but it cannot take a
  // click.
  const tk::Response r = ui.interact(rect, id, enabled ? tk::Sense::clicks() : tk::Sense::hover());
  const auto [hover, press] = theme::Press::track(ui, r);
  theme::Press::wash(hover, press, ui, rect, 4, false);
  widgets::icons::paint(ui, rect, icon, 14, enabled ? tokens.icon : tokens.text_faint);
  if (r.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
  widgets::hover_text(ui, r, i18n::t(tip));
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::Button;
  // Each row has the same two buttons, so the field name is added to tell them apart for a screen
  // reader.
  node.label = i18n::t(tip) + ": " + field;
  node.enabled = enabled;
  return enabled && r.clicked;
}

// Draws the rows and collects what the user does with them. The names in order must stand in the
// same sequence as the rows, because row indices go straight into moved. Hover, drag and the links
// switch are kept in cv; changes to the form go through the frame's act.
void order_list(tk::Ui& ui, Frame& fr, CalcOrderView& cv, const Listed& listed, const std::vector<std::string>& order) {
  tk::Context& ctx = ui.ctx();
  const Palette& p = fr.palette;
  const theme::Tokens& t = fr.tokens;
  const std::size_t n = std::min(listed.order.fields.size(), listed.rows.size());
  // Read once before the loop, so that the row under the pointer and the end of the list see the
  // same release.
  const bool released = ctx.input().released(tk::PointerButton::Primary);
  const std::optional<tk::Vec2> pointer = ctx.input().pointer_pos;
  const tk::FontId medium = family(ctx, "medium", 13);
  // Cleared each frame and set again by the row under the pointer; otherwise a row left by the
  // pointer would stay marked.
  cv.hovered.reset();
  for (std::size_t i = 0; i < n; ++i) {
    const co::CalculatedField& f = listed.order.fields[i];
    const ListedRow& row = listed.rows[i];
    // Built from the field name and not the index, so a row keeps its interaction state when it
    // moves.
    const tk::Id id = ui.make_id("calc-row").with(f.name);
    // Without edit rights rows can still be clicked to show the field, but not dragged.
    const tk::Sense sense = fr.can_edit ? tk::Sense::click_and_drag() : tk::Sense::clicks();
    // Space is taken for each row, even one scrolled out of sight, so the length of the list and
    // the row positions stay right.
    const tk::Response r = ui.allocate_exact({ui.available_size().x, kRowHeight}, sense, id);
    const tk::Rect rect = r.rect;
    const bool selected = cv.selected == f.name;
    tk::AccessNode& node = ctx.access().node(r.id);
    node.role = tk::Role::ListBoxOption;
    node.selected = selected;
    node.label = std::to_string(i + 1) + ". " + f.name + (row.value.empty() ? "" : ": " + row.value);
    // The clip test keeps rows hidden by scrolling from counting as under the pointer.
    const bool inside = pointer && ui.clip_rect().contains(*pointer) && rect.contains(*pointer);
    if (inside) cv.hovered = Focus{f.name, f.object};

    // Rows out of view skip the painting, but still go through the input handling below.
    if (ui.clip_rect().intersects(rect)) {
      const auto [hover, press] = theme::Press::track(ui, r);
      // Highlights the row that matches cv.pointed, which this panel only reads. Without an object
      // the name alone decides. The selected row is left out, as it has its own look.
      if (!selected && cv.pointed && cv.pointed->name == f.name && (!cv.pointed->object || cv.pointed->object == f.object))
        ui.painter().rect_filled(rect, 8, t.hover);
      theme::Press::wash(hover, press, ui, rect, 8, selected);
      // Added to the vertical positions of the dot and both text lines, so the contents move
      // together while pressed and the row's own rectangle stays put.
      const float dy = press;
      // Missing fields and loops share the red dot; the chip on the second line tells them apart.
      const tk::Color32 dot = row.status == RowStatus::Ok        ? p.dot_fill
                              : row.status == RowStatus::TooEarly ? p.amber_dot
                                                                  : p.red_dot;
      const tk::Color32 dot_ink = row.status == RowStatus::Ok        ? p.dot_text
                                  : row.status == RowStatus::TooEarly ? p.amber_ink
                                                                      : p.red_ink;
      const tk::Vec2 centre{rect.min.x + 19, rect.center().y + dy};
      ui.painter().circle_filled(centre, 11, dot);
      auto number = ctx.fonts().layout_simple(std::to_string(i + 1), family(ctx, "semibold", 11), dot_ink);
      ui.painter().galley(centre - number->size() * 0.5f, *number);
      // The left edge clears the dot, which ends at 30, and the right edge clears the buttons,
      // which start 26 from the border. A row 300 wide leaves 38 to 270, so w is 232.
      const float x0 = rect.min.x + 38, x1 = rect.max.x - 30, w = x1 - x0;
      const float y1 = rect.min.y + 15 + dy, y2 = rect.min.y + 31 + dy;
      float value_width = 0;
      // The value is painted first and may take up to 0.4 of the width, 92.8 of 232; the name then
      // gets what is left.
      paint_right(ui, x1, y1, row.value, medium, row.status == RowStatus::TooEarly ? p.amber_ink : t.text, 0.4f * w,
                  &value_width);
      std::string_view chip;
      tk::Color32 chip_colour = t.text_muted;
      // An Ok row can still have a chip. Being absent from the saved order comes before unchecked
      // reads, as there is room for one only.
      switch (row.status) {
        case RowStatus::Missing: chip = "Missing field", chip_colour = p.red_ink; break;
        case RowStatus::TooEarly: chip = "Too early", chip_colour = p.amber_ink; break;
        case RowStatus::Loop: chip = "Loop", chip_colour = p.red_ink; break;
        case RowStatus::Ok:
          if (!f.listed)
            chip = "Not in order", chip_colour = p.amber_ink;
          else if (has_issue<Issue::BuiltNames>(f))
            chip = "Unchecked reads";
          break;
      }
      float chip_width = 0;
      if (!chip.empty())
        paint_right(ui, x1, y2, i18n::t(chip), family(ctx, "semibold", 10.5f), chip_colour, w, &chip_width);
      const tk::FontId badge_font = family(ctx, "semibold", 9.5f);
      // Text width plus 8 of padding inside the box and 6 of gap before it; zero for rows without
      // a script, so the name can use that space.
      const float badge = row.is_script ? widgets::text_width(ctx, i18n::t("Script"), badge_font) + 8 + 6 : 0;
      // With w 232, a value of 60 and a badge of 40, the name gets 232 - 60 - 10 - 40 = 122. Both
      // clamps keep a narrow panel from producing a negative width.
      const float name_max = std::max(0.0f, std::max(0.0f, w - value_width - 10) - badge);
      widgets::paint_left(ui, {x0, y1}, f.name, medium, t.text, name_max);
      if (row.is_script) {
        // The badge follows the name as painted, so a shortened name counts with its limit, not
        // its full width.
        const float name_w = std::min(widgets::text_width(ctx, f.name, medium), name_max);
        const tk::Rect box = tk::Rect::from_min_size({x0 + name_w + 6, y1 - 7.5f}, {badge - 6, 15});
        ui.painter().rect_stroke(box, 4, {1.0f, t.border});
        auto text = ctx.fonts().layout_simple(i18n::t("Script"), badge_font, t.text_muted);
        ui.painter().galley(box.center() - text->size() * 0.5f, *text);
      }
      // The formula shares the second line with the chip, so the chip had to be measured first.
      widgets::paint_left(ui, {x0, y2}, row.formula, tk::FontId::monospace(11), t.text_muted,
                          std::max(0.0f, w - chip_width - 10));
    }

    // The buttons lie over the row, so while the pointer is on one the row
    // itself is not hovered: the pointer being inside the row keeps them,
    // or a press on a button would take them away before its click.
    bool on_button = false;
    if (fr.can_edit && (r.hovered || inside || selected)) {
      const tk::Rect up = tk::Rect::from_min_size({rect.max.x - 26, rect.min.y + 3}, {24, 19});
      const tk::Rect down = tk::Rect::from_min_size({rect.max.x - 26, rect.max.y - 22}, {24, 19});
      // Remembered for the click test at the end of the row: a press on a button must not also
      // show the field.
      on_button = pointer && (up.contains(*pointer) || down.contains(*pointer));
      // The first row's button is disabled and never returns true, so i - 1 is not computed for
      // row 0. The last row's down button is held back in the same way.
      if (move_button(ui, up, id.with("up"), "chevron-up", "Earlier in calculation order", f.name, i > 0, t))
        fr.act = moved(order, i, i - 1);
      if (move_button(ui, down, id.with("down"), "chevron-down", "Later in calculation order", f.name, i + 1 < n, t))
        fr.act = moved(order, i, i + 1);
    }
    if (fr.can_edit) {
      // Keeps the index of the dragged row over the following frames until the release.
      if (r.drag_started) cv.dragging = i;
      if (cv.dragging && inside && *cv.dragging != i) {
        // The line lies on the side where the field will land. Dragging row 0 onto row 2 puts it
        // after that row, so the lower edge is marked; dragging upwards marks the upper edge.
        const float y = *cv.dragging > i ? rect.min.y : rect.max.y;
        ui.painter().line_segment({rect.min.x, y}, {rect.max.x, y}, {2.0f, t.accent});
      }
      if (cv.dragging && inside && released) {
        // Dropping a row on itself gives no act, and then an act set earlier in the frame is kept.
        if (auto a = moved(order, *cv.dragging, i)) fr.act = std::move(a);
        cv.dragging.reset();
      }
    }
    if (ctx.is_being_dragged(r.id))
      ctx.set_cursor(tk::CursorIcon::Grabbing);
    if (r.hovered) ctx.set_cursor(tk::CursorIcon::PointingHand);
    if (r.hovered) {
      // The tooltip has the row's formula first, then one line per issue, with a blank line
      // between the two parts when both exist.
      std::string tip = row.formula;
      std::string issues;
      for (const Issue& issue : f.issues) issues += (issues.empty() ? "" : "\n") + issue_text(issue);
      if (!tip.empty() && !issues.empty()) tip += "\n\n";
      tip += issues;
      if (!tip.empty()) widgets::hover_text(ui, r, tip);
    }
    // A click shows the field through the frame's act, so the selection does not change while rows
    // are still being drawn.
    if (r.clicked && !on_button) fr.act = Act{Act::Show{f.name}};
  }
  // A release anywhere else ends the drag with nothing changed.
  if (released) cv.dragging.reset();

  ui.add_space(8);
  // The switch is a quiet line under the list: small, in the muted colour.
  const std::string links_label = i18n::t("Links on page");
  // The unlimited width keeps the label on a single line.
  const tk::LayoutJob links_job = tk::LayoutJob::simple(
      links_label, tk::TextFormat{tk::FontId::proportional(12), t.text_muted}, std::numeric_limits<float>::infinity());
  const tk::Response toggle =
      widgets::toggle(ui, widgets::Toggle{widgets::ToggleKind::Check, !cv.links_off, links_label, &links_job});
  // The flag is stored as off while the box shows on, hence the negations. The widget was drawn
  // with the old state, so the accessibility node is corrected by hand.
  if (toggle.clicked) {
    cv.links_off = !cv.links_off;
    ctx.access().node(toggle.id).toggled = !cv.links_off;
  }
  widgets::hover_text(ui, toggle, i18n::t("Show on the page which fields each field reads"));
  if (fr.can_edit) {
    ui.add_space(4);
    widgets::wrapped_text(
        ui,
        i18n::fmt(i18n::t("Drag a field to move it, or select it and press {up} or {down}."),
                  {{"up", "Alt+\u2191"}, {"down", "Alt+\u2193"}}),
        tk::FontId::proportional(11.5f), t.text_faint, false);
  }
}

// Turns the act of the frame into requests, commands or a selection. Changes to the order are
// queued on the view and not applied here, so the listing just drawn stays as it is for this
// frame.
void carry_out(tool_pane::Pane& pane, CalcOrderView& cv, const std::vector<quarn_forms::Field>& fields, Act act) {
  canvas::DocView& view = *pane.view;
  if (auto* set = std::get_if<Act::SetOrder>(&act.value)) {
    // The names are moved out of the act, which is this function's own copy and is not used again.
    view.requests.queue_edit(quarn_engine::edit::Edit(quarn_engine::edit::SetCalculationOrder{std::move(set->names)}));
  } else if (std::holds_alternative<Act::Undo>(act.value)) {
    pane.commands.emplace_back("edit.undo");
  } else if (auto* edit = std::get_if<Act::EditFormula>(&act.value)) {
    // The field becomes the tool's selection, so its own sheet opens, not
    // the shared sheet of an earlier selection.
    tools::prepare::select(view.prepare, {edit->name, 0}, false);
    cv.selected = edit->name;
    // Set after the selection above, so the formula is asked for with the right field already
    // chosen.
    view.requests.field_formula = edit->name;
  } else if (auto* show = std::get_if<Act::Show>(&act.value)) {
    tools::prepare::select(view.prepare, {show->name, 0}, false);
    cv.selected = show->name;
    // A field without a placed widget is still selected; only the jump to its page is left out.
    if (auto where = first_widget(fields, show->name)) view.go_to_rect(where->first, where->second, pane.doc->info().pages);
  }
}

}  // namespace

// Draws the header, refreshes the cached listing if the document has changed, then draws cards and
// list in one scrolling column. Nothing acts on the document during drawing: the callbacks fill
// the frame, and its single act is carried out at the end.
void panel(tk::Ui& ui, tool_pane::Pane& pane, const theme::Tokens& tokens) {
  const widgets::HeaderClicks clicks = widgets::panel_header(
      ui, tokens, "Calculation order", widgets::HeaderButton{"chevron-left", "Back to Prepare a form"});
  if (clicks.leading) pane.tools.active_tool = std::string("form");
  if (clicks.close) pane.tools.left_panel_open = false;
  // The header comes before this check, so the panel can be closed or left even with no document
  // open.
  if (!pane.view || !pane.doc || !pane.document) {
    widgets::wrapped_text(ui, i18n::t("Open a document first"), tk::FontId::proportional(13), tokens.text_muted, false);
    return;
  }
  const quarn_engine::document::Document& doc = *pane.doc;
  CalcOrderView& cv = pane.view->calc_order;
  // The pointer is held to the end of the function, since form refers into the vector it owns. The
  // static empty vector gives form something to refer to when there are no fields.
  const std::shared_ptr<const std::vector<quarn_forms::Field>> fields = doc.fields();
  static const std::vector<quarn_forms::Field> kNoFields;
  const std::vector<quarn_forms::Field>& form = fields ? *fields : kNoFields;
  // Building the listing is left out while the change count stays the same, so ordinary frames
  // reuse it. A failed read stores nothing, and the next frame tries again.
  if (!cv.listed || cv.revision != doc.changes()) {
    auto order = doc.calculation_order();
    if (!order) {
      // The order can't be read (no editable copy): say so, never "nothing calculates".
      widgets::wrapped_text(ui, order.error().message(), tk::FontId::proportional(13), tokens.text_muted, false);
      return;
    }
    cv.listed = std::make_shared<const Listed>(build_listed(std::move(*order), form));
    cv.revision = doc.changes();
  }
  // This copy keeps the listing alive for the whole frame, independent of what happens to the
  // cached pointer.
  const std::shared_ptr<const Listed> listed = cv.listed;
  // An order with only stray entries has no rows, yet still goes on, so that its card can offer to
  // remove them.
  if (listed->order.fields.empty() && listed->order.stray.empty()) {
    widgets::wrapped_text(ui,
                          i18n::t(
                              "No field in this form calculates its value yet. Give a field a calculation on the Calculate tab of its properties, and it shows here."),
                          tk::FontId::proportional(13), tokens.text_muted, false);
    return;
  }
  const Palette palette = Palette::of(tokens.kind == theme::ThemeKind::Dark);
  Frame fr{tokens, palette};
  // Editing needs an object layer and no reason for being read-only; one flag then governs
  // buttons, dragging, keys and the hint.
  fr.can_edit = doc.has_object_layer() && !doc.read_only_reason();
  fr.undo_offered = doc.undo_label() == kUndoLabel;
  // The full list of names in row order, from which moved makes each new order.
  std::vector<std::string> order;
  order.reserve(listed->order.fields.size());
  for (const auto& f : listed->order.fields) order.push_back(f.name);

  tk::Context& ctx = ui.ctx();
  // The document's id is part of the scroll area's id, so the scroll state of one document is not
  // taken over by another.
  widgets::scroll_column(ui, ui.make_id("calc-order").with(std::to_string(doc.id().value)), ui.available_rect(),
                               [&](tk::Ui& body) {
                                 cards(body, fr, *listed);
                                 widgets::section_title(body, i18n::t("Order \u00b7 top calculates first"));
                                 // Alt+arrows move the selected field while no text is typed
                                 // and no pop-up is open; a focused row of the list counts as
                                 // nothing else taking the keys.
                                 if (cv.selected && fr.can_edit && !ctx.wants_keyboard_input() &&
                                     ctx.open_popups().empty()) {
                                   // The selection may be a field that calculates nothing and so
                                   // has no row; then the keys are left for others.
                                   auto at = std::find(order.begin(), order.end(), *cv.selected);
                                   if (at != order.end()) {
                                     const std::size_t i = static_cast<std::size_t>(at - order.begin());
                                     tk::Modifiers alt;
                                     alt.alt = true;
                                     // The key is consumed before the position is tested, so
                                     // Alt+Up on the first row is used up without moving anything.
                                     // For Alt+Down on the last row, moved refuses the place past
                                     // the end.
                                     if (ctx.input().consume_key(alt, tk::Key::Up) > 0 && i > 0)
                                       fr.act = moved(order, i, i - 1);
                                     if (ctx.input().consume_key(alt, tk::Key::Down) > 0)
                                       if (auto a = moved(order, i, i + 1)) fr.act = std::move(a);
                                   }
                                 }
                                 // Runs after the key handling, so a row button or a drop in the
                                 // same frame replaces an act set by the keys.
                                 order_list(body, fr, cv, *listed, order);
                               });
  // The panel works on the form tool's selection, whichever way it was made.
  if (pane.view->prepare.primary)
    cv.selected = pane.view->prepare.primary->first;
  else
    cv.selected.reset();
  // Comes after the selection has been copied from the form tool, so a selection made by the act
  // is not overwritten by the older one in this frame.
  if (fr.act) carry_out(pane, cv, form, std::move(*fr.act));
}

}  // namespace quarn_desktop::tools::calc_order_ui
