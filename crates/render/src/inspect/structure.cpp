#include "quarn_render/inspect/structure.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "quarn_cos/document/object_peek.hpp"
#include "quarn_cos/document/skip_value.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_render::structure {

namespace {

// read_ahead: how many pages make it worth threads, the pages of one
// batch, the threads, and the batches after which the mapped file gives
// back its pages (4,096 pages, as take_page_entry's walk does).
constexpr std::size_t kAheadAtLeast = 1024;
constexpr std::size_t kAheadBatch = 512;
constexpr std::size_t kAheadThreads = 4;
constexpr std::size_t kAheadLetGo = 8;
// glance_ahead: the glances taken before they are kept.
constexpr std::size_t kAheadGlances = 16384;
// take_page_annots: the most references of one array read from a page's
// bytes; a longer array is read whole.
constexpr std::size_t kAnnotsRead = std::size_t{1} << 20;

}  // namespace

using quarn_cos::object::Name;
using quarn_cos::object::Stream;

std::string StructureError::message() const {
  switch (kind_) {
    case Kind::NotFound: return fmt::format("object ID {} {} not found", id_.num, id_.generation);
    case Kind::WrongType:
      return fmt::format("object has wrong type; expected type {} but found type {}", a_, b_);
    case Kind::Cycle: return fmt::format("reference cycle with object ID {} {}", id_.num, id_.generation);
    case Kind::ReferenceLimit: return "dereferencing object reached limit, may indicate a reference cycle";
    case Kind::DepthLimit:
      return "object graph traversal reached the nesting-depth limit, may indicate a reference cycle";
    case Kind::MissingKey: return fmt::format("missing required dictionary key \"{}\"", a_);
  }
  return {};
}

const char* type_name(const Object& o) {
  switch (o.kind()) {
    case Object::Kind::Null: return "Null";
    case Object::Kind::Boolean: return "Boolean";
    case Object::Kind::Integer: return "Integer";
    case Object::Kind::Real: return "Real";
    case Object::Kind::Name: return "Name";
    case Object::Kind::String: return "String";
    case Object::Kind::Array: return "Array";
    case Object::Kind::Dictionary: return "Dictionary";
    case Object::Kind::Stream: return "Stream";
    case Object::Kind::Reference: return "Reference";
  }
  return "Null";
}

namespace {

bool dict_unchanged(const Dict& dict, std::uint32_t depth, Reals reals);

// Whether convert gives back an equal copy of the object: no real that
// single precision would change (when reals are narrowed), no /PieceInfo,
// no stream data outside the buffer, and nesting within the limit.
bool unchanged(const Object& object, std::uint32_t depth, Reals reals) {
  if (depth > kConvertDepth) return false;
  switch (object.kind()) {
    case Object::Kind::Real: {
      if (reals == Reals::AsWritten) return true;
      const double d = *object.as_f64();
      return !std::isnan(d) && static_cast<double>(static_cast<float>(d)) == d;
    }
    case Object::Kind::Array:
      for (const auto& e : *object.as_array())
        if (!unchanged(e, depth + 1, reals)) return false;
      return true;
    case Object::Kind::Dictionary: return dict_unchanged(*object.as_dict(), depth + 1, reals);
    case Object::Kind::Stream: {
      const Stream& s = *object.as_stream();
      return s.data.fits() && dict_unchanged(s.dict, depth + 1, reals);
    }
    default: return true;
  }
}

bool dict_unchanged(const Dict& dict, std::uint32_t depth, Reals reals) {
  if (depth > kConvertDepth) return false;
  for (const auto& [key, value] : dict)
    if (key == "PieceInfo" || !unchanged(value, depth + 1, reals)) return false;
  return true;
}

}  // namespace

std::expected<Dict, StructureError> convert_dict(const Dict& dict, std::uint32_t depth, Reals reals) {
  if (depth > kConvertDepth) return std::unexpected(StructureError::depth_limit());
  Dict out;
  out.reserve(dict.size());
  for (const auto& [key, value] : dict) {
    // Private application data that nothing in the summary reads, and that
    // can be very large.
    if (key == "PieceInfo") continue;
    auto v = convert(value, depth + 1, reals);
    if (!v) return std::unexpected(v.error());
    out.set(key, std::move(*v));
  }
  return out;
}

