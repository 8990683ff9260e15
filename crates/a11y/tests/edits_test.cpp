// The accessibility edits on small tagged and untagged documents built here.
#include <map>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quarn_a11y/alt.hpp"
#include "quarn_a11y/autotag.hpp"
#include "quarn_a11y/autotag_fields.hpp"
#include "quarn_a11y/tags.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_a11y {
namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::PdfBuilder;
using testing::open;
using testing::ref;

// Returns a copy, so a dictionary read before an edit keeps its old entries and has to be fetched
// again to see the change. It also serves stream objects, whose dictionary part it returns. The
// object must exist with generation 0.
Dict dict_of(const Document& doc, std::uint32_t num) {
  auto object = doc.get(num, 0);
  return *object->dict_or_stream_dict();
}

// The item may be a reference or the stream itself, and the filters are undone. It must lead to a
// single stream: where /Contents is an array, pass one of its items.
std::string decoded(const Document& doc, const Object& item) {
  auto value = doc.resolve(item);
  auto bytes = value->as_stream()->decoded();
  return std::string(bytes->begin(), bytes->end());
}

// A Document element over three P tags; returns (root, doc element, tags).
struct Tree {
  // Object numbers, all of generation 0.
  std::uint32_t root, element, a, b, c, page;
};

// Tag a is a P that owns MCID 0, b is a Table that owns MCID 1, and c is a TH without content, so
// one tree can serve the tests of type-specific properties. Passing other content has to keep
// those ids in mind.
Tree three_tags(PdfBuilder& b, std::string content = "/P <</MCID 0>> BDC EMC /P <</MCID 1>> BDC EMC") {
  Tree t{};
  t.page = b.add_page(content);
  // The root, the element and the tags refer to one another, so their numbers are reserved before
  // any dictionary is written.
  t.root = b.reserve();
  t.element = b.reserve();
  t.a = b.reserve();
  t.b = b.reserve();
  t.c = b.reserve();
  // Key 0 of the parent tree holds an array indexed by MCID: slot 0 is a and slot 1 is b. The page
  // itself gets no /StructParents here; a test that needs the link sets it.
  auto tree = b.add("<< /Nums [0 [" + ref(t.a) + " " + ref(t.b) + "]] >>");
  b.set(t.root, "<< /Type /StructTreeRoot /K " + ref(t.element) + " /ParentTree " + ref(tree) + " >>");
  b.set(t.element, "<< /S /Document /P " + ref(t.root) + " /K [" + ref(t.a) + " " + ref(t.b) + " " + ref(t.c) +
                       "] >>");
  b.set(t.a, "<< /S /P /P " + ref(t.element) + " /Pg " + ref(t.page) + " /K 0 >>");
  b.set(t.b, "<< /S /Table /P " + ref(t.element) + " /Pg " + ref(t.page) + " /K 1 >>");
  b.set(t.c, "<< /S /TH /P " + ref(t.element) + " >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(t.root));
  return t;
}

TEST(TagEdits, PropertiesAreSetClearedOrRefused) {
  using P = tags::TagProperty;
  struct Case {
    P property;
    std::optional<std::string> value;
    std::string error;  // empty: accepted
  };
  // An empty type, one with a space and one of 128 characters are refused. The text limit is
  // checked from both sides: 65536 bytes pass and 65537 don't. Every edit goes to tag a, a P,
  // which is why summary and scope are refused.
  const Case cases[] = {
      {P::Type, "H1", ""},
      {P::Type, "", "a tag type must be a nonempty PDF name using letters, digits, colon, period, underscore or hyphen"},
      {P::Type, "H 1", "a tag type must be a nonempty PDF name using letters, digits, colon, period, underscore or hyphen"},
      {P::Type, std::string(128, 'a'),
       "a tag type must be a nonempty PDF name using letters, digits, colon, period, underscore or hyphen"},
      {P::Title, std::string(65536, 'x'), ""},
      {P::Title, std::string(65537, 'x'), "tag property text is too long (maximum 65536 bytes)"},
      {P::Summary, "Prices", "summary applies only to Table tags"},
      {P::Scope, "Row", "scope applies only to TH tags"},
  };
  // Each case gets a fresh document, so an accepted edit can't change the outcome of the next one.
  for (const auto& c : cases) {
    PdfBuilder b;
    auto t = three_tags(b);
    auto doc = open(b);
    auto before = doc.get(t.a, 0);
    auto r = tags::set_tag_property(doc, t.a, 0, c.property, c.value);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << r.error().message();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), c.error);
      // The object is compared by value with the one read before the call, so a change made ahead
      // of the refusal would show.
      EXPECT_EQ(*doc.get(t.a, 0), *before) << "a refusal changes nothing";
    }
  }

  PdfBuilder b;
  auto t = three_tags(b);
  auto doc = open(b);
  ASSERT_TRUE(tags::set_tag_property(doc, t.a, 0, P::Type, "H1"));
  ASSERT_TRUE(tags::set_tag_property(doc, t.a, 0, P::Title, "Intro"));
  auto listed = tags::tags(doc);
  // The list follows the tree from the top: the Document element comes first, then a, b and c, so
  // index 1 is tag a.
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[1].tag_type, "H1");
  EXPECT_EQ(listed[1].title, "Intro");
  // Passing no value removes the /T key instead of leaving an empty string behind.
  ASSERT_TRUE(tags::set_tag_property(doc, t.a, 0, P::Title, std::nullopt));
  EXPECT_FALSE(dict_of(doc, t.a).contains("T"));
  // Object 999 isn't in the tag tree, and the edit reports that before it looks at the value.
  auto unreachable = tags::set_tag_property(doc, 999, 0, P::Title, "x");
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().message(), "object 999 0 R is not a reachable indirect structure tag");
}

