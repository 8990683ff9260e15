/*
 * Turns an added item into the tagged dictionary its stream carries, and such a dictionary back
 * into an item. item_dict writes the tag and a nested settings dictionary, leaving out several
 * settings at their defaults; read_item fills those in again. Reading is lenient: a bad optional
 * setting falls back, while a wrong tag, kind or rectangle, or an image without its reference,
 * means there is no item. Lengths are stored in the user unit of the page at writing time and
 * rescaled on reading if the page's unit has changed since.
 */
#include "quarn_edit/added/stored.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "quarn_cos/private_keys.hpp"
#include "quarn_fonts/embedding.hpp"

namespace quarn_edit::added::stored {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Name;
using quarn_cos::object::Null;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::PdfString;
using types::AddedImage;
using types::AddedText;
using types::Align;

// Upper bound for both the page's unit and the stored one, applied in clamp_user_unit.
constexpr double kMaxUserUnit = 75000;
// 16 shifted by 20 is 16,777,216 bytes, counted after decoding; a larger font file reads as none.
constexpr std::uint64_t kFontFileLimit = 16u << 20;

Object name(std::string_view n) {
  return Object::name(n);
}

Object reals(std::span<const double> values) {
  Array out;
  for (double v : values) out.emplace_back(v);
  return Object(std::move(out));
}

// The value of a key whose value may sit behind one reference. The holder
// keeps what a reference pointed at alive.
const Object* followed(const Document& document, const Dict& dict, std::string_view key, ObjectPtr& holder) {
  // A direct value is returned as a pointer into the dictionary and leaves the holder unset, so
  // the dictionary must outlive the result too. The result is null when the key is missing or the
  // reference leads nowhere.
  const Object* value = dict.get(key);
  if (value == nullptr || !value->is_ref()) return value;
  holder = document.resolve(*value);
  return holder.get();
}

// The direct numbers of an array; other elements are skipped.
std::vector<double> numbers(const Object* value) {
  // Skipped elements shorten the result, so [1 null 3 4] gives three numbers and fails a caller's
  // check for four.
  std::vector<double> out;
  if (value == nullptr) return out;
  if (const Array* array = value->as_array())
    for (const auto& element : *array)
      if (auto v = element.as_f64()) out.push_back(*v);
  return out;
}

// Unlike followed, this doesn't look behind a reference.
std::optional<double> direct_number(const Dict& dict, std::string_view key) {
  const Object* value = dict.get(key);
  return value ? value->as_f64() : std::nullopt;
}

// A direct integer, or a real with no fractional part.
std::optional<std::int64_t> direct_whole(const Dict& dict, std::string_view key) {
  const Object* value = dict.get(key);
  return value ? value->as_int() : std::nullopt;
}

// One more than the line breaks: empty text has one line and "a\nb" has two. read_aligns keeps no
// more entries than this.
std::size_t source_lines(std::string_view text) {
  return std::ranges::count(text, '\n') + 1;
}

// The vector must hold at least four numbers; the callers check its size first.
std::array<double, 4> four(const std::vector<double>& v) {
  return {v[0], v[1], v[2], v[3]};
}

// Besides building the dictionary, this adds a font file object to the document when the text has
// a font, so each call stores another one. laid_lines counts the lines after layout, which
// wrapping can make more than the source lines.
Dict text_settings(Document& document, const AddedText& t, std::size_t laid_lines) {
  Dict d;
  d.set("Kind", name("Text"));
  d.set("Text", Object(PdfString::text(t.text)));
  d.set("Font", name(types::base_font(t.family, t.bold, t.italic)));
  d.set("Size", Object::real(t.size));
  d.set("Color", reals(t.color));
  d.set("Align", Object(static_cast<std::int64_t>(t.align)));
  // Only up to the last line whose alignment differs from the box's.
  std::size_t last = 0;
  // With a Left box and the lines unset, Right, Left, unset, last becomes 2 and the array holds
  // null and Right. Lines past it need no entry, as they follow the box.
  for (std::size_t i = 0; i < t.aligns.size(); ++i)
    if (t.aligns[i] && *t.aligns[i] != t.align) last = i + 1;
  if (last > 0) {
    Array aligns;
    for (std::size_t i = 0; i < last; ++i) {
      const auto& a = t.aligns[i];
      if (a && *a != t.align)
        aligns.emplace_back(static_cast<std::int64_t>(*a));
      else
        aligns.emplace_back(Null{});
    }
    d.set("Aligns", Object(std::move(aligns)));
  }
  // The top edge stays and the bottom is worked out from the lines, so the box's own lower edge
  // isn't kept. Three lines at size 10 take 1.2 * 10 * 3 = 36, so a top of 700 gives a bottom of
  // 664. Empty layout still counts as one line.
  double top = std::max(t.rect[1], t.rect[3]);
  double height = 1.2 * t.size * static_cast<double>(std::max<std::size_t>(laid_lines, 1));
  double rect[4] = {std::min(t.rect[0], t.rect[2]), top - height, std::max(t.rect[0], t.rect[2]), top};
  d.set("Rect", reals(rect));
  if (t.char_spacing != 0) d.set("CharSpacing", Object::real(t.char_spacing));
  if (t.font) {
    // A PDF stream can't sit inside a dictionary, so the font becomes an object of its own and the
    // settings hold its reference.
    auto stream = quarn_cos::object::Stream::flate(Dict{}, *t.font);
    d.set("FontFile", Object(document.add(Object(std::move(stream)))));
  }
  return d;
}

// Sorts the corners, so the stored rectangle runs from the lower left to the upper right whichever
// way the box was dragged out.
Dict image_settings(const AddedImage& p) {
  Dict d;
  d.set("Kind", name("Image"));
  d.set("Image", Object(p.image));
  double rect[4] = {std::min(p.rect[0], p.rect[2]), std::min(p.rect[1], p.rect[3]),
                    std::max(p.rect[0], p.rect[2]), std::max(p.rect[1], p.rect[3])};
  d.set("Rect", reals(rect));
  // Whole circles are dropped: five quarter turns store 90, and four store nothing.
  if (p.quarter_turns % 4 != 0)
    d.set("Rotate", Object(static_cast<std::int64_t>(90 * (p.quarter_turns % 4))));
  if (p.flip_h) d.set("FlipH", Object(true));
  if (p.flip_v) d.set("FlipV", Object(true));
  if (std::ranges::any_of(p.crop, [](double c) { return c != 0; })) d.set("Crop", reals(p.crop));
  return d;
}

// Brings the list to one form: no more entries than source lines, unset where a line agrees with
// the box, and no unset entries at the end. For three lines in a box aligned 0, the array [0 2
// null] reads as unset, 2.
std::vector<std::optional<Align>> read_aligns(const Document& document, const Dict& d, std::size_t lines,
                                              Align box) {
  ObjectPtr holder;
  const Object* value = followed(document, d, "Aligns", holder);
  std::vector<std::optional<Align>> out;
  const Array* array = value ? value->as_array() : nullptr;
  if (array == nullptr) return out;
  std::size_t taken = std::min(array->size(), lines);
  for (std::size_t i = 0; i < taken; ++i) {
    std::optional<Align> align;
    // Whole numbers only; a value outside 0 to 3 reads as Left.
    if (auto v = (*array)[i].as_int()) align = (*v >= 0 && *v < 4) ? static_cast<Align>(*v) : Align::Left;
    if (align == box) align.reset();
    out.push_back(align);
  }
  while (!out.empty() && !out.back()) out.pop_back();
  return out;
}

// The font file's bytes when they open as a face that can measure a space.
std::shared_ptr<const quarn_cos::Contents> read_font_file(const Document& document, const Dict& d) {
  // Only a reference counts, which is how text_settings stores the file. Each failure here gives
  // null, and the item still reads, just without its font.
  const Object* value = d.get("FontFile");
  if (value == nullptr || !value->is_ref()) return nullptr;
  ObjectPtr holder = document.resolve(*value);
  const auto* stream = holder ? holder->as_stream() : nullptr;
  if (stream == nullptr) return nullptr;
  auto bytes = stream->decoded_within(kFontFileLimit);
  if (!bytes) return nullptr;
  if (!quarn_fonts::embedding::face_text_width(*bytes, " ", 1)) return nullptr;
  return std::make_shared<const quarn_cos::Contents>(std::move(*bytes));
}

// A missing or malformed setting keeps its default and doesn't reject the item. The rectangle must
// already have four numbers.
std::optional<AddedText> read_text(const Document& document, const Dict& d, const std::vector<double>& rect) {
  AddedText t;
  t.rect = four(rect);
  ObjectPtr holder;
  if (const Object* text = followed(document, d, "Text", holder))
    if (const PdfString* s = text->as_string()) t.text = s->to_text();
  if (auto font = d.name("Font")) {
    auto style = types::font_style(*font);
    t.family = style.family;
    t.bold = style.bold;
    t.italic = style.italic;
  }
  t.size = direct_number(d, "Size").value_or(12);
  ObjectPtr color_holder;
  auto color = numbers(followed(document, d, "Color", color_holder));
  // A colour with any other number of components is ignored.
  if (color.size() == 3) t.color = {color[0], color[1], color[2]};
  // The range is checked before the cast; outside it the box keeps its default alignment.
  if (auto a = direct_whole(d, "Align"); a && *a >= 0 && *a <= 3) t.align = static_cast<Align>(*a);
  // Needs the text and the box's alignment from above: one limits the number of entries, the other
  // decides which become unset.
  t.aligns = read_aligns(document, d, source_lines(t.text), t.align);
  if (auto cs = direct_number(d, "CharSpacing"); cs && std::isfinite(*cs)) t.char_spacing = *cs;
  t.font = read_font_file(document, d);
  return t;
}

// The image reference is the one setting that can't be missing, as there would be nothing to draw.
// It is taken as it stands, without looking at its target.
std::optional<AddedImage> read_image(const Document& document, const Dict& d,
                                     const std::vector<double>& rect) {
  AddedImage p;
  const Object* image = d.get("Image");
  if (image == nullptr || !image->is_ref()) return std::nullopt;
  p.image = *image->as_ref();
  p.rect = four(rect);
  if (auto degrees = direct_whole(d, "Rotate")) {
    // The remainder keeps the sign of the degrees, hence the correction: -90 becomes 270 and three
    // turns, and 450 becomes 90 and one turn. Angles between quarters round down, so 100 is one
    // turn.
    auto r = *degrees % 360;
    if (r < 0) r += 360;
    p.quarter_turns = static_cast<std::uint8_t>(r / 90);
  }
  auto flag = [&](std::string_view key) {
    const Object* v = d.get(key);
    // A missing flag or one that isn't a boolean reads as false.
    return v && v->as_bool().value_or(false);
  };
  p.flip_h = flag("FlipH");
  p.flip_v = flag("FlipV");
  ObjectPtr holder;
  auto crop = numbers(followed(document, d, "Crop", holder));
  if (crop.size() == 4) p.crop = four(crop);
  return p;
}

}  // namespace

