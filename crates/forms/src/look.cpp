/*
 * Reads how a field's widget looks (text colour, font, border, fill, check mark) and writes
 * changes back. Reading goes through look and check_style, which use the field's first widget and
 * fall back to defaults where entries are missing or malformed. Writing is split in two:
 * patch_widget_look changes the /MK and /BS dictionaries in the document, while patch_da and
 * da_string only build default-appearance strings for the caller to store. The small functions for
 * fonts, border styles and check marks give the names and letters used in the PDF, so readers and
 * writers have to agree on them.
 */
#include "quarn_forms/author/look.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "quarn_forms/appearance.hpp"
#include "quarn_model/colour.hpp"
#include "text.hpp"

namespace quarn_forms::author::look {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

// Sizes outside these limits are clamped when a default appearance is
// written: patching keeps what a reader accepts, a new text stays modest.
constexpr double kMaxPatchedSize = 300;
constexpr double kMaxNewSize = 100;

// A null object or one that is no dictionary becomes an empty dictionary, so callers can look up
// keys without further tests and simply find nothing.
Dict dict_of(const quarn_cos::object::ObjectPtr& o) {
  const Dict* d = o ? o->dict_or_stream_dict() : nullptr;
  return d ? *d : Dict{};
}

// Follows a reference if there is one. The result is a copy, and changing it doesn't touch the
// document.
Dict dict_under(const Document& document, const Dict& owner, std::string_view key) {
  auto entry = owner.get(key);
  return entry ? dict_of(document.resolve(*entry)) : Dict{};
}

Dict first_widget(const Document& document, const Field& field) {
  if (field.widgets.empty()) return {};
  return dict_of(document.get(field.widgets.front().object));
}

std::optional<double> number(std::string_view token) { return detail::number_token(token); }

// Owned tokens, for rewriting a default-appearance string in place.
std::vector<std::string> split(std::string_view text) {
  auto views = detail::tokens_of(text);
  return std::vector<std::string>(views.begin(), views.end());
}

std::optional<Rgb> from_numbers(const std::vector<double>& v) {
  const auto rgb = quarn_model::colour::to_rgb(v);
  if (!rgb) return std::nullopt;
  return Rgb{(*rgb)[0], (*rgb)[1], (*rgb)[2]};
}

Object rgb_array(const Rgb& c) {
  return Object(Array{Object::real(c.r), Object::real(c.g), Object::real(c.b)});
}

// Writes `part` into the widget as a direct entry. An /MK or /BS held as
// an object of its own may be shared with other widgets (copied fields
// often share one), so the change goes into the widget's own copy rather
// than into that object.
std::expected<void, FormError> store_part(Document& document, ObjRef widget, std::string_view key, Dict part) {
  auto again = document.get(widget);
  if (!again || !again->dict_or_stream_dict()) {
    return std::unexpected(FormError::cos(quarn_cos::CosError::not_dictionary(widget)));
  }
  // Copies the whole object, not just the dictionary, so the other entries are written back along
  // with the changed one.
  Object copy = *again;
  copy.dict_or_stream_dict_mut()->set(std::string(key), Object(std::move(part)));
  if (auto r = document.set_existing(widget.num, widget.generation, std::move(copy)); !r) {
    return std::unexpected(FormError::cos(r.error()));
  }
  return {};
}

}  // namespace

// Gives the font's resource name for a default appearance. font_of_name must recognise each name
// returned here, or a font written by this code would be read back as Helvetica.
std::string_view resource_name(FieldFont font) {
  switch (font) {
    case FieldFont::TimesRoman:
      return "TiRo";
    case FieldFont::Courier:
      return "Cour";
    case FieldFont::Helvetica:
      break;
  }
  return "Helv";
}

// Accepts the short resource names and the full font names. An unknown name is treated as
// Helvetica.
FieldFont font_of_name(std::string_view name) {
  if (name == "TiRo" || name == "Times-Roman") return FieldFont::TimesRoman;
  if (name == "Cour" || name == "Courier") return FieldFont::Courier;
  return FieldFont::Helvetica;
}