TEST(TagEdits, TableAttributesAreCopiedIntoTheTag) {
  PdfBuilder b;
  auto t = three_tags(b);
  // Several tags may point at one attribute object, so writing a scope into it would change them
  // all. The edit has to give this tag its own copy.
  auto shared = b.add("<< /O /Table /Scope /Row >>");
  b.set(t.c, "<< /S /TH /P " + ref(t.element) + " /A " + ref(shared) + " >>");
  auto doc = open(b);
  // Scope values are matched with their exact case, so "row" is refused.
  auto bad = tags::set_tag_property(doc, t.c, 0, tags::TagProperty::Scope, "row");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "a scope must be Row, Column or Both");
  ASSERT_TRUE(tags::set_tag_property(doc, t.c, 0, tags::TagProperty::Scope, "Column"));
  auto th = dict_of(doc, t.c);
  auto a = th.get("A");
  // The entry is read without resolving a reference, so this also shows that /A now holds the
  // dictionary directly.
  ASSERT_TRUE(a && a->as_dict());
  EXPECT_EQ(a->as_dict()->name("Scope"), "Column");
  auto shared_dict = dict_of(doc, shared);
  EXPECT_EQ(shared_dict.name("Scope"), "Row") << "the shared attribute object stays";

  ASSERT_TRUE(tags::set_tag_property(doc, t.b, 0, tags::TagProperty::Summary, "Prices"));
  EXPECT_EQ(tags::tags(doc)[2].summary, "Prices");
  // An empty summary clears it. That leaves nothing in the attribute dictionary but its owner, so
  // the whole /A entry is removed.
  ASSERT_TRUE(tags::set_tag_property(doc, t.b, 0, tags::TagProperty::Summary, ""));
  EXPECT_FALSE(dict_of(doc, t.b).contains("A")) << "an emptied Table attribute goes";
}

TEST(TagEdits, MovesAmongSiblings) {
  using tags::TagPlacement;
  struct Case {
    int tag, anchor;
    TagPlacement placement;
    // Indexes into a, b, c in the order expected after the move.
    std::vector<int> order;  // empty: already there
  };
  // Moving a after c gives b, c, a. In the last two rows the tag already stands next to its anchor
  // on the requested side, so the move is refused and not reported as a success without effect.
  const Case cases[] = {
      {0, 2, TagPlacement::After, {1, 2, 0}},
      {2, 0, TagPlacement::Before, {2, 0, 1}},
      {0, 1, TagPlacement::Before, {}},
      {1, 0, TagPlacement::After, {}},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    auto t = three_tags(b);
    auto doc = open(b);
    const std::uint32_t nums[] = {t.a, t.b, t.c};
    auto r = tags::move_tag(doc, {nums[c.tag], 0}, {nums[c.anchor], 0}, c.placement);
    if (c.order.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), "the tag is already at the requested position");
      continue;
    }
    ASSERT_TRUE(r) << r.error().message();
    auto parent = dict_of(doc, t.element);
    const auto* k = parent.get("K")->as_array();
    ASSERT_EQ(k->size(), 3u);
    // /K must hold the same references in a new order; the tags keep their object numbers when
    // they move.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ((*k)[i].as_ref()->num, nums[c.order[i]]);
  }
  PdfBuilder b;
  auto t = three_tags(b);
  auto doc = open(b);
  // A tag can't be its own anchor. The message is the one that covers every pair that isn't two
  // distinct siblings.
  auto same = tags::move_tag(doc, {t.a, 0}, {t.a, 0}, TagPlacement::After);
  ASSERT_FALSE(same);
  EXPECT_EQ(same.error().message(),
            "both tags must be distinct, reachable, direct children of the same structure parent");
}

