/*
 * Checks the lookups that the other annotation code builds on: walking the page tree, turning a
 * page and a position into an annotation reference, rewriting /Annots, and recognising particular
 * kinds of marks. The documents are deliberately odd, with cycles, missing objects and inline
 * entries, because lookups are expected to skip or report these. Most tests take a page reference
 * from page_refs or an annotation reference from annot_ref and pass it on to the next call.
 * Finding an inline annotation by annot_ref changes the document, while the other reads are
 * checked for their results alone.
 */
#include "quarn_annot/lookup.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quarn_annot/annot.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_annot::AnnotError;
using quarn_cos::document::Document;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::PdfBuilder;
namespace lookup = quarn_annot::lookup;

// Drops the generation, so a case can state its pages as plain object numbers.
std::vector<std::uint32_t> nums_of(const std::vector<ObjRef>& refs) {
  std::vector<std::uint32_t> out;
  for (auto r : refs) out.push_back(r.num);
  return out;
}

// Objects: 1 catalog, 2 root node, then the given bodies from 3 on.
Document tree(const std::string& root, const std::vector<std::string>& nodes) {
  PdfBuilder b;
  // The catalog names object 2 before it exists, so the root has to be the second body added.
  auto catalog = b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add(root);
  for (const auto& n : nodes) b.add(n);
  b.set_root(catalog);
  return annot_test::open(b);
}

TEST(PageWalk, ToleratesCyclesSharedPagesAndOddNodes) {
  struct Case {
    const char* what;
    std::string root;
    std::vector<std::string> nodes;
    std::vector<std::uint32_t> pages;
  };
  // The node that lists its own parent is skipped and the walk goes on to page 4. /Type decides
  // before /Kids: a /Page with kids is a page and its kids are not visited, while a /Pages root
  // without kids counts as a page. In the last case 9 is missing, 3 holds a number and 7 is no
  // reference, which leaves page 4.
  const std::vector<Case> cases = {
      {"kids holding their own parent", "<< /Type /Pages /Kids [3 0 R 2 0 R 4 0 R] >>",
       {"<< /Type /Page >>", "<< /Type /Page >>"}, {3, 4}},
      // Opening makes each further listing of a page a copy of it (6 and on).
      {"a page reached twice is a page twice", "<< /Type /Pages /Kids [5 0 R 3 0 R] >>",
       {"<< /Type /Page >>", "<< /Type /Page >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"}, {3, 4, 6}},
      {"a root without kids is the only page", "<< /Type /Pages >>", {}, {2}},
      {"a page with kids is a page", "<< /Type /Pages /Kids [3 0 R] >>", {"<< /Type /Page /Kids [4 0 R] >>",
       "<< /Type /Page >>"}, {3}},
      {"a kids array shared by two nodes lists its page for each", "<< /Type /Pages /Kids [3 0 R 4 0 R] >>",
       {"<< /Type /Pages /Kids 5 0 R >>", "<< /Type /Pages /Kids 5 0 R >>", "[6 0 R]", "<< /Type /Page >>"}, {6, 7}},
      {"missing and non-dictionary kids are skipped", "<< /Type /Pages /Kids [9 0 R 3 0 R 7 4 0 R] >>",
       {"42", "<< /Type /Page >>"}, {4}},
  };
  for (const auto& c : cases) {
    auto doc = tree(c.root, c.nodes);
    auto pages = lookup::page_refs(doc);
    ASSERT_TRUE(pages.has_value()) << c.what;
    EXPECT_EQ(nums_of(*pages), c.pages) << c.what;
  }
}