std::expected<Object, StructureError> convert(const Object& object, std::uint32_t depth, Reals reals) {
  if (depth > kConvertDepth) return std::unexpected(StructureError::depth_limit());
  switch (object.kind()) {
    case Object::Kind::Real:
      if (reals == Reals::AsWritten) return object;
      return Object(static_cast<double>(static_cast<float>(*object.as_f64())));
    case Object::Kind::Array: {
      Array out;
      const Array& in = *object.as_array();
      out.reserve(in.size());
      for (const auto& e : in) {
        auto v = convert(e, depth + 1, reals);
        if (!v) return std::unexpected(v.error());
        out.push_back(std::move(*v));
      }
      return Object(std::move(out));
    }
    case Object::Kind::Dictionary: {
      auto d = convert_dict(*object.as_dict(), depth + 1, reals);
      if (!d) return std::unexpected(d.error());
      return Object(std::move(*d));
    }
    case Object::Kind::Stream: {
      const Stream& s = *object.as_stream();
      auto d = convert_dict(s.dict, depth + 1, reals);
      if (!d) return std::unexpected(d.error());
      // The stored bytes stay a view of the shared file buffer: immutable,
      // so sharing them is as good as a copy. A range outside the buffer
      // reads as empty.
      Stream out(std::move(*d), s.data.fits() ? s.data : quarn_cos::bytes::Bytes());
      return Object(std::move(out));
    }
    default: return object;
  }
}

// ---- Operations shared by both views ----

std::expected<const Dict*, StructureError> Structure::get_dictionary(ObjRef id) const {
  auto obj = get_object(id);
  if (!obj) return std::unexpected(obj.error());
  auto reached = dereference(**obj);
  if (!reached) return std::unexpected(reached.error());
  if (const Dict* d = reached->object->as_dict()) return d;
  return std::unexpected(StructureError::wrong_type("Dictionary", type_name(*reached->object)));
}

std::expected<const Dict*, StructureError> Structure::catalog() const {
  const Object* root = trailer().get("Root");
  if (!root) return std::unexpected(StructureError::missing_key("Root"));
  auto id = root->as_ref();
  if (!id) return std::unexpected(StructureError::wrong_type("Reference", type_name(*root)));
  return get_dictionary(*id);
}

std::vector<ObjRef> Structure::page_ids() const {
  std::vector<ObjRef> out;
  auto cat = catalog();
  if (!cat) return out;
  const Object* pages = (*cat)->get("Pages");
  if (!pages || !pages->as_ref()) return out;
  std::vector<std::pair<ObjRef, std::uint32_t>> stack{{*pages->as_ref(), 0}};
  std::unordered_set<ObjRef> visited;
  while (!stack.empty()) {
    const auto [id, depth] = stack.back();
    stack.pop_back();
    if (depth > kPageTreeDepth || !visited.insert(id).second) continue;
    auto dict = get_dictionary(id);
    if (!dict) continue;
    const auto type = (*dict)->name("Type");
    if (type == "Pages") {
      const Object* kids = (*dict)->get("Kids");
      if (!kids) continue;
      auto reached = dereference(*kids);
      if (!reached || !reached->object->as_array()) continue;
      const Array& arr = *reached->object->as_array();
      for (auto it = arr.rbegin(); it != arr.rend(); ++it)
        if (auto r = it->as_ref()) stack.emplace_back(*r, depth + 1);
    } else if (type == "Page") {
      if (out.size() >= 4294967295u) break;
      out.push_back(id);
    }
  }
  return out;
}

bool Structure::page_may_hold(std::size_t, std::uint8_t) const { return true; }

const Dict* Structure::glance_entries(ObjRef, std::span<const std::string_view>) const { return nullptr; }

void Structure::glance_ahead(std::span<const ObjRef>, std::span<const std::string_view>) const {}

