// Bringing the structure tree in line with one rewritten content stream: the
// elements whose sections changed lose their text entries (and so do their
// ancestors), kids naming sections that no longer draw anything go, and
// references into a replaced form follow it to its new object.

#include <vector>

#include "quarn_redact/tags.hpp"
#include "tree.hpp"

namespace quarn_redact::tags {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

// One item of the walk's stack. The object is held by value, page is the page handed down by the
// enclosing elements, if known, and above describes the nearest enclosing elements for the later
// climb.
struct Entry {
  Object object;
  std::optional<ObjRef> page;
  Above above;
};

// An indirect element to be rewritten, as the walk saw it.
struct Pending {
  ObjRef element;
  // The dictionary as it was during the walk; rewrite() takes the kids from it and compares the
  // result with it.
  Dict dict;
  std::optional<ObjRef> page;
  // False for an element that is rewritten only because its form moved: it keeps its text entries
  // and so do its ancestors.
  bool changed = false;
};

// An MCR pointed at the new form; StmOwn follows only when it named the old.
void retarget(Dict& mcr, const FormStream& stream) {
  mcr.set("Stm", Object(stream.new_ref));
  if (mcr.reference("StmOwn") == stream.old_ref) mcr.set("StmOwn", Object(stream.new_ref));
}

// Works in two phases. The walk only collects the elements to rewrite and the parents of each one;
// update() stores the changes after the walk has ended. A refusal during the walk therefore comes
// before any element is rewritten.
class Cleaner {
 public:
  Cleaner(Document& document, ObjRef page, const std::optional<FormStream>& stream, const Mcids& changed,
          const Mcids& emptied)
      : doc_(document), target_(page), stream_(stream), changed_(changed), emptied_(emptied) {}

  std::expected<std::size_t, RedactError> run(const Dict& root) {
    // The stack is last in, first out, so K is walked to its end before the other two. Elements
    // are then mostly met from their parents, with the page handed down; ParentTree and IDTree add
    // those that K does not reach.
    for (std::string_view key : {"IDTree", "ParentTree", "K"})
      if (const Object* v = root.get(key)) stack_.push_back({*v, std::nullopt, Above{}});
    while (!stack_.empty()) {
      // Moved out before the visit, because visit() pushes onto the same stack.
      Entry entry = std::move(stack_.back());
      stack_.pop_back();
      if (auto visited = visit(entry); !visited) return std::unexpected(visited.error());
    }
    return update();
  }

 private:
  std::optional<std::int64_t> mcid(const Object& kid, std::optional<ObjRef> page) const {
    return mcid_of(doc_, kid, page, target_, stream_);
  }

  // The element's own Pg wins, then the page handed down. The search through inherited_page() is
  // left for elements met without either, for example from ParentTree.
  std::expected<std::optional<ObjRef>, RedactError> page_of(const Dict& element, std::optional<ObjRef> page) {
    if (auto own = element.reference("Pg")) return own;
    if (page) return page;
    return inherited_page(doc_, element, cache_);
  }

  void push_all(const Array& items, const std::optional<ObjRef>& page, const Above& above) {
    for (const auto& item : items) stack_.push_back({item, page, above});
  }

  std::expected<void, RedactError> visit(const Entry& entry) {
    const Object& object = entry.object;
    if (const auto* arr = object.as_array()) {
      push_all(*arr, entry.page, entry.above);
      return {};
    }
    if (const Dict* d = object.as_dict()) return in_place(*d, entry);
    if (auto ref = object.as_ref()) return indirect(*ref, entry);
    return {};
  }

  // A dictionary written inside another object: an element there can't be
  // changed on its own, so one that would have to change refuses.
  std::expected<void, RedactError> in_place(const Dict& d, const Entry& entry) {
    // Without S this is no structure element but a tree node or similar, so its entries are walked
    // with page and parents unchanged.
    if (!d.contains("S")) {
      push_all(tree_node_entries(d), entry.page, entry.above);
      return {};
    }
    auto page = page_of(d, entry.page);
    if (!page) return std::unexpected(page.error());
    auto kids = kids_of(doc_, d);
    // With a replaced form any kid naming its content refuses, since the reference would have to
    // move; otherwise only a changed or emptied section does.
    for (const auto& kid : kids)
      if (auto id = mcid(kid, *page); id && (stream_ || changed_.contains(*id) || emptied_.contains(*id)))
        return std::unexpected(RedactError::tags_uncleanable());
    // This element has no reference of its own, so the parent stays the nearest indirect one, and
    // the flag remembers that text was seen in place on the way down.
    push_all(kids, *page, Above{entry.above.parent, entry.above.text_in_place || tree::has_text(d)});
    return {};
  }

