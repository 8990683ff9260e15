#include "quarn_edit/backdrop.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/held.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_edit::backdrop {

using quarn_content::Matrix;
using quarn_content::Op;
using quarn_content::Rect;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

namespace {

// A scan reads little so that many pages can be checked at once.
constexpr std::uint64_t kMaxBytes = 65536;
constexpr std::size_t kMaxContents = 4096;
constexpr std::size_t kMaxOperators = 4096;
constexpr std::size_t kMaxSaved = 64;
constexpr double kWhite = 0.98;
constexpr double kNoInk = 1 - 0.98;  // 0.020000000000000018

bool is_number(const Object& o) {
  return o.kind() == Object::Kind::Integer || o.kind() == Object::Kind::Real;
}

bool axis_aligned(const Matrix& m) {
  return (std::fabs(m.b) < 1e-9 && std::fabs(m.c) < 1e-9) || (std::fabs(m.a) < 1e-9 && std::fabs(m.d) < 1e-9);
}

bool finite(const Rect& r) {
  return std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[3]);
}

// Whether the box reaches every side of the crop box to within one unit.
bool reaches(const Rect& box, const Rect& crop) {
  return box[0] - 1 <= crop[0] && box[1] - 1 <= crop[1] && crop[2] <= box[2] + 1 && crop[3] <= box[3] + 1;
}

// The numbers among the operands; other kinds are passed over.
std::vector<double> numbers(const Op& op) {
  std::vector<double> out;
  for (const auto& o : op.operands)
    if (is_number(o)) out.push_back(*o.as_f64());
  return out;
}

bool all_at_least(const std::vector<double>& v, double floor) {
  return std::all_of(v.begin(), v.end(), [floor](double x) { return x >= floor; });
}

bool all_at_most(const std::vector<double>& v, double ceiling) {
  return std::all_of(v.begin(), v.end(), [ceiling](double x) { return x <= ceiling; });
}

bool flag_true(const Dict& dict, std::string_view key) {
  const Object* v = dict.get(key);
  return v && v->as_bool() == true;
}

struct Walk {
  WalkState state;
  std::vector<WalkState> saved;
  std::vector<Rect> path;
  bool usable = true;
  bool pending = false;
};

enum class Outcome { Go, Stop, Fill, Image };

