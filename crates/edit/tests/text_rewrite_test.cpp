#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "quarn_cos/writer.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/rewrite_block.hpp"
#include "quarn_edit/text/session.hpp"
#include "quarn_fonts/script.hpp"
#include "quarn_fonts/weft.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/render.hpp"
#include "text_fixture.hpp"
#include "quarn_testkit/command.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace lines = quarn_edit::text::lines;
namespace rewrite = quarn_edit::text::rewrite;
using quarn_cos::document::Document;
using quarn_edit::text::TextLine;
using quarn_edit::text::blocks::BlockStyle;
using quarn_edit::text::session::TextSession;

// A three-row paragraph in Helvetica and, far below it, a one-line one.
constexpr const char* kPage =
    "BT /F1 12 Tf 14 TL 72 700 Td (The quick brown fox) Tj T* (jumps over the lazy) Tj T* (dog today) Tj ET "
    "BT /F1 12 Tf 72 300 Td (Another paragraph) Tj ET";

Document page_doc(const std::string& content = kPage) {
  return text_fixture::doc_with({content});
}

std::vector<TextLine> read_lines(const Document& doc) {
  auto read = lines::text_lines(doc, 0);
  EXPECT_TRUE(read) << (read ? "" : read.error().message());
  return read ? *read : std::vector<TextLine>{};
}

const TextLine* find_line(const std::vector<TextLine>& all, std::string_view text) {
  for (const auto& l : all)
    if (l.text == text) return &l;
  return nullptr;
}

// The page's text, lines joined by single spaces, in reader order.
std::string page_words(const Document& doc) {
  std::string out;
  for (const auto& l : read_lines(doc)) out += (out.empty() ? "" : " ") + l.text;
  return out;
}

std::string content_of(const Document& doc) {
  auto page = lines::page_dict(doc, 0);
  auto streams = lines::content_streams(doc, page->dict);
  std::string out;
  for (const auto& s : *streams) out.append(s.second.begin(), s.second.end()).push_back('\n');
  return out;
}

std::size_t paragraph_of(const Document& doc, std::string_view start) {
  auto blocks = quarn_edit::text::blocks::text_blocks(doc, 0);
  EXPECT_TRUE(blocks);
  for (std::size_t i = 0; blocks && i < blocks->size(); ++i)
    if ((*blocks)[i].text.starts_with(start)) return i;
  ADD_FAILURE() << "no paragraph " << start;
  return 0;
}

std::string run(const std::string& command) { return quarn_testkit::command_output(command + " 2>/dev/null"); }

// Checks the saved file with qpdf and gives pdftotext's reading of it
// (none when the tool is missing).
std::optional<std::string> saved_text(const Document& doc) {
  auto bytes = quarn_cos::writer::write_full(doc, {});
  EXPECT_TRUE(bytes);
  if (!bytes) return std::nullopt;
  quarn_testkit::render::TempDir dir("quarn_rewrite");
  const auto path = dir / "out.pdf";
  quarn_testkit::render::write_file(path, *bytes);
  if (quarn_testkit::render::installed("qpdf")) {
    EXPECT_TRUE(quarn_testkit::render::qpdf_check(path));
  }
  if (!quarn_testkit::render::installed("pdftotext")) return std::nullopt;
  return run("pdftotext -layout '" + path.string() + "' -");
}

TEST(RewriteBlock, OneWordChangedReadsBackAndTheRestStays) {
  Document doc = page_doc();
  const auto before = read_lines(doc);
  const std::size_t p = paragraph_of(doc, "The quick");
  auto r = rewrite::rewrite_block(doc, 0, p, "The quick red fox jumps over the lazy dog today", BlockStyle{});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_FALSE(*r);  // Helvetica shows the text: no substitute font

  const auto after = read_lines(doc);
  EXPECT_EQ(page_words(doc), "The quick red fox jumps over the lazy dog today Another paragraph")
      << content_of(doc);
  const TextLine* other = find_line(after, "Another paragraph");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->rect, find_line(before, "Another paragraph")->rect);
  // The paragraph starts where it did, in its own font.
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front().font_resource, "F1");
  EXPECT_NEAR(after.front().start.x, before.front().start.x, 1e-6);
  EXPECT_NEAR(after.front().start.y, before.front().start.y, 1e-6);

  if (auto text = saved_text(doc)) {
    EXPECT_NE(text->find("red fox"), std::string::npos) << *text;
    EXPECT_EQ(text->find("brown"), std::string::npos) << *text;
    EXPECT_NE(text->find("Another paragraph"), std::string::npos) << *text;
  }
}

