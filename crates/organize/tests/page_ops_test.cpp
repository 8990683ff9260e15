// The page edits: move, delete, rotate, replace, reverse, duplicate and
// blank pages, checked on the page order, the objects written and, where
// qpdf is installed, on the saved file.

#include "quarn_organize/page_ops.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_organize/import_walk.hpp"
#include "quarn_organize/labels.hpp"
#include "quarn_testkit/document.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_organize::OrganizeErrorKind;
using quarn_testkit::compact_text;

// Catalog 1 (with `catalog_extra`), tree root 2, then `count` pages from
// object 3 on, tagged A, B, C, ... (each with `page_extra[i]` when given),
// then `extra` objects.
Document lettered(std::size_t count, const std::string& catalog_extra = {},
                  const std::vector<std::string>& page_extra = {}, const std::vector<std::string>& extra = {}) {
  // Objects are numbered from 1 in list order, so this is the catalog and the next push is the
  // tree root it names as 2 0 R. The order of the pushes in this function has to match the numbers
  // written into the strings.
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>"};
  std::string kids;
  for (std::size_t i = 0; i < count; ++i) kids += std::to_string(3 + i) + " 0 R ";
  // /MediaBox sits on the root, so a page has it by inheritance unless page_extra supplies one.
  // This lets a test see whether an edit moved the inherited value onto the pages.
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) +
                    " /MediaBox [0 0 200 300] >>");
  // Page i is object 3 + i and bears the letter A + i, so page C is object 5. Pages past the end
  // of page_extra get no extra keys, and a count of 0 leaves an empty /Kids.
  for (std::size_t i = 0; i < count; ++i)
    objects.push_back("<< /Type /Page /Parent 2 0 R /Tag (" + std::string(1, char('A' + i)) + ") " +
                      (i < page_extra.size() ? page_extra[i] : "") + " >>");
  // The first extra object gets number 3 + count: 6 after three pages, 5 after two. References
  // inside catalog_extra and page_extra rely on that.
  objects.insert(objects.end(), extra.begin(), extra.end());
  return quarn_testkit::from_objects(objects);
}

// The pages' tags in document order; a page made by the edit (an object
// numbered past the original pages) gets a prime.
std::string order(const Document& doc, std::size_t original_pages) {
  auto pages = quarn_organize::walk(doc);
  // The failure comes back as text, so the comparison in the calling test fails and prints the
  // reason.
  if (!pages) return "walk failed: " + pages.error().message();
  std::string out;
  for (const auto& [ref, attributes] : *pages) {
    auto page = doc.get(ref);
    const auto* d = page->dict_or_stream_dict();
    const auto* tag = d ? d->get("Tag") : nullptr;
    // A page without a string /Tag shows as "?", which is how an inserted blank page appears.
    out += tag && tag->as_string() ? tag->as_string()->bytes : "?";
    // A copy carries the same tag as its original, so the object number tells them apart: with
    // four original pages, objects 3 to 6 stay plain and 7 upwards get the prime.
    if (ref.num >= 3 + original_pages) out += "'";
  }
  return out;
}

std::string entry(const Document& doc, ObjRef ref, std::string_view key) {
  auto held = doc.get(ref);
  const auto* d = held->dict_or_stream_dict();
  const auto* value = d ? d->get(key) : nullptr;
  // "-" also comes back when the object is null or no dictionary, so it does not prove that the
  // object still exists. Tests that care check a second key as well, such as /Title on an edited
  // bookmark.
  return value ? compact_text(*value) : "-";
}
std::string entry(const Document& doc, std::uint32_t num, std::string_view key) {
  return entry(doc, ObjRef{num, 0}, key);
}

// qpdf --check accepts the saved document (warnings allowed); true without
// qpdf.
bool qpdf_accepts(const Document& doc) {
  if (std::system("command -v qpdf >/dev/null 2>&1") != 0) return true;
  auto bytes = quarn_cos::writer::write_full(doc, quarn_cos::writer::WriteOptions{});
  if (!bytes) {
    ADD_FAILURE() << bytes.error().message();
    return false;
  }
  // The process id keeps test programs running at the same time from writing to one path.
  auto path = std::filesystem::temp_directory_path() /
              ("quarn_page_ops_" + std::to_string(::getpid()) + ".pdf");
  {
    // The inner scope closes the stream, so the whole file is flushed before qpdf opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  int status = std::system(("qpdf --check '" + path.string() + "' >/dev/null 2>&1").c_str());
  std::filesystem::remove(path);
  // std::system returns a wait status and not the exit code, so it has to be decoded first. qpdf
  // exits with 3 when it found warnings but no errors; a run ended by a signal counts as a
  // refusal.
  return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3);
}

