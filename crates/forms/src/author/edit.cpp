/*
 * Changes the properties of one existing form field, from flags, options and look to scripts, name
 * and rotation. set_props runs the stages in order: checks, rename, field dictionary, widgets,
 * scripts, then redraw. It works from a copy of the field read before the first change, while the
 * dictionaries are fetched from the document again at each stage, so that one stage doesn't
 * overwrite another. The helpers receive what earlier stages worked out: the turned rectangle, the
 * /DA string and the new list selection. A field that joins a radio group does so only at the end,
 * in redraw_or_join.
 */
#include "quarn_forms/author/edit.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "quarn_forms/appearance.hpp"
#include "quarn_forms/author/join.hpp"
#include "quarn_forms/author/look.hpp"
#include "quarn_forms/author/tree.hpp"
#include "quarn_forms/calc_order.hpp"
#include "quarn_forms/read.hpp"
#include "author/store.hpp"
#include "quarn_forms/af/calc.hpp"
#include "quarn_forms/af/script.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_forms/appearances/redraw.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_platform/case_map.hpp"

namespace quarn_forms::author::edit {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;

using store::dict_of;
using store::store_dict;

namespace {

// /Ff bits, numbered from 1 in the standard: Required is bit 2, Sort bit 20 (1 << 19 = 524288) and
// FileSelect bit 21.
constexpr std::uint32_t kFlagRequired = 2;
constexpr std::uint32_t kFlagSort = 524288;
constexpr std::uint32_t kFlagFileSelect = 1048576;
// A bit of the annotation's /F in each widget, not of the field's /Ff.
constexpr std::int64_t kAnnotLocked = 128;
constexpr double kMinSide = 4.0;
constexpr double kMaxBorder = 12.0;
// This limit and kMaxBorder are repeated as plain numbers in the error texts, which must change
// with them.
constexpr std::size_t kMaxExportBytes = 4096;

using Items = std::vector<std::pair<std::string, std::string>>;

FormError cos(CosError e) { return FormError::cos(std::move(e)); }

bool is_toggle(FieldKind k) { return k == FieldKind::CheckBox || k == FieldKind::Radio; }
bool is_choice(FieldKind k) { return k == FieldKind::Combo || k == FieldKind::List; }


// Returns a copy, empty when the key is missing or holds no dictionary. Callers set the result
// back as a direct entry, so a /MK object shared with other widgets stays as it was.
Dict resolved_dict(const Document& document, const Dict& owner, std::string_view key) {
  const Object* v = owner.get(key);
  if (!v) return {};
  auto held = document.resolve(*v);
  if (const Dict* d = held->dict_or_stream_dict()) return *d;
  return {};
}


// Reads the object's dictionary, lets `change` edit it and stores it back;
// an object without a dictionary is refused.
template <typename F>
std::expected<void, FormError> change_dict(Document& document, ObjRef ref, F&& change) {
  auto d = dict_of(document, ref);
  if (!d) return std::unexpected(cos(CosError::not_dictionary(ref)));
  // `change` works on a copy that is stored whole afterwards, so anything it wrote to the same
  // object through the document would be lost.
  change(*d);
  return store_dict(document, ref, std::move(*d));
}

Object reals(const std::array<double, 4>& r) {
  return Object(Array{Object::real(r[0]), Object::real(r[1]), Object::real(r[2]), Object::real(r[3])});
}

bool unit_rgb(const look::Rgb& c) {
  auto ok = [](double v) { return std::isfinite(v) && v >= 0 && v <= 1; };
  return ok(c.r) && ok(c.g) && ok(c.b);
}

// Of a patch only the font and the text colour belong in /DA; border and fill go to the widget,
// and the size is a property of its own.
bool patch_sets_text(const std::optional<look::LookPatch>& patch) {
  return patch && (patch->font || patch->text_color);
}

// Puts the corners in order and refuses sides under 4 points. A NaN in the second corner drops out
// of both min and max, which leaves a side of zero, and the size test refuses that.
std::optional<std::array<double, 4>> normalised(const std::array<double, 4>& c) {
  std::array<double, 4> r{std::min(c[0], c[2]), std::min(c[1], c[3]), std::max(c[0], c[2]), std::max(c[1], c[3])};
  if (!std::all_of(r.begin(), r.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
  if (r[2] - r[0] < kMinSide || r[3] - r[1] < kMinSide) return std::nullopt;
  return r;
}

// The positions of the items in sorted order (case ignored in every
// script, stable).
std::vector<std::size_t> sorted_positions(const Items& items) {
  // Entry k of the result is the old position of the item that comes k-th. For the displayed texts
  // b, A, c the result is 1, 0, 2.
  std::vector<std::size_t> order(items.size());
  std::vector<std::string> keys(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
    keys[i] = quarn_platform::utf8::lower(items[i].second);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  return order;
}

std::string name_or_widget(std::string_view name, std::size_t index) {
  return fmt::format("{} has no widget {}", name, index + 1);
}

// The new /Opt of a check box or radio group whose one widget gets a new
// export value.
std::expected<Array, FormError> export_options(const Field& field, const WidgetText& change) {
  // Only the /Opt array is made here; the names of the appearance states don't change. The array
  // has one entry per widget, in widget order, even where the field had no /Opt before.
  if (!is_toggle(field.kind)) return std::unexpected(invalid("only check boxes and radio buttons have an export value"));
  const std::string& v = change.text;
  if (v.empty() || v.size() > kMaxExportBytes || v == "Off")
    return std::unexpected(invalid("export value must be non-empty, at most 4096 bytes, and not Off"));
  if (change.widget >= field.widgets.size()) return std::unexpected(invalid("button widget index is out of range"));
  const auto& target = field.widgets[change.widget];
  if (!target.on_state) return std::unexpected(invalid("button has no on appearance state"));
  const bool listed = !field.options.empty();
  if (listed && field.options.size() != field.widgets.size())
    return std::unexpected(invalid("button export options do not match its widgets"));
  // Without an /Opt the on state's name is the export value. The lambda then dereferences
  // on_state, so a widget has to be tested for one before it is called.
  auto current = [&](std::size_t i) { return listed ? field.options[i].first : *field.widgets[i].on_state; };
  const std::string target_export = current(change.widget);
  Array out;
  for (std::size_t i = 0; i < field.widgets.size(); ++i) {
    const auto& w = field.widgets[i];
    if (!w.on_state) return std::unexpected(invalid("button has no on appearance state"));
    std::string value = current(i);
    // Widgets with the same on state are one choice and take the new value together; the others
    // must not already use it. With states 0, 0, 1 and values A, A, B, changing the first to C
    // gives C, C, B, while changing it to B is refused.
    if (*w.on_state != *target.on_state) {
      if (value == v || *w.on_state == v) return std::unexpected(invalid("export value conflicts with another button choice"));
    } else {
      if (value != target_export)
        return std::unexpected(invalid("widgets with the same appearance state have conflicting export values"));
      value = v;
    }
    out.emplace_back(PdfString::text(value));
  }
  return out;
}

std::expected<void, FormError> apply_widget_style_props(Document& document, const std::vector<Widget>& widgets,
                                                        std::string_view name, const FieldProps& props) {
  // A complete look replaces what is there: a colour it doesn't give is removed, not kept.
  // Patches, which leave ungiven parts alone, go through patch_widget_look.
  if (props.look) {
    const auto& lk = *props.look;
    for (const auto& w : widgets) {
      auto d = dict_of(document, w.object);
      if (!d) return std::unexpected(cos(CosError::not_dictionary(w.object)));
      Dict mk = resolved_dict(document, *d, "MK");
      if (lk.border_color)
        mk.set("BC", rgb(lk.border_color->r, lk.border_color->g, lk.border_color->b));
      else
        mk.remove("BC");
      if (lk.fill_color)
        mk.set("BG", rgb(lk.fill_color->r, lk.fill_color->g, lk.fill_color->b));
      else
        mk.remove("BG");
      d->set("MK", Object(std::move(mk)));
      // Built from nothing, so no old dash pattern outlives a change of style. The width is
      // clamped, not refused: 20 becomes 12, and a width that isn't finite becomes 0.
      Dict bs;
      const double width = std::isfinite(lk.border_width) ? std::clamp(lk.border_width, 0.0, kMaxBorder) : 0.0;
      bs.set("W", Object::real(width));
      bs.set("S", Object::name(look::style_letter(lk.border_style)));
      if (lk.border_style == look::BorderStyle::Dashed) bs.set("D", Object(Array{Object(3)}));
      d->set("BS", Object(std::move(bs)));
      if (auto r = store_dict(document, w.object, std::move(*d)); !r) return r;
    }
  }
  if (props.check_style) {
    for (const auto& w : widgets) {
      if (auto r = change_dict(document, w.object,
                               [&](Dict& d) {
                                 Dict mk = resolved_dict(document, d, "MK");
                                 // For check boxes and radio buttons /CA holds the character of
                                 // the mark, not a caption.
                                 mk.set("CA", Object(PdfString::text(std::string(1, look::check_char(*props.check_style)))));
                                 d.set("MK", Object(std::move(mk)));
                               });
          !r)
        return r;
    }
  }
  if (props.rect) {
    // Runs for the rectangle alone; the widget positions of caption and rotation are checked
    // earlier, in set_props.
    if (props.rect->widget >= widgets.size())
      return std::unexpected(invalid(name_or_widget(name, props.rect->widget)));
    auto box = normalised(props.rect->corners);
    if (!box) return std::unexpected(invalid("the field is too small"));
    if (auto r = change_dict(document, widgets[props.rect->widget].object,
                             [&](Dict& d) { d.set("Rect", reals(*box)); });
        !r)
      return r;
  }
  return {};
}

// Returns the position of the one widget that needs a redraw, or nothing when the whole field
// does. The positions in `rotation` and `caption` are used without a test, so set_props must have
// checked them against the same field.
std::expected<std::optional<std::size_t>, FormError> apply_late_widget_props(
    Document& document, const Field& field, const FieldProps& props, const std::string& da,
    const std::optional<std::array<double, 4>>& rotated) {
  if (props.look) {
    for (const auto& w : field.widgets) {
      // Where field and widget are one object, its /DA was written with the field dictionary. A
      // widget without a /DA of its own inherits the field's and needs none here.
      if (w.object == field.object) continue;
      auto d = dict_of(document, w.object);
      if (!d || !d->contains("DA")) continue;
      d->set("DA", Object::string(da));
      if (auto r = store_dict(document, w.object, std::move(*d)); !r) return std::unexpected(r.error());
    }
  }
  if (props.rotation) {
    const ObjRef ref = field.widgets[props.rotation->widget].object;
    if (auto r = change_dict(document, ref,
                             [&](Dict& d) {
                               // Has a value only if the turn swaps width and height and the
                               // request gave no rectangle of its own.
                               if (rotated) d.set("Rect", reals(*rotated));
                               Dict mk = resolved_dict(document, d, "MK");
                               // No turn is the default, so 0 is stored by leaving /R out, and a
                               // /MK that is empty after that goes too.
                               if (props.rotation->degrees == 0)
                                 mk.remove("R");
                               else
                                 mk.set("R", Object(props.rotation->degrees));
                               if (mk.empty())
                                 d.remove("MK");
                               else
                                 d.set("MK", Object(std::move(mk)));
                             });
        !r)
      return std::unexpected(r.error());
  }
  if (props.caption) {
    const ObjRef ref = field.widgets[props.caption->widget].object;
    if (auto r = change_dict(document, ref,
                             [&](Dict& d) {
                               Dict mk = resolved_dict(document, d, "MK");
                               mk.set("CA", Object(PdfString::text(props.caption->text)));
                               d.set("MK", Object(std::move(mk)));
                             });
        !r)
      return std::unexpected(r.error());
    // Comparing with a request that holds only the caption shows whether anything else changed; if
    // so, the other widgets must be redrawn as well.
    if (props == FieldProps{.caption = props.caption}) return props.caption->widget;
  }
  return std::optional<std::size_t>{};
}

std::expected<void, FormError> scroll_list(Document& document, ObjRef field_ref,
                                           const std::optional<std::pair<std::vector<std::size_t>, std::size_t>>& selection) {
  // Set only when set_props rewrote the options of a choice field; otherwise the scroll position
  // stays.
  if (!selection) return {};
  // The form is read again to get the new options, and the field is looked up by object because
  // its name may have changed.
  auto form = read::enumerate(document);
  if (!form) return std::unexpected(form.error());
  auto it = std::find_if(form->fields.begin(), form->fields.end(), [&](const Field& f) { return f.object == field_ref; });
  if (it == form->fields.end()) return {};
  const auto& [selected, count] = *selection;
  // /TI, the first visible option, stands once per field, so the first widget decides it. It is
  // written only if the two numbers of the scroll pair differ.
  if (it->kind == FieldKind::List && !it->widgets.empty()) {
    if (auto scroll = values::widget_scroll(it->widgets.front(), selected, count); scroll && scroll->first != scroll->second) {
      if (auto r = change_dict(document, field_ref,
                               [&](Dict& d) { d.set("TI", Object(static_cast<std::int64_t>(scroll->second))); });
          !r)
        return r;
    }
  }
  return values::scroll_widgets(document, *it, selected, count);
}

std::expected<void, FormError> redraw_or_join(Document& document, const Field& field, const std::string& old_name,
                                              const std::string& new_name, const std::optional<Field>& target,
                                              std::optional<std::size_t> only) {
  // Without a group to join, the rename is done by now and the field is found under its new name.
  if (!target) return look::redraw_widgets(document, new_name, only);
  // A joining field is still known by its old name, so it is drawn under that one before the join.
  if (auto r = look::redraw_widgets(document, old_name, only); !r) return r;
  if (auto r = join::join_radio_group(document, field, *target); !r) return r;
  auto form = read::enumerate(document);
  if (!form) return std::unexpected(form.error());
  auto it = std::find_if(form->fields.begin(), form->fields.end(), [&](const Field& f) { return f.name == new_name; });
  if (it == form->fields.end()) return {};
  // After the join the widgets belong to the group and have new positions there. Only those that
  // came from `field` are redrawn, recognised by their object. If one button ends up behind three
  // others, only position 3 is drawn.
  for (std::size_t i = 0; i < it->widgets.size(); ++i) {
    const ObjRef r = it->widgets[i].object;
    if (std::none_of(field.widgets.begin(), field.widgets.end(), [&](const Widget& w) { return w.object == r; }))
      continue;
    if (auto drawn = look::redraw_widgets(document, new_name, i); !drawn) return drawn;
  }
  return {};
}

}  // namespace

// Turns the rectangle by a quarter about its centre: 100 200 180 220 has the centre 140, 210 and
// the half sides 40 and 10, which gives 130 170 150 250.
std::optional<std::array<double, 4>> swapped_around_center(const std::array<double, 4>& rect) {
  if (!std::all_of(rect.begin(), rect.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
  const double x0 = std::min(rect[0], rect[2]), x1 = std::max(rect[0], rect[2]);
  const double y0 = std::min(rect[1], rect[3]), y1 = std::max(rect[1], rect[3]);
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  const double hw = (x1 - x0) / 2, hh = (y1 - y0) / 2;
  std::array<double, 4> out{cx - hh, cy - hw, cx + hh, cy + hw};
  // Sums of very large finite corners can still overflow to infinity, so the result is tested as
  // well as the input.
  if (!std::all_of(out.begin(), out.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
  if (out[2] - out[0] < kMinSide || out[3] - out[1] < kMinSide) return std::nullopt;
  return out;
}

// Returns pairs of export value and displayed text, with the positions selected so far. A new
// option list starts without positions, because the old ones say nothing about it.
std::pair<Items, std::vector<std::size_t>> items_to_sort(const Document& document, const Field& field,
                                                         const FieldProps& props) {
  if (props.options) {
    Items items;
    for (const auto& o : *props.options) items.emplace_back(o, o);
    return {std::move(items), {}};
  }
  Items items(field.options.begin(), field.options.end());
  std::vector<std::size_t> selected;
  if (auto d = dict_of(document, field.object); d && d->get("I")) {
    auto held = document.resolve(*d->get("I"));
    if (const Array* a = held->as_array()) {
      for (const auto& e : *a) {
        auto n = e.as_int();
        // Entries that are negative, past the end or no integer are dropped here; set_props uses
        // the rest as indexes without another test.
        if (n && *n >= 0 && static_cast<std::size_t>(*n) < items.size()) selected.push_back(static_cast<std::size_t>(*n));
      }
    }
  }
  return {std::move(items), std::move(selected)};
}

std::expected<std::string, FormError> set_props(Document& document, std::string_view name, const FieldProps& props) {
  // Checks on the request alone.
  if (props.font_size && !(std::isfinite(*props.font_size) && *props.font_size >= 0))
    return std::unexpected(invalid("font size must be a finite, non-negative number"));
  if (props.look && props.look_patch)
    return std::unexpected(invalid("give an appearance patch or a complete look, not both"));
  if (props.look_patch) {
    const auto& p = *props.look_patch;
    // Only an actual colour is tested; the other alternatives of ColorChange pass.
    auto bad = [](const look::ColorChange& c) {
      auto rgb = std::get_if<look::Rgb>(&c);
      return rgb && !unit_rgb(*rgb);
    };
    if (bad(p.border_color) || bad(p.fill_color) || (p.text_color && !unit_rgb(*p.text_color)))
      return std::unexpected(invalid("appearance colours must be finite RGB values between 0 and 1"));
    if (p.border_width && !(std::isfinite(*p.border_width) && *p.border_width >= 0 && *p.border_width <= kMaxBorder))
      return std::unexpected(invalid("border width must be between 0 and 12 points"));
  }
  if (props.calculate) {
    if (auto n = std::get_if<af::Calculate::Notation>(&props.calculate->value); n && !af::script::notation_storable(n->text))
      return std::unexpected(invalid(
          "the notation can't be stored as written: it is empty, or holds EVCALC or */, or ends in a lone \\"));
  }

  auto form = read::enumerate(document);
  if (!form) return std::unexpected(form.error());
  const std::vector<Field> fields = form->fields;
  auto found = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == name; });
  if (found == fields.end()) return std::unexpected(FormError::no_field(std::string(name)));
  // Stays as the field was before the edit. Flags, values, options and the widget list are taken
  // from it throughout, while current dictionaries come from the document.
  const Field field = *found;

  // Checks that need the field.
  std::optional<Array> export_opt;
  if (props.export_value) {
    auto opt = export_options(field, *props.export_value);
    if (!opt) return std::unexpected(opt.error());
    if (props.options) return std::unexpected(invalid("give export_value or options, not both"));
    export_opt = std::move(*opt);
  }
  if (props.caption) {
    if (field.kind != FieldKind::PushButton) return std::unexpected(invalid("only push buttons have a caption"));
    if (props.caption->widget >= field.widgets.size())
      return std::unexpected(invalid(name_or_widget(name, props.caption->widget)));
  }
  std::optional<std::array<double, 4>> rotated;
  if (props.rotation) {
    const auto r = props.rotation->degrees;
    if (r != 0 && r != 90 && r != 180 && r != 270)
      return std::unexpected(invalid("rotation must be 0, 90, 180 or 270 degrees"));
    if (props.rotation->widget >= field.widgets.size())
      return std::unexpected(invalid(name_or_widget(name, props.rotation->widget)));
    const auto& w = field.widgets[props.rotation->widget];
    // Only a change between upright and sideways swaps the sides: 0 to 90 does, 90 to 270 doesn't.
    // A rectangle given in the same request is used as it is.
    const bool axis_changes = (r % 180 == 0) != (w.rotation % 180 == 0);
    if (axis_changes && !props.rect) {
      rotated = swapped_around_center(w.rect);
      if (!rotated) return std::unexpected(invalid("the field is too small"));
    }
  }
  // A locked field accepts two kinds of request: one that also unlocks it, and one that sets
  // nothing but the lock.
  if (field.locked() && props.lock != std::optional<bool>(false) && props != FieldProps{.lock = props.lock})
    return std::unexpected(invalid(fmt::format("{} is locked: unlock it first", name)));

  // Requests that change one thing only.
  if (export_opt && props == FieldProps{.export_value = props.export_value}) {
    if (auto r = change_dict(document, field.object, [&](Dict& d) { d.set("Opt", Object(*export_opt)); }); !r)
      return std::unexpected(r.error());
    return std::string(name);
  }
  if (props.lock) {
    for (const auto& w : field.widgets) {
      if (auto r = change_dict(document, w.object,
                               [&](Dict& d) {
                                 std::int64_t f = d.integer("F").value_or(0);
                                 // Only the lock bit changes; the widget's other annotation flags,
                                 // such as printing, stay.
                                 f = *props.lock ? (f | kAnnotLocked) : (f & ~kAnnotLocked);
                                 d.set("F", Object(f));
                               });
          !r)
        return std::unexpected(r.error());
    }
    if (props == FieldProps{.lock = props.lock}) return std::string(name);
  }

  // Before the rename: a field that joins a radio group brings its own
  // actions, and the group's other buttons keep theirs.
  if (props.actions)
    if (auto r = actions::set_field_actions(document, name, *props.actions); !r) return std::unexpected(r.error());

  auto renamed = rename_field(document, fields, field, name, props);
  if (!renamed) return std::unexpected(renamed.error());
  // When join_target is set, the field takes part in its group only after redraw_or_join. The
  // writes up to there still go to the field's own object.
  const auto& [new_name, join_target] = *renamed;

  // Default appearance.
  const double size = props.font_size.value_or(appearance::parse_da(field.da).size);
  std::string da;
  if (!props.look) {
    da = look::patch_da(field.da, props.font_size, props.look_patch.value_or(look::LookPatch{}));
    if (props.look_patch && props.look_patch->font)
      if (auto f = tree::ensure_form(document); !f) return std::unexpected(f.error());
  } else {
    da = look::da_string(props.look->font, size, props.look->text_color);
    if (auto f = tree::ensure_form(document); !f) return std::unexpected(f.error());
  }

  // Flags and the remaining checks.
  std::uint32_t flags = field.flags;
  auto apply = [&](std::uint32_t mask, bool on) { flags = on ? (flags | mask) : (flags & ~mask); };
  if (props.read_only) apply(kFlagReadOnly, *props.read_only);
  if (props.required) apply(kFlagRequired, *props.required);
  if (props.multiline && field.kind == FieldKind::Text) apply(kFlagMultiline, *props.multiline);
  // The raw masks come after the named switches, so where both touch the same bit the mask wins.
  for (const auto& [mask, on] : props.flags) apply(mask, on);
  // A comb divides the width by the character limit, so it needs one above zero. The limit counted
  // is the one the field will have after this request: removing it is refused even if the old one
  // was 8. The flags cleared below exclude a comb in the PDF standard.
  if (field.kind == FieldKind::Text && (flags & kFlagComb)) {
    std::optional<std::int64_t> limit = field.max_len;
    if (std::holds_alternative<look::Remove>(props.max_length)) limit.reset();
    if (auto n = std::get_if<std::uint32_t>(&props.max_length)) limit = *n;
    if (!limit || *limit == 0) return std::unexpected(invalid("a comb of characters needs a character limit"));
    flags &= ~(kFlagMultiline | kFlagPassword | kFlagFileSelect);
  }
  if (props.alignment && *props.alignment > 2)
    return std::unexpected(invalid("alignment is 0 (left), 1 (centre) or 2 (right)"));
  if (props.options && is_choice(field.kind) && props.options->empty())
    return std::unexpected(invalid("a list needs at least one option"));
  if (props.check_style && !is_toggle(field.kind))
    return std::unexpected(invalid("only check boxes and radio buttons have a check style"));

  // The field dictionary.
  auto [items, previous] = items_to_sort(document, field, props);
  const bool parent_dv = tree::ancestor_sets(document, field.object, "DV");
  const bool parent_max_len = tree::ancestor_sets(document, field.object, "MaxLen");
  std::optional<std::pair<std::vector<std::size_t>, std::size_t>> selection;
  {
    // All changes to the field dictionary gather in this one copy, which is stored at the end of
    // the block. Storing the same object in between would be undone by that.
    auto d = dict_of(document, field.object);
    if (!d) return std::unexpected(cos(CosError::not_dictionary(field.object)));
    d->set("Ff", Object(static_cast<std::int64_t>(flags)));
    if (props.tooltip) {
      if (props.tooltip->empty())
        d->remove("TU");
      else
        d->set("TU", Object(PdfString::text(*props.tooltip)));
    }
    if (auto n = std::get_if<std::uint32_t>(&props.max_length))
      d->set("MaxLen", Object(*n));
    else if (std::holds_alternative<look::Remove>(props.max_length)) {
      // A limit inherited from a parent would otherwise still apply.
      if (parent_max_len)
        d->set("MaxLen", Object(0));
      else
        d->remove("MaxLen");
    }
    if (export_opt) d->set("Opt", Object(*export_opt));
    bool opt_rewritten = false;
    if (props.options) {
      Array opt;
      for (const auto& o : *props.options) opt.emplace_back(PdfString::text(o));
      d->set("Opt", Object(std::move(opt)));
      opt_rewritten = true;
    }
    std::vector<std::size_t> preferred;
    Items ordered = items;
    // Applies whenever the Sort flag is on after this request, even if the options were not part
    // of it.
    if ((flags & kFlagSort) && is_choice(field.kind)) {
      auto order = sorted_positions(items);
      Array opt;
      std::vector<std::size_t> new_position(items.size());
      ordered.clear();
      for (std::size_t k = 0; k < order.size(); ++k) {
        const auto& [exp, disp] = items[order[k]];
        // Maps old positions to new ones. For b, A, c the map is 1, 0, 2, so a selection of the
        // old position 0 becomes 1.
        new_position[order[k]] = k;
        ordered.push_back(items[order[k]]);
        // A plain string is enough when both texts agree; otherwise the option is a pair with the
        // export value first.
        if (exp == disp)
          opt.emplace_back(PdfString::text(disp));
        else
          opt.emplace_back(Array{Object(PdfString::text(exp)), Object(PdfString::text(disp))});
      }
      d->set("Opt", Object(std::move(opt)));
      for (auto p : previous) preferred.push_back(new_position[p]);
      opt_rewritten = true;
    }
    if (opt_rewritten && is_choice(field.kind)) {
      auto is_value = [&](const std::string& s) {
        return std::find(field.values.begin(), field.values.end(), s) != field.values.end();
      };
      // Finds the positions that match the field's values. Earlier positions go first, so that of
      // two options with the same export value the selected one stays selected: with exports x, y,
      // x and position 2 chosen before, the value x keeps 2 and not 0. A value left over takes the
      // first match, and one without a match gets no position.
      std::vector<std::size_t> chosen;
      for (auto p : preferred)
        if (p < ordered.size() && is_value(ordered[p].first)) chosen.push_back(p);
      for (const auto& v : field.values) {
        bool covered = std::any_of(chosen.begin(), chosen.end(), [&](std::size_t p) { return ordered[p].first == v; });
        if (covered) continue;
        auto it = std::find_if(ordered.begin(), ordered.end(), [&](const auto& item) { return item.first == v; });
        if (it != ordered.end()) chosen.push_back(static_cast<std::size_t>(it - ordered.begin()));
      }
      // /I has to list its positions in ascending order, and repeated ones are merged.
      std::sort(chosen.begin(), chosen.end());
      chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
      if (chosen.empty()) {
        d->remove("I");
      } else {
        Array i;
        for (auto p : chosen) i.emplace_back(static_cast<std::int64_t>(p));
        d->set("I", Object(std::move(i)));
      }
      selection.emplace(std::move(chosen), ordered.size());
    }
    if (props.alignment) d->set("Q", Object(*props.alignment));
    if (auto text = std::get_if<std::string>(&props.default_value)) {
      // The default of a check box or radio button is the name of a state, that of other fields a
      // text string.
      if (is_toggle(field.kind))
        d->set("DV", Object::name(name_bytes(*text)));
      else
        d->set("DV", Object(PdfString::text(*text)));
    } else if (std::holds_alternative<look::Remove>(props.default_value)) {
      // A default inherited from a parent would otherwise still apply.
      if (parent_dv)
        d->set("DV", is_toggle(field.kind) ? Object::name("Off") : Object(PdfString::text("")));
      else
        d->remove("DV");
    }
    // Written only if the request touches the text; otherwise a /DA inherited from a parent keeps
    // its effect.
    if (props.font_size || props.look || patch_sets_text(props.look_patch)) d->set("DA", Object::string(da));
    if (auto r = store_dict(document, field.object, std::move(*d)); !r) return std::unexpected(r.error());
  }

  // Widgets.
  if (props.look_patch || (props.font_size && !props.look)) {
    const look::LookPatch patch = props.look_patch.value_or(look::LookPatch{});
    for (const auto& w : field.widgets) {
      if (auto r = look::patch_widget_look(document, w.object, patch); !r) return std::unexpected(r.error());
      if (w.object == field.object || !(patch_sets_text(props.look_patch) || props.font_size)) continue;
      // Read after patch_widget_look has stored its changes, so they are kept. The patch is
      // applied to the widget's own /DA and not to the field's, which preserves whatever else the
      // widget sets for itself.
      auto d = dict_of(document, w.object);
      const Object* own = d ? d->get("DA") : nullptr;
      if (!own) continue;
      auto held = document.resolve(*own);
      auto s = held->as_string();
      if (!s) continue;
      d->set("DA", Object::string(look::patch_da(s->to_text(), props.font_size, patch)));
      if (auto r = store_dict(document, w.object, std::move(*d)); !r) return std::unexpected(r.error());
    }
  }
  if (auto r = apply_widget_style_props(document, field.widgets, name, props); !r) return std::unexpected(r.error());

  // Scripts.
  if (props.format || props.validate || props.calculate) {
    if (field.kind != FieldKind::Text && field.kind != FieldKind::Combo)
      return std::unexpected(
          invalid("only text fields and drop-down lists have format, validate and calculate scripts"));
    // Fetched again because the steps above have stored this object since, the widget steps too
    // where field and widget are one.
    auto d = dict_of(document, field.object);
    if (!d) return std::unexpected(cos(CosError::not_dictionary(field.object)));
    Dict aa = resolved_dict(document, *d, "AA");
    auto put = [&](std::string_view key, const std::optional<std::string>& js) {
      // The old script goes first, so passing no script deletes the entry. Events not named in the
      // request keep theirs.
      aa.remove(key);
      if (!js) return;
      Dict action;
      action.set("S", Object::name("JavaScript"));
      action.set("JS", Object::string(*js));
      aa.set(std::string(key), Object(std::move(action)));
    };
    if (props.format) {
      // A format and its keystroke twin go together, so that what the field
      // accepts always matches how it shows its value.
      auto js = af::script::format_js(*props.format);
      // Without a format both entries go; an empty format script drops only /F, and the keystroke
      // script is still stored.
      put("F", js && !js->first.empty() ? std::optional<std::string>(js->first) : std::nullopt);
      put("K", js ? std::optional<std::string>(js->second) : std::nullopt);
    }
    if (props.validate) put("V", af::script::validate_js(*props.validate));
    if (props.calculate) put("C", af::script::calculate_js(*props.calculate));
    if (aa.empty())
      d->remove("AA");
    else
      d->set("AA", Object(std::move(aa)));
    if (auto r = store_dict(document, field.object, std::move(*d)); !r) return std::unexpected(r.error());
    // Keeps the form's calculation order in step: the field is listed while it has a calculation
    // and taken out once it has none.
    if (props.calculate)
      if (auto r = calc_order::keep_listed(document, field.object, !props.calculate->is_none()); !r)
        return std::unexpected(r.error());
  }

  auto only = apply_late_widget_props(document, field, props, da, rotated);
  if (!only) return std::unexpected(only.error());
  // Comes before the redraw, so that a list is drawn at its new scroll position.
  if (auto r = scroll_list(document, field.object, selection); !r) return std::unexpected(r.error());
  if (auto r = redraw_or_join(document, field, std::string(name), new_name, join_target, *only); !r)
    return std::unexpected(r.error());
  // Runs last, when the name, the group and the calculation order are settled, so the new
  // calculation takes effect at once.
  if (props.calculate)
    if (auto r = values::recalculate_with(document, scripting::NoScripts{}); !r) return std::unexpected(r.error());
  return new_name;
}

}  // namespace quarn_forms::author::edit
