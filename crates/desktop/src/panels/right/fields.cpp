// The Fields view: the document's form fields by page in tab order. A click
// on a row brings the field into view; while a form is being prepared each
// placed row gets the arrows that move its field one place earlier or later
// in its page's tab order.

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/right/parts.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/field_editors.hpp"
#include "quarn_desktop/tools/prepare/prepare.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "widgets/tooltip.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::panels::right {

namespace model = quarn_render::inspect::model;

namespace {

// Turns the document's field records into page groups and draws them as clickable rows. On each
// call fields() has field_groups join the records by name with the form's own fields, to learn
// rank, password state and widget, and then hands each grouped record to row(). Rows leave edits,
// jumps and property requests in ctx.out for the caller, but change the selection in
// ctx.view.prepare directly. The text helpers at the end shorten or mask values and build headings
// and hover text.
constexpr float kRowHeight = 30.0f;
constexpr float kRowRadius = 6.0f;
// Room taken from the name when arrows are shown. The arrows span 55 to 9 units from the row's
// right edge, so this must grow if they do.
constexpr float kArrowReserve = 56.0f;
constexpr float kArrowSize = 22.0f;
// Longest value shown whole, counted in decoded characters rather than bytes.
constexpr std::size_t kValueChars = 18;
// Every field kind's icon is painted in one violet, in both themes.
constexpr tk::Color32 kKindTint = tk::Color32::rgb(142, 78, 230);

// `word` doubles as the translation key that field_hover looks up, so changing it also changes
// which translation is found.
struct KindLook {
  std::string_view word;
  std::string_view icon;
};

KindLook look_of(model::FieldKind kind) {
  using K = model::FieldKind;
  // With no default case, compilers that check switches over enums can point out a newly added
  // kind. Unknown and out-of-range values both reach the fallback below.
  switch (kind) {
    case K::Text: return {"Text", "text-cursor-input"};
    case K::CheckBox: return {"CheckBox", "check-circle-2"};
    case K::Radio: return {"Radio", "circle"};
    case K::PushButton: return {"PushButton", "square"};
    case K::Combo: return {"Combo", "chevron-down"};
    case K::List: return {"List", "list"};
    case K::Signature: return {"Signature", "signature"};
    case K::Unknown: break;
  }
  return {"Unknown", "square"};
}

// The arrow's feedback and icon; true when it was clicked.
bool arrow(tk::Ui& ui, InspectorContext& ctx, tk::Rect at, const std::string& name, bool up) {
  // The field name and the direction both go into the id, so the two arrows of one row keep
  // separate hover and press state.
  const tk::Id id = ui.id().with("tab-order").with(name).with(up ? "up" : "down");
  tk::Response r = ui.interact(at, id, tk::Sense::clicks());
  auto [hover, press] = theme::Press::track(ui, r);
  const tk::Color32 fill =
      theme::blend(theme::blend(tk::Color32{}, ctx.tokens.hover, hover), ctx.tokens.pressed, press);
  if (fill.a != 0) ui.painter().rect_filled(at, 4.0f, fill);
  widgets::icons::paint(ui, at.translate({0.0f, press}), up ? "chevron-up" : "chevron-down", 15.0f, ctx.tokens.icon);
  const std::string tip = i18n::t(up ? "Earlier in tab order" : "Later in tab order");
  tk::AccessNode& node = ui.ctx().access().node(id);
  node.role = tk::Role::Button;
  node.label = tip;
  widgets::hover_text(ui, r, tip);
  if (r.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
  return r.clicked;
}

void row(tk::Ui& ui, InspectorContext& ctx, const model::Field& record, const FieldRow& listed, bool preparing) {
  const std::optional<std::size_t> widget = listed.widget;
  namespace prepare = ::quarn_desktop::tools::prepare;
  std::optional<prepare::FieldWidget> key;
  // A field is selected by its name plus the index of one widget. A row with no widget on its page
  // has no key, so it never shows as selected and a click on it cannot select.
  if (widget) key = prepare::FieldWidget{record.name, *widget};
  const prepare::PrepareView& sel = ctx.view.prepare;
  const bool selected =
      key && (sel.primary == key || std::find(sel.others.begin(), sel.others.end(), *key) != sel.others.end());
  // The page is part of the id because one field name can be listed on several pages. A record
  // without a page uses the largest 64-bit-convertible index instead of a page number.
  const tk::Id id = ui.id().with("field-row").with(record.name).with(
      static_cast<std::uint64_t>(record.page.value_or(static_cast<std::size_t>(-1))));
  tk::Response r = ui.allocate_exact({ui.available_rect().width(), kRowHeight}, tk::Sense::clicks(), id);
  const tk::Rect rect = r.rect;
  const bool arrows = preparing && record.page.has_value();
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::Button;
  node.label = record.name;
  node.selected = selected;

  auto [hover, press] = theme::Press::track(ui, r);
  // Rows outside the clip area skip painting and text measuring, but have already taken their
  // height and filled their accessibility node, so scrolling and assistive tools still see the
  // full list.
  if (ui.clip_rect().intersects(rect)) {
    const tk::Color32 fill =
        selected ? theme::blend(theme::blend(ctx.tokens.selection,
                                             theme::blend(ctx.tokens.selection, ctx.tokens.accent, 0.16f), hover),
                                ctx.tokens.selection_pressed, press)
                 : theme::blend(theme::blend(tk::Color32{}, ctx.tokens.hover, hover), ctx.tokens.pressed, press);
    if (fill.a != 0) ui.painter().rect_filled(rect, kRowRadius, fill);
    const KindLook look = look_of(record.kind);
    const tk::Rect icon_box = tk::Rect::from_min_size({rect.min.x + 8.0f, rect.min.y + 7.0f + press}, {16.0f, 16.0f});
    widgets::icons::paint(ui, icon_box, look.icon, 15.0f, kKindTint);
    const float reserve = arrows ? kArrowReserve : 0.0f;
    float value_w = 0.0f;
    if (record.value) {
      const std::string shown = shown_value(*record.value, listed.password);
      const tk::FontId font = dialogs::family_font(ui.ctx(), "proportional", 11.5f);
      // The value is measured first because the name only gets the width left over.
      value_w = widgets::text_width(ui.ctx(), shown, font);
      const float right = rect.max.x - (arrows ? 64.0f : 8.0f);
      widgets::paint_left(ui, {right - value_w, rect.center().y + press}, shown, font, ctx.tokens.text_faint,
                          value_w + 1.0f);
    }
    const tk::FontId name_font = dialogs::family_font(ui.ctx(), "proportional", 13.0f);
    // Leaves 8 units between name and value in both layouts. With arrows, a 300-wide row and a
    // 60-wide value, the name gets 300 - 48 - 60 - 56 = 136 and ends at 168, while the value
    // starts at 300 - 64 - 60 = 176. The clamp covers rows too narrow for any name.
    const float name_max = std::max(0.0f, rect.width() - 48.0f - value_w - reserve);
    widgets::paint_left(ui, {rect.min.x + 32.0f, rect.center().y + press}, record.name, name_font, ctx.tokens.text,
                        name_max);
    widgets::hover_text(ui, r, field_hover(record));
  }

  bool arrow_clicked = false;
  if (arrows) {
    namespace edit = quarn_engine::edit;
    const float top = rect.center().y - kArrowSize * 0.5f;
    const tk::Rect up = tk::Rect::from_min_max({rect.max.x - 55.0f, top}, {rect.max.x - 33.0f, top + kArrowSize});
    const tk::Rect down = tk::Rect::from_min_max({rect.max.x - 31.0f, top}, {rect.max.x - 9.0f, top + kArrowSize});
    // Both arrows must be called each frame, since the call also paints them; hence no early exit
    // after a click.
    for (bool earlier : {true, false}) {
      if (!arrow(ui, ctx, earlier ? up : down, record.name, earlier)) continue;
      // Remembered so that a click on an arrow does not also select the row or jump to the field.
      arrow_clicked = true;
      ctx.out.edit = edit::Edit(
          edit::MoveInTabOrder{record.name, earlier ? edit::TabDirection::Earlier : edit::TabDirection::Later});
    }
  }
  if (r.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);

  if (preparing && r.clicked && !arrow_clicked && key) {
    const tk::Modifiers mods = ui.ctx().input().modifiers;
    const bool adding = mods.shift || mods.ctrl || mods.command;
    // A double click without modifiers asks for the properties. If the row is already selected the
    // whole selection stays as it is; otherwise this widget becomes the only one selected.
    if (ui.ctx().input().released_clicks(tk::PointerButton::Primary) == 2 && !adding) {
      if (!selected) {
        ctx.view.prepare.primary = key;
        ctx.view.prepare.others.clear();
      }
      ctx.out.field_props = FieldPropsRequest{{key->first}, key->second};
    } else {
      prepare::select(ctx.view.prepare, *key, adding);
    }
  }
  // Separate from the selection above: a click jumps whether or not a form is being prepared,
  // provided the record has both a page and a rectangle.
  if (r.clicked && !arrow_clicked && record.page && record.rect) {
    const auto& q = *record.rect;
    ctx.out.jump = jump::Rect{*record.page, {q[0], q[1], q[2], q[3]}};
  }
}

}  // namespace

std::vector<FieldGroup> field_groups(const std::vector<model::Field>& records,
                                     const std::vector<quarn_forms::Field>& fields) {
  // The keys are views into the names held by `fields`, so that vector must stay unchanged while
  // the map is in use. For duplicate names try_emplace keeps the first field.
  std::unordered_map<std::string_view, const quarn_forms::Field*> by_name;
  for (const auto& f : fields) by_name.try_emplace(f.name, &f);
  std::vector<FieldRow> rows;
  rows.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    FieldRow row;
    row.record = i;
    if (auto it = by_name.find(records[i].name); it != by_name.end()) {
      row.password = it->second->password();
      const auto& widgets = it->second->widgets;
      // The rank is the lowest tab index over all the field's widgets, including those on other
      // pages. A record with no matching field keeps the default rank of FieldRow.
      for (const auto& w : widgets) row.rank = std::min(row.rank, w.tab_index);
      for (std::size_t k = 0; k < widgets.size(); ++k)
        if (widgets[k].page == records[i].page) {
          // Only the first widget on the record's page is taken; later ones on the same page do
          // not get a row from this record.
          row.widget = k;
          break;
        }
    }
    rows.push_back(row);
  }
  // No page sorts first: the optional's own order.
  std::stable_sort(rows.begin(), rows.end(), [&](const FieldRow& a, const FieldRow& b) {
    const auto& pa = records[a.record].page;
    const auto& pb = records[b.record].page;
    if (pa != pb) return pa < pb;
    // Equal ranks keep the order of the records, because the sort is stable.
    return a.rank < b.rank;
  });
  std::vector<FieldGroup> groups;
  for (const FieldRow& row : rows) {
    const auto& page = records[row.record].page;
    // Comparing with the last group is enough, since sorting has put equal pages next to each
    // other. Rows with pages none, 0, 0, 2 give three groups, and page 1 gets no empty one.
    if (groups.empty() || groups.back().page != page) groups.push_back({page, {}});
    groups.back().rows.push_back(row);
  }
  return groups;
}

