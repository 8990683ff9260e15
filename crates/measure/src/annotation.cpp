/*
 * Stores measurements as PDF comment annotations and gets them back out. `add` checks the points,
 * works out the reading, lets the annotation creator make a plain line, polyline or polygon, then
 * adds the intent, scale and label keys and has the shape drawn again. `list` goes the other way:
 * it walks the /Annots arrays, picks entries by their /IT name and has `read_measurement` compute
 * the value anew from the stored points and scale. `csv` turns such a listing into text. Page and
 * annotation positions count from zero except in the CSV.
 */
#include "quarn_measure/annotation.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

#include "quarn_annot/annot.hpp"
#include "quarn_annot/create.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_model/page_tree.hpp"
#include "text.hpp"

namespace quarn_measure {

namespace private_keys = quarn_cos::private_keys;

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;

namespace {

// Must stay the inverse of `kind_of_intent`: an intent written by `add` that is not matched there
// would make `list` pass over the measurement.
std::string_view intent_of(MeasureKind kind) {
  switch (kind) {
    case MeasureKind::Distance:
      return "LineDimension";
    case MeasureKind::Perimeter:
      return "PolyLineDimension";
    case MeasureKind::Area:
      return "PolygonDimension";
  }
  return "LineDimension";
}

// An unknown intent gives none, which is how `list` tells ordinary comments from measurements.
std::optional<MeasureKind> kind_of_intent(std::string_view intent) {
  if (intent == "LineDimension") return MeasureKind::Distance;
  if (intent == "PolyLineDimension") return MeasureKind::Perimeter;
  if (intent == "PolygonDimension") return MeasureKind::Area;
  return std::nullopt;
}

// The comment the annotation creator makes before the measurement keys are
// added: a line from the first to the last point, or a polyline or polygon
// through all of them. The distance's arrow heads are given to the creator
// so that its rectangle already has room for them.
quarn_annot::types::NewAnnotation comment_of(const NewMeasurement& m, const Reading& r) {
  namespace types = quarn_annot::types;
  using types::LineEnding;
  types::NewAnnotation a;
  a.page = m.page;
  // A perimeter is an open path with no inside, so a fill set in its style is dropped.
  a.style.fill = m.kind == MeasureKind::Perimeter ? std::nullopt : m.style.fill;
  a.style.border_color = m.style.border_color;
  a.style.fill_opacity = m.style.fill_opacity;
  a.style.text_opacity = m.style.text_opacity;
  a.style.color = m.style.color;
  a.style.opacity = m.style.opacity;
  a.style.width = m.style.width;
  // The comment's text is the computed value, such as "12.50 m". The user's own label is kept
  // apart, under a private key that `add` sets later.
  a.contents = r.label;
  a.author = m.author;
  switch (m.kind) {
    case MeasureKind::Distance:
      a.shape.value =
          types::Shape::Line{LineEnding::OpenArrow, LineEnding::OpenArrow, m.points.front(), m.points.back()};
      break;
    case MeasureKind::Perimeter:
      a.shape.value = types::Shape::PolyLine{LineEnding::None, LineEnding::None, m.points};
      break;
    case MeasureKind::Area:
      a.shape.value = types::Shape::Polygon{false, m.points};
      break;
  }
  return a;
}

// Exactly four numbers, or none.
std::optional<std::array<double, 4>> four_numbers(const Document& document, const Object* value) {
  if (!value) return std::nullopt;
  const auto held = document.resolve(*value);
  const Array* array = held->as_array();
  if (!array || array->size() != 4) return std::nullopt;
  std::array<double, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto n = document.resolve((*array)[i])->as_f64();
    if (!n) return std::nullopt;
    out[i] = *n;
  }
  return out;
}

// Whether a CSV cell would be taken for a formula by a spreadsheet.
bool needs_guard(std::string_view cell) {
  if (cell.empty()) return false;
  // Tested before the loops because they skip tabs and carriage returns as white space: "\tabc"
  // needs the guard although its first visible character is harmless.
  if (cell[0] == '\t' || cell[0] == '\r') return true;
  // Decoding lets white space of several bytes be skipped as one character, so a no-break space
  // followed by "=1" is still recognised as a formula.
  if (const auto chars = detail::scalars(cell)) {
    for (char32_t c : *chars) {
      if (detail::is_white_space(c)) continue;
      return c == '=' || c == '+' || c == '-' || c == '@';
    }
    return false;
  }
  // The cell is not valid UTF-8, so it is judged byte by byte. The cast to unsigned char keeps
  // bytes above 0x7F from turning into huge character values where char is signed.
  for (char c : cell) {
    if (detail::is_white_space(static_cast<unsigned char>(c))) continue;
    return c == '=' || c == '+' || c == '-' || c == '@';
  }
  return false;
}

// Appends one quoted CSV field, doubling the quotes inside it. The guarding apostrophe goes inside
// the quotes, so =A1 is written as "'=A1" and a spreadsheet takes it for text.
void quoted(std::string& out, std::string_view cell) {
  out += '"';
  if (needs_guard(cell)) out += '\'';
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The comparison is made before the addition because `UINT64_MAX - b` cannot wrap, while `a + b`
// can.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

// Returns the new annotation's position in the page's /Annots. The checks that need nothing but
// the measurement and its scale come before the first write to the document.
std::expected<std::size_t, MeasureError> add(Document& document, const NewMeasurement& m, const Meta& meta) {
  if (auto ok = validate_geometry(m.kind, m.points); !ok) return std::unexpected(ok.error());
  auto r = reading(m.kind, m.points, m.scale);
  if (!r) return std::unexpected(r.error());
  // The geometry check lets through points in a row: (0,0), (1,0), (2,0) is accepted as an area
  // outline but encloses nothing. Its value of 0 is refused here.
  if (!(r->value > 0)) return std::unexpected(invalid("measurement must have a positive length or area"));
  if (m.label.size() > kMaxLabelBytes || m.author.size() > kMaxLabelBytes)
    return std::unexpected(invalid("measurement label and author must be at most 512 bytes"));
  // Made before anything is written, so a scale that cannot be stored
  // leaves the document as it was.
  auto measure = m.scale.dictionary();
  if (!measure) return std::unexpected(measure.error());

  auto index = quarn_annot::create::add_annotation(document, comment_of(m, *r),
                                                   quarn_annot::types::Meta{meta.name, meta.date});
  if (!index) return std::unexpected(MeasureError::annot(std::move(index.error())));
  // The creator returns just an index, so the annotation is looked up again for its dictionary and
  // object number. The dictionary is a copy: the edits below reach the document with
  // `set_existing`.
  auto made = annot(document, m.page, *index);
  if (!made) return std::unexpected(made.error());

  // What makes the comment a measurement.
  Dict& d = made->dict;
  d.set("IT", Object::name(intent_of(m.kind)));
  d.set("Measure", Object(std::move(*measure)));
  d.set("Subj", Object(PdfString::text(kind_text(m.kind))));
  // `read_measurement` reads the label back but not the value, which it computes again.
  d.set(std::string(private_keys::kMeasureLabel), Object(PdfString::text(m.label)));
  d.set(std::string(private_keys::kMeasureValue), Object(PdfString::text(r->label)));
  // These keys belong to line annotations: they ask a viewer to show the comment's text as a
  // caption above the line.
  if (m.kind == MeasureKind::Distance) {
    d.set("LE", Object(Array{Object::name("OpenArrow"), Object::name("OpenArrow")}));
    d.set("Cap", Object(true));
    d.set("CP", Object::name("Top"));
  }
  // Room for the value text drawn above the shape.
  if (const auto rr = four_numbers(document, d.get("Rect"))) {
    // The text width is estimated at 6 units per byte of the label and at least 40. With "12.50
    // m", 7 bytes, w is 42; a rectangle from x = 100 to 110 has its centre at 105 and grows to 84
    // to 126. The min and max below mean that a wider shape is never cut down, and the top edge
    // rises by 16.
    const double w = std::max(6.0 * static_cast<double>(r->label.size()), 40.0);
    const double c = ((*rr)[0] + (*rr)[2]) / 2;
    d.set("Rect",
          nums(std::min((*rr)[0], c - w / 2), (*rr)[1], std::max((*rr)[2], c + w / 2), (*rr)[3] + 16));
  }
  const ObjRef ref = made->id;
  // The object is replaced under its own number and generation, so the reference in /Annots still
  // leads to it. This has to come before `set_appearance`, which finds the annotation by that
  // number and must see the new keys.
  if (auto ok = document.set_existing(ref.num, ref.generation, Object(std::move(d))); !ok)
    return std::unexpected(invalid(ok.error().message()));
  // The creator drew the bare shape; the value text needs a fresh drawing.
  if (auto drawn = quarn_annot::draw::set_appearance(document, ref.num, ref.generation); !drawn)
    return std::unexpected(MeasureError::annot(std::move(drawn.error())));
  return *index;
}

// `index` counts entries of any kind in /Annots, not just measurements, and is the same index that
// `list` reports.
std::expected<AnnotRef, MeasureError> annot(const Document& document, std::size_t page_index,
                                            std::size_t index) {
  auto p = page(document, page_index);
  if (!p) return std::unexpected(p.error());
  const Object* annots = p->dict.get("Annots");
  if (!annots) return std::unexpected(invalid("page has no annotations"));
  const auto value = document.resolve(*annots);
  const Array* array = value->as_array();
  if (!array || index >= array->size())
    return std::unexpected(invalid("measurement annotation does not exist"));
  // An annotation written directly into the array has no object number under which a changed
  // version could be stored. `list` does read such entries.
  const auto ref = (*array)[index].as_ref();
  if (!ref) return std::unexpected(invalid("inline measurement annotations cannot be edited yet"));
  const auto object = document.get(*ref);
  const Dict* dict = object->dict_or_stream_dict();
  if (!dict) return std::unexpected(invalid("invalid annotation dictionary"));
  return AnnotRef{*dict, *ref};
}

// `kind` comes from the annotation's /IT name. The value and its label are not taken from the file
// but follow from the points and the scale, so they always agree with each other.
std::expected<Measurement, MeasureError> read_measurement(const Document& document, const Dict& dict,
                                                          MeasureKind kind, std::size_t page_index,
                                                          std::size_t index) {
  const Object* measure = dict.get("Measure");
  if (!measure) return std::unexpected(invalid("measurement has no scale"));
  auto scale = Scale::read(document, *measure);
  if (!scale) return std::unexpected(scale.error());
  // A line keeps its two ends in /L and the other shapes use /Vertices. Both are flat lists x0 y0
  // x1 y1, so one loop reads either.
  const Object* vertices = dict.get(kind == MeasureKind::Distance ? "L" : "Vertices");
  if (!vertices) return std::unexpected(invalid("measurement has no vertices"));
  const auto value = document.resolve(*vertices);
  const Array* array = value->as_array();
  if (!array) return std::unexpected(invalid("invalid measurement vertices"));
  // An even count is what allows the loop to read element i + 1, and the upper limit is applied
  // before memory is reserved for the points.
  if (array->size() % 2 != 0 || array->size() > 2 * kMaxVertices)
    return std::unexpected(invalid("invalid measurement vertex count"));
  Measurement m;
  m.points.reserve(array->size() / 2);
  for (std::size_t i = 0; i < array->size(); i += 2) {
    const auto x = document.resolve((*array)[i])->as_f64();
    const auto y = document.resolve((*array)[i + 1])->as_f64();
    if (!x || !y) return std::unexpected(invalid("invalid vertex"));
    m.points.push_back({*x, *y});
  }
  // The annotation may come from another program, so it has to pass the same check as in `add`; a
  // crossing outline, for example, ends up among the unsupported entries of `list`.
  if (auto ok = validate_geometry(kind, m.points); !ok) return std::unexpected(ok.error());
  auto r = reading(kind, m.points, *scale);
  if (!r) return std::unexpected(r.error());
  m.page = page_index;
  m.index = index;
  m.id = text(dict, "NM");
  m.author = text(dict, "T");
  m.label = text(dict, private_keys::kMeasureLabel);
  m.scale = std::move(*scale);
  m.reading = std::move(*r);
  return m;
}

// Reaching either bound, entries looked at or bytes collected, returns what was found so far with
// `truncated` set.
Listing list(const Document& document) {
  Listing out;
  std::unordered_set<ObjRef> seen;
  std::size_t entries = 0;
  std::uint64_t total = 0;
  const auto pages = quarn_model::pages(document);
  for (std::size_t page_index = 0; page_index < pages.size(); ++page_index) {
    const Object* annots = pages[page_index].dict.get("Annots");
    if (!annots) continue;
    const auto value = document.resolve(*annots);
    const Array* array = value->as_array();
    if (!array) continue;
    for (std::size_t index = 0; index < array->size(); ++index) {
      // Counted before any filtering, so ordinary comments and repeated references use up the
      // bound too: it limits the work done, not the number of results.
      if (++entries > kMaxListedEntries) {
        out.truncated = true;
        return out;
      }
      const Object& entry = (*array)[index];
      if (const auto ref = entry.as_ref()) {
        // An annotation referenced twice, on one page or on several, is reported once, at the
        // place where it was met first.
        if (!seen.insert(*ref).second) continue;
      }
      const auto object = document.resolve(entry);
      const Dict* dict = object->dict_or_stream_dict();
      if (!dict) continue;
      const auto intent = dict->name("IT");
      const auto kind = intent ? kind_of_intent(*intent) : std::nullopt;
      if (!kind) continue;
      auto m = read_measurement(document, *dict, *kind, page_index, index);
      if (!m) {
        // The intent says it is a measurement, so the reason it cannot be read is reported with
        // its position instead of the entry being dropped.
        out.unsupported.push_back({page_index, index, m.error().message()});
        continue;
      }
      // An estimate of the memory held: 16 bytes per point for two doubles, plus the text. Two
      // points and 30 bytes of text count as 62.
      std::uint64_t size = 16 * static_cast<std::uint64_t>(m->points.size());
      for (const std::string* s :
           {&m->id, &m->author, &m->label, &m->scale.unit, &m->scale.area_unit, &m->scale.ratio})
        size = add_sat(size, s->size());
      total = add_sat(total, size);
      // The measurement that passes the limit is itself left out.
      if (total > kMaxListingBytes) {
        out.truncated = true;
        return out;
      }
      out.measurements.push_back(std::move(*m));
    }
  }
  return out;
}

// Page and index are written counting from one, so page 0, index 2 starts a row with "1,3".
std::string csv(const std::vector<Measurement>& measurements) {
  std::string out = "Page,Index,Type,Value,Unit,Label,Author,Scale\r\n";
  for (const Measurement& m : measurements) {
    out += std::to_string(add_sat(m.page, 1));
    out += ',';
    out += std::to_string(add_sat(m.index, 1));
    out += ',';
    out += kind_text(m.reading.kind);
    out += ',';
    // The full value, not the one rounded for the label. It has a decimal point and no separators,
    // so it needs no quotes.
    out += shortest_decimal(m.reading.value);
    out += ',';
    quoted(out, m.reading.unit);
    out += ',';
    quoted(out, m.label);
    out += ',';
    quoted(out, m.author);
    out += ',';
    quoted(out, m.scale.ratio);
    out += "\r\n";
  }
  return out;
}

}  // namespace quarn_measure
