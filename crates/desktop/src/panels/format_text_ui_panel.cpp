// The text-format panel's widgets and rows.
#include <algorithm>
#include <bit>
#include <cmath>
#include <system_error>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/format_text_ui.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/swatches.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_engine/text_script.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::panels::format_text_ui {

namespace {

constexpr float kRowHeight = 30.0f;
constexpr float kItemGap = 6.0f;
constexpr float kIconButton = 30.0f;

// Halves each component, alpha included, rounding up: 255 gives 128 and 1 stays 1.
tk::Color32 halved(tk::Color32 c) {
  auto half = [](std::uint8_t v) { return static_cast<std::uint8_t>((v + 1) / 2); };
  return {half(c.r), half(c.g), half(c.b), half(c.a)};
}


// Lays the items of a row out left to right, each centred on the row.
struct Row {
  tk::Ui& ui;
  float top;
  // Moves the cursor down so that an item of this height is centred in the row: 26 in a row of 30
  // starts 2 below the top. It has to be called before each item, as heights differ.
  void centre(float height) { ui.set_cursor({ui.cursor().x, top + (kRowHeight - height) / 2.0f}); }
  // Adds space to the right and puts the cursor back at the row's top, so the next item needs its
  // own centre() call.
  void gap(float amount) { ui.set_cursor({ui.cursor().x + amount, top}); }
};

void row(tk::Ui& ui, float width, const std::function<void(Row&)>& add) {
  // The row's space is claimed first and its items are laid out in a child, so the row takes 30 in
  // height whatever they are.
  const tk::Rect rect = ui.allocate_space({width, kRowHeight});
  tk::Ui line = ui.child(rect);
  line.style_mut().spacing.item_spacing = {kItemGap, 0.0f};
  line.horizontal([&](tk::Ui& h) {
    h.style_mut().spacing.item_spacing = {kItemGap, 0.0f};
    Row r{h, rect.min.y};
    add(r);
  });
}

// The outlined look of the font and spacing drop-downs.
void outlined(tk::Ui& ui, const theme::Tokens& t) {
  auto& w = ui.style_mut().visuals.widgets;
  for (tk::WidgetVisuals* v : {&w.inactive, &w.hovered, &w.active, &w.open}) {
    v->weak_bg_fill = t.field;
    v->bg_fill = t.field;
    v->bg_stroke = {1.0f, t.border};
    v->fg_stroke.color = ui.enabled() ? t.text : t.text_faint;
  }
  w.hovered.bg_stroke = {1.0f, t.text_muted};
  w.open.bg_stroke = {1.0f, t.text_muted};
}

// A popup list under an arrow: open state toggled by the arrow.
tk::Popup preset_popup(const tk::Response& arrow) {
  tk::Popup p;
  // Derived from the arrow's id, so each arrow has its own list. The alignment and colour menus
  // replace this id and the placement but keep the fallbacks and closing rule.
  p.id = arrow.id.with("presets");
  p.anchor = arrow.rect;
  p.placement = tk::Placement::below_end();
  p.fallbacks = {tk::Placement::above_end(), tk::Placement::below_start()};
  p.close = tk::PopupClose::CloseOnClickOutside;
  p.min_width = 80;
  return p;
}

void divider(tk::Ui& ui, const theme::Tokens& t) {
  tk::Response r = ui.allocate_exact({9.0f, 26.0f}, tk::Sense::hover());
  // Rounded and then moved by half, so at one pixel per unit the 1 wide line fills a single pixel
  // column instead of blurring over two.
  const float x = std::round(r.rect.center().x) + 0.5f;
  ui.painter().line_segment({x, r.rect.min.y + 3.0f}, {x, r.rect.max.y - 3.0f}, {1.0f, t.divider});
}

// Maps the byte from shown_alignment to an icon; 0 and anything unknown give left. The pairs must
// agree with kAligns, or the button would show a different icon from the one picked.
const char* align_icon(std::uint8_t v) {
  switch (v) {
    case 1: return "align-center";
    case 2: return "align-right";
    case 3: return "align-justify";
    default: return "align-left";
  }
}

struct AlignChoice {
  const char* icon;
  const char* label;
  // The byte apply_alignment casts to Align, so it has to equal that enumerator's value.
  std::uint8_t value;
};
constexpr std::array<AlignChoice, 4> kAligns = {{{"align-left", "Align left", 0},
                                                 {"align-center", "Centre", 1},
                                                 {"align-right", "Align right", 2},
                                                 {"align-justify", "Justify", 3}}};

// Draws the font drop-down and records the choice in out.font. No font is loaded or applied here;
// that is left to whoever reads the outcome.
void font_box(tk::Ui& ui, const theme::Tokens& t, const PanelFonts& fonts, const AddedText& text, Outcome& out) {
  const float width = std::max(ui.available_size().x, 40.0f);
  const tk::Id id = ui.make_id("format-font");
  tk::Response button;
  ui.scope([&](tk::Ui& s) {
    outlined(s, t);
    auto shown = weft_ui::combo::show(
        s, id, weft_ui::combo::ComboBox::with(id).width(width).height(320).selected_text(
                   weft_ui::RichText(fonts.family_label)),
        [&](tk::Ui& list) {
          // The entries for the fonts of the page, and the line under them, appear when the page
          // has fonts to offer.
          if (!fonts.page_fonts.empty()) {
            if (list.selectable(false, i18n::t("Keep source fonts")).clicked) out.font = KeepSourceFonts{};
            for (const PageFont& f : fonts.page_fonts) {
              if (!page_font_listed(f.name)) continue;
              if (list.selectable(false, f.label).clicked) out.font = UsePageFont{f.name};
            }
            list.separator();
          }
          bool any = false;
          for (const auto& file : fonts.installed) {
            std::error_code ec;
            // symlink_status does not follow links, so a linked font file is left out, as is one
            // that has been removed or cannot be read. The error code form keeps such a file from
            // throwing in the middle of drawing.
            const auto status = std::filesystem::symlink_status(file.path, ec);
            if (ec || !std::filesystem::is_regular_file(status)) continue;
            bool selected = false;
            if (text.font) {
              const auto bytes = std::filesystem::file_size(file.path, ec);
              // file_size returns a meaningless number on failure, so the error is looked at
              // before the sizes are compared.
              selected = !ec && bytes == text.font->size();
            }
            any = true;
            if (list.selectable(selected, font_file_label(file)).clicked) {
              out.font = UseFontFile{file.path, false};
              list.ctx().close_popup(weft_ui::combo::popup_id(id));
            }
          }
          // The line is drawn when at least one installed font was listed, so it does not stand
          // alone above the last entry.
          if (any) list.separator();
          if (list.selectable(false, i18n::t("Installed fonts…")).clicked) {
            // Asks the caller to look for installed fonts again; the list shown now is not changed
            // here.
            out.font = RescanFonts{};
            list.ctx().close_popup(weft_ui::combo::popup_id(id));
          }
        });
    button = shown.response;
  });
  tk::AccessNode& node = ui.ctx().access().node(id);
  node.label = i18n::t("Font");
  widgets::hover_text(ui, button,
                      i18n::t("Font") + "\n" + i18n::t("Thai and Arabic use regular fallback fonts when available."));
}

// Shows the alignment of the selection or box and opens a menu of four choices. Where single lines
// cannot be aligned, a disabled icon takes its place, still showing the current alignment.
void alignment_button(Row& r, const theme::Tokens& t, AddedText& text, const std::optional<FormatTarget>& target) {
  tk::Ui& ui = r.ui;
  // Read once before the menu, so the highlighted choice stays the same while the four buttons are
  // drawn, even if one of them changes the text.
  const std::uint8_t shown = shown_alignment(text, target);
  const std::optional<std::string> unavailable = alignment_unavailable(target);
  r.centre(kIconButton);
  if (unavailable) {
    tk::Response b;
    ui.scope([&](tk::Ui& s) {
      s.set_enabled(false);
      b = planned(s, align_icon(shown), "Alignment");
    });
    return;
  }
  const tk::Response b = widgets::icons::button(ui, align_icon(shown), kIconButton, false, i18n::t("Alignment"));
  // A small triangle in the lower right corner marks the button as one that opens a menu.
  const std::array<tk::Vec2, 3> tri = {tk::Vec2{b.rect.max.x - 3.0f, b.rect.max.y - 3.0f},
                                       tk::Vec2{b.rect.max.x - 8.0f, b.rect.max.y - 3.0f},
                                       tk::Vec2{b.rect.max.x - 3.0f, b.rect.max.y - 8.0f}};
  ui.painter().convex_polygon(tri, t.text_faint);
  tk::Popup menu = preset_popup(b);
  menu.id = b.id.with("alignment-menu");
  menu.placement = tk::Placement::below_start();
  if (b.clicked) ui.ctx().toggle_popup(menu.id);
  menu.show(ui.ctx(), [&](tk::Ui& body) {
    body.horizontal([&](tk::Ui& h) {
      for (const AlignChoice& c : kAligns) {
        if (widgets::icons::button(h, c.icon, kIconButton, c.value == shown, i18n::t(c.label)).clicked) {
          // Edits `text` in place. panel() finds the change by comparing with its copy, so the
          // result needs no reporting here.
          apply_alignment(text, target, c.value);
          h.ctx().close_popup(menu.id);
        }
      }
    });
  });
}

// The colour swatch; its menu is the program's colour grid on a copy of the
// text colour, and a colour chosen there is the text's.
void colour_button(tk::Ui& ui, const theme::Tokens& t, AddedText& text) {
  const tk::Response sw = ui.allocate_exact({28.0f, 28.0f}, tk::Sense::clicks(), ui.make_id("text-colour"));
  // NaN is turned into 0 first, because clamp would let it through and rounding it to an integer
  // has no defined result. The result is rounded, so 0.5 gives 128.
  auto channel = [](double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0) * 255.0));
  };
  const tk::Rect inner = sw.rect.shrink(4.0f);
  ui.painter().rect_filled(inner, 2.0f,
                           tk::Color32::rgb(channel(text.color[0]), channel(text.color[1]), channel(text.color[2])));
  ui.painter().rect_stroke(inner, 2.0f, {1.0f, sw.hovered ? t.text : t.border});
  if (sw.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
  tk::AccessNode& node = ui.ctx().access().node(sw.id);
  node.role = tk::Role::Button;
  node.label = i18n::t("Colour");
  widgets::hover_text(ui, sw, i18n::t("Colour"));
  tk::Popup menu = preset_popup(sw);
  menu.id = sw.id.with("colour-menu");
  menu.placement = tk::Placement::below_start();
  if (sw.clicked) ui.ctx().toggle_popup(menu.id);
  menu.show(ui.ctx(), [&](tk::Ui& body) {
    const std::array<double, 3> current{text.color[0], text.color[1], text.color[2]};
    if (auto chosen = widgets::swatch_grid(body, current)) {
      // Copies the three components one by one into the text's own colour.
      for (std::size_t i = 0; i < 3; ++i) text.color[i] = (*chosen)[i];
      body.ctx().close_popup(menu.id);
    }
  });
}

