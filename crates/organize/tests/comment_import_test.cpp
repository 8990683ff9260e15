// Importing the comments of another PDF: pairing of pages, which replies come
// along, overwriting same-named comments, popups, and what the copies point at.

#include "quarn_organize/comment_import.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_testkit/document.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;
using quarn_organize::comments::import_comments;
using quarn_organize::comments::PageAnnots;
using quarn_testkit::compact_text;
using quarn_testkit::from_objects;
using quarn_testkit::r;

// A document with one page per /Annots value ("" for none): object 1 is the
// catalog, 2 the page-tree root, 3.. the pages, then `extra` in order.
Document pages_doc(const std::vector<std::string>& annots, const std::vector<std::string>& extra = {}) {
  // Page i is object 3 + i, so the first `extra` object is 3 + annots.size(): 4 with one page, 5
  // with two, 6 with three. Adding a page shifts these numbers, and the references written by hand
  // in the tests must shift with them.
  std::string kids;
  for (std::size_t i = 0; i < annots.size(); ++i) kids += r(static_cast<std::uint32_t>(3 + i)) + " ";
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                       std::to_string(annots.size()) + " >>"};
  // An empty string leaves the /Annots key out entirely; it does not write an empty array. Text
  // comparisons of a whole page depend on that difference.
  for (const auto& a : annots)
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100]" +
                      (a.empty() ? std::string() : " /Annots " + a) + " >>");
  objects.insert(objects.end(), extra.begin(), extra.end());
  return from_objects(objects);
}

// A comment of the given subtype with /Contents and further entries.
std::string comment(const std::string& contents, const std::string& more = "",
                    const std::string& subtype = "Text") {
  // The contents go between literal parentheses unescaped, so they have to be plain text with
  // balanced parentheses. Compact text gives them back as "(contents)". No /NM or /P is written
  // unless `more` supplies it, which lets the tests tell what the import itself added.
  return "<< /Type /Annot /Subtype /" + subtype + " /Rect [0 0 10 10] /Contents (" + contents + ") " + more +
         " >>";
}

// The index is zero-based and counts pages as pages_doc numbers them: page(0) is object 3, page(2)
// is object 5. It suits sources and targets alike.
ObjRef page(std::uint32_t index) { return ObjRef{3 + index, 0}; }

// The references a page's /Annots lists, as stored.
std::vector<ObjRef> annots_of(const Document& doc, ObjRef page_ref) {
  std::vector<ObjRef> out;
  // `d`, `annots` and `array` all point into this object, so it has to stay in scope until the
  // loop is done.
  ObjectPtr held = doc.get(page_ref);
  const Dict* d = held->dict_or_stream_dict();
  if (!d) return out;
  const Object* annots = d->get("Annots");
  if (!annots) return out;
  const Array* array = annots->as_array();
  // A reference to an array fails here too. Tests that read a target page after an import
  // therefore also check that its list was written straight into the page.
  EXPECT_TRUE(array) << "page /Annots is not a direct array";
  if (!array) return out;
  for (const Object& element : *array) {
    auto ref = element.as_ref();
    // An annotation written inline is reported and left out, so after such a failure the positions
    // in the result no longer match those in the page's list.
    EXPECT_TRUE(ref) << "page /Annots holds " << compact_text(element);
    if (ref) out.push_back(*ref);
  }
  return out;
}

// The value of `key` in the object as compact text, "-" when absent.
std::string entry(const Document& doc, ObjRef ref, const char* key) {
  ObjectPtr held = doc.get(ref);
  const Dict* d = held->dict_or_stream_dict();
  if (!d) return "not a dictionary";
  // The value is not resolved: a reference comes back as text such as "7 0 R", which the tests
  // compare with r(...) to see which object an entry points at.
  const Object* value = d->get(key);
  return value ? compact_text(*value) : "-";
}

// The /Contents of every annotation the page lists, in order.
std::vector<std::string> contents_of(const Document& doc, ObjRef page_ref) {
  std::vector<std::string> out;
  // An annotation without /Contents still yields an element, "-", so the result is as long as the
  // list of references.
  for (const ObjRef& ref : annots_of(doc, page_ref)) out.push_back(entry(doc, ref, "Contents"));
  return out;
}

std::size_t imported(Document& target, const Document& source) {
  auto count = import_comments(target, source);
  // The streamed message is evaluated only when the expectation fails, so error() is not touched
  // on a successful import. A failure counts as 0 below and lets the test go on to its other
  // checks.
  EXPECT_TRUE(count.has_value()) << count.error().message();
  return count.value_or(0);
}

