/*
 * Runs the edits for added text boxes and pictures through a Session and checks the resulting
 * document three ways: by listing its added items, by comparing its bytes before and after, and by
 * rendering it with command line tools. Pictures are built in memory by a small PNG writer, and
 * with_items makes the two-page base that the table tests open afresh for each case. A successful
 * edit is checked on the live document, again after saving and reopening, and then undone. A
 * refused edit has to leave the bytes and the undo history alone.
 */
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_edit/added/store.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_fonts/script.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using quarn_cos::document::Document;
using quarn_edit::added::types::Added;
using quarn_edit::added::types::AddedImage;
using quarn_edit::added::types::AddedText;
using session::Session;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Appends v with its high byte first, the order PNG uses for lengths, sizes and checksums. For
// example, 612 (0x264) becomes 00 00 02 64.
void be32(Bytes& out, std::uint32_t v) {
  out.insert(out.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

// The checksum PNG puts at the end of a chunk, over the bytes from `from` to the end of the
// buffer. It starts from all ones and is inverted on return, as the format requires.
std::uint32_t crc32(const Bytes& data, std::size_t from) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = from; i < data.size(); ++i) {
    crc ^= data[i];
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in for a set bit without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Writes one PNG chunk: length, type, data, checksum. The length counts the data alone, while the
// checksum covers type and data, which is why `start` is taken after the length has been written.
// The type must be four characters long.
void chunk(Bytes& png, std::string_view type, const Bytes& data) {
  be32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type.begin(), type.end());
  png.insert(png.end(), data.begin(), data.end());
  be32(png, crc32(png, start));
}

// A picture of one colour, width × height pixels (points at 72 per inch).
SharedBytes png(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 3> rgb) {
  Bytes out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  be32(header, width);
  be32(header, height);
  // Eight bits per sample, colour type 2 (RGB without a palette or alpha), then the standard
  // compression and filter methods and no interlacing. The rows built below must match this: three
  // bytes a pixel.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  chunk(out, "IHDR", header);
  std::string rows;
  for (std::uint32_t y = 0; y < height; ++y) {
    // Each PNG row opens with a filter byte, and 0 means the samples follow unchanged. A 4 × 2
    // picture therefore gives 2 × (1 + 4 × 3) = 26 bytes before compression.
    rows += '\0';
    for (std::uint32_t x = 0; x < width; ++x) rows.append(reinterpret_cast<const char*>(rgb.data()), 3);
  }
  chunk(out, "IDAT", quarn_testkit::to_bytes(quarn_testkit::flate(rows)));
  chunk(out, "IEND", {});
  return shared(std::move(out));
}

// A text box with a fixed size of 18 and no font file set. The second number of the rect is the
// upper edge and the fourth the lower one (650 above 630), unlike the edit::Rect values used for
// pictures, which give the lower edge first.
AddedText words(std::string text, std::array<double, 4> rect = {72, 650, 400, 630}) {
  AddedText t;
  t.text = std::move(text);
  t.rect = rect;
  t.size = 18;
  return t;
}

// Filters by zero-based page and keeps the order of list_added. The tests rely on that order: the
// position of an item in this list is the index they pass to EditAdded, DeleteAdded and
// ReplaceAddedImage.
std::vector<Added> items_on(const Document& doc, std::size_t page) {
  std::vector<Added> out;
  for (auto& item : quarn_edit::added::store::list_added(doc))
    if (item.page == page) out.push_back(std::move(item));
  return out;
}

// Two pages; the first carries an added text box and an added picture,
// written by the runner itself and saved.
SharedBytes with_items() {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf(2)).value();
  auto added = s.apply(id, edit::Batch{"Setup",
                                       {edit::AddText{words("Kept words"), 0},
                                        edit::AddImage{edit::Rect{300, 300, 400, 350}, "red.png",
                                                       png(4, 2, {255, 0, 0}), 0}}});
  // This has to be EXPECT, since ASSERT returns without a value and can't be used in a function
  // that returns one.
  EXPECT_TRUE(added) << added.error().message();
  return s.save_bytes(id).value();
}

struct Temp : ScratchFolder {
  Temp() : ScratchFolder("quarn_added_") {}
};

constexpr auto run = &shell_output;
constexpr auto have = &installed;

