// The backdrop scan over a page whose content is arbitrary bytes, with
// resources that name opaque and masked images, a form, and graphics states
// for every opacity flag the walk reads. The first byte chooses the page's
// layout; the rest is cut at NUL bytes into at most four content streams.
//
// A white fill that is found must point at a fill operator inside one of
// the page's own streams, and scanning that stream again with its own bytes
// given as the override must find the same fill.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/backdrop.hpp"
#include "quarn_edit/place.hpp"

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;

constexpr std::uint8_t kShiftedCrop = 1;      // a crop box inside the media box
constexpr std::uint8_t kBackgroundFirst = 2;  // a tagged background unit before the page's streams
constexpr std::uint8_t kTwice = 4;            // the first own stream listed twice
constexpr std::uint8_t kFlate = 8;            // streams stored compressed
constexpr std::uint8_t kInherited = 16;       // resources on the page tree, not the page
constexpr std::uint8_t kSwitchedOff = 32;     // the last stream carries a backdrop record
constexpr std::uint8_t kSingle = 64;          // /Contents is one reference, not an array

Array numbers(std::initializer_list<double> values) {
  Array out;
  for (double v : values) out.emplace_back(v);
  return out;
}

Stream stream_of(std::string_view data, Dict dict, bool flate) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
  if (flate) return Stream::flate(std::move(dict), std::span(p, data.size()));
  return Stream::from_raw(std::move(dict), quarn_cos::Buffer(p, p + data.size()));
}

Dict image(std::string_view extra_key, Object extra_value) {
  Dict d;
  d.set("Type", Object::name("XObject"));
  d.set("Subtype", Object::name("Image"));
  d.set("Width", Object(1));
  d.set("Height", Object(1));
  d.set("BitsPerComponent", Object(8));
  d.set("ColorSpace", Object::name("DeviceGray"));
  if (!extra_key.empty()) d.set(std::string(extra_key), std::move(extra_value));
  return d;
}

Dict state(std::string_view key, Object value) {
  Dict d;
  d.set("Type", Object::name("ExtGState"));
  d.set(std::string(key), std::move(value));
  return d;
}