TEST(CommentImport, PushKeepsOneListingAndMovesARemovedReferenceToTheEnd) {
  // Three distinct references with no document behind them; push is tested on the bookkeeping
  // alone.
  const ObjRef a{4, 0}, b{5, 0}, c{6, 0};
  struct Case {
    const char* what;
    ObjRef pushed;
    std::vector<ObjRef> annots;
  };
  // The page lists b, a, b; a is present, b is marked for removal.
  const std::vector<Case> cases{
      {"already present", a, {b, a, b}},
      {"new", c, {b, a, b, c}},
      {"marked for removal", b, {a, b}},
  };
  for (const auto& t : cases) {
    // Built afresh for each case because push changes the list and both sets. Starting from b, a,
    // b: pushing a changes nothing in the list, pushing c appends it, and pushing b takes out both
    // old listings and appends one, giving a, b. In the first two cases b stays listed although it
    // is marked, since push settles just the reference it is given.
    PageAnnots page;
    page.annots = {Object(b), Object(a), Object(b)};
    page.present = {a};
    page.removed = {b};
    page.push(t.pushed);
    std::vector<ObjRef> listed;
    for (const Object& o : page.annots) listed.push_back(*o.as_ref());
    EXPECT_EQ(listed, t.annots) << t.what;
    // Whatever the starting state, a pushed reference ends up present and not marked for removal,
    // so a later clean-up by that mark cannot take it out again.
    EXPECT_TRUE(page.present.contains(t.pushed)) << t.what;
    EXPECT_FALSE(page.removed.contains(t.pushed)) << t.what;
  }
}

TEST(CommentImport, PagesArePairedByPosition) {
  std::vector<std::string> annots, extra;
  // Five source pages take objects 3 to 7, so the comments start at 8 and page i lists object 8 +
  // i.
  for (std::uint32_t i = 0; i < 5; ++i) {
    annots.push_back("[" + r(8 + i) + "]");
    extra.push_back(comment("p" + std::to_string(i + 1)));
  }
  {
    // Source longer than target: the comments p4 and p5 have no page to go to and are left out of
    // both the result and the count.
    auto source = pages_doc(annots, extra);
    auto target = pages_doc({"", "", ""});
    EXPECT_EQ(imported(target, source), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(contents_of(target, page(i)), std::vector<std::string>{"(p" + std::to_string(i + 1) + ")"});
      auto placed = annots_of(target, page(i));
      ASSERT_EQ(placed.size(), 1u);
      // /P has to name the target page that now lists the copy; the source comments carry no /P of
      // their own.
      EXPECT_EQ(entry(target, placed[0], "P"), r(page(i)));
    }
  }
  {
    // Target longer than source. With two pages the extras start at 5, so three nulls fill 5, 6
    // and 7 and keep the comments at 8 and 9, the numbers that annots[0] and annots[1] already
    // name.
    auto source = pages_doc({annots[0], annots[1]}, {"null", "null", "null", comment("p1"), comment("p2")});
    auto target = pages_doc({"", "", "", ""});
    // The text of the unpaired pages is taken before the import, so that even an added empty
    // /Annots would show up as a change.
    const std::string third = compact_text(*target.get(page(2)));
    const std::string fourth = compact_text(*target.get(page(3)));
    EXPECT_EQ(imported(target, source), 2u);
    EXPECT_EQ(contents_of(target, page(1)), std::vector<std::string>{"(p2)"});
    EXPECT_EQ(compact_text(*target.get(page(2))), third);
    EXPECT_EQ(compact_text(*target.get(page(3))), fourth);
  }
}

