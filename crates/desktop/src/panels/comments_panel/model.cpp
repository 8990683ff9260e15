// What the comments panel lists: threads, search, filters, order, labels.

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "i18n/case_map.hpp"
#include "quarn_desktop/panels/comments_panel.hpp"
#include "quarn_desktop/widgets/swatches.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/case_map.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_platform/white_space.hpp"
#include "quarn_render/text.hpp"

namespace quarn_desktop::panels::comments_panel {

namespace {

// Searched from the front by exact, case-sensitive name; a subtype not listed gets the
// speech-bubble icon of `subtype_icon`.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kSubtypeIcons{{
    {"Ink", "pencil"},
    {"Line", "move-right"},
    {"Stamp", "stamp"},
    {"Caret", "text-select"},
    {"Square", "square"},
    {"Circle", "circle"},
    {"Redact", "rectangle-horizontal"},
    {"Polygon", "pen-tool"},
    {"PolyLine", "pen-tool"},
    {"Squiggly", "spline"},
    {"FreeText", "type"},
    {"Highlight", "highlighter"},
    {"Underline", "underline"},
    {"StrikeOut", "strikethrough"},
    {"FileAttachment", "paperclip"},
}};

// What gets a card of its own. A state record without a parent is not top level either, and since
// `threads` attaches just records that name a parent, it appears nowhere.
bool top_level(const Annotation& a) { return !a.in_reply_to && !a.state; }

bool hidden(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Spreads the page before mixing in the index: page 2, index 5 gives 2000006 ^ 5 = 2000003.
// Collisions are harmless, as the map still compares the whole key.
struct KeyHash {
  std::size_t operator()(const CommentKey& k) const noexcept { return k.first * 1000003u ^ k.second; }
};

}  // namespace

std::string_view subtype_icon(std::string_view subtype) {
  for (const auto& [name, icon] : kSubtypeIcons)
    if (name == subtype) return icon;
  return "message-square-text";
}

// "ada b lovelace" gives "AB": the scan stops after two words. A missing, empty or blank author
// gives "?".
std::string initials(std::optional<std::string_view> author) {
  namespace utf8 = quarn_platform::utf8;
  const std::string_view text = author.value_or("?");
  // The first character of each of the first two words, split at Unicode
  // white space.
  std::string out;
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size() && words < 2;) {
    const utf8::Step step = utf8::decode(text, i);
    // Bytes that do not decode count as part of a word, not as a gap.
    const bool space = step.valid && utf8::is_white_space(step.cp);
    if (!space && !in_word) {
      out.append(text.substr(i, step.len));
      ++words;
    }
    in_word = !space;
    i += step.len;
  }
  if (out.empty()) return "?";
  return i18n::to_upper(out);
}

// Six upper-case hex digits, truncated rather than rounded: {1, 0.5, 0} gives "FF7F00". No colour
// gives an empty key, which sorts before the others. Filters, grouping and sorting all compare
// this text, so colours that differ by less than a step can share a key.
std::string colour_key(const std::optional<std::array<float, 3>>& colour) {
  if (!colour) return {};
  auto channel = [](float v) {
    float s = std::isfinite(v) ? v * 255.0f : 0.0f;
    return static_cast<unsigned>(std::clamp(s, 0.0f, 255.0f));
  };
  return fmt::format("{:02X}{:02X}{:02X}", channel((*colour)[0]), channel((*colour)[1]), channel((*colour)[2]));
}

// Walks from the back, so the last status in list order wins. Checkmark states are passed over:
// "Accepted" followed by "Marked" is still "Accepted".
std::optional<std::string> review_status(std::span<const Annotation* const> replies) {
  for (auto it = replies.rbegin(); it != replies.rend(); ++it) {
    const auto& state = (*it)->state;
    if (state && *state != "Marked" && *state != "Unmarked") return *state;
  }
  return std::nullopt;
}

// The counterpart of `review_status` for checkmarks: the last "Marked" or "Unmarked" decides, and
// other states do not disturb it. Text replies have no state, compare unequal to both and are
// skipped.
bool marked(std::span<const Annotation* const> replies) {
  for (auto it = replies.rbegin(); it != replies.rend(); ++it) {
    const auto& state = (*it)->state;
    if (state == "Marked") return true;
    if (state == "Unmarked") return false;
  }
  return false;
}

