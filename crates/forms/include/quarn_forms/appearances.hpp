#pragma once
// Field appearances drawn for display only. Widgets whose normal appearance
// is missing or stale get a generated one in a copy of the document that
// the renderer shows; the document the user saves never receives them.
//
// None of these operations changes its input document or reports an error:
// whatever is missing or of the wrong type makes its step take its default.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/read.hpp"

namespace quarn_forms::appearances {

// The object instances a generated appearance was built from. The object
// layer gives every edited object a new instance and shares the unchanged
// ones between a document and its copies, so the very same instances mean
// that nothing the appearance depends on was edited; an instance read again
// after the object layer evicted it is compared by its content.
using Inputs = std::vector<quarn_cos::object::ObjectPtr>;

// Generated appearance streams by widget, so that a document whose form did
// not change is shown again without generating anything. One per open
// document; the pass takes it by exclusive reference.
class FieldAppearanceCache {
 public:
  // Encoded stream data the cache may hold; storing past it drops every
  // entry first.
  static constexpr std::uint64_t kMaxBytes = 67108864;

  FieldAppearanceCache();

  // A copy of the stream stored for the widget when it was built from the
  // same inputs: the same instances, or instances of equal content.
  std::optional<quarn_cos::object::Stream> find(quarn_cos::object::ObjRef widget, const Inputs& inputs) const;
  // Keeps the stream for the widget, replacing an earlier entry of it. A
  // stream larger than the whole budget is not kept.
  void store(quarn_cos::object::ObjRef widget, Inputs inputs, quarn_cos::object::Stream stream);
  // Drops every entry.
  void clear();

  std::size_t size() const { return map_.size(); }
  // The encoded data length of every stream held.
  std::uint64_t bytes() const { return bytes_; }

 private:
  // Keyed SipHash, so that a crafted file's object numbers cannot steer the
  // layout of the map.
  struct RefHash {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
    std::size_t operator()(const quarn_cos::object::ObjRef& ref) const noexcept;
  };
  struct Entry {
    Inputs inputs;
    quarn_cos::object::Stream stream;
  };
  using Map = std::unordered_map<quarn_cos::object::ObjRef, Entry, RefHash>;
  static Map fresh_map();

  Map map_;
  std::uint64_t bytes_ = 0;
};

// True when the form dictionary's /NeedAppearances, resolved, is the
// boolean true.
bool need_appearances(const quarn_cos::document::Document& document);

// True when the catalog's /Metadata stream, decoded within 8 MiB, contains
// the bytes "pdfaid:part" (the attribute and the element form alike).
bool declares_pdfa(const quarn_cos::document::Document& document);

// (field name, character) for every field one of whose widgets carries the
// undrawn-character mark, in the reader's field order, one pair per field.
std::vector<std::pair<std::string, char32_t>> undrawn_fields(const quarn_cos::document::Document& document);

// Appends to `out`, in entry order, the object every entry of `dict` refers
// to, skipping /P, /AP, /Kids, /Parent and /Fields; direct values add
// nothing.
void appearance_inputs(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& dict,
                       Inputs& out);

// Everything a widget's generated appearance depends on: the widget and its
// ancestors (at most 64 objects) with what they refer to, and the form
// dictionary with its default resources and their fonts.
Inputs widget_inputs(const quarn_cos::document::Document& document, quarn_cos::object::ObjRef widget);

// As with_field_appearances_cached with a cache of its own, for a caller
// that builds a display copy once: nothing of it outlives the call.
std::optional<quarn_cos::document::Document> with_field_appearances(const quarn_cos::document::Document& document);

// A copy with missing or stale field appearances drawn, or none when every
// widget kept its appearance (the caller then shows the document as it is).
std::optional<quarn_cos::document::Document> with_field_appearances_cached(
    const quarn_cos::document::Document& document, FieldAppearanceCache& cache);
// As above, with the document's fields as read::enumerate has just read
// them, for a caller that reads them too: they are not read again.
std::optional<quarn_cos::document::Document> with_field_appearances_cached(
    const quarn_cos::document::Document& document, FieldAppearanceCache& cache, const read::Fields& fields);

}  // namespace quarn_forms::appearances