TEST(TagEdits, MovesNeedOneListingOfEachSibling) {
  const std::string once = "the parent must list each tag exactly once in its /K array";
  const std::string siblings = "both tags must be distinct, reachable, direct children of the same structure parent";
  struct Case {
    const char* what;
    // The Document element's /K, with a, b, c standing for the three tags.
    std::string kids;
    std::string error;
  };
  // All rows ask to move a after c. A tag listed twice has no single position, and an array behind
  // a reference isn't edited, so both give the same refusal. Content items between the tags don't
  // stand in the way.
  const Case cases[] = {
      {"listed twice", "[a b a c]", once},
      {"an indirect array", "K", once},
      {"MCIDs between them are passed over", "[a 4 b << /Type /MCR /MCID 2 >> c]", ""},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    auto t = three_tags(b);
    std::string kids = c.kids;
    // Writes a tag's reference in place of its letter. The search resumes after the inserted text,
    // so that is never scanned again. The /K patterns must have no other lowercase a, b or c, or
    // those would be replaced too.
    auto put = [&](char letter, std::uint32_t num) {
      for (auto at = kids.find(letter); at != std::string::npos; at = kids.find(letter, at + 1)) {
        kids.replace(at, 1, ref(num));
        at += ref(num).size() - 1;
      }
    };
    if (kids == "K") {
      kids = ref(b.add("[" + ref(t.a) + " " + ref(t.b) + " " + ref(t.c) + "]"));
      // The tree reaches no tag through an indirect array, so the root lists
      // them as well, keeping them reachable.
      b.set(t.root, "<< /Type /StructTreeRoot /K [" + ref(t.element) + " " + ref(t.a) + " " + ref(t.b) + " " +
                        ref(t.c) + "] >>");
    } else {
      put('a', t.a);
      put('b', t.b);
      put('c', t.c);
    }
    b.set(t.element, "<< /S /Document /P " + ref(t.root) + " /K " + kids + " >>");
    auto doc = open(b);
    // The parent is the object a move rewrites, so it is the one compared after a refusal.
    auto before = doc.get(t.element, 0);
    auto r = tags::move_tag(doc, {t.a, 0}, {t.c, 0}, tags::TagPlacement::After);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.what << ": " << r.error().message();
      const Dict parent = dict_of(doc, t.element);
      const auto* k = parent.get("K")->as_array();
      // [a 4 b MCR c] becomes [4 b MCR c a]: still five items, with a last and the bare MCID 4 now
      // first.
      ASSERT_EQ(k->size(), 5u) << c.what;
      EXPECT_EQ((*k)[4].as_ref()->num, t.a) << c.what;
      EXPECT_EQ((*k)[0].as_int(), 4) << c.what << ": other items keep their order";
      continue;
    }
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().message(), c.error) << c.what;
    EXPECT_EQ(*doc.get(t.element, 0), *before) << c.what;
  }

  // Without a tag tree nothing is a sibling of anything.
  PdfBuilder plain;
  auto p = plain.add("<< /S /P >>");
  auto q = plain.add("<< /S /P >>");
  plain.add_page("");
  auto doc = open(plain);
  auto r = tags::move_tag(doc, {p, 0}, {q, 0}, tags::TagPlacement::Before);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), siblings);
}

TEST(TagEdits, ASummaryJoinsAnAttributeArrayWithRevisions) {
  PdfBuilder b;
  auto t = three_tags(b);
  // A number that follows an attribute dictionary in the array is its revision, so the 2 belongs
  // to the Layout entry before it.
  b.set(t.b, "<< /S /Table /P " + ref(t.element) + " /A [<< /O /Layout >> 2] >>");
  auto doc = open(b);
  ASSERT_TRUE(tags::set_tag_property(doc, t.b, 0, tags::TagProperty::Summary, "Prices"));
  const Dict table = dict_of(doc, t.b);
  const auto* a = table.get("A")->as_array();
  ASSERT_TRUE(a);
  // The Table entry is appended at the end. Placed between the Layout dictionary and the 2, it
  // would take over that revision number.
  ASSERT_EQ(a->size(), 3u);
  EXPECT_EQ((*a)[0].as_dict()->name("O"), "Layout");
  EXPECT_EQ((*a)[1].as_int(), 2);
  EXPECT_EQ((*a)[2].as_dict()->name("O"), "Table");
  EXPECT_EQ(tags::tags(doc)[2].summary, "Prices");
  // Cleared again, the Table entry goes and the array stays an array.
  ASSERT_TRUE(tags::set_tag_property(doc, t.b, 0, tags::TagProperty::Summary, std::nullopt));
  const Dict cleared = dict_of(doc, t.b);
  const auto* left = cleared.get("A")->as_array();
  ASSERT_TRUE(left);
  // What remains is the Layout dictionary and its revision number, just as before the summary was
  // set.
  EXPECT_EQ(left->size(), 2u);
}

