// Taking content out of the logical structure: a figure marked decorative,
// or a leaf tag's content turned into an artifact. Each BDC that opens the
// element's marked content becomes "/Artifact BMC", so the sequence still
// ends at its own EMC; changed streams are stored as new Flate streams and
// the old ones stay, as other pages or forms may share them.

#include <map>
#include <set>

#include "quarn_a11y/alt.hpp"
#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_a11y::alt {

using quarn_cos::CosError;
using quarn_cos::object::Array;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::Stream;

// Fixed sentences, except that the kinds wrapping a lower-level error show its text from detail_.
std::string ArtifactError::message() const {
  switch (kind_) {
    case Kind::NoTags:
      return "the document has no tags";
    case Kind::NotTag:
      return fmt::format("object {} is not a reachable indirect structure tag", num_);
    case Kind::HasChildren:
      return "the tag has child structure elements; mark a leaf tag instead";
    case Kind::NoDirectContent:
      return "the tag has no direct marked content";
    case Kind::NoPage:
      return "the tag has no page";
    case Kind::ContentNotFound:
      return "the tag's marked content was not found on its page";
    case Kind::NoParent:
      return "the tag has no removable structure-tree parent";
    case Kind::ParentNotOnce:
      return "the parent must list the tag exactly once";
    case Kind::ParentTree:
      return fmt::format("couldn't update the parent tree: {}", detail_);
    case Kind::TooMuchContent:
      return "the page has more content than can be edited";
    case Kind::Cos:
      return detail_;
  }
  return {};
}

namespace {

// BMC takes a tag and no property list, so the /MCID disappears with the old operands.
constexpr std::string_view kArtifact = "/Artifact BMC";

// One item of a page's /Contents, with the stream it names.
struct StreamEntry {
  // The entry as /Contents lists it, normally a reference, so an unchanged stream can be put back
  // as it was.
  Object item;
  // Empty when the item doesn't resolve to a stream; such an item is carried along untouched.
  std::optional<Stream> stream;
  std::string decoded;
};

// The page's content streams decoded under a fresh page budget; none when
// the budget ran out. A stream that fails to decode otherwise reads as empty
// and is left as it is.
std::optional<std::vector<StreamEntry>> decode_page_streams(const Document& doc, const Dict& page) {
  std::vector<StreamEntry> out;
  const Object* contents = page.get("Contents");
  if (!contents) return out;
  std::vector<Object> items;
  ObjectPtr resolved = doc.resolve(*contents);
  if (const auto* array = resolved->as_array()) {
    items = *array;
  } else if (resolved->is_stream()) {
    // The original value is kept, not the resolved stream, so the reference survives.
    items.push_back(*contents);
  } else {
    return out;
  }
  // One budget for all of the page's streams together, not one for each.
  auto budget = quarn_cos::budget::DecodeBudget::page();
  for (auto& item : items) {
    StreamEntry entry{item, std::nullopt, {}};
    ObjectPtr value = doc.resolve(item);
    if (const auto* stream = value->as_stream()) {
      entry.stream = *stream;
      auto decoded = budget.decode(*stream);
      if (!decoded) {
        // A failure with the budget used up stops the whole page, because going on with streams
        // missing would give a partial edit. Any other failure leaves decoded empty and moves on.
        if (budget.remaining == 0 || budget.count == 0) return std::nullopt;
      } else {
        entry.decoded.assign(decoded->begin(), decoded->end());
      }
    }
    out.push_back(std::move(entry));
  }
  return out;
}

// Finds the BDC operators that open the wanted ids on the page's own content.
class ArtifactMarks : public quarn_content::Device {
 public:
  // ops has to be the same list the interpreter runs, as op_index is used to look up positions in
  // it.
  ArtifactMarks(const std::vector<quarn_content::Op>& ops, const std::set<std::int64_t>& wanted)
      : ops_(ops), wanted_(wanted) {}

  void begin_marked(const quarn_content::Marked& m) override {
    if (!m.bdc || !m.properties) return;
    const Object* value = m.properties->get("MCID");
    if (!value) return;
    auto id = number(*value);
    if (!id || !wanted_.contains(*id) || m.op_index >= ops_.size()) return;
    // An id opened twice gives two edits but one entry in found, so the strict comparison of set
    // sizes still holds.
    found.insert(*id);
    // The edit spans the whole operator with its operands, so tag and property list are replaced
    // together.
    const auto& op = ops_[m.op_index];
    edits.push_back({op.start, op.end, std::string(kArtifact)});
  }
  // Only the page's own streams are rewritten.
  bool enter_form(const quarn_content::FormDraw&) override { return false; }

  std::set<std::int64_t> found;
  std::vector<quarn_content::Edit> edits;

