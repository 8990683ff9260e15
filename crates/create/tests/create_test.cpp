/*
 * Tests document creation: the limits on blank pages, the page tree, titles, error texts, and a
 * round trip in which documents of each sort are written, reopened and counted. The round trip
 * also runs qpdf and poppler's pdfimages when both are installed, to have the files judged by
 * independent readers. Without them the in-process checks still run and the test then reports
 * itself as skipped.
 */
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "quarn_cos/holding.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_create/pages.hpp"
#include "create_fixtures.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_create/images.hpp"
#include "quarn_create/text.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using namespace quarn_cos::object;
using quarn_cos::held::dict_of;
using quarn_cos::held::stream_of;
using quarn_create::CreateError;
using quarn_create::Pages;

// Gives an object's serialized form, so a whole dictionary can be compared as one string, key
// order included.
std::string text_of(const Object& o) {
  quarn_cos::Buffer out;
  quarn_cos::writer::serialize(o, out);
  return std::string(out.begin(), out.end());
}

TEST(Blank, SizesAndCountsAtTheLimitsPassOthersFail) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Both ends of each range are tried along with a value just outside. NaN is there because it
  // fails every comparison, so a check written only as "too small or too large" would let it
  // through.
  struct Case {
    double w, h;
    std::uint32_t count;
    bool ok;
  } cases[] = {{3, 3, 1, true},       {14400, 14400, 10000, true}, {2.99, 100, 1, false}, {100, 14400.01, 1, false},
               {100, 100, 0, false},  {100, 100, 10001, false},    {nan, 100, 1, false},  {100, inf, 1, false}};
  for (const auto& c : cases) {
    auto doc = quarn_create::blank(c.w, c.h, c.count);
    ASSERT_EQ(doc.has_value(), c.ok) << c.w << " x " << c.h << " x " << c.count;
    if (!c.ok) {
      EXPECT_EQ(doc.error().message(), "invalid page size or count");
    }
  }
}

TEST(Blank, PagesAreFlatEmptyAndInOrder) {
  auto doc = quarn_create::blank(612, 792, 3);
  ASSERT_TRUE(doc);
  auto pages = Pages::of(*doc);
  ASSERT_TRUE(pages);
  const auto root = dict_of(doc->get(pages->root));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->integer("Count"), 3);
  ASSERT_EQ(pages->kids.size(), 3u);
  // The list held in memory and the one stored in the document must agree after the tree is
  // finished.
  EXPECT_EQ(*root->get("Kids"), Object(pages->kids));
  const auto page = dict_of(doc->get(*pages->kids[0].as_ref()));
  ASSERT_TRUE(page);
  EXPECT_EQ(text_of(Object(*page)), "<</Type /Page/Parent 1 0 R/MediaBox [0 0 612 792]/Resources <<>>>>");
  const Array& box = *page->get("MediaBox")->as_array();
  // Whole reals print like integers, so the string above can't tell the two kinds apart.
  EXPECT_EQ(box[0].kind(), Object::Kind::Integer);
  EXPECT_EQ(box[2].kind(), Object::Kind::Real);
  // A blank document gets its Info dictionary only when a title is set.
  EXPECT_FALSE(doc->trailer.contains("Info"));
}

TEST(Pages, AddWritesCompressedContentBeforeThePage) {
  Document doc = Document::new_empty();
  auto pages = Pages::of(doc);
  ASSERT_TRUE(pages);
  std::string content = "0 0 m 10 10 l S\n";
  pages->add(doc, 100, 200, Dict(), std::vector<std::uint8_t>(content.begin(), content.end()));
  ASSERT_TRUE(pages->finish(doc));
  ObjRef page_ref = *pages->kids[0].as_ref();
  const auto page = dict_of(doc.get(page_ref));
  auto contents = page->reference("Contents");
  ASSERT_TRUE(contents);
  // Objects are numbered as they are added, so a lower number shows that the content went in
  // first.
  EXPECT_LT(contents->num, page_ref.num);
  const auto stream = stream_of(doc.get(*contents));
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->dict.name("Filter"), "FlateDecode");
  auto decoded = stream->decoded();
  ASSERT_TRUE(decoded);
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), content);
}

