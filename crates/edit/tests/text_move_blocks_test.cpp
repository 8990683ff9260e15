/*
 * Checks that paragraphs move by a page distance without disturbing the rest of the page. The
 * tests take copies of the lines, call translate_blocks, which edits the document in place, then
 * read the page again and compare rectangles or the operators written. A move is expressed around
 * each show: Ts for the part across the baseline, TJ for the part along it, and their opposites
 * afterwards so that later text keeps its place. Refused moves are checked by comparing the saved
 * bytes before and after. The last tests cover vertical_encoding, which detects vertical text, and
 * move_objects, which moves text and images together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "quarn_cos/writer.hpp"
#include "quarn_edit/objects.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/move_blocks.hpp"
#include "quarn_edit/text/rewrite.hpp"
#include "text_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace lines = quarn_edit::text::lines;
using quarn_edit::text::TextLine;
using quarn_edit::text::rewrite::translate_blocks;

// The page's paragraph (as the mover counts them) whose text begins with `start`.
std::size_t paragraph(const quarn_cos::document::Document& doc, std::string_view start) {
  auto blocks = quarn_edit::text::blocks::text_blocks(doc, 0);
  EXPECT_TRUE(blocks);
  for (std::size_t i = 0; blocks && i < blocks->size(); ++i)
    if ((*blocks)[i].text.starts_with(start)) return i;
  // The failure is recorded without ending the test, and the 0 returned is a valid index. The
  // caller therefore goes on with the first paragraph, and later failures in the same test may
  // only follow from this one.
  ADD_FAILURE() << "no paragraph " << start;
  return 0;
}

// Matches the whole text, not a prefix, and returns the first match. The result is a copy, so a
// line taken before a move still holds the old rectangle afterwards.
std::optional<TextLine> line(const quarn_cos::document::Document& doc, std::string_view text) {
  auto read = lines::text_lines(doc, 0);
  EXPECT_TRUE(read) << (read ? "" : read.error().message());
  if (read)
    for (const auto& l : *read)
      if (l.text == text) return l;
  return std::nullopt;
}

// The operators of page 0 as "name operands" strings, in content order.
std::vector<std::string> ops_of(const quarn_cos::document::Document& doc) {
  auto page = lines::page_dict(doc, 0);
  auto streams = lines::content_streams(doc, page->dict);
  std::vector<std::string> pieces;
  for (const auto& s : *streams) pieces.emplace_back(s.second.begin(), s.second.end());
  std::vector<std::string> out;
  // The streams are joined before parsing, so the list runs across stream boundaries and an
  // expected list does not show which stream an operator is in.
  for (const auto& op : quarn_content::Pieces::join(pieces).parse().ops) {
    quarn_cos::Buffer b;
    quarn_content::write_op(op, b);
    std::string text(b.begin(), b.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    out.push_back(text);
  }
  return out;
}

// Comparing these strings is the strictest test for "nothing changed": it covers the document as
// written out, not just the page's text. It relies on the writer giving equal bytes for an
// unchanged document.
std::string saved(const quarn_cos::document::Document& doc) {
  auto bytes = quarn_cos::writer::write_full(doc, {});
  EXPECT_TRUE(bytes);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The rectangle is left, bottom, right, top, so even indices shift by dx and odd ones by dy.
// Checking both edges on each axis also proves that the text was not stretched. A call with 0, 0
// asserts that a line stayed where it was.
void expect_moved(const TextLine& before, const TextLine& after, double dx, double dy) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(after.rect[i], before.rect[i] + (i % 2 ? dy : dx), 1e-6) << i;
  EXPECT_EQ(after.font_resource, before.font_resource);
  EXPECT_NEAR(after.size, before.size, 1e-9);
}

// The lines are 300 points apart and in different fonts, so they are read as two paragraphs and
// one can be moved without the other.
constexpr const char* kTwoParagraphs =
    "BT /F1 12 Tf 72 700 Td (Moved words) Tj ET BT /F2 12 Tf 72 400 Td (Stays here) Tj ET";

TEST(TranslateBlocks, MovedTextReadsAtItsNewPlaceAndTheRestStays) {
  // around covers just the operators that replace the show; what stands before and after it has to
  // come through unaltered.
  struct Case {
    double dx, dy;
    std::vector<std::string> around;  // the operators written in place of the show
  };
  // Tm and CTM are the identity: the move is in text space as given, a
  // horizontal one counted in thousandths of the 12-point size.
  const Case cases[] = {
      {0, -20, {"-20 Ts", "(Moved words) Tj", "0 Ts"}},
      {6, 0, {"[-500] TJ", "(Moved words) Tj", "[500] TJ"}},
      {30, 15, {"15 Ts", "[-2500] TJ", "(Moved words) Tj", "[2500] TJ", "0 Ts"}},
  };
  for (const auto& c : cases) {
    auto doc = text_fixture::doc_with({kTwoParagraphs});
    const auto moved = line(doc, "Moved words"), kept = line(doc, "Stays here");
    ASSERT_TRUE(moved && kept);
    // TJ subtracts its number from the position, so moving right needs a negative value: 6 points
    // are 6 / 12 * 1000 = 500, written as -500 before the show and 500 after it. Without the
    // second TJ, text that follows on from the show would be shifted too. A part of the move that
    // is zero writes no operator, which is why the first case has no TJ and the second no Ts.
    auto r = translate_blocks(doc, 0, {paragraph(doc, "Moved")}, c.dx, c.dy);
    ASSERT_TRUE(r) << r.error().message();
    const auto moved_after = line(doc, "Moved words"), kept_after = line(doc, "Stays here");
    ASSERT_TRUE(moved_after && kept_after);
    expect_moved(*moved, *moved_after, c.dx, c.dy);
    expect_moved(*kept, *kept_after, 0, 0);

    std::vector<std::string> expected{"BT", "/F1 12 Tf", "72 700 Td"};
    expected.insert(expected.end(), c.around.begin(), c.around.end());
    for (const char* rest : {"ET", "BT", "/F2 12 Tf", "72 400 Td", "(Stays here) Tj", "ET"})
      expected.push_back(rest);
    EXPECT_EQ(ops_of(doc), expected) << c.dx << " " << c.dy;
  }
}

TEST(TranslateBlocks, QuoteOperatorsBecomeTheirExplicitSteps) {
  auto doc =
      text_fixture::doc_with({"BT /F1 12 Tf 14 TL 72 700 Td (First) Tj (Second) ' 2 0.5 (Third) \" ET"});
  const auto first = line(doc, "First"), second = line(doc, "Second"), third = line(doc, "Third");
  ASSERT_TRUE(first && second && third);
  // All three lines belong to the paragraph that begins with "First", so one index moves them.
  auto r = translate_blocks(doc, 0, {paragraph(doc, "First")}, 0, 10);
  ASSERT_TRUE(r) << r.error().message();
  // The ' operator goes to the next line and shows text in one step, and the \" operator also sets
  // word and character spacing first. They are split up so that the shift can stand between T* and
  // the show: T* returns to the start of the line, so a TJ placed before it would have no effect.
  // The 2 Tw and 0.5 Tc stay in force afterwards, as they would after the original operator.
  EXPECT_EQ(ops_of(doc),
            (std::vector<std::string>{"BT", "/F1 12 Tf", "14 TL", "72 700 Td", "10 Ts", "(First) Tj", "0 Ts",
                                      "T*", "10 Ts", "(Second) Tj", "0 Ts", "2 Tw", "0.5 Tc", "T*", "10 Ts",
                                      "(Third) Tj", "0 Ts", "ET"}));
  expect_moved(*first, *line(doc, "First"), 0, 10);
  expect_moved(*second, *line(doc, "Second"), 0, 10);
  expect_moved(*third, *line(doc, "Third"), 0, 10);
}

TEST(TranslateBlocks, RotatedAndScaledTextMovesAlongThePageAxes) {
  // Text running upwards, drawn under a CTM that doubles it and with its own
  // rise: the page move is carried into text space and the rise restored.
  auto doc =
      text_fixture::doc_with({"q 2 0 0 2 0 0 cm BT /F1 10 Tf 3 Ts 0 1 -1 0 150 200 Tm (Upwards) Tj ET Q "
                              "BT /F1 10 Tf 72 100 Td (Level) Tj ET"});
  const auto up = line(doc, "Upwards"), level = line(doc, "Level");
  ASSERT_TRUE(up && level);
  // The CTM doubles lengths, so page (10, -4) becomes (5, -2). The text matrix points text x up
  // the page and text y to the left, which gives -2 along the text and -5 across it. The rise is
  // then 3 - 5 = -2, and the TJ value is 2 / 10 * 1000 = 200, positive because the move runs
  // against the text.
  auto r = translate_blocks(doc, 0, {paragraph(doc, "Upwards")}, 10, -4);
  ASSERT_TRUE(r) << r.error().message();
  expect_moved(*up, *line(doc, "Upwards"), 10, -4);
  expect_moved(*level, *line(doc, "Level"), 0, 0);
  auto ops = ops_of(doc);
  // Page (10, -4) is text (-2, -5): up the page is along the text, right is down its rise.
  const std::vector<std::string> around{"-2 Ts", "[200] TJ", "(Upwards) Tj", "[-200] TJ", "3 Ts"};
  // The sequence is searched for instead of comparing the full list, so the operators around it
  // may differ. Ending on 3 Ts matters: resetting the rise to 0 would lose the text's own setting.
  EXPECT_NE(std::search(ops.begin(), ops.end(), around.begin(), around.end()), ops.end());
}

TEST(TranslateBlocks, TextInsideAnActualTextSpanMoves) {
  // The glyph X reads as "fi" and joins "nal" into one line, so the line consists of a show inside
  // the span and one outside it. Both have to move, or the rectangle would not keep its size.
  auto doc = text_fixture::doc_with(
      {"BT /F1 12 Tf 72 700 Td /Span << /ActualText (fi) >> BDC (X) Tj EMC (nal) Tj ET"});
  const auto before = line(doc, "final");
  ASSERT_TRUE(before) << "the span reads as one line";
  auto r = translate_blocks(doc, 0, {paragraph(doc, "final")}, 0, 5);
  ASSERT_TRUE(r) << r.error().message();
  expect_moved(*before, *line(doc, "final"), 0, 5);
}

TEST(TranslateBlocks, RefusalsLeaveTheDocumentUnchanged) {
  text_fixture::PageBuilder pb;
  auto& b = pb.b;
  const auto cid = b.add(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Cid /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /DW 1000 >>");
  const std::string ranges = "1 begincodespacerange <0000> <FFFF> endcodespacerange ";
  const auto unicode =
      b.add_stream("", ranges + "3 beginbfchar <0041> <0041> <0042> <0042> <0043> <0043> endbfchar");
  // Two-byte codes shown through `cid`, read as text through `unicode`.
  auto composite = [&](const std::string& encoding) {
    return b.add("<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding " + encoding +
                 " /DescendantFonts [" + pb.ref(cid) + "] /ToUnicode " + pb.ref(unicode) + " >>");
  };
  // These fonts are vertical for different reasons: one uses the predefined name Identity-V, the
  // other an embedded CMap that sets WMode 1 in its body.
  const auto vertical = composite("/Identity-V");
  const auto by_cmap = composite(pb.ref(b.add_stream(
      "", "/CMapName /X def " + ranges + "1 begincidrange <0000> <FFFF> 0 endcidrange /WMode 1 def")));
  // The number is reserved before the stream is set, because the CMap's UseCMap entry has to point
  // to the CMap itself.
  const auto loop = b.reserve();
  b.set_stream(loop, "/UseCMap " + pb.ref(loop), ranges + "1 begincidrange <0000> <FFFF> 0 endcidrange");
  const auto cyclic = composite(pb.ref(loop));
  auto doc = pb.page({"BT /F1 12 Tf 72 700 Td (Plain) Tj ET "
                      "BT /F1 12 Tf 7 Tr 72 600 Td (Clipping) Tj 0 Tr ET "
                      "BT /V 12 Tf 300 500 Td <0041> Tj ET "
                      "BT /C 12 Tf 400 500 Td <0042> Tj ET "
                      "BT /L 12 Tf 72 300 Td <0043> Tj ET "
                      "BT /F1 12 Tf 0 Tz 72 200 Td (Squeezed) Tj ET "},
                     "/Font << /F1 " + pb.ref(pb.f1) + " /V " + pb.ref(vertical) + " /C " + pb.ref(by_cmap) +
                         " /L " + pb.ref(cyclic) + " >>");
  auto lines_read = lines::text_lines(doc, 0);
  ASSERT_TRUE(lines_read);
  // Each line is its own paragraph here; find them by where they start.
  auto at = [&](double x, double y) {
    auto blocks = quarn_edit::text::blocks::text_blocks(doc, 0);
    for (std::size_t i = 0; i < blocks->size(); ++i) {
      const auto& l = (*lines_read)[(*blocks)[i].lines.front()];
      if (std::fabs(l.start.x - x) < 1 && std::fabs(l.start.y - y) < 1) return i;
    }
    ADD_FAILURE() << "no paragraph at " << x << " " << y;
    return std::size_t{999};
  };
  const std::size_t plain = at(72, 700);
  struct Case {
    std::vector<std::size_t> paragraphs;
    double dx, dy;
    std::string message;
  };
  // The first two cases put the valid paragraph "plain" next to a bad one: a single refusal must
  // stop the whole call before anything is written. Vertical text is refused even for a purely
  // vertical move. With 0 Tz the horizontal scale is zero, so no TJ value could shift the text
  // sideways. The limit on the distance holds for each axis.
  const Case cases[] = {
      {{plain, 999}, 1, 1, "a selected paragraph no longer exists"},
      {{plain, at(72, 600)}, 1, 1, "text used as a clipping path cannot be moved in a group"},
      {{at(300, 500)}, 1, 1, "vertical text cannot be moved in a group"},
      {{at(400, 500)}, 0, 1, "vertical text cannot be moved in a group"},
      {{at(72, 300)}, 1, 0, "the text encoding is cyclic"},
      {{at(72, 200)}, 1, 0, "a selected paragraph has no horizontal advance"},
      {{plain}, 1e13, 0, "the paragraph move is too large"},
      {{plain}, 0, 1e13, "the paragraph move is too large"},
  };
  const auto before = saved(doc);
  // The state is compared after each case, so a change is pinned to the case that made it. The
  // byte comparison after the loop covers the document as saved.
  const auto state = doc.read_state();
  for (const auto& c : cases) {
    auto r = translate_blocks(doc, 0, c.paragraphs, c.dx, c.dy);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_TRUE(state.matches(doc)) << c.message;
  }
  EXPECT_EQ(saved(doc), before);
  // Without a horizontal part, text of no width still moves.
  const auto squeezed = line(doc, "Squeezed");
  ASSERT_TRUE(squeezed);
  // Looking the paragraph up by its old position still works here because the refused moves
  // changed nothing.
  ASSERT_TRUE(translate_blocks(doc, 0, {at(72, 200)}, 0, 3));
  expect_moved(*squeezed, *line(doc, "Squeezed"), 0, 3);
}

TEST(VerticalEncoding, NamesCMapsAndTheirChains) {
  text_fixture::PageBuilder pb;
  auto& b = pb.b;
  const std::string ranges = "/CMapName /X def 1 begincodespacerange <0000> <FFFF> endcodespacerange ";
  auto cmap = [&](const std::string& dict, const std::string& body) { return pb.ref(b.add_stream(dict, ranges + body)); };
  // An empty string leaves the Encoding key out altogether, which is a case of its own: such a
  // font counts as horizontal and is not an error.
  auto type0 = [&](const std::string& encoding) {
    return b.add("<< /Type /Font /Subtype /Type0 /BaseFont /X" + (encoding.empty() ? "" : " /Encoding " + encoding) +
                 " >>");
  };
  // A chain of `length` CMaps, each using the next; the last uses none.
  auto chain = [&](int length) {
    std::string next;
    for (int i = 0; i < length; ++i) next = cmap(next.empty() ? "" : "/UseCMap " + next, "");
    return next;
  };
  const auto loop = b.reserve();
  b.set_stream(loop, "/UseCMap " + pb.ref(loop), ranges);
  // vertical is empty when the call must fail, and error then holds the message; when vertical has
  // a value, error is unused.
  struct Case {
    const char* name;
    std::uint32_t font;
    std::optional<bool> vertical;
    const char* error;
  };
  // WMode 1 in the dictionary settles the matter, while WMode 0 there is overruled by a 1 in the
  // body. Values other than 0 and 1 are errors, not horizontal text. A chain of eight CMaps is
  // accepted and a ninth is refused. A loop gets its own message, so it is recognised before the
  // depth limit is reached. Identity-V on a Type1 font means nothing, since the check applies to
  // composite fonts.
  const Case cases[] = {
      {"not composite", b.add("<< /Type /Font /Subtype /Type1 /BaseFont /X /Encoding /Identity-V >>"), false, ""},
      {"no encoding", type0(""), false, ""},
      {"Identity-V", type0("/Identity-V"), true, ""},
      {"Identity-H", type0("/Identity-H"), false, ""},
      {"a number", type0("5"), std::nullopt, "the text encoding is invalid"},
      {"WMode 1 in the dictionary", type0(cmap("/WMode 1", "")), true, ""},
      {"WMode 0 goes on to the body", type0(cmap("/WMode 0", "/WMode 1 def")), true, ""},
      {"WMode 2", type0(cmap("/WMode 2", "")), std::nullopt, "the text writing mode is invalid"},
      {"WMode 1.5", type0(cmap("/WMode 1.5", "")), std::nullopt, "the text writing mode is invalid"},
      {"body WMode 0", type0(cmap("", "/WMode 0 def")), false, ""},
      {"body WMode not a number", type0(cmap("", "/WMode /V def")), std::nullopt, "the text writing mode is invalid"},
      {"UseCMap to a name", type0(cmap("/UseCMap /Identity-V", "")), true, ""},
      {"usecmap in the body", type0(cmap("", "/Identity-V usecmap")), true, ""},
      {"a chain ending without WMode", type0(chain(3)), false, ""},
      {"eight in a chain", type0(chain(8)), false, ""},
      {"nine in a chain", type0(chain(9)), std::nullopt, "the text encoding is nested too deeply"},
      {"a chain back to itself", type0(pb.ref(loop)), std::nullopt, "the text encoding is cyclic"},
  };
  auto doc = pb.page({"BT ET"});
  for (const auto& c : cases) {
    auto font = doc.dict(quarn_cos::object::Object(quarn_cos::object::ObjRef{c.font, 0}));
    ASSERT_TRUE(font) << c.name;
    auto vertical = quarn_edit::text::rewrite::vertical_encoding(doc, *font);
    // This asks whether a value is expected at all, not whether it is true: the cases expecting
    // false take this branch as well.
    if (c.vertical) {
      ASSERT_TRUE(vertical) << c.name << ": " << vertical.error().message();
      EXPECT_EQ(*vertical, *c.vertical) << c.name;
    } else {
      ASSERT_FALSE(vertical) << c.name;
      EXPECT_EQ(vertical.error().message(), c.error) << c.name;
    }
  }
}

TEST(TranslateBlocks, PagesAndEmptySelections) {
  auto doc = text_fixture::doc_with({kTwoParagraphs});
  const auto before = saved(doc);
  // Page index 7 does not exist, yet the call succeeds, because with nothing selected the page is
  // not looked up. With a selection, a missing page is an error.
  EXPECT_TRUE(translate_blocks(doc, 7, {}, 1, 1)) << "an empty list reads nothing";
  auto missing = translate_blocks(doc, 1, {0}, 1, 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "page 2 does not exist");
  EXPECT_EQ(saved(doc), before);
}

TEST(TranslateBlocks, TheObjectMoverMovesParagraphsWithImages) {
  using quarn_edit::objects::ObjectKind;
  text_fixture::PageBuilder pb;
  const auto image = pb.b.add_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
      std::string(1, '\x80'));
  auto doc = pb.page({kTwoParagraphs, "q 100 0 0 50 300 300 cm /Im1 Do Q"},
                     "/XObject << /Im1 " + pb.ref(image) + " >>");
  auto listed = quarn_edit::objects::editable_objects(doc, 0);
  ASSERT_TRUE(listed);
  std::optional<quarn_edit::objects::EditableObject> text, picture, other;
  for (const auto& o : *listed) {
    if (o.kind == ObjectKind::Image) picture = o;
    if (o.kind == ObjectKind::Text && o.text == "Moved words") text = o;
    if (o.kind == ObjectKind::Text && o.text == "Stays here") other = o;
  }
  ASSERT_TRUE(text && picture && other);
  // An object is named by its kind and its index together. Both go into one call, so text and
  // image must land the same distance away although they are moved by different operators.
  auto r = quarn_edit::objects::move_objects(
      doc, 0, {{ObjectKind::Text, text->index}, {ObjectKind::Image, picture->index}}, {12, -7});
  ASSERT_TRUE(r) << r.error().message();
  auto relisted = quarn_edit::objects::editable_objects(doc, 0);
  ASSERT_TRUE(relisted);
  // An equal count shows that the move neither split the text into more objects nor lost one.
  ASSERT_EQ(relisted->size(), listed->size());
  for (const auto& o : *relisted) {
    const bool kept = o.kind == ObjectKind::Text && o.text == "Stays here";
    // Picks the earlier state of the same object. The rest of the check is arithmetic: the image's
    // unit square covers (300, 300) to (400, 350) under its cm, so after a move by (12, -7) it
    // covers (312, 293) to (412, 343).
    const auto& was = o.kind == ObjectKind::Image ? *picture : kept ? *other : *text;
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(o.rect[i], was.rect[i] + (kept ? 0 : i % 2 ? -7 : 12), 1e-6) << i << " " << o.type;
  }

  // A refused paragraph refuses the whole group.
  auto clip = pb.page({"BT /F1 12 Tf 7 Tr 72 700 Td (Clip) Tj ET", "q 100 0 0 50 300 300 cm /Im1 Do Q"},
                      "/XObject << /Im1 " + pb.ref(image) + " >>");
  const auto before = saved(clip);
  // The image alone could be moved, but the clipping text in the group cannot. The bytes must stay
  // the same, so the image may not be moved before the text has been accepted.
  auto refused =
      quarn_edit::objects::move_objects(clip, 0, {{ObjectKind::Text, 0}, {ObjectKind::Image, 0}}, {1, 1});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "text used as a clipping path cannot be moved in a group");
  EXPECT_EQ(saved(clip), before);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