// The letters are the values of /S in a border dictionary. look has a matching switch, so a new
// style needs an entry in both.
std::string_view style_letter(BorderStyle style) {
  switch (style) {
    case BorderStyle::Dashed:
      return "D";
    case BorderStyle::Beveled:
      return "B";
    case BorderStyle::Inset:
      return "I";
    case BorderStyle::Underline:
      return "U";
    case BorderStyle::Solid:
      break;
  }
  return "S";
}

// The character that draws each mark in the ZapfDingbats font, as stored in the widget's /CA. The
// codes must differ from one another, because of_widget searches them backwards.
char check_char(CheckStyle style) {
  switch (style) {
    case CheckStyle::Circle:
      return 'l';
    case CheckStyle::Cross:
      return '8';
    case CheckStyle::Diamond:
      return 'u';
    case CheckStyle::Square:
      return 'n';
    case CheckStyle::Star:
      return 'H';
    case CheckStyle::Check:
      break;
  }
  return '4';
}

// Reads the mark from /MK /CA. If any step fails, a radio button counts as a circle and any other
// kind as a check mark.
CheckStyle of_widget(const Document& document, const Dict& widget, FieldKind kind) {
  const CheckStyle fallback = kind == FieldKind::Radio ? CheckStyle::Circle : CheckStyle::Check;
  auto mk_entry = widget.get("MK");
  if (!mk_entry) return fallback;
  auto mk_held = document.resolve(*mk_entry);
  const Dict* mk = mk_held->dict_or_stream_dict();
  if (!mk) return fallback;
  auto ca_entry = mk->get("CA");
  if (!ca_entry) return fallback;
  auto ca_held = document.resolve(*ca_entry);
  auto ca = ca_held->as_string();
  if (!ca) return fallback;
  auto text = ca->to_text();
  if (text.size() != 1) return fallback;
  // Reverses check_char by trying each style, so the codes are written down only once. A style
  // left out of this list would be read as the fallback.
  for (auto style : {CheckStyle::Check, CheckStyle::Circle, CheckStyle::Cross, CheckStyle::Diamond,
                     CheckStyle::Square, CheckStyle::Star}) {
    if (check_char(style) == text[0]) return style;
  }
  return fallback;
}

std::optional<Rgb> rgb_of(const Document& document, const Object* value) {
  if (!value) return std::nullopt;
  auto held = document.resolve(*value);
  auto array = held->as_array();
  if (!array) return std::nullopt;
  std::vector<double> numbers;
  for (const auto& e : *array) {
    // Entries that aren't numbers are skipped instead of failing the whole colour, so the count
    // passed on may be smaller than the array.
    if (auto d = e.as_f64()) numbers.push_back(*d);
  }
  return from_numbers(numbers);
}

Look look(const Document& document, const Field& field) {
  Look out;
  Dict widget = first_widget(document, field);
  Dict mk = dict_under(document, widget, "MK");
  Dict bs = dict_under(document, widget, "BS");
  std::string da = field.da;
  // The widget's own /DA takes precedence over the one read for the field, but only if it is a
  // string.
  if (auto own = widget.get("DA")) {
    auto held = document.resolve(*own);
    if (auto s = held->as_string()) da = s->to_text();
  }
  auto parsed = appearance::parse_da(da);
  std::vector<double> numbers;
  // Tokens that aren't numbers are passed over, so an operator among them does no harm: "1 0 0 rg"
  // yields 1, 0, 0.
  for (const auto& token : split(parsed.color)) {
    if (auto v = number(token)) numbers.push_back(*v);
  }
  // Text without a usable colour counts as black, whereas a missing border or fill colour stays
  // empty, meaning there is none.
  out.text_color = from_numbers(numbers).value_or(Rgb{0, 0, 0});
  out.border_color = rgb_of(document, mk.get("BC"));
  out.fill_color = rgb_of(document, mk.get("BG"));
  // Without a numeric /W the width keeps the default of Look; an unknown /S letter likewise keeps
  // the default style.
  if (auto w = bs.get("W")) {
    if (auto v = document.resolve(*w)->as_f64()) out.border_width = *v;
  }
  if (auto s = bs.get("S"); s && s->as_name() && s->as_name()->size() == 1) {
    switch ((*s->as_name())[0]) {
      case 'D':
        out.border_style = BorderStyle::Dashed;
        break;
      case 'B':
        out.border_style = BorderStyle::Beveled;
        break;
      case 'I':
        out.border_style = BorderStyle::Inset;
        break;
      case 'U':
        out.border_style = BorderStyle::Underline;
        break;
      default:
        break;
    }
  }
  out.font = font_of_name(parsed.font);
  return out;
}