// A paragraph rewritten from one run of text is justified only when asked
// for: without an alignment its rows take no offset and are not stretched,
// even where the source rows were set justified; with justify they reach
// its right edge, the last row left as it is.
TEST(RewriteBlock, RowsAreJustifiedOnlyWhenAskedFor) {
  constexpr const char* kJustified =
      "BT /F1 10 Tf 72 700 Td [(lorem) -223.6 (ipsum) -223.6 (dolor) -223.6 (sit) -223.6 (amet) -223.6 "
      "(consetetur)] TJ 0 -12 Td [(sadipscing) -682.25 (elitr) -682.25 (sed) -682.25 (diam) -682.25 (nonumy)] TJ "
      "0 -12 Td [(eirmod) -278 (tempor.)] TJ ET";
  constexpr const char* kRagged =
      "BT /F1 10 Tf 72 700 Td (lorem ipsum dolor sit amet consetetur) Tj 0 -12 Td (sadipscing elitr sed diam "
      "nonumy) Tj 0 -12 Td (eirmod tempor.) Tj ET";
  struct Case {
    const char* content;
    std::uint8_t align;
    bool stretched;
  };
  const Case cases[] = {
      {kJustified, quarn_edit::text::blocks::kNoAlign, false},
      {kJustified, 3, true},
      {kRagged, quarn_edit::text::blocks::kNoAlign, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.content) + " align " + std::to_string(c.align));
    Document doc = page_doc(c.content);
    auto blocks = quarn_edit::text::blocks::text_blocks(doc, 0);
    ASSERT_TRUE(blocks && blocks->size() == 1);
    ASSERT_EQ(blocks->front().rows.size(), 3u);
    const double right = blocks->front().rect[2];
    std::string text = blocks->front().text;
    text.replace(text.find("dolor"), 5, "dalor");
    BlockStyle style;
    style.align = c.align;
    auto r = rewrite::rewrite_block(doc, 0, 0, text, style);
    ASSERT_TRUE(r) << r.error().message();
    const auto after = read_lines(doc);
    ASSERT_EQ(after.size(), 3u) << content_of(doc);
    if (c.stretched) {
      EXPECT_NEAR(after[0].rect[2], right, 0.05) << after[0].text << "\n" << content_of(doc);
      EXPECT_NEAR(after[1].rect[2], right, 0.05) << after[1].text;
    } else {
      std::istringstream ops(content_of(doc));
      for (std::string op; std::getline(ops, op);)
        if (op.ends_with(" Tw")) EXPECT_EQ(op, "0 Tw") << "no row is stretched\n" << content_of(doc);
    }
    EXPECT_LT(after[2].rect[2], right - 10) << "the last row is not stretched";
  }
}

// A paragraph whose first line is indented: every new row starts at the
// indent, so the rows must wrap short of the paragraph's right edge rather
// than run past it over whatever stands beside the paragraph.
TEST(RewriteBlock, IndentedFirstLineKeepsTheRowsInsideTheParagraph) {
  Document doc = page_doc(
      "BT /F1 12 Tf 14 TL 84 700 Td (The quick brown fox jumps) Tj -12 -14 Td (over the lazy dog and it runs) Tj "
      "T* (far away from here today) Tj ET");
  const std::size_t p = paragraph_of(doc, "The quick");
  auto blocks = quarn_edit::text::blocks::text_blocks(doc, 0);
  ASSERT_TRUE(blocks);
  ASSERT_EQ((*blocks)[p].lines.size(), 3u);
  const double right = (*blocks)[p].rect[2];
  auto r = rewrite::rewrite_block(doc, 0, p, "The quick brown fox jumps over the lazy dog and runs far away from here",
                                  BlockStyle{});
  ASSERT_TRUE(r) << r.error().message();
  for (const auto& l : read_lines(doc)) EXPECT_LE(l.rect[2], right + 0.5) << l.text << "\n" << content_of(doc);
}

