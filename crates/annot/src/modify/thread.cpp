// Comment threads: replies and state replies, deletion with the whole
// thread, and the replace-text pair.

#include <algorithm>
#include <string>
#include <unordered_map>

#include "common.hpp"
#include "quarn_annot/create.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_annot/rect.hpp"

namespace quarn_annot::modify {

using namespace detail;
using quarn_cos::object::PdfString;

namespace {

// Follows an entry that may be a reference or a direct dictionary and hands back a copy, so edits
// to the result do not reach the document. Anything that carries no dictionary gives nullopt,
// which the loops below treat as an entry to pass over.
std::optional<Dict> dict_at(const Document& document, const Object& entry) {
  auto resolved = document.resolve(entry);
  if (const Dict* d = resolved->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

std::string_view state_name(types::ReviewState state) {
  switch (state) {
    case types::ReviewState::None:
      return "None";
    case types::ReviewState::Accepted:
      return "Accepted";
    case types::ReviewState::Rejected:
      return "Rejected";
    case types::ReviewState::Cancelled:
      return "Cancelled";
    case types::ReviewState::Completed:
      return "Completed";
  }
  // Reached only by a value outside the enumerators; it reads as no state.
  return "None";
}

// Builds the readable contents of a state reply. Accepted with an empty author gives "Accepted set
// by unknown".
std::string state_text(std::string_view state, std::string_view author) {
  return std::string(state) + " set by " + std::string(author.empty() ? "unknown" : author);
}

// A page reference with its own copy of the annotation list. Positions in entries are the
// annotation indices that callers pass in.
struct PageEntries {
  ObjRef page;
  std::vector<Object> entries;
};

// The page's entries, with the page and the index checked; nothing is
// promoted, so the questions asked here leave the document as it was.
std::expected<PageEntries, AnnotError> entries_at(const Document& document, std::size_t page,
                                                  std::size_t annotation) {
  auto pages = lookup::page_refs(document);
  if (!pages) return std::unexpected(pages.error());
  if (page >= pages->size()) return std::unexpected(AnnotError::no_page(page));
  PageEntries out{(*pages)[page], lookup::annots(document, (*pages)[page])};
  // Also covers a page without annotations, where even index 0 is refused.
  if (annotation >= out.entries.size()) return std::unexpected(AnnotError::no_comment(page, annotation));
  return out;
}

// Where the walk through a thread begins. A direct dictionary has no reference that others could
// name, so its pop-up stands in for it; without a pop-up there is no start and the thread stays
// empty.
std::optional<ObjRef> thread_start(const Object& entry) {
  if (auto ref = entry.as_ref()) return ref;
  if (const Dict* d = entry.as_dict()) return d->reference("Popup");
  return std::nullopt;
}

// The parent of a reply or state reply, refused when it is a pop-up.
std::expected<Target, AnnotError> parent_of(Document& document, std::size_t page, std::size_t annotation,
                                            std::string_view refusal) {
  auto target = find(document, page, annotation);
  // A failed find skips this test and goes back to the caller with its own error.
  if (target && has_subtype(target->before, "Popup"))
    return std::unexpected(AnnotError(std::string(refusal)));
  return target;
}

Rect stored_rect(const Dict& parent) {
  auto r = number_list(parent, "Rect");
  // A missing or short /Rect becomes a zero rectangle instead of an error, so a reply can still be
  // built; numbers after the fourth are ignored.
  if (!r || r->size() < 4) return {0, 0, 0, 0};
  return {(*r)[0], (*r)[1], (*r)[2], (*r)[3]};
}

// The reply's /Rect is the parent's exactly as stored, not normalised.
Dict reply_base(const Target& parent, std::string_view text, std::string_view author, const types::Meta& meta,
                int flags) {
  Dict reply = create::base_dict("Text", stored_rect(parent.before), parent.page, text, author, meta);
  // Replaces what base_dict made of the rectangle with the parent's own object; a parent without
  // /Rect gets four zeros.
  if (const Object* rect = parent.before.get("Rect")) {
    reply.set("Rect", *rect);
  } else {
    reply.set("Rect", rect_object({0, 0, 0, 0}));
  }
  // This link makes the annotation a reply. with_replies_and_popups reads the same key, so without
  // it the reply would stay behind when its parent is deleted.
  reply.set("IRT", Object(parent.ref));
  reply.set("F", Object(flags));
  return reply;
}

// Stores the annotation as its own object and lists it last on the page. The index returned is the
// list's length before the insertion: with three entries, the new one is at 3.
std::expected<std::size_t, AnnotError> append(Document& document, ObjRef page, Dict annotation) {
  ObjRef ref = document.add(Object(std::move(annotation)));
  auto entries = lookup::annots(document, page);
  std::size_t index = entries.size();
  entries.emplace_back(ref);
  if (auto written = lookup::set_annots(document, page, std::move(entries)); !written) {
    return std::unexpected(written.error());
  }
  return index;
}

}  // namespace

// Collects the references that belong with start in two steps: first a map from each owner to the
// entries that name it, then a walk over that map with a stack. Links are followed from owner to
// dependant, so starting at a reply does not by itself bring in the comment it answers.
Thread with_replies_and_popups(const Document& document, std::span<const Object> entries,
                               std::optional<ObjRef> start) {
  Thread thread;
  if (!start) return thread;
  std::unordered_map<ObjRef, std::vector<ObjRef>> belonging;
  for (const auto& entry : entries) {
    auto d = dict_at(document, entry);
    if (!d) continue;
    auto id = entry.as_ref() ? entry.as_ref() : d->reference("Popup");
    if (!id) continue;
    // IRT leads from a reply to the comment it answers, Parent from a pop-up to its annotation.
    // Recording both under the owner lets one lookup find both kinds.
    for (const char* key : {"IRT", "Parent"}) {
      if (auto owner = d->reference(key)) belonging[*owner].push_back(*id);
    }
  }
  std::vector<ObjRef> stack{*start};
  while (!stack.empty()) {
    ObjRef ref = stack.back();
    stack.pop_back();
    // A reference already taken in is not expanded again, which ends the walk even when two
    // replies name each other.
    if (!thread.insert(ref).second) continue;
    if (auto it = belonging.find(ref); it != belonging.end()) {
      stack.insert(stack.end(), it->second.begin(), it->second.end());
    }
    // Follows /Popup from the owner's side as well, so a pop-up that has no /Parent of its own is
    // still found.
    if (auto d = dict_at(document, Object(ref))) {
      if (auto popup = d->reference("Popup")) stack.push_back(*popup);
    }
  }
  return thread;
}

// Tests one page entry against a collected thread. An indirect entry is matched by its own
// reference; a direct one has none, so it belongs when its IRT or Parent names a member.
bool goes_with(const Object& entry, const Thread& thread) {
  if (auto ref = entry.as_ref()) return thread.contains(*ref);
  if (const Dict* d = entry.as_dict()) {
    for (const char* key : {"IRT", "Parent"}) {
      if (auto ref = d->reference(key); ref && thread.contains(*ref)) return true;
    }
  }
  return false;
}

// Shared by add_reply and set_review_state; the two differ here only in whether state is set. The
// parent is settled before any object is added, so a pop-up is refused without leaving a form
// behind.
std::expected<std::size_t, AnnotError> reply(Document& document, std::size_t page, std::size_t annotation,
                                             std::string_view text, std::string_view author,
                                             const types::Meta& meta,
                                             std::optional<types::ReviewState> state) {
  auto parent = parent_of(document, page, annotation, "pop-ups can't be replied to");
  if (!parent) return std::unexpected(parent.error());
  // Print, NoZoom, NoRotate.
  Dict d = reply_base(*parent, text, author, meta, 28);
  d.set("Name", Object::name("Comment"));
  // The reply takes the parent's colour when there is one; otherwise whatever base_dict set
  // remains.
  if (const Object* colour = parent->before.get("C")) d.set("C", *colour);
  // Only a state reply carries these keys; a plain reply must not, or it would read as a status
  // change. The model "Review" keeps it apart from the "Marked" model that set_marked writes.
  if (state) {
    d.set("State", Object(PdfString::text(state_name(*state))));
    d.set("StateModel", Object(PdfString::text("Review")));
    d.set("Subj", Object(PdfString::text("Status")));
  }
  // The normal appearance is a form with no content and a zero-size box, so a viewer that uses it
  // draws nothing on the page for the reply.
  Dict form;
  form.set("Type", Object::name("XObject"));
  form.set("Subtype", Object::name("Form"));
  form.set("BBox", rect_object({0, 0, 0, 0}));
  ObjRef empty = document.add(Object(quarn_cos::object::Stream(std::move(form), {})));
  Dict ap;
  ap.set("N", Object(empty));
  d.set("AP", Object(std::move(ap)));
  return append(document, parent->page, std::move(d));
}

std::expected<std::size_t, AnnotError> add_reply(Document& document, std::size_t page, std::size_t annotation,
                                                 std::string_view text, std::string_view author,
                                                 const types::Meta& meta) {
  return reply(document, page, annotation, text, author, meta, std::nullopt);
}

std::expected<std::size_t, AnnotError> set_review_state(Document& document, std::size_t page,
                                                        std::size_t annotation, types::ReviewState state,
                                                        std::string_view author, const types::Meta& meta) {
  // The state is stored twice: as a sentence in the contents for people, and under State for
  // programs.
  return reply(document, page, annotation, state_text(state_name(state), author), author, meta, state);
}

// Each call appends a further state reply, and unmarking does so too; an earlier mark is not
// edited or removed. No empty appearance is needed as in reply, because the Hidden flag keeps it
// off the page.
std::expected<std::size_t, AnnotError> set_marked(Document& document, std::size_t page,
                                                  std::size_t annotation, bool marked,
                                                  std::string_view author, const types::Meta& meta) {
  auto parent = parent_of(document, page, annotation, "pop-ups can't be marked");
  if (!parent) return std::unexpected(parent.error());
  std::string_view state = marked ? "Marked" : "Unmarked";
  // Hidden, Print, NoZoom, NoRotate: a mark is shown in the comment list
  // only.
  Dict d = reply_base(*parent, state_text(state, author), author, meta, 30);
  d.set("State", Object(PdfString::text(state)));
  d.set("StateModel", Object(PdfString::text("Marked")));
  return append(document, parent->page, std::move(d));
}

// Answers whether a deletion may go ahead without changing the document. It needs the entry and
// its dependants to be unlocked, since lift_annotation takes them all away together.
std::expected<void, AnnotError> deletable(const Document& document, std::size_t page,
                                          std::size_t annotation) {
  auto found = entries_at(document, page, annotation);
  if (!found) return std::unexpected(found.error());
  const auto& entries = found->entries;
  const Object& entry = entries[annotation];
  // A comment written straight into /Annots is as locked as one stored as
  // its own object.
  if (auto d = dict_at(document, entry); d && is_locked(document, *d)) {
    return std::unexpected(locked_error());
  }
  // Must start from the same place as lift_annotation, so that the entries checked here are the
  // ones removed there.
  auto thread = with_replies_and_popups(document, entries, thread_start(entry));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i == annotation || !goes_with(entries[i], thread)) continue;
    auto d = dict_at(document, entries[i]);
    // A pop-up's own lock does not hold up the deletion; only its comment's or a reply's lock
    // counts.
    if (d && !has_subtype(*d, "Popup") && is_locked(document, *d)) {
      return std::unexpected(AnnotError("a reply to it is locked"));
    }
  }
  return {};
}

// Rewrites the page's list without the entry and its thread, and asks nothing about locks;
// delete_annotation does that first. With a comment, its reply and an unrelated note listed,
// lifting index 0 leaves only the note, now at 0, so indices held from before no longer apply.
std::expected<void, AnnotError> lift_annotation(Document& document, std::size_t page,
                                                std::size_t annotation) {
  auto found = entries_at(document, page, annotation);
  if (!found) return std::unexpected(found.error());
  const auto& entries = found->entries;
  auto thread = with_replies_and_popups(document, entries, thread_start(entries[annotation]));
  std::vector<Object> kept;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The index is compared separately because a direct entry without a pop-up has an empty thread
    // and would otherwise be kept.
    if (i != annotation && !goes_with(entries[i], thread)) kept.push_back(entries[i]);
  }
  return lookup::set_annots(document, found->page, std::move(kept));
}