TEST(PageOps, MoveTakesThePositionAmongTheUnmovedPages) {
  // The target is a place among the pages that stay, and moved pages keep document order whatever
  // the order of the indices. {0, 1} to 1 leaves C D E and puts A B after C, giving CABDE. {4, 4,
  // 0} counts E once, and a target past the end, such as 10, means the end.
  struct Case {
    std::vector<std::size_t> indices;
    std::size_t target;
    std::string expected;
  } cases[] = {
      {{3, 1}, 0, "BDACE"},
      {{0}, 10, "BCDEA"},
      {{0, 1}, 1, "CABDE"},
      {{4, 4, 0}, 3, "BCDAE"},
      {{}, 0, "ABCDE"},
  };
  for (const auto& c : cases) {
    Document doc = lettered(5);
    ASSERT_TRUE(quarn_organize::move_pages(doc, c.indices, c.target));
    EXPECT_EQ(order(doc, 5), c.expected) << "target " << c.target;
    // Every page now hangs on the root and carries what it inherited.
    EXPECT_EQ(entry(doc, 3, "Parent"), "2 0 R");
    // Object 3 is page A wherever it now stands. The box has to reach the pages before the root
    // loses it, or they would be left without a size. The empty index list is held to this too, so
    // a move of nothing still rewrites the tree.
    EXPECT_EQ(entry(doc, 3, "MediaBox"), "[0 0 200 300]");
    EXPECT_EQ(entry(doc, 2, "MediaBox"), "-");
  }
  Document doc = lettered(5);
  EXPECT_TRUE(qpdf_accepts(doc));
}

TEST(PageOps, ReverseSwapsTheSelectedPlaces) {
  // Selected pages trade places among the selected positions and the others stay put: {1, 3, 4}
  // holds B, D, E, which become E, D, B around the fixed A and C. Duplicates are dropped before
  // counting, so {2, 2} is one page and is refused.
  struct Case {
    std::vector<std::size_t> indices;
    std::string expected;  // or the error text
  } cases[] = {
      {{1, 3, 4}, "AECDB"},
      {{4, 0}, "EBCDA"},
      {{0, 1, 2, 3, 4}, "EDCBA"},
      {{2, 2}, "reversing needs at least two pages"},
      {{}, "reversing needs at least two pages"},
      {{1, 7}, "page 8 does not exist"},
  };
  for (const auto& c : cases) {
    Document doc = lettered(5);
    auto reversed = quarn_organize::reverse_pages(doc, c.indices);
    // No flag says which outcome a row expects. A wrong outcome still fails, because a page order
    // never equals an error text.
    if (reversed) {
      EXPECT_EQ(order(doc, 5), c.expected);
    } else {
      EXPECT_EQ(reversed.error().message(), c.expected);
      // Object 2 is the tree root, so a refused reversal must not have rewritten the page list.
      EXPECT_FALSE(doc.is_edited(2));
    }
  }
}

