/*
 * Checks that text cut from a page also leaves the document's structure tree. The touched function
 * compares a page's content before and after and gives two sets of MCIDs, changed and emptied.
 * These go to clean_within, which strips text entries from the elements naming those sections and
 * from their ancestors, and drops kids that point at emptied sections. The drop_object_refs tests
 * do the like for references to removed objects. Fixtures are small documents whose object numbers
 * follow from list order, and results are compared as compact text of whole objects.
 */
#include "quarn_redact/tags.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::ObjRef;
using quarn_redact::RedactError;
using quarn_redact::tags::clean_within;
using quarn_redact::tags::drop_object_refs;
using quarn_redact::tags::FormStream;
using quarn_redact::tags::Mcids;
using quarn_redact::tags::touched;
using quarn_testkit::compact_text;
using quarn_testkit::from_objects;

// The page is object 3 because tagged() lists it third and numbers start at 1. The fixtures' /Pg 3
// 0 R entries rely on the same position.
constexpr ObjRef kPage{3, 0};

// Gives the whole object as one string, so a test fails on a leftover key as well as on a missing
// one.
std::string text_of(const Document& doc, std::uint32_t num) {
  return compact_text(*doc.get(num, 0));
}

// Catalog, page tree and one page (3), a tree root (4) whose K is 5; the
// caller's objects follow from 5.
std::vector<std::string> tagged(std::vector<std::string> elements) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
      "<< /Type /StructTreeRoot /K 5 0 R >>",
  };
  // Element i of the argument becomes object 5 + i. References inside the callers' strings are
  // written by hand against that, so inserting an element means renumbering them.
  objects.insert(objects.end(), elements.begin(), elements.end());
  return objects;
}

// The two sets are independent: a section that drew nothing before and after is in emptied but not
// in changed, and one that lost part of its text is in changed but not in emptied.
struct TouchedCase {
  const char* what;
  std::string before, after;
  Mcids changed, emptied;
};

TEST(TagsTouched, ComparesSectionsByMcid) {
  // Section 0 shows text and section 1 strokes a path. The trailing space lets a case append more
  // operators directly.
  const std::string two = "/P <</MCID 0>> BDC BT (ab) Tj ET EMC /P <</MCID 1>> BDC 0 0 m 5 5 l S EMC ";
  // Emptied is judged by what paints in the new content. In "every glyph cut" the TJ operator
  // stays but its array holds no glyph, so 0 is in both sets. Section 3 of the 3.0 case only sets
  // a line width, so it counts as emptied though unchanged. In the last case S becomes f, which
  // still paints, so 6 is changed only.
  const std::vector<TouchedCase> cases = {
      {"no marked content", "0 0 m 1 1 l S", "", {}, {}},
      {"unchanged; a clip-only section draws nothing",
       two + "/Q <</MCID 2>> BDC 0 0 5 5 re W n EMC",
       two + "/Q <</MCID 2>> BDC 0 0 5 5 re W n EMC",
       {},
       {2}},
      {"only spacing differs",
       two,
       "/P<</MCID 0>>BDC BT (ab)Tj ET EMC /P <</MCID 1>> BDC 0  0 m 5 5 l\nS EMC",
       {},
       {}},
      {"one of two partly cut",
       two,
       "/P <</MCID 0>> BDC BT (a) Tj ET EMC /P <</MCID 1>> BDC 0 0 m 5 5 l S EMC",
       {0},
       {}},
      {"every glyph cut",
       "/P <</MCID 0>> BDC BT [(ab) 10 (c)] TJ ET EMC",
       "/P <</MCID 0>> BDC BT [() 10] TJ ET EMC",
       {0},
       {0}},
      {"section gone", two, "/P <</MCID 1>> BDC 0 0 m 5 5 l S EMC", {0}, {0}},
      {"named and inline property lists agree",
       "/P /Named BDC 0 0 m 5 5 l S EMC",
       "/P <</MCID 7>> BDC 0 0 m 5 5 l S EMC",
       {},
       {}},
      {"3.0 is 3, 3.5 is no MCID",
       "/P <</MCID 3.0>> BDC 1 w EMC /P <</MCID 3.5>> BDC 0 0 m S EMC",
       "/P <</MCID 3>> BDC 1 w EMC",
       {},
       {3}},
      {"nested: painting inside counts for the outer one",
       "/P <</MCID 4>> BDC /S <</MCID 5>> BDC 0 0 m S EMC EMC",
       "/P <</MCID 4>> BDC /S <</MCID 5>> BDC 0 0 m n EMC EMC",
       {4, 5},
       {4, 5}},
      {"change outside every section", two + "9 9 m 1 1 l S", two, {}, {}},
      {"unclosed at the end, stray EMC ignored",
       "EMC /P <</MCID 6>> BDC 0 0 m S",
       "EMC /P <</MCID 6>> BDC 0 0 m f",
       {6},
       {}},
  };
  Document doc = from_objects({"<< /Type /Catalog >>"});
  // Builds /Properties << /Named << /MCID 7 >> >>, where BDC looks up a property list given by
  // name. Without it the /Named case could not match the inline MCID 7.
  Dict named, properties, resources;
  named.set("MCID", quarn_cos::object::Object(7));
  properties.set("Named", quarn_cos::object::Object(named));
  resources.set("Properties", quarn_cos::object::Object(properties));
  for (const auto& c : cases) {
    auto [changed, emptied] = touched(doc, resources, c.before, c.after);
    EXPECT_EQ(changed, c.changed) << c.what;
    EXPECT_EQ(emptied, c.emptied) << c.what;
  }
}