TEST(RewriteBlock, TextSharingTheTextObjectStaysWhereItWas) {
  // Two paragraphs in one text object: rewriting either keeps the other's
  // place; rewriting the second closes the text object before the new
  // paragraph and reopens it with the line matrix after it.
  const std::string content =
      "BT /F1 12 Tf 72 700 Td (Header line) Tj 0 -200 Td (Body text here) Tj 0 -14 Td "
      "(and more) Tj ET";
  for (const std::string_view target : {"Header", "Body"}) {
    Document doc = page_doc(content);
    const auto before = read_lines(doc);
    const std::size_t p = paragraph_of(doc, target);
    const std::string replacement = target == "Header" ? "Header words" : "Body words";
    auto r = rewrite::rewrite_block(doc, 0, p, replacement, BlockStyle{});
    ASSERT_TRUE(r) << r.error().message();
    const auto after = read_lines(doc);
    for (const auto& old : before) {
      if (old.text.starts_with(target) || (target == "Body" && old.text == "and more")) continue;
      const TextLine* kept = find_line(after, old.text);
      ASSERT_TRUE(kept) << old.text << "\n" << content_of(doc);
      EXPECT_NEAR(kept->start.x, old.start.x, 1e-6) << old.text;
      EXPECT_NEAR(kept->start.y, old.start.y, 1e-6) << old.text;
    }
    const TextLine* laid = find_line(after, replacement);
    ASSERT_TRUE(laid) << content_of(doc);
    const TextLine* was = find_line(before, target == "Header" ? "Header line" : "Body text here");
    EXPECT_NEAR(laid->start.x, was->start.x, 1e-6);
    EXPECT_NEAR(laid->start.y, was->start.y, 1e-6);
    if (target == "Body") {
      std::string flat = content_of(doc);
      std::replace(flat.begin(), flat.end(), '\n', ' ');
      // The anchor is the paragraph's last line: the new unit goes at its show.
      EXPECT_NE(flat.find("0 -14 Td ET q BT"), std::string::npos) << flat;
      EXPECT_NE(flat.find("Q /F1 12 Tf 0 Tc 0 Tw 100 Tz 0 TL 0 Ts BT 1 0 0 1 72 486 Tm"), std::string::npos)
          << flat;
    }
  }
}

TEST(RewriteBlock, TextOutsideTheStandardFontsIsDrawnWithFallbackGlyphs) {
  Document doc = page_doc();
  const std::size_t p = paragraph_of(doc, "Another");
  auto r = rewrite::rewrite_block(doc, 0, p, "Another \xC4\x80 paragraph", BlockStyle{});  // U+0100
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_TRUE(*r);
  // A Japanese face of the optional font collection that has the letter
  // comes before Inter.
  const auto* japanese = quarn_fonts::weft::document_japanese_font();
  if (japanese && quarn_fonts::script::glyph_in_face(japanese->program, U'\u0100')) {
    EXPECT_EQ(**r, std::string(japanese->family) + " Type3");
    EXPECT_NE(content_of(doc).find("/TQJp"), std::string::npos);
  } else {
    EXPECT_EQ(**r, "Inter Type3");
    EXPECT_NE(content_of(doc).find("/TQLat"), std::string::npos);
  }
  if (auto text = saved_text(doc)) {
    EXPECT_NE(text->find("Another \xC4\x80 paragraph"), std::string::npos) << *text;
  }
}

