/*
 * Turns a document's annotations into a list of comments, and such a list into a plain-text
 * summary that the session method at the end writes out as a new PDF. The list is built first and
 * its reply links are settled last; the summary relies on those links, because an entry that
 * answers another is filed under its parent instead of being listed itself. The remaining comments
 * are numbered, sorted and written in turn, and each one pulls in its replies through a shared
 * writer. Parent and reply are matched by page and index on the page, not by position in the list.
 */
#include "quarn_engine/comments.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "quarn_annot/info.hpp"
#include "quarn_create/text.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_render/inspect/core.hpp"

namespace quarn_engine::comments {

namespace {

using quarn_render::inspect::model::AnnotKey;

constexpr std::array<std::pair<std::string_view, SummarySort>, 4> kSortNames{{
    {"page", SummarySort::Page},
    {"author", SummarySort::Author},
    {"date", SummarySort::Date},
    {"type", SummarySort::Type},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypeNames{{
    {"Ink", "Pencil"},
    {"Text", "Sticky Note"},
    {"Line", "Line"},
    {"Stamp", "Stamp"},
    {"Caret", "Inserted Text"},
    {"Sound", "Sound"},
    {"Square", "Rectangle"},
    {"Circle", "Oval"},
    {"Redact", "Redaction"},
    {"Polygon", "Polygon"},
    {"FreeText", "Text Box"},
    {"Squiggly", "Squiggly"},
    {"PolyLine", "Polygonal Line"},
    {"Highlight", "Highlight"},
    {"Underline", "Underline"},
    {"StrikeOut", "Strikethrough"},
    {"FileAttachment", "File Attachment"},
}};

// Replies nested this deep are not written: the limit bounds the recursion
// whatever reply links a list holds.
constexpr std::size_t kMaxReplyDepth = 65;

// Lets a page and index pair serve as a map key. The factor 31 keeps swapped pairs apart: where
// integers hash to themselves, (1, 2) gives 33 and (2, 1) gives 63.
struct KeyHash {
  std::size_t operator()(const AnnotKey& k) const noexcept {
    return std::hash<std::size_t>{}(k.first) * 31 + std::hash<std::size_t>{}(k.second);
  }
};

// Carries what the recursion over replies shares: the list, the reply table, the marks and the
// growing text. The span owns nothing, so the annotations must outlive the writer.
struct Writer {
  std::span<const Annotation> annotations;
  // Maps a parent's key to the positions of its direct replies in the list, in list order.
  std::unordered_map<AnnotKey, std::vector<std::size_t>, KeyHash> replies;
  // A reply belongs to one thread: with two annotations claiming the same
  // place, a reply is still written once, so the text stays linear in size.
  std::vector<bool> written;
  std::string out;

  // Writes the replies to target depth first, each followed at once by its own replies. A direct
  // reply to a top-level comment has depth 0 and is indented by 4 spaces, a reply to that one by
  // 8.
  void replies_of(const Annotation& target, std::size_t depth) {
    if (depth >= kMaxReplyDepth) return;
    auto found = replies.find({target.page, target.index});
    if (found == replies.end()) return;
    const std::string indent(4 * (depth + 1), ' ');
    for (std::size_t i : found->second) {
      if (written[i]) continue;
      // Marked before the recursion below, so links that lead back to this reply find it written
      // already and stop there.
      written[i] = true;
      const Annotation& reply = annotations[i];
      out += fmt::format("{}Author: {}  Subject: Reply  Date: {}\n", indent, reply.author.value_or(""),
                         reply.modified.value_or(""));
      // Lines end at line feeds, a carriage return before one dropped; a
      // final line feed opens no further line.
      const std::string_view text = reply.contents ? std::string_view(*reply.contents) : std::string_view();
      std::size_t start = 0;
      // Copies the text line by line so that each line gets the indent. An empty line in the
      // middle is kept as an indent alone.
      while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!last && line.ends_with('\r')) line.remove_suffix(1);
        out += indent;
        out += line;
        out += '\n';
        // After a last line without a line feed this is one past the size, which also ends the
        // loop.
        start = end + 1;
      }
      replies_of(reply, depth + 1);
    }
  }
};

}  // namespace

std::string_view summary_sort_name(SummarySort sort) {
  for (const auto& [name, value] : kSortNames)
    if (value == sort) return name;
  return "page";
}

// An unknown name gives no value, so the caller decides which order to fall back on.
std::optional<SummarySort> summary_sort_from_name(std::string_view name) {
  for (const auto& [known, value] : kSortNames)
    if (quarn_platform::ascii::equal_fold(known, name)) return value;
  return std::nullopt;
}

// A subtype missing from the table is returned as it came, so the result may view the caller's
// string and must not outlive it.
std::string_view comment_type_name(std::string_view subtype) {
  for (const auto& [known, shown] : kTypeNames)
    if (known == subtype) return shown;
  return subtype;
}

// The intent is tried before the subtype because it is more specific: a Polygon with the intent
// PolygonCloud is a "Cloud", without it a "Polygon". An intent not matched here falls through to
// the subtype.
std::string_view comment_kind(const Annotation& annotation) {
  if (annotation.intent) {
    const std::string& intent = *annotation.intent;
    if (intent == "PolygonCloud") return "Cloud";
    if (intent == "FreeTextCallout") return "Callout";
    if (intent == "FreehandHighlight" && annotation.subtype == "Ink") return "Freehand Highlight";
    if (intent == "FreeTextTypeWriter") return "Typewriter";
  }
  return comment_type_name(annotation.subtype);
}

std::vector<Annotation> comment_list(const quarn_cos::document::Document& document) {
  std::vector<Annotation> out;
  for (auto& s : quarn_annot::info::summaries(document)) {
    Annotation a;
    a.subtype = std::move(s.subtype);
    a.author = std::move(s.author);
    a.contents = std::move(s.contents);
    // The raw date is replaced by its display text here, so the summary both shows and sorts by
    // that text.
    if (s.modified) a.modified = quarn_render::inspect::core::pretty_date(*s.modified);
    a.name = std::move(s.name);
    a.reply_to_name = std::move(s.reply_to_name);
    a.state = std::move(s.state);
    a.quads = std::move(s.quads);
    a.intent = std::move(s.intent);
    for (const auto& [x, y] : s.points) a.points.push_back({x, y});
    a.in_reply_to = s.reply_to;
    a.page = s.page;
    a.index = s.index;
    a.rect = s.rect;
    a.color = s.color;
    a.group = s.is_group;
    a.locked = s.locked;
    a.fill_sign = s.fill_sign;
    a.no_rotate = s.no_rotate;
    a.object = s.object;
    a.fingerprint = s.fingerprint;
    out.push_back(std::move(a));
  }
  // Works on the finished list, so it has to come after the loop.
  quarn_render::inspect::model::link_replies(out);
  return out;
}

// Files replies under their parents, numbers the other comments, sorts those and then writes the
// text. An empty list still gives a title and a sentence saying so.
std::string comment_summary(std::string_view name, std::span<const Annotation> annotations, SummarySort sort) {
  struct Top {
    std::size_t at;      // position in the list
    std::size_t number;  // counted per page, in list order
  };
  std::vector<Top> tops;
  Writer w{annotations, {}, std::vector<bool>(annotations.size(), false), {}};
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    const Annotation& a = annotations[i];
    if (a.state) continue;
    if (a.in_reply_to) {
      w.replies[*a.in_reply_to].push_back(i);
      continue;
    }
    // Numbering restarts whenever the page differs from that of the comment before: pages 0, 0, 1
    // give 1, 2, 1. It runs before the sort, so a comment keeps its number in every order.
    const bool same_page = !tops.empty() && annotations[tops.back().at].page == a.page;
    tops.push_back({i, same_page ? tops.back().number + 1 : 1});
  }

