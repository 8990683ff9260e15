// The tiling-pattern guard: everything a checked page can reach that may
// draw a tiling pattern (its resources, the resources the page tree holds,
// annotation appearances, and below them forms, soft masks and Type 3
// fonts) is followed into every pattern, and a pattern whose cell shows
// text, images or replacement text refuses the redaction. A cell is drawn
// wherever the pattern paints, so the content walk can't cut what it shows
// under a mark.

#include "quarn_redact/pattern_guard.hpp"

#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "guard.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_redact/redact.hpp"

namespace quarn_redact::pattern_guard {

using quarn_cos::document::Document;
using quarn_cos::held::HeldObject;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

// Page-tree scan limits: nodes visited, direct Parent dictionaries queued,
// shared resources values collected.
constexpr std::size_t kMaxTreeNodes = 1000000;
// A direct dictionary has no reference to remember it by, so the visited set can't bound these;
// this count does.
constexpr std::size_t kMaxQueuedParents = 512;
constexpr std::size_t kMaxTreeResources = 16384;

std::unexpected<PatternProblem> fail(PatternProblem problem) { return std::unexpected(problem); }

bool is_name(const Object& object, std::string_view name) {
  auto n = object.as_name();
  return n && *n == name;
}

// The entry as stored in `dict`, followed.
Step<HeldObject> resolved_entry(const Document& document, const Dict& dict, std::string_view key) {
  // A missing key and an explicit null look the same to callers, since both come back as the null
  // object. A direct value is viewed inside `dict`, which must outlive the result.
  return resolved(document, dict.get(key));
}

}  // namespace

Step<HeldObject> resolved(const Document& document, const Object* value) {
  if (!value) return HeldObject(quarn_cos::object::null_ptr(), quarn_cos::object::null_ptr().get());
  // The empty holder marks a borrowed value: nothing was loaded, so nothing has to be kept alive.
  if (!value->is_ref()) return HeldObject({}, value);
  std::uint32_t loads_left = kChainLoads;
  quarn_cos::object::ObjectPtr current;
  const Object* at = value;
  while (auto ref = at->as_ref()) {
    auto loaded = document.try_get(ref->num);
    if (!loaded) return fail(PatternProblem::Unreadable);
    // Replacing the holder can release the object `at` points into, so `at` is moved to the new
    // object before anything reads it again.
    current = std::move(*loaded);
    at = current.get();
    // The counter starts at 512 and is tested after the load, so 511 loads pass and the 512th
    // fails even if it reached a plain value. This is what ends a chain that loops, such as 5 to 6
    // and back to 5.
    if (--loads_left == 0) return fail(PatternProblem::OverBudget);
  }
  return HeldObject(std::move(current), at);
}

Verdict readable_form(const Document& document, const Dict& dict) {
  auto subtype = resolved_entry(document, dict, "Subtype");
  if (!subtype) return fail(subtype.error());
  if (!is_name(**subtype, "Form")) return fail(PatternProblem::Unreadable);
  // Either key counts only when its value resolves to something other than null.
  for (std::string_view key : {"Subtype2", "Ref"}) {
    auto value = resolved_entry(document, dict, key);
    if (!value) return fail(value.error());
    if (!(*value)->is_null()) return fail(PatternProblem::Unreadable);
  }
  return {};
}

Verdict replacement_text(const Document& document, const Dict& dict) {
  for (std::string_view key : {"ActualText", "Alt", "E"}) {
    auto value = resolved_entry(document, dict, key);
    if (!value) return fail(value.error());
    // The type of the value isn't looked at: anything but null counts as replacement text, even an
    // empty string.
    if (!(*value)->is_null()) return fail(PatternProblem::UnsafeContent);
  }
  return {};
}

Verdict Guard::spend() {
  if (objects_left == 0) return fail(PatternProblem::OverBudget);
  --objects_left;
  return {};
}