void first_row(tk::Ui& ui, const theme::Tokens& t, float width, AddedText& text, const PanelFonts& fonts,
               const std::optional<FormatTarget>& target, Outcome& out) {
  row(ui, width, [&](Row& r) {
    r.centre(26.0f);
    const tk::Vec2 pad = ui.spacing().button_padding;
    // The size is written straight to `text`; size_set also tells changed() about a commit that
    // left the number as it was, as with a mixed selection.
    if (font_size_input(r.ui, text.size, fonts.size_mixed, {std::round(pad.x), std::round(pad.y)}))
      out.size_set = true;
    r.centre(28.0f);
    colour_button(r.ui, t, text);
    r.centre(26.0f);
    divider(r.ui, t);
    r.centre(kIconButton);
    planned(r.ui, "list", "Bulleted list");
    r.centre(kIconButton);
    planned(r.ui, "list-ordered", "Numbered list");
    alignment_button(r, t, text, target);
  });
}

// Bold, italic and underline are toggled in place, while superscript and subscript are only asked
// for through out.script, as they concern the selected characters. A control without the data it
// needs is drawn as planned.
void style_row(tk::Ui& ui, float width, AddedText& text, Extras* extras, const std::optional<FormatTarget>& target,
               Outcome& out) {
  row(ui, width, [&](Row& r) {
    r.centre(kIconButton);
    if (widgets::icons::button(r.ui, "bold", kIconButton, text.bold, i18n::t("Bold")).clicked) text.bold = !text.bold;
    r.centre(kIconButton);
    if (widgets::icons::button(r.ui, "italic", kIconButton, text.italic, i18n::t("Italic")).clicked)
      text.italic = !text.italic;
    r.centre(kIconButton);
    // Underline is kept in Extras, so without them there is nothing to toggle.
    if (extras) {
      if (widgets::icons::button(r.ui, "underline", kIconButton, extras->underline, i18n::t("Underline")).clicked)
        extras->underline = !extras->underline;
    } else {
      planned(r.ui, "underline", "Underline");
    }
    // Superscript comes first, then subscript.
    for (const bool sub : {false, true}) {
      r.centre(kIconButton);
      const char* icon = sub ? "subscript" : "superscript";
      const char* label = sub ? "Subscript" : "Superscript";
      if (!target) {
        planned(r.ui, icon, label);
        continue;
      }
      std::optional<quarn_engine::text_script::Selection> sel;
      if (target->selection) sel = quarn_engine::text_script::Selection{target->selection->first, target->selection->second};
      // The button is lit according to the target's text and selection, not to anything stored in
      // AddedText. A target without a selection passes an empty one on.
      const bool on = quarn_engine::text_script::is_in(target->text, sel, sub);
      if (widgets::icons::button(r.ui, icon, kIconButton, on, i18n::t(label)).clicked)
        out.script = sub ? Script::Subscript : Script::Superscript;
    }
  });
}