  // The sort is stable, so comments with equal keys stay in list order.
  auto by = [&](auto key) {
    std::stable_sort(tops.begin(), tops.end(),
                     [&](const Top& x, const Top& y) { return key(annotations[x.at]) < key(annotations[y.at]); });
  };
  switch (sort) {
    case SummarySort::Page:
      // The list order is taken as the page order, so nothing is sorted.
      break;
    case SummarySort::Author:
      // An absent author sorts before every text, the empty one included.
      by([](const Annotation& a) -> const std::optional<std::string>& { return a.author; });
      break;
    case SummarySort::Date:
      by([](const Annotation& a) -> const std::optional<std::string>& { return a.modified; });
      break;
    case SummarySort::Type:
      by([](const Annotation& a) { return comment_kind(a); });
      break;
  }

  w.out = fmt::format("Summary of Comments on {}\n\n", name);
  if (tops.empty()) {
    w.out += "This document has no comments.\n";
    // The text is a member of a local, which a plain return would copy; the move avoids that.
    return std::move(w.out);
  }
  const Annotation* previous = nullptr;
  for (const Top& top : tops) {
    const Annotation& a = annotations[top.at];
    // A heading opens each stretch of comments from one page. Pages are counted from 0 inside and
    // shown from 1.
    if (sort == SummarySort::Page && (!previous || previous->page != a.page))
      w.out += fmt::format("Page: {}\n", a.page + 1);
    w.out += fmt::format("Number: {}  Author: {}  Subject: {}", top.number, a.author.value_or(""), comment_kind(a));
    if (sort != SummarySort::Page) w.out += fmt::format("  Page: {}", a.page + 1);
    w.out += fmt::format("  Date: {}\n", a.modified.value_or(""));
    if (a.contents && !a.contents->empty()) {
      w.out += *a.contents;
      w.out += '\n';
    }
    w.replies_of(a, 0);
    w.out += '\n';
    previous = &a;
  }
  return std::move(w.out);
}

}  // namespace quarn_engine::comments

namespace quarn_engine::session {

std::expected<SharedBytes, EditError> Session::summarize_comments(DocId id, comments::SummarySort sort) const {
  const document::Document* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  const std::string text = comments::comment_summary(doc->name_, doc->info_.annotations, sort);
  auto created = quarn_create::from_text_escaped("Summary of Comments on " + doc->name_, text, 612, 792, 11);
  if (!created) return std::unexpected(EditError::create(std::move(created.error())));
  return write_new(created->first);
}

}  // namespace quarn_engine::session