Dict resources(Document& doc, std::string_view content) {
  Dict xobjects;
  const std::string pixel(1, '\xff');
  xobjects.set("Im", Object(doc.add(Object(stream_of(pixel, image("", Object()), false)))));
  const ObjRef mask = doc.add(Object(stream_of(pixel, image("", Object()), false)));
  xobjects.set("Sm", Object(doc.add(Object(stream_of(pixel, image("SMask", Object(mask)), false)))));
  xobjects.set("Mk", Object(doc.add(Object(stream_of(pixel, image("ImageMask", Object(true)), false)))));
  xobjects.set("Ck",
               Object(doc.add(Object(stream_of(pixel, image("Mask", Object(numbers({0, 0}))), false)))));
  Dict form;
  form.set("Type", Object::name("XObject"));
  form.set("Subtype", Object::name("Form"));
  form.set("BBox", Object(numbers({0, 0, 612, 792})));
  xobjects.set("Fm", Object(doc.add(Object(stream_of(content.substr(0, 4096), std::move(form), false)))));
  xobjects.set("Nd", Object(doc.add(Object(numbers({1})))));

  Dict states;
  states.set("Op", Object(state("ca", Object(1.0))));
  states.set("Half", Object(state("ca", Object(0.5))));
  states.set("Ref", Object(state("ca", Object(doc.add(Object(0.25))))));
  states.set("Str", Object(state("ca", Object::string("1"))));
  states.set("None", Object(state("SMask", Object::name("None"))));
  states.set("Sm", Object(state("SMask", Object(Dict{}))));
  states.set("Mul", Object(state("BM", Object::name("Multiply"))));
  states.set("Cmp", Object(state("BM", Object::name("Compatible"))));
  states.set("Tr", Object(state("TR", Object::name("Identity"))));
  states.set("Tf", Object(state("TR", Object(Dict{}))));
  states.set("T2", Object(state("TR2", Object::name("Default"))));
  states.set("Loop", Object(doc.add(Object(ObjRef{9999, 0}))));

  Dict r;
  r.set("XObject", Object(std::move(xobjects)));
  r.set("ExtGState", Object(doc.add(Object(std::move(states)))));
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (128u << 10)) return 0;
  namespace backdrop = quarn_edit::backdrop;
  const std::uint8_t flags = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; pieces.size() < 4;) {
    const std::size_t nul = rest.find('\0', at);
    if (nul == std::string_view::npos || pieces.size() == 3) {
      pieces.push_back(rest.substr(at));
      break;
    }
    pieces.push_back(rest.substr(at, nul - at));
    at = nul + 1;
  }

  Document doc = Document::new_empty();
  Array list;
  if (flags & kBackgroundFirst)
    list.push_back(Object(doc.add(Object(stream_of(
        "q 1 0 0 rg 0 0 612 792 re f Q", quarn_edit::place::tagged("Background"), flags & kFlate)))));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    Dict dict;
    if ((flags & kSwitchedOff) && i + 1 == pieces.size()) dict.set("TQBackdrop", Object(Dict{}));
    list.push_back(Object(doc.add(Object(stream_of(pieces[i], std::move(dict), flags & kFlate)))));
  }
  if (flags & kTwice) list.push_back(list[(flags & kBackgroundFirst) ? 1 : 0]);
  const std::size_t entries = list.size();

  Dict page;
  page.set("Type", Object::name("Page"));
  page.set("Parent", Object(ObjRef{1, 0}));
  page.set("MediaBox", Object(numbers({0, 0, 612, 792})));
  if (flags & kShiftedCrop) page.set("CropBox", Object(numbers({36, 36, 576, 756})));
  Dict shared = resources(doc, rest);
  if (!(flags & kInherited)) page.set("Resources", Object(shared));
  if ((flags & kSingle) && list.size() == 1)
    page.set("Contents", list[0]);
  else
    page.set("Contents", Object(std::move(list)));
  const ObjRef page_ref = doc.add(Object(std::move(page)));
  Dict pages;
  pages.set("Type", Object::name("Pages"));
  pages.set("Kids", Object(Array{Object(page_ref)}));
  pages.set("Count", Object(1));
  if (flags & kInherited) pages.set("Resources", Object(std::move(shared)));
  doc.set(1, 0, Object(std::move(pages)));

  const auto codes = backdrop::page_backdrops(doc, {0, 1, 0});
  if (codes.size() != 3 || codes[1] != backdrop::kNone || codes[0] != codes[2] || codes[0] > backdrop::kNone)
    __builtin_trap();
  (void)backdrop::backdrops_left_off(doc);

  const auto found = backdrop::scan(doc, 0);
  if (found.has_value() != (codes[0] != backdrop::kNone)) __builtin_trap();
  if (!found || found->image) return 0;
  if (!found->found) __builtin_trap();
  const backdrop::Found& fill = *found->found;
  const std::string_view op = std::string_view(fill.joined).substr(fill.start, fill.end - fill.start);
  if (fill.start >= fill.end || fill.end > fill.joined.size() ||
      !(op.ends_with("f") || op.ends_with("F") || op.ends_with("f*")))
    __builtin_trap();
  const auto where = fill.place();
  if (!where || where->first >= fill.streams.size() || fill.streams.size() > entries) __builtin_trap();
  // The fill's bytes are where place() says, in that stream's own data.
  const ObjRef holder = fill.streams[where->first].second;
  auto object = doc.get(holder);
  const Stream* stream = object->as_stream();
  if (!stream) __builtin_trap();
  auto decoded = stream->decoded();
  if (!decoded || where->second + op.size() > decoded->size() ||
      std::string_view(reinterpret_cast<const char*>(decoded->data()) + where->second, op.size()) != op)
    __builtin_trap();
  const auto again = backdrop::scan(doc, 0, std::pair(holder, std::span<const std::uint8_t>(*decoded)));
  if (!again || again->image || !again->found || again->found->start != fill.start) __builtin_trap();
  return 0;
}