// However much text stands before it, a section that changed is found.
TEST(TagsTouched, SectionsAfterMuchTextAreCompared) {
  Document doc = from_objects({"<< /Type /Catalog >>"});
  // The same long text, over a million bytes, stands in both versions, so the one difference is
  // the f or n at the very end. Section 0 must stay out of both sets.
  const std::string text = "/P <</MCID 0>> BDC BT (" + std::string(1'100'000, 'x') + ") Tj ET EMC ";
  auto [changed, emptied] = touched(doc, Dict{}, text + "/P <</MCID 1>> BDC 0 0 5 5 re f EMC",
                                    text + "/P <</MCID 1>> BDC 0 0 5 5 re n EMC");
  EXPECT_EQ(changed, (Mcids{1}));
  EXPECT_EQ(emptied, (Mcids{1}));
}

// A section with two paragraphs, one per MCID section of the page.
std::vector<std::string> two_paragraphs() {
  // The section is object 5, and the paragraphs are 6 for MCID 0 and 7 for MCID 1. One K is a bare
  // integer and the other an array, so both shapes pass through the cleaning.
  return tagged({
      "<< /S /Sect /P 4 0 R /K [6 0 R 7 0 R] /Alt (section) >>",
      "<< /S /P /P 5 0 R /Pg 3 0 R /K 0 /Alt (secret) /ActualText (secret) >>",
      "<< /S /P /P 5 0 R /Pg 3 0 R /K [1] /T (kept) /E (kept) >>",
  });
}

TEST(TagsClean, OnlyTheCutSectionsElementAndItsAncestorsLoseText) {
  const std::string before =
      "/P <</MCID 0>> BDC BT (secret) Tj ET EMC /P <</MCID 1>> BDC BT (kept) Tj ET EMC";
  struct Case {
    const char* what;
    std::string after;
    std::string cut_element;
  };
  // A partly cut section still draws, so K 0 stays and just the text entries go. An emptied one
  // has nothing left to point at, and as 0 was the sole kid the K key goes too.
  const std::vector<Case> cases = {
      {"partly cut", "/P <</MCID 0>> BDC BT (sec) Tj ET EMC /P <</MCID 1>> BDC BT (kept) Tj ET EMC",
       "<</S/P/P 5 0 R/Pg 3 0 R/K 0>>"},
      {"emptied", "/P <</MCID 0>> BDC BT () Tj ET EMC /P <</MCID 1>> BDC BT (kept) Tj ET EMC",
       "<</S/P/P 5 0 R/Pg 3 0 R>>"},
  };
  for (const auto& c : cases) {
    Document doc = from_objects(two_paragraphs());
    // Taken before the cleaning, so paragraph 7 is later compared with its own earlier state, T
    // and E included.
    const std::string kept = text_of(doc, 7);
    auto [changed, emptied] = touched(doc, Dict{}, before, c.after);
    auto count = clean_within(doc, kPage, std::nullopt, changed, emptied);
    ASSERT_TRUE(count) << c.what << ": " << count.error().message();
    // Two elements changed: paragraph 6 and its ancestor 5, whose Alt could still describe the cut
    // text.
    EXPECT_EQ(*count, 2u) << c.what;
    EXPECT_EQ(text_of(doc, 6), c.cut_element) << c.what;
    // The section loses Alt but keeps both kids: element 6 remains in the tree even when its
    // content is emptied.
    EXPECT_EQ(text_of(doc, 5), "<</S/Sect/P 4 0 R/K[6 0 R 7 0 R]>>") << c.what;
    EXPECT_EQ(text_of(doc, 7), kept) << c.what;
  }
}