std::expected<const Object*, StructureError> Structure::page_entry(std::size_t, ObjRef page,
                                                                   std::string_view key) const {
  auto dict = get_dictionary(page);
  if (!dict) return std::unexpected(dict.error());
  return (*dict)->get(key);
}

std::expected<Structure::TakenEntry, StructureError> Structure::take_page_entry(std::size_t index, ObjRef page,
                                                                               std::string_view key) const {
  auto kept = page_entry(index, page, key);
  if (!kept) return std::unexpected(kept.error());
  return TakenEntry{*kept, std::nullopt};
}

void Structure::read_ahead(std::span<const std::pair<std::size_t, ObjRef>>, std::string_view) const {}
std::optional<std::span<const ObjRef>> Structure::take_page_annots(std::size_t, ObjRef) const { return std::nullopt; }

std::expected<PageFonts, StructureError> Structure::get_page_fonts(ObjRef page) const {
  // Resources are inherited through the page tree, whether an ancestor
  // writes them directly or by reference; the page's own come first.
  std::vector<const Dict*> resources;
  std::unordered_set<ObjRef> seen;
  ObjRef current = page;
  for (std::uint32_t level = 0;; ++level) {
    if (!seen.insert(current).second) return std::unexpected(StructureError::cycle(current));
    if (level >= kParentLevels) return std::unexpected(StructureError::depth_limit());
    auto node = get_dictionary(current);
    if (!node) return std::unexpected(node.error());
    if (const Object* res = (*node)->get("Resources")) {
      if (auto r = res->as_ref()) {
        if (auto d = get_dictionary(*r)) resources.push_back(*d);
      } else if (const Dict* d = res->as_dict()) {
        resources.push_back(d);
      }
    }
    const Object* parent = (*node)->get("Parent");
    if (!parent || !parent->as_ref()) break;
    current = *parent->as_ref();
  }
  PageFonts out;
  // A font table shared by several levels is read once; a direct one lies
  // in its own resources.
  std::unordered_set<ObjRef> done;
  for (const Dict* res : resources) {
    const Object* font = res->get("Font");
    if (!font) continue;
    auto reached = dereference(*font);
    if (!reached) continue;
    const Dict* fonts = reached->object->as_dict();
    if (!fonts || (reached->id && !done.insert(*reached->id).second)) continue;
    for (const auto& [name, value] : *fonts) {
      auto v = dereference(value);
      if (!v) continue;
      if (const Dict* d = v->object->as_dict()) out.emplace(name, d);
    }
  }
  return out;
}

// ---- The view over the object layer ----

LazyStructure::LazyStructure(quarn_cos::document::Document document, Dict trailer, Reals reals)
    : document_(std::move(document)), trailer_(std::move(trailer)), reals_(reals) {}

namespace {

// Whether the document holds object `num`, as its list of object numbers
// tells: an object of its edits, or an entry of its index in use that no
// edit freed.
bool holds(const quarn_cos::document::Document& document, std::uint32_t num) {
  if (auto it = document.overlay.find(num); it != document.overlay.end())
    return !std::holds_alternative<quarn_cos::document::state::Freed>(it->second);
  auto entry = document.xref_entry(num);
  return entry && entry->kind != quarn_cos::document::xref::XrefEntry::Kind::Free;
}

}  // namespace

std::expected<std::unique_ptr<LazyStructure>, StructureError> LazyStructure::over(
    quarn_cos::document::Document document, Reals reals) {
  auto trailer = convert_dict(document.trailer, 0, reals);
  if (!trailer) return std::unexpected(trailer.error());
  return std::unique_ptr<LazyStructure>(new LazyStructure(std::move(document), std::move(*trailer), reals));
}

