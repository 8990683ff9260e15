#pragma once
// The placement survey: walks the pages' content streams and the forms
// they draw, and records the lowest resolution at which each image XObject
// is drawn, where images are named, and which images must keep their
// colour model and pixel grid (held).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_cos/object_ref.hpp"
#include "quarn_optimize/options.hpp"

namespace quarn_optimize::images {

using quarn_content::Matrix;
using quarn_cos::Buffer;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// How an object is named by its holder.
struct Entry {
  enum class Kind : std::uint8_t { XObjects, Resources, Name };
  Kind kind = Kind::XObjects;
  std::string name;  // Name only: the /XObject entry's name without the slash

  static Entry xobjects() { return {Kind::XObjects, {}}; }
  static Entry resources() { return {Kind::Resources, {}}; }
  static Entry named(std::string n) { return {Kind::Name, std::move(n)}; }

  auto operator<=>(const Entry&) const = default;
};

// (object named, holder, how it is named)
using Place = std::tuple<std::uint32_t, std::uint32_t, Entry>;

struct Read {
  std::set<Place> places;
  std::set<std::uint32_t> nodes;  // page-tree nodes visited
};

using Resolutions = std::map<ObjRef, double>;

struct Survey {
  Resolutions resolutions;
  // Images drawn at a placement with no measurable size (an edge of at most
  // 0.000001) or without a pixel size; those drawn only so have no entry in
  // resolutions, as there is nothing to resample them against.
  std::set<ObjRef> unmeasured;
  std::set<std::uint32_t> held;
  Read read;
};

// The state of one survey. `content` walks content drawn with `resources`
// (held by object `holder_num`) under `matrix` through the one content
// interpreter, forms included; with no bytes it only notes the names the
// resources give.
class Walk {
 public:
  explicit Walk(const Document& document) : document(&document) {}

  void content(std::span<const std::uint8_t> bytes, const Dict& resources, std::uint32_t holder_num,
               std::uint16_t holder_gen, const Matrix& matrix, bool default_cs);
  // The same for content already parsed.
  void content_ops(std::span<const quarn_content::Op> ops, const Dict& resources, std::uint32_t holder_num,
                   const Matrix& matrix, bool default_cs);
  // Notes where the resources name their XObjects and holds those images
  // when Default colour spaces are in force; returns whether they are.
  bool names(const Dict& resources, std::uint32_t holder_num, bool default_cs);

  const Document* document;
  std::set<std::tuple<ObjRef, std::array<std::uint64_t, 4>, bool>> form_scales;
  std::set<ObjRef> walked_forms;
  quarn_cos::budget::DecodeBudget budget = quarn_cos::budget::DecodeBudget::page();
  Resolutions resolutions;
  std::set<ObjRef> unmeasured;
  std::set<std::uint32_t> held;
  std::set<Place> places;
  std::size_t rewalks = 0;
  bool complete = true;
};

// A page's content as another pass read it: the parse of its decoded
// /Contents and the page budget that decoding left, which the survey takes
// in place of reading the content again.
struct ReadContent {
  quarn_content::Parsed parsed;
  quarn_cos::budget::DecodeBudget budget = quarn_cos::budget::DecodeBudget::page();
  // Decoded but left unparsed, as nothing in it can be surveyed
  // (nothing_to_walk): `parsed` is empty.
  bool unparsed = false;
};

// Whether walking a page's content of `size` decoded bytes drawn with
// `resources` cannot note anything: they name no XObject (inline images
// have no object to resample) and the content is too short to run out of
// the walk's work, whose end would leave the survey incomplete.
bool nothing_to_walk(const Document& document, const Dict& resources, std::size_t size);

// The survey taken a page at a time, in page order, for a caller that reads
// each page's content in a pass of its own first.
class PageSurvey {
 public:
  explicit PageSurvey(const Document& document) : walk_(document) {}
  // Surveys one page; `read`, when given, is its unchanged content as read.
  void page(ObjRef page, ReadContent* read = nullptr);
  Survey finish() &&;

 private:
  Walk walk_;
  std::set<std::uint32_t> nodes_;
};

Survey walk_pages(const Document& document, std::span<const ObjRef> pages);
Resolutions effective_resolutions(const Document& document, std::span<const ObjRef> pages);
std::optional<std::tuple<Dict, std::uint32_t, std::uint16_t>> held_page_resources(const Document& document,
                                                                                  ObjRef page);
std::optional<Buffer> content_bytes(const Document& document, const Object& contents,
                                    quarn_cos::budget::DecodeBudget& budget);
// Adds to the held set the conversion candidates that something other than
// the walked page resources refers to.
void hold_unowned(const Document& document, const MonoOptions& mono, Survey& survey);

}  // namespace quarn_optimize::images