// Line spacing on the left can be edited; paragraph spacing on the right is a disabled placeholder
// with a fixed "0" and an empty list.
void line_spacing_row(tk::Ui& ui, const theme::Tokens& t, float width, float w, Extras& extras) {
  row(ui, width, [&](Row& r) {
    r.centre(26.0f);
    const tk::Response icon = labelled_icon(r.ui, t, "arrow-up-down", i18n::t("Line spacing"));
    r.centre(26.0f);
    const tk::Id id = r.ui.make_id("line-spacing");
    // 0 stands for automatic spacing; other values are shown with up to two decimals, so 1.5 reads
    // "1.5".
    const std::string caption = extras.line_spacing == 0 ? i18n::t("Auto") : number(extras.line_spacing);
    tk::Response combo;
    r.ui.scope([&](tk::Ui& s) {
      outlined(s, t);
      combo = weft_ui::combo::show(s, id,
                                   weft_ui::combo::ComboBox::with(id).width(w).selected_text(weft_ui::RichText(caption)),
                                   [&](tk::Ui& list) {
                                     for (double v : kLineSpacings) {
                                       const std::string label = v == 0 ? i18n::t("Auto") : number(v);
                                       // Exact comparison works for a value picked here, as it is
                                       // stored unaltered from the same table. A value from
                                       // elsewhere may match no entry, and the caption then still
                                       // shows it.
                                       if (list.selectable(extras.line_spacing == v, label).clicked)
                                         extras.line_spacing = v;
                                     }
                                   })
                  .response;
    });
    tk::AccessNode& node = r.ui.ctx().access().node(id);
    node.label = i18n::t("Line spacing");
    node.labelled_by = icon.id;
    widgets::hover_text(r.ui, combo, i18n::t("Line spacing"));
    r.gap(8.0f);
    r.centre(26.0f);
    r.ui.scope([&](tk::Ui& s) {
      // Set before outlined(), which picks the faint text colour from it. The scope keeps the
      // disabled state from spreading to the rest of the panel.
      s.set_enabled(false);
      labelled_icon(s, t, "pilcrow", i18n::t("Paragraph spacing"));
      const tk::Id pid = s.make_id("paragraph-spacing");
      outlined(s, t);
      tk::Response p = weft_ui::combo::show(s, pid,
                                            weft_ui::combo::ComboBox::with(pid).width(w).selected_text(
                                                weft_ui::RichText("0")),
                                            [](tk::Ui&) {})
                           .response;
      s.ctx().access().node(pid).label = i18n::t("Paragraph spacing");
      // The _always form is used for disabled controls in this panel, here to say that the setting
      // is planned.
      widgets::hover_text_always(s, p, planned_text("Paragraph spacing"));
    });
  });
}

