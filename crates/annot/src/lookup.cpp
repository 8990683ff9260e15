/*
 * Finds pages and annotations by index, answers questions about them, and makes the few writes
 * that addressing or isolating an annotation needs. PageWalk yields page references from the page
 * tree and page_refs collects them; a position in that list is the page index the other functions
 * take. The index-based functions go through find_page, which pairs the page's reference with a
 * copy of its /Annots entries. Because that is a copy, a changed list takes effect only once it is
 * handed to set_annots. Entries may be references or dictionaries written directly in the array,
 * so readers resolve them first, while annot_ref turns a direct one into an object of its own.
 */
#include "quarn_annot/lookup.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "read.hpp"
#include "quarn_cos/private_keys.hpp"

namespace quarn_annot::lookup {

namespace private_keys = quarn_cos::private_keys;

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

namespace {

// Both limits bound PageWalk::next on huge or hostile-shaped trees: the first counts array
// elements looked at, the second the references remembered as visited.
constexpr std::uint64_t kMaxElements = 4'000'000;
constexpr std::size_t kMaxVisited = 999'999;
// Bit values within the annotation's /F flags, so they are tested with a mask: an /F of 6 contains
// kHidden, an /F of 4 contains neither.
constexpr std::int64_t kHidden = 2;
constexpr std::int64_t kNoView = 32;

bool name_is(const Document& document, const Dict& dict, std::string_view key, std::string_view want) {
  auto v = read::value(document, dict, key);
  auto n = v->as_name();
  return n && *n == want;
}

bool is_true(const Document& document, const Dict& dict, std::string_view key) {
  auto v = read::value(document, dict, key);
  auto b = v->as_bool();
  return b && *b;
}

// A page's reference and a copy of its /Annots entries.
struct Found {
  ObjRef page;
  std::vector<Object> entries;
};

std::expected<Found, AnnotError> find_page(const Document& document, std::size_t page) {
  auto pages = page_refs(document);
  if (!pages) return std::unexpected(pages.error());
  if (page >= pages->size()) return std::unexpected(AnnotError::no_page(page));
  // The reference is copied out because the page list dies with this call.
  ObjRef ref = (*pages)[page];
  return Found{ref, annots(document, ref)};
}

// The dictionary an entry leads to, without storing anything.
std::optional<Dict> entry_dict(const Document& document, const Object& entry) {
  auto held = document.resolve(entry);
  if (const Dict* d = held->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

bool is_picture_stamp(const Document& document, const Dict& d) {
  if (!name_is(document, d, "Subtype", "Stamp")) return false;
  // The name alone doesn't show that the stamp carries a picture; callers also check
  // kPictureImage.
  return name_is(document, d, "Name", private_keys::kCustomInitials) || name_is(document, d, "Name", private_keys::kCustomSignature);
}

}  // namespace

// Prepares the stack that next() consumes. A missing /Root or /Pages reference is an error,
// whereas a /Pages reference that leads to no dictionary switches to a list of page objects.
std::expected<PageWalk, AnnotError> PageWalk::start(const Document& document) {
  auto root = document.trailer.get("Root");
  auto root_ref = root ? root->as_ref() : std::nullopt;
  if (!root_ref) return std::unexpected(AnnotError::no_page_tree());
  auto catalog = document.get(*root_ref);
  const Dict* cat = catalog->dict_or_stream_dict();
  auto pages = cat ? cat->reference("Pages") : std::nullopt;
  if (!pages) return std::unexpected(AnnotError::no_page_tree());
  PageWalk walk(document);
  if (document.get(*pages)->dict_or_stream_dict()) {
    // The root is wrapped in a one-element array so that next() treats it like any other kid,
    // including the visited check. A root without /Kids is therefore returned as a page itself.
    walk.stack_.emplace_back(std::make_shared<const Object>(Array{Object(*pages)}), 0);
    return walk;
  }
  // The catalog names a page tree root that is missing or unreadable (a
  // damaged file). The engine then shows every page object in object-number
  // order; walking the same list keeps page indices here in step with the
  // pages the user sees.
  Array found;
  for (auto num : document.object_numbers()) {
    ObjRef ref{num, document.generation(num)};
    auto object = document.get(ref);
    const Dict* d = object->as_dict();
    if (d && d->name("Type") == std::optional<std::string_view>("Page")) found.push_back(Object(ref));
  }
  walk.stack_.emplace_back(std::make_shared<const Object>(std::move(found)), 0);
  return walk;
}

// Depth-first walk with an explicit stack, so nesting depth can't exhaust the call stack. Each
// stack entry holds an array and the position of its next element; the walk returns in the middle
// of an array and resumes there on the next call.
std::optional<ObjRef> PageWalk::next() {
  while (!stack_.empty()) {
    auto& [node, pos] = stack_.back();
    const Array* arr = node->as_array();
    if (!arr || pos >= arr->size()) {
      stack_.pop_back();
      continue;
    }
    // The position advances before a child is pushed or a page is returned, so the walk carries on
    // with the following element afterwards.
    const Object& element = (*arr)[pos++];
    ++examined_;
    auto ref = element.as_ref();
    // Identity comes from the reference, so an element that isn't one can't be reported as a page
    // and is passed over.
    if (!ref) continue;
    // Hitting a limit ends the walk quietly: pages already returned stay valid, and the emptied
    // stack makes later calls return nothing too.
    if (examined_ > kMaxElements || visited_.size() > kMaxVisited) {
      stack_.clear();
      return std::nullopt;
    }
    // Stops cycles, and also means that a page listed twice is returned once and takes a single
    // index.
    if (!visited_.insert(*ref).second) continue;
    ObjectPtr object = document_->resolve(element);
    const Dict* d = object->dict_or_stream_dict();
    if (!d) continue;
    const Object* kids = d->get("Kids");
    // A node without /Kids counts as a page whatever its /Type says.
    if (!kids) return *ref;
    auto type = d->name("Type");
    bool is_page = type && *type == "Page";
    if (auto kids_ref = kids->as_ref(); kids_ref && !is_page) {
      // The kids array itself joins the visited set, so that two nodes
      // sharing one array do not walk it twice.
      if (visited_.insert(*kids_ref).second) stack_.emplace_back(document_->resolve(*kids), 0);
      continue;
    }
    // An explicit /Type of Page wins over a stray /Kids, so such a node is returned and its kids
    // aren't entered.
    if (is_page) return *ref;
    stack_.emplace_back(document_->resolve(*kids), 0);
  }
  return std::nullopt;
}

std::expected<std::vector<ObjRef>, AnnotError> page_refs(const Document& document) {
  auto walk = PageWalk::start(document);
  if (!walk) return std::unexpected(walk.error());
  std::vector<ObjRef> out;
  while (auto ref = walk->next()) out.push_back(*ref);
  return out;
}

std::vector<Object> annots(const Document& document, ObjRef page) {
  auto object = document.get(page);
  const Dict* d = object->dict_or_stream_dict();
  if (!d) return {};
  auto held = read::value(document, *d, "Annots");
  if (const Array* arr = held->as_array()) return *arr;
  return {};
}

// Writes the whole list back where it was found. If /Annots refers to an array object, that object
// is replaced and the page dictionary stays untouched; otherwise the page gets a direct array.
// Every path that moves from the entries in the first branch returns there, so they are still
// intact below.
std::expected<void, AnnotError> set_annots(Document& document, ObjRef page, std::vector<Object> entries) {
  auto object = document.get(page);
  const Dict* d = object->dict_or_stream_dict();
  if (d) {
    if (const Object* current = d->get("Annots")) {
      if (auto ref = current->as_ref(); ref && document.get(*ref)->as_array()) {
        auto done = document.set_existing(ref->num, ref->generation, Object(Array(std::move(entries))));
        if (!done) return std::unexpected(AnnotError::cos(done.error()));
        return {};
      }
    }
  }
  if (!d) return std::unexpected(AnnotError::cos(CosError::not_dictionary(page)));
  Object copy = *object;
  Dict* target = copy.dict_or_stream_dict_mut();
  // An empty list drops the key here, while a referenced array above is replaced by an empty one.
  if (entries.empty()) {
    target->remove("Annots");
  } else {
    target->set("Annots", Object(Array(std::move(entries))));
  }
  auto done = document.set_existing(page.num, page.generation, std::move(copy));
  if (!done) return std::unexpected(AnnotError::cos(done.error()));
  return {};
}

// Returns the page and annotation references, which an edit needs in order to replace the object.
// This may write to the document, even if the caller then changes nothing.
std::expected<std::pair<ObjRef, ObjRef>, AnnotError> annot_ref(Document& document, std::size_t page,
                                                               std::size_t index) {
  auto found = find_page(document, page);
  if (!found) return std::unexpected(found.error());
  auto& entries = found->entries;
  if (index >= entries.size()) return std::unexpected(AnnotError::no_comment(page, index));
  Object& entry = entries[index];
  if (entry.is_dict() || entry.is_stream()) {
    // With entries [5 0 R, <<...>>] and index 1, the dictionary is added as a new object, say 12,
    // and the array is written back as [5 0 R, 12 0 R]. The index keeps its meaning because the
    // entry is replaced in its own slot.
    ObjRef made = document.add(entry);
    entry = Object(made);
    auto written = set_annots(document, found->page, std::move(entries));
    if (!written) return std::unexpected(written.error());
    return std::pair{found->page, made};
  }
  auto ref = entry.as_ref();
  // A reference that leads to no dictionary is refused here, so callers get a reference whose
  // target could be read.
  if (!ref || !document.resolve(entry)->dict_or_stream_dict()) {
    return std::unexpected(AnnotError::no_comment(page, index));
  }
  return std::pair{found->page, *ref};
}

Dict annot_dict(const Document& document, ObjRef ref) {
  auto object = document.get(ref);
  if (const Dict* d = object->dict_or_stream_dict()) return *d;
  // An empty dictionary stands for a missing object, so lookups in it find no keys.
  return {};
}

// An explicit mark decides first; without one, the kind is inferred from subtype, name, intent or
// subject.
bool is_fill_sign(const Document& document, const Dict& d) {
  if (is_true(document, d, private_keys::kFillSign)) return true;
  if (name_is(document, d, "Subtype", "FreeText") && name_is(document, d, "IT", "FreeTextTypeWriter")) return true;
  if (name_is(document, d, "Subtype", "Stamp")) {
    auto v = read::value(document, d, "Name");
    if (auto n = v->as_name()) {
      for (std::string_view mark : {private_keys::kDot, private_keys::kLine, private_keys::kCross, private_keys::kCheck, private_keys::kTypedSignature}) {
        if (*n == mark) return true;
      }
    }
    if (is_picture_stamp(document, d) && is_true(document, d, private_keys::kPictureImage)) return true;
  }
  if (name_is(document, d, "Subtype", "Ink")) {
    auto subj = read::value(document, d, "Subj");
    // /Subj is accepted as a string or a name, and must match exactly in either form.
    if (const auto* s = subj->as_string()) return s->to_text() == "Signature";
    if (auto n = subj->as_name()) return *n == "Signature";
  }
  return false;
}

bool has_visible_fill_sign(const Document& document) {
  auto pages = page_refs(document);
  // An unreadable page tree gives the same answer as a document without such annotations.
  if (!pages) return false;
  for (ObjRef page : *pages) {
    for (const Object& entry : annots(document, page)) {
      auto d = entry_dict(document, entry);
      if (!d) continue;
      // When no integer can be read the flags count as 0, so the annotation is treated as visible.
      auto flags = read::value(document, *d, "F")->as_int().value_or(0);
      if (flags & (kHidden | kNoView)) continue;
      if (is_fill_sign(document, *d)) return true;
    }
  }
  return false;
}

// Keeps two outcomes apart: an error means that the page or annotation can't be found, and an
// empty optional means that it exists but isn't a picture stamp with a picture reference.
std::expected<std::optional<ObjRef>, AnnotError> signature_image(const Document& document, std::size_t page,
                                                                 std::size_t index) {
  auto found = find_page(document, page);
  if (!found) return std::unexpected(found.error());
  if (index >= found->entries.size()) return std::unexpected(AnnotError::no_comment(page, index));
  auto d = entry_dict(document, found->entries[index]);
  if (!d) return std::unexpected(AnnotError::no_comment(page, index));
  if (!is_picture_stamp(document, *d)) return std::nullopt;
  const Object* image = d->get(private_keys::kPictureImage);
  if (!image || image->as_bool() != std::optional<bool>(true)) return std::nullopt;
  return d->reference(private_keys::kPicture);
}

std::expected<int, AnnotError> picture_rotation(const Document& document, std::size_t page, std::size_t index) {
  auto found = find_page(document, page);
  if (!found) return std::unexpected(found.error());
  if (index >= found->entries.size()) return std::unexpected(AnnotError::no_comment(page, index));
  auto d = entry_dict(document, found->entries[index]);
  if (!d) return 0;
  auto degrees = read::value(document, *d, private_keys::kPictureRotate)->as_int().value_or(0);
  // The remainder keeps the sign of the input, so -90 stays -90 and becomes 270 below. Integer
  // division then rounds down to a quarter turn: 100 gives 90 and 359 gives 270.
  auto turned = degrees % 360;
  if (turned < 0) turned += 360;
  return static_cast<int>(turned / 90 * 90);
}

// Reduces the page to the chosen annotations that have a normal appearance, and drops the page's
// own content. Returns false, with nothing written, when none of them qualifies.
std::expected<bool, AnnotError> isolate_annotations(Document& document, std::size_t page,
                                                    std::span<const std::size_t> indices) {
  auto found = find_page(document, page);
  if (!found) return std::unexpected(found.error());
  const auto& entries = found->entries;
  // All indices are checked before the first write, so a bad one leaves the document as it was.
  for (std::size_t i : indices) {
    if (i >= entries.size()) return std::unexpected(AnnotError::no_comment(page, i));
  }
  std::vector<Object> kept;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Looping over the entries rather than the indices keeps the page's order and ignores
    // duplicates: indices {3, 1, 3} keep entries 1 and 3.
    if (std::find(indices.begin(), indices.end(), i) == indices.end()) continue;
    auto d = entry_dict(document, entries[i]);
    if (!d) continue;
    auto ap = read::value(document, *d, "AP");
    const Dict* ap_dict = ap->dict_or_stream_dict();
    if (ap_dict && ap_dict->contains("N")) kept.push_back(entries[i]);
  }
  if (kept.empty()) return false;
  auto written = set_annots(document, found->page, std::move(kept));
  if (!written) return std::unexpected(written.error());
  auto cleared = document.update_dict(found->page.num, found->page.generation,
                                      [](Dict& d) { d.remove("Contents"); });
  if (!cleared) return std::unexpected(AnnotError::cos(cleared.error()));
  return true;
}

std::expected<bool, AnnotError> isolate_annotation(Document& document, std::size_t page, std::size_t index) {
  const std::size_t one[] = {index};
  return isolate_annotations(document, page, one);
}

}  // namespace quarn_annot::lookup