// The result lies between 1 and 75000 whatever the input, so read_item can divide by it: 0.5 gives
// 1, 2 stays 2 and 100000 gives 75000. A null pointer, meaning no entry, gives 1.
double clamp_user_unit(const Object* value) {
  auto v = value ? value->as_f64() : std::nullopt;
  // Only a finite unit of at least 1 was ever written; anything else is 1.
  if (!v || !std::isfinite(*v) || !(*v >= 1)) return 1;
  return std::min(*v, kMaxUserUnit);
}

// The unit must be that of the page the item is drawn on, since read_item compares it with the
// page's unit later. For text with a font this also adds an object to the document.
Dict item_dict(Document& document, const Content& content, std::size_t laid_lines, double user_unit) {
  Dict settings = std::holds_alternative<AddedText>(content)
                      ? text_settings(document, std::get<AddedText>(content), laid_lines)
                      : image_settings(std::get<AddedImage>(content));
  // Left out at 1, because a missing entry reads back as 1.
  if (user_unit != 1) settings.set("UserUnit", Object::real(user_unit));
  Dict d;
  d.set(std::string(quarn_cos::private_keys::kMark), name("Added"));
  d.set(std::string(quarn_cos::private_keys::kAdded), Object(std::move(settings)));
  return d;
}

// Checks the tag, the settings, the kind and the rectangle in turn, and gives nothing at the first
// that doesn't fit. The page's unit comes from the caller, as the stream doesn't know its page.
std::optional<Content> read_item(const Document& document, const Dict& stream_dict, double page_user_unit) {
  if (stream_dict.name(quarn_cos::private_keys::kMark) != "Added") return std::nullopt;
  ObjectPtr holder;
  const Object* value = followed(document, stream_dict, quarn_cos::private_keys::kAdded, holder);
  // Settings written as a stream's dictionary read as well as a plain one.
  const Dict* d = value ? value->dict_or_stream_dict() : nullptr;
  if (d == nullptr) return std::nullopt;
  auto kind = d->name("Kind");
  if (kind != "Text" && kind != "Image") return std::nullopt;
  ObjectPtr rect_holder;
  auto rect = numbers(followed(document, *d, "Rect", rect_holder));
  if (rect.size() != 4) return std::nullopt;

  // Stored under another user unit: view-space numbers grow or shrink with it.
  Object present(page_user_unit);
  // An item stored without a unit on a page that now has unit 2 gets 2 / 1 = 2, so size 12 reads
  // as 24. Stored under 4 and read under 2, the factor is 0.5.
  double f = clamp_user_unit(&present) / clamp_user_unit(d->get("UserUnit"));
  auto scaled = [f](std::array<double, 4> r) {
    for (double& v : r) v *= f;
    return r;
  };
  if (kind == "Text") {
    auto t = read_text(document, *d, rect);
    if (!t) return std::nullopt;
    // Box, size and spacing are lengths and scale together; colour and alignment don't depend on
    // the unit.
    if (f != 1) {
      t->rect = scaled(t->rect);
      t->size *= f;
      t->char_spacing *= f;
    }
    return Content(std::move(*t));
  }
  auto p = read_image(document, *d, rect);
  if (!p) return std::nullopt;
  // Only the rectangle is scaled; crop, turns and flips stay as stored.
  if (f != 1) p->rect = scaled(p->rect);
  return Content(*p);
}

}  // namespace quarn_edit::added::stored