// Puts two number fields side by side. scale_enabled governs the first alone; character spacing
// stays usable because panel() always has a value for it to edit.
void scale_row(tk::Ui& ui, const theme::Tokens& t, float width, float w, double& scale, bool scale_enabled,
               double& char_spacing) {
  row(ui, width, [&](Row& r) {
    r.centre(26.0f);
    r.ui.scope([&](tk::Ui& s) {
      s.set_enabled(scale_enabled);
      const tk::Response icon = labelled_icon(s, t, "move-horizontal", i18n::t("Horizontal scale"));
      number_with_presets(s, t, kHorizontalScale, scale, w, icon.id);
    });
    r.gap(8.0f);
    r.centre(26.0f);
    const tk::Response icon = labelled_icon(r.ui, t, "arrow-left-right", i18n::t("Character spacing"));
    r.centre(26.0f);
    number_with_presets(r.ui, t, kCharacterSpacing, char_spacing, w, icon.id);
  });
}

}  // namespace

// Reserves a slot of 22 by 26 and centres a button of 22 by 22 in it, 2 from the top, to match the
// height of the field beside it. The button's response is returned, not the slot's, so clicks and
// popup anchors refer to the button.
tk::Response preset_arrow(tk::Ui& ui, std::string_view hover) {
  const tk::Response slot = ui.allocate_exact({22.0f, 26.0f}, tk::Sense::hover());
  tk::Ui inner = ui.child(tk::Rect::from_min_size({slot.rect.min.x, slot.rect.center().y - 11.0f}, {22.0f, 22.0f}));
  return widgets::icons::button(inner, "chevron-down", 22.0f, false, hover);
}