TEST(PageOps, IndicesAreCheckedBeforeAnythingChanges) {
  Document doc = lettered(5);
  // Index 0 is valid and 5 is not, and the whole call is refused. Indices count from 0 but
  // messages count from 1, so index 5 is reported as page 6.
  auto deleted = quarn_organize::delete_pages(doc, {0, 5});
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().kind(), OrganizeErrorKind::NoSuchPage);
  EXPECT_EQ(deleted.error().message(), "page 6 does not exist");
  // Six entries name five distinct pages, which is the whole document. The repeated 0 must not
  // hide that.
  auto all = quarn_organize::delete_pages(doc, {4, 3, 2, 1, 0, 0});
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().kind(), OrganizeErrorKind::LastPage);
  EXPECT_EQ(all.error().message(), "a document must keep at least one page");
  // Both refused deletions ran on this same document, so one check covers them.
  EXPECT_TRUE(doc.modified_objects().empty());

  // A tree that lists no pages: indices are refused as damage, the empty
  // list as the last page.
  Document empty = lettered(0);
  auto moved = quarn_organize::move_pages(empty, {0}, 0);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().message(), "the document's page tree lists no pages: the file is damaged");
  auto none = quarn_organize::delete_pages(empty, {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind(), OrganizeErrorKind::LastPage);

  Document no_tree = quarn_testkit::from_objects({"<< /Type /Catalog >>"});
  // A catalog without /Pages gives a different error from a tree that exists but lists nothing.
  auto rotated = quarn_organize::rotate_pages(no_tree, {0}, 90);
  ASSERT_FALSE(rotated);
  EXPECT_EQ(rotated.error().message(), "the document has no page tree");
}

TEST(PageOps, DeletingAPageTakesEverythingThatLeadsToIt) {
  // Page B (object 4) is named by a legacy destination, a bookmark, a link
  // on page A and the open action; the labels give A "1", B "i", C "A".
  Document doc = lettered(
      3,
      "/Dests << /ToB [4 0 R /Fit] /ToC [5 0 R /Fit] >> /Outlines 6 0 R /OpenAction [4 0 R /Fit]"
      " /PageLabels << /Nums [0 << /S /D >> 1 << /S /r >> 2 << /S /A >>] >>",
      {"/Annots [8 0 R 9 0 R]"},
      {"<< /Type /Outlines /First 7 0 R /Last 7 0 R /Count 1 >>",
       "<< /Title (B) /Parent 6 0 R /Dest [4 0 R /XYZ 0 0 null] >>",
       "<< /Subtype /Link /Rect [0 0 1 1] /Dest /ToB >>",
       "<< /Subtype /Link /Rect [0 0 1 1] /Dest /ToC >>"});
  // The repeated index stands for one page. Were it applied twice, the second pass would hit C,
  // which has moved to index 1 by then.
  ASSERT_TRUE(quarn_organize::delete_pages(doc, {1, 1}));
  EXPECT_EQ(order(doc, 3), "AC");
  EXPECT_EQ(entry(doc, 1, "Dests"), "<</ToC[5 0 R/Fit]>>");
  EXPECT_EQ(entry(doc, 1, "OpenAction"), "-");
  EXPECT_EQ(entry(doc, 7, "Dest"), "-");
  // The bookmark loses its target but stays in the outline, as the link in object 8 stays on page
  // A.
  EXPECT_EQ(entry(doc, 7, "Title"), "(B)");
  EXPECT_EQ(entry(doc, 8, "Dest"), "-");
  EXPECT_EQ(entry(doc, 9, "Dest"), "/ToC");
  // Freeing the object raises its generation, so an old reference 4 0 R no longer matches and
  // reads as null.
  EXPECT_EQ(doc.generation(4), 1);
  EXPECT_TRUE(doc.get(ObjRef{4, 0})->is_null());
  // C keeps its label "A"; B's range is gone.
  auto ranges = quarn_organize::labels::checked_ranges(doc);
  ASSERT_TRUE(ranges);
  ASSERT_EQ(ranges->size(), 2u);
  // C was index 2 and is now index 1, so its range starts one page earlier. The size is asserted
  // first because this indexes the second range.
  EXPECT_EQ((*ranges)[1].start_page, 1u);
  EXPECT_EQ((*ranges)[1].style, quarn_organize::labels::LabelStyle::UpperAlpha);
  EXPECT_TRUE(qpdf_accepts(doc));
}

