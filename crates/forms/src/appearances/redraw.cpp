// Appearance streams written into the document: the redraw after an
// authoring change, push-button appearances and button icons.

#include "quarn_forms/appearances/redraw.hpp"

#include <fmt/format.h>

#include <cmath>

#include "draw.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_fonts/undrawn.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_forms/read.hpp"
#include "text.hpp"

namespace quarn_forms::author::look {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;
namespace detail = appearances::detail;

namespace {

// An RGB colour of a direct /MK entry: exactly three numbers among its
// members, anything else skipped (a number too large to be one included).
std::optional<std::string> rgb_text(const Dict& mk, std::string_view key) {
  const Object* value = mk.get(key);
  const auto* items = value ? value->as_array() : nullptr;
  if (!items) return std::nullopt;
  std::vector<double> numbers;
  for (const Object& item : *items) {
    if (auto v = item.as_f64(); v && std::isfinite(*v)) numbers.push_back(*v);
  }
  // A /BG or /BC with one number (grey) or four (CMYK) gives nothing here, so frame_only then
  // leaves out that fill or border.
  if (numbers.size() != 3) return std::nullopt;
  return appearance::n(numbers[0]) + " " + appearance::n(numbers[1]) + " " + appearance::n(numbers[2]);
}

// A uniform scale and a shift in the box's coordinates: the numbers button_appearance writes into
// the icon's `cm` operator.
struct Icon {
  double scale = 0;
  double tx = 0;
  double ty = 0;
};

// How /MK /I, a reference to a form with a usable /BBox, sits centred in
// the box with a 1-point margin.
std::optional<Icon> icon_placement(const Document& document, const Dict& mk, const FormBox& box) {
  const Object* entry = mk.get("I");
  auto ref = entry ? entry->as_ref() : std::nullopt;
  // The entry has to be a reference because button_appearance copies this same /I into the
  // /XObject resources, and a stream can only be an indirect object.
  if (!ref) return std::nullopt;
  auto icon = document.get(*ref);
  const Stream* stream = icon->as_stream();
  const Object* bbox_entry = stream ? stream->dict.get("BBox") : nullptr;
  if (!bbox_entry) return std::nullopt;
  auto bbox = document.resolve(*bbox_entry);
  const auto* corners = bbox->as_array();
  if (!corners || corners->size() != 4) return std::nullopt;
  std::array<double, 4> c{};
  for (std::size_t i = 0; i < 4; ++i) {
    auto v = (*corners)[i].as_f64();
    if (!v || !std::isfinite(*v)) return std::nullopt;
    c[i] = *v;
  }
  // The corners are taken in the order written, so a /BBox with swapped corners has a negative
  // side and is refused like an empty one. This also keeps zero out of the divisions below.
  const double iw = c[2] - c[0];
  const double ih = c[3] - c[1];
  if (!(iw > 0) || !(ih > 0) || !std::isfinite(iw) || !std::isfinite(ih)) return std::nullopt;
  // The smaller ratio fits the icon both ways and keeps its proportions. With a box of 102 by 42
  // and a /BBox of 0 0 200 100 the ratios are 0.5 and 0.4, so s is 0.4, the icon measures 80 by
  // 40, tx is 11 and ty is 1.
  double s = std::min((box.width - 2) / iw, (box.height - 2) / ih);
  // A box less than 2 points wide or high gives a negative ratio, which would draw the icon
  // mirrored; at zero it vanishes instead.
  if (s < 0) s = 0;
  // Subtracting the scaled lower-left corner keeps an icon centred whose /BBox doesn't start at
  // the origin.
  Icon out{s, (box.width - iw * s) * 0.5 - c[0] * s, (box.height - ih * s) * 0.5 - c[1] * s};
  if (!std::isfinite(out.tx) || !std::isfinite(out.ty)) return std::nullopt;
  return out;
}

// Returns a copy; an object without a dictionary gives an empty one, so callers simply find no /MK
// in it.
Dict widget_dict(const Document& document, ObjRef ref) {
  auto object = document.get(ref);
  if (const Dict* d = object->dict_or_stream_dict()) return *d;
  return {};
}

// Reads the whole form and moves the first field of that name out of the result. `failure` is
// written only when nothing is returned, so a caller must test the optional, not `failure`.
std::optional<Field> find_field(const Document& document, std::string_view name,
                                std::expected<void, FormError>& failure) {
  auto read = read::enumerate(document);
  if (!read) {
    failure = std::unexpected(read.error());
    return std::nullopt;
  }
  for (auto& field : read->fields) {
    if (field.name == name) return std::move(field);
  }
  failure = std::unexpected(FormError::no_field(std::string(name)));
  return std::nullopt;
}

// Stores the stream as a new object and returns an /AP dictionary with /N alone. Other entries of
// the widget's present /AP are left to merged_appearance in redraw_widgets.
Object stream_ref(Document& document, Stream stream) {
  Dict ap;
  ap.set("N", Object(document.add(Object(std::move(stream)))));
  return Object(std::move(ap));
}

}  // namespace

// The background comes first so that the border is stroked over it. The 1-point line runs half a
// point inside the box: for 100 by 20 the rectangle is 0.5 0.5 99 19, and its outer edge falls
// exactly on the box.
Frame frame_only(const Document& document, const Widget& widget) {
  const Dict dict = widget_dict(document, widget.object);
  Frame out{std::string(), form_box(widget.rect, appearance::mk_rotation(document, dict))};
  // Only a /MK written in the widget itself: this frame is drawn without
  // following references.
  const Object* mk_entry = dict.get("MK");
  const Dict* mk = mk_entry ? mk_entry->as_dict() : nullptr;
  if (!mk) return out;
  const double w = out.box.width;
  const double h = out.box.height;
  if (auto bg = rgb_text(*mk, "BG")) out.content += fmt::format("{} rg 0 0 {:.3f} {:.3f} re f\n", *bg, w, h);
  if (auto bc = rgb_text(*mk, "BC")) {
    out.content += fmt::format("{} RG 1 w 0.5 0.5 {:.3f} {:.3f} re S\n", *bc, w - 1, h - 1);
  }
  return out;
}

// Paints the frame, then the icon, then the caption, so later parts lie over earlier ones.
// `undrawn` holds the caption's missing character, if there is one, for the mark that
// redraw_widgets sets on the widget.
ButtonAppearance button_appearance(const Document& document, const Widget& widget, std::string_view da) {
  Frame frame = frame_only(document, widget);
  std::string content = std::move(frame.content);
  const Dict dict = widget_dict(document, widget.object);
  Dict fonts;
  Dict xobjects;
  std::optional<char32_t> undrawn;
  if (auto mk = detail::mk_of(document, dict)) {
    const auto caption = detail::caption_of(document, *mk);
    const bool only_icon = detail::icon_only(document, *mk);
    if (auto icon = icon_placement(document, *mk, frame.box)) {
      // q and Q keep the scaling away from the caption drawn after it. The scale gets six decimals
      // because large icons need small factors: 0.0124 cut to 0.012 would make an icon 4000 units
      // wide 1.6 points narrower.
      content += fmt::format("q {:.6f} 0 0 {:.6f} {:.3f} {:.3f} cm /Icon Do Q\n", icon->scale, icon->scale, icon->tx,
                             icon->ty);
      xobjects.set("Icon", *mk->get("I"));
    }
    if (caption && !only_icon) {
      auto drawn = appearance::button_caption(document, detail::widget_da(document, dict, da), *caption,
                                              frame.box.width, frame.box.height,
                                              detail::caption_size(frame.box.height));
      content += drawn.ops;
      fonts.set(drawn.font, std::move(drawn.font_object));
      undrawn = drawn.missing;
    }
  }
  Dict resources;
  resources.set("Font", Object(std::move(fonts)));
  if (!xobjects.empty()) resources.set("XObject", Object(std::move(xobjects)));
  return {form_stream(frame.box, content, std::move(resources)), undrawn};
}

// Reads the form again, so the drawing shows what the document holds now and not a Field record
// from before a change.
std::expected<void, FormError> redraw_widgets(Document& document, std::string_view name,
                                              std::optional<std::size_t> position) {
  std::expected<void, FormError> failure;
  auto field = find_field(document, name, failure);
  if (!field) return failure;
  return redraw_widgets(document, *field, position);
}

// Without a position all widgets are redrawn. A position past the last widget selects none, and
// the call succeeds without changing anything. An error ends the loop at once, with the widgets
// before it already stored.
std::expected<void, FormError> redraw_widgets(Document& document, const Field& field,
                                              std::optional<std::size_t> position) {
  std::vector<const Widget*> widgets;
  if (position) {
    if (*position < field.widgets.size()) widgets.push_back(&field.widgets[*position]);
  } else {
    for (const Widget& w : field.widgets) widgets.push_back(&w);
  }
  bool any_undrawn = false;
  for (const Widget* widget : widgets) {
    Object ap;
    std::optional<char32_t> undrawn;
    switch (field.kind) {
      case FieldKind::CheckBox:
      case FieldKind::Radio:
        // check_box_states yields a whole /AP dictionary with its named states, while the other
        // kinds yield one stream that stream_ref has to wrap. A widget without an on state gets
        // the name Yes.
        ap = Object(appearance::check_box_states(document, *widget, field.kind,
                                                 widget->on_state.value_or("Yes"), field.da));
        break;
      case FieldKind::PushButton: {
        auto drawn = button_appearance(document, *widget, field.da);
        undrawn = drawn.undrawn;
        ap = stream_ref(document, std::move(drawn.stream));
        break;
      }
      case FieldKind::Signature: {
        auto frame = frame_only(document, *widget);
        ap = stream_ref(document, form_stream(frame.box, frame.content, Dict()));
        break;
      }
      case FieldKind::Text:
      case FieldKind::Combo:
      case FieldKind::List: {
        auto fitted = appearance::field_appearance_fit(document, field, *widget, field.values, true);
        undrawn = fitted.missing;
        ap = stream_ref(document, std::move(fitted.stream));
        break;
      }
    }
    Dict merged = values::merged_appearance(document, widget->object, *ap.as_dict());
    // A copy of the object is changed and stored under the same number and generation, so that
    // references to the widget from the page and the field stay valid.
    Object changed = *document.get(widget->object);
    Dict* dict = changed.dict_or_stream_dict_mut();
    if (!dict) return std::unexpected(FormError::cos(CosError::not_dictionary(widget->object)));
    dict->set("AP", Object(std::move(merged)));
    // Called for an empty `undrawn` too, so the mark follows the result of this redraw and not of
    // an earlier one.
    quarn_fonts::set_undrawn_mark(*dict, undrawn);
    if (auto stored = document.set_existing(widget->object.num, widget->object.generation, std::move(changed));
        !stored) {
      return std::unexpected(FormError::cos(stored.error()));
    }
    any_undrawn = any_undrawn || undrawn.has_value();
  }
  // Asked once after the loop, however many widgets had a character that couldn't be drawn.
  if (any_undrawn) return values::ask_viewers_to_redraw(document);
  return {};
}

std::expected<void, FormError> redraw_field(Document& document, std::string_view name) {
  return redraw_widgets(document, name, std::nullopt);
}

// Wraps the image in a form of its own size, points /MK /I of the field's widgets at that one form
// and redraws them. The form is needed because icon_placement takes the proportions from a /BBox.
std::expected<void, FormError> set_button_icon(Document& document, std::string_view name, ObjRef image,
                                               std::uint32_t width, std::uint32_t height) {
  std::expected<void, FormError> failure;
  auto field = find_field(document, name, failure);
  if (!field) return failure;
  if (field->kind != FieldKind::PushButton) {
    return std::unexpected(FormError::invalid(fmt::format("{} is not a button or image field", name)));
  }
  // A side of zero would give an empty box, which icon_placement refuses, so it counts as 1.
  const double w = width == 0 ? 1 : width;
  const double h = height == 0 ? 1 : height;
  Dict images;
  images.set("Im0", Object(image));
  Dict resources;
  resources.set("XObject", Object(std::move(images)));
  // An image XObject fills the unit square, so the matrix stretches it to w by h.
  const std::string content = "q " + quarn_forms::detail::plain_decimal(w) + " 0 0 " +
                              quarn_forms::detail::plain_decimal(h) + " 0 0 cm /Im0 Do Q";
  const ObjRef icon = document.add(Object(form_stream(FormBox{w, h, std::nullopt}, content, std::move(resources))));

  for (const Widget& widget : field->widgets) {
    Object changed = *document.get(widget.object);
    Dict* dict = changed.dict_or_stream_dict_mut();
    if (!dict) return std::unexpected(FormError::cos(CosError::not_dictionary(widget.object)));
    // Written back as a direct entry of the widget, the only place where frame_only looks for /MK.
    Dict mk = detail::mk_of(document, *dict).value_or(Dict());
    mk.set("I", Object(icon));
    // /TP 1 shows the icon without a caption; a widget that already has a /TP keeps its own
    // arrangement.
    if (!mk.contains("TP")) mk.set("TP", Object(1));
    dict->set("MK", Object(std::move(mk)));
    if (auto stored = document.set_existing(widget.object.num, widget.object.generation, std::move(changed));
        !stored) {
      return std::unexpected(FormError::cos(stored.error()));
    }
  }
  return redraw_widgets(document, name, std::nullopt);
}

}  // namespace quarn_forms::author::look
