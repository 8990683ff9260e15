// What deleting pages leaves behind: labels shifted to the kept pages,
// widgets taken out of the field tree, destinations to removed pages
// dropped, removed page objects freed.

#include "quarn_organize/page_cleanup.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/import_walk.hpp"
#include "quarn_organize/labels.hpp"
#include "quarn_testkit/document.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::ObjRef;
using quarn_organize::PageList;
using quarn_organize::labels::LabelRange;
using quarn_organize::labels::LabelStyle;
using quarn_testkit::compact_text;

// The object's text, or "-" for a missing key.
std::string entry(const Document& doc, std::uint32_t num, std::string_view key) {
  auto held = doc.get(ObjRef{num, 0});
  const auto* d = held->dict_or_stream_dict();
  const auto* value = d ? d->get(key) : nullptr;
  return value ? compact_text(*value) : "-";
}

// The walked pages other than `removed`.
PageList kept_pages(const Document& doc, const std::vector<ObjRef>& removed) {
  auto pages = quarn_organize::walk(doc);
  EXPECT_TRUE(pages);
  PageList kept;
  for (auto& page : *pages)
    if (std::find(removed.begin(), removed.end(), page.first) == removed.end()) kept.push_back(page);
  return kept;
}

// Catalog 1, tree root 2 and `count` pages from object 3 on, with labels.
Document labelled(const std::string& nums, std::size_t count) {
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [" + nums + "] >> >>"};
  std::string kids;
  for (std::size_t i = 0; i < count; ++i) kids += std::to_string(3 + i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
  for (std::size_t i = 0; i < count; ++i) objects.push_back("<< /Type /Page /Parent 2 0 R >>");
  return quarn_testkit::from_objects(objects);
}

TEST(PageCleanup, LabelRangesFollowTheKeptPages) {
  struct Case {
    std::string nums;
    std::vector<std::size_t> deleted;
    std::vector<LabelRange> expected;  // empty: nothing written
  } cases[] = {
      // The roman range keeps labelling the page that began it.
      {"0 << /S /D >> 3 << /S /r >>", {1, 2}, {{0, LabelStyle::Decimal, "", 1}, {1, LabelStyle::LowerRoman, "", 1}}},
      // Every page of the first range removed: the later range wins the start.
      {"0 << /S /D >> 2 << /S /A /P (x) /St 4 >>", {0, 1}, {{0, LabelStyle::UpperAlpha, "x", 4}}},
      // A range beginning on a removed page begins on the next kept page.
      {"0 << /S /D >> 3 << /S /r >>", {3}, {{0, LabelStyle::Decimal, "", 1}, {3, LabelStyle::LowerRoman, "", 1}}},
      // Only pages after every range start: nothing to write.
      {"0 << /S /D >> 3 << /S /r >>", {9}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nums);
    Document doc = labelled(c.nums, 10);
    ASSERT_TRUE(quarn_organize::shift_labels(doc, c.deleted));
    if (c.expected.empty()) {
      EXPECT_FALSE(doc.is_edited(1));
      continue;
    }
    auto ranges = quarn_organize::labels::checked_ranges(doc);
    ASSERT_TRUE(ranges);
    EXPECT_EQ(*ranges, c.expected);
  }
}

TEST(PageCleanup, UnreadableLabelsAreLeftAlone) {
  // A number tree that contains itself cannot be read: the step is skipped.
  Document doc = quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R /PageLabels 4 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R >>",
      "<< /Kids [4 0 R] >>",
  });
  ASSERT_FALSE(quarn_organize::labels::checked_ranges(doc));
  EXPECT_TRUE(quarn_organize::shift_labels(doc, {0}));
  EXPECT_FALSE(doc.is_edited(1));
  EXPECT_FALSE(doc.is_edited(4));
}

// Page 3 is removed, page 4 kept. Field a has widgets on both pages; field
// b (under x) only on page 3; c is a widget and field in one on page 3.
Document form_document(bool indirect_form) {
  std::string form = "<< /Fields [5 0 R 11 0 R 10 0 R] >>";
  return quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm " + std::string(indirect_form ? "12 0 R" : form) + " >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /Annots [6 0 R 9 0 R 10 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /Annots [7 0 R] >>",
      "<< /T (a) /FT /Tx /Kids [6 0 R 7 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 5 0 R >>",
      "<< /Type /Annot /Subtype /Widget /Parent 5 0 R >>",
      "<< /T (b) /FT /Tx /Parent 11 0 R /Kids [9 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 8 0 R >>",
      "<< /Type /Annot /Subtype /Widget /T (c) /FT /Tx >>",
      "<< /T (x) /Kids [8 0 R] >>",
      form,
  });
}