// A binary PPM: its size and its RGB samples.
struct Raster {
  // Row 0 is the top of the page and three bytes make a pixel. `at` does no range check, so x must
  // stay below width and y below height; the tests assert the page size before they sample.
  int width = 0, height = 0;
  Bytes rgb;
  std::array<int, 3> at(int x, int y) const {
    auto i = static_cast<std::size_t>((y * width + x) * 3);
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Raster read_ppm(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  Raster r;
  in >> magic >> r.width >> r.height >> max;
  // Skips the single whitespace character between the header and the samples. Without it every
  // sample would be read one byte late and the colours would be mixed up. If the file can't be
  // opened, width and height stay 0 and the size assertions in the tests fail.
  in.get();
  r.rgb.resize(static_cast<std::size_t>(r.width * r.height * 3));
  in.read(reinterpret_cast<char*>(r.rgb.data()), static_cast<std::streamsize>(r.rgb.size()));
  return r;
}

// Each case builds its edit with `make` and runs `check` twice, on the edited document and on the
// saved and reopened one, so a change that exists only in memory doesn't pass.
TEST(EditRunAdded, EachRowAppliesSurvivesSavingAndUndoes) {
  const auto base = with_items();
  struct Case {
    std::string name;
    std::function<edit::Edit()> make;
    std::function<void(const Document&)> check;
  };
  // What the saved base holds, read once.
  auto base_doc = Document::open(base).value();
  const auto base_items = items_on(base_doc, 0);
  ASSERT_EQ(base_items.size(), 2u);
  // Kept to show that editing a text box or swapping a picture rewrites the item in its own stream
  // rather than adding another one.
  const auto text_stream = base_items[0].stream;
  const auto picture = std::get<AddedImage>(base_items[1].content);

  const Case cases[] = {
      {"AddText", [] { return edit::AddText{words("New words"), 1}; },
       [](const Document& d) {
         auto items = items_on(d, 1);
         ASSERT_EQ(items.size(), 1u);
         EXPECT_EQ(std::get<AddedText>(items[0].content).text, "New words");
       }},
      {"AddImage in a box", [] { return edit::AddImage{edit::Rect{10, 20, 110, 70}, "b.png", png(2, 1, {0, 0, 255}), 1}; },
       [](const Document& d) {
         auto items = items_on(d, 1);
         ASSERT_EQ(items.size(), 1u);
         EXPECT_EQ(std::get<AddedImage>(items[0].content).rect, (std::array<double, 4>{10, 20, 110, 70}));
       }},
      {"AddImage centred", [] { return edit::AddImage{std::nullopt, "b.png", png(100, 50, {0, 0, 255}), 1}; },
       [](const Document& d) {
         auto items = items_on(d, 1);
         ASSERT_EQ(items.size(), 1u);
         // At its own size (100 x 50 points) in the middle of the page.
         EXPECT_EQ(std::get<AddedImage>(items[0].content).rect, (std::array<double, 4>{256, 371, 356, 421}));
       }},
      {"EditAdded", [] { return edit::EditAdded{words("Changed words"), 0, 0}; },
       [&](const Document& d) {
         auto items = items_on(d, 0);
         ASSERT_EQ(items.size(), 2u);
         EXPECT_EQ(std::get<AddedText>(items[0].content).text, "Changed words");
         EXPECT_EQ(items[0].stream, text_stream);
       }},
      {"DeleteAdded", [] { return edit::DeleteAdded{0, 0}; },
       [](const Document& d) {
         auto items = items_on(d, 0);
         ASSERT_EQ(items.size(), 1u);
         // The text box was item 0, so after its deletion the picture moves up to index 0.
         EXPECT_TRUE(std::holds_alternative<AddedImage>(items[0].content));
       }},
      {"ReplaceAddedImage", [] { return edit::ReplaceAddedImage{"g.png", png(3, 3, {0, 255, 0}), 0, 1}; },
       [&](const Document& d) {
         auto items = items_on(d, 0);
         ASSERT_EQ(items.size(), 2u);
         auto now = std::get<AddedImage>(items[1].content);
         // A new picture means another image object, but the box and the item's stream stay as
         // they were. The 3 × 3 replacement is not given a box of its own shape, although the old
         // picture was 4 × 2.
         EXPECT_NE(now.image, picture.image);
         EXPECT_EQ(now.rect, picture.rect);
         EXPECT_EQ(items[1].stream, base_items[1].stream);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    auto id = s.open("b.pdf", std::nullopt, base).value();
    // Held across the edit and the undo. The comparisons dereference both sides, so they are about
    // the bytes and not about which buffer holds them.
    auto before = s.get(id)->current_bytes();
    auto applied = s.apply(id, c.make());
    ASSERT_TRUE(applied) << applied.error().message();
    EXPECT_NE(*s.get(id)->current_bytes(), *before);
    c.check(TestHook::editor(*s.get(id))->doc);

    auto saved = s.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    auto reopened = s.open("c.pdf", std::nullopt, *saved);
    ASSERT_TRUE(reopened);
    c.check(TestHook::editor(*s.get(*reopened))->doc);

    // The undo comes after the save on purpose: saving must not cost the session its history, and
    // one step has to bring back the exact earlier bytes.
    ASSERT_TRUE(s.undo(id));
    EXPECT_EQ(*s.get(id)->current_bytes(), *before);
  }
}

// The edits count pages and items from 0 while the messages count from 1. The base has two pages,
// so page 2 is reported as "page 3", and item 2 on page 0 as "page 1 has no added item 3".
TEST(EditRunAdded, RefusalsNameTheirReasonAndChangeNothing) {
  const auto base = with_items();
  struct Case {
    std::string name;
    edit::Edit edit;
    std::string message;
    error::EditError::Kind kind;
  };
  using Kind = error::EditError::Kind;
  // The kind is part of what is checked: a missing page is an Edit error for a picture with a box
  // but an Organize error for a centred one, and bytes that are no picture give a Create error. An
  // empty message means the wording is left open.
  const Case cases[] = {
      {"text on a missing page", edit::AddText{words("Hi"), 2}, "page 3 does not exist", Kind::Edit},
      {"empty text", edit::AddText{words("  "), 0}, "type some text first", Kind::Edit},
      {"picture in a box on a missing page",
       edit::AddImage{edit::Rect{0, 0, 10, 10}, "r.png", png(2, 2, {1, 2, 3}), 2}, "page 3 does not exist",
       Kind::Edit},
      {"centred picture on a missing page", edit::AddImage{std::nullopt, "r.png", png(2, 2, {1, 2, 3}), 2},
       "page 3 does not exist", Kind::Organize},
      {"picture that is no picture", edit::AddImage{std::nullopt, "r.png", shared({1, 2, 3}), 0}, "", Kind::Create},
      {"picture without bytes", edit::AddImage{std::nullopt, "r.png", nullptr, 0}, "", Kind::Create},
      {"editing a missing item", edit::EditAdded{words("Hi"), 0, 2}, "page 1 has no added item 3", Kind::Edit},
      {"editing a picture as text", edit::EditAdded{words("Hi"), 0, 1},
       "an item can't change between text and image", Kind::Edit},
      {"deleting a missing item", edit::DeleteAdded{1, 0}, "page 2 has no added item 1", Kind::Edit},
      {"replacing the picture of a text box", edit::ReplaceAddedImage{"r.png", png(2, 2, {1, 2, 3}), 0, 0},
       "that item is not an image", Kind::Edit},
      {"replacing a missing picture", edit::ReplaceAddedImage{"r.png", png(2, 2, {1, 2, 3}), 0, 5},
       "that item is not an image", Kind::Edit},
      {"pasting a picture without its file", edit::Paste{edit::PastedPicture{}, 0}, "a pasted image needs its picture",
       Kind::Edit},
      {"pasting text onto a missing page", edit::Paste{words("Hi"), 2}, "page 3 does not exist", Kind::Edit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    auto id = s.open("b.pdf", std::nullopt, base).value();
    auto before = s.get(id)->current_bytes();
    auto r = s.apply(id, c.edit);
    ASSERT_FALSE(r);
    if (!c.message.empty()) {
      EXPECT_EQ(r.error().message(), c.message);
    }
    EXPECT_FALSE(r.error().message().empty());
    EXPECT_EQ(r.error().kind(), c.kind);
    EXPECT_EQ(*s.get(id)->current_bytes(), *before);
    // The session was opened for this case alone, so zero steps proves that the refused edit
    // recorded nothing.
    EXPECT_EQ(s.get(id)->undo_steps(), 0u);
  }
}

// A duplicated page may share the font file of its copied text box with the
// original; rewriting the copy without its font leaves the original's font
// in place.
TEST(EditRunAdded, RewritingACopiedTextBoxKeepsTheOriginalsFontFile) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf(1)).value();
  auto boxed = words("Own font");
  // The font bytes are copied into a shared buffer, which stays at hand in `boxed` for the
  // comparison after the save.
  boxed.font = std::make_shared<const quarn_cos::Contents>(quarn_fonts::script::INTER_REGULAR.begin(),
                                                                 quarn_fonts::script::INTER_REGULAR.end());
  ASSERT_TRUE(s.apply(id, edit::AddText{boxed, 0}));
  ASSERT_TRUE(s.apply(id, edit::DuplicatePages{std::nullopt, {0}}));
  // The copy lands right after the original, so its text box is item 0 of page 1.
  ASSERT_EQ(items_on(TestHook::editor(*s.get(id))->doc, 1).size(), 1u);
  ASSERT_TRUE(s.apply(id, edit::EditAdded{words("Standard font"), 1, 0}));

  auto saved = s.save_bytes(id).value();
  const Document reopened = Document::open(saved).value();
  // The live document and the reopened file are both checked, because a font still used by the
  // first page could also be lost while saving.
  for (const Document* doc : {&TestHook::editor(*s.get(id))->doc, &reopened}) {
    auto original = items_on(*doc, 0);
    ASSERT_EQ(original.size(), 1u);
    const auto& text = std::get<AddedText>(original[0].content);
    EXPECT_EQ(text.text, "Own font");
    ASSERT_TRUE(text.font);
    // Compares the font's bytes, not the pointers, since each listing may load them anew.
    EXPECT_EQ(*text.font, *boxed.font);
    auto copy = items_on(*doc, 1);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(std::get<AddedText>(copy[0].content).text, "Standard font");
    EXPECT_FALSE(std::get<AddedText>(copy[0].content).font);
  }
}

// Read by independent tools: the added words are text, and both the words
// and the picture are drawn where they were put.
TEST(EditRunAdded, AddedTextAndPictureAreReadAndRenderedByOtherTools) {
  if (!have("pdftotext") || !have("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf(1)).value();
  // Text near the top left, a red picture in the lower half.
  ASSERT_TRUE(s.apply(id, edit::AddText{words("Added by Quarn", {72, 600, 500, 560}), 0}));
  ASSERT_TRUE(s.apply(id, edit::AddImage{edit::Rect{200, 100, 400, 300}, "red.png", png(8, 8, {255, 0, 0}), 0}));
  auto saved = s.save_bytes(id).value();
  Temp tmp;
  auto pdf = tmp.write("added.pdf", saved);

  // qpdf is an extra check here: without it the test still goes on to the text and the pixels.
  if (have("qpdf")) {
    auto check = run("qpdf --check '" + pdf.string() + "' 2>&1");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  }
  auto text = run("pdftotext -q '" + pdf.string() + "' -");
  EXPECT_NE(text.find("Hello"), std::string::npos) << text;
  EXPECT_NE(text.find("Added by Quarn"), std::string::npos) << text;

  // At 72 dots per inch a pixel is a point; rows count from the top.
  run("pdftoppm -r 72 -singlefile '" + pdf.string() + "' '" + (tmp.dir / "page").string() + "'");
  auto page = read_ppm(tmp.dir / "page.ppm");
  ASSERT_EQ(page.width, 612);
  ASSERT_EQ(page.height, 792);
  // The point (300, 200) is inside the picture's box, 200 to 400 across and 100 to 300 up, and
  // lies in row 592 from the top. The next sample, 150 across, is left of the box and must still
  // be white.
  EXPECT_EQ(page.at(300, 792 - 200), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(page.at(150, 792 - 200), (std::array<int, 3>{255, 255, 255}));
  // The first line's glyphs sit between its top (600) and one line below.
  int dark = 0;
  // Counts dark pixels in rows 192 to 213, the band just below the box's top edge. A count is used
  // because the exact glyph shapes depend on the renderer.
  for (int y = 792 - 600; y < 792 - 600 + 22; ++y)
    for (int x = 72; x < 300; ++x)
      if (page.at(x, y)[0] < 128) ++dark;
  EXPECT_GT(dark, 50);
}

// Boxes are given as the page is shown: on a page turned a quarter, the
// picture lands where the displayed page has it.
TEST(EditRunAdded, APictureOnATurnedPageIsPlacedAsDisplayed) {
  if (!have("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  quarn_testkit::PdfBuilder b;
  // The page is stored as 612 × 792 but shown as 792 × 612, which is the size asserted below.
  b.add_page("", 612, 792, "/Rotate 90");
  Session s;
  auto id = s.open("a.pdf", std::nullopt, shared(b.build())).value();
  ASSERT_TRUE(s.apply(id, edit::AddImage{edit::Rect{100, 100, 300, 200}, "red.png", png(4, 2, {255, 0, 0}), 0}));
  Temp tmp;
  auto pdf = tmp.write("turned.pdf", s.save_bytes(id).value());
  run("pdftoppm -r 72 -singlefile '" + pdf.string() + "' '" + (tmp.dir / "page").string() + "'");
  auto page = read_ppm(tmp.dir / "page.ppm");
  ASSERT_EQ(page.width, 792);
  ASSERT_EQ(page.height, 612);
  // The box spans 100 to 300 across and 100 to 200 up on the displayed page, so (200, 150) is red
  // while (400, 150) and (200, 250) are white. Had the turn been ignored, the picture would show
  // at 100 to 200 across and 312 to 512 up, and this first sample would be white.
  EXPECT_EQ(page.at(200, 612 - 150), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(page.at(400, 612 - 150), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(page.at(200, 612 - 250), (std::array<int, 3>{255, 255, 255}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