TEST(Artifacts, OnlyTheTagsStreamIsRewritten) {
  PdfBuilder b;
  auto t = three_tags(b);
  auto doc = open(b);
  // Three content streams; only the middle one holds the tag's content.
  auto s1 = doc.add(Object(quarn_cos::object::Stream::flate({}, std::vector<std::uint8_t>{'q', ' ', 'Q'})));
  // MCID 0 belongs to tag a, so this is the one stream that the edit has to rewrite.
  std::string middle = "/P <</MCID 0>> BDC 0 0 1 1 re f EMC";
  auto s2 = doc.add(Object(quarn_cos::object::Stream::flate(
      {}, std::span(reinterpret_cast<const std::uint8_t*>(middle.data()), middle.size()))));
  std::string last = "/P <</MCID 1>> BDC EMC";
  auto s3 = doc.add(Object(quarn_cos::object::Stream::flate(
      {}, std::span(reinterpret_cast<const std::uint8_t*>(last.data()), last.size()))));
  // The builder's single content stream is replaced by the three new ones. /StructParents 0 ties
  // the page to key 0 of the parent tree, where its tags are listed.
  ASSERT_TRUE(doc.update_dict(t.page, 0, [&](Dict& d) {
    d.set("Contents", Object(quarn_cos::object::Array{Object(s1), Object(s2), Object(s3)}));
    d.set("StructParents", Object(0));
  }));

  ASSERT_TRUE(alt::mark_tag_artifact(doc, t.a, 0));
  auto page = dict_of(doc, t.page);
  const auto* contents = page.get("Contents")->as_array();
  ASSERT_EQ(contents->size(), 3u);
  EXPECT_EQ((*contents)[0].as_ref(), s1);
  // The changed content goes into a new object instead of overwriting the old stream, which
  // another page could also be using. The streams on either side keep their references.
  EXPECT_NE((*contents)[1].as_ref(), s2);
  EXPECT_EQ((*contents)[2].as_ref(), s3);
  EXPECT_EQ(decoded(doc, (*contents)[1]), "/Artifact BMC 0 0 1 1 re f EMC");
  auto fresh = dict_of(doc, (*contents)[1].as_ref()->num);
  // The new stream is compressed again, not stored plain.
  EXPECT_EQ(fresh.name("Filter"), "FlateDecode");
  // Without its /P the tag no longer points into the tree, and it is also gone from its parent's
  // /K below.
  EXPECT_FALSE(dict_of(doc, t.a).contains("P"));
  // The parent tree keeps its length, with null where the tag was.
  auto tree = doc.get(*alt::tree_root(doc)->reference("ParentTree"));
  const auto* nums = tree->as_dict()->get("Nums")->as_array();
  // Slots are found by MCID, so taking the entry out would move b to slot 0 and break its link to
  // MCID 1. A null keeps b at slot 1.
  EXPECT_TRUE((*nums)[1].as_array()->at(0).is_null());
  EXPECT_EQ((*nums)[1].as_array()->at(1).as_ref()->num, t.b);
  auto parent = dict_of(doc, t.element);
  EXPECT_EQ(parent.get("K")->as_array()->size(), 2u);
}

TEST(Artifacts, StrictMarkingRefusesAndChangesNothing) {
  struct Case {
    std::string tag;
    std::string error;
  };
  // MCID 0 is on the page in the first two rows, yet nothing is marked: one id that can't be
  // found, or one child element, refuses the whole edit. The last row has no /K at all.
  const Case cases[] = {
      {"/K [0 7]", "the tag's marked content was not found on its page"},
      {"/K [0 << /S /Span >>]", "the tag has child structure elements; mark a leaf tag instead"},
      {"", "the tag has no direct marked content"},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    auto t = three_tags(b);
    b.set(t.a, "<< /S /P /P " + ref(t.element) + " /Pg " + ref(t.page) + " " + c.tag + " >>");
    auto doc = open(b);
    // Comparing the list of modified objects covers the page, the parent tree and the parent
    // element, not just the tag.
    auto before = doc.modified_objects();
    auto r = alt::mark_tag_artifact(doc, t.a, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.error);
    EXPECT_EQ(doc.modified_objects(), before);
  }
}

// A tag whose marked-content reference names another page: each page is
// rewritten with its own ids only.
TEST(Artifacts, MarkedContentOnAnotherPageKeepsItsPage) {
  PdfBuilder b;
  auto t = three_tags(b);
  // MCID 0 occurs on both pages, so an edit that mixed up the pages or their ids would change one
  // of these marks.
  auto other = b.add_page("/P <</MCID 0>> BDC EMC /P <</MCID 5>> BDC EMC");
  // The /Pg in the marked-content reference takes precedence over the tag's own /Pg, so MCID 5 is
  // looked for on the second page.
  b.set(t.a, "<< /S /P /P " + ref(t.element) + " /Pg " + ref(t.page) + " /K << /Type /MCR /Pg " + ref(other) +
                 " /MCID 5 >> >>");
  auto doc = open(b);
  ASSERT_TRUE(alt::mark_tag_artifact(doc, t.a, 0));
  auto first = dict_of(doc, t.page);
  auto second = dict_of(doc, other);
  EXPECT_EQ(decoded(doc, *first.get("Contents")), "/P <</MCID 0>> BDC EMC /P <</MCID 1>> BDC EMC")
      << "the tag's own page is untouched";
  EXPECT_EQ(decoded(doc, *second.get("Contents")), "/P <</MCID 0>> BDC EMC /Artifact BMC EMC");
}

// Marked content in another stream (an MCR with /Stm) lies in no page's
// own content: its id is not looked for on the page, where the same number
// may belong to another tag.
TEST(Artifacts, ContentInOtherStreamsIsLeftOut) {
  struct Case {
    std::string k;
    std::string page_after;  // empty: refused
  };
  // In the first row only MCID 0 becomes an artifact; MCID 1 on the page belongs to tag b and must
  // keep its mark. In the second row nothing is left once the other stream is excluded, so the tag
  // counts as having no content.
  const Case cases[] = {
      {"[0 << /Type /MCR /Stm 1 0 R /MCID 1 >>]", "/Artifact BMC EMC /P <</MCID 1>> BDC EMC"},
      {"<< /Type /MCR /Stm 1 0 R /MCID 1 >>", ""},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    auto t = three_tags(b);
    b.set(t.a, "<< /S /P /P " + ref(t.element) + " /Pg " + ref(t.page) + " /K " + c.k + " >>");
    auto doc = open(b);
    auto r = alt::mark_tag_artifact(doc, t.a, 0);
    if (c.page_after.empty()) {
      ASSERT_FALSE(r) << c.k;
      EXPECT_EQ(r.error().message(), "the tag has no direct marked content");
      continue;
    }
    ASSERT_TRUE(r) << r.error().message();
    auto page = dict_of(doc, t.page);
    EXPECT_EQ(decoded(doc, *page.get("Contents")), c.page_after);
  }
}