TEST(TagsClean, KidsOnOtherPagesOrStreamsStayAndIndirectArraysBecomeDirect) {
  // An MCID has meaning only together with its page or stream. The first kid inherits page 3 and
  // matches emptied section 0; the next two carry the same MCID 0 but name object 9 as page or
  // stream, so they must survive.
  Document doc = from_objects(tagged({
      "<< /S /P /P 4 0 R /Pg 3 0 R /K 6 0 R /Alt (a) >>",
      "[<< /Type /MCR /MCID 0 >> << /Type /MCR /Pg 9 0 R /MCID 0 >> << /Type /MCR /Stm 9 0 R /MCID 0 >> "
      "<< /Type /MCR /MCID 7.0 >> 8]",
  }));
  // 7.0 names section 7, which changed; section 0 was emptied; 8 is untouched.
  auto count = clean_within(doc, kPage, std::nullopt, {7}, {0});
  ASSERT_TRUE(count) << count.error().message();
  EXPECT_EQ(*count, 1u);
  EXPECT_EQ(text_of(doc, 5),
            "<</S/P/P 4 0 R/Pg 3 0 R/K[<</Type/MCR/Pg 9 0 R/MCID 0>><</Type/MCR/Stm 9 0 R/MCID 0>>"
            "<</Type/MCR/MCID 7>> 8]>>");
}

TEST(TagsClean, ReplacedFormRetargetsItsReferences) {
  // Form 10 is replaced by 11. References to its marked content have to follow, or they would name
  // a stream the page no longer draws.
  const FormStream form{{10, 0}, {11, 0}};
  Document doc = from_objects(tagged({
      "<< /S /Figure /P 4 0 R /Pg 3 0 R /Alt (kept) /K [<< /Type /MCR /Stm 10 0 R /StmOwn 10 0 R /MCID 0 >> "
      "6 0 R << /Type /MCR /Pg 8 0 R /Stm 10 0 R /MCID 2 >> 3] >>",
      "<< /Type /MCR /Stm 10 0 R /StmOwn 12 0 R /MCID 1 >>",
  }));
  auto count = clean_within(doc, kPage, form, {}, {});
  ASSERT_TRUE(count) << count.error().message();
  // Retargeting is not counted and costs no text: both MCID sets are empty, so Alt stays. The kid
  // with /Pg 8 0 R keeps stream 10, since it speaks of another page.
  EXPECT_EQ(*count, 0u);
  EXPECT_EQ(text_of(doc, 5),
            "<</S/Figure/P 4 0 R/Pg 3 0 R/Alt(kept)/K[<</Type/MCR/Stm 11 0 R/StmOwn 11 0 R/MCID 0>> 6 0 R"
            "<</Type/MCR/Pg 8 0 R/Stm 10 0 R/MCID 2>> 3]>>");
  // A reference held as its own object is changed there, while K goes on naming 6 0 R. StmOwn 12
  // is not the replaced form and stays.
  EXPECT_EQ(text_of(doc, 6), "<</Type/MCR/Stm 11 0 R/StmOwn 12 0 R/MCID 1>>");
}