// Japanese takes its glyphs from the Japanese face of the optional font
// collection; a build without one refuses the text and changes nothing.
TEST(RewriteBlock, JapaneseTextNeedsTheBuiltInJapaneseFace) {
  Document doc = page_doc();
  const std::size_t p = paragraph_of(doc, "Another");
  const auto state = doc.read_state();
  const std::string text = "Another \xE6\x97\xA5\xE6\x9C\xAC paragraph";  // U+65E5 U+672C
  auto r = rewrite::rewrite_block(doc, 0, p, text, BlockStyle{});
  const auto* face = quarn_fonts::weft::document_japanese_font();
  if (face == nullptr) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "this text needs QUARN's Japanese fallback font, which this build doesn't include (official releases "
              "do; to build it in, set WEFT_FONTS_DIR to a weft-fonts checkout)");
    EXPECT_TRUE(state.matches(doc));
    return;
  }
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_TRUE(*r);
  EXPECT_EQ(**r, std::string(face->family) + " Type3");
  EXPECT_NE(content_of(doc).find("/TQJp"), std::string::npos);
  EXPECT_EQ(page_words(doc), "The quick brown fox jumps over the lazy dog today " + text);
}

TEST(RewriteBlock, RefusalsLeaveTheDocumentUnchanged) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::size_t block;
    BlockStyle style;
    std::string message;
  };
  BlockStyle aligned_rows;
  aligned_rows.aligns = {1};
  BlockStyle far_move;
  far_move.offset = std::pair{nan, 0.0};
  BlockStyle bad_width;
  bad_width.width = nan;
  BlockStyle bad_size;
  bad_size.size = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {2, BlockStyle{}, "page 1 has no paragraph 3"},
      {0, aligned_rows,
       "selected-row alignment of existing paragraphs is not supported until it can be preserved across "
       "editing "
       "sessions"},
      {0, far_move, "the paragraph can't be moved that far"},
      {0, bad_width, "the paragraph's width must be a number"},
      {0, bad_size, "the paragraph's size, spacing and scaling must be numbers"},
  };
  for (const auto& c : cases) {
    Document doc = page_doc();
    const auto state = doc.read_state();
    auto r = rewrite::rewrite_block(doc, 0, c.block, "new words", c.style);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_TRUE(state.matches(doc)) << c.message;
  }
}

// Invisible text under a picture drawn after it (a scan's text layer): the
// rewritten paragraph is drawn on top, over a cover, as a unit of its own.
TEST(RewriteBlock, InvisibleTextUnderLaterPaintGoesOnTop) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  const auto image = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
      std::string(1, '\x80'));
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  b.add_page("BT 3 Tr /F1 12 Tf 72 700 Td (Scanned words) Tj ET q 300 0 0 100 50 650 cm /Im1 Do Q");
  Document doc = text_fixture::open(b.build());

  Document refused = doc;
  const auto state = refused.read_state();
  auto r = rewrite::rewrite_block(refused, 0, 0, "Scanned text", BlockStyle{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "the cover colour must be RGB values from 0 to 1");
  EXPECT_TRUE(state.matches(refused));

  BlockStyle covered;
  covered.extra = std::array{1.0, 1.0, 1.0};
  auto done = rewrite::rewrite_block(doc, 0, 0, "Scanned text", covered);
  ASSERT_TRUE(done) << done.error().message();
  auto page = lines::page_dict(doc, 0);
  ASSERT_TRUE(page);
  auto items = quarn_edit::place::contents(doc, page->id);
  ASSERT_TRUE(items);
  ASSERT_FALSE(items->empty());
  EXPECT_EQ(quarn_edit::place::stream_tag(doc, items->back()), std::optional<std::string>("Edited"));
  const auto after = read_lines(doc);
  const TextLine* laid = find_line(after, "Scanned text");
  ASSERT_TRUE(laid) << content_of(doc);
  EXPECT_EQ(laid->state.render_mode, 0);
  EXPECT_EQ(find_line(after, "Scanned words"), nullptr);
  if (auto text = saved_text(doc)) {
    EXPECT_NE(text->find("Scanned text"), std::string::npos) << *text;
  }
}

