/*
 * Decides which source comments travel to which target page. choose pairs page i of the source
 * with page i of the target, gathers the comments of the paired source pages, notes what each
 * referenced comment answers through /IRT, and follows those links to drop replies whose chain has
 * no end among the gathered comments. Popups are no part of that choice: page_popups lists them
 * separately, so that the importer can match them with the comments it has placed. Both documents
 * are only read here.
 */
#include "comment_choose.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "quarn_organize/import_walk.hpp"

namespace quarn_organize::comments {

using quarn_cos::object::Array;
using quarn_cos::object::ObjectPtr;

namespace {

// What an annotation's /IRT says about it.
struct Reply {
  // None stands for a comment without /IRT, To for one whose /IRT is a reference, Broken for one
  // whose /IRT holds anything else. `to` has a meaning only in the To state.
  enum class State : std::uint8_t { None, To, Broken };
  State state = State::None;
  ObjRef to;
};

// The elements of a page's /Annots array (resolved); empty when the page or
// the value is not what it should be.
Array annots_of(const Document& source, ObjRef page) {
  ObjectPtr page_object = source.get(page);
  const Dict* d = page_object->dict_or_stream_dict();
  if (!d) return {};
  const Object* annots = d->get("Annots");
  if (!annots) return {};
  ObjectPtr held = source.resolve(*annots);
  const Array* array = held->as_array();
  // Returned as a copy, so callers can go on iterating after `held` has let go of the resolved
  // object.
  return array ? *array : Array{};
}

}  // namespace

// Popup, Link and Widget are not in the list, so popups never count as comments of their own and
// links and form widgets are left behind.
bool is_comment_subtype(std::string_view subtype) {
  static constexpr std::array<std::string_view, 16> kSubtypes{
      "Ink",      "Text",     "Line",     "Stamp",     "Caret",     "Sound",
      "Square",   "Circle",   "Polygon",  "FreeText",  "PolyLine",  "Squiggly",
      "Highlight", "Underline", "StrikeOut", "FileAttachment"};
  return std::find(kSubtypes.begin(), kSubtypes.end(), subtype) != kSubtypes.end();
}

std::vector<Incoming> page_comments(const Document& source, ObjRef page) {
  std::vector<Incoming> out;
  for (const Object& element : annots_of(source, page)) {
    ObjectPtr held = source.resolve(element);
    const Dict* d = held->dict_or_stream_dict();
    if (!d) continue;
    const Object* subtype = d->get("Subtype");
    if (!subtype) continue;
    ObjectPtr subtype_held = source.resolve(*subtype);
    auto name = subtype_held->as_name();
    if (!name || !is_comment_subtype(*name)) continue;
    // The element is kept as stored, not resolved: its reference is what replies and the
    // importer's map identify the comment by.
    out.push_back(Incoming{*d, element});
  }
  return out;
}

std::vector<std::pair<ObjRef, ObjRef>> page_popups(const Document& source, ObjRef page) {
  std::vector<std::pair<ObjRef, ObjRef>> out;
  for (const Object& element : annots_of(source, page)) {
    auto ref = element.as_ref();
    // A popup written inline has no reference to report, so it is passed over, as is one without a
    // /Parent reference.
    if (!ref) continue;
    ObjectPtr held = source.get(*ref);
    const Dict* d = held->dict_or_stream_dict();
    if (!d || d->name("Subtype") != std::optional<std::string_view>("Popup")) continue;
    auto parent = d->reference("Parent");
    if (!parent) continue;
    out.emplace_back(*ref, *parent);
  }
  return out;
}

std::expected<Choice, OrganizeError> choose(const Document& target, const Document& source) {
  auto source_pages = walk(source);
  if (!source_pages) return std::unexpected(source_pages.error());
  auto target_pages = walk(target);
  if (!target_pages) return std::unexpected(target_pages.error());

  Choice choice;
  // Surplus pages on either side are ignored. With 5 source pages and 3 target pages only the
  // first 3 are read, and a reply on page 1 to a comment on page 5 is then dropped because its
  // chain leads out of the gathered comments.
  const std::size_t count = std::min(source_pages->size(), target_pages->size());
  for (std::size_t i = 0; i < count; ++i) {
    choice.pairs.emplace_back((*source_pages)[i].first, (*target_pages)[i].first);
    choice.incoming.push_back(page_comments(source, (*source_pages)[i].first));
  }

  // The entry met last decides for a reference listed more than once.
  std::unordered_map<ObjRef, Reply> replies;
  for (const auto& list : choice.incoming) {
    for (const Incoming& item : list) {
      auto ref = item.entry.as_ref();
      if (!ref) continue;
      Reply reply;
      if (const Object* irt = item.dict.get("IRT")) {
        if (auto to = irt->as_ref()) {
          reply.state = Reply::State::To;
          reply.to = *to;
        } else {
          reply.state = Reply::State::Broken;
        }
      }
      replies[*ref] = reply;
    }
  }

  // A chain is rooted when it ends at a comment that answers nothing, or
  // comes back to itself (a ring comes along whole). Each walk visits every
  // reference at most once, so it is bounded by the number of comments.
  std::unordered_map<ObjRef, bool> rooted;
  // If A answers B, B answers C and C has no /IRT, the walk from A collects all three and marks
  // them true. If C was not gathered, the walk stops there and A and B become false.
  for (const auto& entry : replies) {
    const ObjRef start = entry.first;
    if (rooted.contains(start)) continue;
    std::vector<ObjRef> path;
    std::unordered_set<ObjRef> visited;
    ObjRef current = start;
    bool answer = false;
    while (true) {
      if (auto known = rooted.find(current); known != rooted.end()) {
        answer = known->second;
        break;
      }
      // `rooted` is filled only after a walk ends, so meeting a reference again within one walk
      // can only mean a ring.
      if (!visited.insert(current).second) {
        answer = true;
        break;
      }
      auto reply = replies.find(current);
      if (reply == replies.end()) {
        answer = false;
        break;
      }
      path.push_back(current);
      if (reply->second.state == Reply::State::None) {
        answer = true;
        break;
      }
      if (reply->second.state == Reply::State::Broken) {
        answer = false;
        break;
      }
      current = reply->second.to;
    }
    for (const ObjRef& ref : path) rooted[ref] = answer;
  }

  for (auto& list : choice.incoming) {
    // The test looks up the comment being answered, not the item itself, so inline comments, which
    // have no entry in `rooted`, follow the same rule. An answered comment that was not gathered
    // has no entry either, and its reply goes.
    std::erase_if(list, [&](const Incoming& item) {
      const Object* irt = item.dict.get("IRT");
      if (!irt) return false;
      auto to = irt->as_ref();
      if (!to) return true;
      auto found = rooted.find(*to);
      return found == rooted.end() || !found->second;
    });
  }
  return choice;
}

}  // namespace quarn_organize::comments