CheckStyle check_style(const Document& document, const Field& field) {
  return of_widget(document, first_widget(document, field), field.kind);
}

// Applies the colour and border changes of `patch` to one widget. The request is checked in full
// before the first write, so refused values leave the widget unchanged. A patch without such
// changes succeeds without looking at the widget.
std::expected<void, FormError> patch_widget_look(Document& document, ObjRef widget, const LookPatch& patch) {
  const bool characteristics =
      !(std::holds_alternative<Leave>(patch.border_color) && std::holds_alternative<Leave>(patch.fill_color));
  const bool border = patch.border_width.has_value() || patch.border_style.has_value();
  if (!characteristics && !border) return {};
  // Refuses a reference whose generation doesn't match the document, before any object is fetched
  // through it.
  if (!document.reference_matches(widget.num, widget.generation)) {
    return std::unexpected(FormError::cos(quarn_cos::CosError::missing(widget.num)));
  }
  auto object = document.get(widget);
  const Dict* dict = object ? object->dict_or_stream_dict() : nullptr;
  if (!dict) return std::unexpected(FormError::invalid("the widget is not a dictionary"));
  // A PDF number is never NaN or infinite, so such values stop here.
  auto finite = [](const ColorChange& c) {
    auto rgb = std::get_if<Rgb>(&c);
    return !rgb || (std::isfinite(rgb->r) && std::isfinite(rgb->g) && std::isfinite(rgb->b));
  };
  if (!finite(patch.border_color) || !finite(patch.fill_color) ||
      (patch.border_width && !std::isfinite(*patch.border_width))) {
    return std::unexpected(FormError::invalid("colours and border widths must be finite numbers"));
  }

  // Fetches the widget anew at each call, since store_part may have replaced it in between.
  // Starting from the present entries keeps the keys the patch doesn't mention.
  auto part = [&](std::string_view key) {
    auto now = document.get(widget);
    const Dict* current = now ? now->dict_or_stream_dict() : nullptr;
    const Object* entry = current ? current->get(key) : nullptr;
    return entry ? dict_of(document.resolve(*entry)) : Dict{};
  };
  // Leave matches neither branch, so the key stays as it is. Remove deletes the key, which is
  // different from setting a colour.
  auto apply_color = [](Dict& d, std::string_view key, const ColorChange& change) {
    if (std::holds_alternative<Remove>(change))
      d.remove(key);
    else if (auto c = std::get_if<Rgb>(&change))
      d.set(std::string(key), rgb_array(*c));
  };

  if (characteristics) {
    Dict mk = part("MK");
    apply_color(mk, "BC", patch.border_color);
    apply_color(mk, "BG", patch.fill_color);
    if (auto r = store_part(document, widget, "MK", std::move(mk)); !r) return r;
  }
  if (border) {
    Dict bs = part("BS");
    if (patch.border_width) bs.set("W", Object::real(*patch.border_width));
    if (patch.border_style) {
      bs.set("S", Object::name(style_letter(*patch.border_style)));
      // A dashed border gets a plain pattern only if it has none; an existing /D is kept.
      if (*patch.border_style == BorderStyle::Dashed && !bs.contains("D")) {
        bs.set("D", Object(Array{Object(3)}));
      }
    }
    if (auto r = store_part(document, widget, "BS", std::move(bs)); !r) return r;
  }
  return {};
}

