/*
 * Checks what applying redaction marks does around the page text. Overlay tests pin the exact
 * bytes drawn for a mark and the byte allowance they use up; code tests pin how exemption codes
 * become overlay text. For annotations and fields, under::prepare builds a state, page_step fills
 * it while cleaning a marked page, and document_steps then uses it to finish the other pages and
 * the form. The last tests cover giving marked pages their own reference to inherited resources
 * without changing what a page draws with.
 */
#include "../src/under_marks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../src/localize.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_redact/apply.hpp"
#include "quarn_redact/overlay.hpp"
#include "quarn_testkit/document.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_redact;
using quarn_cos::document::Document;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::compact_text;
using quarn_testkit::from_objects;

// Areas are given as two corners, so {10, 20, 110, 40} comes out as "10 20 100 20 re". What is not
// set here keeps the defaults of Mark, which the centred case shows: red Helvetica text in the
// middle.
Mark filled(std::vector<Area> areas, std::string text, Rgb fill = {0, 0, 0}) {
  Mark m;
  m.areas = std::move(areas);
  m.overlay_text = std::move(text);
  m.fill = fill;
  return m;
}

// ---- Overlay ----

TEST(Overlay, ContentBytes) {
  // AB in Helvetica is 2 x 0.667 x 12 = 16.008 wide, so x is 10 + (100 - 16.008) / 2 = 51.996. The
  // baseline lies 0.35 of the size below the middle: 30 - 4.2 = 25.8.
  Mark centred = filled({{10, 20, 110, 40}}, "AB");

  // Courier at size 10 takes 6 units a character. "X X X X" is 42 wide and fits the 48 left after
  // a 1-unit margin on each side; a fifth X would need 54. Lines are 12 apart, and the two
  // together are centred in the height of 30, which gives baselines 17.5 and 5.5.
  Mark repeated = filled({{0, 0, 50, 30}}, "X", {1, 1, 1});
  repeated.font = OverlayFont::Courier;
  repeated.font_size = 10;
  repeated.repeat = true;
  repeated.align = 0;
  repeated.text_color = {0, 0, 2};  // clamped

  // The first area is too low for 2-unit text; the second still gets it.
  Mark right = filled({{0, 0, 100, 2}, {0, 10, 100, 20}}, "A");
  // With no size set, the 10-unit-high area gets size 7, where the 20-unit-high one above gets 12.
  // A in Times is 0.722 x 7 = 5.054 wide, so x is 100 - 1 - 5.054 = 93.946.
  right.font = OverlayFont::Times;
  right.align = 2;

  // The mark still has overlay text, yet the expected bytes are empty: without a fill neither box
  // nor text is drawn.
  Mark unfilled = filled({{0, 0, 100, 100}}, "(b)(6)");
  unfilled.fill.reset();

  // Expected bytes are compared exactly, number format included. Numbers keep at most three
  // decimals, so -0.0004 is written as -0 and the width 12.5004 as 12.5.
  struct Case {
    const char* name;
    Mark mark;
    std::string bytes;
  } cases[] = {
      {"centred", centred,
       "q 0 0 0 rg\n10 20 100 20 re f\nQ\n"
       "q 10 20 100 20 re W n BT 1 0 0 rg /TQHelv 12 Tf 1 0 0 1 51.996 25.8 Tm (AB) Tj ET Q\n"},
      {"repeated", repeated,
       "q 1 1 1 rg\n0 0 50 30 re f\nQ\n"
       "q 0 0 50 30 re W n BT 0 0 1 rg /TQCour 10 Tf 1 0 0 1 1 17.5 Tm (X X X X) Tj 1 0 0 1 1 5.5 Tm (X X X "
       "X) Tj "
       "ET Q\n"},
      {"right", right,
       "q 0 0 0 rg\n0 0 100 2 re f\n0 10 100 10 re f\nQ\n"
       "q 0 10 100 10 re W n BT 1 0 0 rg /TQTimes 7 Tf 1 0 0 1 93.946 12.55 Tm (A) Tj ET Q\n"},
      {"box only, numbers trimmed", filled({{-0.0004, 0, 12.5, 100}, {1, 2, 3, 4}}, "", {0.5, 0.25, 0.125}),
       "q 0.5 0.25 0.125 rg\n-0 0 12.5 100 re f\n1 2 2 2 re f\nQ\n"},
      {"no fill leaves no trace", unfilled, ""},
  };
  auto doc = Document::new_empty();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set afresh for each case because content() lowers it by the bytes written, which the last
    // check of the loop measures.
    std::uint64_t allowance = overlay::kAllowance;
    auto out = overlay::content(doc, 4, std::span(&c.mark, 1), allowance);
    ASSERT_TRUE(out.has_value()) << out.error().message();
    EXPECT_EQ(out->first, 4u);
    EXPECT_EQ(out->second, c.bytes);
    EXPECT_EQ(allowance, overlay::kAllowance - c.bytes.size());
  }
}

