// Redaction marks and hidden information: what a document still gives away,
// and taking it out. Removal is one undo step each; the scans never change
// the document.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <numeric>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "families.hpp"
#include "quarn_annot/create.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_redact/overlay.hpp"
#include "quarn_redact/patterns.hpp"
#include "quarn_redact/sanitize.hpp"
#include "quarn_render/text.hpp"
#include "readers.hpp"

namespace quarn_automation::families {

namespace {

using error::ToolError;
using json::Args;
using Json = nlohmann::json;
namespace sanitize = quarn_redact::sanitize;
namespace patterns = quarn_redact::patterns;
namespace types = quarn_annot::types;
using readers::PageView;
using types::Quad;

// Adds up the counts of every kind in a report, so counts of 2, 0 and 3 give 5. Parts that could
// not be read are not in the sum, so a total of 0 is not proof of an empty document.
// doc_remove_hidden also takes the difference of two such totals.
std::uint64_t total(const sanitize::ScanReport& report) {
  std::uint64_t sum = 0;
  for (const auto& kind : report.kinds) sum += kind.count;
  return sum;
}

// A document whose objects could not be read has nothing we could count:
// saying "nothing hidden" there would be a false all-clear.
std::expected<sanitize::ScanReport, ToolError> scanned(const quarn_engine::document::Document& d) {
  // This test comes before hidden_info is asked for anything. The reason is quoted only when it is
  // present and not empty, so the message does not end in a bare colon.
  if (!d.has_object_layer())
    return std::unexpected(
        ToolError::failure(d.read_only_reason() && !d.read_only_reason()->empty()
                               ? fmt::format("the document can't be read: {}", *d.read_only_reason())
                               : std::string("the document can't be read")));
  return d.hidden_info();
}

// Lists every kind the scan reports, with no filter on the count, so a kind with count 0 still
// gets an entry. The category field is the id form that doc_remove_hidden parses with from_id.
dispatch::Output doc_hidden_info(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto report = scanned(**d);
  if (!report) return std::unexpected(report.error());
  Json categories = Json::array();
  for (const auto& kind : report->kinds) {
    Json entry{{"category", std::string(sanitize::id(kind.kind))},
               {"count", kind.count},
               {"label", std::string(sanitize::label(kind.kind))}};
    // Parts that could not be read may hold more than the count says.
    if (!kind.checked()) entry["unchecked"] = kind.unchecked;
    categories.push_back(std::move(entry));
  }
  // The total repeats the sum of the counts alone; a caller must also look for unchecked entries
  // before taking 0 to mean nothing is there.
  return one(Json{{"categories", std::move(categories)}, {"total", total(*report)}});
}

// Checks the categories, scans, edits, then scans again. The number removed is the difference
// between the two scans over all kinds, not only the listed ones, and does not come from the edit
// itself.
dispatch::Output doc_remove_hidden(Automation& a, const Json& args) {
  // The categories are checked before the document is looked up, so a bad
  // id is reported whatever the document number.
  std::optional<std::vector<sanitize::Hidden>> kinds;
  // A missing or null list leaves kinds unset, which later selects the Sanitize edit. An empty
  // list is refused instead, so a caller whose selection came out empty does not clean the whole
  // document by accident.
  if (const Json* given = Args(args).get("categories"); given && !given->is_null()) {
    auto ids = Args(args).strs("categories");
    if (!ids) return std::unexpected(ids.error());
    std::vector<sanitize::Hidden> list;
    for (const auto& id : *ids) {
      auto kind = sanitize::from_id(id);
      // The first unknown id ends the call before any edit is made, so a list with one bad entry
      // removes nothing.
      if (!kind)
        return std::unexpected(
            ToolError::invalid(fmt::format("unknown category {} (see doc_hidden_info)", quote_name(id))));
      list.push_back(*kind);
    }
    if (list.empty()) return std::unexpected(ToolError::invalid("categories is empty"));
    kinds = std::move(list);
  }
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto before = scanned(**d);
  if (!before) return std::unexpected(before.error());
  // Only a listed selection is refused for holding nothing. With no list the Sanitize edit runs
  // whatever the scan counted.
  if (kinds) {
    // A kind that could not be read completely may still hold something.
    const bool something = std::any_of(kinds->begin(), kinds->end(), [&](sanitize::Hidden k) {
      return before->of(k).count > 0 || !before->of(k).checked();
    });
    if (!something)
      return std::unexpected(
          ToolError::failure("nothing to remove: the listed categories hold nothing (see doc_hidden_info)"));
  }
  auto applied = kinds ? a.apply(args, quarn_engine::edit::RemoveHidden{*kinds})
                       : a.apply(args, quarn_engine::edit::Sanitize{});
  if (!applied) return std::unexpected(applied.error());
  // The document is looked up again instead of reusing d, so the second scan does not depend on
  // the earlier handle outliving the edit.
  auto after_doc = a.doc(args);
  if (!after_doc) return std::unexpected(after_doc.error());
  auto after = scanned(**after_doc);
  if (!after) return std::unexpected(after.error());
  // Both totals are unsigned, so the subtraction needs the comparison that follows: 7 before and 2
  // after report 5, while 2 before and 3 after report 0 and not a huge wrapped number.
  const auto was = total(*before), now = total(*after);
  (*applied)["removed"] = was > now ? was - now : 0;
  return one(std::move(*applied));
}

// Applies the marks on the listed pages, or all marks when targets stays unset, and reports
// progress by counting the marks before and after.
dispatch::Output redact_apply(Automation& a, const Json& args) {
  std::optional<std::vector<quarn_engine::edit::Target>> targets;
  // A null list is no list, as for every optional argument: all marks.
  if (Args(args).get("pages")) {
    auto pages = a.pages(args);
    if (!pages) return std::unexpected(pages.error());
    // The list is created before the loop fills it, so a given list of pages stays distinct from
    // no list at all, which would mean every mark.
    targets.emplace();
    for (auto p : *pages) targets->push_back({.page = p, .index = 0});
  }
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // The count covers the whole document, not just the listed pages. It is taken before the edit
  // because the number applied is worked out from it.
  const auto before = (*d)->redaction_marks();
  if (before == 0) return std::unexpected(ToolError::failure("there are no redaction marks to apply (see redact_mark)"));
  auto applied = a.apply(args, quarn_engine::edit::ApplyRedactions{std::move(targets)});
  if (!applied) return std::unexpected(applied.error());
  auto after = a.doc(args);
  if (!after) return std::unexpected(after.error());
  // With 5 marks before and 2 pending, 3 are reported as applied. If the count did not fall, the
  // guard below reports 0 instead of wrapping.
  const auto pending = (*after)->redaction_marks();
  (*applied)["applied"] = before > pending ? before - pending : 0;
  (*applied)["marks_pending"] = pending;
  return one(std::move(*applied));
}

// Takes no page list: the edit carries no targets. A document without marks is refused first, so
// no edit is made that would change nothing.
dispatch::Output redact_clear(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  if ((*d)->redaction_marks() == 0)
    return std::unexpected(ToolError::failure("there are no redaction marks"));
  auto applied = a.apply(args, quarn_engine::edit::RemoveRedactionMarks{});
  if (!applied) return std::unexpected(applied.error());
  return one(std::move(*applied));
}

// ---- marking ----

std::string joined(std::span<const std::string_view> items) {
  std::string out;
  for (const auto& item : items) {
    // The separator goes in front of an item only once there is text, so "a" and "b" give "a, b"
    // with no comma at either end.
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

// The overlay text of a box: the caller's own text, or the picked codes of
// a code set in the set's order, each once.
std::expected<std::string, ToolError> overlay_text(const Args& in) {
  const Json* overlay = in.get("overlay");
  if (overlay && !overlay->is_string()) return std::unexpected(Args::wrong("overlay", "a string"));
  auto set_id = in.opt_str("code_set");
  if (!set_id) return std::unexpected(set_id.error());
  // Tested before the set id is looked up, so passing both is reported as such even when the id is
  // unknown too.
  if (overlay && *set_id)
    return std::unexpected(ToolError::invalid("pass overlay or code_set with codes, not both"));
  if (overlay) return overlay->get<std::string>();
  // With neither argument the box has no overlay text. Codes on their own are refused, because
  // they have no meaning without a set and would otherwise be dropped without a word.
  if (!*set_id) {
    if (in.get("codes")) return std::unexpected(ToolError::invalid("codes needs code_set"));
    return std::string();
  }
  auto set = quarn_redact::codes::CodeSet::from_id(**set_id);
  if (!set)
    return std::unexpected(ToolError::invalid(
        fmt::format("unknown code_set {}; allowed: foia, privacy-act", quote_name(**set_id))));
  auto codes = in.strs("codes");
  if (!codes) return std::unexpected(codes.error());
  // Built before the codes are checked because both error messages below list what is allowed.
  const std::string all = joined(set->codes());
  if (codes->empty())
    return std::unexpected(
        ToolError::invalid(fmt::format("codes is empty; allowed in {}: {}", set->key(), all)));
  // On failure the error value is the code that was not recognised, which is why text.error() is
  // quoted in the message.
  auto text = set->overlay(*codes);
  if (!text)
    return std::unexpected(ToolError::invalid(
        fmt::format("unknown code {}; allowed in {}: {}", quote_name(text.error()), set->key(), all)));
  return std::move(*text);
}

// One box to make: its page and the quadrilaterals it covers, in line order.
struct Mark {
  // Counted from 0, as an index into the document's pages; redact_mark adds 1 when it reports
  // pages.
  std::size_t page = 0;
  // A match that runs over two lines has two quads in one Mark, and so becomes one annotation, not
  // two.
  std::vector<Quad> quads;
};

// The whole shown page, from its crop box, in /QuadPoints order.
Quad page_quad(const PageView& view) {
  // The two corners may come in either order, so they are sorted first. A box of 612, 792, 0, 0
  // gives x from 0 to 612 and y from 0 to 792, and the result runs upper left, upper right, lower
  // left, lower right: 0, 792, 612, 792, 0, 0, 612, 0.
  const double x0 = std::min(view.bbox[0], view.bbox[2]), x1 = std::max(view.bbox[0], view.bbox[2]);
  const double y0 = std::min(view.bbox[1], view.bbox[3]), y1 = std::max(view.bbox[1], view.bbox[3]);
  return {x0, y1, x1, y1, x0, y0, x1, y0};
}

// Every match of a pattern on a page, as glyph ranges.
std::vector<quarn_render::text::Hit> pattern_hits(const quarn_render::text::PageText& text,
                                                  patterns::Pattern pattern) {
  // The pattern runs over a character form of the page made for matching, whose positions are not
  // glyph positions. Each match is mapped back through the same object, and one that maps to no
  // glyphs is left out.
  const auto chars = text.pattern_text();
  std::vector<quarn_render::text::Hit> hits;
  for (const auto& r : patterns::find(pattern, chars.chars))
    if (auto hit = chars.glyphs(r.start, r.end)) hits.push_back(*hit);
  return hits;
}

// What redact_mark turns into annotations. A search fills all of it; for a rectangle or whole
// pages only the marks are set, and the rest stays empty.
struct Found {
  std::vector<Mark> marks;
  // The word list searched (empty for a pattern) and the marks each word
  // made, in list order.
  std::vector<std::string> words;
  std::vector<std::size_t> counts;
  // The pages whose text was read only in part, as the text tools say it:
  // what was left out of them was not searched, and could not be marked.
  std::vector<std::string> warnings;
};

// The marks over found text: every match of the pattern, or every
// occurrence of each word, page by page in selection order.
std::expected<Found, ToolError> search(Automation& a, const Json& args,
                                       const quarn_engine::document::Document& d,
                                       const std::vector<std::size_t>& selected, bool match_case,
                                       bool whole_words) {
  const Args in(args);
  Found found;
  auto& words = found.words;
  std::optional<patterns::Pattern> pattern;
  // The order is pattern, then find, then words. redact_mark has already made sure that exactly
  // one way was chosen, so the last branch can take words as given.
  if (auto id = in.opt_str("pattern"); !id) {
    return std::unexpected(id.error());
  } else if (*id) {
    pattern = patterns::from_id(**id);
    if (!pattern)
      return std::unexpected(ToolError::invalid(fmt::format("unknown pattern {}", quote_name(**id))));
  } else if (in.get("find")) {
    auto find = in.str("find");
    if (!find) return std::unexpected(find.error());
    // The find text is kept whole as a single entry and does not go through word_list, unlike the
    // entries of words.
    words.emplace_back(*find);
  } else {
    const Json* list = in.get("words");
    // The limit is tested on the raw list, before strs reads the entries: 1000 pass, 1001 are
    // refused.
    if (list && list->is_array() && list->size() > 1000)
      return std::unexpected(
          ToolError::invalid(fmt::format("words has {} entries; at most 1000 are allowed", list->size())));
    auto entries = in.strs("words");
    if (!entries) return std::unexpected(entries.error());
    // word_list takes one text, so the entries are joined with line breaks. What it returns
    // replaces the caller's list, and that is what the counts and the reply refer to.
    std::string lines;
    for (const auto& e : *entries) {
      if (!lines.empty()) lines.push_back('\n');
      lines += e;
    }
    words = patterns::word_list(lines);
    if (words.empty())
      return std::unexpected(ToolError::invalid("words must hold at least one non-empty word or phrase"));
  }
  // The texts are matched to selected by position: entry i is the text of page selected[i].
  auto texts = a.page_texts(d.id().value, selected);
  if (!texts) return std::unexpected(texts.error());
  const std::vector<PageView> views = d.info().pages;
  // Sized only now that the word list is final, so counts[w] belongs to words[w]. For a pattern
  // both are empty.
  found.counts.assign(words.size(), 0);
  // Makes one mark from one hit, with a quad for each line it touches. A hit without rectangles
  // makes no mark and is not counted, so the counts agree with the marks. The counter is null for
  // a pattern.
  auto take = [&](std::size_t page, const quarn_render::text::PageText& text, quarn_render::text::Hit hit,
                  std::size_t* counter) {
    Mark mark{page, {}};
    for (const auto& r : text.line_rects(hit.first, hit.second))
      mark.quads.push_back(views[page].view_rect_to_quad(r[0], r[1], r[2], r[3]));
    if (mark.quads.empty()) return;
    found.marks.push_back(std::move(mark));
    if (counter) ++*counter;
  };
  for (std::size_t i = 0; i < texts->size() && i < selected.size(); ++i) {
    const std::size_t page = selected[i];
    // take indexes the page views without a test of its own, so a page number beyond them must be
    // skipped here.
    if (page >= views.size()) continue;
    const auto& text = *(*texts)[i];
    // Noted before the matching, so a page read in part is reported even if nothing on it matches.
    note_text_read_in_part(found.warnings, page, text.notes);
    if (pattern) {
      for (const auto& hit : pattern_hits(text, *pattern)) take(page, text, hit, nullptr);
      continue;
    }
    // Each word is searched on its own with no cap on hits, and marks are not merged: a passage
    // that matches two listed words gets two marks and counts for both.
    for (std::size_t w = 0; w < words.size(); ++w)
      for (const auto& hit :
           text.find_opts_limited(words[w], match_case, whole_words, std::numeric_limits<std::size_t>::max()))
        take(page, text, hit, &found.counts[w]);
  }
  // Nothing found in text read in part is no all-clear.
  if (found.marks.empty() && !found.warnings.empty())
    return std::unexpected(ToolError::failure(
        fmt::format("nothing matched, so nothing was marked; not all of the text could be searched: {}",
                    fmt::join(found.warnings, "; "))));
  // An empty search is a failure, so redact_mark goes on from a search only with at least one
  // mark.
  if (found.marks.empty())
    return std::unexpected(ToolError::failure("nothing matched, so nothing was marked"));
  return found;
}

// Settles the pages, then the look of the boxes, then the one way of choosing areas, and builds
// the edits last. Everything goes through a single apply after all the checks, so a refused
// argument leaves no marks behind.
dispatch::Output redact_mark(Automation& a, const Json& args) {
  const Args in(args);
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const bool given_page = in.get("page"), given_pages = in.get("pages"), given_rect = in.get("rect");
  if (given_page && given_pages) return std::unexpected(ToolError::invalid("pass page or pages, not both"));
  if (given_rect && given_pages) return std::unexpected(ToolError::invalid("rect requires page, not pages"));

  std::vector<std::size_t> selected;
  if (given_page) {
    auto page = a.page(args);
    if (!page) return std::unexpected(page.error());
    selected.push_back(*page);
  } else if (given_pages) {
    auto pages = a.pages(args);
    if (!pages) return std::unexpected(pages.error());
    selected = std::move(*pages);
  } else {
    // With no page argument every page is selected: a document of 3 pages gives 0, 1, 2.
    selected.resize((*d)->info().pages.size());
    std::iota(selected.begin(), selected.end(), std::size_t{0});
  }

  // Overlay text, author and style are worked out once and shared by all boxes of the call.
  auto overlay = overlay_text(in);
  if (!overlay) return std::unexpected(overlay.error());
  auto author = in.opt_str("author");
  if (!author) return std::unexpected(author.error());
  // A box is always filled: the fill is what hides the content.
  types::Style style = types::Style::default_for(types::Shape::Value(types::Shape::Redact{}).index(), 0);
  auto fill = readers::color(in, "fill");
  if (!fill) return std::unexpected(fill.error());
  // A given colour replaces the default fill; without one the default stays.
  if (*fill) style.fill = **fill;

  auto whole = in.opt_bool("whole_pages");
  if (!whole) return std::unexpected(whole.error());
  // An explicit false counts as not given, so find together with whole_pages: false is still one
  // way.
  const bool whole_pages = whole->value_or(false), given_find = in.get("find"), given_words = in.get("words");
  // Adds one for each way used. Rect with find makes 2 and no way at all makes 0, and both are
  // refused.
  const int ways = int(given_rect) + int(given_find) + int(given_words) + int(in.get("pattern") != nullptr) +
                   int(whole_pages);
  if (ways != 1)
    return std::unexpected(ToolError::invalid(
        "pass exactly one of rect (with page), find, words, pattern or whole_pages: true"));
  auto match_case = in.opt_bool("case_sensitive");
  if (!match_case) return std::unexpected(match_case.error());
  auto whole_words = in.opt_bool("whole_words");
  if (!whole_words) return std::unexpected(whole_words.error());
  // Only a true value is refused here; false beside a pattern or a rect passes, since it asks for
  // nothing.
  if ((match_case->value_or(false) || whole_words->value_or(false)) && !given_find && !given_words)
    return std::unexpected(ToolError::invalid("case_sensitive and whole_words apply only to find or words"));

  Found found;
  if (given_rect) {
    auto page = a.page(args);
    if (!page) return std::unexpected(page.error());
    // Entries that are not numbers are skipped; the four numbers left are the corners.
    const Json& rect = *in.get("rect");
    std::vector<float> corners;
    if (rect.is_array())
      for (const auto& v : rect)
        if (v.is_number()) corners.push_back(v.get<float>());
    // A value that is not an array leaves corners empty and ends in this same error.
    if (corners.size() != 4) return std::unexpected(ToolError::invalid("rect must be 4 numbers"));
    const PageView& view = (*d)->info().pages[*page];
    // The caller's corners are in view coordinates, while the annotation needs a quad in page
    // space, so the page's own view converts them.
    found.marks.push_back({*page, {view.view_rect_to_quad(corners[0], corners[1], corners[2], corners[3])}});
  } else if (whole_pages) {
    for (auto page : selected) found.marks.push_back({page, {page_quad((*d)->info().pages[page])}});
  } else {
    auto searched = search(a, args, **d, selected, match_case->value_or(false), whole_words->value_or(false));
    if (!searched) return std::unexpected(searched.error());
    found = std::move(*searched);
  }

  std::vector<quarn_engine::edit::Edit> edits;
  std::set<std::size_t> pages_marked;
  // Each Mark becomes one annotation however many quads it has. Its quads are moved out because
  // they are used once; the overlay and style are copied because the next box needs them too.
  for (auto& mark : found.marks) {
    types::Shape::Redact box;
    box.font_size = 0;
    box.text_color = {1, 0, 0};
    box.alignment = 1;
    box.font = 0;
    box.repeat = false;
    box.quads = std::move(mark.quads);
    box.overlay = *overlay;
    types::NewAnnotation annotation;
    annotation.page = mark.page;
    annotation.shape.value = std::move(box);
    annotation.style = style;
    annotation.author = author->value_or("QUARN");
    edits.emplace_back(quarn_engine::edit::AddComment{std::move(annotation)});
    // The set drops repeats and sorts, and pages are counted from 1 here: marks on page indexes 4,
    // 1 and 4 are reported as 2, 5.
    pages_marked.insert(mark.page + 1);
  }
  // Read before the edits are moved into apply, after which the vector no longer tells how many
  // there were.
  const std::size_t marked = edits.size();
  // A single mark is applied as a plain edit; several are wrapped in one Batch, so that the call
  // still makes one edit.
  auto applied = a.apply(args, marked == 1 ? std::move(edits.front())
                                           : quarn_engine::edit::Edit(quarn_engine::edit::Batch{
                                                 "Mark for redaction", std::move(edits)}));
  if (!applied) return std::unexpected(applied.error());
  auto after = a.doc(args);
  if (!after) return std::unexpected(after.error());
  (*applied)["marked"] = marked;
  (*applied)["pages_marked"] = Json(std::vector<std::size_t>(pages_marked.begin(), pages_marked.end()));
  (*applied)["marks_pending"] = (*after)->redaction_marks();
  if (given_words) {
    Json list = Json::array();
    // Words that matched nothing are listed too, with marked 0, so the caller can see which ones
    // missed. A find argument also fills words but gets no such list.
    for (std::size_t w = 0; w < found.words.size(); ++w)
      list.push_back(Json{{"marked", found.counts[w]}, {"word", found.words[w]}});
    (*applied)["matched_words"] = std::move(list);
  }
  // Marks were made, but pages read in part may hold more matches, so the warnings go out with the
  // success.
  add_warnings(*applied, std::move(found.warnings));
  return one(std::move(*applied));
}

}  // namespace

// The handlers are local to this file, so the table is how other code reaches them. Each key is
// the tool's public name.
void add_redact(Table& t) {
  t.emplace("doc_hidden_info", doc_hidden_info);
  t.emplace("doc_remove_hidden", doc_remove_hidden);
  t.emplace("redact_apply", redact_apply);
  t.emplace("redact_clear", redact_clear);
  t.emplace("redact_mark", redact_mark);
}

}  // namespace quarn_automation::families