TEST(Figures, AltTextAndDecorativeMarking) {
  PdfBuilder b;
  auto t = three_tags(b, "/Figure <</MCID 0>> BDC 10 20 30 40 re f EMC");
  // Tag a is rewritten as a Figure over the same MCID 0, while b stays a Table and serves below as
  // a tag that isn't a figure.
  b.set(t.a, "<< /S /Figure /P " + ref(t.element) + " /Pg " + ref(t.page) + " /K 0 >>");
  auto doc = open(b);
  // Alternate text is trimmed before it is stored.
  ASSERT_TRUE(alt::set_alt(doc, t.a, 0, "  Chart  "));
  EXPECT_EQ(alt::figures(doc).at(0).alt, "Chart");
  // Text made up only of blanks removes /Alt, so the figure counts as having no alternate text.
  ASSERT_TRUE(alt::set_alt(doc, t.a, 0, "   "));
  EXPECT_FALSE(dict_of(doc, t.a).contains("Alt"));
  auto not_figure = alt::set_alt(doc, t.b, 0, "x");
  ASSERT_FALSE(not_figure);
  EXPECT_EQ(not_figure.error().message(), "object " + std::to_string(t.b) + " is not a figure");

  ASSERT_TRUE(alt::mark_decorative(doc, t.a, 0));
  // The figure must be gone from the list as well as having its content turned into an artifact.
  EXPECT_TRUE(alt::figures(doc).empty());
  auto page = dict_of(doc, t.page);
  EXPECT_EQ(decoded(doc, *page.get("Contents")), "/Artifact BMC 10 20 30 40 re f EMC");
  // Marking a figure decorative leaves its /P in place, unlike mark_tag_artifact, which removes
  // it.
  EXPECT_TRUE(dict_of(doc, t.a).contains("P")) << "the figure keeps its own entries";
}