 private:
  const std::vector<quarn_content::Op>& ops_;
  const std::set<std::int64_t>& wanted_;
};

// The page's new /Contents with the wanted ids marked as artifacts, or none
// when nothing is to change: in strict mode unless every id was found, else
// when none was. New streams are added to the document; the page itself is
// stored by the caller.
std::optional<Object> artifact_contents(Document& doc, const Dict& page, const std::vector<StreamEntry>& entries,
                                        const std::set<std::int64_t>& wanted, bool strict) {
  // Holds one text for each entry with a stream, in order; the rebuilding loop below relies on
  // this when it counts piece.
  std::vector<std::string> texts;
  for (const auto& e : entries)
    if (e.stream) texts.push_back(e.decoded);
  // The streams are parsed as one text, since page content may run on from one stream into the
  // next, while splice gives back one text for each stream.
  auto pieces = quarn_content::Pieces::join(texts);
  auto parsed = pieces.parse();

  Dict resources;
  if (auto held = quarn_cos::held::dict_in_place(doc, page.get("Resources"))) resources = *held;
  ArtifactMarks device(parsed.ops, wanted);
  auto budget = quarn_cos::budget::DecodeBudget::page();
  quarn_content::Options options;
  // Only the marked-content operators matter here, so the costlier readings are switched off.
  options.read_text = false;
  options.read_paths = false;
  options.read_colour = false;
  quarn_content::Interpreter interpreter(doc, device, budget, options);
  interpreter.run(parsed.ops, resources);

  // With ids 3 and 4 wanted and only 3 found, strict mode gives up, while the other mode goes on
  // and changes 3.
  if (strict ? device.found.size() != wanted.size() : device.found.empty()) return std::nullopt;
  auto spliced = pieces.splice(device.edits);

  Array items;
  std::size_t piece = 0;
  for (const auto& e : entries) {
    if (!e.stream) {
      items.push_back(e.item);
      continue;
    }
    const std::string& bytes = spliced[piece++];
    // Unchanged streams keep their old item. This also covers a stream that couldn't be decoded:
    // its text is empty before and after, and its data is not overwritten.
    if (bytes == e.decoded) {
      items.push_back(e.item);
      continue;
    }
    Dict dict = e.stream->dict;
    // These three describe the old encoded bytes and would be wrong for the new data; the
    // remaining entries are kept.
    dict.remove("Length");
    dict.remove("Filter");
    dict.remove("DecodeParms");
    auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    items.push_back(Object(doc.add(Object(Stream::flate(std::move(dict), data)))));
  }
  // A single stream is stored as such, without an array around it, even if /Contents was an array
  // of one.
  if (items.size() == 1) return std::move(items[0]);
  return Object(std::move(items));
}

std::expected<void, AltError> store_contents(Document& doc, ObjRef page, Object contents) {
  auto r = doc.update_dict(page.num, page.generation, [&](Dict& d) { d.set("Contents", std::move(contents)); });
  if (!r) return std::unexpected(AltError::cos(r.error()));
  return {};
}

// Blanks every entry naming the element in the page's parent-tree array,
// keeping its length. Only the root node's direct /Nums is edited; a tree
// kept otherwise is left alone.
std::expected<void, AltError> clear_parent_tree(Document& doc, std::int64_t key, ObjRef element) {
  auto root = tree_root(doc);
  if (!root) return {};
  // The parent tree has to be an indirect object, as it is updated in place by its number. Without
  // one there is nothing to clear, and that is a success.
  auto tree = root->reference("ParentTree");
  if (!tree) return {};
  ObjectPtr node = doc.get(*tree);
  const Dict* d = node->dict_or_stream_dict();
  if (!d) return {};
  const Object* nums_value = d->get("Nums");
  const Array* nums = nums_value ? nums_value->as_array() : nullptr;
  if (!nums) return {};

  auto blank = [&](const Array& values) {
    Array out = values;
    for (auto& v : out)
      if (v.as_ref() == element) v = Object();
    return out;
  };
  Array edited = *nums;
  // /Nums alternates keys and values: in [0 [...] 1 7 0 R], key 1 is found at i = 2 and its value
  // at 3. A last key without a value is not looked at.
  for (std::size_t i = 0; i + 1 < edited.size(); i += 2) {
    auto k = number(edited[i]);
    if (!k || *k != key) continue;
    Object& value = edited[i + 1];
    // The array may lie in /Nums itself or be an object of its own, which is then stored under its
    // own number. A value that is no array is left alone.
    if (const auto* direct = value.as_array()) {
      value = Object(blank(*direct));
    } else if (auto ref = value.as_ref()) {
      ObjectPtr target = doc.get(*ref);
      if (const auto* array = target->as_array()) doc.set(ref->num, ref->generation, Object(blank(*array)));
    }
  }
  auto r = doc.update_dict(tree->num, tree->generation, [&](Dict& dict) { dict.set("Nums", Object(std::move(edited))); });
  if (!r) return std::unexpected(AltError::cos(r.error()));
  return {};
}

// The parent's /K without the element, which it must list exactly once.
std::expected<Object, ArtifactError> replacement_kids(const Document& doc, ObjRef parent, ObjRef element) {
  ObjectPtr object = doc.get(parent);
  const Dict* d = object->dict_or_stream_dict();
  const Object* k = d ? d->get("K") : nullptr;
  if (!k) return std::unexpected(ArtifactError::of(ArtifactError::Kind::NoParent));
  // Only the array's own items are compared; the element inside a nested array doesn't count. For
  // element 5 0 R, [5 0 R 8 0 R] gives [8 0 R], while [5 0 R 8 0 R 5 0 R] counts two and is
  // refused.
  if (const auto* array = k->as_array()) {
    Array out;
    std::size_t count = 0;
    for (const auto& item : *array) {
      if (item.as_ref() == element) {
        ++count;
      } else {
        out.push_back(item);
      }
    }
    if (count != 1) return std::unexpected(ArtifactError::of(ArtifactError::Kind::ParentNotOnce));
    return Object(std::move(out));
  }
  // The element was the only kid, so an empty array is left.
  if (k->as_ref() == element) return Object(Array{});
  return std::unexpected(ArtifactError::of(ArtifactError::Kind::NoParent));
}

// The element's marked content grouped by the page each piece lies on.
std::map<ObjRef, std::set<std::int64_t>> ids_by_page(const Document& doc, const Dict& element,
                                                     const std::optional<ObjRef>& page, bool& unpaged) {
  std::map<ObjRef, std::set<std::int64_t>> out;
  unpaged = false;
  const Object* k = element.get("K");
  if (!k) return out;
  // Content in other streams is skipped, because only the page's own content is rewritten.
  for (const auto& m : marks(doc, *k, page, true)) {
    if (m.page) {
      out[*m.page].insert(m.mcid);
    } else {
      // Ids without a page can't be grouped; the flag lets the caller choose between ignoring them
      // and failing.
      unpaged = true;
    }
  }
  return out;
}

// The pointer leads into pages and is valid only as long as that list is unchanged; null means the
// reference is not a page of the document.
const quarn_model::Page* find_page(const std::vector<quarn_model::Page>& pages, ObjRef ref) {
  for (const auto& p : pages)
    if (p.id == ref) return &p;
  return nullptr;
}

}  // namespace