// Follows one value down to whatever can draw. Each call costs a unit, even for a number or for an
// object judged before, and depth 512 is still accepted while 513 is refused. Arrays, dictionaries
// and references recurse; other plain values end the descent.
Verdict Guard::walk(const Document& document, const Object& object, bool inside, std::uint64_t depth) {
  if (auto ok = spend(); !ok) return ok;
  if (depth > kMaxDepth) return fail(PatternProblem::OverBudget);
  switch (object.kind()) {
    case Object::Kind::Array:
      for (const auto& element : *object.as_array())
        if (auto ok = walk(document, element, inside, depth + 1); !ok) return ok;
      return {};
    case Object::Kind::Dictionary:
      return dictionary(document, *object.as_dict(), inside, false, depth);
    case Object::Kind::Stream: {
      const auto& stream = *object.as_stream();
      // Outside a pattern a stream isn't decoded and an image is accepted: only its dictionary is
      // followed, in search of patterns further down.
      if (!inside) return dictionary(document, stream.dict, false, true, depth);
      auto subtype = resolved_entry(document, stream.dict, "Subtype");
      if (!subtype) return fail(subtype.error());
      bool scan = false;
      if (is_name(**subtype, "Form")) {
        if (auto ok = readable_form(document, stream.dict); !ok) return ok;
        scan = true;
      } else if (is_name(**subtype, "Image")) {
        return fail(PatternProblem::UnsafeContent);
      } else {
        auto type = resolved_entry(document, stream.dict, "PatternType");
        if (!type) return fail(type.error());
        // A stream that is neither a form nor an image has its operators judged only if it is a
        // tiling cell (PatternType 1). For others the value is missing or different, the
        // comparison is false, and just the dictionary is walked.
        scan = (*type)->as_int() == 1;
      }
      if (scan)
        if (auto ok = content(document, stream); !ok) return ok;
      // The operators alone don't settle a cell: Do and scn count as harmless in the content scan
      // because what they paint is found here, through Resources and the other entries.
      return dictionary(document, stream.dict, true, true, depth);
    }
    case Object::Kind::Reference: {
      const Key key{*object.as_ref(), inside};
      // Inside a pattern a loop could hide what the cell draws; outside
      // one, an object met again has been judged already.
      if (inside && on_path.contains(key)) return fail(PatternProblem::Unreadable);
      // This test must come after the loop test. An object on the current path is also in
      // `visited`, so with the order swapped a loop inside a pattern would be accepted here.
      if (visited.contains(key)) return {};
      // Marked before the descent, so a loop outside a pattern ends at the second meeting. An
      // early mark can't hide a refusal, because the first failure ends the whole inspection.
      visited.insert(key);
      auto loaded = document.try_get(key.ref.num);
      if (!loaded) return fail(PatternProblem::Unreadable);
      // The walk below views this object in place, so the holder has to live until it returns.
      const quarn_cos::object::ObjectPtr holder = std::move(*loaded);
      on_path.insert(key);
      auto result = walk(document, *holder, inside, depth + 1);
      // Taken off the path again because a form used twice side by side is no loop; the second use
      // then ends at the `visited` test.
      on_path.erase(key);
      return result;
    }
    default:
      return {};
  }
}

Verdict Guard::dictionary(const Document& document, const Dict& dict, bool inside, bool is_stream,
                          std::uint64_t depth) {
  auto subtype = resolved_entry(document, dict, "Subtype");
  if (!subtype) return fail(subtype.error());
  auto type = resolved_entry(document, dict, "PatternType");
  if (!type) return fail(type.error());
  // A holder is something that draws with a Resources dictionary of its own. Other dictionaries
  // are mere containers and have every value walked: an appearance dictionary leads through its N
  // entry to a form stream, and that stream is the holder.
  const bool holder = is_stream || is_name(**subtype, "Type3") || is_name(**subtype, "Form") ||
                      (*type)->as_int() == 1;
  for (const auto& [key, value] : dict) {
    // Starts as success, which is what remains for a holder's entries other than Resources outside
    // a pattern; they are skipped.
    Verdict ok;
    if (!holder) {
      ok = walk(document, value, inside, depth + 1);
    } else if (key == "Resources") {
      ok = resources(document, &value, inside, depth + 1);
    } else if (inside) {
      // Inside a cell anything the holder names may be drawn with it.
      ok = walk(document, value, true, depth + 1);
    }
    if (!ok) return ok;
  }
  return {};
}