std::string group_heading(std::optional<std::size_t> page, const std::vector<model::PageInfo>& pages) {
  // A page index past the end of the page list is treated like no page, which also keeps the
  // lookup below in range.
  if (!page || *page >= pages.size()) return i18n::t("Unplaced");
  return i18n::fmt(i18n::t("Page {label}"), {{"label", pages[*page].label}});
}

std::string short_value(std::string_view value) {
  std::size_t pos = 0;
  std::size_t count = 0;
  std::size_t cut = value.size();
  while (pos < value.size()) {
    // Notes the byte offset where the 18th character begins, so a cut falls between characters and
    // leaves one place for the ellipsis.
    if (count == kValueChars - 1) cut = pos;
    quarn_platform::utf8::next_lossy(value, pos);
    ++count;
  }
  // Eighteen characters come back whole even though `cut` was set; nineteen become the first 17
  // plus the ellipsis.
  if (count <= kValueChars) return std::string(value);
  return std::string(value.substr(0, cut)) + "\xE2\x80\xA6";
}

std::string shown_value(std::string_view value, bool password) {
  // Masking comes before shortening, so the length limit applies to the mask and the plain
  // password text is not what gets returned.
  return short_value(password ? canvas::field_editors::password_mask(value) : std::string(value));
}

std::string field_hover(const model::Field& record) {
  std::string text = i18n::fmt(i18n::t("{kind} field"), {{"kind", i18n::t(look_of(record.kind).word)}});
  if (record.tooltip) text += " \xE2\x80\x94 " + *record.tooltip;
  if (record.has_actions) text += "\n" + i18n::t("Has JavaScript actions (run in M6)");
  return text;
}