TEST(PageOps, RotationTurnsByMultiplesOf90) {
  // The sum is brought into 0 to 270: 0 - 90 gives 270 and 450 gives 90. Unlike in the other
  // edits, a repeated index counts each time, so {2, 2} by 90 turns 90 into 270. A /Rotate that is
  // no number or no multiple of 90 counts as 0, so 45.5 and /East both end at 90.
  struct Case {
    std::string rotate;  // the page's own entry
    std::vector<std::size_t> indices;
    std::int64_t degrees;
    std::string expected;  // /Rotate of page C, or the error
  } cases[] = {
      {"/Rotate 0", {2}, -90, "270"},
      {"", {2}, 450, "90"},
      {"/Rotate 90", {2, 2}, 90, "270"},
      {"/Rotate -90", {2}, 0, "270"},
      {"/Rotate 90.0", {2}, 90, "180"},
      {"/Rotate 45.5", {2}, 90, "90"},
      {"/Rotate /East", {2}, 90, "90"},
      {"/Rotate 270", {2}, -360, "270"},
      {"/Rotate 0", {2}, 45, "rotation must be a multiple of 90 degrees"},
      {"/Rotate 0", {2, 9}, 90, "page 10 does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotate + " by " + std::to_string(c.degrees));
    Document doc = lettered(3, {}, {"", "", c.rotate});
    auto rotated = quarn_organize::rotate_pages(doc, c.indices, c.degrees);
    if (rotated) {
      EXPECT_EQ(entry(doc, 5, "Rotate"), c.expected);
    } else {
      EXPECT_EQ(rotated.error().message(), c.expected);
      // In the row {2, 9} page C is valid and comes first, so this shows that the indices are
      // checked before any page is turned.
      EXPECT_TRUE(doc.modified_objects().empty());
    }
  }
}

TEST(PageOps, InheritedRotationIsTurnedOntoThePage) {
  Document doc = quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 90 >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 3 0 R >>",
  });
  auto before = quarn_organize::page_rotation(doc, 0);
  ASSERT_TRUE(before);
  EXPECT_EQ(*before, 90);
  // The page has no /Rotate and takes 90 from the root two levels up. The turn adds to that value
  // and writes 180 on the page. Unlike a move, it does not flatten the tree, so the page stays
  // under node 3.
  ASSERT_TRUE(quarn_organize::rotate_pages(doc, {0}, 90));
  EXPECT_EQ(entry(doc, 4, "Rotate"), "180");
  EXPECT_EQ(entry(doc, 2, "Rotate"), "90");  // the tree keeps its shape
  EXPECT_EQ(entry(doc, 4, "Parent"), "3 0 R");
  auto after = quarn_organize::page_rotation(doc, 0);
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, 180);
  auto missing = quarn_organize::page_rotation(doc, 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), OrganizeErrorKind::NoSuchPage);
}

TEST(PageOps, BlankPagesOfUnusableSizesAreRefused) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The sizes lie just outside the limits or are not finite. NaN needs its own rows because every
  // ordered comparison with it is false, so a test for "too small or too large" would let it
  // through.
  struct Case {
    double width;
    double height;
  } refused[] = {{kNaN, 792}, {612, kNaN}, {kInf, 792}, {612, -kInf}, {0, 792},
                 {0.5, 792},  {612, -1},   {14400.5, 10}, {10, 1e300}};
  for (const auto& c : refused) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    Document doc = lettered(3);
    const auto numbers = doc.object_numbers();
    auto page = quarn_organize::insert_blank_page(doc, 0, c.width, c.height);
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().kind(), OrganizeErrorKind::Message);
    EXPECT_EQ(page.error().message(), "a blank page must be 1 to 14400 points wide and high");
    // Comparing the object numbers as well catches a page object that was added before the size
    // was refused and then left unlinked.
    EXPECT_EQ(doc.object_numbers(), numbers);
    EXPECT_TRUE(doc.modified_objects().empty());
  }
}

