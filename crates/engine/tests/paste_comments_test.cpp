/*
 * Pastes comments from their copied XFDF text into small in-memory PDFs and checks the resulting
 * annotation objects. One fixture supplies a square, its pop-up and a reply. The copy text comes
 * either from exporting that square or from hand-written markup, and goes through a session edit.
 * The checks then read the edited document by annotation index, so they rely on pasted entries
 * being appended after the three already on the page. Refusals and undo are judged by comparing
 * the document's bytes, and the last test calls the recognition and bounds functions directly,
 * without a session.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_xfdf/paste.hpp"
#include "quarn_engine/testing.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using session::Session;

namespace {

// Two pages; page 1 holds a square with a pop-up and a reply to the square.
SharedBytes commented() {
  quarn_testkit::PdfBuilder b;
  // All three numbers are reserved before any body is written, because the square and its pop-up
  // refer to each other.
  const auto square = b.reserve(), popup = b.reserve(), reply = b.reserve();
  const auto sq = std::to_string(square);
  b.set(square,
        "<< /Type /Annot /Subtype /Square /NM (sq) /Rect [100 100 200 150] /C [1 0 0] /Contents (Box) /T (Ann) "
        "/Popup " + std::to_string(popup) + " 0 R >>");
  b.set(popup, "<< /Type /Annot /Subtype /Popup /Rect [300 300 400 400] /Open true /Parent " + sq + " 0 R >>");
  b.set(reply, "<< /Type /Annot /Subtype /Text /NM (re) /Rect [10 10 30 30] /Contents (Agreed) /IRT " + sq +
                   " 0 R >>");
  // The order here fixes the indexes used below: 0 is the square, 1 the pop-up, 2 the reply, so a
  // first paste onto this page starts at 3.
  b.add_page("", 612, 792,
             "/Annots [" + sq + " 0 R " + std::to_string(popup) + " 0 R " + std::to_string(reply) + " 0 R]");
  b.add_page("", 612, 792);
  return shared(b.build());
}

std::vector<Object> entries(const Document& doc, std::size_t page = 0) {
  return quarn_annot::lookup::annots(doc, quarn_annot::lookup::page_refs(doc).value().at(page));
}

// An index past the end gives an empty dictionary, so a missing annotation shows up as a failed
// comparison instead of an invalid access.
Dict at(const Document& doc, std::size_t index, std::size_t page = 0) {
  auto list = entries(doc, page);
  if (index >= list.size()) return {};
  return quarn_annot::lookup::annot_dict(doc, list[index].as_ref().value());
}

// Gives the value in PDF syntax, so names, numbers and arrays can be compared as written; a
// missing key gives an empty string.
std::string pdf(const Dict& d, std::string_view key) {
  const Object* value = d.get(key);
  if (!value) return {};
  quarn_cos::Buffer out;
  quarn_cos::writer::serialize(*value, out);
  return std::string(out.begin(), out.end());
}

// Decodes a string value; a missing key and a value of another type both give an empty string.
std::string text(const Dict& d, std::string_view key) {
  const Object* value = d.get(key);
  return value && value->as_string() ? value->as_string()->to_text() : std::string();
}

// The copy text of the square (its reply comes along).
std::string copied(Session& s, session::DocId id) {
  // Must run before anything is placed ahead of the square, since it takes whatever annotation is
  // first on page 1.
  const ObjRef square = entries(TestHook::editor(*s.get(id))->doc)[0].as_ref().value();
  return s.export_comments(id, {square}).value();
}

std::string xfdf(const std::string& annots) {
  return "<?xml version=\"1.0\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>" + annots +
         "</annots></xfdf>\n";
}

TEST(PasteComments, CopiesArriveUnderNewNamesWithRepliesAndPopUps) {
  Session s;
  auto id = s.open("c.pdf", std::nullopt, commented()).value();
  const std::string text_copy = copied(s, id);
  const auto before = s.get(id)->current_bytes();

  ASSERT_TRUE(s.apply(id, edit::PasteComments{{0, 0}, text_copy, 0}));
  EXPECT_EQ(*s.get(id)->undo_label(), "Paste comments");
  const Document& d = TestHook::editor(*s.get(id))->doc;
  auto list = entries(d);
  // Square, its pop-up, the reply.
  ASSERT_EQ(list.size(), 6u);
  const Dict square = at(d, 3), popup = at(d, 4), reply = at(d, 5);
  EXPECT_EQ(pdf(square, "Subtype"), "/Square");
  EXPECT_EQ(pdf(square, "Rect"), "[100 100 200 150]");
  EXPECT_EQ(text(square, "Contents"), "Box");
  EXPECT_NE(text(square, "NM"), "sq");
  EXPECT_TRUE(text(square, "NM").ends_with("-1"));
  // The fixture's square has no appearance, so this one was made on the way in.
  EXPECT_TRUE(square.contains("AP"));
  EXPECT_EQ(pdf(popup, "Subtype"), "/Popup");
  // The links are compared with the pasted objects' own references; a copy still pointing at the
  // original square would fail here.
  EXPECT_EQ(popup.reference("Parent"), list[3].as_ref());
  EXPECT_EQ(square.reference("Popup"), list[4].as_ref());
  EXPECT_EQ(text(reply, "Contents"), "Agreed");
  EXPECT_EQ(reply.reference("IRT"), list[3].as_ref());

  // A second paste adds a third set; undo takes one paste back.
  ASSERT_TRUE(s.apply(id, edit::PasteComments{{0, 0}, text_copy, 0}));
  // Three originals and two pastes of three make nine, so index 6 is the second pasted square. The
  // earlier square is a dictionary held by value and can still be compared after this edit.
  EXPECT_EQ(entries(TestHook::editor(*s.get(id))->doc).size(), 9u);
  EXPECT_NE(text(at(TestHook::editor(*s.get(id))->doc, 6), "NM"), text(square, "NM"));
  ASSERT_TRUE(s.undo(id));
  ASSERT_TRUE(s.undo(id));
  // Two undos match the two pastes; the contents are compared, not the pointers.
  EXPECT_EQ(*s.get(id)->current_bytes(), *before);
}

TEST(PasteComments, OffsetMovesCommentsAndPopUpsOntoTheTargetPage) {
  Session s;
  auto id = s.open("c.pdf", std::nullopt, commented()).value();
  // The edit takes the offset, the copy text and a zero-based target page, so this goes to the
  // second page although the text was copied from the first.
  ASSERT_TRUE(s.apply(id, edit::PasteComments{{10, -5}, copied(s, id), 1}));
  const Document& d = TestHook::editor(*s.get(id))->doc;
  EXPECT_EQ(entries(d, 0).size(), 3u);
  ASSERT_EQ(entries(d, 1).size(), 3u);
  // The offset is added to both corners: 100+10, 100-5, 200+10, 150-5.
  EXPECT_EQ(pdf(at(d, 0, 1), "Rect"), "[110 95 210 145]");
  EXPECT_EQ(pdf(at(d, 1, 1), "Rect"), "[310 295 410 395]");
  EXPECT_EQ(at(d, 0, 1).reference("P"), quarn_annot::lookup::page_refs(d).value().at(1));
}

TEST(PasteComments, PastedRedactionMarkStaysVisibleAndCovering) {
  Session s;
  auto id = s.open("c.pdf", std::nullopt, commented()).value();
  const std::string mark = xfdf(
      "<redact page=\"0\" rect=\"50,30,10,10\" flags=\"hidden,print\" opacity=\"0.2\" coords=\"1,2,3\"/>");
  ASSERT_TRUE(s.apply(id, edit::PasteComments{{0, 0}, mark, 0}));
  const Dict r = at(TestHook::editor(*s.get(id))->doc, 3);
  // Only the print bit, 4, remains; with hidden kept as well the value would be 6.
  EXPECT_EQ(pdf(r, "F"), "4");
  EXPECT_FALSE(r.contains("CA"));
  // Three coords cannot form a quadrilateral, so the corners come from the rect, whose reversed
  // order is put right: upper left, upper right, lower left, lower right.
  EXPECT_EQ(pdf(r, "QuadPoints"), "[10 30 50 30 10 10 50 10]");
}

TEST(PasteComments, RefusalsChangeNothing) {
  struct Case {
    std::string text;
    std::size_t page;
    std::string message;
  };
  // An incomplete rect or a lone pop-up counts as no comment at all. Page index 2 lies past the
  // two pages, and the message names it one-based as page 3.
  const Case cases[] = {
      {xfdf(""), 0, "the clipboard holds no comments"},
      {xfdf("<square page=\"0\" rect=\"1,2,3\"/><popup/>"), 0, "the clipboard holds no comments"},
      {xfdf("<square page=\"0\" rect=\"1,2,3,4\"/>"), 2, "the file can't be read: page 3 is not in the document"},
      {"<fields/>", 0, "this file isn't XFDF, FDF, XML or text form data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh session for each case lets the undo count be checked against zero.
    Session s;
    auto id = s.open("c.pdf", std::nullopt, commented()).value();
    const auto before = s.get(id)->current_bytes();
    auto r = s.apply(id, edit::PasteComments{{0, 0}, c.text, c.page});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(*s.get(id)->current_bytes(), *before);
    EXPECT_EQ(s.get(id)->undo_steps(), 0u);
  }
  Session s;
  auto id = s.open("c.pdf", std::nullopt, commented()).value();
  auto broken = s.apply(id, edit::PasteComments{{0, 0}, "<xfdf><annots>", 0});
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message().starts_with("the file can't be read: ")) << broken.error().message();
}

TEST(PasteComments, RecognitionAndBounds) {
  using quarn_xfdf::xfdf::comments_bounds;
  using quarn_xfdf::xfdf::is_xfdf_comments;
  EXPECT_TRUE(is_xfdf_comments(xfdf("")));
  // The 500 leading spaces push the root tag beyond the 400 characters that are looked at.
  EXPECT_FALSE(is_xfdf_comments(std::string(500, ' ') + xfdf("")));
  EXPECT_FALSE(is_xfdf_comments("<xfdf><fields/></xfdf>"));
  // Characters, not bytes: after 395 two-byte characters "<xfdf" still ends
  // within the first 400; one more pushes it out.
  std::string wide;
  for (int i = 0; i < 395; ++i) wide += "\xC3\xA9";
  EXPECT_TRUE(is_xfdf_comments(wide + "<xfdf><annots/></xfdf>"));
  EXPECT_FALSE(is_xfdf_comments(wide + "\xC3\xA9<xfdf><annots/></xfdf>"));

  // Replies and comments without a four-number rect do not count.
  const auto box = comments_bounds(xfdf(
      "<square rect=\"200,150,100,100\"/><text rect=\"0,0,1,1\" inreplyto=\"x\"/>"
      "<circle rect=\"150,120,180,140\"/><ink rect=\"1,2,3\"/><Line rect=\"120,90,130,95\"/>"));
  ASSERT_TRUE(box);
  // The square's reversed corners span 100 to 200 by 100 to 150, the circle lies inside, and the
  // capitalised Line lowers the bottom to 90. Counting the reply would have pulled the lower left
  // corner to 0, 0.
  EXPECT_EQ(*box, (std::array<double, 4>{100, 90, 200, 150}));
  EXPECT_FALSE(comments_bounds(xfdf("<square rect=\"1,2\"/>")));
  // Text that does not parse gives no box, just like markup without a usable rect.
  EXPECT_FALSE(comments_bounds("not xml"));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