Outcome step(const quarn_cos::document::Document& document, const Dict& resources, const Rect& crop,
             const Op& op, Walk& w) {
  const std::string& n = op.name;
  WalkState& s = w.state;
  if (n == "\"" || n == "'" || n == "Tj" || n == "TJ" || n == "S" || n == "s" || n == "B" || n == "B*" ||
      n == "b" || n == "b*" || n == "sh" || n == "d0" || n == "d1" || n == "EI")
    return Outcome::Stop;
  if (n == "q") {
    if (w.saved.size() >= kMaxSaved) return Outcome::Stop;
    w.saved.push_back(s);
  } else if (n == "Q") {
    if (w.saved.empty()) return Outcome::Stop;
    s = w.saved.back();
    w.saved.pop_back();
  } else if (n == "cm") {
    auto v = op.nums(6);
    if (!v || !std::all_of(v->begin(), v->end(), [](double x) { return std::isfinite(x); }))
      return Outcome::Stop;
    s.ctm = Matrix{(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]}.then(s.ctm);
  } else if (n == "gs") {
    auto name = op.operands.empty() ? std::nullopt : op.operands.front().as_name();
    if (!name) return Outcome::Stop;
    auto gs = sub(document, resources, "ExtGState", *name);
    const Dict* dict = gs ? gs->dict_or_stream_dict() : nullptr;
    if (!dict) return Outcome::Stop;
    if (const Object* ca = dict->get("ca")) {
      auto v = document.resolve(*ca);
      if (!is_number(*v)) return Outcome::Stop;
      s.alpha = *v->as_f64() >= 0.999;
    }
    if (const Object* m = dict->get("SMask")) s.no_smask = document.resolve(*m)->as_name() == "None";
    if (const Object* bm = dict->get("BM")) {
      // The name is copied: the resolved object goes at the end of the line.
      std::string v(document.resolve(*bm)->as_name().value_or(""));
      s.blend = v == "Normal" || v == "Compatible";
    }
    if (const Object* tr2 = dict->get("TR2")) {
      std::string v(document.resolve(*tr2)->as_name().value_or(""));
      s.transfer = v == "Default" || v == "Identity";
    } else if (const Object* tr = dict->get("TR")) {
      s.transfer = document.resolve(*tr)->as_name() == "Identity";
    }
  } else if (n == "cs") {
    auto name = op.operands.empty() ? std::nullopt : op.operands.front().as_name();
    if (!name) return Outcome::Stop;
    s.components = *name == "DeviceGray" ? 1 : *name == "DeviceRGB" ? 3 : *name == "DeviceCMYK" ? 4 : 0;
    s.white = false;
  } else if (n == "g" || n == "rg" || n == "k") {
    std::size_t want = n == "g" ? 1 : n == "rg" ? 3 : 4;
    s.components = static_cast<int>(want);
    auto v = numbers(op);
    bool exact = v.size() == want && op.operands.size() == want;
    s.white = exact && (want == 4 ? all_at_most(v, kNoInk) : all_at_least(v, kWhite));
  } else if (n == "sc" || n == "scn") {
    auto v = numbers(op);
    bool count = s.components > 0 && v.size() == static_cast<std::size_t>(s.components);
    if (!count)
      s.white = false;
    else if (s.components == 1 || s.components == 3)
      s.white = all_at_least(v, kWhite);
    else if (s.components == 4)
      s.white = all_at_most(v, kNoInk);
    else
      s.white = false;
  } else if (n == "re") {
    auto v = op.nums(4);
    if (!v) return Outcome::Stop;
    double x = (*v)[0], y = (*v)[1], wd = (*v)[2], h = (*v)[3];
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(wd) || !std::isfinite(h)) {
      w.usable = false;
    } else if (axis_aligned(s.ctm) && w.usable) {
      Rect box{std::min(x, x + wd), std::min(y, y + h), std::max(x, x + wd), std::max(y, y + h)};
      w.path.push_back(s.ctm.bbox(box));
    } else {
      w.usable = false;
    }
  } else if (n == "m" || n == "l" || n == "c" || n == "v" || n == "y" || n == "h") {
    w.usable = false;
  } else if (n == "W" || n == "W*") {
    w.pending = true;
  } else if (n == "n") {
    if (w.pending) {
      if (w.usable && w.path.size() == 1 && s.clip) {
        const Rect& a = *s.clip;
        const Rect& b = w.path.front();
        Rect r{std::max(a[0], b[0]), std::max(a[1], b[1]), std::min(a[2], b[2]), std::min(a[3], b[3])};
        s.clip = finite(r) && r[0] < r[2] && r[1] < r[3] ? r : Rect{0, 0, 0, 0};
      } else {
        s.clip.reset();
      }
    }
    w.path.clear();
    w.usable = true;
    w.pending = false;
  } else if (n == "f" || n == "F" || n == "f*") {
    if (!w.usable || w.path.size() != 1 || !s.clip || w.pending) return Outcome::Stop;
    auto covered = images::intersection(w.path.front(), *s.clip);
    if (!covered || !reaches(*covered, crop) || !s.white || !s.alpha || !s.no_smask || !s.blend ||
        !s.transfer)
      return Outcome::Stop;
    return Outcome::Fill;
  } else if (n == "Do") {
    auto name = op.operands.empty() ? std::nullopt : op.operands.front().as_name();
    if (!name) return Outcome::Stop;
    auto xobject = sub(document, resources, "XObject", *name);
    auto stream = xobject ? xobject->as_stream() : nullptr;
    if (!stream) return Outcome::Stop;
    const Dict& d = stream->dict;
    bool opaque = !d.contains("SMask") && !d.contains("Mask") && !flag_true(d, "ImageMask") &&
                  d.name("Subtype") == "Image";
    return covers_unit_square(s, crop, opaque) ? Outcome::Image : Outcome::Stop;
  } else if (n == "BI") {
    bool opaque = true;
    if (op.inline_image) {
      const Dict& d = op.inline_image->first;
      opaque = !flag_true(d, "IM") && !flag_true(d, "ImageMask");
    }
    return covers_unit_square(s, crop, opaque) ? Outcome::Image : Outcome::Stop;
  }
  return Outcome::Go;
}

}  // namespace

std::optional<std::pair<std::size_t, std::uint64_t>> Found::place() const {
  if (ends.empty()) return std::nullopt;
  std::size_t i = static_cast<std::size_t>(
      std::count_if(ends.begin(), ends.end(), [&](std::uint64_t e) { return e <= start; }));
  i = std::min(i, ends.size() - 1);
  if (i < starts.size() && starts[i] <= start) return std::pair(i, start - starts[i]);
  return std::nullopt;
}

ObjectPtr sub(const quarn_cos::document::Document& document, const Dict& resources, std::string_view category,
              std::string_view name) {
  const auto group = quarn_cos::held::dict_entry(document, resources, category);
  if (!group) return nullptr;
  const Object* entry = group->get(name);
  if (!entry) return nullptr;
  auto resolved = document.resolve(*entry);
  if (!resolved->dict_or_stream_dict()) return nullptr;
  return resolved;
}

bool covers_unit_square(const WalkState& s, const Rect& crop, bool opaque) {
  if (!opaque || !s.alpha || !s.no_smask || !s.blend || !s.transfer) return false;
  if (!s.clip || !axis_aligned(s.ctm)) return false;
  Rect placed = s.ctm.bbox({0, 0, 1, 1});
  const Rect& c = *s.clip;
  Rect r{std::max(placed[0], c[0]), std::max(placed[1], c[1]), std::min(placed[2], c[2]),
         std::min(placed[3], c[3])};
  return finite(r) && r[0] < r[2] && r[1] < r[3] && reaches(r, crop);
}