std::expected<const Object*, StructureError> LazyStructure::get_object(ObjRef id) const {
  auto it = slots_.find(id.num);
  if (it == slots_.end()) {
    Slot fresh;
    if (document_.overlay.contains(id.num)) {
      if (!holds(document_, id.num)) return std::unexpected(StructureError::not_found(id));
    } else {
      // For an object its edits leave alone, the one index entry tells both
      // whether the document holds it and its generation, as holds() and
      // the document's generation() read them.
      using quarn_cos::document::xref::XrefEntry;
      const auto entry = document_.xref_entry(id.num);
      if (!entry || entry->kind == XrefEntry::Kind::Free) return std::unexpected(StructureError::not_found(id));
      fresh.generation = entry->kind == XrefEntry::Kind::Compressed ? std::uint16_t{0} : entry->generation;
    }
    it = slots_.emplace(id.num, std::move(fresh)).first;
  }
  Slot& slot = it->second;
  if (!slot.generation) slot.generation = document_.generation(id.num);
  if (*slot.generation != id.generation) return std::unexpected(StructureError::not_found(id));
  if (slot.state == Slot::State::Empty) {
    slot.state = Slot::State::Absent;
    if (auto loaded = document_.try_get(id.num)) {
      if (unchanged(**loaded, 0, reals_)) {
        slot.object = std::move(*loaded);
        slot.state = Slot::State::Filled;
      } else if (auto converted = convert(**loaded, 0, reals_)) {
        slot.object = std::make_shared<const Object>(std::move(*converted));
        slot.state = Slot::State::Filled;
      }
    }
    if (slot.state == Slot::State::Absent) failed_ = true;
  }
  if (slot.state != Slot::State::Filled) return std::unexpected(StructureError::not_found(id));
  return slot.object.get();
}

std::vector<ObjRef> LazyStructure::page_ids() const {
  listed_ = nullptr;
  const auto* opened = document_.pages_as_opened();
  if (opened == nullptr || !opened->typed || opened->depth > std::size_t{kPageTreeDepth} + 1)
    return Structure::page_ids();
  auto cat = catalog();
  const Object* root = cat ? (*cat)->get("Pages") : nullptr;
  // A root that a glance tells is a dictionary reads as one here, as a
  // glanced page does; reading it would parse every kid of a one-node tree.
  if (root == nullptr || root->as_ref() != opened->root ||
      (!quarn_cos::document::object_peek::reads_as_dictionary(document_, opened->root) && !get_dictionary(opened->root)))
    return Structure::page_ids();
  const bool noted = opened->entries.size() == opened->pages.size();
  for (std::size_t i = 0; i < opened->pages.size(); ++i) {
    // A glance read the page as the parser reads it: a plain dictionary,
    // typed /Page (the list is typed), nested far less deeply than
    // conversion allows, in an object this view holds under that
    // generation. Only the pages read whole are read again.
    if (noted && (opened->entries[i] & quarn_cos::document::page_tree::kGlanced) != 0) continue;
    auto page = get_dictionary(opened->pages[i]);
    if (!page || (*page)->name("Type") != "Page") return Structure::page_ids();
  }
  if (noted) listed_ = opened;
  return opened->pages;
}

bool LazyStructure::page_may_hold(std::size_t index, std::uint8_t wanted) const {
  return listed_ == nullptr || quarn_cos::document::page_tree::may_hold(*listed_, index, wanted);
}

std::optional<Dict> LazyStructure::read_entries(ObjRef id, std::span<const std::string_view> keys,
                                                bool plain) const {
  // An object already read whole is its own answer.
  if (auto it = slots_.find(id.num); it != slots_.end() && it->second.state != Slot::State::Empty)
    return std::nullopt;
  auto glanced = quarn_cos::document::object_peek::glance_entries(document_, id, keys, plain);
  if (!glanced) return std::nullopt;
  // The object's entries sit one level below it, as convert reads them.
  if (dict_unchanged(glanced->entries, 1, reals_)) return std::move(glanced->entries);
  auto converted = convert_dict(glanced->entries, 1, reals_);
  if (!converted) return std::nullopt;
  return std::move(*converted);
}