void fields(tk::Ui& ui, InspectorContext& ctx) {
  if (ctx.info.fields.empty()) {
    empty(ui, ctx.tokens, "text-cursor-input", "This document has no form fields.");
    return;
  }
  const bool preparing = ctx.forms;
  // Stands in when the document offers no form fields. The records are then still listed by page,
  // in record order, but without widgets, so no row can be selected.
  static const std::vector<quarn_forms::Field> kNone;
  const auto& form = ctx.document.fields() ? *ctx.document.fields() : kNone;
  const std::vector<FieldGroup> groups = field_groups(ctx.info.fields, form);

  if (preparing) {
    ui.scope([&](tk::Ui& hint) {
      hint.style_mut().visuals.override_text_color = ctx.tokens.text_muted;
      hint.label(i18n::t("Tab order: move a field with its arrows."));
      hint.label(i18n::t("Shift- or Ctrl/Command-click to select several fields."));
    });
    const std::size_t n = ::quarn_desktop::tools::prepare::names(ctx.view.prepare).size();
    ui.horizontal([&](tk::Ui& line) {
      line.label(i18n::fmt(i18n::t("{n} selected"), {{"n", std::to_string(n)}}));
      line.scope([&](tk::Ui& b) {
        b.set_enabled(n != 0);
        // The primary selection is tested here as well, because the request dereferences it and
        // the count above does not prove it is set.
        if (b.button(i18n::t("Properties\u2026")).clicked && ctx.view.prepare.primary)
          ctx.out.field_props = FieldPropsRequest{{ctx.view.prepare.primary->first}, ctx.view.prepare.primary->second};
      });
    });
  }
  const tk::FontId heading_font = dialogs::family_font(ui.ctx(), "semibold", 12.5f);
  for (const FieldGroup& group : groups) {
    ui.add_space(4.0f);
    widgets::wrapped_text(ui, group_heading(group.page, ctx.info.pages), heading_font, ctx.tokens.text_muted, true);
    // FieldRow::record is an index into the same vector that was passed to field_groups, so the
    // two must not get out of step.
    for (const FieldRow& r : group.rows) row(ui, ctx, ctx.info.fields[r.record], r, preparing);
  }
}

}  // namespace quarn_desktop::panels::right
