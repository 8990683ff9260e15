// The form step of the overlay pass: the focused field's editor over its
// widget, its key and click rules, and the tab walk.

#include <algorithm>
#include <cmath>
#include <memory>

#include "quarn_desktop/canvas/field_editors.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_forms/appearance.hpp"
#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::canvas::field_editors {

namespace tk = weft_ui::tk;
using quarn_forms::Field;
using quarn_forms::FieldKind;
using quarn_forms::FieldValue;
using TextBox = quarn_forms::appearance::TextBox;

tk::Id area_id(std::string_view literal, quarn_engine::doc_state::DocId doc) {
  return tk::Id::from(literal).with(doc.value);
}

tk::Id field_id(quarn_engine::doc_state::DocId doc, std::string_view field, std::size_t widget) {
  return tk::Id::from("form-field").with(doc.value).with(field).with(widget);
}

std::optional<Placed> place_widget(const quarn_forms::Widget& widget, const FormFrame& frame) {
  if (!widget.page || !frame.info) return std::nullopt;
  const auto entry = std::find_if(frame.pages.begin(), frame.pages.end(),
                                  [&](const auto& p) { return p.first == *widget.page; });
  if (entry == frame.pages.end()) return std::nullopt;
  const xform::PageXform& page = entry->second;
  const auto& r = widget.rect;
  const xform::Rect rect = page.user_rect(*frame.info, *widget.page,
                                          {static_cast<float>(r[0]), static_cast<float>(r[1]),
                                           static_cast<float>(r[2]), static_cast<float>(r[3])});
  if (rect.is_empty() || !rect.is_finite()) return std::nullopt;
  const bool turned = page.rotation == 90 || page.rotation == 270;
  const float extent = turned ? page.screen.height() : page.screen.width();
  return Placed{rect, extent / std::max(1.0f, page.view_size[0])};
}

