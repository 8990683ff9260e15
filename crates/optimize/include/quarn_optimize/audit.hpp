#pragma once
// What takes up the space in a PDF file, by kind of content. Every indirect
// object reached from the document's main entry points goes to the first
// category whose walk reaches it; what no walk claims (the catalog, page
// objects, cross-reference data, unreachable objects) is document overhead.
// The audit only reads. What it can't read is named on the rows it may leave
// short, never dropped as if it were not there.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_optimize/options.hpp"

namespace quarn_optimize::audit {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

enum class SpaceCategory : std::uint8_t {
  Images = 0,
  ContentStreams = 1,
  Fonts = 2,
  XObjectForms = 3,
  StructureInfo = 4,
  Bookmarks = 5,
  Thumbnails = 6,
  Comments = 7,
  Forms = 8,
  NamedDestinations = 9,
  ColorSpaces = 10,
  Shadings = 11,
  Patterns = 12,
  ExtGStates = 13,
  EmbeddedFiles = 14,
  Overhead = 15,
};

inline constexpr std::size_t kCategoryCount = 16;

// The name the space-audit panel shows ("Patterns (graphics objects)").
std::string_view panel_name(SpaceCategory category);
// The name the automation report gives ("Patterns").
std::string_view automation_name(SpaceCategory category);

struct SpaceUse {
  std::uint64_t bytes = 0;
  // bytes × 100 / total, total being the larger of the file length and the
  // bytes attributed (1 when both are 0).
  double percent = 0;
  SpaceCategory category = SpaceCategory::Overhead;
  // One sentence for each part that could not be measured ("object 12 0
  // could not be read: ..."): what it holds of this category is missing
  // from `bytes`, and its bytes in the file count as overhead. Empty when
  // everything this row counts was read.
  std::vector<std::string> unmeasured;
};

// Form XObjects are opened this deep; deeper ones are claimed whole.
inline constexpr std::size_t kFormDepth = 64;
// Added to each measured object for its "n g obj" framing and xref entry.
inline constexpr std::uint64_t kObjectFraming = 40;

class Audit {
 public:
  explicit Audit(const Document& document) : document(document) {}

  // Gives `category` to every unclaimed indirect object reachable from the
  // value, without passing through pages or Parent/P back links.
  void claim(const Object& value, SpaceCategory category);
  // Claims a resource dictionary's entries by kind; XObjects first, so an
  // object an image uses counts under images.
  void resources(const Dict& dict, std::size_t depth);
  // The object the value stands for, or none with a note on every
  // category it may hold something of when it can't be read.
  std::optional<quarn_cos::object::ObjectPtr> read(const Object& value,
                                                   std::initializer_list<SpaceCategory> affected);
  // The dictionary the value resolves to (a stream's too), else empty; one
  // that can't be read is noted as read() notes it.
  Dict dict(const Object* value, std::initializer_list<SpaceCategory> affected);
  // The items of the page's Annots as they stand, when it resolves to an
  // array; an Annots that can't be read is noted under comments and forms.
  std::vector<Object> annotations(const Dict& page);
  // Notes a part that could not be measured on each category, once each.
  void unmeasurable(std::initializer_list<SpaceCategory> affected, const std::string& sentence);

  const Document& document;
  std::unordered_map<std::uint32_t, SpaceCategory> owners;
  std::array<std::vector<std::string>, kCategoryCount> unmeasured;
};

// Sixteen rows, one per category in category order, each naming what of
// it could not be measured. Fails when the catalog can't be read, since
// then nothing can be attributed.
std::expected<std::vector<SpaceUse>, OptimizeError> audit_space(const Document& document,
                                                                std::uint64_t file_len);

}  // namespace quarn_optimize::audit