// One resource category inspected entry by entry: "XObject", "ExtGState"
// or "Properties".
Verdict Guard::resource_entries(const Document& document, const Dict& category, std::string_view kind,
                                bool inside, std::uint64_t depth) {
  for (const auto& [name, value] : category) {
    if (auto ok = spend(); !ok) return ok;
    auto entry = resolved(document, &value);
    if (!entry) return fail(entry.error());
    const Object& object = **entry;
    if (object.is_null()) continue;
    // `resources` sends XObject and Properties here only from inside a pattern, and just ExtGState
    // from both contexts. That is why an image can be refused below without a look at `inside`.
    if (kind == "XObject") {
      const auto* stream = object.as_stream();
      if (!stream) return fail(PatternProblem::Unreadable);
      auto subtype = resolved_entry(document, stream->dict, "Subtype");
      if (!subtype) return fail(subtype.error());
      if (is_name(**subtype, "Image")) return fail(PatternProblem::UnsafeContent);
      if (auto ok = readable_form(document, stream->dict); !ok) return ok;
      // Only the form's kind is settled here. Its content and resources are judged when
      // `resources` walks the same XObject entries afterwards.
      continue;
    }
    const Dict* dict = object.dict_or_stream_dict();
    if (!dict) return fail(PatternProblem::Unreadable);
    if (kind == "Properties") {
      if (auto ok = replacement_text(document, *dict); !ok) return ok;
      continue;
    }
    // A graphics state draws only through its soft mask's group.
    auto smask = resolved_entry(document, *dict, "SMask");
    if (!smask) return fail(smask.error());
    const Object& mask = **smask;
    if (mask.is_null() || is_name(mask, "None")) continue;
    const Dict* mask_dict = mask.as_dict();
    if (!mask_dict) return fail(PatternProblem::Unreadable);
    const Object* group_value = mask_dict->get("G");
    auto group = resolved(document, group_value);
    if (!group) return fail(group.error());
    const auto* group_stream = (*group)->as_stream();
    if (!group_stream) return fail(PatternProblem::Unreadable);
    if (auto ok = readable_form(document, group_stream->dict); !ok) return ok;
    // The stored value is walked, not the resolved stream, so a group given by reference is
    // recorded and a loop through it is noticed. The pointer can't be null here: a missing G
    // resolves to the null object, which is no stream and was refused above.
    if (auto ok = walk(document, *group_value, inside, depth + 1); !ok) return ok;
  }
  return {};
}