TEST(Overlay, RefusesWhatCantBeWrittenSafely) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Size 2 text over a 1000 by 1000 area puts hundreds of X on one line, so 4096 bytes run out
  // after a few lines.
  Mark tiny = filled({{0, 0, 1000, 1000}}, "X");
  tiny.font_size = 2;
  tiny.repeat = true;
  // The plain box alone takes 28 bytes: 11 for the colour line, 15 for the rectangle and 2 for the
  // closing Q. An allowance of 20 therefore fails before any text is involved.
  struct Case {
    const char* name;
    Mark mark;
    std::uint64_t allowance;
  } cases[] = {
      {"fill not finite", filled({{0, 0, 10, 10}}, "", {nan, 0, 0}), overlay::kAllowance},
      {"area not finite", filled({{0, 0, INFINITY, 10}}, ""), overlay::kAllowance},
      {"allowance too small for the box", filled({{0, 0, 10, 10}}, ""), 20},
      {"repeated text past the allowance", tiny, 4096},
  };
  auto doc = Document::new_empty();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t allowance = c.allowance;
    auto out = overlay::content(doc, 0, std::span(&c.mark, 1), allowance);
    ASSERT_FALSE(out.has_value());
    // Numbers that are not finite are reported under the same kind as a spent allowance.
    EXPECT_EQ(out.error().kind(), RedactError::Kind::AppearanceBudget);
  }
  // A push is all or nothing. "four" needs 4 of the 3 bytes left and is refused without using any,
  // so "abc" still fits exactly and brings the count to 0.
  std::uint64_t left = 3;
  overlay::Output out(left);
  EXPECT_FALSE(out.push("four").has_value());
  EXPECT_TRUE(out.push("abc").has_value());
  EXPECT_EQ(out.bytes(), "abc");
  EXPECT_EQ(left, 0u);
}

// ---- Exemption codes ----

TEST(Codes, OverlayOrderDuplicatesAndUnknown) {
  auto foia = codes::CodeSet::from_id("foia");
  ASSERT_TRUE(foia.has_value());
  EXPECT_EQ(foia->title(), "U.S. FOIA");
  EXPECT_EQ(foia->codes().size(), 16u);
  // The text follows the set's own order, not the order chosen, and names a repeated code once. An
  // unknown code fails the whole call, and the error is the first one met: (b)(10), not (x).
  struct Case {
    std::vector<std::string> chosen;
    std::expected<std::string, std::string> text;
  } cases[] = {
      {{"(b)(6)", "(b)(1)(A)"}, "(b)(1)(A), (b)(6)"},
      {{"(b)(6)", "(b)(6)"}, "(b)(6)"},
      {{}, ""},
      {{"(b)(6)", "(b)(10)", "(x)"}, std::unexpected("(b)(10)")},
      {{"(k)(1)"}, std::unexpected("(k)(1)")},
  };
  for (const auto& c : cases) EXPECT_EQ(foia->overlay(c.chosen), c.text);

  auto privacy = codes::CodeSet::from_id("privacy-act");
  ASSERT_TRUE(privacy.has_value());
  EXPECT_EQ(privacy->title(), "U.S. Privacy Act");
  EXPECT_EQ(privacy->overlay(std::vector<std::string>{"(k)(7)", "(d)(5)"}), "(d)(5), (k)(7)");
  // Ids are matched exactly: capitals or a trailing space give no set.
  EXPECT_FALSE(codes::CodeSet::from_id("FOIA").has_value());
  EXPECT_FALSE(codes::CodeSet::from_id("foia ").has_value());
  EXPECT_EQ(codes::CodeSet::all().size(), 2u);
}

// ---- Annotations and fields under marks ----