// Turns a figure's content into artifacts and takes the figure out of its parent's /K. It is
// lenient where mark_tag_artifact is strict: content that can't be found is passed over, and the
// figure is still unlinked.
std::expected<void, AltError> mark_decorative(Document& doc, std::uint32_t num, std::uint16_t generation) {
  auto figure = check_figure(doc, num, generation);
  if (!figure) return std::unexpected(figure.error());
  ObjRef self{num, generation};
  std::optional<ObjRef> page = figure->reference("Pg");
  // Without its own /Pg the figure takes the page inherited from the tags above it, which only the
  // tree walk knows.
  if (!page)
    for (const auto& e : elements(doc))
      if (e.reference == self) {
        page = e.page;
        break;
      }

  bool unpaged = false;
  auto by_page = ids_by_page(doc, *figure, page, unpaged);
  auto pages = quarn_model::pages(doc);
  // Every page is read before anything is stored.
  struct Rewrite {
    ObjRef page;
    Object contents;
    std::optional<std::int64_t> key;
  };
  std::vector<Rewrite> rewrites;
  for (const auto& [ref, ids] : by_page) {
    const auto* p = find_page(pages, ref);
    if (!p || ids.empty()) continue;
    auto entries = decode_page_streams(doc, p->dict);
    if (!entries) return std::unexpected(AltError::too_much_content());
    // Not strict: a page where none of the ids turns up is skipped, and one with some of them is
    // still changed.
    auto contents = artifact_contents(doc, p->dict, *entries, ids, false);
    if (!contents) continue;
    std::optional<std::int64_t> key;
    // The page's key in the parent tree; without it there is no array to clear.
    if (const Object* sp = p->dict.get("StructParents")) key = number(*sp);
    rewrites.push_back({ref, std::move(*contents), key});
  }
  for (auto& r : rewrites) {
    if (auto stored = store_contents(doc, r.page, std::move(r.contents)); !stored) return stored;
    if (r.key)
      if (auto cleared = clear_parent_tree(doc, *r.key, self); !cleared) return cleared;
  }

  auto parent = figure->reference("P");
  // Without a /P there is no list to remove the figure from, and the work ends as a success.
  if (!parent) return {};
  ObjectPtr parent_object = doc.get(*parent);
  const Dict* pd = parent_object->dict_or_stream_dict();
  const Object* k = pd ? pd->get("K") : nullptr;
  if (!k) return {};
  Object kids;
  if (k->as_ref() == self) {
    kids = Object(Array{});
  } else if (const auto* array = k->as_array()) {
    Array out;
    for (const auto& item : *array)
      if (item.as_ref() != self) out.push_back(item);
    kids = Object(std::move(out));
  } else {
    return {};
  }
  auto r = doc.update_dict(parent->num, parent->generation, [&](Dict& d) { d.set("K", std::move(kids)); });
  if (!r) return std::unexpected(AltError::cos(r.error()));
  return {};
}