TEST(PageCleanup, WidgetsOfRemovedPagesLeaveTheFieldTree) {
  for (bool indirect : {false, true}) {
    SCOPED_TRACE(indirect ? "form by reference" : "form in the catalog");
    Document doc = form_document(indirect);
    ASSERT_TRUE(quarn_organize::drop_widgets(doc, {ObjRef{3, 0}}));
    EXPECT_EQ(entry(doc, 5, "Kids"), "[7 0 R]");  // the field stays with its other widget
    EXPECT_EQ(entry(doc, 8, "Kids"), "[]");       // emptied, then taken out of x
    EXPECT_EQ(entry(doc, 11, "Kids"), "[]");      // emptied, then taken out of the form
    auto catalog = doc.get(ObjRef{1, 0});
    auto form = doc.resolve(*catalog->dict_or_stream_dict()->get("AcroForm"));
    EXPECT_EQ(compact_text(*form->dict_or_stream_dict()->get("Fields")), "[5 0 R]");
    // The widgets themselves are not touched.
    EXPECT_EQ(entry(doc, 9, "Parent"), "8 0 R");
    EXPECT_FALSE(doc.is_edited(9));
    if (indirect) {
      EXPECT_FALSE(doc.is_edited(1));
    }
  }
}

// Page 3 kept, page 4 removed; named destinations in /Dests and in a name
// tree, bookmarks, links on the kept page and an open action.
Document destinations_document(const std::string& open_action) {
  return quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R /Dests << /Ch1 [4 0 R /Fit] /Ch2 [3 0 R /Fit] >> /Names << /Dests 10 0 R >>"
      " /Outlines 11 0 R /OpenAction " +
          open_action + " >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /Annots [20 0 R 21 0 R 22 0 R 23 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /Annots [24 0 R] >>",
      "null", "null", "null", "null", "null",
      "<< /Names [(a) [4 0 R /Fit] (b) [3 0 R /Fit] (odd)] /Limits [(a) (b)] >>",
      "<< /Type /Outlines /First 12 0 R /Last 14 0 R /Count 3 >>",
      "<< /Title (goto) /Parent 11 0 R /Next 13 0 R /A << /S /GoTo /D [4 0 R /XYZ 0 0 null] >> >>",
      "<< /Title (uri) /Parent 11 0 R /Prev 12 0 R /Next 14 0 R /A << /S /URI /URI (http://x) >>"
      " /First 15 0 R /Last 15 0 R /Count 1 >>",
      "<< /Title (named) /Parent 11 0 R /Prev 13 0 R /Dest (a) >>",
      "<< /Title (child) /Parent 13 0 R /Dest [4 0 R /Fit] >>",
      "null", "null", "null", "null",
      "<< /Subtype /Link /Dest /Ch1 >>",
      "<< /Subtype /Link /Dest (Ch1) >>",
      "<< /Subtype /Link /Dest [3 0 R /Fit] >>",
      "<< /Subtype /Link /Dest (b) >>",
      "<< /Subtype /Link /Dest [3 0 R /Fit] >>",
  });
}