std::string annots(const Document& doc, std::uint32_t page) {
  // Reads the raw entry of the page. "absent" keeps a missing key apart from an empty array, which
  // would print as [].
  auto held = doc.get(ObjRef{page, 0});
  const Object* value = held->dict_or_stream_dict()->get("Annots");
  return value ? compact_text(*value) : "absent";
}

// Page 1 (object 3) carries the mark (10) over 100..200; page 2 (object 4)
// replies, popups and widgets on other pages; page 3 (object 5) nothing of
// them.
Document marked() {
  // The null bodies keep the numbering in step with the comments. Object 99 does not exist, so
  // page 1 also lists a dangling reference. The direct annotations have no number of their own and
  // can't be named in the set of removed ones.
  return from_objects({
      /* 1 */ "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R 23 0 R 28 0 R] >> >>",
      /* 2 */ "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
      /* 3 */
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 "
      "R 16 0 "
      "R 17 0 R 18 0 R 21 0 R 99 0 R << /Subtype /Square /Rect [150 150 160 160] >> << /Subtype /Widget "
      "/Parent 28 "
      "0 R /Rect [150 150 155 155] >>] >>",
      /* 4 */
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [<< /Subtype /Text /IRT 24 0 R /Rect [0 "
      "0 1 1] "
      ">> 24 0 R 25 0 R 23 0 R 22 0 R << /Subtype /Widget /Parent 20 0 R /Rect [0 0 5 5] >> 26 0 R 29 0 R] "
      ">>",
      /* 5 */ "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [27 0 R] >>",
      "null",
      "null",
      "null",
      "null",
      /* 10 mark */ "<< /Subtype /Redact /Rect [100 100 200 200] >>",
      /* 11 other mark */ "<< /Subtype /Redact /Rect [120 120 130 130] >>",
      /* 12 under */ "<< /Subtype /Square /Rect [110 110 140 140] /Popup 13 0 R >>",
      /* 13 its popup */ "<< /Subtype /Popup /Parent 12 0 R /Rect [0 0 10 10] >>",
      /* 14 reply */ "<< /Subtype /Text /IRT 12 0 R /Rect [0 0 10 10] >>",
      /* 15 reply to the reply */ "<< /Subtype /Text /IRT 14 0 R /Rect [0 0 10 10] >>",
      /* 16 edge */ "<< /Subtype /Text /Rect [200 100 250 150] >>",
      /* 17 popup over the mark */ "<< /Subtype /Popup /Parent 16 0 R /Rect [150 150 190 190] >>",
      /* 18 link */ "<< /Subtype /Link /Rect [90 90 101 101] >>",
      "null",
      /* 20 field */ "<< /T (f) /FT /Tx /Kids [21 0 R 22 0 R] >>",
      /* 21 its widget under the mark */ "<< /Subtype /Widget /Parent 20 0 R /Rect [180 180 190 190] >>",
      /* 22 its widget on page 2 */ "<< /Subtype /Widget /Parent 20 0 R /Rect [0 0 5 5] >>",
      /* 23 a field replying: a widget is never a reply */
      "<< /T (g) /FT /Tx /Subtype /Widget /IRT 12 0 R /Rect [0 0 5 5] >>",
      /* 24 reply on page 2 */ "<< /Subtype /Text /IRT 12 0 R /Rect [0 0 1 1] /Popup 25 0 R >>",
      /* 25 its popup */ "<< /Subtype /Popup /Parent 24 0 R /Rect [0 0 1 1] >>",
      /* 26 */ "<< /Subtype /Text /Rect [150 150 160 160] >>",
      /* 27 */ "<< /Subtype /Text /Rect [150 150 160 160] >>",
      /* 28 field whose widget on page 1 is written straight in */ "<< /T (h) /FT /Tx /Kids [29 0 R] >>",
      /* 29 its widget on page 2 */ "<< /Subtype /Widget /Parent 28 0 R /Rect [0 0 5 5] >>",
  });
}

TEST(UnderMarks, PageStepRemovesWhatLiesUnderTheMark) {
  // One state serves the whole run: prepare comes first, page_step adds what it removes, and
  // document_steps reads that to find replies, popups and widgets elsewhere.
  auto doc = marked();
  auto state = under::prepare(doc);
  ASSERT_TRUE(state.has_value()) << state.error().message();
  Mark mark = filled({{100, 100, 200, 200}}, "");
  // Names the annotation the mark came from. This is what tells 10, to be removed, from 11, also a
  // Redact annotation inside the area but still pending.
  mark.annot = ObjRef{10, 0};
  const std::vector<Area> areas = mark.areas;

  ASSERT_TRUE(under::page_step(doc, *state, 0, areas, std::span(&mark, 1)).has_value());
  // Kept: the pending mark that was not applied, the annotation touching the
  // mark's edge, a popup (never tested against the areas) and the entry
  // that is no annotation.
  EXPECT_EQ(annots(doc, 3), "[11 0 R 16 0 R 17 0 R 99 0 R]");
  // 12 and 21 lie inside the area and 18 overlaps it by one unit. 13 goes as the popup of 12, 14
  // as a reply to 12, and 15 as a reply to 14, though these three lie far from the mark.
  for (std::uint32_t gone : {10, 12, 13, 14, 15, 18, 21})
    EXPECT_TRUE(state->removed_annotations.contains(ObjRef{gone, 0})) << gone;
  // A widget written straight in names its field by its Parent.
  EXPECT_EQ(state->fields_to_remove, (std::vector<ObjRef>{{20, 0}, {28, 0}}));

  ASSERT_TRUE(under::document_steps(doc, *state).has_value());
  // The direct reply answers 24, which is found after it: a second pass
  // takes it. The widget of the deleted field goes whether listed by
  // reference or written straight in.
  EXPECT_EQ(annots(doc, 4), "[23 0 R 26 0 R]");
  // Annotation 27 has coordinates inside the mark's area, but on another page. Areas count for
  // their own page only, so page 3 is not even rewritten.
  EXPECT_FALSE(doc.is_edited(5));
  // Reads the form back independently. Fields f and h are gone with their widgets; g stays, as its
  // IRT to the removed 12 does not make a widget a reply.
  auto form = quarn_forms::read::enumerate(doc);
  ASSERT_TRUE(form.has_value());
  ASSERT_EQ(form->fields.size(), 1u);
  EXPECT_EQ(form->fields[0].name, "g");
}

TEST(UnderMarks, PageWithNothingUnderTheMarkIsNotRewritten) {
  auto doc = marked();
  auto state = under::prepare(doc);
  ASSERT_TRUE(state.has_value());
  // This corner meets no annotation of the page, and with no marks passed annotation 10 is not
  // removed either.
  const std::vector<Area> areas{{0, 250, 50, 300}};
  ASSERT_TRUE(under::page_step(doc, *state, 0, areas, {}).has_value());
  EXPECT_FALSE(doc.is_edited(3));
  // Removing the last entry drops the key.
  const std::vector<Area> over{{140, 140, 170, 170}};
  // Index 2 is object 5, whose single annotation 27 lies inside the area.
  ASSERT_TRUE(under::page_step(doc, *state, 2, over, {}).has_value());
  EXPECT_EQ(annots(doc, 5), "absent");
}

// ---- Resource localisation ----

// Three pages under one node: 3 and 4 inherit, 5 has its own resources.
Document inheriting(const std::string& node_resources) {
  // The argument is either a direct dictionary or "7 0 R". Object 7 holds the same content as the
  // direct form, so both ways describe equal resources.
  return from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /Resources " + node_resources + " >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << >> >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Font << /F1 6 0 R >> >>",
  });
}