TEST(FormFields, WidgetsGetFormTagsAndFreshKeys) {
  // An empty next_key leaves ParentTreeNextKey out of the root.
  auto build = [](std::string tree, std::string next_key = "") {
    PdfBuilder b;
    // Pages and widgets refer to each other, so the widget numbers are reserved first. The first
    // widget is then object 1, which the parent trees below use as a stand-by value for their
    // entries.
    auto w1 = b.reserve();
    auto w2 = b.reserve();
    auto p0 = b.add_page("", 612, 792, "/Annots [" + ref(w1) + " " + ref(w2) + "]");
    // The second widget is listed on both pages, while its own /P names the second.
    auto p1 = b.add_page("", 612, 792, "/Annots [" + ref(w2) + "]");
    b.set(w1, "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /P " + ref(p0) + " >>");
    b.set(w2, "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /P " + ref(p1) + " >>");
    // /Suspects is there to show that adding /Marked keeps the other entries of /MarkInfo.
    b.add_catalog_entry("/AcroForm << /Fields [" + ref(w1) + " " + ref(w2) + "] >> /MarkInfo << /Suspects true >>");
    if (!tree.empty()) {
      auto root = b.reserve();
      auto element = b.add("<< /S /Document /K 99 0 R >>");
      auto parents = b.add("<< /Nums " + tree + " >>");
      b.set(root, "<< /Type /StructTreeRoot /K " + ref(element) + " /ParentTree " + ref(parents) +
                      (next_key.empty() ? "" : " /ParentTreeNextKey " + next_key) + " >>");
      b.add_catalog_entry("/StructTreeRoot " + ref(root));
    }
    return std::tuple{open(b), w1, w2};
  };
  {
    auto [doc, w1, w2] = build("");
    auto n = autotag_fields::tag_form_fields(doc);
    ASSERT_TRUE(n) << n.error();
    EXPECT_EQ(*n, 2u) << "a widget on two pages is tagged once";
    // With no parent tree to continue, the keys start at 0 and follow the order in which the
    // widgets are met.
    EXPECT_EQ(dict_of(doc, w1).integer("StructParent"), 0);
    EXPECT_EQ(dict_of(doc, w2).integer("StructParent"), 1);
    auto root = *alt::tree_root(doc);
    EXPECT_FALSE(root.contains("ParentTreeNextKey")) << "a new root promises no next key";
    auto listed = tags::tags(doc);
    // One Document element and a Form tag for each of the two widgets.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1].tag_type, "Form");
    // The second widget is placed on page index 0, the first page that lists it, although its /P
    // names the other page.
    EXPECT_EQ(listed[2].page, 0u);
    auto catalog = dict_of(doc, doc.trailer.reference("Root")->num);
    const auto* mark = catalog.get("MarkInfo")->as_dict();
    EXPECT_EQ(mark->get("Suspects")->as_bool(), true);
    EXPECT_EQ(mark->get("Marked")->as_bool(), true);
    // After the first run both widgets have a /StructParent, so nothing is left to tag and the
    // second run is refused instead of adding duplicates.
    auto again = autotag_fields::tag_form_fields(doc);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "the AcroForm has no untagged page widgets");
  }
  {
    // New keys follow the parent tree's largest key. The root's next key is
    // never the source of a key; it is only raised when the new keys reach
    // it, so that the next writer does not hand out a key in use again.
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    // old_entries counts the items of /Nums, two for each key, so three keys make 6. first is the
    // key that the first widget should get; the second gets the one after it.
    struct Case {
      const char* tree;
      const char* next_key;
      std::size_t old_entries;
      std::int64_t first;
      std::optional<std::int64_t> next_after;
    };
    // Keys 0, 5.0 and 2 have 5 as their largest, although it isn't last and is written as a real,
    // so the widgets get 6 and 7. A next key of 10 is already past them and stays; 6, 7 or a stale
    // 2 is raised to 8. In the last row the old key is the maximum less 2, the widgets take the
    // last two values, and one more would overflow, so the next key is removed.
    const Case cases[] = {
        {"[0 1 0 R 5.0 1 0 R 2 1 0 R]", "10", 6, 6, 10},
        {"[0 1 0 R 5.0 1 0 R 2 1 0 R]", "", 6, 6, std::nullopt},
        {"[0 1 0 R 1 1 0 R 2 1 0 R 3 1 0 R 4 1 0 R 5 1 0 R]", "6", 12, 6, 8},
        {"[0 1 0 R 1 1 0 R 2 1 0 R 3 1 0 R 4 1 0 R 5 1 0 R]", "7", 12, 6, 8},
        {"[0 1 0 R 1 1 0 R 2 1 0 R 3 1 0 R 4 1 0 R 5 1 0 R]", "8", 12, 6, 8},
        {"[0 1 0 R 1 1 0 R 2 1 0 R 3 1 0 R 4 1 0 R 5 1 0 R]", "2", 12, 6, 8},
        {"[]", "", 0, 0, std::nullopt},
        // The last key there is taken: a stale next key cannot be raised and is dropped.
        {"[9223372036854775805 1 0 R]", "9223372036854775806", 2, max - 1, std::nullopt},
    };
    for (const auto& c : cases) {
      // Names the row in the output of a failed check, since the checks below don't print it.
      SCOPED_TRACE(std::string(c.tree) + " next " + c.next_key);
      auto [doc, w1, w2] = build(c.tree, c.next_key);
      auto n = autotag_fields::tag_form_fields(doc);
      ASSERT_TRUE(n) << n.error();
      EXPECT_EQ(dict_of(doc, w1).integer("StructParent"), c.first);
      EXPECT_EQ(dict_of(doc, w2).integer("StructParent"), c.first + 1);
      auto root = *alt::tree_root(doc);
      // A root that had no next key doesn't gain one, so an empty value here means that the entry
      // must be absent.
      if (c.next_after)
        EXPECT_EQ(root.integer("ParentTreeNextKey"), *c.next_after);
      else
        EXPECT_FALSE(root.contains("ParentTreeNextKey"));
      const auto* nums = doc.get(*root.reference("ParentTree"))->as_dict()->get("Nums")->as_array();
      // Two widgets add two pairs of key and value, so four items. They go after the old ones,
      // which stay where they were.
      ASSERT_EQ(nums->size(), c.old_entries + 4);
      EXPECT_EQ((*nums)[c.old_entries].as_int(), c.first);
      EXPECT_EQ((*nums)[c.old_entries + 2].as_int(), c.first + 1);
    }
  }
  {
    // 5.0 was accepted above because it equals an integer; 1.5 doesn't, so there is no sure way to
    // continue the keys and the edit is refused.
    auto [doc, w1, w2] = build("[0 1 0 R 1.5 1 0 R]");
    auto r = autotag_fields::tag_form_fields(doc);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the structure parent tree has a non-integer key");
  }
}

TEST(AutoTag, TextObjectsBecomeParagraphs) {
  PdfBuilder b;
  b.add_font("F1");
  auto p0 = b.add_page("BT /F1 12 Tf (One) Tj ET BT /F1 12 Tf (Two) Tj ET");
  auto p1 = b.add_page("q Q");
  // The first text object only sets a font and shows nothing, so it gets no paragraph.
  auto p2 = b.add_page("BT /F1 12 Tf ET BT /F1 9 Tf (Three) Tj ET");
  b.add_catalog_entry("/MarkInfo << /Suspects false >>");
  auto doc = open(b);
  auto r = autotag::autotag_text(doc);
  ASSERT_TRUE(r) << r.error().message();
  // The pair holds the pages tagged and the paragraphs made: the blank middle page isn't counted,
  // and the three strings give three paragraphs.
  EXPECT_EQ(*r, (std::pair<std::size_t, std::size_t>{2, 3}));
  EXPECT_EQ(dict_of(doc, p0).integer("StructParents"), 0);
  // A page without text gets no key and uses none up, so the third page has key 1, not 2.
  EXPECT_FALSE(dict_of(doc, p1).contains("StructParents"));
  EXPECT_EQ(dict_of(doc, p2).integer("StructParents"), 1);
  auto first_page = dict_of(doc, p0);
  auto rewritten = decoded(doc, *first_page.get("Contents"));
  // The mark has to open before BT, since it encloses the whole text object.
  EXPECT_LT(rewritten.find("MCID 0"), rewritten.find("BT"));
  EXPECT_NE(rewritten.find("MCID 1"), std::string::npos);
  auto stream = dict_of(doc, first_page.get("Contents")->as_ref()->num);
  EXPECT_EQ(stream.name("Filter"), "FlateDecode");
  // Keys 0 and 1 are in use, so the next free one is 2.
  EXPECT_EQ(alt::tree_root(doc)->integer("ParentTreeNextKey"), 2);
  auto listed = tags::tags(doc);
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0].tag_type, "Document");
  // Index 0 is the Document element, so index 3 is the third paragraph, the one on the last page.
  auto content = tags::tag_content(doc, listed[3].reference.num, 0);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->at(0).page, 2u);
  EXPECT_EQ(content->at(0).text, "Three");
  auto catalog = dict_of(doc, doc.trailer.reference("Root")->num);
  EXPECT_EQ(catalog.get("MarkInfo")->as_dict()->get("Suspects")->as_bool(), false);
  // The first run created a tree, and a document that has one is refused, so running twice can't
  // tag the text twice.
  auto again = autotag::autotag_text(doc);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "the document already has a structure tree; review its existing tags instead");
}