// An icon that serves as a field's visible label. Its response is returned so that the caller can
// name it through labelled_by.
tk::Response labelled_icon(tk::Ui& ui, const theme::Tokens& tokens, std::string_view icon, std::string_view label) {
  const tk::Response r = ui.allocate_exact({22.0f, 26.0f}, tk::Sense::hover());
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::Label;
  node.label = std::string(label);
  const tk::Rect square = tk::Rect::from_min_size(r.rect.center() - tk::Vec2{9.0f, 9.0f}, {18.0f, 18.0f});
  widgets::icons::paint(ui, square, icon, 17.0f, ui.enabled() ? tokens.icon : tokens.text_faint);
  // The tooltip has to be asked for differently when the icon sits in a disabled part of the
  // panel.
  if (ui.enabled()) widgets::hover_text(ui, r, label);
  else widgets::hover_text_always(ui, r, label);
  return r;
}

// Draws a greyed icon for a feature that is not available, with the reason as tooltip and
// accessible description. Pass the untranslated English text, since it is translated here.
tk::Response planned(tk::Ui& ui, std::string_view icon, std::string_view english) {
  const theme::Tokens t = theme::Tokens::get(ui.ctx());
  tk::Response r;
  ui.scope([&](tk::Ui& s) {
    // Confined to the scope, so controls added after this one keep their own state.
    s.set_enabled(false);
    r = s.allocate_exact({kIconButton, kIconButton}, tk::Sense::hover());
    tk::AccessNode& node = s.ctx().access().node(r.id);
    node.role = tk::Role::Button;
    node.label = i18n::t(english);
    node.description = planned_text(english);
    widgets::icons::paint(s, r.rect, icon, std::round(kIconButton * 0.5f), t.text_faint);
    widgets::hover_text_always(s, r, planned_text(english));
  });
  return r;
}

// Draws a framed field and lays out what `add` puts inside it. The parent advances by `size`
// however much room the contents take.
void boxed(tk::Ui& ui, const theme::Tokens& tokens, tk::Vec2 size, const std::function<void(tk::Ui&)>& add) {
  const tk::Rect rect = ui.allocate_space(size);
  ui.painter().rect_filled(rect, 4.0f, tokens.field);
  // Moved in by half the line's width, so the border lies wholly inside the box.
  ui.painter().rect_stroke(rect.shrink(0.5f), 4.0f, {1.0f, ui.enabled() ? tokens.border : halved(tokens.border)});
  tk::Ui inner = ui.child(rect);
  inner.horizontal([&](tk::Ui& h) {
    h.style_mut().spacing.item_spacing = {0.0f, 0.0f};
    auto& w = h.style_mut().visuals.widgets;
    // The controls inside lose their own border and background, so the field and its arrow read as
    // one box.
    for (tk::WidgetVisuals* v : {&w.inactive, &w.hovered, &w.active}) {
      v->bg_stroke = {0.0f, {}};
      v->bg_fill = {};
      v->weak_bg_fill = {};
    }
    add(h);
  });
}

namespace {
struct SizeEdit {
  // The size the text was written for, as raw bits. Comparing bits lets a NaN match itself; with
  // == it would never match, and the typed text would be lost on each pass.
  std::uint64_t bits = 0;
  bool mixed = false;
  // What the field shows, which may be half typed and not yet a valid size.
  std::string text;
  bool closed = false;  // Enter or Escape gave the focus up: its loss is no second commit
};
}  // namespace