TEST(CommentImport, OnlyCommentSubtypesAreTakenAndPopupsNamingThemFollow) {
  // The list puts the popup, 6, ahead of its comment, 8, so the popup can't be judged in the order
  // it is met. Objects 10 and 12 give their subtype through a reference, which has to be followed.
  // Subtype names are case-sensitive: "highlight" in 9 is no comment.
  auto source = pages_doc({"[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 12 0 R]"},
                          {
                              comment("link", "", "Link"),                                 // 4
                              comment("widget", "/FT /Tx", "Widget"),                      // 5
                              comment("popup", "/Parent 8 0 R", "Popup"),                  // 6
                              comment("redact", "", "Redact"),                             // 7
                              comment("hl", "", "Highlight"),                              // 8
                              comment("lower", "", "highlight"),                           // 9
                              "<< /Subtype 11 0 R /Rect [0 0 1 1] /Contents (sq) >>",      // 10
                              "/Square",                                                   // 11
                              "<< /Subtype 13 0 R /Parent 8 0 R /Contents (popup2) >>",    // 12
                              "/Popup",                                                    // 13
                          });
  auto target = pages_doc({""});
  // Two comments count, the highlight and the square. A popup that follows its comment is placed
  // but not counted.
  EXPECT_EQ(imported(target, source), 2u);
  // Comments come first in source order and the popup after them. Object 12 also names 8 as its
  // parent, yet just one popup is placed for that comment.
  EXPECT_EQ(contents_of(target, page(0)), (std::vector<std::string>{"(hl)", "(sq)", "(popup)"}));
  auto placed = annots_of(target, page(0));
  ASSERT_EQ(placed.size(), 3u);
  // Both entries must be rewritten: /Parent from the source's 8 0 R to the highlight's copy, and
  // /P to the target page.
  EXPECT_EQ(entry(target, placed[2], "Parent"), r(placed[0]));
  EXPECT_EQ(entry(target, placed[2], "P"), r(page(0)));
}

TEST(CommentImport, RepliesComeAlongOnlyWithTheirWholeThread) {
  // Two source pages put the first extra at 5. The comments j, k and m are written inline in the
  // array, to check that annotations without an object number are taken and can answer numbered
  // ones.
  auto source = pages_doc(
      {"[5 0 R 6 0 R 7 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R " +
           comment("j") + comment("k", "/IRT 5 0 R") + comment("m", "/IRT 16 0 R") + "]",
       "[8 0 R]"},
      {
          comment("a"),                                   // 5
          comment("b", "/IRT 5 0 R"),                     // 6: answers a
          comment("c", "/IRT 8 0 R"),                     // 7: answers d, on an unpaired page
          comment("d"),                                   // 8
          comment("e", "/IRT 7 0 R"),                     // 9: answers the dropped c
          comment("f", "/IRT 11 0 R"),                    // 10: answers a widget
          comment("w", "/FT /Tx", "Widget"),              // 11
          comment("g", "/IRT << /Subtype /Text >>"),      // 12: direct dictionary
          comment("h", "/IRT 14 0 R"),                    // 13: h and i answer each other
          comment("i", "/IRT 13 0 R"),                    // 14
          comment("n", "/IRT null"),                      // 15
          comment("popup", "/Parent 5 0 R", "Popup"),     // 16
      });
  // One target page leaves the second source page without a partner. That drops d, then c which
  // answers it, then e which answers c.
  auto target = pages_doc({""});
  // Six comments count: a, b, h, i, j and k. The popup makes a seventh listing. Also left out are
  // f, which answers a widget, m, which answers a popup, g, whose /IRT is no reference, and n: an
  // /IRT of null is not treated like a missing one.
  EXPECT_EQ(imported(target, source), 6u);
  EXPECT_EQ(contents_of(target, page(0)),
            (std::vector<std::string>{"(a)", "(b)", "(h)", "(i)", "(j)", "(k)", "(popup)"}));
  auto placed = annots_of(target, page(0));
  ASSERT_EQ(placed.size(), 7u);
  EXPECT_EQ(entry(target, placed[1], "IRT"), r(placed[0]));
  // h and i answer each other, so following /IRT never reaches a comment that answers nothing. The
  // search has to stop at the loop, and both are kept with their links aimed at each other's
  // copies.
  EXPECT_EQ(entry(target, placed[2], "IRT"), r(placed[3]));
  EXPECT_EQ(entry(target, placed[3], "IRT"), r(placed[2]));
  // k was inline in the source and answers a; its /IRT still has to be turned into the number of
  // a's copy.
  EXPECT_EQ(entry(target, placed[5], "IRT"), r(placed[0]));
}