// Builds an element with K 0 and no Pg under a P chain of `depth`
// ancestors, the last of which names the page; `loop` makes the last point
// back to the first instead.
std::vector<std::string> chain(std::uint32_t depth, bool loop) {
  // 5: root's kid, the element; 6..5+depth: its ancestors.
  std::vector<std::string> elements = {"<< /S /P /P 6 0 R /K 0 /Alt (secret) >>"};
  // With depth 3 and no loop, 6 points to 7, 7 to 8, and 8 has /Pg 3 0 R. With depth 4 and a loop,
  // 9 points back to 6 and no element names a page.
  for (std::uint32_t i = 0; i < depth; ++i) {
    const std::uint32_t num = 6 + i;
    const bool last = i + 1 == depth;
    std::string up = last ? (loop ? "/P 6 0 R" : "/Pg 3 0 R") : "/P " + quarn_testkit::r(num + 1);
    elements.push_back("<< /S /Div " + up + " >>");
  }
  return tagged(elements);
}

TEST(TagsClean, PageChainIsFollowedAsFarAsAllowedAndNoFurther) {
  struct Case {
    const char* what;
    std::uint32_t depth;
    bool loop;
    bool refused;
  };
  // The limit lies between 256 and 257 ancestors. At 256 the page is named by object 261, the last
  // one looked at; the loop never yields a page and must end in a refusal instead of running on.
  for (const auto& c : {Case{"3 ancestors", 3, false, false}, Case{"256 ancestors", 256, false, false},
                        Case{"257 ancestors", 257, false, true}, Case{"a loop", 4, true, true}}) {
    Document doc = from_objects(chain(c.depth, c.loop));
    auto count = clean_within(doc, kPage, std::nullopt, {0}, {});
    if (c.refused) {
      ASSERT_FALSE(count) << c.what;
      EXPECT_EQ(count.error().kind(), RedactError::Kind::TagsUncleanable) << c.what;
    } else {
      ASSERT_TRUE(count) << c.what << ": " << count.error().message();
      // The page found up the chain serves only to decide the match. It is not written into the
      // element, which still has no Pg.
      EXPECT_EQ(text_of(doc, 5), "<</S/P/P 6 0 R/K 0>>") << c.what;
    }
  }
}

TEST(TagsClean, RefusesWhatCantBeChangedOrRead) {
  struct Case {
    const char* what;
    std::vector<std::string> elements;
    std::optional<FormStream> stream;
    Mcids changed;
  };
  // Elements in place are written inside their parent's K instead of being objects of their own.
  // The cases need such an element changed for its section, for its form reference and for its
  // text as an ancestor; each must be refused.
  const std::vector<Case> cases = {
      {"element in place naming a changed section",
       {"<< /S /Sect /P 4 0 R /Pg 3 0 R /K [<< /S /P /K 0 >>] >>"},
       std::nullopt,
       {0}},
      {"element in place naming the replaced form",
       {"<< /S /Sect /P 4 0 R /Pg 3 0 R /K [<< /S /P /K << /Type /MCR /Stm 10 0 R /MCID 0 >> >>] >>"},
       FormStream{{10, 0}, {11, 0}},
       {}},
      {"changed element below an element in place with text",
       {"<< /S /Sect /P 4 0 R /K [<< /S /Div /Alt (in place) /K 6 0 R >>] >>", "<< /S /P /Pg 3 0 R /K 0 >>"},
       std::nullopt,
       {0}},
  };
  for (const auto& c : cases) {
    Document doc = from_objects(tagged(c.elements));
    auto count = clean_within(doc, kPage, c.stream, c.changed, {});
    ASSERT_FALSE(count) << c.what;
    EXPECT_EQ(count.error().kind(), RedactError::Kind::TagsUncleanable) << c.what;
  }

  // Adding the bodies in order gives the same numbers as from_objects, so breaking object 7 hits
  // the second paragraph.
  quarn_testkit::PdfBuilder builder;
  for (const auto& body : two_paragraphs()) builder.add(body);
  builder.set_root(1);
  auto bytes = quarn_testkit::damage::break_objects(builder.build(), {7});
  Document broken = quarn_testkit::open_document(bytes);
  // Guards the premise: if object 7 could still be read, the refusal below would prove nothing
  // about unreadable elements.
  ASSERT_FALSE(broken.try_get_reference(7, 0)) << "the fixture's element 7 must be unreadable";
  // Paragraph 7 names section 1, which did not change, but that can't be known once it is
  // unreadable, so the whole call is refused.
  auto count = clean_within(broken, kPage, std::nullopt, {0}, {});
  ASSERT_FALSE(count) << "an element that can't be read";
  EXPECT_EQ(count.error().kind(), RedactError::Kind::TagsUncleanable);
}