// Looks for patterns through fonts, forms and soft masks, and judges each pattern it finds.
// `inside` tells whether the resources belong to a pattern cell; it is passed down unchanged,
// except that patterns turn it on. A missing or null value is accepted, while a value of another
// kind that is no dictionary or stream is refused.
Verdict Guard::resources(const Document& document, const Object* value, bool inside, std::uint64_t depth) {
  if (auto ok = spend(); !ok) return ok;
  if (depth > kMaxDepth) return fail(PatternProblem::OverBudget);
  auto held = resolved(document, value);
  if (!held) return fail(held.error());
  if ((*held)->is_null()) return {};
  const Dict* dict = (*held)->dict_or_stream_dict();
  if (!dict) return fail(PatternProblem::Unreadable);
  const std::uint64_t next = depth + 1;
  for (const auto& [key, entry] : *dict) {
    if (key == "Font") {
      auto fonts = resolved(document, &entry);
      if (!fonts) return fail(fonts.error());
      const Dict* font_dict = (*fonts)->dict_or_stream_dict();
      if (!font_dict) return fail(PatternProblem::Unreadable);
      for (const auto& [name, font_value] : *font_dict) {
        if (auto ok = spend(); !ok) return ok;
        auto font = resolved(document, &font_value);
        if (!font) return fail(font.error());
        const Dict* font_entries = (*font)->dict_or_stream_dict();
        if (!font_entries) return fail(PatternProblem::Unreadable);
        auto subtype = resolved_entry(document, *font_entries, "Subtype");
        if (!subtype) return fail(subtype.error());
        // A Type 3 glyph is a small content stream with resources of its own.
        if (is_name(**subtype, "Type3") && font_entries->contains("Resources"))
          if (auto ok = resources(document, font_entries->get("Resources"), inside, next); !ok) return ok;
      }
      continue;
    }
    // Categories other than these four and Font are passed over without being resolved, so they
    // cost no units.
    if (key != "XObject" && key != "Pattern" && key != "ExtGState" && key != "Properties") continue;
    auto category = resolved(document, &entry);
    if (!category) return fail(category.error());
    if ((*category)->is_null()) continue;
    const Dict* entries = (*category)->dict_or_stream_dict();
    if (!entries) return fail(PatternProblem::Unreadable);
    if (key == "Pattern") {
      for (const auto& [name, pattern_value] : *entries) {
        if (auto ok = spend(); !ok) return ok;
        auto pattern = resolved(document, &pattern_value);
        if (!pattern) return fail(pattern.error());
        const Object& object = **pattern;
        if (object.is_null()) continue;
        const Dict* pattern_dict = object.dict_or_stream_dict();
        if (!pattern_dict) return fail(PatternProblem::Unreadable);
        auto type_value = resolved_entry(document, *pattern_dict, "PatternType");
        if (!type_value) return fail(type_value.error());
        auto type = (*type_value)->as_int();
        if (!type) return fail(PatternProblem::Unreadable);
        // The stored form has to agree with the type: a stream must be type 1 (tiling) and a plain
        // dictionary type 2 (shading). A stream claiming 2 or a dictionary claiming 1 is refused,
        // since it can't be told how it would be drawn.
        if (object.is_stream()) {
          // A tiling pattern always names its resources; without them its
          // cell could use whatever the drawing context happens to hold.
          if (*type != 1) return fail(PatternProblem::Unreadable);
          auto cell_resources = resolved_entry(document, *pattern_dict, "Resources");
          if (!cell_resources) return fail(cell_resources.error());
          if (!(*cell_resources)->dict_or_stream_dict()) return fail(PatternProblem::Unreadable);
        } else if (*type != 2) {
          return fail(PatternProblem::Unreadable);
        }
        // Here the context changes to inside, whatever it was before, and nothing below turns it
        // off again. An object already accepted on the page is therefore judged anew under its
        // inside key.
        if (auto ok = walk(document, pattern_value, true, next); !ok) return ok;
      }
      continue;
    }
    if (inside || key == "ExtGState")
      if (auto ok = resource_entries(document, *entries, key, inside, next); !ok) return ok;
    if (key != "XObject") continue;
    // In a cell this is the second pass over the same entries, and each pass is paid for. A form
    // stored by reference costs four units before its operators and resources: one in
    // resource_entries, one here, one for the reference and one for the stream.
    for (const auto& [name, xobject_value] : *entries) {
      if (auto ok = spend(); !ok) return ok;
      auto xobject = resolved(document, &xobject_value);
      if (!xobject) return fail(xobject.error());
      const auto* stream = (*xobject)->as_stream();
      // Inside a cell only null entries end here, as resource_entries has already refused other
      // values that are no streams.
      if (!stream) continue;
      auto subtype = resolved_entry(document, stream->dict, "Subtype");
      if (!subtype) return fail(subtype.error());
      // Walked through the entry as stored, so that a form met again (or
      // one that draws itself) is recognised by its reference.
      if (is_name(**subtype, "Form"))
        if (auto ok = walk(document, xobject_value, inside, next); !ok) return ok;
    }
  }
  return {};
}

