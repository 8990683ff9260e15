/*
 * Tests the path from a source file to text pages: deciding what kind of file it is, decoding its
 * bytes to UTF-8, and laying the text out as PDF pages. Layout is checked by reading each page's
 * content stream back and searching for the exact drawing operators, so a change in number
 * formatting or operator order shows up here. A last group builds pages from ready-made content
 * instead of text.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "quarn_cos/holding.hpp"
#include "quarn_create/pages.hpp"
#include "quarn_create/source.hpp"
#include "quarn_create/text.hpp"
#include "quarn_fonts/win_ansi.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using namespace quarn_cos::object;
using quarn_cos::held::dict_of;
using quarn_create::SourceKind;

// A plain literal passed here ends at its first zero byte, so the tables spell out data containing
// zeros as lists.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The decoded content of every page, in order.
std::vector<std::string> contents(const Document& doc) {
  std::vector<std::string> out;
  auto pages = quarn_create::Pages::of(doc);
  for (const auto& kid : pages->kids) {
    const auto page = dict_of(doc.get(*kid.as_ref()));
    auto ref = page->reference("Contents");
    // A page with nothing drawn adds an empty string, so that positions in the result still match
    // page numbers.
    if (!ref) {
      out.emplace_back();
      continue;
    }
    auto data = doc.get(*ref)->as_stream()->decoded();
    out.emplace_back(data->begin(), data->end());
  }
  return out;
}

std::size_t lines_on(const std::string& content) {
  // Every drawn line ends with the same show-and-advance operators, so counting them counts the
  // lines, empty ones included. Moving on by one after a match keeps the search from finding it
  // again.
  std::size_t n = 0, at = 0;
  while ((at = content.find(" Tj T*\n", at)) != std::string::npos) ++n, ++at;
  return n;
}

TEST(SourceKind, ClassifiesBySignatureThenName) {
  // A PDF mark is accepted at offset 1000 but not at 1020, where its five bytes would end at 1025.
  // The second file is then classified by its .txt name.
  std::string junk(1000, 'x');
  std::string late(1020, 'x');
  // "BM" alone does not make a bitmap. Byte 14, where the info header size starts, must also fit:
  // 40 is accepted and 64 is not. That also keeps a note beginning with "BM is" a text file.
  std::vector<std::uint8_t> bmp64 = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0, 0, 0};
  std::vector<std::uint8_t> bmp40 = bmp64;
  bmp40[14] = 40;
  struct Case {
    std::string name;
    std::vector<std::uint8_t> data;
    std::optional<SourceKind> kind;
  } cases[] = {
      {"NOTES.TXT", bytes("\x01\x02 whatever"), SourceKind::Text},
      {"a.Text", bytes("x"), SourceKind::Text},
      {"notes.md", bytes("\x01\x02 whatever"), std::nullopt},
      {"x.bin", bytes(junk + "%PDF-1.7"), SourceKind::Pdf},
      {"x.txt", bytes(late + "%PDF-1.7"), SourceKind::Text},
      {"photo.txt", bytes("\xFF\xD8\xFF\xE0"), SourceKind::Image},
      {"x", bytes("GIF89a......"), SourceKind::Image},
      {"x", bmp40, SourceKind::Image},
      {"x", bmp64, std::nullopt},
      {"bm.txt", bytes("BM is where the notes begin"), SourceKind::Text},
      {"x", bytes("%PDF"), std::nullopt},
  };
  // A signature beats the name, so JPEG bytes in photo.txt are an image. The name is compared
  // without regard to case and decides only when no signature matches.
  for (const auto& c : cases) EXPECT_EQ(quarn_create::source_kind(c.name, c.data), c.kind) << c.name;
}

// A byte order mark settles the encoding, and an invalid byte after it becomes U+FFFD. Without a
// mark, valid UTF-8 is kept, and other input is read through a code page picked from its content:
// FD between plain letters becomes a dotless i, but next to E1 it becomes y with an acute accent.
TEST(DecodeText, ByteOrderMarksValidUtf8AndCodePages) {
  struct Case {
    std::vector<std::uint8_t> in;
    // Some expected strings are split in two because a hex escape takes in every hex digit after
    // it, and a following B or b would become part of the number.
    std::string out;
  } cases[] = {
      {{0xEF, 0xBB, 0xBF, 'h', 'i', 0xFF}, "hi\xEF\xBF\xBD"},
      {{0xFF, 0xFE, 'h', 0, 0x1F, 0x04}, "h\xD0\x9F"},
      {{0xFE, 0xFF, 0, 'h', 0xD8, 0x3D, 0xDE, 0x00}, "h\xF0\x9F\x98\x80"},
      {{'c', 'a', 'f', 0xC3, 0xA9}, "caf\xC3\xA9"},
      {{0x41, 0xE9, 0x42}, "A\xC3\xA9" "B"},
      {{0x80, 0x93}, "\xE2\x82\xAC\xE2\x80\x9C"},
      {{'a', 0xFD, 'b'}, "a\xC4\xB1" "b"},
      {{0xFD, 0xE1}, "\xC3\xBD\xC3\xA1"},
  };
  for (const auto& c : cases) EXPECT_EQ(quarn_create::decode_text(c.in), c.out);
}

TEST(FromText, LettersPageAtFortySevenLines) {
  std::string text;
  for (int i = 1; i <= 48; ++i) text += "line " + std::to_string(i) + "\n";
  // Dropping the last line break leaves exactly 48 lines, with no empty one after them.
  text.pop_back();
  auto doc = quarn_create::from_text("Notes", text, 612, 792, 11);
  ASSERT_TRUE(doc);
  auto pages = contents(*doc);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(lines_on(pages[0]), 47u);
  EXPECT_EQ(lines_on(pages[1]), 1u);
  // Each page must set the font, the line step and the start position again. The first baseline is
  // 792 - 72 - 11 = 709.
  for (const auto& p : pages) EXPECT_EQ(p.substr(0, p.find('\n') + 1), "BT /F1 11 Tf 13.750 TL 72 709.000 Td\n");
  EXPECT_NE(pages[1].find("(line 48) Tj T*\nET\n"), std::string::npos);

  const auto info = dict_of(doc->get(*doc->trailer.reference("Info")));
  EXPECT_EQ(info->get("Title")->as_string()->bytes, "Notes");
  auto tree = quarn_create::Pages::of(*doc);
  const auto page = dict_of(doc->get(*tree->kids[0].as_ref()));
  auto font = page->get("Resources")->as_dict()->get("Font")->as_dict()->reference("F1");
  ASSERT_TRUE(font);
  EXPECT_EQ(doc->get(*font)->as_dict()->name("BaseFont"), "Helvetica");
  EXPECT_EQ(doc->get(*font)->as_dict()->name("Encoding"), "WinAnsiEncoding");
}

TEST(FromText, FontSizeIsClampedOrDefaulted) {
  // Zero, negative and NaN sizes fall back to 11, while real sizes are held between 4 and 72. A
  // size of 12.5 is kept, with a line step of 15.625.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double size;
    std::string head;
  } cases[] = {{0, "BT /F1 11 Tf"}, {-5, "BT /F1 11 Tf"}, {nan, "BT /F1 11 Tf"}, {2, "BT /F1 4 Tf"},
               {100, "BT /F1 72 Tf"}, {12.5, "BT /F1 12.5 Tf 15.625 TL"}};
  for (const auto& c : cases) {
    auto doc = quarn_create::from_text("t", "x", 612, 792, c.size);
    ASSERT_TRUE(doc);
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(contents(*doc)[0].rfind(c.head, 0), 0u) << c.size;
  }
}

TEST(FromText, FormFeedsTabsAndEmptyText) {
  // A form feed starts a new page even at the very end, leaving a page with one empty line. Empty
  // text still makes one page with one line, and a CR LF pair counts as one break.
  struct Case {
    std::string text;
    std::vector<std::size_t> lines;
  } cases[] = {{"a\fb", {1, 1}}, {"a\f", {1, 1}}, {"", {1}}, {"a\r\nb", {2}}};
  for (const auto& c : cases) {
    auto doc = quarn_create::from_text("t", c.text, 612, 792, 11);
    ASSERT_TRUE(doc);
    auto pages = contents(*doc);
    ASSERT_EQ(pages.size(), c.lines.size()) << c.text;
    for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(lines_on(pages[i]), c.lines[i]);
  }
  // The tab is written as four spaces.
  auto tabbed = quarn_create::from_text("t", "a\tb", 612, 792, 11);
  EXPECT_NE(contents(*tabbed)[0].find("(a    b) Tj"), std::string::npos);
  std::string wide;
  // 200 characters without a line break are too wide for the page, so the text must wrap onto
  // further lines.
  for (int i = 0; i < 40; ++i) wide += "word ";
  auto wrapped = quarn_create::from_text("t", wide, 612, 792, 11);
  EXPECT_GT(lines_on(contents(*wrapped)[0]), 1u);
}

TEST(FromText, RefusesUndrawableCharactersNamingTheLine) {
  // The Cyrillic word stands on the second line. The error must give the first character that
  // can't be drawn and its line, counted from 1.
  auto doc = quarn_create::from_text("t", "hello\n\xD0\x9F\xD1\x80\xD0\xB8", 612, 792, 11);
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().message(), quarn_fonts::undrawable_message(0x41F, "the text (line 2)"));
  EXPECT_NE(doc.error().message().find("U+041F"), std::string::npos);
}

TEST(FromTextEscaped, WritesCodePointsAfterANote) {
  auto doc = quarn_create::from_text_escaped("t", "hello\n\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 612, 792, 11);
  ASSERT_TRUE(doc);
  // The second value counts the replaced characters, one for each of the six Cyrillic letters.
  EXPECT_EQ(doc->second, 6u);
  std::string page = contents(doc->first)[0];
  // The note comes first, then an empty line, then the text, so the explanation precedes the
  // codes.
  EXPECT_NE(page.find("Td\n(Characters Helvetica can't draw are written as [U+XXXX] code points.) Tj T*\n"
                      "() Tj T*\n(hello) Tj T*\n([U+041F][U+0440][U+0438][U+0432][U+0435][U+0442]) Tj T*\nET\n"),
            std::string::npos)
      << page;
  // The accented letter exists in the font's encoding, so nothing is replaced, the count is 0 and
  // no note is added.
  auto plain = quarn_create::from_text_escaped("t", "caf\xC3\xA9", 612, 792, 11);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->second, 0u);
  EXPECT_EQ(lines_on(contents(plain->first)[0]), 1u);
}

TEST(FromContents, ChecksEveryPageBeforeBuilding) {
  // This page has a valid size and no content, so it must be written without a Contents entry. No
  // title is given either, so the document has no Info.
  quarn_create::PageContent good{Dict(), 100, 100, {}};
  quarn_create::PageContent drawn{Dict(), 200, 300, bytes("0 0 m\n")};
  auto doc = quarn_create::from_contents({good, drawn});
  ASSERT_TRUE(doc);
  auto tree = quarn_create::Pages::of(*doc);
  ASSERT_EQ(tree->kids.size(), 2u);
  EXPECT_FALSE(doc->get(*tree->kids[0].as_ref())->as_dict()->contains("Contents"));
  EXPECT_EQ(contents(*doc)[1], "0 0 m\n");
  EXPECT_FALSE(doc->trailer.contains("Info"));

  // The narrow page comes after a good one, and the whole call must still fail. Zero pages and
  // 10001 pages are both refused with the page count message.
  quarn_create::PageContent thin{Dict(), 2, 800, {}};
  EXPECT_EQ(quarn_create::from_contents({good, thin}).error().message(), "invalid page size");
  EXPECT_EQ(quarn_create::from_contents({}).error().message(), "invalid page count");
  EXPECT_EQ(quarn_create::from_contents(std::vector<quarn_create::PageContent>(10001, good)).error().message(),
            "invalid page count");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