// The marks go around the text objects and every other byte of the page,
// comments and the joins between its streams included, stays as it was.
TEST(AutoTag, MarksAreAddedAroundTheOriginalBytes) {
  PdfBuilder b;
  // Objects are numbered in the order they are added: page 1, page tree 2, catalog 3 and the two
  // streams 4 and 5. The references in these strings rely on it.
  auto page = b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents [4 0 R 5 0 R] >>");
  b.add("<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
  auto catalog = b.add("<< /Type /Catalog /Pages 2 0 R >>");
  // The q opened here is closed by the Q in the next stream, so the streams have to be read as one
  // sequence. The comment follows ET with no space between, which tests where the closing mark
  // goes.
  b.add_stream("", "q 1 0 0 1 5 5 cm BT/F1 12 Tf(One)Tj ET% kept\n");
  b.add_stream("", "Q BT /F1 9 Tf ET BT[(Tw)-20(o)]TJ ET");
  b.set_root(catalog);
  auto doc = open(b);
  auto r = autotag::autotag_text(doc);
  ASSERT_TRUE(r) << r.error().message();
  auto tagged = dict_of(doc, page);
  // The opening and closing marks each have a space on both sides, so they can't run into a
  // neighbouring token such as ET or the comment. One more space follows each stream, which
  // explains the two at the very end. The text object that only sets a font stays unmarked.
  EXPECT_EQ(decoded(doc, *tagged.get("Contents")),
            "q 1 0 0 1 5 5 cm  /P <</MCID 0>> BDC BT/F1 12 Tf(One)Tj ET EMC % kept\n Q BT /F1 9 Tf ET "
            " /P <</MCID 1>> BDC BT[(Tw)-20(o)]TJ ET EMC  ");
}

TEST(AutoTag, RefusalsChangeNothing) {
  struct Case {
    std::string second_page;
    std::string extra;
    std::string catalog;
    std::string error;
  };
  // The first page can be tagged in all rows but the last, so most refusals come after a page that
  // was fine. q is refused within a text object, though it is accepted outside one. The /Annots
  // key alone refuses the page, even when its value is null, and so does an empty /AcroForm.
  const Case cases[] = {
      {"BT q ET", "", "", "page 2: unsupported or painted operator q"},
      {"0 0 1 1 re f", "", "", "page 2: unsupported or painted operator re"},
      // Paths are refused wherever they are drawn: a table's rules, a clip.
      {"0 0 m 447 0 l S", "", "", "page 2: unsupported or painted operator m"},
      {"0 0 5 5 re W n", "", "", "page 2: unsupported or painted operator re"},
      {"BT 0 0 5 5 re f ET", "", "", "page 2: unsupported or painted operator re"},
      {"/Im0 Do", "", "", "page 2: unsupported or painted operator Do"},
      {"/P <</MCID 0>> BDC EMC", "", "", "page 2: unsupported or painted operator BDC"},
      {"ET", "", "", "page 2: unmatched ET operator"},
      {"BT (x) Tj", "", "", "page 2: unterminated BT text object"},
      {"BT (x) Tj ET", "/Annots null", "", "page 2: annotations need separate structure tags"},
      {"BT (x) Tj ET", "/StructParents 3", "", "page 2: page already has a structure parent key"},
      {"BT (x) Tj ET", "", "/AcroForm << >>",
       "page 1: form fields need their own tags; this text-only action cannot tag them"},
      {"BT /F1 12 Tf ET", "", "", "the document has no text objects to tag"},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    // The row that expects no text at all needs a first page without any; the others get a page
    // that could be tagged.
    b.add_page(c.catalog.empty() && c.error.find("no text") != std::string::npos ? "" : "BT (a) Tj ET");
    b.add_page(c.second_page, 612, 792, c.extra);
    if (!c.catalog.empty()) b.add_catalog_entry(c.catalog);
    auto doc = open(b);
    auto r = autotag::autotag_text(doc);
    ASSERT_FALSE(r) << c.second_page;
    EXPECT_EQ(r.error().message(), c.error);
    // Nothing may have been written for the first page either, so all pages have to be examined
    // before the document is changed.
    EXPECT_TRUE(doc.modified_objects().empty());
  }
}

TEST(AutoTag, AThousandPagesAtMost) {
  // Both sides of the limit: 1000 pages are tagged, while 1001 are refused as a whole and not cut
  // off at the limit.
  for (std::size_t pages : {std::size_t{1000}, std::size_t{1001}}) {
    PdfBuilder b;
    for (std::size_t i = 0; i < pages; ++i) b.add_page("BT (x) Tj ET");
    auto doc = open(b);
    auto r = autotag::autotag_text(doc);
    if (pages == 1000) {
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_EQ(r->first, 1000u);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), "the document has too many pages to auto-tag in one edit (maximum 1000)");
    }
  }
}