namespace {

// The resources values that the page tree's inner nodes hold for their
// pages (a page with resources of its own does not inherit them, but they
// stay reachable). Fails on what can't be loaded and on trees too large to
// follow.
Step<std::vector<Object>> tree_holders(const Document& document, const std::vector<quarn_model::Page>& pages) {
  // Starts at the catalog's Pages node and follows both Kids and Parent links, so a node that only
  // a Parent entry names is found too. A missing Root or Pages reference gives an empty list, not
  // a failure.
  std::vector<Object> collected;
  auto root = document.trailer.reference("Root");
  if (!root) return collected;
  auto catalog = document.try_get_reference(root->num, root->generation);
  if (!catalog) return fail(PatternProblem::Unreadable);
  const quarn_cos::object::ObjectPtr catalog_holder = std::move(*catalog);
  const Dict* catalog_dict = catalog_holder->dict_or_stream_dict();
  if (!catalog_dict) return collected;
  auto tree_root = catalog_dict->reference("Pages");
  if (!tree_root) return collected;

  std::unordered_set<ObjRef> page_refs;
  // Lets the scan recognise listed pages and leave out their own Resources, which `check` judges
  // page by page.
  for (const auto& page : pages) page_refs.insert(page.id);

  std::vector<ObjRef> stack{*tree_root};
  std::unordered_set<ObjRef> visited{*tree_root};
  std::vector<Object> queued;
  std::size_t next_queued = 0;

  auto push = [&](const Object& value) -> Verdict {
    auto ref = value.as_ref();
    // Values that aren't references are ignored here, which is why a direct Parent dictionary is
    // queued separately.
    if (!ref || visited.contains(*ref)) return {};
    visited.insert(*ref);
    if (visited.size() > kMaxTreeNodes) return fail(PatternProblem::OverBudget);
    stack.push_back(*ref);
    return {};
  };

  auto process = [&](const Dict& node, bool is_page) -> Verdict {
    if (const Object* parent = node.get("Parent")) {
      if (parent->is_dict()) {
        // Processed entries stay in the list, so this limits the total ever queued: 512 fit and
        // the 513th is refused. It also bounds the scan, as each direct parent may hold another.
        if (queued.size() >= kMaxQueuedParents) return fail(PatternProblem::OverBudget);
        queued.push_back(*parent);
      } else if (auto ok = push(*parent); !ok) {
        return ok;
      }
    }
    if (!is_page) {
      if (const Object* resources = node.get("Resources")) {
        // Stored as an Object of its own because the node's holder is released before the
        // collected values are used.
        collected.push_back(*resources);
        if (collected.size() > kMaxTreeResources) return fail(PatternProblem::OverBudget);
      }
    }
    auto type = resolved_entry(document, node, "Type");
    if (!type) return fail(type.error());
    // Decides whether Kids is followed. A node typed Pages goes on, and so does one with Kids
    // whose type is missing or unknown; a node typed Page stops here even if it has Kids.
    if (!is_name(**type, "Pages") && (!node.contains("Kids") || is_name(**type, "Page"))) return {};
    const Object* kids = node.get("Kids");
    if (!kids) return {};
    // Declared outside the branch below because the loop over the kids still views the loaded
    // array after that branch ends.
    quarn_cos::object::ObjectPtr kids_holder;
    const Object* kids_value = kids;
    if (auto ref = kids->as_ref()) {
      auto loaded = document.try_get(ref->num);
      if (!loaded) return fail(PatternProblem::Unreadable);
      kids_holder = std::move(*loaded);
      kids_value = kids_holder.get();
    }
    if (const auto* array = kids_value->as_array())
      for (const auto& kid : *array)
        if (auto ok = push(kid); !ok) return ok;
    return {};
  };

  // Empties the stack of references before taking the next direct parent, whose processing may
  // fill the stack again. The scan is complete only when both have run out.
  for (;;) {
    if (!stack.empty()) {
      const ObjRef ref = stack.back();
      stack.pop_back();
      auto loaded = document.try_get(ref.num);
      if (!loaded) return fail(PatternProblem::Unreadable);
      const quarn_cos::object::ObjectPtr holder = std::move(*loaded);
      if (const Dict* node = holder->dict_or_stream_dict())
        if (auto ok = process(*node, page_refs.contains(ref)); !ok) return fail(ok.error());
    } else if (next_queued < queued.size()) {
      // Moved out first: processing may queue more and move the list.
      const Object parent = std::move(queued[next_queued++]);
      // The cast can't come back empty, since only dictionaries are queued. A parent isn't a
      // listed page, so its Resources are collected.
      if (auto ok = process(*parent.as_dict(), false); !ok) return fail(ok.error());
    } else {
      break;
    }
  }
  return collected;
}

}  // namespace

