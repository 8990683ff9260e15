#include "quarn_measure/annotation.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "quarn_model/page_tree.hpp"
#include "text.hpp"
#include "quarn_cos/private_keys.hpp"

namespace quarn_measure {

namespace private_keys = quarn_cos::private_keys;

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;

namespace {

// Caller-supplied annotation numbers stay below this magnitude.
constexpr double kMaxAnnotNumber = 10000000;

bool small_finite(double v) {
  return std::isfinite(v) && std::abs(v) < kMaxAnnotNumber;
}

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

std::optional<MeasureKind> kind_of_intent(std::string_view intent) {
  if (intent == "LineDimension") return MeasureKind::Distance;
  if (intent == "PolyLineDimension") return MeasureKind::Perimeter;
  if (intent == "PolygonDimension") return MeasureKind::Area;
  return std::nullopt;
}

Object colour(const std::array<double, 3>& c) {
  return Object(Array{Object::real(c[0]), Object::real(c[1]), Object::real(c[2])});
}

bool style_ok(const Style& s) {
  const auto colour_ok = [](const std::array<double, 3>& c) {
    return std::all_of(c.begin(), c.end(), [](double v) { return small_finite(v); });
  };
  if (!colour_ok(s.color) || (s.fill && !colour_ok(*s.fill)) ||
      (s.border_color && !colour_ok(*s.border_color)))
    return false;
  if (!std::isfinite(s.opacity) || !std::isfinite(s.width) || s.width < 0 || !small_finite(s.width))
    return false;
  if (s.fill_opacity && !std::isfinite(*s.fill_opacity)) return false;
  if (s.text_opacity && !std::isfinite(*s.text_opacity)) return false;
  return true;
}

// The annotation rectangle around the shape's points, its line width and, for
// a distance, the room its arrow heads take.
std::expected<std::array<double, 4>, quarn_annot::AnnotError> rect_for(MeasureKind kind,
                                                                       const std::vector<Point>& points,
                                                                       double width) {
  const auto coords_ok = std::all_of(points.begin(), points.end(),
                                     [](Point p) { return small_finite(p.x) && small_finite(p.y); });
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (coords_ok && !points.empty()) {
    x0 = x1 = points[0].x;
    y0 = y1 = points[0].y;
    for (Point p : points) {
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
  }
  double pad = std::max(width, 0.0) / 2 + 1;
  switch (kind) {
    case MeasureKind::Distance:
      if (!coords_ok || points.size() < 2 || distance(points.front(), points.back()) < 1)
        return std::unexpected(quarn_annot::AnnotError("invalid line (too short)"));
      pad += std::max(3 * width, 6.0);
      break;
    case MeasureKind::Perimeter:
      if (!coords_ok || points.size() < 2)
        return std::unexpected(quarn_annot::AnnotError("invalid connected lines (they need two points)"));
      break;
    case MeasureKind::Area:
      if (!coords_ok || points.size() < 3 || x1 - x0 < 1 || y1 - y0 < 1)
        return std::unexpected(quarn_annot::AnnotError("invalid polygon (it needs three points)"));
      break;
  }
  return std::array<double, 4>{x0 - pad, y0 - pad, x1 + pad, y1 + pad};
}

// Appends `entry` to the page's /Annots, wherever the array lives.
std::expected<void, MeasureError> append_annot(Document& document, const PageRef& page, ObjRef entry) {
  const Object* annots = page.dict.get("Annots");
  if (annots && annots->as_ref()) {
    const ObjRef ref = *annots->as_ref();
    const auto value = document.resolve(*annots);
    const Array* array = value->as_array();
    if (!array)
      return std::unexpected(
          MeasureError::annot(quarn_annot::AnnotError("the page's annotation list is not an array")));
    Array next = *array;
    next.push_back(Object(entry));
    auto ok = document.set_existing(ref.num, ref.generation, Object(std::move(next)));
    if (!ok) return std::unexpected(invalid(ok.error().message()));
    return {};
  }
  Array next;
  if (annots) {
    const Array* array = annots->as_array();
    if (!array)
      return std::unexpected(
          MeasureError::annot(quarn_annot::AnnotError("the page's annotation list is not an array")));
    next = *array;
  }
  next.push_back(Object(entry));
  auto ok = document.update_dict(page.id.num, page.id.generation,
                                 [&next](Dict& d) { d.set("Annots", Object(std::move(next))); });
  if (!ok) return std::unexpected(invalid(ok.error().message()));
  return {};
}

std::size_t annots_size(const Document& document, const PageRef& page) {
  const Object* annots = page.dict.get("Annots");
  if (!annots) return 0;
  const auto value = document.resolve(*annots);
  const Array* array = value->as_array();
  return array ? array->size() : 0;
}

// Whether a CSV cell would be taken for a formula by a spreadsheet.
bool needs_guard(std::string_view cell) {
  if (cell.empty()) return false;
  if (cell[0] == '\t' || cell[0] == '\r') return true;
  if (const auto chars = detail::scalars(cell)) {
    for (char32_t c : *chars) {
      if (detail::is_white_space(c)) continue;
      return c == '=' || c == '+' || c == '-' || c == '@';
    }
    return false;
  }
  for (char c : cell) {
    if (detail::is_white_space(static_cast<unsigned char>(c))) continue;
    return c == '=' || c == '+' || c == '-' || c == '@';
  }
  return false;
}

void quoted(std::string& out, std::string_view cell) {
  out += '"';
  if (needs_guard(cell)) out += '\'';
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

std::expected<std::size_t, MeasureError> add(Document& document, const NewMeasurement& m, const Meta& meta) {
  if (auto ok = validate_geometry(m.kind, m.points); !ok) return std::unexpected(ok.error());
  auto r = reading(m.kind, m.points, m.scale);
  if (!r) return std::unexpected(r.error());
  if (!(r->value > 0)) return std::unexpected(invalid("measurement must have a positive length or area"));
  if (m.label.size() > kMaxLabelBytes || m.author.size() > kMaxLabelBytes)
    return std::unexpected(invalid("measurement label and author must be at most 512 bytes"));

  // The annotation as the comment creator makes it.
  auto p = page(document, m.page);
  if (!p) return std::unexpected(p.error());
  if (!style_ok(m.style))
    return std::unexpected(MeasureError::annot(quarn_annot::AnnotError("invalid comment style")));
  std::vector<Point> shape = m.points;
  if (m.kind == MeasureKind::Distance) shape = {m.points.front(), m.points.back()};
  auto rect = rect_for(m.kind, shape, m.style.width);
  if (!rect) return std::unexpected(MeasureError::annot(rect.error()));
  auto measure = m.scale.dictionary();
  if (!measure) return std::unexpected(measure.error());

  Dict d;
  d.set("Type", Object::name("Annot"));
  const char* subtype = m.kind == MeasureKind::Distance    ? "Line"
                        : m.kind == MeasureKind::Perimeter ? "PolyLine"
                                                           : "Polygon";
  d.set("Subtype", Object::name(subtype));
  d.set("Rect", nums((*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]));
  d.set("Contents", Object(PdfString::text(r->label)));
  if (!m.author.empty()) d.set("T", Object(PdfString::text(m.author)));
  if (meta.date) {
    d.set("M", Object(PdfString::text(*meta.date)));
    d.set("CreationDate", Object(PdfString::text(*meta.date)));
  }
  if (!meta.name.empty()) d.set("NM", Object(PdfString::text(meta.name)));
  d.set("P", Object(p->id));
  d.set("F", Object(4));
  if (m.kind == MeasureKind::Distance) {
    d.set("L", nums(shape[0].x, shape[0].y, shape[1].x, shape[1].y));
  } else {
    Array vertices;
    vertices.reserve(shape.size() * 2);
    for (Point pt : shape) {
      vertices.push_back(Object::real(pt.x));
      vertices.push_back(Object::real(pt.y));
    }
    d.set("Vertices", Object(std::move(vertices)));
  }
  d.set("C", colour(m.style.color));
  if (m.style.fill && m.kind != MeasureKind::Perimeter) d.set("IC", colour(*m.style.fill));
  d.set("CA", Object::real(std::clamp(m.style.opacity, 0.0, 1.0)));
  Dict border;
  border.set("W", Object::real(m.style.width));
  d.set("BS", Object(std::move(border)));

  // What makes it a measurement.
  d.set("IT", Object::name(intent_of(m.kind)));
  d.set("Measure", Object(std::move(*measure)));
  d.set("Subj", Object(PdfString::text(kind_text(m.kind))));
  d.set(std::string(private_keys::kMeasureLabel), Object(PdfString::text(m.label)));
  d.set(std::string(private_keys::kMeasureValue), Object(PdfString::text(r->label)));
  if (m.kind == MeasureKind::Distance) {
    d.set("LE", Object(Array{Object::name("OpenArrow"), Object::name("OpenArrow")}));
    d.set("Cap", Object(true));
    d.set("CP", Object::name("Top"));
  }
  // Room for the value text drawn above the shape.
  {
    const auto& rr = *rect;
    const double w = std::max(6.0 * static_cast<double>(r->label.size()), 40.0);
    const double c = (rr[0] + rr[2]) / 2;
    d.set("Rect", nums(std::min(rr[0], c - w / 2), rr[1], std::max(rr[2], c + w / 2), rr[3] + 16));
  }

  const std::size_t index = annots_size(document, *p);
  const ObjRef ref = document.add(Object(std::move(d)));
  if (auto ok = append_annot(document, *p, ref); !ok) {
    document.free(ref.num, ref.generation);
    return std::unexpected(ok.error());
  }
  return index;
}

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
  const auto ref = (*array)[index].as_ref();
  if (!ref) return std::unexpected(invalid("inline measurement annotations cannot be edited yet"));
  const auto object = document.get(*ref);
  const Dict* dict = object->dict_or_stream_dict();
  if (!dict) return std::unexpected(invalid("invalid annotation dictionary"));
  return AnnotRef{*dict, *ref};
}

std::expected<Measurement, MeasureError> read_measurement(const Document& document, const Dict& dict,
                                                          MeasureKind kind, std::size_t page_index,
                                                          std::size_t index) {
  const Object* measure = dict.get("Measure");
  if (!measure) return std::unexpected(invalid("measurement has no scale"));
  auto scale = Scale::read(document, *measure);
  if (!scale) return std::unexpected(scale.error());
  const Object* vertices = dict.get(kind == MeasureKind::Distance ? "L" : "Vertices");
  if (!vertices) return std::unexpected(invalid("measurement has no vertices"));
  const auto value = document.resolve(*vertices);
  const Array* array = value->as_array();
  if (!array) return std::unexpected(invalid("invalid measurement vertices"));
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
      if (++entries > kMaxListedEntries) {
        out.truncated = true;
        return out;
      }
      const Object& entry = (*array)[index];
      if (const auto ref = entry.as_ref()) {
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
        out.unsupported.push_back({page_index, index, m.error().message()});
        continue;
      }
      std::uint64_t size = 16 * static_cast<std::uint64_t>(m->points.size());
      for (const std::string* s :
           {&m->id, &m->author, &m->label, &m->scale.unit, &m->scale.area_unit, &m->scale.ratio})
        size = add_sat(size, s->size());
      total = add_sat(total, size);
      if (total > kMaxListingBytes) {
        out.truncated = true;
        return out;
      }
      out.measurements.push_back(std::move(*m));
    }
  }
  return out;
}

std::string csv(const std::vector<Measurement>& measurements) {
  std::string out = "Page,Index,Type,Value,Unit,Label,Author,Scale\r\n";
  for (const Measurement& m : measurements) {
    out += std::to_string(add_sat(m.page, 1));
    out += ',';
    out += std::to_string(add_sat(m.index, 1));
    out += ',';
    out += kind_text(m.reading.kind);
    out += ',';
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