std::optional<LazyStructure::NotedAnnots> LazyStructure::noted_annots_place(std::size_t index, ObjRef page) const {
  using quarn_cos::document::xref::XrefEntry;
  if (listed_->annots_at.size() != listed_->pages.size()) return std::nullopt;
  const std::uint32_t past = listed_->annots_at[index];
  if (past == 0) return std::nullopt;
  // The conditions read_entries reads the page's own bytes under.
  if (auto it = slots_.find(page.num); it != slots_.end() && it->second.state != Slot::State::Empty)
    return std::nullopt;
  if (document_.overlay.contains(page.num)) return std::nullopt;
  const auto entry = document_.xref_entry(page.num);
  if (!entry || entry->kind != XrefEntry::Kind::InUse || entry->generation != page.generation) return std::nullopt;
  return NotedAnnots{past, *entry};
}

std::optional<std::span<const ObjRef>> LazyStructure::listed_annots(std::size_t index) const {
  if (listed_->annots_from.size() != listed_->pages.size()) return std::nullopt;
  const std::size_t from = listed_->annots_from[index];
  const std::size_t to =
      index + 1 < listed_->annots_from.size() ? listed_->annots_from[index + 1] : listed_->annots_refs.size();
  if (from > to || to > listed_->annots_refs.size()) return std::nullopt;
  return std::span<const ObjRef>(listed_->annots_refs).subspan(from, to - from);
}

std::optional<Object> LazyStructure::noted_annots(std::size_t index, ObjRef page) const {
  if (!glanceable(index, page)) return std::nullopt;
  const auto noted = noted_annots_place(index, page);
  if (!noted) return std::nullopt;
  const std::uint32_t past = noted->past;
  const auto* entry = &noted->entry;
  namespace page_tree = quarn_cos::document::page_tree;
  if (past == page_tree::kAnnotsAsListed) {
    // The references the glance kept, as reading the array gives them.
    const auto listed = listed_annots(index);
    if (!listed) return std::nullopt;
    quarn_cos::object::Array refs;
    refs.reserve(listed->size());
    for (const ObjRef& ref : *listed) refs.emplace_back(ref);
    return Object(std::move(refs));
  }
  const auto bytes = document_.source_bytes();
  if (entry->offset >= bytes.size() || bytes.size() - entry->offset <= past) return std::nullopt;
  quarn_cos::parser::Lexer lx(bytes, static_cast<std::size_t>(entry->offset + past));
  auto value = lx.object_depth(1);
  if (!value) return std::nullopt;
  Dict found;
  found.set(std::string("Annots"), std::move(*value));
  if (!dict_unchanged(found, 1, reals_)) {
    auto converted = convert_dict(found, 1, reals_);
    if (!converted) return std::nullopt;
    found = std::move(*converted);
  }
  return found.remove("Annots");
}

std::size_t LazyStructure::key_list(std::span<const std::string_view> keys) const {
  // The lists of keys asked for are few (the callers ask with constant
  // lists), so each glance names its list by its place among them.
  const auto same = [&](const std::vector<std::string>& list) {
    return std::equal(list.begin(), list.end(), keys.begin(), keys.end());
  };
  auto listed = std::find_if(key_lists_.begin(), key_lists_.end(), same);
  if (listed == key_lists_.end()) listed = key_lists_.emplace(key_lists_.end(), keys.begin(), keys.end());
  return static_cast<std::size_t>(listed - key_lists_.begin());
}