TEST(CommentImport, ASameNamedCommentIsOverwrittenOnlyWhenItMayBe) {
  struct Case {
    const char* what;
    std::string existing;
    bool replaced;
  };
  // Two rules decide: the names must match as text, whatever their encoding or indirection, and
  // the existing object must be an unlocked comment that is no form field. The lock is the 128 bit
  // of /F: 132 is 128 + 4 and locks, and so does the real 128.0, while 132.5 is no whole number
  // and counts as no flags at all.
  const std::vector<Case> cases{
      {"plain comment", comment("old", "/NM (c1)"), true},
      {"name through a reference", comment("old", "/NM 5 0 R"), true},
      {"name in UTF-16", comment("old", "/NM <FEFF00630031>"), true},
      {"real flags with a fraction count as none", comment("old", "/NM (c1) /F 132.5"), true},
      {"locked", comment("old", "/NM (c1) /F 132"), false},
      {"locked as a whole real", comment("old", "/NM (c1) /F 128.0"), false},
      {"locked through a reference", comment("old", "/NM (c1) /F 6 0 R"), false},
      {"widget", comment("old", "/NM (c1)", "Widget"), false},
      {"form field", comment("old", "/NM (c1) /FT /Tx"), false},
      {"popup", comment("old", "/NM (c1)", "Popup"), false},
  };
  for (const auto& t : cases) {
    auto source = pages_doc({"[4 0 R]"}, {comment("new", "/NM (c1)")});
    // The existing annotation is object 4. Objects 5 and 6 hold the name and the flags for the
    // cases that refer to them by number.
    auto target = pages_doc({"[4 0 R]"}, {t.existing, "(c1)", "128"});
    const std::string before = compact_text(*target.get(ObjRef{4, 0}));
    // The incoming comment counts once whether it replaces the old one or is added beside it.
    EXPECT_EQ(imported(target, source), 1u) << t.what;
    auto placed = annots_of(target, page(0));
    if (t.replaced) {
      // Replacement happens under the same object number and list position, so whatever else
      // refers to 4 0 R now finds the new comment.
      EXPECT_EQ(placed, (std::vector<ObjRef>{ObjRef{4, 0}})) << t.what;
      EXPECT_EQ(entry(target, ObjRef{4, 0}, "Contents"), "(new)") << t.what;
      EXPECT_EQ(entry(target, ObjRef{4, 0}, "NM"), "(c1)") << t.what;
    } else {
      ASSERT_EQ(placed.size(), 2u) << t.what;
      // A kept annotation must not change in any entry. The newcomer goes in after it and loses
      // its /NM, because c1 is still taken on that page.
      EXPECT_EQ(compact_text(*target.get(ObjRef{4, 0})), before) << t.what;
      EXPECT_EQ(entry(target, placed[1], "Contents"), "(new)") << t.what;
      EXPECT_EQ(entry(target, placed[1], "NM"), "-") << t.what;
    }
  }
}

TEST(CommentImport, AnOverwrittenCommentLosesItsPopupsAndGainsTheIncomingOne) {
  auto source = pages_doc({"[4 0 R 5 0 R]"},
                          {comment("new", "/NM (c1) /Popup 5 0 R"), comment("new popup", "/Parent 4 0 R", "Popup")});
  // The old comment has two popups tied to it in different ways: 5 is named by its /Popup and has
  // no /Parent, while 6 names it through /Parent. Both have to go; 7 is unrelated and stays.
  auto target = pages_doc({"[4 0 R 5 0 R 6 0 R 7 0 R]"},
                          {comment("old", "/NM (c1) /Popup 5 0 R"), comment("old popup", "", "Popup"),
                           comment("named popup", "/Parent 4 0 R", "Popup"), comment("other")});
  EXPECT_EQ(imported(target, source), 1u);
  auto placed = annots_of(target, page(0));
  // What remains is the overwritten comment at its old place, the unrelated one, and the new popup
  // at the end.
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0], (ObjRef{4, 0}));
  EXPECT_EQ(placed[1], (ObjRef{7, 0}));
  EXPECT_EQ(entry(target, placed[0], "Contents"), "(new)");
  EXPECT_EQ(entry(target, placed[0], "Popup"), r(placed[2]));
  // The source uses the numbers 4 and 5 as well, so a reference copied without renumbering would
  // still lead somewhere. Checking the text shows that it is the new popup that was reached.
  EXPECT_EQ(entry(target, placed[2], "Contents"), "(new popup)");
  EXPECT_EQ(entry(target, placed[2], "Parent"), r(placed[0]));
}