// Looks at the page's own entry without following Parent; nullopt means that the page still
// inherits.
std::optional<ObjRef> own_resources(const Document& doc, std::uint32_t num) {
  auto held = doc.get(ObjRef{num, 0});
  const Object* value = held->dict_or_stream_dict()->get("Resources");
  if (!value) return std::nullopt;
  EXPECT_TRUE(value->is_ref()) << num << " holds its resources by reference";
  return value->as_ref();
}

TEST(Localize, MarkedPagesNameTheSharedDictionary) {
  const std::string direct = "<< /Font << /F1 6 0 R >> >>";
  // Pages are indices from 0, so index 0 is object 3. {1, 0, 1} is out of order and repeats a page
  // but may still create just one object. In {2, 3} the first page has its own resources and the
  // second does not exist, so nothing should change.
  struct Case {
    const char* name;
    std::string resources;
    std::vector<std::size_t> pages;
    bool created;     // a new object took over the direct dictionary
    bool node_keeps;  // the node still names it (an unmarked page inherits)
  } cases[] = {
      {"sibling still inherits", direct, {0}, true, true},
      {"every inheriting page marked", direct, {1, 0, 1}, true, false},
      {"already indirect", "7 0 R", {0}, false, true},
      {"already indirect, all marked", "7 0 R", {0, 1}, false, false},
      {"own resources and past the end", direct, {2, 3}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = inheriting(c.resources);
    // Both the clone and the copied dictionary are taken before the change. They are the baseline
    // for the checks below, which the edited document could not provide.
    const auto before = doc.clone();
    const Object expected = *doc.resolve(*quarn_model::pages(doc)[0].dict.get("Resources"));
    const auto numbers = doc.object_numbers().size();
    ASSERT_TRUE(localize_resources(doc, c.pages).has_value());

    // At most one object is added, however many pages are marked. A dictionary that is already
    // indirect is reused.
    EXPECT_EQ(doc.object_numbers().size(), numbers + (c.created ? 1 : 0));
    std::optional<ObjRef> shared;
    for (std::uint32_t page : {3u, 4u}) {
      const bool marked = std::find(c.pages.begin(), c.pages.end(), page - 3) != c.pages.end();
      auto own = own_resources(doc, page);
      if (!marked) {
        EXPECT_FALSE(doc.is_edited(page)) << page;
        continue;
      }
      ASSERT_TRUE(own.has_value()) << page;
      if (shared) {
        EXPECT_EQ(*own, *shared) << "one object for every marked page";
      }
      // The first marked page sets the reference that the next one has to share. It stays empty
      // when no marked page inherits, which the checks on the node use.
      shared = own;
      EXPECT_EQ(*doc.get(*own), expected);
    }
    EXPECT_FALSE(doc.is_edited(5));
    auto node = doc.get(ObjRef{2, 0});
    const Object* node_value = node->dict_or_stream_dict()->get("Resources");
    // The node's entry may go only when no unmarked page needs it. Otherwise the node must name
    // the same object as the marked pages, so the dictionary is not doubled.
    if (!c.node_keeps) {
      EXPECT_EQ(node_value, nullptr);
    } else if (shared) {
      ASSERT_NE(node_value, nullptr);
      EXPECT_EQ(node_value->as_ref(), shared);
    } else {
      EXPECT_FALSE(doc.is_edited(2));
    }
    // What every page draws with is unchanged.
    auto now = quarn_model::pages(doc);
    // Compares resolved dictionaries page by page, so it makes no difference whether a page
    // inherits its resources or names them itself.
    auto was = quarn_model::pages(before);
    for (std::size_t i = 0; i < now.size(); ++i)
      EXPECT_EQ(*doc.resolve(*now[i].dict.get("Resources")), *before.resolve(*was[i].dict.get("Resources")))
          << i;
  }
}

TEST(Localize, SourceOfInheritedResources) {
  // The parent chains are 3 to 4 to 2, which has the resources; 5 to 6 to 7 and back to 6; 8 to 9,
  // which ends without any; and 10 to 11, which is the number 42.
  auto doc = from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << >> >>",
      "<< /Type /Page /Parent 4 0 R >>",
      "<< /Type /Pages /Parent 2 0 R >>",
      "<< /Type /Page /Parent 6 0 R >>",
      "<< /Type /Pages /Parent 7 0 R >>",
      "<< /Type /Pages /Parent 6 0 R >>",
      "<< /Type /Page /Parent 9 0 R /Resources << >> >>",
      "<< /Type /Pages >>",
      "<< /Type /Page /Parent 11 0 R >>",
      "42",
  });
  // Failed means the chain could not be followed, NotFound that it ended without a source. Object
  // 11 shows the difference: as the parent of 10 it breaks the chain, but as the starting point it
  // simply has no parent to ask.
  struct Case {
    std::uint32_t page;
    ResourceSource source;
  } cases[] = {
      {3, resource::Found{ObjRef{2, 0}}}, {5, resource::Failed{}},  // the chain loops
      {8, resource::NotFound{}},                                    // its own entry does not count
      {10, resource::Failed{}},                                     // a parent that is no dictionary
      {11, resource::NotFound{}},
  };
  for (const auto& c : cases) EXPECT_EQ(resource_source(doc, ObjRef{c.page, 0}), c.source) << c.page;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