void LazyStructure::glance_ahead(std::span<const ObjRef> ids, std::span<const std::string_view> keys) const {
  using quarn_cos::document::xref::XrefEntry;
  const std::size_t list = key_list(keys);
  // The objects glance_entries would glance at now, in the file's own
  // bytes, which nothing changes while the threads read them; each once.
  std::vector<ObjRef> wanted;
  for (const ObjRef id : ids) {
    if (auto it = slots_.find(id.num); it != slots_.end() && it->second.state != Slot::State::Empty) continue;
    if (auto it = glimpses_.find(id.num); it != glimpses_.end() && it->second.generation == id.generation) continue;
    if (document_.overlay.contains(id.num)) continue;
    const auto entry = document_.xref_entry(id.num);
    if (!entry || entry->kind != XrefEntry::Kind::InUse || entry->generation != id.generation) continue;
    wanted.push_back(id);
  }
  // Each object once: its generation is the one its index entry gives.
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  if (wanted.size() < kAheadAtLeast) return;
  glimpses_.reserve(glimpses_.size() + wanted.size());
  // A chunk at a time, so that what waits to be kept stays small. A glance
  // that fails here (memory running out) is not kept, and glance_entries
  // takes it itself.
  std::vector<std::optional<Glimpse>> seen;
  for (std::size_t start = 0; start < wanted.size(); start += kAheadGlances) {
    const std::size_t count = std::min(kAheadGlances, wanted.size() - start);
    seen.assign(count, std::nullopt);
    const std::size_t batches = (count + kAheadBatch - 1) / kAheadBatch;
    quarn_platform::thread::share_out(batches, kAheadThreads, "quarn-inspect", [&](std::size_t batch) {
      const std::size_t from = batch * kAheadBatch, to = std::min(count, from + kAheadBatch);
      for (std::size_t i = from; i < to; ++i) {
        try {
          const ObjRef id = wanted[start + i];
          seen[i] = Glimpse{id.generation, list, read_entries(id, keys, false)};
        } catch (...) {
          seen[i].reset();
        }
      }
    });
    for (std::size_t i = 0; i < count; ++i)
      if (seen[i]) glimpses_.insert_or_assign(wanted[start + i].num, std::move(*seen[i]));
  }
}

const Dict* LazyStructure::glance_entries(ObjRef id, std::span<const std::string_view> keys) const {
  if (auto it = slots_.find(id.num); it != slots_.end() && it->second.state != Slot::State::Empty) return nullptr;
  const std::size_t list = key_list(keys);
  auto it = glimpses_.find(id.num);
  const auto covered = [&](const Glimpse& g) {
    if (g.generation != id.generation) return false;
    // Mostly the glance asked for the same list again.
    if (g.keys == list) return true;
    const auto& seen = key_lists_[g.keys];
    return std::all_of(keys.begin(), keys.end(),
                       [&](std::string_view k) { return std::find(seen.begin(), seen.end(), k) != seen.end(); });
  };
  if (it == glimpses_.end() || !covered(it->second)) {
    Glimpse g{id.generation, list, read_entries(id, keys, false)};
    it = glimpses_.insert_or_assign(id.num, std::move(g)).first;
  }
  return it->second.entries ? &*it->second.entries : nullptr;
}

bool LazyStructure::glanceable(std::size_t index, ObjRef page) const {
  namespace page_tree = quarn_cos::document::page_tree;
  // Only a page the opening read from a glance: it reads whole as a plain
  // dictionary, shallower than conversion's limit, so its entries are what
  // a whole reading would give.
  return listed_ != nullptr && index < listed_->pages.size() && listed_->pages[index] == page &&
         listed_->entries.size() == listed_->pages.size() && (listed_->entries[index] & page_tree::kGlanced) != 0;
}

std::optional<const Object*> LazyStructure::glanced_entry(std::size_t index, ObjRef page,
                                                          std::string_view key) const {
  if (!glanceable(index, page)) return std::nullopt;
  if (glanced_at_.size() != listed_->pages.size()) glanced_at_.assign(listed_->pages.size(), 0);
  std::uint32_t& at = glanced_at_[index];
  if (at != 0 && glanced_[at - 1].page == page) {
    const Glanced& seen = glanced_[at - 1];
    if (seen.key != key) return std::nullopt;
    return seen.value.get();
  }
  const std::string_view keys[] = {key};
  auto found = read_entries(page, keys, true);
  if (!found) return std::nullopt;
  Glanced glanced{page, std::string(key), nullptr};
  if (auto value = found->remove(key)) glanced.value = std::make_shared<const Object>(std::move(*value));
  // Appended, never replaced: what was handed out before stays alive.
  if (glanced_.size() >= UINT32_MAX) return std::nullopt;
  glanced_.push_back(std::move(glanced));
  at = static_cast<std::uint32_t>(glanced_.size());
  return glanced_.back().value.get();
}

