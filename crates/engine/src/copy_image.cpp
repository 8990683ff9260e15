/*
 * Finds images in a document's objects and gets them out as files. One path walks a form's
 * resources, nested forms included, for the image with the largest pixel area. Another turns an
 * image reference into file bytes, and the last one looks through the added units for an image
 * whose file equals given bytes. Comparing uses the same extraction as exporting, so a picture
 * matches exactly when its exported file would be identical.
 */
#include "quarn_engine/copy_image.hpp"

#include <algorithm>
#include <limits>

#include "quarn_cos/budget.hpp"
#include "quarn_create/extract.hpp"
#include "quarn_edit/added.hpp"
#include "quarn_engine/pictures.hpp"

namespace quarn_engine::copy_image {

using quarn_cos::object::Dict;
using quarn_cos::object::ObjRef;

// Returns a copy because the resolved object is held only within this call. An absent object, no
// Resources entry and an entry that is not a dictionary all give no value.
std::optional<Dict> resources(const quarn_cos::document::Document& document, ObjRef object) {
  auto held = document.get(object);
  const Dict* d = held ? held->dict_or_stream_dict() : nullptr;
  const auto* entry = d ? d->get("Resources") : nullptr;
  if (!entry) return std::nullopt;
  auto resolved = document.resolve(*entry);
  if (const Dict* r = resolved->dict_or_stream_dict()) return *r;
  return std::nullopt;
}

// Searches one resource dictionary and goes down into its forms. The visited set and the best find
// are shared by the whole search, so areas are compared across all levels.
void collect(const quarn_cos::document::Document& document, const Dict& res, std::uint32_t depth,
             std::set<ObjRef>& visited, std::optional<Best>& best) {
  // The first level is depth 0, so levels up to and including the limit are searched.
  if (depth > kMaxDepth) return;
  const auto* entry = res.get("XObject");
  if (!entry) return;
  auto xobjects = document.resolve(*entry);
  const Dict* xd = xobjects->dict_or_stream_dict();
  if (!xd) return;
  for (const auto& [name, value] : xd->entries()) {
    auto ref = value.as_ref();
    // Entering the reference before it is opened means a form that contains itself, or is used
    // twice, is searched once. Values that are not references are skipped, as the result has to be
    // a reference.
    if (!ref || !visited.insert(*ref).second) continue;
    auto target = document.get(*ref);
    const Dict* td = target ? target->dict_or_stream_dict() : nullptr;
    if (!td) continue;
    auto subtype = td->name("Subtype");
    if (subtype == "Form") {
      if (auto inner = resources(document, *ref)) collect(document, *inner, depth + 1, visited, best);
    } else if (subtype == "Image") {
      auto width = td->integer("Width");
      auto height = td->integer("Height");
      if (!width || !height || *height < 0) continue;
      std::uint64_t w = static_cast<std::uint64_t>(std::max<std::int64_t>(*width, 0));
      std::uint64_t h = static_cast<std::uint64_t>(*height);
      // The product stops at the largest value instead of wrapping: a width and height of 2^33
      // each would otherwise come out as 0 and lose to every other image. The zero test protects
      // the division; a negative width has become 0 above and so drops out by its area.
      std::uint64_t area = (w != 0 && h > std::numeric_limits<std::uint64_t>::max() / w)
                               ? std::numeric_limits<std::uint64_t>::max()
                               : w * h;
      // On equal areas the first image found stays.
      if (area != 0 && (!best || area > best->area)) best = Best{*ref, area};
    }
  }
}

std::optional<ObjRef> picture_in_form(const quarn_cos::document::Document& document, ObjRef form) {
  // The form itself counts as visited from the start, so a nested reference back to it is not
  // followed.
  std::set<ObjRef> visited{form};
  std::optional<Best> best;
  auto res = resources(document, form);
  if (!res) return std::nullopt;
  collect(document, *res, 0, visited, best);
  if (!best) return std::nullopt;
  return best->image;
}

namespace {

// The object under this exact reference: a changed object or an indexed one
// of the same generation; a reference to a free or absent number is not one.
quarn_cos::object::ObjectPtr image_object(const quarn_cos::document::Document& document, ObjRef ref) {
  if (!document.reference_matches(ref.num, ref.generation)) return nullptr;
  auto held = document.get(ref);
  const auto* stream = held ? held->as_stream() : nullptr;
  if (!stream || stream->dict.name("Subtype") != "Image") return nullptr;
  return held;
}

// True only if the filter entry itself is this name, which means the stored bytes are JPEG 2000
// data with no other encoding around them.
bool is_jpx(const quarn_cos::object::Stream& stream) {
  const auto* filter = stream.dict.get("Filter");
  return filter && filter->as_name() == "JPXDecode";
}

}  // namespace

std::expected<PictureFile, std::string> picture_file(const quarn_cos::document::Document& document, ObjRef image) {
  auto held = image_object(document, image);
  if (!held) return std::unexpected(std::string("the image has no object"));
  const auto& stream = *held->as_stream();
  // JPEG 2000 data is already an image file's content, so it is copied out without decoding.
  if (is_jpx(stream)) {
    auto raw = stream.data.span();
    return PictureFile{"jp2", std::vector<std::uint8_t>(raw.begin(), raw.end())};
  }
  auto budget = quarn_cos::budget::ImageBudget::new_(document);
  auto file = quarn_create::extract::image_file_within(document, image, budget);
  if (!file) return std::unexpected(file.error());
  return PictureFile{std::move(file->extension), std::move(file->bytes)};
}

// Tests from cheap to costly: the stored pixel size rules out most candidates before the image's
// file has to be built and compared byte by byte.
bool is_picture(const quarn_cos::document::Document& document, ObjRef image, std::span<const std::uint8_t> picture) {
  auto held = image_object(document, image);
  if (!held) return false;
  const auto& stream = *held->as_stream();
  if (is_jpx(stream)) return std::ranges::equal(stream.data.span(), picture);
  auto width = stream.dict.integer("Width");
  auto height = stream.dict.integer("Height");
  constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // A size outside 0 to the 32-bit maximum can't belong to a match and is turned away before the
  // comparison with the picture's own size.
  if (!width || !height || *width < 0 || *height < 0 || *width > kMax || *height > kMax) return false;
  auto size = pictures::stored_size(picture);
  if (!size || size->first != *width || size->second != *height) return false;
  auto file = picture_file(document, image);
  return file && std::ranges::equal(file->bytes, picture);
}

// Returns the first match in scan order. An image shared by several units is tested once, since
// each test may build a whole file.
std::optional<ObjRef> added_picture(const quarn_cos::document::Document& document,
                                    std::span<const std::uint8_t> picture) {
  auto scan = quarn_edit::added::store::scan_markers(document);
  std::set<ObjRef> tried;
  for (const auto& unit : scan.units) {
    if (!unit.image || !tried.insert(*unit.image).second) continue;
    if (is_picture(document, *unit.image, picture)) return unit.image;
  }
  return std::nullopt;
}

}  // namespace quarn_engine::copy_image
