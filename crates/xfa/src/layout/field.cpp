// Drawing one form field: its border and caption as page content, then one
// widget for every kind that stays interactive in the written PDF; fields
// that can't (non-interactive, barcodes, text longer than a page) become
// page text.
#include <fmt/format.h>

#include <algorithm>

#include "../text.hpp"
#include "quarn_platform/base64.hpp"
#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/data/dates.hpp"
#include "quarn_xfa/data/values.hpp"
#include "quarn_xfa/image.hpp"
#include "quarn_xfa/layout/layouter.hpp"
#include "shared.hpp"
#include "quarn_xfa/pdf/common.hpp"

namespace quarn_xfa::layout {

using namespace shared;

namespace {

using model::UiKind;

// Turns the first click script into a ready-made action when it is a single recognised statement,
// matched by substring in the order tested below. Anything else is handed on as Click with its
// source. No click event, a blank script or a launchURL without a usable address gives no action.
std::optional<items::Action> button_action(const model::Field& field, Layouter& run) {
  const auto click = std::find_if(field.events.begin(), field.events.end(),
                                  [](const model::Script& s) { return s.activity == "click"; });
  if (click == field.events.end()) return std::nullopt;
  std::string_view script = text::trim(click->source);
  if (script.empty()) return std::nullopt;
  // Trailing semicolons go first, so that a lone statement such as "xfa.host.resetData();" isn't
  // taken for several by the next check.
  std::string_view rest = script;
  while (!rest.empty() && rest.back() == ';') rest.remove_suffix(1);
  auto has = [&](std::string_view part) { return rest.find(part) != std::string_view::npos; };
  // A semicolon or newline still left inside means there may be several statements. Picking one
  // action from a match would lose the others, so the whole source is kept.
  if (has(";") || has("\n")) return items::Action{items::Action::Click{click->source}};
  if (has("resetData")) return items::Action{items::Action::Reset{}};
  if (has("host.print") || has("execMenuItem(\"Print\")")) return items::Action{items::Action::Print{}};
  if (has("SaveAs") || has("execMenuItem(\"Save\")")) return items::Action{items::Action::SaveAs{}};
  if (const std::size_t at = rest.find("launchURL("); at != std::string_view::npos) {
    // The address is the first quoted string after the call's name and ends at the same kind of
    // quote, so a ' inside "..." stays part of it. With no opening or closing quote the button
    // gets no action.
    const std::size_t open = rest.find_first_of("\"'", at);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = rest.find(rest[open], open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string address(rest.substr(open + 1, close - open - 1));
    // A button opens only what a text link could: anything else stays inert.
    if (!pdf::usable_link(address)) {
      run.warn_once(pdf::kLinkNote);
      return std::nullopt;
    }
    return items::Action{items::Action::Url{std::move(address)}};
  }
  return items::Action{items::Action::Click{click->source}};
}


}  // namespace

// Page content goes out first and the widget is pushed last. The index ends up in the SOM path,
// and radio, when set, turns a check button into one choice of a group. The returns along the way
// leave a field with page content but no widget; a failed draw stops the field and passes its
// error up.
std::expected<void, XfaError> Layouter::draw_field(const model::Field& field, const model::Rect& box, const Ctx& ctx,
                                                   const std::optional<RadioContext>& radio, std::size_t index) {
  // A button's border is handed to its widget further down, so drawing it here as well would show
  // it twice.
  if (field.ui != UiKind::Button && field.common.border)
    if (auto b = draw_border(*field.common.border, box); !b) return b;
  const Ctx c = Ctx::child(ctx, field.common);
  const model::Rect inner = inset(box, field.common.margin);

  // Caption.
  auto [placement, reserve] = caption_reserve(field, inner.w, c);
  const double check_size = field.check_size.value_or(10);
  // A check button whose caption names no reserve gives the caption all the room the box doesn't
  // need. With an inner area of 100 by 12, check_size 10 and the caption at the side, reserve
  // becomes 100 - 10 = 90 and 10 is left for the box.
  if (placement != 255 && field.ui == UiKind::CheckButton && !field.caption->reserve) {
    const double along = placement == 2 || placement == 3 ? inner.h : inner.w;
    reserve = std::max(along - std::min({check_size, std::max(inner.w, 1.0), std::max(inner.h, 1.0)}), 0.0);
  }
  model::Rect content = inner;
  // 255 means there is no caption to place, and content stays the whole inner area. Otherwise 2
  // puts the caption on top, 3 at the bottom, 1 at the right and any other value at the left;
  // content gets what remains.
  if (placement != 255) {
    const double r = std::max(reserve, 0.0);
    model::Rect cap = inner;
    switch (placement) {
      case 2:
        cap = {inner.x, inner.y, inner.w, std::min(r, inner.h)};
        content = {inner.x, inner.y + r, inner.w, std::max(inner.h - r, 0.0)};
        break;
      case 3:
        cap = {inner.x, inner.y + inner.h - std::min(r, inner.h), inner.w, std::min(r, inner.h)};
        content = {inner.x, inner.y, inner.w, std::max(inner.h - r, 0.0)};
        break;
      case 1:
        cap = {inner.x + inner.w - std::min(r, inner.w), inner.y, std::min(r, inner.w), inner.h};
        content = {inner.x, inner.y, inner.w - r, inner.h};
        break;
      default:
        cap = {inner.x, inner.y, std::min(r, inner.w), inner.h};
        content = {inner.x + r, inner.y, inner.w - r, inner.h};
        break;
    }
    // Presence decides only whether the text is drawn. Content has already been reduced, so a
    // placed caption that isn't visible still takes its space.
    if (field.caption->presence == model::Presence::Visible) {
      const Ctx cc = ctx.caption(*field.caption);
      if (auto d = draw_value_text(field.caption->value, cap, cc.style(), cc.para()); !d) return d;
    }
  }

  // Names and values.
  const std::string own = field.common.name.value_or("field");
  // With c.som "a[0]", own "b" and index 2 the path is "a[0].b[2]". The data lookups below are
  // keyed on it, so a change in its form cuts fields off from their data.
  const std::string som = c.som.empty() ? fmt::format("{}[{}]", own, index) : fmt::format("{}.{}[{}]", c.som, own, index);
  const std::string label = field.common.name.value_or("");
  std::optional<std::string> data_value;
  if (data)
    if (auto v = data->value_at(data::path::data_path(form, som))) {
      std::string t(text::trim(*v));
      // Blank data counts as no data here, which lets the template's default step in through
      // current further down.
      if (!t.empty()) data_value = std::move(t);
    }
  const model::Rect ui_box = inset(content, field.ui_margin);

  if (field.ui == UiKind::ImageEdit) {
    std::shared_ptr<const std::vector<std::uint8_t>> picture;
    if (data)
      if (auto v = data->value_at(data::path::data_path(form, som))) {
        std::string b64;
        // Base64 in XML is often wrapped over lines, so white space is dropped before the size is
        // checked and the text decoded.
        for (char ch : *v)
          if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\f' && ch != '\r') b64 += ch;
        const std::string who = label.empty() ? "an image field" : label;
        if (b64.empty()) {
        } else if (b64.size() > 44'739'244) {
          // 32 MB is 33,554,432 bytes. Base64 writes 3 bytes as 4 characters, so 11,184,811 groups
          // make the 44,739,244 characters allowed; checking the text's length avoids decoding a
          // larger picture first.
          warn_once(fmt::format("{}: the picture in the data is larger than 32 MB and is left out", who));
        } else if (auto bytes = quarn_platform::base64::decode(b64); !bytes) {
          warn_once(fmt::format("{}: the data holds no readable picture (not base64) and is left out", who));
        } else if (!image::kind(*bytes)) {
          warn_once(fmt::format("{}: the picture in the data is not a JPEG, PNG, GIF, BMP or TIFF and is left out", who));
        } else {
          picture = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
        }
      }
    // The picture is still null after empty or rejected data, and the template's own picture, if
    // there is one, is drawn instead. This is page content; an interactive field still goes on to
    // get its widget.
    if (picture) {
      if (auto d = draw_image(picture, "", ui_box); !d) return d;
    } else if (const auto* own_picture = std::get_if<model::value::Image>(&field.value)) {
      if (auto d = draw_image(std::make_shared<const std::vector<std::uint8_t>>(own_picture->data),
                              own_picture->content_type, ui_box);
          !d)
        return d;
    }
  } else if (field.ui == UiKind::Barcode) {
    warn_once(std::string_view("barcode fields show their value as text, not as bars"));
    // The data's node, once it exists, is the value even when it is empty:
    // the template's text is only for a form without that data.
    std::optional<std::string> bound;
    if (data) bound = data->value_at(data::path::data_path(form, som));
    const std::string value = bound ? *bound : plain_of(field.value);
    if (!text::trim(value).empty()) {
      text::ParaSettings para = c.para();
      // The value is centred whatever the field's own paragraph settings say. Returning from this
      // branch, with or without text, means a barcode gets no widget.
      para.h_align = 1;
      return draw_value_text(model::value::Text{value}, ui_box, c.style(), para);
    }
    return {};
  } else if (field.ui == UiKind::Other) {
    warn_once(std::string_view("a field of an unknown kind is left blank"));
    return {};
  }
  // Buttons are let through, so even a non-interactive one becomes a push button widget below.
  if (field.access == model::Access::NonInteractive && field.ui != UiKind::Button)
    return draw_value_text(field.value, ui_box, c.style(), c.para());

  if (field.ui == UiKind::TextEdit && field.multi_line && !field.common.h) {
    // While no page exists, 792 stands in for the area height. The 0.01 keeps rounding from
    // turning a field of exactly one page into page text.
    const double page_limit = (pages.empty() ? 792.0 : area.height) + 0.01;
    const std::string value = data_value ? *data_value : plain_of(field.value);
    if (box.h > page_limit && !text::trim(value).empty()) {
      warn_once(fmt::format("{}: its text is longer than a page; it is shown across pages and can't be edited here",
                            label.empty() ? "a text field" : label));
      text::Style style = c.style();
      style.horizontal_scale = 1;
      text::ParaSettings para = c.para();
      // The box is taller than a page, so the text starts at its top instead of being centred or
      // set at the bottom across pages.
      para.v_align = 0;
      // Text sits 2 units inside the box on each side; the size is held at 0 for a box smaller
      // than 4.
      const model::Rect area_box{ui_box.x + 2, ui_box.y + 2, std::max(ui_box.w - 4, 0.0), std::max(ui_box.h - 4, 0.0)};
      auto [runs, h] = text::layout(text::plain(trim_end(value)), area_box, para, style,
                                    [](std::string_view, std::size_t) { return std::string(); });
      return push_block(std::move(runs));
    }
  }

  auto widget = std::make_unique<items::Widget>();
  items::Widget& wd = *widget;
  wd.name = unique_name(own);
  wd.som = som;
  wd.read_only = field.access == model::Access::ReadOnly || field.access == model::Access::Protected;
  // The default is recorded even when the data has a value, so both reach the widget. Values that
  // are neither plain nor rich text, such as pictures, leave it unset.
  if (std::holds_alternative<model::value::Text>(field.value) || std::holds_alternative<model::value::Rich>(field.value)) {
    std::string d = field.saved_value(text::trim(plain_of(field.value)));
    if (!d.empty()) wd.default_value = std::move(d);
  }
  // Data wins over the template's default. With neither, current is empty and so is the widget's
  // value.
  const std::optional<std::string> current = data_value ? data_value : wd.default_value;

  // Style.
  const bool captioned_button = field.ui == UiKind::Button && field.caption;
  // A button shows its caption as its text, so font and alignment come from the caption, with ctx
  // filling in an alignment the caption doesn't set. Other kinds use the field's own settings.
  const Ctx styled = captioned_button ? ctx.caption(*field.caption) : c;
  const text::Style s = styled.style();
  wd.style = {s.size, s.colour, s.family, s.bold, s.italic};
  std::uint8_t align = c.h_align;
  if (captioned_button) align = field.caption->para.h_align ? static_cast<std::uint8_t>(field.caption->para.h_align->kind) : ctx.h_align;
  wd.align = align == 1 ? items::Align::Center : align == 2 ? items::Align::Right : items::Align::Left;

  // The widget covers content without taking off ui_margin; ui_box serves only the pictures and
  // text drawn above.
  model::Rect wbox = content;
  auto text_border = [&] {
    const auto b = field::widget_border(field.ui_border, false);
    wd.border_color = b.color;
    wd.background = b.background;
    wd.border_width = b.width;
    wd.border_style = b.style;
  };
  using Kind = items::WidgetKind;
  switch (field.ui) {
    case UiKind::PasswordEdit:
      wd.kind.value = Kind::PasswordField{};
      wd.value = current;
      text_border();
      break;
    case UiKind::DateTimeEdit: {
      const std::string picture =
          field.display_picture ? data::dates::date_letters(*field.display_picture).value_or("yyyy-mm-dd") : "yyyy-mm-dd";
      wd.kind.value = Kind::DateField{picture};
      // Data goes through ISO form to the display picture: 05/03/2024 read as day, month, year
      // becomes 2024-03-05 first. If the data's pattern doesn't match, the raw text is passed on
      // as if it were ISO already.
      if (data_value) {
        std::string iso = *data_value;
        if (auto letters = data::dates::data_date_letters(field))
          iso = data::dates::pattern_to_iso(*data_value, *letters).value_or(*data_value);
        wd.value = data::dates::iso_to_pattern(iso, picture);
      } else {
        wd.value = current;
      }
      text_border();
      break;
    }
    case UiKind::CheckButton: {
      // The box is square and no larger than the room left, but at least 1 so that it isn't
      // dropped at the end. With check_size 10 and content of 50 by 8 the side is 8.
      const double side = std::min({check_size, std::max(content.w, 1.0), std::max(content.h, 1.0)});
      double x = content.x;
      if (placement == 255)
        x = content.x + content.w - side;
      else if (c.h_align == 1)
        x = content.x + (content.w - side) / 2;
      else if (c.h_align == 2)
        x = content.x + content.w - side;
      double y = content.y;
      if (c.v_align == 1) y = content.y + (content.h - side) / 2;
      if (c.v_align == 2) y = content.y + content.h - side;
      wbox = {x, y, side, side};
      const auto b = field::widget_border(field.ui_border, true);
      wd.border_color = b.color;
      wd.background = b.background;
      wd.border_width = b.width;
      wd.border_style = b.style;
      if (!radio) {
        // The first item is the "on" value and the second the "off" value. Without a usable first
        // item "1" is "on", and the value stays unset unless current counts as "on".
        const std::string on = !field.items.empty() && !text::trim(field.items[0]).empty() ? field.items[0] : "1";
        wd.kind.value = Kind::CheckBox{on, field.circular};
        wd.items = {on, field.items.size() > 1 ? field.items[1] : std::string()};
        if (current && data::values::is_on(*current, on)) wd.value = on;
      } else {
        wd.kind.value = Kind::RadioButton{radio->group, radio->on, field.circular};
        wd.items = {radio->on};
        // Which button of the group is selected was settled by the caller; the field's own data
        // isn't asked here.
        if (radio->selected) wd.value = radio->on;
      }
      break;
    }
    case UiKind::ChoiceList: {
      Kind::ChoiceList list;
      // Each option pairs the stored value with the shown text. If save_items is shorter than
      // items, the shown text is stored too: items Yes and No with save_items 1 give (1, Yes) and
      // (No, No).
      for (std::size_t i = 0; i < field.items.size(); ++i)
        list.options.push_back({field.save_items.size() > i ? field.save_items[i] : field.items[i], field.items[i]});
      list.list_box = field.list_open;
      list.multi_select = field.multi_select;
      list.editable = field.text_entry;
      wd.kind.value = std::move(list);
      if (current) wd.value = field.saved_value(*current);
      text_border();
      break;
    }
    case UiKind::Button: {
      wd.kind.value = Kind::PushButton{field.caption ? std::string(text::trim(plain_of(field.caption->value))) : ""};
      // The button takes the whole box, margins included, because its widget also carries the
      // field's border.
      wbox = box;
      const auto b = field::widget_border(field.common.border, false);
      wd.border_color = b.color;
      wd.background = b.background;
      wd.border_width = b.width;
      wd.border_style = b.style;
      wd.action = button_action(field, *this);
      break;
    }
    case UiKind::Signature:
      wd.kind.value = Kind::SignatureField{};
      text_border();
      break;
    case UiKind::ImageEdit:
      wd.kind.value = Kind::ImageField{};
      break;
    default:  // text and numeric edits
      wd.kind.value = Kind::TextField{};
      wd.value = current;
      text_border();
      break;
  }
  if (radio) wd.tooltip = radio->tooltip;
  else wd.tooltip = field.tool_tip;
  // The limit is capped, not cut to its low 32 bits, which could turn a huge limit into a tiny
  // one.
  if (field.max_chars) wd.max_chars = static_cast<std::uint32_t>(std::min<std::uint64_t>(*field.max_chars, UINT32_MAX));
  wd.multiline = field.multi_line;
  wd.do_not_scroll = field.no_scroll;
  if (field.ui == UiKind::Signature || field.ui == UiKind::ImageEdit || field.ui == UiKind::Button) wd.value.reset();
  wd.x = wbox.x;
  wd.y = wbox.y;
  wd.width = wbox.w;
  wd.height = wbox.h;
  // A widget under 1 unit in either direction is dropped without an error. Its border and caption
  // stay on the page, and it isn't counted in fields_drawn.
  if (wbox.w < 1 || wbox.h < 1) return {};
  ++fields_drawn;
  return push({std::move(widget)});
}

}  // namespace quarn_xfa::layout