TEST(PageOps, BlankPagesGoWhereAsked) {
  // A position past the end appends, and otherwise the new page goes before the page now at that
  // index. The sizes 1 and 14400 are the limits themselves and must be accepted. The new page is
  // object 6 or later and has no tag, hence "?'".
  struct Case {
    std::size_t position;
    double width;
    double height;
    std::string expected;
  } cases[] = {{99, 612, 792, "ABC?'"}, {0, 1, 1, "?'ABC"}, {1, 14400, 14400, "A?'BC"}};
  for (const auto& c : cases) {
    Document doc = lettered(3);
    auto page = quarn_organize::insert_blank_page(doc, c.position, c.width, c.height);
    ASSERT_TRUE(page) << page.error().message();
    EXPECT_EQ(order(doc, 3), c.expected);
    EXPECT_EQ(page->generation, 0);
    EXPECT_EQ(entry(doc, *page, "Type"), "/Page");
    EXPECT_EQ(entry(doc, *page, "Parent"), "2 0 R");
    // The page holds an empty /Resources of its own, so it does not depend on inheriting one.
    EXPECT_EQ(entry(doc, *page, "Resources"), "<<>>");
    EXPECT_EQ(entry(doc, *page, "Contents"), "-");
    auto held = doc.get(*page);
    const auto* box = held->dict_or_stream_dict()->get("MediaBox")->as_array();
    ASSERT_EQ(box->size(), 4u);
    EXPECT_EQ((*box)[0].kind(), Object::Kind::Integer);
    // The sides are compared as doubles, so the test accepts an integer or a real here, while the
    // origin above must be an integer.
    EXPECT_EQ((*box)[2].as_f64(), c.width);
    EXPECT_EQ((*box)[3].as_f64(), c.height);
  }
  Document doc = lettered(3);
  ASSERT_TRUE(quarn_organize::insert_blank_page(doc, 99, 612, 792));
  EXPECT_TRUE(qpdf_accepts(doc));
}

TEST(PageOps, ReplaceNeedsOneSourcePageForEachTarget) {
  Document source = lettered(5);
  // The counts are compared before the indices are looked up. Two empty lists are refused too and
  // not treated as nothing to do.
  struct Case {
    std::vector<std::size_t> targets;
    std::vector<std::size_t> sources;
    std::string expected;
  } cases[] = {
      {{0, 1}, {4}, "1 pages can't replace 2"},
      {{0, 1}, {0, 1, 2, 3, 4}, "5 pages can't replace 2"},
      {{}, {}, "0 pages can't replace 0"},
      {{3}, {0}, "page 4 does not exist"},
  };
  for (const auto& c : cases) {
    Document doc = lettered(3);
    auto replaced = quarn_organize::replace_pages(doc, c.targets, source, c.sources);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().message(), c.expected);
    EXPECT_TRUE(doc.modified_objects().empty());
  }
}

TEST(PageOps, ReplacedPagesKeepTheirObjectAndAnnotations) {
  Document source = quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 50 60] >>",
      "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> /Rotate 90 >>",
      "<< /Length 0 >>",
  });
  Document doc = lettered(3, {}, {"", "/Annots [] /CropBox [0 0 1 1] /TrimBox [0 0 1 1]"});
  ASSERT_TRUE(quarn_organize::replace_pages(doc, {1}, source, {0}));
  // No prime on B shows that page object 4 was reused, so references to that page still lead to
  // it.
  EXPECT_EQ(order(doc, 3), "ABC");
  EXPECT_EQ(entry(doc, 4, "Tag"), "(B)");
  EXPECT_EQ(entry(doc, 4, "Annots"), "[]");
  // The box comes from the source page's parent, so inherited values are resolved in the source
  // document. Without that the page would fall back on this document's 200 by 300.
  EXPECT_EQ(entry(doc, 4, "MediaBox"), "[0 0 50 60]");
  EXPECT_EQ(entry(doc, 4, "Rotate"), "90");
  // The source page has no crop or trim box, so the old ones must go: a crop box of 1 by 1 would
  // cut the new content down to a point.
  EXPECT_EQ(entry(doc, 4, "CropBox"), "-");
  EXPECT_EQ(entry(doc, 4, "TrimBox"), "-");
  // The copied stream gets a new number, so its presence is all that is tested. The source's own 4
  // 0 R would name page B itself in this document.
  EXPECT_NE(entry(doc, 4, "Contents"), "-");
  EXPECT_TRUE(qpdf_accepts(doc));
}

TEST(PageOps, DuplicatesFormOneBlock) {
  // Copies stand together in document order, whatever the order of the indices. Without a position
  // they follow the last selected page: {2, 0} puts A' and C' after C. A position counts places in
  // the original list, one past the end appends, and a repeated index gives one copy.
  struct Case {
    std::vector<std::size_t> indices;
    std::optional<std::size_t> position;
    std::string expected;
  } cases[] = {
      {{2, 0}, std::nullopt, "ABCA'C'D"},
      {{2, 0}, 0, "A'C'ABCD"},
      {{3, 3}, 99, "ABCDD'"},
      {{}, 0, "ABCD"},
  };
  for (const auto& c : cases) {
    Document doc = lettered(4);
    ASSERT_TRUE(quarn_organize::duplicate_pages(doc, c.indices, c.position));
    EXPECT_EQ(order(doc, 4), c.expected);
  }
  Document doc = lettered(4);
  auto bad = quarn_organize::duplicate_pages(doc, {1, 4}, std::nullopt);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "page 5 does not exist");
}