// Rewrites the font, size or text colour in a default-appearance string and leaves the other
// tokens in order. Changing the size of "/Helv 12 Tf 0 g" to 10 gives "/Helv 10 Tf 0 g". An empty
// request returns the text untouched; otherwise the tokens are joined again with single spaces.
std::string patch_da(std::string_view da, std::optional<double> size, const LookPatch& patch) {
  if (!patch.font && !size && !patch.text_color) return std::string(da);
  auto tokens = split(da);
  if (patch.font || size) {
    auto parsed = appearance::parse_da(da);
    // Tf sets font and size together, so the half that isn't being changed is taken from the
    // present string.
    std::string font = patch.font ? std::string(resource_name(*patch.font)) : parsed.font;
    double s = size.value_or(parsed.size);
    // NaN is caught first because clamp would let it through. It becomes 0, which in a form field
    // means automatic size; 400 would become 300.
    s = std::isnan(s) ? 0 : std::clamp(s, 0.0, kMaxPatchedSize);
    std::string size_text = appearance::n(s);
    bool placed = false;
    // Searches from the end, as the last Tf is the one in effect. The test comes before the
    // decrement, so i is at least 2 in the body and both operands exist.
    for (std::size_t i = tokens.size(); i-- > 2;) {
      if (tokens[i] != "Tf") continue;
      tokens[i - 2] = "/" + font;
      tokens[i - 1] = size_text;
      placed = true;
      break;
    }
    if (!placed) {
      tokens.push_back("/" + font);
      tokens.push_back(size_text);
      tokens.emplace_back("Tf");
    }
  }
  if (patch.text_color) {
    std::vector<std::string> colour{appearance::n(patch.text_color->r), appearance::n(patch.text_color->g),
                                    appearance::n(patch.text_color->b), "rg"};
    // Tells whether `count` numbers stand directly before token i. Without this check, a stray "g"
    // would cause unrelated tokens to be erased.
    auto operands = [&](std::size_t i, std::size_t count) {
      if (i < count) return false;
      for (std::size_t k = i - count; k < i; ++k) {
        if (!number(tokens[k])) return false;
      }
      return true;
    };
    bool placed = false;
    // Replaces the last complete colour operator, whichever colour space it uses. In "/Helv 12 Tf
    // 0 g" the "g" is at i = 4 with count 1, so tokens 3 and 4 go and red leaves "/Helv 12 Tf 1 0
    // 0 rg".
    for (std::size_t i = tokens.size(); i-- > 0;) {
      std::size_t count = tokens[i] == "g" ? 1 : tokens[i] == "rg" ? 3 : tokens[i] == "k" ? 4 : 0;
      if (count == 0 || !operands(i, count)) continue;
      tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i - count),
                   tokens.begin() + static_cast<std::ptrdiff_t>(i + 1));
      tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(i - count), colour.begin(), colour.end());
      placed = true;
      break;
    }
    // With no colour to replace, the new one is appended.
    if (!placed) tokens.insert(tokens.end(), colour.begin(), colour.end());
  }
  std::string out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (i) out += ' ';
    out += tokens[i];
  }
  return out;
}

// Gives the three numbers as text for an RGB array written directly under `key`. References are
// not followed, and arrays with another count of numbers, such as grey or CMYK, give no value.
std::optional<std::string> frame_color_text(const Dict& mk, std::string_view key) {
  const Object* value = mk.get(key);
  const Array* array = value ? value->as_array() : nullptr;
  if (!array) return std::nullopt;
  std::vector<double> numbers;
  for (const auto& e : *array)
    if (auto v = e.as_f64()) numbers.push_back(*v);
  if (numbers.size() != 3) return std::nullopt;
  return appearance::n(numbers[0]) + " " + appearance::n(numbers[1]) + " " + appearance::n(numbers[2]);
}

// Builds a complete default appearance: font, size, then colour. The size is limited to
// kMaxNewSize, so 250 is written as 100, and NaN as 0.
std::string da_string(FieldFont font, double size, Rgb color) {
  return "/" + std::string(resource_name(font)) + " " +
         appearance::n(std::isnan(size) ? 0 : std::clamp(size, 0.0, kMaxNewSize)) + " Tf " +
         appearance::n(color.r) + " " + appearance::n(color.g) + " " + appearance::n(color.b) + " rg";
}

}  // namespace quarn_forms::author::look