TEST(PageWalk, RefusesDocumentsWithoutPageTree) {
  // The tree must be given by reference: a /Pages dictionary written inline is refused just like a
  // missing one.
  const char* catalogs[] = {"<< /Type /Catalog /Pages << /Type /Pages >> >>", "<< /Type /Catalog >>"};
  for (const char* catalog : catalogs) {
    PdfBuilder b;
    b.set_root(b.add(catalog));
    auto doc = annot_test::open(b);
    auto pages = lookup::page_refs(doc);
    ASSERT_FALSE(pages.has_value()) << catalog;
    EXPECT_EQ(pages.error().message(), "the document has no page tree");
  }
  PdfBuilder b;
  b.add_page("");
  auto doc = annot_test::open(b);
  // The root is spoiled after opening, so it is page_refs that meets the bad trailer and not the
  // opening step.
  doc.trailer.set("Root", Object::name("Catalog"));
  EXPECT_EQ(lookup::page_refs(doc).error().kind(), AnnotError::Kind::NoPageTree);
}

TEST(AnnotError, MessagesCountFromOne) {
  EXPECT_EQ(AnnotError::no_page(5).message(), "page 6 does not exist");
  EXPECT_EQ(AnnotError::no_comment(0, 4).message(), "there is no comment 5 on page 1");
  // Adding one to SIZE_MAX would wrap to 0, so the largest number is shown unchanged.
  EXPECT_EQ(AnnotError::no_page(SIZE_MAX).message(), fmt::format("page {} does not exist", SIZE_MAX));
  EXPECT_EQ(AnnotError::cannot_restyle("Sound").message(),
            "Sound comments can't be restyled yet (their appearance can't be regenerated)");
  EXPECT_EQ(AnnotError("invalid style").message(), "invalid style");
  EXPECT_EQ(AnnotError::model_too_large(10, 5).message(), "the 3D model is 10 bytes; the largest accepted is 5");
  EXPECT_EQ(AnnotError::cos(quarn_cos::CosError::not_dictionary({7, 0})).message(),
            quarn_cos::CosError::not_dictionary({7, 0}).message());
}

TEST(AnnotRef, AddressesAndPromotesDirectAnnotations) {
  // The four entries are an indirect note, an inline square, a reference to a missing object and a
  // plain number.
  auto doc = annot_test::doc_with({{"<< /Subtype /Text /Rect [0 0 1 1] >>",
                                    "direct:<< /Subtype /Square /Rect [0 0 5 5] >>", "direct:900 0 R", "direct:42"}});
  auto first = lookup::annot_ref(doc, 0, 0);
  ASSERT_TRUE(first.has_value());
  const auto first_dict = lookup::annot_dict(doc, first->second);
  EXPECT_EQ(first_dict.name("Subtype"), "Text");

  // An inline annotation has no reference to return, so the call makes it an object of its own and
  // puts the reference into /Annots. The number of entries stays at 4, and asking again returns
  // the same reference instead of making a second object.
  auto promoted = lookup::annot_ref(doc, 0, 1);
  ASSERT_TRUE(promoted.has_value());
  const auto promoted_dict = lookup::annot_dict(doc, promoted->second);
  EXPECT_EQ(promoted_dict.name("Subtype"), "Square");
  auto entries = lookup::annots(doc, promoted->first);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1].as_ref(), promoted->second);
  EXPECT_EQ(lookup::annot_ref(doc, 0, 1)->second, promoted->second);

  // A dangling reference, an entry that is no dictionary and a position past the end give the same
  // error.
  for (std::size_t bad : {2, 3, 4}) {
    auto e = lookup::annot_ref(doc, 0, bad);
    ASSERT_FALSE(e.has_value());
    EXPECT_EQ(e.error().message(), fmt::format("there is no comment {} on page 1", bad + 1));
  }
  EXPECT_EQ(lookup::annot_ref(doc, 3, 0).error().message(), "page 4 does not exist");
  // A missing object reads as an empty dictionary and not as an error.
  EXPECT_TRUE(lookup::annot_dict(doc, {999, 0}).empty());
}