TEST(TagsClean, ReachedOnlyThroughTheParentTree) {
  // The root has no K and element 5 lists no kids. Paragraph 6 is found through ParentTree, and 5
  // only through the P entry of 6.
  Document doc = from_objects({
      "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
      "<< /Type /StructTreeRoot /ParentTree << /Nums [0 [6 0 R]] >> >>",
      "<< /S /Sect /P 4 0 R /T (title) >>",
      "<< /S /P /P 5 0 R /Pg 3 0 R /K 0 /ActualText (secret) >>",
  });
  auto count = clean_within(doc, kPage, std::nullopt, {0}, {});
  ASSERT_TRUE(count) << count.error().message();
  EXPECT_EQ(*count, 2u);
  EXPECT_EQ(text_of(doc, 5), "<</S/Sect/P 4 0 R>>");
  EXPECT_EQ(text_of(doc, 6), "<</S/P/P 5 0 R/Pg 3 0 R/K 0>>");
}

TEST(TagsObjectRefs, DropsReferencesToRemovedObjectsOnly) {
  // Of the kids of 6, the OBJR for 20 and the indirect one in 8, which names 22, should go. The
  // dictionary with /Obj 20 0 R but no /Type /OBJR is not an object reference and stays, as does
  // the OBJR for 21.
  Document doc = from_objects(tagged({
      "<< /S /Sect /P 4 0 R /K [6 0 R 7 0 R] /Alt (section) >>",
      "<< /S /Link /P 5 0 R /Alt (gone) /K [<< /Type /OBJR /Obj 20 0 R >> << /Type /MCR /Pg 3 0 R /MCID 0 >> "
      "<< /Type /OBJR /Obj 21 0 R >> 8 0 R << /Obj 20 0 R >>] >>",
      "<< /S /Link /P 5 0 R /Alt (stays) /K << /Type /OBJR /Obj 21 0 R >> >>",
      "<< /Type /OBJR /Obj 22 0 R >>",
  }));
  auto dropped = drop_object_refs(doc, {{20, 0}, {22, 0}});
  ASSERT_TRUE(dropped) << dropped.error().message();
  EXPECT_EQ(*dropped, 2u);
  EXPECT_EQ(text_of(doc, 6),
            "<</S/Link/P 5 0 R/K[<</Type/MCR/Pg 3 0 R/MCID 0>><</Type/OBJR/Obj 21 0 R>><</Obj 20 0 R>>]>>");
  // Losing a reference works like losing a section: the ancestor's Alt goes as well, while its
  // kids stay.
  EXPECT_EQ(text_of(doc, 5), "<</S/Sect/P 4 0 R/K[6 0 R 7 0 R]>>");
  EXPECT_EQ(text_of(doc, 7), "<</S/Link/P 5 0 R/Alt(stays)/K<</Type/OBJR/Obj 21 0 R>>>>");
  // Only the mention in K is dropped; the OBJR object itself is left as it was.
  EXPECT_EQ(text_of(doc, 8), "<</Type/OBJR/Obj 22 0 R>>");

  // The Link element is in place, so its K can't be changed and the call is refused.
  Document in_place =
      from_objects(tagged({"<< /S /Sect /K [<< /S /Link /K << /Type /OBJR /Obj 20 0 R >> >>] >>"}));
  auto refused = drop_object_refs(in_place, {{20, 0}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), RedactError::Kind::TagsUncleanable);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