// Two fonts on one row make the paragraph mixed: the driver hands it to the
// styled rewrite, which keeps each run's font.
TEST(RewriteBlock, MixedStyleParagraphsTakeTheStyledRewrite) {
  Document doc = page_doc("BT /F1 12 Tf 72 700 Td (Plain and) Tj /F2 12 Tf ( bold words) Tj ET");
  auto r = rewrite::rewrite_block(doc, 0, 0, "Plain and bold text", BlockStyle{});
  ASSERT_TRUE(r) << r.error().message();
  auto blocks = quarn_edit::text::blocks::text_blocks(doc, 0);
  ASSERT_TRUE(blocks);
  ASSERT_EQ(blocks->size(), 1u);
  EXPECT_EQ(blocks->front().text, "Plain and bold text") << content_of(doc);
  const auto after = read_lines(doc);
  ASSERT_GE(after.size(), 2u) << content_of(doc);
  EXPECT_EQ(after.front().font_resource, "F1");
  EXPECT_EQ(after.back().font_resource, "F2");
  // Justifying such a paragraph is refused before anything changes.
  Document again = page_doc("BT /F1 12 Tf 72 700 Td (Plain and) Tj /F2 12 Tf ( bold words) Tj ET");
  const auto state = again.read_state();
  BlockStyle justify;
  justify.align = 3;
  auto refused = rewrite::rewrite_block(again, 0, 0, "Plain and bold text", justify);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "justification of mixed-style existing paragraphs is not supported");
  EXPECT_TRUE(state.matches(again));
}

// An alignment lines the rows up within the paragraph's own box: right puts
// every row's end at the box's right edge, centre every row's middle on the
// box's, left every start at its left edge; the box stays where it is, so
// changing the alignment back and forth always comes back to where it began.
// Both the plain paragraph and one mixing two fonts (the styled rewrite).
TEST(RewriteBlock, AlignmentStaysInTheParagraphsOwnBox) {
  constexpr std::uint8_t kLeft = 0, kCentre = 1, kRight = 2;
  struct Row {
    double x0, x1, y;
  };
  // The paragraph's rows as the page reads them: the lines of one baseline
  // taken together.
  auto rows_of = [](const Document& doc) {
    std::vector<Row> rows;
    for (const auto& l : read_lines(doc)) {
      if (l.text == "Another paragraph") continue;
      auto same = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return std::fabs(r.y - l.rect[1]) < 0.5; });
      if (same == rows.end())
        rows.push_back({l.rect[0], l.rect[2], l.rect[1]});
      else
        *same = {std::min(same->x0, l.rect[0]), std::max(same->x1, l.rect[2]), same->y};
    }
    return rows;
  };
  const std::string mixed =
      "BT /F1 12 Tf 14 TL 72 700 Td (The quick) Tj /F2 12 Tf ( brown fox) Tj /F1 12 Tf T* (jumps over the lazy) Tj "
      "T* (dog today) Tj ET BT /F1 12 Tf 72 300 Td (Another paragraph) Tj ET";
  const std::vector<std::vector<std::uint8_t>> turns = {
      {kRight, kLeft}, {kLeft, kRight, kLeft}, {kCentre, kRight, kLeft}, {kRight, kRight, kCentre, kCentre, kLeft}};
  for (const std::string& content : {std::string(kPage), mixed})
    for (const auto& turn : turns) {
      SCOPED_TRACE(content.substr(0, 60) + " turns " + std::to_string(turn.size()));
      Document doc = page_doc(content);
      const std::vector<Row> start = rows_of(doc);
      ASSERT_EQ(start.size(), 3u);
      double left = start[0].x0, right = start[0].x1;
      for (const Row& r : start) left = std::min(left, r.x0), right = std::max(right, r.x1);
      for (const std::uint8_t align : turn) {
        const std::size_t p = paragraph_of(doc, "The quick");
        auto blocks = quarn_edit::text::blocks::text_blocks(doc, 0);
        ASSERT_TRUE(blocks);
        BlockStyle style;
        style.align = align;
        auto r = rewrite::rewrite_block(doc, 0, p, (*blocks)[p].editor_text, style);
        ASSERT_TRUE(r) << r.error().message();
        const std::vector<Row> now = rows_of(doc);
        ASSERT_EQ(now.size(), start.size()) << "the rows stay as they were wrapped\n" << content_of(doc);
        for (std::size_t i = 0; i < now.size(); ++i) {
          SCOPED_TRACE("alignment " + std::to_string(align) + ", row " + std::to_string(i));
          const double width = start[i].x1 - start[i].x0;
          EXPECT_NEAR(now[i].y, start[i].y, 0.01);
          EXPECT_NEAR(now[i].x1 - now[i].x0, width, 1.0);
          if (align == kLeft) EXPECT_NEAR(now[i].x0, left, 1.0);
          if (align == kRight) EXPECT_NEAR(now[i].x1, right, 1.0);
          if (align == kCentre) EXPECT_NEAR((now[i].x0 + now[i].x1) / 2, (left + right) / 2, 1.0);
        }
      }
    }
}