// An editable size with a list of presets. Typing changes only the stored text; `size` is written
// when Enter is pressed, the focus leaves, or a preset is picked. Returns true in the pass that
// commits a new size, or any valid size when the selection was mixed.
bool font_size_input(tk::Ui& ui, double& size, bool mixed, tk::Vec2 margin) {
  tk::Context& ctx = ui.ctx();
  const theme::Tokens t = theme::Tokens::get(ctx);
  const tk::Id field_id = ui.make_id("font-size");
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(size);
  std::optional<SizeEdit> stored = ctx.memory().read<SizeEdit>(field_id);
  SizeEdit edit{bits, mixed, size_text(size, mixed)};
  // Typed text survives while the size and the mixed flag are those it was stored with. With 12
  // shown and "1" typed, "1" stays; if the selection moves to text of size 18, the field is
  // refilled with "18".
  if (stored && stored->bits == bits && stored->mixed == mixed) edit.text = stored->text;

  const float mx = std::clamp(margin.x, -128.0f, 127.0f), my = std::clamp(margin.y, -128.0f, 127.0f);
  const float mixed_w = ctx.text_size(i18n::t("Mixed"), ui.style().body_size).x;
  // Wide enough for the translated word for mixed, from 40 to 60: a word 34 wide with margins of 4
  // gives 34 + 8 + 2 = 44.
  const float field_w = std::clamp(std::ceil(mixed_w + 2.0f * mx + 2.0f), 40.0f, 60.0f);
  bool committed = false;
  bool closed = false;
  boxed(ui, t, {field_w + 22.0f, 26.0f}, [&](tk::Ui& h) {
    tk::Ui cell = h.child(tk::Rect::from_min_size(h.cursor(), {field_w, 26.0f}));
    // Centres the text line vertically: a body size of 13 gives (26 - 13 - 2) / 2 = 5.5, unless
    // the caller's margin is larger.
    const float pad_y = std::max(my, (26.0f - ui.style().body_size - 2.0f) / 2.0f);
    // The field takes Enter and Escape from the frame's input and gives its
    // focus up, so both are read before it is shown.
    const bool had_focus = ctx.has_focus(field_id);
    const bool escape = ctx.input().key_pressed(tk::Key::Escape);
    const bool enter = ctx.input().key_pressed(tk::Key::Enter);
    tk::TextEditOutput out = tk::TextEdit::single_line(edit.text)
                                 .id(field_id)
                                 .desired_width(field_w)
                                 .margin({mx, pad_y})
                                 .label(i18n::t("Font size:"))
                                 .show(cell);
    // The field was drawn in a child at this position, so the cursor is moved past it by hand
    // before the arrow is added.
    h.set_cursor({h.cursor().x + field_w, h.cursor().y});
    if (mixed) widgets::hover_text(h, out.response, i18n::t("Mixed"));
    // Also true if the field had focus when the pass began, since Enter may already have taken it
    // away by now.
    const bool focus = had_focus || out.response.has_focus;
    // Focus given up while the field was drawn (a press elsewhere, Tab)
    // counts in this frame; the loss seen in the next frame is the same one.
    const bool lost = (out.response.lost_focus && !(stored && stored->closed)) ||
                      (had_focus && !ctx.has_focus(field_id));
    // Tested before the commit below: Escape makes the field lose its focus as well, and would
    // otherwise save the text it is meant to drop.
    if ((focus || lost) && escape) {
      // The Escape was the field's: the box being typed beside it stays.
      ctx.input().take_presses(tk::Key::Escape);
      edit.text = size_text(size, mixed);
      ctx.surrender_focus(field_id);
      closed = true;
    } else if (lost || (focus && enter)) {
      // Remembered for one pass, so that the lost_focus reported next time is not taken for a
      // second commit.
      closed = had_focus;
      if (auto v = parse_size(edit.text)) {
        // In a mixed selection even the number already in `size` is a commit: with 12 held and 12
        // typed, the differing parts still have to become 12.
        if (mixed || *v != size) committed = true;
        size = *v;
        edit.text = shortest(*v);
      } else {
        // Text that is no size from 1 to 500, such as "abc" or "600", is replaced by the current
        // one, and nothing is committed.
        edit.text = size_text(size, mixed);
      }
    }
    // Taken after the field's own commit, so the comparison below notices just a preset picked
    // from the list.
    const std::uint64_t before = std::bit_cast<std::uint64_t>(size);
    const tk::Response arrow = preset_arrow(h, i18n::t("Font size"));
    tk::Popup popup = preset_popup(arrow);
    if (arrow.clicked) ctx.toggle_popup(popup.id);
    popup.show(ctx, [&](tk::Ui& list) {
      for (double p : kSizePresets) {
        if (list.selectable(p == size, shortest(p) + " pt").clicked) {
          if (mixed || p != size) committed = true;
          size = p;
          ctx.close_popup(popup.id);
        }
      }
    });
    if (std::bit_cast<std::uint64_t>(size) != before) edit.text = shortest(size);
  });
  // Stored with the size as it is now, so a text committed in this pass still matches in the next.
  // If the caller then clears the mixed flag, the match fails and the text is made anew from the
  // size.
  ctx.memory().insert(field_id, SizeEdit{std::bit_cast<std::uint64_t>(size), mixed, edit.text, closed});
  return committed;
}