TEST(PageCleanup, DestinationsToRemovedPagesAreDropped) {
  Document doc = destinations_document("[4 0 R /Fit]");
  const std::vector<ObjRef> removed{ObjRef{4, 0}};
  ASSERT_TRUE(quarn_organize::drop_destinations_to(doc, removed, kept_pages(doc, removed)));
  EXPECT_EQ(entry(doc, 1, "Dests"), "<</Ch2[3 0 R/Fit]>>");
  EXPECT_EQ(entry(doc, 10, "Names"), "[(b)[3 0 R/Fit](odd)]");
  EXPECT_EQ(entry(doc, 10, "Limits"), "[(a)(b)]");
  EXPECT_EQ(entry(doc, 1, "OpenAction"), "-");
  struct Kept {
    std::uint32_t num;
    std::string key;
    std::string expected;
  } checks[] = {
      {12, "A", "-"},                                  // GoTo to the removed page
      {12, "Title", "(goto)"},                         // the bookmark itself stays
      {13, "A", "<</S/URI/URI(http://x)>>"},           // other actions stay
      {14, "Dest", "-"},                               // through the removed name (a)
      {15, "Dest", "-"},                               // a child is reached too
      {20, "Dest", "-"},                               // the legacy name as a name
      {21, "Dest", "-"},                               // and as a string
      {22, "Dest", "[3 0 R/Fit]"},                     // a kept page
      {23, "Dest", "(b)"},                             // a kept name
      {24, "Dest", "[3 0 R/Fit]"},                     // links on removed pages are not looked at
  };
  for (const auto& c : checks) EXPECT_EQ(entry(doc, c.num, c.key), c.expected) << c.num << " " << c.key;
  EXPECT_FALSE(doc.is_edited(24));
}

TEST(PageCleanup, OnlyGoToOpenActionsAreTested) {
  const std::vector<ObjRef> removed{ObjRef{4, 0}};
  struct Case {
    std::string action;
    bool dropped;
  } cases[] = {
      {"<< /S /JavaScript /JS (x) >>", false},
      {"<< /S /GoTo /D [4 0 R /Fit] >>", true},
      {"<< /S /GoTo /D (a) >>", true},
      {"/Ch1", true},
      {"[3 0 R /Fit]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    Document doc = destinations_document(c.action);
    ASSERT_TRUE(quarn_organize::drop_destinations_to(doc, removed, kept_pages(doc, removed)));
    EXPECT_EQ(entry(doc, 1, "OpenAction") == "-", c.dropped);
  }
}

TEST(PageCleanup, NameTreesAreWalkedOnceThroughKids) {
  // A kid that names its own parent, and a direct root: each node once.
  Document doc = quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R /Names << /Dests << /Kids [4 0 R] >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R >>",
      "<< /Kids [5 0 R 4 0 R] >>",
      "<< /Names [(x) 6 0 R (y) [3 0 R /Fit]] >>",
      "<< /D [7 0 R /Fit] >>",
      "<< /Type /Page >>",
  });
  std::vector<std::string> names;
  auto catalog = doc.get(ObjRef{1, 0});
  const auto* names_dict = catalog->dict_or_stream_dict()->get("Names")->as_dict();
  auto changed = quarn_organize::prune_tree_slot(doc, *names_dict->get("Dests"), {ObjRef{7, 0}}, names);
  ASSERT_TRUE(changed);
  EXPECT_FALSE(changed->has_value());  // the direct root itself holds no /Names
  EXPECT_EQ(names, std::vector<std::string>{"x"});
  EXPECT_EQ(entry(doc, 5, "Names"), "[(y)[3 0 R/Fit]]");
}

TEST(PageCleanup, RemovedPagesAreFreedWithTheNextGeneration) {
  Document doc = quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R >>",
      "<< /Type /Page /Contents 6 0 R >>",
      "null",
      "<< /Length 0 >>",
  });
  doc.set(5, 65535, quarn_cos::object::Object(*doc.dict(*doc.get(ObjRef{4, 0}))));
  const std::vector<ObjRef> removed{ObjRef{4, 0}, ObjRef{5, 65535}};
  ASSERT_TRUE(quarn_organize::clean_up_removed(doc, {1, 2}, removed, kept_pages(doc, {})));
  EXPECT_EQ(doc.generation(4), 1);
  EXPECT_EQ(doc.generation(5), 65535);
  EXPECT_TRUE(doc.get(ObjRef{4, 0})->is_null());
  EXPECT_FALSE(doc.get(ObjRef{6, 0})->is_null());  // what the page drew stays
}

TEST(PageCleanup, AFieldParentThatIsNoDictionaryIsSkipped) {
  // The parent is an array: nothing to take the widget out of, no error.
  Document doc = quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /Annots [4 0 R] >>",
      "<< /Subtype /Widget /Parent 5 0 R >>",
      "[4 0 R]",
  });
  EXPECT_TRUE(quarn_organize::drop_widgets(doc, {ObjRef{3, 0}}));
  EXPECT_FALSE(doc.is_edited(5));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