TEST(TextSession, CommitAfterAnotherEditIsRefused) {
  Document doc = page_doc();
  auto session = TextSession::open(doc, 0, 0);
  ASSERT_TRUE(session) << session.error().message();
  doc.add(quarn_cos::object::Object(1));
  const auto state = doc.read_state();
  auto r = session->commit_with_limit(doc, "Other words", BlockStyle{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "the paragraph changed while it was being edited");
  EXPECT_TRUE(state.matches(doc));
}

TEST(TextSession, OpeningPastTheLastParagraphCountsFromOne) {
  Document doc = page_doc();
  auto blocks = quarn_edit::text::blocks::text_blocks(doc, 0);
  ASSERT_TRUE(blocks);
  auto r = TextSession::open(doc, 0, blocks->size());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "page 1 has no paragraph " + std::to_string(blocks->size() + 1));
  auto missing = TextSession::open(doc, 4, 0);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "page 5 does not exist");
}

TEST(TextSession, LayoutMeasuresOnACopy) {
  Document doc = page_doc();
  const auto state = doc.read_state();
  auto session = TextSession::open(doc, 0, paragraph_of(doc, "The quick"));
  ASSERT_TRUE(session);
  const auto read = session->block().rect;

  auto same = session->layout(session->block().editor_text, BlockStyle{});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->laid_bounds, std::optional(read));
  EXPECT_EQ(same->read_bounds, read);
  EXPECT_FALSE(same->outgrows);

  // Twice the words need more rows: the paragraph grows downwards.
  auto longer = session->layout(
      "The quick brown fox jumps over the lazy dog today and then the quick brown fox jumps over the lazy "
      "dog again",
      BlockStyle{});
  ASSERT_TRUE(longer) << longer.error().message();
  ASSERT_TRUE(longer->laid_bounds);
  EXPECT_LT((*longer->laid_bounds)[1], read[1] - 0.5);
  EXPECT_TRUE(longer->outgrows);

  auto shorter = session->layout("The fox", BlockStyle{});
  ASSERT_TRUE(shorter);
  ASSERT_TRUE(shorter->laid_bounds);
  EXPECT_FALSE(shorter->outgrows);

  auto nothing = session->layout("", BlockStyle{});
  ASSERT_TRUE(nothing) << nothing.error().message();
  EXPECT_EQ(nothing->laid_bounds, std::nullopt);
  EXPECT_FALSE(nothing->outgrows);
  EXPECT_TRUE(state.matches(doc));

  // The session can still commit: nothing changed the document.
  auto committed = session->commit_with_limit(doc, "The fox", BlockStyle{});
  ASSERT_TRUE(committed) << committed.error().message();
  EXPECT_EQ(page_words(doc), "The fox Another paragraph");
}

TEST(ReplaceLine, NewTextStandsWhereTheLineWas) {
  Document doc = page_doc();
  const auto before = read_lines(doc);
  ASSERT_GE(before.size(), 4u);
  auto r = rewrite::replace_line(doc, 0, 1, "jumps over the busy");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_FALSE(*r);
  const auto after = read_lines(doc);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].text, i == 1 ? "jumps over the busy" : before[i].text);
    EXPECT_NEAR(after[i].start.x, before[i].start.x, 1e-6) << i;
    EXPECT_NEAR(after[i].start.y, before[i].start.y, 1e-6) << i;
  }
  if (auto text = saved_text(doc)) {
    EXPECT_NE(text->find("busy"), std::string::npos) << *text;
  }
}