// `replies` also holds the state records; this leaves the ones with words to show, in the same
// order.
std::vector<const Annotation*> Thread::text_replies() const {
  std::vector<const Annotation*> out;
  for (const Annotation* r : replies)
    if (!r->state) out.push_back(r);
  return out;
}

// Two passes, because a reply may come before its parent in the list: the first makes the cards
// and notes where each stands, the second hangs the replies on them in list order. The threads
// hold pointers into `annotations`, which must outlive the result and not be reallocated
// meanwhile.
Threads threads(std::span<const Annotation> annotations) {
  Threads out;
  std::unordered_map<CommentKey, std::size_t, KeyHash> at;
  for (const Annotation& a : annotations) {
    if (!top_level(a)) continue;
    // Holds positions, not pointers, since `tops` may move its elements as it grows.
    at.emplace(CommentKey{a.page, a.index}, out.tops.size());
    out.tops.push_back(Thread{&a, {}});
    ++out.counts[a.page];
  }
  const auto tops = quarn_render::inspect::model::thread_tops(annotations);
  for (const Annotation& a : annotations) {
    if (!a.in_reply_to) continue;
    // Without an entry in `tops`, a text reply falls back to the parent it names.
    CommentKey under = *a.in_reply_to;
    // Text replies to replies belong to the card of their thread; a state
    // record answers only what it names.
    if (!a.state)
      if (auto top = tops.find({a.page, a.index}); top != tops.end()) under = top->second;
    // A record whose target has no card is left out, such as a status set on a reply rather than
    // on the top comment.
    if (auto t = at.find(under); t != at.end()) out.tops[t->second].replies.push_back(&a);
  }
  return out;
}

namespace {

// Whether `folded` occurs in the folded `text`. ASCII text folds byte by
// byte, so it is searched in place; the list runs this for every comment
// in every frame.
bool folded_contains(std::string_view text, std::string_view folded) {
  // One byte outside ASCII sends the whole text through the full folding, which may change its
  // length, so it can't be compared byte by byte in place.
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return quarn_render::text::fold_case(text).find(folded) != std::string::npos;
  if (folded.empty()) return true;
  if (folded.size() > text.size()) return false;
  // For "Note" and "te" the starts tried are 0, 1 and 2, and the last one matches.
  for (std::size_t i = 0; i + folded.size() <= text.size(); ++i) {
    std::size_t j = 0;
    while (j < folded.size() && quarn_platform::ascii::fold(text[i + j]) == folded[j]) ++j;
    if (j == folded.size()) return true;
  }
  return false;
}

// `folded_query` is already case-folded.
bool matches_folded(const Annotation& record, std::string_view folded_query) {
  auto in = [&](std::string_view text) { return folded_contains(text, folded_query); };
  if (record.author && in(*record.author)) return true;
  if (record.contents && in(*record.contents)) return true;
  return in(kind_label(record));
}

// The author as the Author order compares it: Unicode's lower-case mapping
// (not the search folding, which also merges dotless i and final sigma).
// ASCII names, the common case, are lowered in place.
std::string lower_case(std::string_view text) {
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return quarn_platform::utf8::lower(text);
  return quarn_platform::ascii::lower(text);
}

}  // namespace

// Folds the query on every call; `listed` folds it once and calls `matches_folded` directly.
bool matches(const Annotation& record, std::string_view query) {
  return matches_folded(record, quarn_render::text::fold_case(query));
}