// `pages` holds indexes from zero, while the errors name pages from one. The first refusal ends
// the check, and the tree's shared resources come before any page.
std::expected<void, RedactError> check(const Document& document, const std::vector<std::size_t>& pages,
                                       bool tree_scan) {
  const auto page_list = quarn_model::pages(document);
  if (tree_scan && !pages.empty()) {
    // Resources held by the tree belong to no single page, so a problem there is reported under
    // the first page asked for: indexes 4 and 7 give page 5.
    const std::size_t first = pages.front() + 1;
    auto holders = tree_holders(document, page_list);
    if (!holders) return std::unexpected(RedactError::unsafe_pattern(first, holders.error()));
    for (const auto& value : *holders) {
      // A new guard for each value gives it full budgets, at the price of judging objects again
      // that several values share.
      auto guard = Guard::fresh();
      if (auto ok = guard.resources(document, &value, false, 0); !ok)
        return std::unexpected(RedactError::unsafe_pattern(first, ok.error()));
    }
  }
  for (const std::size_t index : pages) {
    if (index >= page_list.size()) return std::unexpected(RedactError::unreadable_content(index + 1));
    const auto& page = page_list[index];
    // Each page gets budgets of its own.
    auto guard = Guard::fresh();
    // Gathers the page's several ways to fail into one verdict, so the page number is added in a
    // single place.
    auto page_check = [&]() -> Verdict {
      if (const Object* resources = page.dict.get("Resources"))
        if (auto ok = guard.resources(document, resources, false, 0); !ok) return ok;
      for (const auto& annotation : annots_of(document, page)) {
        // `dict` and `appearance` below may point into the loaded annotation, so this has to stay
        // in scope until the walk is done.
        auto held = resolved(document, &annotation);
        if (!held) return fail(held.error());
        const Dict* dict = (*held)->dict_or_stream_dict();
        if (!dict) continue;
        if (const Object* appearance = dict->get("AP"))
          if (auto ok = guard.walk(document, *appearance, false, 0); !ok) return ok;
      }
      return {};
    };
    if (auto ok = page_check(); !ok) return std::unexpected(RedactError::unsafe_pattern(index + 1, ok.error()));
  }
  return {};
}

// Judges the pruned objects that the document can still reach as if they were inside a pattern;
// those it can't reach are skipped. `page` serves only the message and is passed on unchanged, so
// unlike the indexes of `check` it must already count from one.
std::expected<void, RedactError> check_pruned_unreachable(const Document& document, std::span<const ObjRef> pruned,
                                                          std::size_t page) {
  if (pruned.empty()) return {};
  auto reachable = quarn_cos::writer::reachable_objects(document);
  if (!reachable) return std::unexpected(RedactError::cos(std::move(reachable.error())));
  // One guard for all: the detached patterns are judged together.
  auto guard = Guard::fresh();
  std::unordered_set<ObjRef> inspected;
  for (const ObjRef& ref : pruned) {
    // Reachability is looked up by object number, repeats by the whole reference. With 12, 12 and
    // 30 pruned and only 12 reachable, one walk is made.
    if (!reachable->contains(ref.num) || !inspected.insert(ref).second) continue;
    // Wrapping the reference sends it through the walk's reference case, which records it in the
    // shared guard, so parts common to several patterns are judged once.
    if (auto ok = guard.walk(document, Object(ref), true, 0); !ok)
      return std::unexpected(RedactError::unsafe_pattern(page, ok.error()));
  }
  return {};
}

}  // namespace quarn_redact::pattern_guard