TEST(CommentImport, DuplicateNamesAreDroppedPerPage) {
  {
    // Two source comments on one page share a name. The first keeps it and the second is placed
    // without /NM, so the name stays unique on the page.
    auto source = pages_doc({"[4 0 R 5 0 R]"}, {comment("first", "/NM (c1)"), comment("second", "/NM (c1)")});
    auto target = pages_doc({""});
    EXPECT_EQ(imported(target, source), 2u);
    auto placed = annots_of(target, page(0));
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(entry(target, placed[0], "NM"), "(c1)");
    EXPECT_EQ(entry(target, placed[1], "NM"), "-");
  }
  {
    auto source = pages_doc({"[4 0 R 5 0 R]"}, {comment("first", "/NM (c1)"), comment("second", "/NM (c1)")});
    // With the name already in the target, the first incoming comment overwrites object 4. The
    // second must not overwrite it again, or the first would be lost; it is added without a name.
    auto target = pages_doc({"[4 0 R]"}, {comment("old", "/NM (c1)")});
    EXPECT_EQ(imported(target, source), 2u);
    auto placed = annots_of(target, page(0));
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0], (ObjRef{4, 0}));
    EXPECT_EQ(entry(target, placed[0], "Contents"), "(first)");
    EXPECT_EQ(entry(target, placed[1], "Contents"), "(second)");
    EXPECT_EQ(entry(target, placed[1], "NM"), "-");
  }
  {
    // The same name on different pages is no clash, so both copies keep it.
    auto source = pages_doc({"[5 0 R]", "[6 0 R]"}, {comment("one", "/NM (c1)"), comment("two", "/NM (c1)")});
    auto target = pages_doc({"", ""});
    EXPECT_EQ(imported(target, source), 2u);
    for (std::uint32_t i = 0; i < 2; ++i) {
      auto placed = annots_of(target, page(i));
      ASSERT_EQ(placed.size(), 1u);
      EXPECT_EQ(entry(target, placed[0], "NM"), "(c1)");
    }
  }
}

TEST(CommentImport, AnAnnotationListedOnTwoPagesIsPlacedOnceAndRepliesFollowAcrossPages) {
  // Both pages list object 5. It goes to the first page that lists it, and the second page is left
  // with the reply alone, so the count is 2 and not 3.
  auto source = pages_doc({"[5 0 R]", "[5 0 R 6 0 R]"}, {comment("shared"), comment("reply", "/IRT 5 0 R")});
  auto target = pages_doc({"", ""});
  EXPECT_EQ(imported(target, source), 2u);
  auto first = annots_of(target, page(0));
  auto second = annots_of(target, page(1));
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(entry(target, first[0], "Contents"), "(shared)");
  // The reply's link crosses from the second page to the first, so the numbers of the copies must
  // be known across all pages, not page by page.
  EXPECT_EQ(entry(target, second[0], "IRT"), r(first[0]));
  EXPECT_EQ(entry(target, second[0], "P"), r(page(1)));
}

TEST(CommentImport, TargetAnnotsAreRewrittenOnlyOnPagesThatReceiveComments) {
  auto source = pages_doc({"[5 0 R]", "[6 0 R]"}, {comment("one"), comment("two")});
  // Three shapes of /Annots: a direct array with an inline annotation, a reference to an array
  // held in object 6, and an inline one on a page without a source partner.
  auto target = pages_doc({"[" + comment("inline") + "]", "6 0 R", "[" + comment("untouched") + "]"},
                          {"[7 0 R]", comment("existing")});
  const std::string third = compact_text(*target.get(page(2)));
  EXPECT_EQ(imported(target, source), 2u);
  auto first = annots_of(target, page(0));
  // The inline annotation has become an object of its own, or annots_of would have failed on it.
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(entry(target, first[0], "Contents"), "(inline)");
  EXPECT_EQ(entry(target, first[1], "Contents"), "(one)");
  // The referenced array is now a direct one in the page, but its element keeps its number, 7:
  // existing annotations are relisted, not copied.
  EXPECT_EQ(annots_of(target, page(1)).front(), (ObjRef{7, 0}));
  EXPECT_EQ(contents_of(target, page(1)), (std::vector<std::string>{"(existing)", "(two)"}));
  EXPECT_EQ(compact_text(*target.get(page(2))), third);
}

TEST(CommentImport, DestinationsAreAimedAtPartnerPages) {
  // Source page 4 has no partner in the one-page target; source page 3 is paired with the target's
  // first page.
  auto source = pages_doc({"[5 0 R 6 0 R 7 0 R]", ""},
                          {comment("paired", "/Dest [3 0 R /Fit]"), comment("unpaired", "/Dest [4 0 R /Fit]"),
                           comment("action", "/A << /S /GoTo /D [3 0 R /XYZ 0 0 0] >>")});
  auto target = pages_doc({""});
  // A comment whose destination can't be carried is still placed and counted; it merely loses the
  // /Dest entry.
  EXPECT_EQ(imported(target, source), 3u);
  auto placed = annots_of(target, page(0));
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(entry(target, placed[0], "Dest"), "[" + r(page(0)) + "/Fit]");
  EXPECT_EQ(entry(target, placed[1], "Dest"), "-");
  EXPECT_EQ(entry(target, placed[2], "A"), "<</S/GoTo/D[" + r(page(0)) + "/XYZ 0 0 0]>>");
}