// Filters first, then sorts what is left. The result points into `all.tops`, so `all` must stay
// alive and unchanged while the list is used.
std::vector<const Thread*> listed(const Threads& all, const CommentView& view) {
  std::optional<std::string> query;
  // A blank search filters nothing. Otherwise the text is used untrimmed, so spaces typed around a
  // word have to match too.
  if (view.search && view.search->find_first_not_of(" \t\r\n\f\v") != std::string::npos)
    query = quarn_render::text::fold_case(*view.search);
  std::vector<const Thread*> out;
  for (const Thread& t : all.tops) {
    const Annotation& a = *t.top;
    // A hit in a reply keeps the whole thread. The filters below look at the top comment, and at
    // the replies just for status and checkmark.
    if (query && !matches_folded(a, *query) &&
        std::none_of(t.replies.begin(), t.replies.end(),
                     [&](const Annotation* r) { return matches_folded(*r, *query); }))
      continue;
    // Values are only worked out for a filter that hides something.
    if (!view.hidden_kinds.empty() && hidden(view.hidden_kinds, kind_label(a))) continue;
    if (!view.hidden_authors.empty() && hidden(view.hidden_authors, a.author.value_or(""))) continue;
    if (!view.hidden_statuses.empty() && hidden(view.hidden_statuses, review_status(t.replies).value_or("None")))
      continue;
    if (!view.hidden_colours.empty() && hidden(view.hidden_colours, colour_key(a.color))) continue;
    if (!view.hidden_checkmarks.empty() &&
        hidden(view.hidden_checkmarks, marked(t.replies) ? "Checked" : "Unchecked"))
      continue;
    out.push_back(&t);
  }
  // Keys are worked out once per comment, then sorted stably with them.
  auto by = [&](auto key) {
    using Key = decltype(key(*out.front()));
    std::vector<std::pair<Key, const Thread*>> keyed;
    keyed.reserve(out.size());
    for (const Thread* t : out) keyed.emplace_back(key(*t), t);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) out[i] = keyed[i].second;
  };
  if (out.empty()) return out;
  switch (view.sort) {
    case CommentSort::Page: break;
    case CommentSort::Author:
      by([](const Thread& t) { return lower_case(t.top->author.value_or("")); });
      break;
    case CommentSort::Date:
      // Newest first; undated after every dated one.
      std::stable_sort(out.begin(), out.end(), [](const Thread* x, const Thread* y) {
        const auto& a = x->top->modified;
        const auto& b = y->top->modified;
        // With one date missing, the dated one goes first; with both missing neither is less,
        // which keeps the ordering valid and their order unchanged. Dates are compared as text.
        if (!a || !b) return a.has_value() && !b.has_value();
        return *a > *b;
      });
      break;
    case CommentSort::Type: by([](const Thread& t) { return kind_label(*t.top); }); break;
    case CommentSort::Colour: by([](const Thread& t) { return colour_key(t.top->color); }); break;
  }
  return out;
}

// The panel prints a heading when it differs from the previous card's, so this relies on `listed`
// having sorted by the same `sort`. Page order has page headers instead, and Date order has no
// groups.
std::optional<std::string> group_heading(const Thread& thread, CommentSort sort) {
  const Annotation& a = *thread.top;
  switch (sort) {
    case CommentSort::Author: return a.author ? *a.author : std::string("Unknown author");
    case CommentSort::Type: return std::string(kind_label(a));
    case CommentSort::Colour: return a.color ? "#" + colour_key(a.color) : std::string("No colour");
    case CommentSort::Page:
    case CommentSort::Date: return std::nullopt;
  }
  return std::nullopt;
}

// Built from all threads, not the listed ones; otherwise a value, once hidden, would vanish from
// the menu and could not be ticked again.
FilterValues filter_values(const Threads& all) {
  FilterValues out;
  for (const Thread& t : all.tops) {
    out.kinds.emplace_back(kind_label(*t.top));
    out.authors.push_back(t.top->author.value_or(""));
    out.colours.emplace_back(colour_key(t.top->color), t.top->color);
  }
  auto unique_sorted = [](std::vector<std::string>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  };
  unique_sorted(out.kinds);
  unique_sorted(out.authors);
  // Colours are the same when their keys are. The stable sort puts the first thread's colour in
  // front, and that one is kept for the swatch and the name.
  std::stable_sort(out.colours.begin(), out.colours.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  out.colours.erase(std::unique(out.colours.begin(), out.colours.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    out.colours.end());
  return out;
}

// The first named colour within 0.02 on all three channels wins, so a channel of 0.99 still counts
// as 1.0 while 0.97 does not. Without a match, or with a NaN channel, the result is "#" and the
// hex key; the filter menu relies on that "#".
std::string colour_name(const std::optional<std::array<float, 3>>& colour) {
  if (!colour) return "No colour";
  for (const widgets::NamedColour& n : widgets::named_colours()) {
    bool close = true;
    for (int c = 0; c < 3; ++c) close = close && std::fabs((*colour)[c] - n.rgb[c]) < 0.02f;
    if (close) return std::string(n.name);
  }
  return "#" + colour_key(colour);
}

}  // namespace quarn_desktop::panels::comments_panel