TEST(ReplaceLine, ShowOperatorsThatMoveKeepTheirMove) {
  // The second line is shown with the quote operators, which move to the
  // next line (and set spacing) before showing: the replacement keeps that.
  struct Case {
    std::string show;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {"(second) '", "T*"},
      {"2 0.5 (second) \"", "2 Tw 0.5 Tc T*"},
  };
  for (const auto& c : cases) {
    Document doc = page_doc("BT /F1 12 Tf 14 TL 72 700 Td (first) Tj " + c.show + " (third) ' ET");
    const auto before = read_lines(doc);
    ASSERT_EQ(before.size(), 3u) << c.show;
    auto r = rewrite::replace_line(doc, 0, 1, "changed");
    ASSERT_TRUE(r) << r.error().message();
    const auto after = read_lines(doc);
    ASSERT_EQ(after.size(), 3u) << content_of(doc);
    EXPECT_EQ(after[1].text, "changed");
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(after[i].start.y, before[i].start.y, 1e-6) << c.show << i;
    std::string content = content_of(doc);
    std::replace(content.begin(), content.end(), '\n', ' ');
    EXPECT_NE(content.find(c.kept + " (changed) Tj"), std::string::npos) << content;
  }
}

TEST(ReplaceLine, CharactersTheFontLacksGoToTheFamilysStandardFont) {
  // The line's font is a simple font whose encoding holds only ASCII; "é"
  // is drawn in the standard font and the line's own font comes back.
  quarn_testkit::PdfBuilder b;
  b.add_resources_entry(
      "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding << /Type /Encoding "
      "/Differences [ 233 /space ] >> >> >>");
  b.add_page("BT /F1 12 Tf 72 700 Td (Cafe) Tj ET");
  Document doc = text_fixture::open(b.build());
  auto r = rewrite::replace_line(doc, 0, 0, "Caf\xC3\xA9");
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_TRUE(*r);
  EXPECT_EQ(**r, "Times-Bold");
  const std::string content = content_of(doc);
  EXPECT_NE(content.find("/TQEdTimesBold 12 Tf"), std::string::npos) << content;
  EXPECT_NE(content.find("/F1 12 Tf"), std::string::npos) << content;
  if (auto text = saved_text(doc)) {
    EXPECT_NE(text->find("Caf\xC3\xA9"), std::string::npos) << *text;
  }
}

TEST(ReplaceLine, LinePastTheLastIsRefused) {
  Document doc = page_doc();
  const auto count = read_lines(doc).size();
  auto r = rewrite::replace_line(doc, 0, count, "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "page 1 has no line " + std::to_string(count + 1));
}

// A real file whose paragraph is set in an embedded TrueType subset: a word
// made of letters the subset holds stays in that font.
TEST(RewriteCorpus, EmbeddedSubsetKeepsItsFont) {
  const auto path = quarn_testkit::corpus_dir() /
                    "002-trivial-libre-office-writer/"
                    "002-trivial-libre-office-writer.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus not present";
  Document doc = text_fixture::open(quarn_testkit::read_file(path));
  const auto before = read_lines(doc);
  ASSERT_FALSE(before.empty());
  std::string changed = before[0].text;
  const auto at = changed.find("ipsum");
  ASSERT_NE(at, std::string::npos) << changed;
  changed.replace(at, 5, "dolor");

  Document line_doc = doc;
  auto r = rewrite::replace_line(line_doc, 0, 0, changed);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_FALSE(*r);
  const auto after = read_lines(line_doc);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[0].text, changed);
  EXPECT_EQ(after[0].font_resource, before[0].font_resource);
  for (std::size_t i = 1; i < after.size(); ++i) EXPECT_EQ(after[i].text, before[i].text) << i;
  if (auto text = saved_text(line_doc)) {
    EXPECT_NE(text->find("Lorem dolor dolor"), std::string::npos) << *text;
  }

  auto blocks = quarn_edit::text::blocks::text_blocks(doc, 0);
  ASSERT_TRUE(blocks);
  ASSERT_FALSE(blocks->empty());
  std::string flow = (*blocks)[0].flow_text;
  flow.replace(flow.find("ipsum"), 5, "dolor");
  {
    // With its line breaks the text takes the mixed-style rewrite, which
    // keeps the rows it does not touch.
    Document copy = doc;
    auto styled = rewrite::rewrite_block(copy, 0, 0, flow, BlockStyle{});
    ASSERT_TRUE(styled) << styled.error().message();
    if (auto text = saved_text(copy)) {
      EXPECT_NE(text->find("Lorem dolor dolor"), std::string::npos) << *text;
      EXPECT_NE(text->find("takimata sanctus est Lorem"), std::string::npos) << *text;
    }
  }
  // As one flowing paragraph it takes the simple path and is wrapped again.
  std::string one;
  for (char c : flow)
    if (c != '\n')
      one.push_back(c);
    else if (one.empty() || one.back() != ' ')
      one.push_back(' ');
  auto rewritten = rewrite::rewrite_block(doc, 0, 0, one, BlockStyle{});
  ASSERT_TRUE(rewritten) << rewritten.error().message();
  EXPECT_FALSE(*rewritten);
  if (auto text = saved_text(doc)) {
    EXPECT_NE(text->find("Lorem dolor dolor"), std::string::npos) << *text;
    EXPECT_NE(text->find("takimata sanctus est Lorem"), std::string::npos) << *text;
  }
}

