#pragma once
// Measurements stored as dimension annotations (a Line, PolyLine or Polygon
// with an /IT intent and a /Measure scale): creating one, reading them back,
// listing every measurement of a document and writing them as CSV.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_measure/error.hpp"
#include "quarn_measure/point.hpp"
#include "quarn_measure/reading.hpp"
#include "quarn_measure/scale.hpp"

namespace quarn_measure {

// The look given to a created measurement annotation; the same fields as a
// comment's style.
struct Style {
  std::optional<std::array<double, 3>> fill;
  std::optional<std::array<double, 3>> border_color;
  std::optional<double> fill_opacity;
  std::optional<double> text_opacity;
  std::array<double, 3> color{0.8, 0.1, 0.1};
  double opacity = 1;
  double width = 1;
  std::uint8_t border_shape = 0;
};

// The metadata of one edit: a fresh annotation name (/NM when not empty) and
// the modification date (PDF date text, /M and /CreationDate).
struct Meta {
  std::string name;
  std::optional<std::string> date;
};

inline constexpr std::size_t kMaxLabelBytes = 512;

struct NewMeasurement {
  Style style;
  std::vector<Point> points;
  Scale scale;
  std::string label;   // at most 512 bytes
  std::string author;  // at most 512 bytes
  std::size_t page = 0;
  MeasureKind kind = MeasureKind::Distance;
};

struct Measurement {
  std::size_t page = 0;
  std::size_t index = 0;  // position in the page's /Annots
  std::string id;         // /NM
  std::string author;     // /T
  std::string label;      // /TQMeasureLabel
  std::vector<Point> points;
  Scale scale;
  Reading reading;
};

struct Unsupported {
  std::size_t page = 0;
  std::size_t index = 0;
  std::string reason;
};

struct Listing {
  std::vector<Measurement> measurements;
  std::vector<Unsupported> unsupported;
  bool truncated = false;
};

// Bounds of one listing.
inline constexpr std::size_t kMaxListedEntries = 100000;
inline constexpr std::uint64_t kMaxListingBytes = 33554432;

// Creates the measurement annotation through the comment creator, adds the
// measurement keys and draws its appearance with the value text; returns its
// index in the page's /Annots. Every refusal of the measurement itself comes
// before anything is written; after a later failure (drawing, writing) the
// objects already added stay behind, so callers run it on a working copy.
std::expected<std::size_t, MeasureError> add(quarn_cos::document::Document& document,
                                             const NewMeasurement& measurement, const Meta& meta);

struct AnnotRef {
  quarn_cos::object::Dict dict;
  quarn_cos::object::ObjRef id;
};
std::expected<AnnotRef, MeasureError> annot(const quarn_cos::document::Document& document, std::size_t page,
                                            std::size_t index);
std::expected<Measurement, MeasureError> read_measurement(const quarn_cos::document::Document& document,
                                                          const quarn_cos::object::Dict& dict,
                                                          MeasureKind kind, std::size_t page,
                                                          std::size_t index);
// Never fails: unreadable measurements are reported as unsupported.
Listing list(const quarn_cos::document::Document& document);
// "Page,Index,Type,Value,Unit,Label,Author,Scale" and one line per
// measurement, CR LF line ends.
std::string csv(const std::vector<Measurement>& measurements);

}  // namespace quarn_measure