// Turns a leaf tag's content into artifacts and unlinks the tag. The checks on tag, pages, parent
// and content come first, and existing objects are changed only in the last part, so a failed
// check leaves the page and the tree as they were.
std::expected<void, ArtifactError> mark_tag_artifact(Document& doc, std::uint32_t num, std::uint16_t generation) {
  using K = ArtifactError::Kind;
  if (!tree_root(doc)) return std::unexpected(ArtifactError::of(K::NoTags));
  ObjRef self{num, generation};
  std::optional<Element> tag;
  for (auto& e : elements(doc))
    if (e.reference == self) {
      tag = std::move(e);
      break;
    }
  // elements reports only indirect tags reachable from the root, so a stray tag object that the
  // tree doesn't list is refused here.
  if (!tag) return std::unexpected(ArtifactError::not_tag(num));
  const Object* k = tag->dict.get("K");
  // Child tags would lose their place in the tree along with this one, so only a leaf is accepted.
  if (k && has_child_structure(doc, *k)) return std::unexpected(ArtifactError::of(K::HasChildren));
  bool unpaged = false;
  auto by_page = ids_by_page(doc, tag->dict, tag->page, unpaged);
  // A tag whose ids all lack a page does have content, so it passes here and gets the more fitting
  // NoPage below.
  if (by_page.empty() && !unpaged) return std::unexpected(ArtifactError::of(K::NoDirectContent));
  auto pages = quarn_model::pages(doc);
  if (unpaged) return std::unexpected(ArtifactError::of(K::NoPage));
  // This check is why the later loop can use the result of find_page without testing it for null.
  for (const auto& [ref, ids] : by_page)
    if (!find_page(pages, ref)) return std::unexpected(ArtifactError::of(K::NoPage));
  auto parent = tag->dict.reference("P");
  if (!parent) return std::unexpected(ArtifactError::of(K::NoParent));
  // Worked out before any page is rewritten, so a parent that lists the tag twice stops the call
  // in time.
  auto kids = replacement_kids(doc, *parent, self);
  if (!kids) return std::unexpected(kids.error());

  // Every page must hold all of its ids before anything is stored.
  struct Rewrite {
    ObjRef page;
    Object contents;
    std::optional<std::int64_t> key;
  };
  std::vector<Rewrite> rewrites;
  for (const auto& [ref, ids] : by_page) {
    const auto* p = find_page(pages, ref);
    auto entries = decode_page_streams(doc, p->dict);
    if (!entries) return std::unexpected(ArtifactError::of(K::TooMuchContent));
    // Strict: if one id is not found on its page, the whole call fails.
    auto contents = artifact_contents(doc, p->dict, *entries, ids, true);
    if (!contents) return std::unexpected(ArtifactError::of(K::ContentNotFound));
    std::optional<std::int64_t> key;
    if (const Object* sp = p->dict.get("StructParents")) key = number(*sp);
    rewrites.push_back({ref, std::move(*contents), key});
  }
  for (auto& r : rewrites) {
    // store_contents fails only with a cos error, so cos_error() has a value to unwrap here.
    if (auto stored = store_contents(doc, r.page, std::move(r.contents)); !stored)
      return std::unexpected(ArtifactError::cos(*stored.error().cos_error()));
    if (r.key)
      if (auto cleared = clear_parent_tree(doc, *r.key, self); !cleared)
        return std::unexpected(ArtifactError::parent_tree(cleared.error()));
  }
  // The tree is changed after the pages, so the tag stays listed if storing a page fails.
  if (auto r = doc.update_dict(parent->num, parent->generation, [&](Dict& d) { d.set("K", std::move(*kids)); });
      !r)
    return std::unexpected(ArtifactError::cos(r.error()));
  // The tag object itself stays in the document, and without /P it no longer points back to a
  // parent that doesn't list it.
  if (auto r = doc.update_dict(num, generation, [](Dict& d) { d.remove("P"); }); !r)
    return std::unexpected(ArtifactError::cos(r.error()));
  return {};
}

}  // namespace quarn_a11y::alt
