/*
 * Runs page extraction, splitting and combining through a Session on small PDFs built in memory,
 * then parses the written bytes again and compares what they hold with lists worked out by hand.
 * Page widths serve as page identities: builders give the source pages known widths, and widths_of
 * reads them back from a result. Bookmarks, links and form fields are read back in the same way as
 * plain strings. Page lists passed in (extract, SplitRule::Before) count from 0, while the first
 * and last page of a part count from 1 and are both inclusive, so the tests convert between the
 * two.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "helpers.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_organize/boxes.hpp"
#include "quarn_organize/import_walk.hpp"
#include "quarn_organize/outline.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using session::Session;
using session::SplitRule;

namespace {

// One page per width, so that a page of the result names its source page.
SharedBytes pages_of_widths(const std::vector<int>& widths) {
  quarn_testkit::PdfBuilder b;
  // The page content selects /F1, so the builder needs a font of that name.
  b.add_font("F1");
  for (int w : widths) b.add_page("BT /F1 12 Tf 10 10 Td (x) Tj ET", w, 400);
  return shared(b.build());
}

// Page i, counted from 1, is 100 + i wide: a count of 3 gives 101, 102 and 103. Tests rely on this
// sum to turn a page number into an expected width.
SharedBytes numbered_pages(int count) {
  std::vector<int> widths;
  for (int i = 1; i <= count; ++i) widths.push_back(100 + i);
  return pages_of_widths(widths);
}

// The page widths of a written file, in page order.
std::vector<int> widths_of(const SharedBytes& bytes) {
  auto doc = quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit);
  // A fatal assertion can't be used in a function that returns a value, so the failure is recorded
  // here and the next line leaves before the empty result is used. The message after << is
  // evaluated on failure alone, so error() isn't asked of a success.
  EXPECT_TRUE(doc) << doc.error().message();
  if (!doc) return {};
  auto boxes = quarn_organize::boxes::page_boxes(*doc);
  EXPECT_TRUE(boxes) << boxes.error().message();
  if (!boxes) return {};
  std::vector<int> out;
  // The cast drops any fraction; the builders here use whole widths, so nothing is lost.
  for (const auto& b : *boxes) out.push_back(static_cast<int>(b.media.x1 - b.media.x0));
  return out;
}

// Keeps the order in which the fields are enumerated, which lets the combine tests check which of
// two clashing fields kept its name. A file that can't be read records a failure and gives an
// empty list.
std::vector<std::string> field_names_of(const SharedBytes& bytes) {
  auto doc = quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit);
  EXPECT_TRUE(doc) << doc.error().message();
  if (!doc) return {};
  auto fields = quarn_forms::read::enumerate(*doc);
  EXPECT_TRUE(fields) << fields.error().message();
  if (!fields) return {};
  std::vector<std::string> out;
  for (const auto& f : fields->fields) out.push_back(f.name);
  return out;
}

// One page (of the given width) with one text field.
SharedBytes form_with(const std::string& field, int width) {
  quarn_testkit::PdfBuilder b;
  // The page's /Annots names the widget before its body exists, so its object number is reserved
  // first and filled in afterwards.
  auto widget = b.reserve();
  b.add_page("", width, 400, "/Annots [" + std::to_string(widget) + " 0 R]");
  // One dictionary is both the form field and its annotation, which is why the same number appears
  // in /Annots and in /Fields. The field name goes into a literal string unescaped, so it must not
  // hold a backslash or an unbalanced parenthesis.
  b.set(widget, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + field + ") /Rect [10 10 100 30] >>");
  b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(widget) + " 0 R] >>");
  return shared(b.build());
}

// The list holds indices from 0, in any order and with repeats: {2, 0, 2} on widths 101, 102, 103
// gives 103, 101, 103. The session must look untouched afterwards: same change count, no undo
// step, and the result not opened as a second document.
TEST(Extract, CopiesThePagesInTheOrderAskedAndLeavesTheDocumentAlone) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, pages_of_widths({101, 102, 103})).value();
  // Taken before the extraction, as opening may already have counted changes.
  auto changes = s.get(id)->changes();
  auto bytes = s.extract(id, {2, 0, 2});
  ASSERT_TRUE(bytes) << bytes.error().message();
  EXPECT_EQ(widths_of(*bytes), (std::vector<int>{103, 101, 103}));
  const auto* doc = s.get(id);
  EXPECT_EQ(doc->changes(), changes);
  EXPECT_FALSE(doc->is_modified());
  EXPECT_EQ(doc->undo_steps(), 0u);
  EXPECT_EQ(s.documents.size(), 1u);
}

// Two pages have the indices 0 and 1, so 2 is the first one past the end. The valid 0 ahead of it
// doesn't save the call: the list succeeds or fails as a whole.
TEST(Extract, RefusesUnknownDocumentsAndMissingPages) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, numbered_pages(2)).value();
  EXPECT_EQ(s.extract(session::DocId{9}, {0}).error().message(), "no such document");
  auto past = s.extract(id, {0, 2});
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().kind(), error::EditErrorKind::Organize) << past.error().message();
}

TEST(Split, CutsTheDocumentIntoConsecutiveParts) {
  using Every = SplitRule::Every;
  using Before = SplitRule::Before;
  // One row of the table: the rule, and the first and last page expected of each part.
  struct Case {
    const char* what;
    SplitRule rule;
    std::vector<std::pair<std::size_t, std::size_t>> parts;
  };
  // Before lists indices from 0, and a cut falls in front of each. In {0, 3, 3, 99} the 0 would
  // leave an empty first part, the second 3 repeats a cut and 99 lies past the end, so one cut
  // remains: pages 1 to 3 and 4 to 10. {7, 2} is taken in page order, giving 1 to 2, 3 to 7 and 8
  // to 10.
  const Case cases[] = {
      {"every 0 counts as 1", {Every{0}},
       {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}}},
      {"every 4", {Every{4}}, {{1, 4}, {5, 8}, {9, 10}}},
      {"every page count or more", {Every{20}}, {{1, 10}}},
      {"before 0, 3, 3 and 99", {Before{{0, 3, 3, 99}}}, {{1, 3}, {4, 10}}},
      {"before unsorted", {Before{{7, 2}}}, {{1, 2}, {3, 7}, {8, 10}}},
  };
  Session s;
  auto id = s.open("ten.pdf", std::nullopt, numbered_pages(10)).value();
  for (const auto& c : cases) {
    auto parts = s.split(id, c.rule);
    ASSERT_TRUE(parts) << c.what << ": " << parts.error().message();
    // Fatal, because the loop below indexes c.parts by the position in the result.
    ASSERT_EQ(parts->size(), c.parts.size()) << c.what;
    for (std::size_t i = 0; i < parts->size(); ++i) {
      const auto& part = (*parts)[i];
      EXPECT_EQ(std::make_pair(part.first, part.last), c.parts[i]) << c.what << " part " << i;
      std::vector<int> expected;
      // Checks the content against the range the part claims: a part of pages 5 to 8 must hold the
      // widths 105 to 108.
      for (auto p = part.first; p <= part.last; ++p) expected.push_back(100 + static_cast<int>(p));
      EXPECT_EQ(widths_of(part.bytes), expected) << c.what << " part " << i;
    }
  }
  EXPECT_FALSE(s.get(id)->is_modified());
  EXPECT_EQ(s.split(session::DocId{9}, SplitRule{Every{1}}).error().message(), "no such document");
}

// The sink has two callbacks: one takes the list of planned ranges, the other takes batches of
// finished parts. Each answers true to go on or false to stop. With 150 pages in single-page
// parts, both the plan and the parts received must be (1, 1) up to (150, 150), in that order.
TEST(Split, IntoASinkGivesThePlanFirstThenThePartsInOrderAFewAtATime) {
  Session s;
  auto id = s.open("many.pdf", std::nullopt, numbered_pages(150)).value();
  std::vector<std::pair<std::size_t, std::size_t>> planned;
  std::vector<std::size_t> handed;  // parts in each call
  std::vector<std::pair<std::size_t, std::size_t>> got;
  std::vector<std::pair<std::size_t, std::size_t>> expected;
  for (std::size_t p = 1; p <= 150; ++p) expected.emplace_back(p, p);
  // got is filled by the second callback, so finding it empty here shows that no part was handed
  // over before the plan.
  session::SplitSink sink{[&](const auto& plan) {
                            EXPECT_TRUE(got.empty()) << "the plan comes before any part";
                            planned = plan;
                            return true;
                          },
                          [&](std::vector<session::SplitPart>& parts) {
                            // Recording the batch size per call lets the test check afterwards
                            // that the parts came in several batches.
                            handed.push_back(parts.size());
                            for (const auto& part : parts) {
                              got.emplace_back(part.first, part.last);
                              EXPECT_EQ(widths_of(part.bytes), std::vector<int>{100 + static_cast<int>(part.first)});
                            }
                            return true;
                          }};
  ASSERT_TRUE(s.split_into(id, SplitRule{SplitRule::Every{1}}, sink));
  EXPECT_EQ(planned, expected);
  EXPECT_EQ(got, expected);
  // Not all held at once: several calls, none of them all the parts.
  EXPECT_GT(handed.size(), 1u);
  EXPECT_LT(*std::max_element(handed.begin(), handed.end()), 150u);

  // A sink that answers false stops the split: at the plan, nothing is
  // made; at the first parts, no more come.
  int calls = 0;
  // The comma expression counts the call and answers true, so a count still at 0 shows that the
  // refusal of the plan, not this callback, stopped the split.
  session::SplitSink refuse_plan{[](const auto&) { return false; }, [&](auto&) { return ++calls, true; }};
  // A split stopped by its sink counts as a success, here and for the next sink: the caller chose
  // to stop, so there is no error to report.
  EXPECT_TRUE(s.split_into(id, SplitRule{SplitRule::Every{1}}, refuse_plan));
  EXPECT_EQ(calls, 0);
  // The plan callback may be left empty, and the split then goes straight on to the parts. calls
  // is still 0 from the sink before, so one batch brings it to 1.
  session::SplitSink first_only{{}, [&](auto&) { return ++calls, false; }};
  EXPECT_TRUE(s.split_into(id, SplitRule{SplitRule::Every{1}}, first_only));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(s.split_into(session::DocId{9}, SplitRule{SplitRule::Every{1}}, sink).error().message(),
            "no such document");
}

namespace {

// The loops that build the name tree spell out 3 x 2 x 2 = 12 names, so this number can't change
// without them.
constexpr int kNamedPages = 12;

// The zero padding keeps the names in page order when compared as bytes, which the sorted name
// tree and its /Limits depend on. Without it "d10" would sort before "d2".
std::string dest_name(int page) {
  return fmt::format("d{:02}", page);
}

// Twelve pages, page p (from 1) with a link to the named destination of
// p and one to that of p + 1, and a bookmark "B<p>" to that of p, by /Dest
// on odd pages and by a go-to action on even ones. The names lie in a
// three-level tree under /Limits (a root over three nodes over two leaves
// of two names each); each leads to its page at its own height.
SharedBytes named_pages() {
  quarn_testkit::PdfBuilder b;
  std::vector<std::uint32_t> page_numbers;
  for (int p = 1; p <= kNamedPages; ++p) {
    // Both link numbers are reserved first, because the page lists them in /Annots before their
    // bodies are written.
    auto own = b.reserve(), next = b.reserve();
    page_numbers.push_back(b.add_page("", 100 + p, 400, fmt::format("/Annots [{} 0 R {} 0 R]", own, next)));
    b.set(own, fmt::format("<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /Dest ({}) >>", dest_name(p)));
    // The modulo wraps the last page around: 12 % 12 + 1 is 1, so the second link of page 12 leads
    // to page 1.
    b.set(next, fmt::format("<< /Type /Annot /Subtype /Link /Rect [0 20 9 29] /A << /S /GoTo /D ({}) >> >>",
                            dest_name(p % kNamedPages + 1)));
  }
  // Takes a page number from 1, while page_numbers counts from 0.
  auto page = [&](int p) { return fmt::format("{} 0 R", page_numbers[p - 1]); };
  std::string middles;
  for (int m = 0; m < 3; ++m) {
    std::string leaves;
    for (int l = 0; l < 2; ++l) {
      // The first of the two pages named in this leaf. Node m = 1 with leaf l = 1 gives 4 + 2 + 1
      // = 7, so the leaf holds d07 and d08, at the heights 307 and 308.
      const int first = m * 4 + l * 2 + 1;
      leaves += fmt::format(
          "{} 0 R ", b.add(fmt::format("<< /Limits [({}) ({})] /Names [({}) [{} /XYZ 72 {} null] ({}) "
                                       "[{} /XYZ 72 {} null]] >>",
                                       dest_name(first), dest_name(first + 1), dest_name(first), page(first),
                                       300 + first, dest_name(first + 1), page(first + 1), 300 + first + 1)));
    }
    // A middle node spans the four names of its two leaves; for m = 2 the limits are d09 and d12.
    // A lookup uses these limits to choose a branch, so they must agree with the leaves.
    middles += fmt::format("{} 0 R ", b.add(fmt::format("<< /Limits [({}) ({})] /Kids [{}] >>",
                                                        dest_name(m * 4 + 1), dest_name(m * 4 + 4), leaves)));
  }
  const auto tree = b.add(fmt::format("<< /Kids [{}] >>", middles));
  const auto outline = b.reserve();
  std::vector<std::uint32_t> items;
  // Reserved in a loop of their own, since an item's /Next names an item whose body is written
  // later.
  for (int p = 1; p <= kNamedPages; ++p) items.push_back(b.reserve());
  for (int p = 1; p <= kNamedPages; ++p) {
    std::string body = fmt::format("<< /Title (B{}) /Parent {} 0 R", p, outline);
    // items counts from 0, so items[p - 2] is the bookmark before p and items[p] the one after.
    // The first item gets no /Prev and the last no /Next, which is what ends a walk along the
    // chain.
    if (p > 1) body += fmt::format(" /Prev {} 0 R", items[p - 2]);
    if (p < kNamedPages) body += fmt::format(" /Next {} 0 R", items[p]);
    body += p % 2 ? fmt::format(" /Dest ({}) >>", dest_name(p))
                  : fmt::format(" /A << /S /GoTo /D ({}) >> >>", dest_name(p));
    b.set(items[p - 1], body);
  }
  b.set(outline, fmt::format("<< /Type /Outlines /First {} 0 R /Last {} 0 R /Count {} >>", items.front(),
                             items.back(), kNamedPages));
  b.add_catalog_entry(fmt::format("/Outlines {} 0 R /Names << /Dests {} 0 R >>", outline, tree));
  return shared(b.build());
}

// Where the destinations of a written file lead: "B<p> -> <page> <rest of
// the array>" for each top-level bookmark, then "p<page>: ..." with the
// same for each link of each page (page counted from 1 in the file, "?"
// where the destination names no page of it, "none" without one).
std::vector<std::string> destinations_of(const SharedBytes& bytes) {
  std::vector<std::string> out;
  auto doc = quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit);
  EXPECT_TRUE(doc) << doc.error().message();
  if (!doc) return out;
  // The walk gives the pages in document order with their references; a destination's page number
  // is found by matching against these.
  auto pages = quarn_organize::walk(*doc);
  EXPECT_TRUE(pages);
  if (!pages) return out;
  // Turns the destination of a bookmark or link into text. Where both are present, the /D of an
  // action replaces a plain /Dest. A destination still given by name resolves to a string and
  // comes out as "not an array", so a matching result also shows that the written file holds
  // explicit destination arrays.
  auto text = [&](const quarn_cos::object::Dict& holder) {
    std::optional<quarn_cos::object::Object> dest;
    if (const auto* d = holder.get("Dest")) dest = *doc->resolve(*d);
    if (const auto* a = holder.get("A")) {
      auto action = doc->dict(*a);
      if (const auto* d = action ? action->get("D") : nullptr) dest = *doc->resolve(*d);
    }
    const auto* array = dest ? dest->as_array() : nullptr;
    if (!array || array->empty()) return std::string(dest ? "not an array" : "none");
    std::string where = "?";
    // Pages are matched by object reference, the first element of the array. The rest of the array
    // follows as written, so a link to the second page of a part reads like "2 /XYZ 72 307 null".
    for (std::size_t i = 0; i < pages->size(); ++i)
      if (array->front().as_ref() == (*pages)[i].first) where = std::to_string(i + 1);
    quarn_cos::Buffer rest;
    for (std::size_t i = 1; i < array->size(); ++i) {
      rest.push_back(' ');
      quarn_cos::writer::serialize((*array)[i], rest);
    }
    return where + std::string(rest.begin(), rest.end());
  };
  auto catalog = doc->dict(*doc->trailer.get("Root"));
  const auto* outlines = catalog ? catalog->get("Outlines") : nullptr;
  auto root = outlines ? doc->dict(*outlines) : std::nullopt;
  const auto* first = root ? root->get("First") : nullptr;
  std::optional<quarn_cos::object::Object> item;
  if (first) item = *first;
  // The guard ends the walk after 100 bookmarks, so a /Next chain that loops in a broken result
  // fails the comparison instead of hanging the test.
  for (int guard = 0; item && guard < 100; ++guard) {
    auto d = doc->dict(*item);
    if (!d) break;
    const auto* title = d->get("Title");
    out.push_back((title && title->as_string() ? title->as_string()->bytes : "?") + " -> " + text(*d));
    const auto* next = d->get("Next");
    item = next ? std::optional(*next) : std::nullopt;
  }
  for (std::size_t i = 0; i < pages->size(); ++i) {
    auto page = doc->dict(quarn_cos::object::Object((*pages)[i].first));
    const auto* annots = page ? page->get("Annots") : nullptr;
    // /Annots may be a direct array or a reference to one, and resolving handles both. A page
    // without annotations adds no lines.
    auto list = annots ? doc->resolve(*annots) : nullptr;
    if (!list || !list->as_array()) continue;
    for (const auto& annot : *list->as_array())
      if (auto link = doc->dict(annot)) out.push_back(fmt::format("p{}: {}", i + 1, text(*link)));
  }
  return out;
}

}  // namespace

// The parts of a split are cut at once but each carries what it would carry
// cut alone: its bookmarks and links lead, through the source's name tree,
// to the same place on the same page, and those leading out of the part
// lose their target.
TEST(Split, PartsKeepTheDestinationsOfTheirBookmarksAndLinks) {
  using Every = SplitRule::Every;
  using Before = SplitRule::Before;
  Session s;
  auto id = s.open("named.pdf", std::nullopt, named_pages()).value();
  // On twelve pages, every 5 gives 1 to 5, 6 to 10 and 11 to 12. Before {3, 4, 11} gives 1 to 3,
  // the single page 4, 5 to 11 and the single page 12, so short and long parts sit side by side.
  for (const SplitRule& rule : {SplitRule{Every{1}}, SplitRule{Every{5}}, SplitRule{Before{{3, 4, 11}}}}) {
    auto parts = s.split(id, rule);
    ASSERT_TRUE(parts) << parts.error().message();
    // The page the following part must start on. It catches gaps and overlaps between parts, and
    // its final value shows that the last page was reached.
    std::size_t next = 1;
    for (const auto& part : *parts) {
      SCOPED_TRACE(fmt::format("part of pages {} to {}", part.first, part.last));
      ASSERT_EQ(part.first, next);
      next = part.last + 1;
      std::vector<std::string> expected;
      auto in_part = [&](int p) {
        return p >= static_cast<int>(part.first) && p <= static_cast<int>(part.last);
      };
      // The text expected for a destination on source page p. In the part of pages 6 to 10, page 7
      // becomes "2 /XYZ 72 307 null": the page number is local to the part, while the height still
      // comes from the source page. Page 11 lies outside and becomes "none".
      auto at = [&](int p) {
        return in_part(p) ? fmt::format("{} /XYZ 72 {} null", p - static_cast<int>(part.first) + 1, 300 + p)
                          : std::string("none");
      };
      // Bookmarks are expected for the pages of the part alone; those of other pages must be gone
      // from the outline. Links differ: one that leads out stays on its page and reads "none".
      for (auto p = static_cast<int>(part.first); p <= static_cast<int>(part.last); ++p)
        expected.push_back(fmt::format("B{} -> {}", p, at(p)));
      // The order follows /Annots: the link to the page itself, then the link to the page after
      // it. For a part's last page the second one leads out of the part, unless the part holds the
      // page it wraps around to.
      for (auto p = static_cast<int>(part.first); p <= static_cast<int>(part.last); ++p) {
        const int local = p - static_cast<int>(part.first) + 1;
        expected.push_back(fmt::format("p{}: {}", local, at(p)));
        expected.push_back(fmt::format("p{}: {}", local, at(p % kNamedPages + 1)));
      }
      EXPECT_EQ(destinations_of(part.bytes), expected);
      // The same pages extracted alone, sharing nothing with other parts.
      std::vector<std::size_t> indices;
      // Parts count pages from 1 and extract takes indices from 0.
      for (auto p = part.first; p <= part.last; ++p) indices.push_back(p - 1);
      auto alone = s.extract(id, indices);
      ASSERT_TRUE(alone) << alone.error().message();
      EXPECT_EQ(destinations_of(*alone), expected);
    }
    // One past the last page, so 13 once the parts have covered all twelve pages.
    EXPECT_EQ(next, static_cast<std::size_t>(kNamedPages) + 1);
  }
}

// A part that can't be cut fails the whole split, wherever it lies among
// the parts cut at once; what the other parts would be is not handed back.
TEST(Split, APartThatCannotBeCutFailsTheSplit) {
  // Places the bad page at the start, in the middle and at the end. With parts of three pages,
  // page 6 closes the second part and page 10 is a part by itself.
  for (int bad : {1, 6, 10}) {
    SCOPED_TRACE(fmt::format("page {} can't be copied", bad));
    quarn_testkit::PdfBuilder b;
    // A chain of references deeper than a copy follows.
    std::uint32_t chain = b.add("0");
    // Each round wraps the previous object in an array, so 300 rounds lie well beyond the 256
    // levels named in the error.
    for (int i = 0; i < 300; ++i) chain = b.add(fmt::format("[{} 0 R]", chain));
    // One page alone refers to the chain. The others have no extra entry, so the failure can come
    // from no other page.
    for (int p = 1; p <= 10; ++p)
      b.add_page("", 100 + p, 400, p == bad ? fmt::format("/Deep {} 0 R", chain) : std::string());
    Session s;
    auto id = s.open("deep.pdf", std::nullopt, shared(b.build())).value();
    for (const SplitRule& rule : {SplitRule{SplitRule::Every{1}}, SplitRule{SplitRule::Every{3}}}) {
      auto parts = s.split(id, rule);
      ASSERT_FALSE(parts);
      EXPECT_EQ(parts.error().kind(), error::EditErrorKind::Organize);
      // The reason must reach the caller, not just the fact that some part failed.
      EXPECT_NE(parts.error().message().find("nested more than 256 levels deep"), std::string::npos)
          << parts.error().message();
    }
  }
}

// The first file keeps its field name and the later one is renamed, Text1 to Text1-1, with a file
// without a form lying between them. The inputs are combined without being opened in the session,
// so its document list stays empty.
TEST(Combine, JoinsEveryPageInOrderAndRenamesClashingFields) {
  Session s;
  auto bytes = s.combine({{"one.pdf", form_with("Text1", 201)},
                          {"two.pdf", pages_of_widths({301, 302})},
                          {"three.pdf", form_with("Text1", 401)}});
  ASSERT_TRUE(bytes) << bytes.error().message();
  EXPECT_EQ(widths_of(*bytes), (std::vector<int>{201, 301, 302, 401}));
  EXPECT_EQ(field_names_of(*bytes), (std::vector<std::string>{"Text1", "Text1-1"}));
  EXPECT_TRUE(s.documents.empty());
}

// Both bad inputs share the same bytes, so the name in the message is what shows that the earlier
// one was reported.
TEST(Combine, TheFirstUnusableFileIsNamed) {
  Session s;
  auto junk = shared(quarn_testkit::to_bytes("not a pdf"));
  auto result = s.combine({{"good.pdf", numbered_pages(1)}, {"bad.pdf", junk}, {"worse.pdf", junk}});
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message().starts_with("couldn't use bad.pdf: ")) << result.error().message();
}

// The answer has one entry per input, at the input's own index. An unreadable input gets an empty
// entry instead of shifting the others, and two.pdf is still compared with one.pdf across it.
TEST(Combine, FieldConflictsKeepTheirPlaceBesideUnreadableInputs) {
  Session s;
  auto junk = shared(quarn_testkit::to_bytes("not a pdf"));
  auto conflicts = s.combine_field_conflicts({{"one.pdf", form_with("Text1", 201), std::nullopt},
                                              {"bad.pdf", junk, std::nullopt},
                                              {"two.pdf", form_with("Text1", 202), std::nullopt}});
  ASSERT_EQ(conflicts.size(), 3u);
  EXPECT_TRUE(conflicts[0].empty());
  EXPECT_TRUE(conflicts[1].empty());
  EXPECT_EQ(conflicts[2], (session::FieldRenames{{"Text1", "Text1-1"}}));
}

TEST(Combine, ReportingRenamesOrMergesAndTakesPageRanges) {
  Session s;
  const std::vector<session::CombineInput> forms = {{"one.pdf", form_with("Text1", 201), std::nullopt},
                                                    {"two.pdf", form_with("Text1", 202), std::nullopt}};
  // The last argument chooses what happens to clashing fields: false renames the later one and
  // reports the pair of names, true merges them into one field with nothing to report. The empty
  // list of groups leaves each input a file of its own.
  auto renamed = s.combine_grouped_reporting(forms, {}, false);
  ASSERT_TRUE(renamed) << renamed.error().message();
  EXPECT_EQ(renamed->first, (session::FieldRenames{{"Text1", "Text1-1"}}));
  EXPECT_EQ(field_names_of(renamed->second), (std::vector<std::string>{"Text1", "Text1-1"}));
  auto merged = s.combine_grouped_reporting(forms, {}, true);
  ASSERT_TRUE(merged) << merged.error().message();
  EXPECT_TRUE(merged->first.empty());
  EXPECT_EQ(field_names_of(merged->second), (std::vector<std::string>{"Text1"}));

  // A blank range is every page; a range out of order copies that order.
  auto ranged = s.combine_grouped_reporting({{"a.pdf", numbered_pages(3), std::string("   ")},
                                             {"b.pdf", pages_of_widths({301, 302, 303}), std::string(" 3,1 ")}},
                                            {}, false);
  ASSERT_TRUE(ranged) << ranged.error().message();
  // The spaces around " 3,1 " are ignored, and 3 before 1 gives 303 before 301.
  EXPECT_EQ(widths_of(ranged->second), (std::vector<int>{101, 102, 103, 303, 301}));

  // A wrong range is the print parser's sentence after the input's name.
  auto bad = s.combine_grouped_reporting({{"a.pdf", numbered_pages(3), std::string("2-9")}}, {}, false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), error::EditErrorKind::Print);
  // The upper bound in the message is the page count of that input, here 3.
  EXPECT_EQ(bad.error().message(), "a.pdf: page 9 is out of range (1\u20133)");
  // A word could be a page label, but this file defines none, so "abc" is refused as neither a
  // number nor a label.
  auto words = s.combine_grouped({{"b.pdf", numbered_pages(3), std::string("abc")}}, {});
  ASSERT_FALSE(words);
  EXPECT_EQ(words.error().kind(), error::EditErrorKind::Print);
  EXPECT_EQ(words.error().message(), "b.pdf: \"abc\" is not a page number or label");
  EXPECT_TRUE(s.documents.empty());
}

// Pages whose written sizes differ: page 3 carries much more text than the
// others, which are alike.
SharedBytes pages_with_a_heavy_third() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  std::string heavy = "BT /F1 8 Tf 10 10 Td";
  // A fixed sequence of scrambled numbers gives text with little repetition, so the page stays
  // large even when its content is compressed. Unsigned arithmetic wraps by definition, so each
  // run builds the same bytes.
  std::uint32_t n = 12345;
  for (int i = 0; i < 600; ++i) {
    n = n * 1103515245u + 12345u;
    heavy += " (" + std::to_string(n) + ") Tj";
  }
  heavy += " ET";
  for (int page = 1; page <= 5; ++page)
    b.add_page(page == 3 ? heavy : "BT /F1 12 Tf 10 10 Td (x) Tj ET", 100 + page, 400);
  return shared(b.build());
}

TEST(SplitBySize, PartsStayWithinTheLimitByTheirPagesWrittenAlone) {
  Session s;
  // The time is pinned because the test compares byte sizes from separate writes, and nothing in
  // them should vary with the clock.
  s.clock = [] { return std::int64_t{1700000000}; };
  s.utc_offset = [] { return std::int64_t{0}; };
  auto id = s.open("five.pdf", std::nullopt, pages_with_a_heavy_third()).value();
  // A page written alone is exactly the part of a split into single pages.
  auto singles = s.split(id, SplitRule{SplitRule::Every{1}});
  ASSERT_TRUE(singles) << singles.error().message();
  ASSERT_EQ(singles->size(), 5u);
  std::vector<std::uint64_t> size;
  std::uint64_t total = 0;
  for (const auto& part : *singles) {
    size.push_back(part.bytes->size());
    total += part.bytes->size();
  }
  const std::uint64_t front = size[0] + size[1];
  const std::uint64_t back = size[3] + size[4];
  // The cases below rest on this: page 3 must outweigh either pair of light pages, or a limit that
  // fits a pair would not leave it standing alone.
  ASSERT_GT(size[2], std::max(front, back));

  using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
  // Pages are added to a part while the sum of their single sizes stays within the limit, which is
  // inclusive: total keeps all five together. With a limit of 1 no page fits, yet each still gets
  // a part. One byte under the smaller pair separates both pairs. With front + size[2], pages 1 to
  // 3 reach the limit exactly, page 4 starts a new part, and page 5 joins it because back is less
  // than size[2].
  const std::pair<std::uint64_t, Ranges> cases[] = {
      {1, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
      {total, {{1, 5}}},
      // Two light pages fit, the larger pair reaching the limit exactly; the
      // heavy page is over it on its own and stands alone.
      {std::max(front, back), {{1, 2}, {3, 3}, {4, 5}}},
      {std::min(front, back) - 1, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
      {front + size[2], {{1, 3}, {4, 5}}},
  };
  for (const auto& [limit, expected] : cases) {
    auto parts = s.split_by_size(id, limit);
    ASSERT_TRUE(parts) << limit << ": " << parts.error().message();
    Ranges got;
    for (const auto& part : *parts) got.emplace_back(part.first, part.last);
    EXPECT_EQ(got, expected) << "limit " << limit;
    for (const auto& part : *parts) {
      std::vector<int> widths;
      for (auto p = part.first; p <= part.last; ++p) widths.push_back(100 + static_cast<int>(p));
      EXPECT_EQ(widths_of(part.bytes), widths) << "limit " << limit;
    }
  }
  EXPECT_FALSE(s.get(id)->is_modified());
  EXPECT_EQ(s.split_by_size(session::DocId{9}, 1).error().message(), "no such document");
  // Taking the editor away and giving a reason puts the document in its view-only state, where the
  // split is refused with that reason. This comes last, since the document can't be split
  // afterwards.
  TestHook::editor(*s.get_mut(id)).reset();
  TestHook::read_only_reason(*s.get_mut(id)) = "the file is damaged";
  EXPECT_EQ(s.split_by_size(id, 1).error().message(), "this document can't be edited: the file is damaged");
}

// Four pages; top-level bookmarks B (page 4), A (page 1, with a child C on
// page 2) and D (page 4 again), in that outline order.
SharedBytes outlined() {
  quarn_testkit::PdfBuilder b;
  std::vector<std::uint32_t> pages;
  for (int i = 1; i <= 4; ++i) pages.push_back(b.add_page("", 100 + i, 400));
  // The outline items point at each other in both directions, so all their numbers are reserved
  // before a body is written.
  auto root = b.reserve();
  auto bm_b = b.reserve();
  auto bm_a = b.reserve();
  auto bm_c = b.reserve();
  auto bm_d = b.reserve();
  auto ref = [](std::uint32_t n) { return std::to_string(n) + " 0 R"; };
  // Takes an index from 0, so dest(3) leads to page 4.
  auto dest = [&](std::size_t page) { return " /Dest [" + ref(pages[page]) + " /Fit]"; };
  b.set(root, "<< /Type /Outlines /First " + ref(bm_b) + " /Last " + ref(bm_d) + " /Count 3 >>");
  b.set(bm_b, "<< /Title (B) /Parent " + ref(root) + " /Next " + ref(bm_a) + dest(3) + " >>");
  b.set(bm_a, "<< /Title (A) /Parent " + ref(root) + " /Prev " + ref(bm_b) + " /Next " + ref(bm_d) + " /First " +
                  ref(bm_c) + " /Last " + ref(bm_c) + " /Count 1" + dest(0) + " >>");
  b.set(bm_c, "<< /Title (C) /Parent " + ref(bm_a) + dest(1) + " >>");
  b.set(bm_d, "<< /Title (D) /Parent " + ref(root) + " /Prev " + ref(bm_a) + dest(3) + " >>");
  b.add_catalog_entry("/Outlines " + ref(root));
  return shared(b.build());
}

// B and D both lead to page 4, and B comes first in the outline, so it gives the name. A precedes
// B in the answer because its page comes first, although the outline lists it second. C is a child
// of A, so page 2 starts no part.
TEST(BookmarkSplits, FirstTopLevelBookmarkOfEachPageInPageOrder) {
  Session s;
  auto id = s.open("outlined.pdf", std::nullopt, outlined()).value();
  const std::vector<session::BookmarkSplit> expected = {{0, "A"}, {3, "B"}};
  EXPECT_EQ(s.bookmark_splits(id), expected);
  // A document open for viewing only answers from its inspected outline.
  auto viewing = s.open("viewing.pdf", std::nullopt, outlined()).value();
  TestHook::editor(*s.get_mut(viewing)).reset();
  EXPECT_EQ(s.bookmark_splits(viewing), expected);
  // An unknown document and one without an outline both give an empty list, not an error.
  EXPECT_TRUE(s.bookmark_splits(session::DocId{99}).empty());
  EXPECT_TRUE(s.bookmark_splits(s.open("plain.pdf", std::nullopt, numbered_pages(2)).value()).empty());
}

TEST(BookmarkSplits, ARealOutlineWithSeveralBookmarksPerPage) {
  const auto path = quarn_testkit::corpus_dir() / "006-pdflatex-outline" / "pdflatex-outline.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus not present";
  Session s;
  auto id = s.open("outline.pdf", std::nullopt, shared(quarn_testkit::read_file(path))).value();
  // Two pages carry the title Bar and both are kept: a later bookmark is dropped for sharing a
  // page, not for sharing a title.
  const std::vector<session::BookmarkSplit> expected = {{1, "Foo"}, {2, "Bar"}, {3, "Bar"}};
  EXPECT_EQ(s.bookmark_splits(id), expected);
  // Bookmark splits and SplitRule::Before count pages alike, so the indices can be passed straight
  // on. Three cuts at 1, 2 and 3 make four parts, the first being the page ahead of the first
  // bookmark.
  auto parts = s.split(id, SplitRule{SplitRule::Before{{1, 2, 3}}});
  ASSERT_TRUE(parts) << parts.error().message();
  EXPECT_EQ(parts->size(), 4u);
}

// The number of top-level bookmarks of a written file: a combine gives each
// distinct source one heading.
std::size_t headings_of(const SharedBytes& bytes) {
  auto doc = quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit);
  EXPECT_TRUE(doc) << doc.error().message();
  // A file that can't be opened has already recorded a failure; the 0 merely avoids using the
  // empty result.
  return doc ? quarn_organize::outline::top_level_bookmarks(*doc).size() : 0;
}

TEST(CombineGrouped, InputsOfOneGroupShareOneParsedFile) {
  Session s;
  auto three = numbered_pages(3);
  auto junk = shared(quarn_testkit::to_bytes("not a pdf"));
  // The second input of group 7 is never parsed: it takes its pages from
  // the file the first one opened.
  auto grouped = s.combine_grouped({{"a.pdf", three, std::string("3")},
                                    {"other.pdf", pages_of_widths({301}), std::nullopt},
                                    {"a.pdf", junk, std::string("1-2")}},
                                   {7, 8, 7});
  ASSERT_TRUE(grouped) << grouped.error().message();
  // The pages follow the order of the inputs, not of the groups: 103 from the first, 301 from the
  // second, then 101 and 102 from the third. Groups 7 and 8 make two headings for the three
  // inputs.
  EXPECT_EQ(widths_of(*grouped), (std::vector<int>{103, 301, 101, 102}));
  EXPECT_EQ(headings_of(*grouped), 2u);

  // Without a shared key (or past the end of the keys) each input is a
  // file of its own.
  for (const std::vector<std::uint64_t>& groups : {std::vector<std::uint64_t>{1, 2}, std::vector<std::uint64_t>{1}}) {
    // The names and bytes are the same in both inputs, so two headings show that sharing goes by
    // key and not by content. With the keys {1} the second input has none.
    auto apart = s.combine_grouped({{"a.pdf", three, std::string("3")}, {"a.pdf", three, std::string(" ")}}, groups);
    ASSERT_TRUE(apart) << apart.error().message();
    EXPECT_EQ(widths_of(*apart), (std::vector<int>{103, 101, 102, 103}));
    EXPECT_EQ(headings_of(*apart), 2u);
  }

  // Here the junk has a key of its own, so it must be parsed and the combine fails on it.
  auto bad = s.combine_grouped({{"a.pdf", three, std::nullopt}, {"b.pdf", junk, std::nullopt}}, {1, 2});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), error::EditErrorKind::CouldntUse);
  EXPECT_TRUE(bad.error().message().starts_with("couldn't use b.pdf: ")) << bad.error().message();

  // A range checks against its group's file.
  auto past = s.combine_grouped({{"a.pdf", three, std::string("1")}, {"a.pdf", junk, std::string("4")}}, {5, 5});
  ASSERT_FALSE(past);
  // The kind tells which file was used: reading the junk would give CouldntUse, while Print shows
  // that page 4 was checked against the three pages of the file opened first.
  EXPECT_EQ(past.error().kind(), error::EditErrorKind::Print);
  EXPECT_TRUE(past.error().message().starts_with("a.pdf: ")) << past.error().message();
  EXPECT_TRUE(s.documents.empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