// A tab or no-break space is shown as a space whether the text takes the
// single-style path or, with a line feed, the styled one.
TEST(RewriteBlock, TabsAndNoBreakSpacesShowAsSpacesOnEitherPath) {
  for (const std::string text : {"x\ty z", "x\ty\nz", "x\xC2\xA0y\nz"}) {
    SCOPED_TRACE(text);
    Document doc = page_doc("BT /F1 12 Tf 72 700 Td (Covered paragraph text) Tj ET");
    auto r = rewrite::rewrite_block(doc, 0, 0, text, BlockStyle{});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(page_words(doc), "x y z") << content_of(doc);
  }
}

TEST(RewriteHelpers, ParagraphTextNormalisesBreaksAndSpaces) {
  EXPECT_EQ(rewrite::paragraph_text("a\r\nb\rc\nd"), "a\nb\nc\nd");
  EXPECT_EQ(rewrite::paragraph_text("a\tb\vc\fd\xC2\xA0"
                                    "e"),
            "a b c d e");
  EXPECT_EQ(rewrite::paragraph_text("\xE3\x80\x80"
                                    "x"),
            "\xE3\x80\x80"
            "x");  // U+3000 stays
}

TEST(RewriteHelpers, ShowsBeforeParagraphCountsOnlyShowsThatStay) {
  const auto ops = text_fixture::ops_of("BT (a) Tj (b) ' 1 2 (c) \" [(d)] TJ 0 0 Td ET");
  // Indices: 0 BT, 1 Tj, 2 ', 3 ", 4 TJ, 5 Td, 6 ET.
  EXPECT_TRUE(rewrite::shows_before_paragraph(ops, 0, 2, {}));
  EXPECT_FALSE(rewrite::shows_before_paragraph(ops, 0, 2, {1}));
  EXPECT_TRUE(rewrite::shows_before_paragraph(ops, 0, 5, {1, 2, 3}));
  EXPECT_FALSE(rewrite::shows_before_paragraph(ops, 5, 7, {}));
  EXPECT_FALSE(rewrite::shows_before_paragraph(ops, 3, 3, {}));
  EXPECT_FALSE(rewrite::shows_before_paragraph(ops, 0, 8, {}));
}

TEST(RewriteHelpers, FontSizeBeforeTakesTheNearestTf) {
  const auto ops = text_fixture::ops_of("/F1 12 Tf (a) Tj /F1 9.87654 Tf (b) Tj /F1 /X Tf (c) Tj");
  EXPECT_EQ(rewrite::font_size_before(ops, ops.size(), 0), std::nullopt);
  EXPECT_EQ(rewrite::font_size_before(ops, ops.size(), 1), std::optional(12.0));
  EXPECT_EQ(rewrite::font_size_before(ops, ops.size(), 3), std::optional(9.87654));
  EXPECT_EQ(rewrite::font_size_before(ops, ops.size(), 5), std::nullopt);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