TEST(Pages, BrokenTreesFail) {
  Document no_root = Document::new_empty();
  no_root.trailer.remove("Root");
  EXPECT_EQ(Pages::of(no_root).error().message(), "the new document has no page tree");

  // Here the page tree is a dictionary placed directly in the catalog, where a reference is
  // needed.
  Document direct = Document::new_empty();
  ObjRef catalog = *direct.trailer.reference("Root");
  Dict cat = *direct.get(catalog)->as_dict();
  cat.set("Pages", Object(Dict()));
  direct.set(catalog.num, catalog.generation, Object(cat));
  EXPECT_EQ(Pages::of(direct).error().message(), "the new document has no page tree");

  // The tree is sound when opened, and its root is replaced by an array afterwards, so the error
  // has to come from finishing.
  Document changed = Document::new_empty();
  auto pages = Pages::of(changed);
  ASSERT_TRUE(pages);
  changed.set(pages->root.num, pages->root.generation, Object(Array{}));
  auto finished = pages->finish(changed);
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error().message(),
            quarn_cos::CosError::not_dictionary(pages->root).message());
}

TEST(SetTitle, WritesInfoWithProducerAndUnicodeTitle) {
  auto doc = quarn_create::blank(612, 792, 1);
  ASSERT_TRUE(doc);
  quarn_create::set_title(*doc, "Café");
  auto info_ref = doc->trailer.reference("Info");
  ASSERT_TRUE(info_ref);
  const auto info = dict_of(doc->get(*info_ref));
  ASSERT_TRUE(info);
  ASSERT_EQ(info->entries().size(), 2u);
  EXPECT_EQ(info->entries()[0].first, "Title");
  EXPECT_EQ(info->entries()[1].first, "Producer");
  const PdfString* title = info->get("Title")->as_string();
  ASSERT_TRUE(title);
  // The title starts with the big-endian UTF-16 byte order mark, and reading it back must still
  // give the accented letter.
  EXPECT_EQ(title->bytes.substr(0, 2), std::string("\xFE\xFF"));
  EXPECT_EQ(title->to_text(), "Café");
  EXPECT_EQ(info->get("Producer")->as_string()->bytes, "QUARN");
}

TEST(CreateErrorText, FileErrorsNameTheFile) {
  EXPECT_EQ(CreateError::file("scan.pcx", "a damaged PCX header").message(), "scan.pcx: a damaged PCX header");
  EXPECT_EQ(CreateError("no images").message(), "no images");
}

}  // namespace