  std::expected<void, RedactError> indirect(ObjRef ref, const Entry& entry) {
    // Recorded before the seen test, so a further way to reach the same object is recorded as
    // well.
    parents_.record(ref, entry.above);
    // Ends loops and keeps an element from being queued twice.
    if (!seen_.insert(ref).second) return {};
    if (seen_.size() > tree::kMaxObjects) return std::unexpected(RedactError::tags_uncleanable());
    auto held = tree::fetch(doc_, ref);
    if (!held) return std::unexpected(held.error());
    const Object& object = **held;
    if (const auto* arr = object.as_array()) {
      push_all(*arr, entry.page, entry.above);
      return {};
    }
    const Dict* d = object.dict_or_stream_dict();
    if (!d) return {};
    if (!d->contains("S")) {
      push_all(tree_node_entries(*d), entry.page, entry.above);
      return {};
    }
    auto page = page_of(*d, entry.page);
    if (!page) return std::unexpected(page.error());
    auto kids = kids_of(doc_, *d);
    bool changed = false, names = false;
    for (const auto& kid : kids)
      if (auto id = mcid(kid, *page)) {
        names = true;
        // An id that is only in emptied does not queue its element; the kid is dropped only if
        // something else has the element rewritten.
        if (changed_.contains(*id)) changed = true;
      }
    // A replaced form's references all move to the new object, so every
    // element naming its content is rewritten, changed or not.
    if (changed || (stream_ && names)) pending_.push_back({ref, *d, *page, changed});
    // An indirect element becomes the parent of its kids, and the in-place text flag starts again
    // from false.
    push_all(kids, *page, Above{ref, false});
    return {};
  }

  std::expected<std::size_t, RedactError> update() {
    std::vector<ObjRef> start;
    // Only changed elements start the climb; their ancestors are cleared after all the rewrites
    // are stored.
    for (const auto& p : pending_)
      if (p.changed) start.push_back(p.element);
    std::size_t count = 0;
    for (const auto& p : pending_) {
      auto rewritten = rewrite(p);
      if (!rewritten) return std::unexpected(rewritten.error());
      count += *rewritten;
    }
    auto climbed = clear_ancestors(doc_, start, parents_);
    if (!climbed) return std::unexpected(climbed.error());
    return count + *climbed;
  }

  // Gives 1 when a changed element now differs from what the walk saw.
  std::expected<std::size_t, RedactError> rewrite(const Pending& p) {
    const Object* k = p.dict.get("K");
    bool had_array = false;
    std::vector<Object> kids;
    if (k) {
      // K may refer to an array held in another object. It is read through the reference, and the
      // kept kids are then written directly into the element. A reference to a single kid is kept
      // as it is.
      ObjectPtr held = doc_.resolve(*k);
      if (const auto* arr = held->as_array()) {
        had_array = true;
        kids = *arr;
      } else {
        kids.push_back(*k);
      }
    }
    std::vector<Object> kept;
    for (auto& kid : kids) {
      auto id = mcid(kid, p.page);
      // With K as [3 4 7] and 4 emptied, [3 7] is left. A lone 4 leaves nothing, and K is removed
      // below.
      if (id && emptied_.contains(*id)) continue;
      if (id && stream_) {
        // A reference dictionary written in K is edited in the local copy and stored with the
        // element; an indirect one is stored as its own object, and K keeps pointing to it.
        if (Dict* in_place = kid.as_dict_mut()) {
          retarget(*in_place, *stream_);
        } else if (auto ref = kid.as_ref()) {
          auto stored = tree::store_changed(doc_, *ref, [&](Dict& mcr) { retarget(mcr, *stream_); });
          if (!stored) return std::unexpected(stored.error());
        }
      }
      kept.push_back(std::move(kid));
    }
    auto stored = tree::store_changed(doc_, p.element, [&](Dict& element) {
      if (p.changed) tree::remove_text(element);
      // An array stays an array even when it is empty or has one kid left, so only a K that was a
      // single value can be removed.
      if (had_array)
        element.set("K", Object(Array(std::move(kept))));
      else if (!kept.empty())
        element.set("K", std::move(kept.front()));
      else
        element.remove("K");
    });
    if (!stored) return std::unexpected(stored.error());
    if (!p.changed) return 0;
    // Read again and compared, so a changed element that had no text to lose and kept its K as it
    // was is not counted.
    auto after = doc_.get(p.element);
    const Dict* now = after->dict_or_stream_dict();
    return now && *now == p.dict ? 0 : 1;
  }

  Document& doc_;
  ObjRef target_;
  // This and the two sets below refer to the caller's objects, which must outlive the Cleaner;
  // clean_within() uses it within a single expression.
  const std::optional<FormStream>& stream_;
  const Mcids& changed_;
  const Mcids& emptied_;
  std::vector<Entry> stack_;
  std::unordered_set<ObjRef> seen_;
  PageCache cache_;
  Parents parents_;
  std::vector<Pending> pending_;
};

}  // namespace

bool has_tree(const Document& document) { return tree::tree_root(document).has_value(); }

std::expected<std::size_t, RedactError> clean_within(Document& document, ObjRef page,
                                                     const std::optional<FormStream>& stream,
                                                     const Mcids& changed, const Mcids& emptied) {
  // A replaced form alone is reason enough to run, because references to it must move even if no
  // section changed.
  if (changed.empty() && !stream) return 0;
  auto root = tree::tree_root(document);
  if (!root) return 0;
  return Cleaner(document, page, stream, changed, emptied).run(*root);
}

}  // namespace quarn_redact::tags