std::expected<const Object*, StructureError> LazyStructure::page_entry(std::size_t index, ObjRef page,
                                                                       std::string_view key) const {
  if (auto glanced = glanced_entry(index, page, key)) return *glanced;
  return Structure::page_entry(index, page, key);
}

std::expected<Structure::TakenEntry, StructureError> LazyStructure::take_page_entry(std::size_t index, ObjRef page,
                                                                                   std::string_view key) const {
  // The page read whole, as page_entry reads a page no glance can serve.
  const auto whole = [&]() -> std::expected<TakenEntry, StructureError> {
    auto kept = Structure::page_entry(index, page, key);
    if (!kept) return std::unexpected(kept.error());
    return TakenEntry{*kept, std::nullopt};
  };
  if (glanceable(index, page)) {
    // A glance already kept serves as it is.
    if (index < glanced_at_.size())
      if (const std::uint32_t at = glanced_at_[index]; at != 0 && glanced_[at - 1].page == page) {
        if (glanced_[at - 1].key == key) return TakenEntry{glanced_[at - 1].value.get(), std::nullopt};
        return whole();
      }
    // Read ahead already, unless the page was read whole since: the glance
    // would then not serve.
    if (!ahead_.empty() && key == ahead_key_) {
      auto it = std::lower_bound(ahead_.begin(), ahead_.end(), index,
                                 [](const Ahead& a, std::size_t i) { return a.index < i; });
      if (it != ahead_.end() && it->index == index && it->page == page) {
        auto slot = slots_.find(page.num);
        if (slot == slots_.end() || slot->second.state == Slot::State::Empty) {
          TakenEntry taken;
          taken.owned = std::move(it->value);
          it->page = ObjRef{};
          return taken;
        }
      }
    }
    // Such a walk reads most of the file's page dictionaries once more:
    // bytes that live in a mapped file give back what was read every so
    // many pages, as the opening's walks do, so that they are not all held
    // at once.
    if (++taken_since_let_go_ >= kLetGoEvery) {
      taken_since_let_go_ = 0;
      if (document_.source) document_.source->let_go();
    }
    // The value alone where the opening noted its place, else the page's
    // entries.
    if (key == "Annots")
      if (auto noted = noted_annots(index, page)) {
        TakenEntry taken;
        taken.owned = std::move(*noted);
        return taken;
      }
    const std::string_view keys[] = {key};
    auto found = read_entries(page, keys, true);
    if (found) {
      TakenEntry taken;
      taken.owned = found->remove(key);
      return taken;
    }
  }
  return whole();
}

std::optional<std::span<const ObjRef>> LazyStructure::take_page_annots(std::size_t index, ObjRef page) const {
  namespace page_tree = quarn_cos::document::page_tree;
  // Only where take_page_entry would read the value at the place the
  // opening noted: a glance kept or a value read ahead is its to hand over.
  if (!glanceable(index, page)) return std::nullopt;
  if (index < glanced_at_.size())
    if (const std::uint32_t at = glanced_at_[index]; at != 0 && glanced_[at - 1].page == page) return std::nullopt;
  if (!ahead_.empty() && ahead_key_ == "Annots") {
    auto it = std::lower_bound(ahead_.begin(), ahead_.end(), index,
                               [](const Ahead& a, std::size_t i) { return a.index < i; });
    if (it != ahead_.end() && it->index == index && it->page == page) return std::nullopt;
  }
  // Under the conditions noted_annots reads the value under.
  const auto noted = noted_annots_place(index, page);
  if (!noted) return std::nullopt;
  const std::uint32_t past = noted->past;
  const auto* entry = &noted->entry;
  // Nothing of the file is read for the references the opening kept.
  if (past == page_tree::kAnnotsAsListed) return listed_annots(index);
  // References read as they stand convert to themselves.
  const auto bytes = document_.source_bytes();
  if (entry->offset >= bytes.size() || bytes.size() - entry->offset <= past) return std::nullopt;
  if (!quarn_cos::document::object_peek::references_at(bytes, static_cast<std::size_t>(entry->offset + past),
                                                       kAnnotsRead, annots_read_))
    return std::nullopt;
  // Read from the file as take_page_entry reads a page, whose pages are
  // given back as often.
  if (++taken_since_let_go_ >= kLetGoEvery) {
    taken_since_let_go_ = 0;
    if (document_.source) document_.source->let_go();
  }
  return std::span<const ObjRef>(annots_read_);
}