TEST(SetAnnots, DirectArraysGoAwayIndirectOnesAreEmptied) {
  PdfBuilder b;
  auto note = b.add("<< /Subtype /Text >>");
  b.add_page("", 612, 792, fmt::format("/Annots [{} 0 R]", note));
  // The second page keeps its annotations in an array object of its own, while the first has the
  // array inline.
  auto array = b.add(fmt::format("[{} 0 R]", note));
  b.add_page("", 612, 792, fmt::format("/Annots {} 0 R", array));
  auto doc = annot_test::open(b);
  auto pages = *lookup::page_refs(doc);

  ASSERT_TRUE(lookup::set_annots(doc, pages[0], {}).has_value());
  EXPECT_FALSE(doc.get(pages[0])->as_dict()->contains("Annots"));

  ASSERT_TRUE(lookup::set_annots(doc, pages[1], {}).has_value());
  // The page still points at the array object, which is emptied in place.
  EXPECT_EQ(doc.get(pages[1])->as_dict()->reference("Annots"), (ObjRef{array, 0}));
  EXPECT_TRUE(doc.get({array, 0})->as_array()->empty());

  // Setting entries on a page that has lost its /Annots key brings the key back.
  ASSERT_TRUE(lookup::set_annots(doc, pages[0], {Object(ObjRef{note, 0})}).has_value());
  EXPECT_EQ(lookup::annots(doc, pages[0]).size(), 1u);

  // The reference names an array and not a page dictionary, so there is nowhere to put the key.
  auto refused = lookup::set_annots(doc, ObjRef{array, 0}, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), AnnotError::Kind::Cos);
}

TEST(FillSign, RecognisesEveryKindOfMark) {
  struct Case {
    const char* body;
    bool fill_sign;
  };
  // A custom signature stamp counts when /TQPictureImage is true, whereas the check mark and the
  // typed signature count by name alone. On ink the subject must be exactly Signature, as a string
  // or as a name.
  const Case cases[] = {
      {"<< /Subtype /Square /TQFillSign true >>", true},
      {"<< /Subtype /Square /TQFillSign false >>", false},
      {"<< /Subtype /FreeText /IT /FreeTextTypeWriter >>", true},
      {"<< /Subtype /FreeText /IT /FreeTextCallout >>", false},
      {"<< /Subtype /Stamp /Name /TQCheck >>", true},
      {"<< /Subtype /Stamp /Name /TQTypedSignature >>", true},
      {"<< /Subtype /Stamp /Name /Approved >>", false},
      {"<< /Subtype /Stamp /Name /TQCustomSignature /TQPictureImage true >>", true},
      {"<< /Subtype /Stamp /Name /TQCustomSignature /TQPictureImage false >>", false},
      {"<< /Subtype /Ink /Subj (Signature) >>", true},
      {"<< /Subtype /Ink /Subj /Signature >>", true},
      {"<< /Subtype /Ink /Subj (Signatures) >>", false},
  };
  for (const auto& c : cases) {
    auto doc = annot_test::doc_with({{c.body}});
    auto ref = lookup::annot_ref(doc, 0, 0);
    ASSERT_TRUE(ref.has_value());
    EXPECT_EQ(lookup::is_fill_sign(doc, lookup::annot_dict(doc, ref->second)), c.fill_sign) << c.body;
    EXPECT_EQ(lookup::has_visible_fill_sign(doc), c.fill_sign) << c.body;
  }
  // In /F the value 2 is the hidden flag and 32 the no-view flag. The second is written as 32.0,
  // so a flag given as a real number has to be understood too.
  auto hidden = annot_test::doc_with({{"<< /Subtype /Stamp /Name /TQDot /F 2 >>"},
                                      {"<< /Subtype /Stamp /Name /TQDot /F 32.0 >>"}});
  EXPECT_FALSE(lookup::has_visible_fill_sign(hidden));
}