TEST(CommentImport, LayersOfCopiedCommentsAreRegistered) {
  // The comment belongs to a layer held in object 5, which has to be copied along with it.
  auto source = pages_doc({"[4 0 R]"}, {comment("layered", "/OC 5 0 R"), "<< /Type /OCG /Name (Notes) >>"});
  auto target = pages_doc({""});
  EXPECT_EQ(imported(target, source), 1u);
  auto placed = annots_of(target, page(0));
  ASSERT_EQ(placed.size(), 1u);
  const std::string oc = entry(target, placed[0], "OC");
  // Object 1 is the target's catalog, which starts without /OCProperties, so the import has to
  // create the entry.
  const std::string properties = entry(target, ObjRef{1, 0}, "OCProperties");
  // The closing bracket is part of the searched text, so the copied layer must be the sole entry
  // of /OCGs, under the same number that the comment's /OC uses.
  EXPECT_NE(properties.find("/OCGs[" + oc + "]"), std::string::npos) << properties;
}

TEST(CommentImport, NothingToPlaceLeavesTheTargetAlone) {
  struct Case {
    const char* what;
    Document source;
  };
  std::vector<Case> cases;
  // An empty page tree succeeds with a count of 0, whereas a document without a page tree is an
  // error.
  cases.push_back({"no source pages", pages_doc({})});
  cases.push_back({"nothing chosen", pages_doc({"[4 0 R]"}, {comment("link", "", "Link")})});
  // No object 9 exists in this source, so the reply has nothing to answer and is not chosen.
  cases.push_back({"only replies to nothing", pages_doc({"[4 0 R]"}, {comment("r", "/IRT 9 0 R")})});
  for (const auto& t : cases) {
    auto target = pages_doc({"[4 0 R]"}, {comment("kept")});
    // Comparing the object numbers catches leftovers that no page mentions, such as copies made
    // before it was clear that nothing would be placed.
    const auto numbers = target.object_numbers();
    const std::string before = compact_text(*target.get(page(0)));
    auto count = import_comments(target, t.source);
    ASSERT_TRUE(count.has_value()) << t.what << ": " << count.error().message();
    EXPECT_EQ(*count, 0u) << t.what;
    EXPECT_EQ(target.object_numbers(), numbers) << t.what;
    EXPECT_EQ(compact_text(*target.get(page(0))), before) << t.what;
  }
}

TEST(CommentImport, FailuresNameTheirCause) {
  // Shared by the first two blocks, once as source and once as target; the message is the same for
  // both and doesn't say which document lacks the tree.
  auto without = from_objects({"<< /Type /Catalog >>"});
  auto with = pages_doc({"[4 0 R]"}, {comment("c")});
  {
    auto target = pages_doc({""});
    const auto numbers = target.object_numbers();
    auto count = import_comments(target, without);
    ASSERT_FALSE(count.has_value());
    EXPECT_EQ(count.error().kind(), quarn_organize::OrganizeErrorKind::NoPageTree);
    EXPECT_EQ(count.error().message(), "the document has no page tree");
    // The failing call must not have added objects to the target.
    EXPECT_EQ(target.object_numbers(), numbers);
  }
  {
    auto count = import_comments(without, with);
    ASSERT_FALSE(count.has_value());
    EXPECT_EQ(count.error().message(), "the document has no page tree");
  }
  {
    // Built in memory: the parser has nesting limits of its own.
    Object nested(0);
    // Each pass wraps the value in one more array, so after 300 passes the 0 lies 300 arrays deep,
    // past the 256 levels named in the message.
    for (int i = 0; i < 300; ++i) nested = Object(Array{std::move(nested)});
    auto source = pages_doc({"[4 0 R]"}, {comment("deep")});
    // A copy is edited and stored back under the same number, so page 3 still lists it as 4 0 R.
    Object deep = *source.get(ObjRef{4, 0});
    deep.dict_or_stream_dict_mut()->set("Deep", std::move(nested));
    source.set(4, 0, std::move(deep));
    auto target = pages_doc({""});
    auto count = import_comments(target, source);
    ASSERT_FALSE(count.has_value());
    EXPECT_EQ(count.error().message(), "the pages refer to objects nested more than 256 levels deep");
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