void LazyStructure::read_ahead(std::span<const std::pair<std::size_t, ObjRef>> pages, std::string_view key) const {
  using quarn_cos::document::xref::XrefEntry;
  ahead_.clear();
  ahead_key_.assign(key);
  // The pages take_page_entry would glance at for the entry itself, in the
  // file's own bytes, which nothing changes while the threads read them.
  std::vector<std::pair<std::size_t, ObjRef>> wanted;
  for (const auto& [index, page] : pages) {
    if (!glanceable(index, page)) continue;
    // A value the opening noted the place of is read there alone when it is
    // taken, which costs less than handing it over from a thread.
    if (key == "Annots" && listed_->annots_at.size() == listed_->pages.size() && listed_->annots_at[index] != 0)
      continue;
    if (index < glanced_at_.size())
      if (const std::uint32_t at = glanced_at_[index]; at != 0 && glanced_[at - 1].page == page) continue;
    if (auto it = slots_.find(page.num); it != slots_.end() && it->second.state != Slot::State::Empty) continue;
    if (document_.overlay.contains(page.num)) continue;
    const auto entry = document_.xref_entry(page.num);
    if (!entry || entry->kind != XrefEntry::Kind::InUse || entry->generation != page.generation) continue;
    wanted.push_back({index, page});
  }
  if (!std::is_sorted(wanted.begin(), wanted.end())) std::sort(wanted.begin(), wanted.end());
  // Threads pay for themselves only over many pages.
  if (wanted.size() < kAheadAtLeast) return;
  ahead_.resize(wanted.size());
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    ahead_[i].index = wanted[i].first;
    ahead_[i].page = ObjRef{};
  }
  const std::string_view keys[] = {key};
  const std::size_t batches = (wanted.size() + kAheadBatch - 1) / kAheadBatch;
  std::atomic<std::size_t> done{0};
  const auto* source = document_.source.get();
  quarn_platform::thread::share_out(batches, kAheadThreads, "quarn-inspect", [&](std::size_t batch) {
    const std::size_t from = batch * kAheadBatch, to = std::min(wanted.size(), from + kAheadBatch);
    // A page whose glance cannot tell, or fails here (memory running out),
    // is left to take_page_entry, which glances at it itself; only the
    // entry's value is kept of a glance.
    for (std::size_t i = from; i < to; ++i) {
      try {
        if (auto found = read_entries(wanted[i].second, keys, true)) {
          ahead_[i].value = found->remove(key);
          ahead_[i].page = wanted[i].second;
        }
      } catch (...) {
        ahead_[i].value.reset();
        ahead_[i].page = ObjRef{};
      }
    }
    if (done.fetch_add(1, std::memory_order_relaxed) % kAheadLetGo == kAheadLetGo - 1 && source != nullptr)
      source->let_go();
  });
  // The count goes on from one call to the next, as take_page_entry's, so
  // that calls of fewer pages give the file's pages back too.
  taken_since_let_go_ += wanted.size() % (kAheadLetGo * kAheadBatch);
  if (taken_since_let_go_ >= kLetGoEvery) {
    taken_since_let_go_ = 0;
    if (source != nullptr) source->let_go();
  }
}

std::expected<Reached, StructureError> LazyStructure::dereference(const Object& object) const {
  Reached out{std::nullopt, &object};
  for (std::uint32_t steps = 1; out.object->is_ref(); ++steps) {
    if (steps >= kReferenceSteps) return std::unexpected(StructureError::reference_limit());
    const ObjRef id = *out.object->as_ref();
    auto next = get_object(id);
    if (!next) return std::unexpected(next.error());
    out.id = id;
    out.object = *next;
  }
  return out;
}

}  // namespace quarn_render::structure