TEST(Pictures, RotationAndSignatureImage) {
  struct Case {
    const char* rotate;
    int degrees;
  };
  // The angle is brought into one turn and then down to a multiple of 90: -90 becomes 270, 450
  // becomes 90 and 359 becomes 270. A string counts as 0.
  const Case cases[] = {{"-90", 270}, {"45.5", 0}, {"450", 90}, {"180.0", 180}, {"(90)", 0}, {"359", 270}};
  for (const auto& c : cases) {
    auto doc = annot_test::doc_with({{std::string("<< /Subtype /Stamp /TQPictureRotate ") + c.rotate + " >>"}});
    EXPECT_EQ(lookup::picture_rotation(doc, 0, 0), c.degrees) << c.rotate;
  }
  auto doc = annot_test::doc_with({{"<< /Subtype /Stamp /Name /TQCustomInitials /TQPictureImage true /TQPicture 9 0 R >>",
                                    "<< /Subtype /Stamp /Name /TQCustomInitials /TQPictureImage false /TQPicture 9 0 R >>"}});
  EXPECT_EQ(*lookup::signature_image(doc, 0, 0), (ObjRef{9, 0}));
  // An existing stamp without a picture image is a success with no value; a position without an
  // annotation is an error.
  EXPECT_EQ(*lookup::signature_image(doc, 0, 1), std::nullopt);
  EXPECT_EQ(lookup::signature_image(doc, 0, 2).error().kind(), AnnotError::Kind::NoComment);
}

TEST(Isolate, KeepsOnlyChosenAnnotationsWithAppearances) {
  const std::string drawn = "<< /Subtype /Square /AP << /N 10 0 R >> >>";
  const std::string bare = "<< /Subtype /Square >>";
  auto doc = annot_test::doc_with({{bare, drawn, drawn, bare}});
  auto page = (*lookup::page_refs(doc))[0];
  auto before = lookup::annots(doc, page);

  // Neither of the chosen squares has an /AP, so the result is false and the page keeps both its
  // annotations and its contents.
  const std::size_t none_drawn[] = {0, 3};
  EXPECT_EQ(lookup::isolate_annotations(doc, 0, none_drawn), false);
  EXPECT_EQ(lookup::annots(doc, page), before);
  EXPECT_TRUE(doc.get(page)->as_dict()->contains("Contents"));

  // Position 1 is valid, but the bad position 9 must be found before the page is touched.
  const std::size_t out_of_range[] = {1, 9};
  EXPECT_EQ(lookup::isolate_annotations(doc, 0, out_of_range).error().message(), "there is no comment 10 on page 1");
  EXPECT_EQ(lookup::annots(doc, page), before);

  // The choice is out of order and includes the bare square at 0. What remains is in page order,
  // without that square, and the page contents are removed so that they are not drawn along with
  // the annotations.
  const std::size_t chosen[] = {2, 0, 1};
  EXPECT_EQ(lookup::isolate_annotations(doc, 0, chosen), true);
  EXPECT_EQ(lookup::annots(doc, page), (std::vector<Object>{before[1], before[2]}));
  EXPECT_FALSE(doc.get(page)->as_dict()->contains("Contents"));
}

}  // namespace

namespace {

TEST(PageWalk, MissingRootFallsBackToPageObjectsInNumberOrder) {
  // Object 900 does not exist, so there is no tree to walk and the page objects themselves are
  // collected. The variable named second was added before first and has the lower number, so it
  // comes first; the empty /Pages node between them is passed over.
  PdfBuilder b;
  auto catalog = b.add("<< /Type /Catalog /Pages 900 0 R >>");
  auto second = b.add("<< /Type /Page /Parent 900 0 R >>");
  b.add("<< /Type /Pages /Kids [] >>");
  auto first = b.add("<< /Type /Page /Parent 900 0 R >>");
  b.set_root(catalog);
  auto doc = annot_test::open(b);
  EXPECT_EQ(nums_of(*lookup::page_refs(doc)), (std::vector<std::uint32_t>{second, first}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