namespace {

// Created documents are written in full and read back, as the engine does.
TEST(CreatedDocuments, WriteAndReopenWithTheirPages) {
  // Each result is kept with its error, so that a failed creation is reported under its name in
  // the loop below. The name also becomes the PDF's file name.
  struct Case {
    const char* what;
    std::expected<Document, CreateError> doc;
    std::size_t pages;
  };
  std::vector<Case> cases;
  cases.push_back({"blank", quarn_create::blank(595.28, 841.89, 2), 2});
  // Two form feeds separate three pages.
  cases.push_back({"text", quarn_create::from_text("t", "one\ftwo\fthree", 612, 792, 11), 3});
  // The first image has a fully transparent pixel beside an opaque one, and the second is a single
  // grey TIFF pixel. Each image makes a page.
  cases.push_back({"images", quarn_create::from_images({{"a.png", create_fixtures::png(2, 1, 6, {0, 0, 0, 9, 1, 2, 3, 255})},
                                                        {"b.tif", create_fixtures::tiff({{1, 1, 1, 1, 8, {0}}})}}),
                   2});
  cases.push_back({"contents", quarn_create::from_contents({{Dict(), 100, 100, {'q', ' ', 'Q', '\n'}}}), 1});
  // Black-and-white scans, stored as one bit per pixel: squares, which
  // Flate keeps smaller, and edges drifting from row to row, which Group 4
  // keeps smaller.
  const std::uint32_t kSide = 64, kDrift = 400;
  // A checkerboard with 8-pixel squares: x 0, y 0 is black, and x 8, y 0 is white.
  create_fixtures::Bytes squares(kSide * kSide);
  for (std::uint32_t y = 0; y < kSide; ++y)
    for (std::uint32_t x = 0; x < kSide; ++x) squares[y * kSide + x] = (x / 8 + y / 8) % 2 ? 255 : 0;
  create_fixtures::Bytes drift(kDrift * kDrift, 255);
  // A fixed seed and a generator written out here give the same picture on every run and platform.
  std::uint32_t seed = 12345;
  std::vector<int> edges;
  // Forty edges start at 5, 15 and so on up to 395.
  for (int k = 0; k < 40; ++k) edges.push_back(5 + k * 10);
  for (std::uint32_t y = 0; y < kDrift; ++y) {
    for (auto& e : edges) {
      seed = seed * 1103515245 + 12345;
      // Each edge moves by -1, 0 or 1 per row.
      e += int((seed >> 16) % 3) - 1;
    }
    // Edges are taken in pairs, with black between them, so the first row has runs about 10 wide.
    // A pair that has crossed draws nothing, and the bounds keep a drifting edge inside its row.
    for (std::size_t k = 0; k + 1 < edges.size(); k += 2)
      for (int x = std::max(edges[k], 0); x < std::min<int>(edges[k + 1], kDrift); ++x) drift[y * kDrift + x] = 0;
  }
  cases.push_back({"bilevel",
                   quarn_create::from_images({{"squares.png", create_fixtures::png(kSide, kSide, 0, squares)},
                                              {"drift.png", create_fixtures::png(kDrift, kDrift, 0, drift)}}),
                   2});
  const bool tools = std::system("qpdf --version >/dev/null 2>&1") == 0 &&
                     std::system("pdfimages -v >/dev/null 2>&1") == 0;
  quarn_testkit::TempDir dir;
  for (auto& c : cases) {
    ASSERT_TRUE(c.doc) << c.what;
    auto bytes = quarn_cos::writer::write_full(*c.doc, {});
    ASSERT_TRUE(bytes) << c.what;
    const std::string path = (dir.path() / (std::string(c.what) + ".pdf")).string();
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before qpdf reads it. It must also be written before the bytes are moved into the reopened
    // document.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                static_cast<std::streamsize>(bytes->size()));
    auto reopened = Document::open(std::make_shared<const quarn_cos::Contents>(std::move(*bytes)));
    ASSERT_TRUE(reopened) << c.what;
    EXPECT_EQ(quarn_model::pages(*reopened).size(), c.pages) << c.what;
    if (tools) EXPECT_EQ(std::system(("qpdf --check '" + path + "' >/dev/null 2>&1").c_str()), 0) << c.what;
  }
  // The skip comes after the loop, so every document has been reopened and counted by then.
  if (!tools) GTEST_SKIP() << "qpdf or poppler's pdfimages is not installed";
  // Poppler's own decoders give the pixels back exactly, as PBM (1 black).
  const std::string prefix = (dir.path() / "bilevel").string();
  const std::string listed = prefix + ".txt";
  ASSERT_EQ(std::system(("pdfimages -list '" + prefix + ".pdf' > '" + listed + "' 2>/dev/null").c_str()), 0);
  std::ifstream list(listed);
  const std::string text((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
  // The listing has to show one image with plain encoding and one with CCITT, which proves that
  // the two pictures were stored by different methods.
  EXPECT_NE(text.find("gray    1   1  image"), std::string::npos) << text;
  EXPECT_NE(text.find("gray    1   1  ccitt"), std::string::npos) << text;
  // Images are extracted in page order, so -000 is the squares and -001 the drifting edges.
  ASSERT_EQ(std::system(("pdfimages '" + prefix + ".pdf' '" + prefix + "'").c_str()), 0);
  const struct {
    const char* file;
    std::uint32_t side;
    const create_fixtures::Bytes& grey;
  } images[] = {{"-000.pbm", kSide, squares}, {"-001.pbm", kDrift, drift}};
  for (const auto& image : images) {
    std::ifstream in(prefix + image.file, std::ios::binary);
    std::string magic;
    std::uint32_t w = 0, h = 0;
    in >> magic >> w >> h;
    // One whitespace byte separates the header from the pixels. Left unread, it would shift all
    // the bits by a byte.
    in.get();
    ASSERT_EQ(magic, "P4") << image.file;
    ASSERT_EQ(w, image.side);
    ASSERT_EQ(h, image.side);
    // PBM rows are padded to whole bytes: 64 pixels take 8 bytes, and 400 take 50.
    const std::uint32_t row = (w + 7) / 8;
    create_fixtures::Bytes bits(row * h);
    in.read(reinterpret_cast<char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        // The leftmost pixel is the highest bit: x 10 is read from byte 1, shifted right by 5.
        const bool black = (bits[y * row + x / 8] >> (7 - x % 8)) & 1;
        // Mismatches are counted and checked once per image, since a broken decode could otherwise
        // report up to 160,000 failures.
        wrong += black != (image.grey[y * w + x] == 0);
      }
    EXPECT_EQ(wrong, 0u) << image.file;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
