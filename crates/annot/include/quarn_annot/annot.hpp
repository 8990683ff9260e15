#pragma once
// What the engine asks of annotations: page references in page order,
// Fill & Sign marks, links, and the generated appearances: installed into a
// document after an edit, or drawn into a throw-away display copy for the
// annotations that carry none.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_map>

#include "quarn_annot/error.hpp"
#include "quarn_annot/links.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_cos/document.hpp"

namespace quarn_annot {

namespace draw {

// Generated display appearances by annotation reference. Entries are keyed
// by reference alone and served without checking that the annotation is
// unchanged, so the owner must clear the cache after every change to the
// document.
class AppearanceCache {
 public:
  // At most this many entries; a generation with more stored empties the
  // cache first.
  static constexpr std::size_t kMaxEntries = 1000000;
  // At most this much stream data; a stream that would pass it is used but
  // not stored.
  static constexpr std::uint64_t kMaxBytes = 67108864;

  AppearanceCache();

  // Empties the map under a fresh hash key and zeroes the counters.
  void clear();

  // A copy of the stored appearance, counted as a hit.
  std::optional<quarn_cos::object::Stream> find(quarn_cos::object::ObjRef ref);
  // Counts an appearance generated on a miss and keeps a copy when the
  // limits allow.
  void store(quarn_cos::object::ObjRef ref, const quarn_cos::object::Stream& stream);

  std::size_t size() const { return map_.size(); }
  // Total stream data held, in bytes.
  std::uint64_t bytes() const { return bytes_; }
  std::uint64_t hits() const { return hits_; }
  std::uint64_t generated() const { return generated_; }

 private:
  // Keyed SipHash, so that the layout of the map cannot be steered by the
  // object numbers of a crafted file.
  struct RefHash {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
    std::size_t operator()(const quarn_cos::object::ObjRef& ref) const noexcept;
  };
  using Map = std::unordered_map<quarn_cos::object::ObjRef, quarn_cos::object::Stream, RefHash>;

  static Map fresh_map();

  Map map_;
  std::uint64_t bytes_ = 0;
  std::uint64_t hits_ = 0;
  std::uint64_t generated_ = 0;
};

// Generates and installs the normal appearance of the annotation object.
// Refuses to redraw over an existing appearance text the standard fonts
// cannot draw, and fails with the "can't be restyled yet" error when no
// appearance can be generated.
std::expected<void, AnnotError> set_appearance(quarn_cos::document::Document& document, std::uint32_t number,
                                               std::uint16_t generation);
// As set_appearance, but puts `before` back when it fails, so a change never
// leaves a comment drawn wrongly.
std::expected<void, AnnotError> redraw_or_restore(quarn_cos::document::Document& document,
                                                  std::uint32_t number, std::uint16_t generation,
                                                  const quarn_cos::object::Dict& before);
// set_appearance without the refusal of foreign text.
std::expected<void, AnnotError> draw_appearance(quarn_cos::document::Document& document, std::uint32_t number,
                                                std::uint16_t generation);
// The generated appearance of the annotation; a picture stamp keeps the
// rotation matrix of its previous normal appearance.
std::optional<quarn_cos::object::Stream> build_standard(const quarn_cos::document::Document& document,
                                                        const quarn_cos::object::Dict& annotation);
// Stores the stream as a new object and makes it the annotation's normal
// appearance (dropping /D, /R and /AS); notes and pins get the 20 x 20
// rectangle at their top-left corner. `embedded` says the stream was drawn
// with an embedded face, so no character is left undrawn.
std::expected<void, AnnotError> apply_appearance(quarn_cos::document::Document& document,
                                                 std::uint32_t number, std::uint16_t generation,
                                                 const quarn_cos::object::Dict& annotation,
                                                 quarn_cos::object::Stream stream, bool embedded);

// A copy of the document in which every annotation without a normal
// appearance that can be drawn has a generated one, for display only (never
// saved); none when nothing needed drawing or the page tree cannot be read.
// Link, pop-up and widget annotations are never drawn.
std::optional<quarn_cos::document::Document> with_missing_appearances(
    const quarn_cos::document::Document& document);
std::optional<quarn_cos::document::Document> with_missing_appearances_cached(
    const quarn_cos::document::Document& document, AppearanceCache& cache);

}  // namespace draw

}  // namespace quarn_annot