namespace {

using Override = std::optional<std::pair<ObjRef, std::span<const std::uint8_t>>>;

std::optional<Backdrop> scan_page(const quarn_cos::document::Document& document,
                                  const quarn_model::Page* page, const Override& override) {
  auto crop_box = page->crop(document);
  Rect crop{crop_box.x0, crop_box.y0, crop_box.x1, crop_box.y1};
  const Object* contents = page->dict.get("Contents");
  if (!contents) return std::nullopt;
  std::vector<Object> entries;
  auto resolved = document.resolve(*contents);
  if (auto array = resolved->as_array()) {
    if (array->size() > kMaxContents) return std::nullopt;
    entries = *array;
  } else {
    entries.push_back(*contents);
  }
  std::vector<ObjRef> refs;
  for (const auto& e : entries) {
    auto ref = e.as_ref();
    if (!ref) return std::nullopt;
    refs.push_back(*ref);
  }

  Found found;
  std::vector<std::string> pieces;
  std::uint64_t total = 0;
  auto budget = quarn_cos::budget::DecodeBudget::new_(kMaxBytes, kMaxContents);
  for (std::size_t i = 0; i < refs.size() && total < kMaxBytes; ++i) {
    auto object = document.get(refs[i]);
    auto stream = object->as_stream();
    if (!stream || stream->dict.contains("TQMark")) continue;
    if (stream->dict.contains("F")) return std::nullopt;
    std::string bytes;
    if (override && override->first == refs[i]) {
      bytes.assign(override->second.begin(), override->second.end());
    } else {
      auto data = budget.decode_strict(*stream);
      if (!data) return std::nullopt;
      bytes.assign(data->begin(), data->end());
    }
    if (total + bytes.size() + 1 > kMaxBytes) return std::nullopt;
    found.starts.push_back(total);
    total += bytes.size() + 1;
    found.streams.emplace_back(i, refs[i]);
    pieces.push_back(std::move(bytes));
  }
  auto joined = quarn_content::Pieces::join(pieces);
  found.ends = joined.bounds;
  auto parsed = joined.parse();

  const auto held_resources = quarn_cos::held::dict_entry(document, page->dict, "Resources");
  const Dict empty;
  const Dict* resources = held_resources ? held_resources.get() : &empty;

  Walk walk;
  std::size_t limit = std::min(parsed.ops.size(), kMaxOperators);
  for (std::size_t i = 0; i < limit; ++i) {
    const Op& op = parsed.ops[i];
    switch (step(document, *resources, crop, op, walk)) {
      case Outcome::Go:
        continue;
      case Outcome::Stop:
        return std::nullopt;
      case Outcome::Image:
        return Backdrop{true, std::nullopt};
      case Outcome::Fill: {
        found.start = op.start;
        found.end = op.end;
        std::size_t at = joined.piece_of(op.start);
        if (at >= found.streams.size()) return std::nullopt;
        // A stream drawn twice can't have its fill switched off for one use.
        ObjRef holder_ref = found.streams[at].second;
        if (std::count(refs.begin(), refs.end(), holder_ref) != 1) return std::nullopt;
        found.joined = std::move(joined.bytes);
        return Backdrop{false, std::move(found)};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Backdrop> scan(const quarn_cos::document::Document& document, std::size_t index,
                             std::optional<std::pair<ObjRef, std::span<const std::uint8_t>>> override) {
  auto page = text::lines::page_dict(document, index);
  if (!page) return std::nullopt;
  return scan_page(document, &*page, override);
}

std::vector<std::uint8_t> page_backdrops(const quarn_cos::document::Document& document,
                                         const std::vector<std::size_t>& pages) {
  // The page list is read once: callers ask for many pages at a time.
  auto all = quarn_model::pages(document);
  std::vector<std::uint8_t> out;
  out.reserve(pages.size());
  for (std::size_t page : pages) {
    auto found = page < all.size() ? scan_page(document, &all[page], std::nullopt) : std::nullopt;
    out.push_back(!found ? kNone : found->image ? kImage : kWhiteFill);
  }
  return out;
}

std::vector<std::size_t> backdrops_left_off(const quarn_cos::document::Document& document) {
  std::vector<std::size_t> out;
  auto pages = quarn_model::pages(document);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Object* contents = pages[i].dict.get("Contents");
    if (!contents) continue;
    std::vector<Object> entries;
    auto resolved = document.resolve(*contents);
    if (auto array = resolved->as_array())
      entries = *array;
    else
      entries.push_back(*contents);
    bool kept_off = false, background = false;
    for (const auto& entry : entries) {
      auto object = document.resolve(entry);
      const Dict* dict = object->dict_or_stream_dict();
      if (!dict) continue;
      if (dict->contains("TQBackdrop")) kept_off = true;
      if (dict->name("TQMark") == "Background") background = true;
    }
    if (kept_off && !background) out.push_back(i);
  }
  return out;
}

}  // namespace quarn_edit::backdrop