std::expected<void, AnnotError> delete_annotation(Document& document, std::size_t page,
                                                  std::size_t annotation) {
  if (auto allowed = deletable(document, page, annotation); !allowed) return allowed;
  return lift_annotation(document, page, annotation);
}

// Adds a strike-out over the quads and then a caret holding the new text, tied together by
// references. The strike-out has to come first because the caret's IRT needs its reference.
std::expected<std::size_t, AnnotError> add_text_replacement(
    Document& document, std::size_t page, std::span<const Quad> quads, std::string_view text,
    std::string_view author, const types::Style& strike_style, const types::Style& caret_style,
    const types::Meta& strike_meta, const types::Meta& caret_meta) {
  if (quads.empty()) return std::unexpected(AnnotError("select the text to replace first"));

  types::NewAnnotation strike{
      .page = page,
      .shape = {types::Shape::Markup{2, std::vector<types::Quad>(quads.begin(), quads.end())}},
      .style = strike_style,
      .contents = {},
      .author = std::string(author),
  };
  auto strike_index = create::add_annotation(document, strike, strike_meta);
  if (!strike_index) return std::unexpected(strike_index.error());
  // Creation returns only a position, so the reference is looked up before the dictionary can be
  // edited and written back.
  auto strike_place = lookup::annot_ref(document, page, *strike_index);
  if (!strike_place) return std::unexpected(strike_place.error());
  Dict strike_dict = lookup::annot_dict(document, strike_place->second);
  strike_dict.set("IT", Object::name("StrikeOutTextEdit"));
  if (auto written = write_back(document, strike_place->second, std::move(strike_dict)); !written) {
    return std::unexpected(written.error());
  }

  // The caret sits at the end of the last quadrilateral, sized to its line.
  const Quad& last = quads.back();
  // A quad holds x at the even places and y at the odd ones. Taking the extremes makes the result
  // independent of the order of its corners.
  double max_x = std::max({last[0], last[2], last[4], last[6]});
  double min_y = std::min({last[1], last[3], last[5], last[7]});
  double max_y = std::max({last[1], last[3], last[5], last[7]});
  // The caret's side is 0.6 of the line height, held between 4 and 24: a height of 12 gives 7.2, a
  // height of 50 gives 24 and a height of 5 gives 4.
  double s = std::clamp((max_y - min_y) * 0.6, 4.0, 24.0);
  // The square is centred on the right edge, with 0.6 of it below the line's bottom. With max_x
  // 100, min_y 200 and s 7.2 it runs from 96.4 to 103.6 across and from 195.68 to 202.88 up.
  types::NewAnnotation caret{
      .page = page,
      .shape = {types::Shape::Caret{{max_x - s / 2, min_y - 0.6 * s, max_x + s / 2, min_y + 0.4 * s}}},
      .style = caret_style,
      .contents = std::string(text),
      .author = std::string(author),
  };
  auto caret_index = create::add_annotation(document, caret, caret_meta);
  if (!caret_index) return std::unexpected(caret_index.error());
  auto caret_place = lookup::annot_ref(document, page, *caret_index);
  if (!caret_place) return std::unexpected(caret_place.error());
  Dict caret_dict = lookup::annot_dict(document, caret_place->second);
  // IRT with RT "Group" joins the caret to the strike-out as one edit, not as a reply in a
  // conversation. It also puts the caret in the strike-out's thread, so deleting the strike-out
  // removes both.
  caret_dict.set("IRT", Object(strike_place->second));
  caret_dict.set("RT", Object::name("Group"));
  caret_dict.set("Subj", Object(PdfString::text("Replace Text")));
  if (auto written = write_back(document, caret_place->second, std::move(caret_dict)); !written) {
    return std::unexpected(written.error());
  }
  // The strike-out's position stands for the pair, as the caret hangs from it.
  return *strike_index;
}

}  // namespace quarn_annot::modify