// A draggable number with a preset list, both writing to `value`. The response returned is that of
// the number field.
tk::Response number_with_presets(tk::Ui& ui, const theme::Tokens& tokens, const NumberField& field, double& value,
                                 float width, std::optional<tk::Id> labelled_by) {
  // The field and its arrow of 22 together take 2 less than `width`: 100 gives 76 + 22 = 98. The
  // number keeps at least 30, so a very small width is exceeded.
  const float drag_w = std::max(width - 24.0f, 30.0f);
  const weft_ui::drag_number::Field drag{field.step, field.min, field.max, 2, std::string(field.suffix)};
  tk::Response out;
  boxed(ui, tokens, {drag_w + 22.0f, 26.0f}, [&](tk::Ui& h) {
    const tk::Id id = h.make_id(field.label);
    out = weft_ui::drag_number::show(h, id, value, drag, {drag_w, 26.0f}, labelled_by).response;
    const tk::Response arrow = preset_arrow(h, i18n::t(field.label));
    tk::Popup popup = preset_popup(arrow);
    if (arrow.clicked) h.ctx().toggle_popup(popup.id);
    popup.show(h.ctx(), [&](tk::Ui& list) {
      for (double p : field.presets) {
        if (list.selectable(p == value, number(p)).clicked) {
          value = p;
          // A preset is picked in the popup, not in the number field, so the field's response is
          // marked by hand and callers see one kind of change.
          out.mark_changed();
          h.ctx().close_popup(popup.id);
        }
      }
    });
  });
  return out;
}

// Draws the whole panel and reports what happened in this pass. The rows edit `text` and `extras`
// in place, while a font or a script choice comes back as a request in the outcome. `extras` may
// be null; the controls that depend on it are then disabled or drawn as planned.
Outcome panel(tk::Ui& ui, const theme::Tokens& tokens, AddedText& text, Extras* extras, const PanelFonts& fonts,
              const std::optional<FormatTarget>& target) {
  // Copies taken before any row runs; comparing them at the end finds an edit without each row
  // having to report it.
  const AddedText text_before = text;
  const std::optional<Extras> extras_before = extras ? std::optional<Extras>(*extras) : std::nullopt;
  Outcome out;
  widgets::section_title(ui, i18n::t("Format text"));
  const float width = std::max(ui.available_size().x, 0.0f);
  // Shared by the spacing and scale rows, so their fields line up.
  const float w = number_width(width);
  font_box(ui, tokens, fonts, text, out);
  ui.add_space(4.0f);
  first_row(ui, tokens, width, text, fonts, target, out);
  style_row(ui, width, text, extras, target, out);
  // Without a paragraph's line format the spacing controls show throw-away
  // defaults and are disabled.
  Extras defaults;
  Extras& shown = extras ? *extras : defaults;
  ui.scope([&](tk::Ui& s) {
    s.set_enabled(extras != nullptr);
    line_spacing_row(s, tokens, width, w, shown);
  });
  // Character spacing is found in both structures: the one in `extras` is edited when there is
  // one, otherwise the text's own.
  scale_row(ui, tokens, width, w, shown.scale, extras != nullptr, extras ? extras->char_spacing : text.char_spacing);
  // Covers the text, the extras and a committed size. A font or script request does not set it, so
  // the caller has to look at out.font and out.script separately.
  out.changed = changed(text_before, text, extras_before, extras ? std::optional<Extras>(*extras) : std::nullopt,
                        out.size_set);
  ui.add_space(6.0f);
  ui.separator();
  return out;
}

}  // namespace quarn_desktop::panels::format_text_ui