// The widgets on a new page, in /Annots order.
std::vector<ObjRef> widgets_on(const Document& doc, std::size_t index) {
  std::vector<ObjRef> out;
  auto pages = quarn_organize::walk(doc);
  // The caller must pass an existing index and a page whose /Annots holds references alone;
  // nothing here checks for that.
  auto page = doc.get((*pages)[index].first);
  auto annots = doc.resolve(*page->dict_or_stream_dict()->get("Annots"));
  for (const auto& element : *annots->as_array()) out.push_back(*element.as_ref());
  return out;
}

TEST(PageOps, DuplicatedWidgetsJoinTheOriginalField) {
  // Field f (object 5) has its widget 6 on page A; g is a widget and field in
  // one (object 7) on page B.
  Document doc = lettered(2, "/AcroForm << /Fields [5 0 R 7 0 R] >>", {"/Annots [6 0 R]", "/Annots [7 0 R]"},
                          {"<< /T (f) /FT /Tx /V (one) /Kids [6 0 R] >>",
                           "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Parent 5 0 R >>",
                           "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /T (g) /FT /Tx /V (two) >>"});
  // The copies follow B as one block, so the copy of A is page index 2 and the copy of B is index
  // 3.
  ASSERT_TRUE(quarn_organize::duplicate_pages(doc, {0, 1}, std::nullopt));
  EXPECT_EQ(order(doc, 2), "ABA'B'");

  // f: one field, two widgets.
  auto copied_f = widgets_on(doc, 2);
  ASSERT_EQ(copied_f.size(), 1u);
  // The copy needs a widget object of its own, since an annotation should belong to one page.
  EXPECT_NE(copied_f[0], (ObjRef{6, 0}));
  EXPECT_EQ(entry(doc, copied_f[0], "Parent"), "5 0 R");
  // The field must list the new widget as well; with /Parent alone the link would run one way.
  EXPECT_EQ(entry(doc, 5, "Kids"), "[6 0 R " + quarn_testkit::r(copied_f[0]) + "]");

  // g: split into a field whose kids are the original widget and its copy.
  auto copied_g = widgets_on(doc, 3);
  ASSERT_EQ(copied_g.size(), 1u);
  // Object 7 stays the widget on page B, so that page's /Annots needs no change. Its field keys /T
  // and /V move up to a new parent that both widgets share.
  auto g_widget = doc.get(ObjRef{7, 0});
  auto parent = g_widget->dict_or_stream_dict()->reference("Parent");
  ASSERT_TRUE(parent);
  EXPECT_EQ(entry(doc, *parent, "T"), "(g)");
  EXPECT_EQ(entry(doc, *parent, "V"), "(two)");
  EXPECT_EQ(entry(doc, *parent, "Kids"), "[7 0 R " + quarn_testkit::r(copied_g[0]) + "]");
  // A name left on the widget would make it a named field below g, with the full name g.g, and not
  // just one appearance of g.
  EXPECT_EQ(entry(doc, 7, "T"), "-");
  EXPECT_EQ(entry(doc, 7, "Rect"), "[0 0 10 10]");
  EXPECT_EQ(entry(doc, copied_g[0], "Parent"), quarn_testkit::r(*parent));
  EXPECT_EQ(entry(doc, copied_g[0], "T"), "-");

  // The form lists each field once.
  auto catalog = doc.get(ObjRef{1, 0});
  auto form = doc.resolve(*catalog->dict_or_stream_dict()->get("AcroForm"));
  // The new parent takes the place of 7 0 R. Had the widget stayed listed next to it, g would be
  // reachable twice.
  EXPECT_EQ(compact_text(*form->dict_or_stream_dict()->get("Fields")), "[5 0 R " + quarn_testkit::r(*parent) + "]");
  EXPECT_TRUE(qpdf_accepts(doc));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
