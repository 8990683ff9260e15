// Installing generated appearances, and display copies in which annotations
// without a normal appearance get one.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_annot/annot.hpp"
#include "quarn_annot/appearance.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_annot/shown.hpp"
#include "quarn_annot/symbols.hpp"
#include "quarn_cos/document/object_peek.hpp"
#include "quarn_cos/document/page_tree.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_fonts/undrawn.hpp"
#include "quarn_platform/siphash.hpp"

namespace quarn_annot::draw {

namespace private_keys = quarn_cos::private_keys;

using appearance::Rgb;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;

// ---- The cache ----

std::size_t AppearanceCache::RefHash::operator()(const ObjRef& ref) const noexcept {
  // All six bytes of number and generation go into the key, lowest byte first, so object 258 of
  // generation 1 hashes the bytes 2, 1, 0, 0, 1, 0.
  const std::array<std::uint8_t, 6> key{
      static_cast<std::uint8_t>(ref.num),        static_cast<std::uint8_t>(ref.num >> 8),
      static_cast<std::uint8_t>(ref.num >> 16),  static_cast<std::uint8_t>(ref.num >> 24),
      static_cast<std::uint8_t>(ref.generation), static_cast<std::uint8_t>(ref.generation >> 8)};
  return static_cast<std::size_t>(quarn_platform::siphash::siphash13(k0, k1, key));
}

// Each map is given its own random key pair, so which references share a bucket differs from one
// map to the next and nothing may depend on iteration order.
AppearanceCache::Map AppearanceCache::fresh_map() {
  return Map(0, RefHash{quarn_platform::siphash::random_u64(), quarn_platform::siphash::random_u64()});
}

AppearanceCache::AppearanceCache() : map_(fresh_map()) {}

// The map is replaced rather than emptied, so its hash keys change as well. The counters go back
// to zero with it: hits and generated count since the last clear, not over the cache's lifetime.
void AppearanceCache::clear() {
  map_ = fresh_map();
  bytes_ = 0;
  hits_ = 0;
  generated_ = 0;
}

// A hit hands back a Stream of the caller's own, which it may move from without emptying the
// cached entry.
std::optional<Stream> AppearanceCache::find(ObjRef ref) {
  auto it = map_.find(ref);
  if (it == map_.end()) return std::nullopt;
  ++hits_;
  return it->second;
}

// There is no eviction of single entries: reaching kMaxEntries drops everything, counters
// included, before the new stream is counted. A stream that would take the total past kMaxBytes is
// counted as generated but not kept, and the entries already held stay.
void AppearanceCache::store(ObjRef ref, const Stream& stream) {
  if (map_.size() >= kMaxEntries) clear();
  ++generated_;
  const std::uint64_t size = stream.data.size();
  if (bytes_ + size > kMaxBytes) return;
  // emplace leaves an existing key untouched, so an older entry has to be erased first. Its size
  // comes off before the erase, while the iterator is still valid, which keeps bytes_ equal to the
  // summed data sizes of the map.
  if (auto it = map_.find(ref); it != map_.end()) {
    bytes_ -= it->second.data.size();
    map_.erase(it);
  }
  map_.emplace(ref, stream);
  bytes_ += size;
}

namespace {

// Takes the result of Dict::get directly, null included. The dictionary is returned by value
// because the pointer into the resolved object is only good while that local is held.
std::optional<Dict> dict_of(const Document& document, const Object* value) {
  if (!value) return std::nullopt;
  auto resolved = document.resolve(*value);
  if (const Dict* d = resolved->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

// Only the presence of /N is tested. An /N that leads to something unusable still counts as an
// appearance, and such an annotation is not redrawn.
bool has_normal_appearance(const Document& document, const Dict& annotation) {
  auto ap = dict_of(document, annotation.get("AP"));
  return ap && ap->contains("N");
}

// ---- Stamps made by other programs ----

struct StampLook {
  // Compared exactly, case included, with the annotation's /Name. The label is the text drawn for
  // it, and the colour applies only when the annotation gives no RGB colour in /C.
  std::string_view name;
  std::string_view label;
  Rgb colour;
};

constexpr Rgb kGreen{0.13, 0.55, 0.13};
constexpr Rgb kBlue{0.1, 0.3, 0.7};
constexpr Rgb kRed{0.8, 0.1, 0.1};

constexpr StampLook kStandardStamps[] = {
    {"Approved", "APPROVED", kGreen},
    {"AsIs", "AS IS", kBlue},
    {"Confidential", "CONFIDENTIAL", kRed},
    {"Departmental", "DEPARTMENTAL", kBlue},
    {"Draft", "DRAFT", kBlue},
    {"Experimental", "EXPERIMENTAL", kBlue},
    {"Expired", "EXPIRED", kRed},
    {"Final", "FINAL", kGreen},
    {"ForComment", "FOR COMMENT", kBlue},
    {"ForPublicRelease", "FOR PUBLIC RELEASE", kBlue},
    {"NotApproved", "NOT APPROVED", kRed},
    {"NotForPublicRelease", "NOT FOR PUBLIC RELEASE", kRed},
    {"Sold", "SOLD", kGreen},
    {"TopSecret", "TOP SECRET", kRed},
};

// The name a stamp of another program shows. /IT other than Stamp says the
// stamp is of some other intent, which has no default name.
std::optional<std::string_view> stamp_name(const Dict& annotation) {
  auto intent = annotation.name("IT");
  const bool plain_stamp = !intent || *intent == "Stamp";
  // Only an absent /Name falls back to Draft, and only for a plain stamp. A name that is present
  // is returned even if kStandardStamps does not list it; foreign_stamp then draws the crossed
  // box.
  if (!annotation.contains("Name")) {
    if (plain_stamp) return std::string_view("Draft");
    return std::nullopt;
  }
  return annotation.name("Name");
}

// A Stamp of another program that lost its appearance: its standard name
// drawn as this program draws that stamp, anything else as a crossed box.
std::optional<Stream> foreign_stamp(const Dict& annotation) {
  if (annotation.name("Subtype") != std::optional<std::string_view>("Stamp")) return std::nullopt;
  const Object* own = annotation.get(private_keys::kStamp);
  if (own && own->as_bool() == std::optional<bool>(true)) return std::nullopt;
  if (annotation.contains(private_keys::kPicture) || annotation.contains(private_keys::kOutline))
    return std::nullopt;

  auto r = appearance::nums(annotation, "Rect");
  if (!r || r->size() != 4 || !std::all_of(r->begin(), r->end(), [](double v) { return std::isfinite(v); }))
    return std::nullopt;
  // The corners may be given in any order, so [100 200 20 150] becomes 20, 150, 100, 200. The
  // width and height below rely on this order.
  const std::array<double, 4> rect{std::min((*r)[0], (*r)[2]), std::min((*r)[1], (*r)[3]),
                                   std::max((*r)[0], (*r)[2]), std::max((*r)[1], (*r)[3])};
  // The crossed box is inset by half a unit on every side, so a side shorter than 1 would turn it
  // inside out.
  if (rect[2] - rect[0] < 1 || rect[3] - rect[1] < 1) return std::nullopt;

  // A /CA that is missing, not a number or not finite leaves the stamp opaque. Other values are
  // clamped, so 1.7 counts as 1 and -0.2 as 0.
  double opacity = 1;
  if (const Object* ca = annotation.get("CA")) {
    const auto kind = ca->kind();
    if (kind == Object::Kind::Integer || kind == Object::Kind::Real) {
      double v = ca->as_f64().value_or(1);
      if (std::isfinite(v)) opacity = std::clamp(v, 0.0, 1.0);
    }
  }
  auto colour = appearance::color(annotation, "C");
  // Null when /C does not yield an RGB colour, in which case the standard stamp's own colour is
  // used.
  const Rgb* given = std::get_if<Rgb>(&colour);

  // The graphics state goes into the resources before the choice between label and box, as both
  // need it; the box's content refers to it as /GS0.
  appearance::AppearanceDrawing drawing;
  if (auto states = appearance::ext_gstate({opacity, opacity, opacity}, false)) {
    drawing.resources.set("ExtGState", Object(std::move(*states)));
  }

  // With no name, or one the table lacks, control falls through to the crossed box below.
  if (auto name = stamp_name(annotation)) {
    for (const auto& look : kStandardStamps) {
      if (look.name != *name) continue;
      return appearance::symbols::stamp(look.label, std::nullopt, false, rect, given ? *given : look.colour,
                                        opacity, std::move(drawing));
    }
  }

  using modify::n;
  // Half the 1-unit line width is taken off each side so that the stroke stays within the
  // rectangle: for edges at 10 and 50 the line runs at 10.5 and 49.5, and its outer edges touch 10
  // and 50.
  const double x1 = rect[0] + 0.5;
  const double y1 = rect[1] + 0.5;
  const double x2 = rect[2] - 0.5;
  const double y2 = rect[3] - 0.5;
  std::string content = opacity < 1 ? "/GS0 gs\n" : "";
  content += appearance::rg_stroke({0.45, 0.45, 0.45});
  // The rectangle and both diagonals form one path, stroked by the single S at the end. Separate
  // strokes would paint the crossings twice, which would show as darker spots when the opacity is
  // below 1.
  content += "1 w\n" + n(x1) + " " + n(y1) + " " + n(x2 - x1) + " " + n(y2 - y1) + " re\n";
  content += n(x1) + " " + n(y1) + " m " + n(x2) + " " + n(y2) + " l\n";
  content += n(x1) + " " + n(y2) + " m " + n(x2) + " " + n(y1) + " l\nS\n";
  return appearance::form(rect, content, std::move(drawing.resources));
}

// Notes and attachment pins are drawn as 20 x 20 icons at the top-left
// corner of their rectangle.
std::optional<Array> icon_rect(const Dict& annotation) {
  auto subtype = annotation.name("Subtype");
  if (subtype != std::optional<std::string_view>("Text") &&
      subtype != std::optional<std::string_view>("FileAttachment"))
    return std::nullopt;
  auto r = appearance::nums(annotation, "Rect");
  if (!r || r->size() != 4) return std::nullopt;
  for (double v : *r) {
    // With a coordinate that is not finite or is ten million or more in size, no new rectangle is
    // offered and apply_appearance leaves /Rect as it is.
    if (!std::isfinite(v) || std::fabs(v) >= 10000000) return std::nullopt;
  }
  // The top-left corner is the smallest x and the largest y. For example [100 700 150 740] becomes
  // [100 720 120 740].
  const double left = std::min((*r)[0], (*r)[2]);
  const double top = std::max((*r)[1], (*r)[3]);
  return Array{Object::real(left), Object::real(top - 20), Object::real(left + 20), Object::real(top)};
}

}  // namespace

// ---- Installing ----

std::optional<Stream> build_standard(const Document& document, const Dict& annotation) {
  auto stream = appearance::build(annotation);
  if (!stream) return std::nullopt;
  if (annotation.contains(private_keys::kPicture)) {
    // A picture stamp keeps the turn its previous appearance was drawn with.
    if (auto ap = dict_of(document, annotation.get("AP"))) {
      if (const Object* normal = ap->get("N")) {
        auto resolved = document.resolve(*normal);
        // The old stream is only looked into, so the resolved object must stay held until its
        // /Matrix has been copied. An /N that is no stream, or has no /Matrix, leaves the new
        // stream as built.
        const Stream* old = resolved->as_stream();
        if (const Object* matrix = old ? old->dict.get("Matrix") : nullptr)
          stream->dict.set("Matrix", *matrix);
      }
    }
  }
  return stream;
}

// Adds the stream as a new object, then points the annotation's /AP at it. The annotation passed
// in supplies the text, the old /AP and the rectangle, while the dictionary that gets edited is
// read afresh from the document, so both must describe the same object.
std::expected<void, AnnotError> apply_appearance(Document& document, std::uint32_t number,
                                                 std::uint16_t generation, const Dict& annotation,
                                                 Stream stream, bool embedded) {
  // The first character the standard drawing cannot show is noted on the annotation. With an
  // embedded face there is none to look for, so the mark is passed on empty.
  std::optional<char32_t> undrawn;
  if (!embedded) {
    if (auto text = appearance::undrawable_text(annotation)) undrawn = text->character;
  }
  const ObjRef added = document.add(Object(std::move(stream)));

  // The old /AP is copied and stored directly in the annotation, so an /AP object that other
  // annotations refer to is not altered. The rollover and down appearances go, since they would
  // still show the old look.
  Dict ap = dict_of(document, annotation.get("AP")).value_or(Dict{});
  ap.remove("D");
  ap.remove("R");
  ap.set("N", Object(ObjRef{added.num, 0}));
  auto rect = icon_rect(annotation);

  const ObjRef ref{number, generation};
  // The edit is made on a copy and takes effect only through set_existing, so returning early for
  // an object that is no dictionary leaves the stored one unchanged.
  Object object = *document.get(ref);
  Dict* target = object.dict_or_stream_dict_mut();
  if (!target) return std::unexpected(AnnotError::cos(quarn_cos::CosError::not_dictionary(ref)));
  target->set("AP", Object(std::move(ap)));
  if (rect) target->set("Rect", Object(std::move(*rect)));
  // /AS picks one state out of several under /N. As /N is now a single stream, there is nothing
  // left to pick.
  target->remove("AS");
  quarn_fonts::set_undrawn_mark(*target, undrawn);
  if (auto written = document.set_existing(number, generation, std::move(object)); !written) {
    return std::unexpected(AnnotError::cos(written.error()));
  }
  return {};
}

// An embedded face is tried only when the text has a character the standard drawing lacks. If that
// yields no stream, the standard drawing is used after all, and apply_appearance records the
// character left undrawn.
std::expected<void, AnnotError> draw_appearance(Document& document, std::uint32_t number,
                                                std::uint16_t generation) {
  const Dict annotation = lookup::annot_dict(document, ObjRef{number, generation});
  const std::string subtype(annotation.name("Subtype").value_or(""));
  if (appearance::undrawable_text(annotation)) {
    if (auto stream = appearance::build_with_embedded_face(document, annotation)) {
      return apply_appearance(document, number, generation, annotation, std::move(*stream), true);
    }
  }
  auto stream = build_standard(document, annotation);
  if (!stream) return std::unexpected(AnnotError::cannot_restyle(subtype));
  return apply_appearance(document, number, generation, annotation, std::move(*stream), false);
}

// The guarded way in: refuse_foreign_text can turn the annotation down before anything is drawn.
// draw_appearance makes no such check, so a caller that goes to it directly has to have settled
// that question.
std::expected<void, AnnotError> set_appearance(Document& document, std::uint32_t number,
                                               std::uint16_t generation) {
  const Dict annotation = lookup::annot_dict(document, ObjRef{number, generation});
  if (auto allowed = modify::refuse_foreign_text(document, annotation); !allowed) {
    return std::unexpected(allowed.error());
  }
  return draw_appearance(document, number, generation);
}

// The caller must copy the dictionary before its own edits and pass that copy as the state to
// return to. On failure the whole dictionary is put back and the drawing error is still reported.
std::expected<void, AnnotError> redraw_or_restore(Document& document, std::uint32_t number,
                                                  std::uint16_t generation, const Dict& before) {
  auto drawn = set_appearance(document, number, generation);
  if (!drawn) document.set(number, generation, Object(before));
  return drawn;
}

// ---- Display copies ----

std::optional<std::vector<ObjRef>> annotated_pages(const Document& document) {
  // A tree the opening read whole lists its pages and which of them have
  // /Annots of their own (never inherited): only those need reading, which
  // spares a long document a read of every page.
  if (const auto* opened = document.pages_as_opened()) {
    std::vector<ObjRef> annotated;
    for (std::size_t i = 0; i < opened->pages.size(); ++i)
      if (quarn_cos::document::page_tree::may_hold(*opened, i, quarn_cos::document::page_tree::kAnnots))
        annotated.push_back(opened->pages[i]);
    return annotated;
  }
  // Without that list every page is returned, annotated or not. An empty list means no page needs
  // reading, while nullopt means the pages could not be listed.
  auto pages = lookup::page_refs(document);
  if (!pages) return std::nullopt;
  return std::move(*pages);
}

std::optional<Document> with_missing_appearances_cached(const Document& document, AppearanceCache& cache) {
  auto pages = annotated_pages(document);
  if (!pages) return std::nullopt;
  return with_missing_appearances_cached(document, cache, *pages);
}

// Returns nullopt when nothing had to be drawn; the clone is made only once the first appearance
// is ready, and the document passed in is never changed. A cache hit is trusted by reference
// alone, without comparing the annotation, so the cache has to be cleared when an annotation
// changes and must not be shared between documents.
std::optional<Document> with_missing_appearances_cached(const Document& document, AppearanceCache& cache,
                                                        std::span<const ObjRef> pages) {
  std::optional<Document> copy;
  // An annotation listed twice, on one page or on two, is handled only the first time.
  std::unordered_set<ObjRef> seen;
  // The pages whose /Annots the opening's glance listed (a direct array of
  // references alone) are not read again for them.
  namespace page_tree = quarn_cos::document::page_tree;
  const auto* opened = document.pages_as_opened();
  std::unordered_map<ObjRef, std::size_t> listed;
  // The three lists are read with the same page index, so they are used only when their lengths
  // agree. Otherwise the map stays empty and every page is read.
  if (opened && opened->annots_at.size() == opened->pages.size() &&
      opened->annots_from.size() == opened->pages.size()) {
    for (std::size_t i = 0; i < opened->pages.size(); ++i)
      if (opened->annots_at[i] == page_tree::kAnnotsAsListed) listed.emplace(opened->pages[i], i);
  }
  const auto annots_of = [&](ObjRef page) -> std::vector<Object> {
    if (auto it = listed.find(page); it != listed.end()) {
      const std::size_t i = it->second;
      // A page's references run from its own start to the start of the next page, or to the end of
      // the list for the last page. With starts 0, 3, 3 and five references, the pages get three,
      // none and two.
      const std::size_t from = opened->annots_from[i];
      const std::size_t to = i + 1 < opened->pages.size() ? opened->annots_from[i + 1] : opened->annots_refs.size();
      if (from <= to && to <= opened->annots_refs.size())
        return std::vector<Object>(opened->annots_refs.begin() + static_cast<std::ptrdiff_t>(from),
                                   opened->annots_refs.begin() + static_cast<std::ptrdiff_t>(to));
    }
    return lookup::annots(document, page);
  };
  static constexpr std::string_view kSubtype[] = {"Subtype"};
  for (const ObjRef page : pages) {
    for (const Object& entry : annots_of(page)) {
      auto ref = entry.as_ref();
      // An annotation written directly into /Annots has no reference, so it can be neither cached
      // nor rewritten by number, and is passed over.
      if (!ref || !seen.insert(*ref).second) continue;
      // Most annotations of a book are links, which keep no drawn
      // appearance: a glance at the subtype passes them over.
      if (auto glanced = quarn_cos::document::object_peek::glance_entries(document, *ref, kSubtype)) {
        auto subtype = glanced->entries.name("Subtype");
        if (!subtype || *subtype == "Link" || *subtype == "Popup" || *subtype == "Widget") continue;
      }
      const Dict annotation = lookup::annot_dict(document, *ref);
      auto subtype = annotation.name("Subtype");
      // The test is repeated on the full dictionary because the glance may have given no answer.
      if (!subtype || *subtype == "Link" || *subtype == "Popup" || *subtype == "Widget") continue;
      if (has_normal_appearance(document, annotation)) continue;

      auto stream = cache.find(*ref);
      if (!stream) {
        stream = build_standard(document, annotation);
        if (!stream) stream = foreign_stamp(annotation);
        if (!stream) continue;
        cache.store(*ref, *stream);
      }
      if (!copy) copy = document.clone();
      // A bad annotation keeps no appearance; the others are still drawn.
      (void)apply_appearance(*copy, ref->num, ref->generation, annotation, std::move(*stream), false);
    }
  }
  return copy;
}

// The cache lasts for this one call, so nothing is reused between calls.
std::optional<Document> with_missing_appearances(const Document& document) {
  AppearanceCache cache;
  return with_missing_appearances_cached(document, cache);
}

}  // namespace quarn_annot::draw
