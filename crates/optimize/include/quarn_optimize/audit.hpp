#pragma once
// What takes up the space in a PDF file, by kind of content. Every indirect
// object reached from the document's main entry points goes to the first
// category whose walk reaches it; what no walk claims (the catalog, page
// objects, cross-reference data, unreachable objects) is document overhead.
// The audit only reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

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
  // The dictionary the value resolves to (a stream's too), else empty.
  static Dict resolve_dict(const Document& document, const Object* value);

  const Document& document;
  std::unordered_map<std::uint32_t, SpaceCategory> owners;
};

// The items of the page's Annots as they stand, when it resolves to an array.
std::vector<Object> annotations(const Document& document, const Dict& page);

// Sixteen rows, one per category in category order. Never fails.
std::vector<SpaceUse> audit_space(const Document& document, std::uint64_t file_len);

}  // namespace quarn_optimize::audit