namespace {

const Field* find_field(Fields fields, std::string_view name) {
  for (const Field& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

// The byte offset of character `chars` in UTF-8 text.
std::size_t byte_of_char(std::string_view text, std::size_t chars) {
  std::size_t i = 0;
  while (i < text.size() && chars > 0) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    --chars;
  }
  return i;
}

// Editors stay inside the page area; before the first layout there is none
// to keep them in.
tk::Area constrained(tk::Area area, const FormFrame& frame) {
  if (frame.viewport.is_positive() && frame.viewport.is_finite()) area.constrain_to(frame.viewport);
  return area;
}

bool clicked_outside(const tk::InputState& in, tk::Rect rect) {
  if (!in.released(tk::PointerButton::Primary)) return false;
  return !in.pointer_pos || !rect.contains(*in.pointer_pos);
}

bool pointer_in(const tk::InputState& in, const std::optional<tk::Rect>& rect) {
  return rect && in.pointer_pos && rect->contains(*in.pointer_pos);
}

// A multi-line field's text laid out with `rows` rows to the editor's
// inner height, each row an equal share of it, so the editor shows the rows
// its field has room for whatever the font's own line height. Rows past
// them are clipped as the field's own box would.
std::shared_ptr<const tk::Galley> rows_to_height(tk::Context& ctx, std::string_view text, float wrap,
                                                 const tk::FontId& font, int rows, float height) {
  auto laid = ctx.fonts().layout(tk::LayoutJob::simple(text, tk::TextFormat{font, tk::Color32::black()}, wrap));
  auto out = std::make_shared<tk::Galley>(*laid);
  const float pitch = std::max(height / static_cast<float>(std::max(rows, 1)), 1.0f);
  for (std::size_t i = 0; i < out->rows.size(); ++i) {
    tk::GalleyRow& row = out->rows[i];
    const float top = pitch * static_cast<float>(i);
    row.ascent += (pitch - row.rect.height()) / 2;
    row.rect = tk::Rect::from_min_max({row.rect.min.x, top}, {row.rect.max.x, top + pitch});
  }
  out->rect = tk::Rect::from_min_max({out->rect.min.x, 0.0f}, {out->rect.max.x, std::max(height, 0.0f)});
  return out;
}

struct BodyResult {
  bool close = false;
  bool commit = false;
};

// How giving up the keyboard ends the editing.
enum class OnLoss {
  Commit,        // a text field: any loss commits
  CommitOnEnter  // an editable combo box: only Enter commits; Tab, a click
                 // elsewhere and Escape are the overlay's to handle
};

// The text field over the widget, its text 3 page points inside its sides. Escape closes
// without committing; losing the keyboard commits as `on_loss` says, unless
// the pointer is on the editor's own pop-up (date picker, option list) or
// the button that opened the focus is still held, which take the keyboard
// back.
BodyResult text_body(tk::Context& ctx, Focus& focus, const FormFrame& frame, const Field& field, const Placed& at,
                     const std::optional<TextBox>& box, bool keep, const std::optional<tk::Rect>& popup,
                     OnLoss on_loss) {
  BodyResult out;
  // The editor takes the Enter it gives the keyboard up on; look first.
  const bool enter = ctx.input().key_pressed(tk::Key::Enter);
  const tk::Id edit_id = field_id(frame.doc, field.name, focus.widget);
  const float wanted = field_text_size(ctx, field, focus.widget, focus.draft) * at.scale;
  const float size = std::isnan(wanted) ? 3.0f : std::clamp(wanted, 3.0f, 256.0f);
  const float h = at.rect.height();
  const bool multiline = field.multiline();
  // A widget far taller than the screen still gets a bounded row count.
  const int rows = multiline ? static_cast<int>(std::clamp(std::floor(h / (1.3f * size)), 1.0f, 1000.0f)) : 1;

  const bool requested = focus.request_focus;
  if (focus.request_focus) {
    ctx.request_focus(edit_id);
    focus.request_focus = false;
    if (focus.select_all) {
      tk::TextEditState st = tk::TextEditState::load(ctx, edit_id).value_or(tk::TextEditState{});
      st.cursor = {focus.draft.size(), 0};
      st.store(ctx, edit_id);
      focus.select_all = false;
    }
  }
  // Escape drops the edit even while the keyboard is elsewhere for a moment:
  // on the date picker, or not yet taken by a field just opened.
  if (ctx.input().key_pressed(tk::Key::Escape)) {
    out.close = true;
    return out;
  }

  constrained(tk::Area(area_id("form-editor", frame.doc), tk::Order::Foreground), frame)
      .fixed_pos(at.rect.min)
      .show(ctx, [&](tk::Ui& ui) {
        ui.style_mut().spacing.interact_size.y = h;
        ui.set_min_width(at.rect.width());
        ui.set_min_height(h);
        // Black on the pale yellow of a field being filled, whatever the
        // theme, so the text reads as it will on the page.
        ui.style_mut().visuals.extreme_bg_color = tk::Color32::rgb(255, 255, 244);
        std::string text = focus.draft;
        tk::TextEdit edit = multiline ? tk::TextEdit::multiline(text) : tk::TextEdit::single_line(text);
        // The text wraps 3 page points inside each side of the widget, as
        // the field's own appearance leaves room for its border.
        constexpr tk::Vec2 margin{3.0f, 1.0f};
        edit.id(edit_id)
            .desired_width(std::max(at.rect.width() - 6.0f * at.scale + 6.0f, 1.0f))
            .desired_rows(rows)
            .font(tk::FontId::proportional(size))
            .password(field.password())
            .margin(margin)
            .text_color(tk::Color32::black())
            .caret_color(tk::Color32::black())
            .label(field.name);
        if (field.max_len && *field.max_len > 0) edit.char_limit(static_cast<std::size_t>(*field.max_len));
        if (multiline && !field.password()) {
          const float inner = h - 2 * margin.y;
          edit.min_height(h).layouter([&ctx, size, rows, inner](std::string_view t, float wrap) {
            return rows_to_height(ctx, t, wrap, tk::FontId::proportional(size), rows, inner);
          });
        }
        const tk::TextEditOutput shown = edit.show(ui);
        if (shown.response.changed) {
          // A field that doesn't scroll keeps only what fits its box.
          if (box && (field.flags & kFlagDoNotScroll)) {
            auto [kept, caret] = box->fitted_edit(focus.draft, text);
            if (kept != text) {
              tk::TextEditState st = tk::TextEditState::load(ctx, edit_id).value_or(tk::TextEditState{});
              st.cursor = tk::CursorRange::at(byte_of_char(kept, caret));
              st.store(ctx, edit_id);
              ctx.request_repaint();
              text = std::move(kept);
            }
          }
          focus.draft = std::move(text);
        }
        if (focus.pending_click) {
          if (shown.galley && !field.password()) {
            tk::TextEditState st = tk::TextEditState::load(ctx, edit_id).value_or(tk::TextEditState{});
            st.cursor = tk::CursorRange::at(
                std::min(shown.galley->cursor_at(*focus.pending_click - shown.text_origin), focus.draft.size()));
            st.unit = 1;
            st.first_unit = st.cursor;
            st.store(ctx, edit_id);
            // The page took the press that opened the field; moving on
            // before the release selects text as a drag in the editor would.
            if (frame.primary_down) ctx.take_press(edit_id);
          }
          focus.pending_click.reset();
        }
      });

  // The editor's layer is new in the frame of the press that opened it, so
  // the press does not count as on the editor yet and the edit gives the
  // keyboard up as for a press elsewhere: the focus asked for stays.
  if (requested && !ctx.has_focus(edit_id)) ctx.request_focus(edit_id);
  const bool has = ctx.has_focus(edit_id);
  const bool lost = focus.had_focus && !has;
  focus.had_focus = has;
  if (lost) {
    if (keep || pointer_in(ctx.input(), popup)) {
      ctx.request_focus(edit_id);
      focus.had_focus = true;
    } else {
      out.commit = on_loss == OnLoss::Commit || enter;
    }
  }
  return out;
}

// The option list under a drop-down: choosing a row fills the field with
// that option and ends the editing.
std::optional<std::size_t> option_list(tk::Context& ctx, const Field& field, const FormFrame& frame,
                                       const Placed& at, tk::Rect& list_rect) {
  std::optional<std::size_t> chosen;
  const tk::Visuals& visuals = ctx.style().visuals;
  const tk::Id id = area_id("form-choices", frame.doc);
  const std::string selected = field.values.empty() ? std::string() : field.values.front();
  const tk::AreaResponse shown =
      constrained(tk::Area(id, tk::Order::Foreground), frame)
          .fixed_pos({at.rect.min.x, at.rect.max.y + 2})
          .min_size({std::max(160.0f, at.rect.width()), 0.0f})
          .fill(visuals.window_fill, visuals.window_stroke, ctx.style().spacing.menu_margin, 4)
          .show(ctx, [&](tk::Ui& ui) {
            ui.scope([&](tk::Ui& title) {
              title.style_mut().visuals.override_text_color = theme::Tokens::get(ctx).text_faint;
              title.label(field.name);
            });
            tk::vertical_scroll(ui, id.with("rows"), 260.0f, std::nullopt, [&](tk::Ui& rows) {
              for (std::size_t i = 0; i < field.options.size(); ++i) {
                const auto& [exported, display] = field.options[i];
                if (rows.selectable(exported == selected, display.empty() ? exported : display).clicked) chosen = i;
              }
            });
          });
  list_rect = shown.rect;
  return chosen;
}

}  // namespace

std::optional<std::size_t> overlay(tk::Context& ctx, FieldEditors& editors, PendingEdit& pending,
                                   const FormFrame& frame) {
  editors.list_focused = false;
  if (!editors.focus) return std::nullopt;
  editors.focused_toggle.reset();
  if (!frame.primary_down) editors.keep_focus = false;
  const bool keep = editors.keep_focus;
  const bool activation = std::exchange(editors.activation_request, false);

  const Field* found = find_field(frame.fields, editors.focus->field_name);
  // A field that went away, or became read-only, has nothing to fill.
  if (!found || found->read_only()) {
    editors.focus.reset();
    return std::nullopt;
  }
  const Field& field = *found;
  Focus& focus = *editors.focus;
  if (field.kind == FieldKind::PushButton || field.kind == FieldKind::Signature) {
    editors.focus.reset();
    return std::nullopt;
  }
  if (focus.widget >= field.widgets.size()) return std::nullopt;
  const bool toggle = field.kind == FieldKind::CheckBox || field.kind == FieldKind::Radio;
  const std::optional<Placed> at = place_widget(field.widgets[focus.widget], frame);
  if (!at) {
    if (toggle) {
      editors.focus.reset();
    } else if (const tk::Id edit_id = field_id(frame.doc, field.name, focus.widget); ctx.has_focus(edit_id)) {
      // Its page is out of view, so the editor is not drawn; it keeps the
      // keyboard it holds all the same, and the text typed so far is there
      // to go on with when the page comes back, not committed as a focus
      // given up.
      ctx.request_focus(edit_id);
    }
    return std::nullopt;
  }

  std::optional<TextBox> box;
  // The room a field that doesn't scroll must keep its text in.
  if (field.kind == FieldKind::Text && frame.text_box && (field.flags & kFlagDoNotScroll) != 0)
    box = frame.text_box(field, focus.widget);

  tk::InputState& in = ctx.input();
  const bool escape = in.key_pressed(tk::Key::Escape);
  std::optional<bool> tab;
  auto take_tab = [&] {
    if (in.key_pressed(tk::Key::Tab)) {
      tab = !in.modifiers.shift;
      in.consume_key({}, tk::Key::Tab);
      in.consume_key({.shift = true}, tk::Key::Tab);
    }
  };
  std::optional<std::size_t> go_to;

  switch (field.kind) {
    case FieldKind::Text: {
      const auto* date = std::get_if<quarn_forms::af::Format::Date>(&field.actions.format.value);
      const std::optional<tk::Rect> picker = date ? focus.picker_rect : std::nullopt;
      const tk::Id edit_id = field_id(frame.doc, field.name, focus.widget);
      if (ctx.has_focus(edit_id) || focus.request_focus) take_tab();
      const BodyResult body = text_body(ctx, focus, frame, field, *at, box, keep, picker, OnLoss::Commit);
      if (body.close) {
        editors.focus.reset();
        return std::nullopt;
      }
      if (body.commit) {
        commit(editors, pending, frame.fields);
        return std::nullopt;
      }
      if (date) {
        const auto picked = calendar(ctx, focus, frame.doc, {at->rect.min.x, at->rect.max.y + 2}, date->format,
                                     frame.today);
        if (picked) {
          focus.draft = *picked;
          commit(editors, pending, frame.fields);
          return std::nullopt;
        }
      }
      break;
    }
    case FieldKind::CheckBox:
    case FieldKind::Radio: {
      const bool radio = field.kind == FieldKind::Radio;
      const tk::Id id = field_id(frame.doc, field.name, focus.widget);
      if (focus.request_focus) {
        ctx.request_focus(id);
        focus.request_focus = false;
      }
      // The area lies over the widget, so a second click on the focused
      // button lands here rather than on the page: it toggles, and the
      // button keeps the keyboard the page's press took from it. Space and
      // Enter, which also count as a click of the area, are left to the
      // keys below (Space selects a radio button, never turning it off).
      bool clicked_here = false;
      constrained(tk::Area(area_id("form-toggle", frame.doc), tk::Order::Foreground), frame)
          .fixed_pos(at->rect.min)
          .show(ctx, [&](tk::Ui& ui) {
            const tk::Response r = ui.allocate_exact(at->rect.size(), tk::Sense::clicks(), id);
            tk::AccessNode& node = ctx.access().node(r.id);
            node.role = radio ? tk::Role::RadioButton : tk::Role::CheckBox;
            node.label = field.name;
            if (r.pressed) ctx.request_focus(id);
            clicked_here = r.clicked && !in.key_pressed(tk::Key::Space) && !in.key_pressed(tk::Key::Enter);
          });
      if (clicked_here) ctx.request_focus(id);
      const bool has = ctx.has_focus(id);
      focus.had_focus = has;
      if (has) {
        ctx.lock_arrows(id, true, true);
        take_tab();
      } else if (in.key_pressed(tk::Key::Tab)) {
        tab = !in.modifiers.shift;
      }
      auto queue = [&](std::optional<quarn_engine::edit::Edit> e) {
        if (e) pending = std::move(*e);
      };
      if (escape || clicked_outside(in, at->rect)) {
        editors.focus.reset();
        return std::nullopt;
      }
      editors.focused_toggle = ToggleMarker{id, radio};
      if (tab) break;
      if (activation || clicked_here) {
        if (!pending) queue(toggle_edit(field, focus.widget));
        else editors.activation_request = true;  // toggled once the waiting edit is applied
      } else if (has && in.consume_key({}, tk::Key::Space) > 0) {
        queue(radio ? select_edit(field, focus.widget) : toggle_edit(field, focus.widget));
      } else if (has && radio) {
        const bool forward = in.consume_key({}, tk::Key::ArrowRight) + in.consume_key({}, tk::Key::ArrowDown) > 0;
        const bool backward =
            !forward && in.consume_key({}, tk::Key::ArrowLeft) + in.consume_key({}, tk::Key::ArrowUp) > 0;
        if (forward || backward) queue(step_radio(editors, field, focus.widget, forward, frame.pages, go_to));
      }
      break;
    }
    case FieldKind::Combo: {
      tk::Rect list_rect = tk::Rect::nothing();
      const tk::AreaState* last = ctx.area_state(area_id("form-choices", frame.doc));
      std::optional<tk::Rect> last_list;
      if (last && last->size) last_list = tk::Rect::from_min_size(last->pos, *last->size);
      if (field.flags & kFlagEdit) {
        if (ctx.has_focus(field_id(frame.doc, field.name, focus.widget)) || focus.request_focus) take_tab();
        const BodyResult body = text_body(ctx, focus, frame, field, *at, std::nullopt, keep, last_list,
                                          OnLoss::CommitOnEnter);
        if (body.close) {
          editors.focus.reset();
          return std::nullopt;
        }
        if (body.commit) {
          commit(editors, pending, frame.fields);
          return std::nullopt;
        }
      } else {
        take_tab();
      }
      if (const auto chosen = option_list(ctx, field, frame, *at, list_rect)) {
        pending = fill_edit(field, FieldValue::choice({field.options[*chosen].first}));
        editors.focus.reset();
        return std::nullopt;
      }
      if (escape) {
        editors.focus.reset();
        return std::nullopt;
      }
      if (tab) break;
      if (clicked_outside(in, at->rect) && !pointer_in(in, list_rect)) {
        commit(editors, pending, frame.fields);
        return std::nullopt;
      }
      break;
    }
    case FieldKind::List: {
      const int up = in.consume_key({}, tk::Key::ArrowUp);
      const int down = in.consume_key({}, tk::Key::ArrowDown);
      take_tab();
      if (escape) {
        editors.focus.reset();
        return std::nullopt;
      }
      if (!tab && (up > 0 || down > 0)) {
        if (const auto next = list_step(field, up > 0))
          pending = fill_edit(field, FieldValue::choice({field.options[*next].first}));
      }
      if (!tab && clicked_outside(in, at->rect)) {
        editors.focus.reset();
        return std::nullopt;
      }
      editors.list_focused = !tab;
      break;
    }
    case FieldKind::PushButton:
    case FieldKind::Signature: editors.focus.reset(); return std::nullopt;
  }

  if (tab && editors.focus) {
    // The toggle gives the focus up; the shortcuts no longer act on it.
    editors.focused_toggle.reset();
    if (auto page = tab_to_next_field(editors, pending, frame.fields, frame.pages, *tab)) go_to = page;
  }
  return go_to;
}

}  // namespace quarn_desktop::canvas::field_editors