// A long document's pages are read on several threads: the marks and keys
// still follow page order, and of several refused pages the first is told.
TEST(AutoTag, ALongDocumentKeepsPageOrder) {
  struct Case {
    std::map<std::size_t, std::string> refused;  // page (from 1) -> its content
    std::string error;
  };
  // Two pages are refused in each failing row. They lie far apart in one and side by side near the
  // end in the other, and the lower page number must be reported whichever thread finishes first.
  const Case cases[] = {
      {{}, ""},
      {{{40, "BT q ET"}, {70, "ET"}}, "page 40: unsupported or painted operator q"},
      {{{99, "ET"}, {100, "0 0 1 1 re f"}}, "page 99: unmatched ET operator"},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    b.add_font("F1");
    std::vector<std::uint32_t> pages;
    for (std::size_t i = 1; i <= 100; ++i) {
      auto found = c.refused.find(i);
      // The text names its own page, so a mark or tag that ended up on another page shows in the
      // comparison below. The second text object gives every page two paragraphs.
      pages.push_back(b.add_page(found != c.refused.end() ? found->second
                                                          : "BT /F1 12 Tf (p" + std::to_string(i) + ") Tj ET BT /F1 9 Tf (q) Tj ET"));
    }
    auto doc = open(b);
    auto r = autotag::autotag_text(doc);
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << c.error;
      EXPECT_EQ(r.error().message(), c.error);
      EXPECT_TRUE(doc.modified_objects().empty());
      continue;
    }
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, (std::pair<std::size_t, std::size_t>{100, 200}));
    auto listed = tags::tags(doc);
    // The Document element and two paragraphs for each of the 100 pages.
    ASSERT_EQ(listed.size(), 201u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(dict_of(doc, pages[i]).integer("StructParents"), static_cast<std::int64_t>(i));
      // Index 0 is the Document element and each page adds two tags, so the first paragraph of
      // page i is at 1 + 2i: for i = 39 that is index 79, with the text p40.
      auto content = tags::tag_content(doc, listed[1 + 2 * i].reference.num, 0);
      ASSERT_TRUE(content) << i;
      ASSERT_FALSE(content->empty()) << i;
      EXPECT_EQ(content->at(0).page, i);
      EXPECT_EQ(content->at(0).text, "p" + std::to_string(i + 1));
    }
  }
}

TEST(TagEdits, PropertyIds) {
  using P = tags::TagProperty;
  // Ids are matched exactly, so "Title" with a capital isn't known, and neither is an empty id.
  const std::pair<const char*, std::optional<P>> cases[] = {
      {"type", P::Type},         {"title", P::Title},       {"actual_text", P::ActualText},
      {"alternate_text", P::AlternateText}, {"language", P::Language}, {"summary", P::Summary},
      {"scope", P::Scope},       {"Title", std::nullopt},   {"", std::nullopt},
  };
  for (const auto& [id, property] : cases) {
    EXPECT_EQ(tags::tag_property_from_id(id), property) << id;
    // Known ids are also turned back, so both directions have to agree when a property is added.
    if (property) {
      EXPECT_EQ(tags::tag_property_id(*property), id);
    }
  }
}

// A page object listed twice in the tree reaches the edit as two page
// objects (opening gives the second listing a copy of its own), so each
// listing gets its own structure parent key and its own paragraphs.
TEST(AutoTag, APageListedTwiceIsTaggedAsTwoPages) {
  // Again the numbers follow the order of the calls: page 1, page tree 2, catalog 3, content 4.
  PdfBuilder b;
  auto page = b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>");
  b.add("<< /Type /Pages /Kids [" + ref(page) + " " + ref(page) + "] /Count 2 >>");
  auto catalog = b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add_stream("", "BT (x) Tj ET");
  b.set_root(catalog);
  auto doc = open(b);
  auto listed = quarn_model::pages(doc);
  ASSERT_EQ(listed.size(), 2u);
  // The rest depends on the two listings being separate objects. If they shared one, the second
  // key would overwrite the first.
  ASSERT_NE(listed[0].id, listed[1].id);
  auto r = autotag::autotag_text(doc);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->first, 2u);
  // The pages are read again because the first list was taken before the edit.
  auto after = quarn_model::pages(doc);
  EXPECT_EQ(after[0].dict.integer("StructParents"), 0);
  EXPECT_EQ(after[1].dict.integer("StructParents"), 1);
}

}  // namespace
}  // namespace quarn_a11y
