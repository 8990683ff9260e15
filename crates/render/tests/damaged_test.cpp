// Files whose page tree lies or is broken: the pages come from the pages our
// object layer finds, whatever the tree claims, and a tree the interpreter
// cannot follow is handed to it rewritten by our own writer.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "quarn_render/inspect/core.hpp"
#include "quarn_render/raster.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_render;
using namespace render_test;
using quarn_testkit::Bytes;
using quarn_testkit::PdfBuilder;

namespace {

std::string content(const std::string& word) { return "BT /F1 24 Tf 40 300 Td (" + word + ") Tj ET"; }

// A file written object by object: 1 catalog, 2 page tree node, 3 and 4
// pages (300 x 400) showing "Hello" and "Again", then their contents and
// font. `node` and `catalog` make the damage.
Bytes hand_tree(const std::string& catalog, const std::string& node, const std::string& page_box = "/MediaBox [0 0 300 400]",
                const quarn_testkit::BuildOptions& options = {}) {
  PdfBuilder b;
  b.add(catalog);
  b.add(node);
  const std::string resources = " /Resources << /Font << /F1 7 0 R >> >>";
  b.add("<< /Type /Page /Parent 2 0 R " + page_box + " /Contents 5 0 R" + resources + " >>");
  b.add("<< /Type /Page /Parent 2 0 R " + page_box + " /Contents 6 0 R" + resources + " >>");
  b.add_stream("", content("Hello"));
  b.add_stream("", content("Again"));
  b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.set_root(1);
  return b.build(options);
}

const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kNode = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
// The catalog's /Pages written after an array that is never closed.
const std::string kUnclosedCatalog = "<< /Type /Catalog /PageLabels [0 1 /Pages 2 0 R >>";

// The two pages of hand_tree under `levels` nodes, each the only kid of the
// one above it and each page's /Parent the lowest node: deeper than the
// interpreter follows.
Bytes deep_tree(std::uint32_t levels) {
  PdfBuilder b;
  b.add(kCatalog);
  const std::uint32_t lowest = 7 + levels;
  b.add("<< /Type /Pages /Kids [8 0 R] /Count 2 >>");
  const std::string resources = " /Resources << /Font << /F1 7 0 R >> >>";
  for (int i = 0; i < 2; ++i)
    b.add("<< /Type /Page /Parent " + std::to_string(lowest) + " 0 R /MediaBox [0 0 300 400] /Contents " +
          std::to_string(5 + i) + " 0 R" + resources + " >>");
  b.add_stream("", content("Hello"));
  b.add_stream("", content("Again"));
  b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (std::uint32_t n = 8; n <= lowest; ++n) {
    const std::string kids = n == lowest ? "3 0 R 4 0 R" : std::to_string(n + 1) + " 0 R";
    b.add("<< /Type /Pages /Parent " + std::to_string(n - 1) + " 0 R /Kids [" + kids + "] /Count 2 >>");
  }
  b.set_root(1);
  return b.build();
}

// Two cross-reference sections whose /Prev entries name each other; the
// update changes the first page's text.
Bytes two_section_loop() {
  quarn_testkit::BuildOptions options;
  options.trailer_extra = "/Prev 0000000000";
  Bytes base = hand_tree(kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", "/MediaBox [0 0 300 400]",
                         options);
  quarn_testkit::Update update;
  update.streams[5] = {"", content("World")};
  Bytes looped = quarn_testkit::append_update(base, update);
  std::string text = quarn_testkit::to_string(looped);
  char offset[16];
  std::snprintf(offset, sizeof offset, "%010zu", *quarn_testkit::startxref_of(looped));
  text.replace(text.find("/Prev 0000000000") + 6, 10, offset);
  return quarn_testkit::to_bytes(text);
}

// The two pages of hand_tree with /Junk `junk` in each page dictionary.
Bytes junk_pages(const std::string& junk) {
  return hand_tree(kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", "/MediaBox [0 0 300 400] /Junk " + junk);
}

std::string nested_dicts(int levels) {
  std::string out;
  for (int i = 0; i < levels; ++i) out += "<< /A ";
  out += "1";
  for (int i = 0; i < levels; ++i) out += " >>";
  return out;
}

// hand_tree's pages with two appended sections whose /Prev entries name
// each other: the newer catalog and tree root are listed there, the pages
// only in the base file's table, which the chain never reaches.
Bytes sections_that_skip_the_base() {
  std::string text = quarn_testkit::to_string(hand_tree(kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"));
  const std::size_t catalog_at = text.size();
  text += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone >>\nendobj\n";
  const std::size_t root_at = text.size();
  text += "2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>\nendobj\n";
  auto section = [](int num, std::size_t at, std::size_t prev) {
    char out[160];
    std::snprintf(out, sizeof out,
                  "xref\n0 1\n0000000000 65535 f \n%d 1\n%010zu 00000 n \ntrailer\n<< /Size 8 /Root 1 0 R /Prev %010zu >>\n",
                  num, at, prev);
    return std::string(out);
  };
  const std::size_t first = text.size();
  const std::size_t second = first + section(1, catalog_at, 0).size();
  text += section(1, catalog_at, second) + section(2, root_at, first);
  text += "startxref\n" + std::to_string(second) + "\n%%EOF\n";
  return quarn_testkit::to_bytes(text);
}

// A tree root whose two pages, written as direct dictionaries, lie under
// `levels` nodes written inside each other: past the parser's nesting limit.
std::string direct_chain(int levels) {
  const std::string rest = " /MediaBox [0 0 300 400] /Resources << /Font << /F1 7 0 R >> >> >>";
  std::string inner = "<< /Type /Page /Contents 5 0 R" + rest + " << /Type /Page /Contents 6 0 R" + rest;
  for (int i = 0; i < levels; ++i) inner = "<< /Type /Pages /Kids [" + inner + "] /Count 2 >>";
  return "<< /Type /Pages /Kids [" + inner + "] /Count 2 >>";
}

// hand_tree without its tree root, opening with a linearization dictionary
// that gives `pages` pages: the table no longer fits the objects, which are
// found by their headers.
Bytes linearized_without_root(int pages) {
  std::string text = quarn_testkit::to_string(hand_tree("<< /Type /Catalog /Pages 9 0 R >>", "null"));
  const std::size_t line = text.find('\n') + 1;
  text.insert(line, "20 0 obj\n<< /Linearized 1 /N " + std::to_string(pages) + " >>\nendobj\n");
  return quarn_testkit::to_bytes(text);
}

// The file with object `num`'s cross-reference offset some bytes before the
// object: the interpreter repairs the table when it first reads the object,
// which for a page left unread on opening is when the page is first used.
Bytes misplaced(const Bytes& bytes, int num) {
  std::string text = quarn_testkit::to_string(bytes);
  const std::size_t at = text.find("\n" + std::to_string(num) + " 0 obj") + 1;
  char row[32], moved[32];
  std::snprintf(row, sizeof row, "%010zu 00000 n", at);
  std::snprintf(moved, sizeof moved, "%010zu 00000 n", at - 9);
  const std::size_t entry = text.find(row, text.rfind("xref"));
  if (entry == std::string::npos) return bytes;
  text.replace(entry, std::strlen(row), moved);
  return quarn_testkit::to_bytes(text);
}

struct Case {
  const char* what;
  Bytes bytes;
  std::vector<std::string> words;  // one per page, in order
};

std::vector<Case> damaged_cases() {
  return {
      {"the root claims fifty million pages over two",
       hand_tree(kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 50000000 >>"),
       {"Hello", "Again"}},
      {"the root counts a kid that is missing",
       hand_tree(kCatalog, "<< /Type /Pages /Kids [8 0 R 4 0 R] /Count 2 >>"), {"Again"}},
      {"the root claims one page of two", hand_tree(kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>"),
       {"Hello", "Again"}},
      {"the root has no count", hand_tree(kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"), {"Hello", "Again"}},
      {"the catalog holds its tree root directly",
       hand_tree("<< /Type /Catalog /Pages << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> >>", "null"),
       {"Hello", "Again"}},
      {"/Pages names a page", hand_tree("<< /Type /Catalog /Pages 3 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
       {"Hello"}},
      {"the tree root is missing", hand_tree("<< /Type /Catalog /Pages 9 0 R >>", "null"), {"Hello", "Again"}},
      {"the tree root is no dictionary", hand_tree(kCatalog, "[3 0 R 4 0 R]"), {"Hello", "Again"}},
      {"the tree lists a page twice and itself",
       hand_tree(kCatalog, "<< /Type /Pages /Kids [4 0 R 2 0 R 4 0 R 3 0 R] /Count 4 >>"),
       {"Again", "Again", "Hello"}},
      {"the kids are written as direct page dictionaries",
       hand_tree(kCatalog, "<< /Type /Pages /Kids [<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 5 0 R "
                           "/Resources << /Font << /F1 7 0 R >> >> >> 4 0 R] /Count 2 >>"),
       {"Hello", "Again"}},
      {"the tree is 500 levels deep", deep_tree(500), {"Hello", "Again"}},
      {"two cross-reference sections name each other", two_section_loop(), {"World", "Again"}},
      {"a page's object lies before where the table says",
       misplaced(hand_tree(kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"), 4), {"Hello", "Again"}},
      {"a cross-reference section names itself",
       quarn_testkit::damage::loop_prev(hand_tree(kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")),
       {"Hello", "Again"}},
      {"pages holding dictionaries 100,000 deep", junk_pages(nested_dicts(100'000)), {"Hello", "Again"}},
      {"pages holding an array 100,000 deep", junk_pages(std::string(100'000, '[') + std::string(100'000, ']')),
       {"Hello", "Again"}},
      {"pages holding a value that can't be read", junk_pages("truex /Rotate 0"), {"Hello", "Again"}},
      {"appended sections that name each other and skip the base file", sections_that_skip_the_base(),
       {"Hello", "Again"}},
      {"direct pages under 300 direct nodes", hand_tree(kCatalog, direct_chain(300)), {"Hello", "Again"}},
      {"a catalog whose array before /Pages is never closed", hand_tree(kUnclosedCatalog, kNode), {"Hello", "Again"}},
      // The interpreter refuses a dictionary whose key is not a name.
      {"a page tree node with a number in a key's place",
       hand_tree(kCatalog, "<< /Type /Pages 7 /Kids [3 0 R 4 0 R] /Count 2 >>"), {"Hello", "Again"}},
      {"pages with a string in a key's place", junk_pages("1 (key) /Rotate 0"), {"Hello", "Again"}},
      {"a catalog with a number in a key's place", hand_tree("<< /Type /Catalog 0 /Pages 2 0 R >>", kNode),
       {"Hello", "Again"}},
  };
}

// A chain of `levels` /Pages nodes from the root, the last one listing only
// itself, and one page (object 2 + levels, "Found again" on a 200 x 200 box)
// that no node reaches, its /Parent the root: the tree leads to no page.
Bytes chain_to_itself(std::uint32_t levels) {
  PdfBuilder b;
  b.add(kCatalog);
  for (std::uint32_t n = 2; n < 2 + levels; ++n) {
    const std::uint32_t kid = n + 1 < 2 + levels ? n + 1 : n;
    b.add("<< /Type /Pages /Kids [" + std::to_string(kid) + " 0 R] /Count 1 >>");
  }
  const std::uint32_t page = 2 + levels;
  b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(page + 1) +
        " 0 R /Resources << /Font << /F1 " + std::to_string(page + 2) + " 0 R >> >> >>");
  b.add_stream("", "BT /F1 24 Tf 20 100 Td (Found again) Tj ET");
  b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.set_root(1);
  return b.build();
}

std::string page_text(raster::PageRenderer& renderer, std::uint64_t page) {
  raster::RenderRequest request;
  request.page = page;
  request.kind = raster::RequestKind::Text;
  request.scale = 1;
  auto got = renderer.render(request);
  if (got.error) return "error: " + *got.error;
  return got.text ? got.text->text_of(0, got.text->glyphs.size()) : std::string();
}

bool has_dark_pixel(const raster::RenderedPage& page) {
  const auto bytes = page.pixels.bytes();
  for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
    if (bytes[i] < 128 && bytes[i + 3] > 0) return true;
  return false;
}

long max_rss_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

TEST(DamagedFile, PagesAreThePagesFound) {
  for (const auto& c : damaged_cases()) {
    SCOPED_TRACE(c.what);
    const auto bytes = share(c.bytes);
    const std::size_t count = c.words.size();

    auto info = inspect::core::inspect(bytes);
    ASSERT_TRUE(info) << info.error().message();
    ASSERT_EQ(info->pages.size(), count);
    for (const auto& page : info->pages) EXPECT_EQ(page.size, (std::array<float, 2>{300, 400}));
    EXPECT_TRUE(inspect::core::check_pages(bytes, count));

    raster::PageRenderer renderer(bytes, raster::RenderConfig{});
    for (std::size_t p = 0; p < count; ++p) {
      EXPECT_NE(page_text(renderer, p).find(c.words[p]), std::string::npos) << "page " << p + 1;
      raster::RenderRequest request;
      request.page = p;
      request.scale = 0.5f;
      auto drawn = renderer.render(request);
      ASSERT_FALSE(drawn.error) << *drawn.error;
      EXPECT_EQ(drawn.width, 150u);
      EXPECT_EQ(drawn.height, 200u);
      EXPECT_TRUE(has_dark_pixel(drawn)) << "page " << p + 1;
    }
    // Whatever the tree claims, the page after the last one does not exist.
    raster::RenderRequest past;
    past.page = count;
    past.scale = 1;
    auto missing = renderer.render(past);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(*missing.error, "page " + std::to_string(count + 1) + " does not exist");
  }
}

// Renderers sharing one parse: the first uses its last page before the
// second exists, so a page placed unread is checked (and the document
// perhaps opened again) while one view is open; the second then checks the
// rest before both draw, or, with two openings allowed, makes another
// opening of the bytes, whose pages are all checked and compared with the
// first's. Each page reads as it does alone.
TEST(DamagedFile, ViewsOfOneParseReadThePagesFound) {
  for (const auto& c : damaged_cases()) {
    for (std::size_t openings : {1u, 2u}) {
      SCOPED_TRACE(std::string(c.what) + ", openings " + std::to_string(openings));
      const auto bytes = share(c.bytes);
      const std::size_t count = c.words.size();
      auto parsed = raster::parse_reporting(bytes);
      ASSERT_TRUE(parsed) << parsed.error();
      ASSERT_TRUE(*parsed);
      raster::allow_openings(**parsed, openings);
      raster::PageRenderer first(bytes, *parsed, raster::RenderConfig{});
      EXPECT_NE(page_text(first, count - 1).find(c.words[count - 1]), std::string::npos);
      raster::PageRenderer second(bytes, *parsed, raster::RenderConfig{});
      for (std::size_t p = 0; p < count; ++p) {
        for (auto* renderer : {&second, &first}) {
          EXPECT_NE(page_text(*renderer, p).find(c.words[p]), std::string::npos) << "page " << p + 1;
          raster::RenderRequest request;
          request.page = p;
          request.scale = 0.5f;
          auto drawn = renderer->render(request);
          ASSERT_FALSE(drawn.error) << *drawn.error;
          EXPECT_TRUE(has_dark_pixel(drawn)) << "page " << p + 1;
        }
      }
      raster::RenderRequest past;
      past.page = count;
      past.scale = 1;
      auto missing = second.render(past);
      ASSERT_TRUE(missing.error);
      EXPECT_EQ(*missing.error, "page " + std::to_string(count + 1) + " does not exist");
    }
  }
}

TEST(DamagedFile, RepairsThatChangeThePagesAreWarnedOf) {
  struct Warned {
    const char* what;
    Bytes bytes;
    const char* words;  // in a warning; none for a file that needs no repair
  } cases[] = {
      {"a page listed twice", hand_tree(kCatalog, "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] /Count 3 >>"),
       "that listing became a copy of the page"},
      {"a node listing the root", hand_tree(kCatalog, "<< /Type /Pages /Kids [3 0 R 2 0 R 4 0 R] /Count 2 >>"),
       "a loop or a repeated subtree"},
      {"a section naming itself",
       quarn_testkit::damage::loop_prev(hand_tree(kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")),
       "cross-reference chain loops"},
      {"a false count alone", hand_tree(kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2147483648 >>"),
       nullptr},
      {"pages holding dictionaries 100,000 deep", junk_pages(nested_dicts(100'000)),
       "a value nested deeper than 128 levels was left out of object 3 (in /Junk)"},
      // The array takes the entries after it up to the dictionary's end.
      {"pages holding an array 100,000 deep never closed", junk_pages(std::string(100'000, '[')),
       "a value nested deeper than 128 levels was left out of object 3 (in /Junk)"},
      // The page objects cannot be read; the pages are found as the file's
      // page objects, and each object lost is said.
      {"pages holding a value that can't be read", junk_pages("<zz> /Rotate 0"),
       "an object that could not be read reads as null: object 3 (invalid hex digit)"},
      {"the tree root is missing", hand_tree("<< /Type /Catalog /Pages 9 0 R >>", "null"),
       "the page tree could not be read; 2 pages were found among the file's objects"},
      {"a catalog whose array before /Pages is never closed", hand_tree(kUnclosedCatalog, kNode),
       "an array that was never closed was ended where the entries after it begin, in object 1 (in /PageLabels)"},
      {"the tree root is missing in a linearized file of three pages", linearized_without_root(3),
       "the page tree could not be read; 2 of the 3 pages the file gives were found among its objects"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto info = inspect::core::inspect(share(c.bytes));
    ASSERT_TRUE(info) << info.error().message();
    std::size_t warned = 0;
    for (const auto& w : info->warnings)
      if (c.words != nullptr && w.starts_with("The file was repaired: ") && w.find(c.words) != std::string::npos)
        ++warned;
    EXPECT_EQ(warned, c.words != nullptr ? 1u : 0u) << ::testing::PrintToString(info->warnings);
    if (c.words == nullptr) {
      EXPECT_TRUE(info->warnings.empty());
    }
  }
}

// A damaged tree that leads to no page, where the file holds its page (other
// readers show it): the page list is rebuilt from the page objects, and the
// summary says the file was repaired. A tree that is empty as written, with
// nothing amiss, stays a document without pages, whatever page objects lie
// about.
TEST(DamagedFile, ATreeLeadingToNoPageIsRebuiltFromThePageObjects) {
  const auto bytes = share(chain_to_itself(108));
  auto info = inspect::core::inspect(bytes);
  ASSERT_TRUE(info) << info.error().message();
  ASSERT_EQ(info->pages.size(), 1u);
  EXPECT_EQ(info->pages[0].size, (std::array<float, 2>{200, 200}));
  EXPECT_NE(std::find(info->warnings.begin(), info->warnings.end(),
                      "The file was repaired: the page tree leads to no page; 1 page was found among the file's "
                      "objects."),
            info->warnings.end())
      << ::testing::PrintToString(info->warnings);
  auto count = inspect::core::page_count(bytes);
  ASSERT_TRUE(count) << count.error().message();
  EXPECT_EQ(*count, 1u);

  raster::PageRenderer renderer(bytes, raster::RenderConfig{});
  EXPECT_NE(page_text(renderer, 0).find("Found again"), std::string::npos);
  raster::RenderRequest request;
  request.page = 0;
  request.scale = 1;
  auto drawn = renderer.render(request);
  ASSERT_FALSE(drawn.error) << *drawn.error;
  EXPECT_TRUE(has_dark_pixel(drawn));
  std::optional<quarn_cos::document::Document> parsed;
  ASSERT_TRUE(inspect::core::page_count(bytes, &parsed));
  ASSERT_TRUE(parsed);
  const auto repairs = inspect::core::repair_warnings(bytes, *parsed);
  EXPECT_NE(std::find(repairs.begin(), repairs.end(),
                      "The file was repaired: the page tree leads to no page; 1 page was found among the file's "
                      "objects."),
            repairs.end())
      << ::testing::PrintToString(repairs);

  const auto empty = share(hand_tree(kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"));
  auto none = inspect::core::inspect(empty);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "the file is not a readable PDF: the document has no pages");
}

// A page whose box has no area is read over the area it is drawn on: its
// text is there, as it is on the image.
TEST(DamagedFile, APageBoxWithoutAreaKeepsItsText) {
  for (const char* box : {"/MediaBox [0 0 0 0]", "/MediaBox [0 0 300 0]"}) {
    SCOPED_TRACE(box);
    const auto bytes = share(hand_tree(kCatalog, kNode, box));
    auto info = inspect::core::inspect(bytes);
    ASSERT_TRUE(info) << info.error().message();
    ASSERT_EQ(info->pages.size(), 2u);
    raster::PageRenderer renderer(bytes, raster::RenderConfig{});
    EXPECT_NE(page_text(renderer, 0).find("Hello"), std::string::npos);
    EXPECT_NE(page_text(renderer, 1).find("Again"), std::string::npos);
  }
}

// Files that cannot be read are refused in words that say what is wrong and
// where, never in the page interpreter's ("cannot tell in file", "invalid
// key in dict").
TEST(DamagedFile, AnUnreadableFileSaysWhatIsWrongWithIt) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"an empty file", "", "the file is not a readable PDF: the file is empty"},
      {"an inline image alone", "BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI\n",
       "the file is not a readable PDF: no readable page tree or cross-reference data was found"},
      // Without a cross-reference table, its one page cut short by the end
      // of the file after a key that is no name: the interpreter says only
      // "invalid key in dict"; no place in the file yields object 3.
      {"a page cut short after a bad key",
       "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [3 0 R] "
       "/Count 1 >>\nendobj\n3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] 7",
       "the file is not a readable PDF: page tree object 3 0 could not be read: object 3 is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto bytes = share(Bytes(c.bytes.begin(), c.bytes.end()));
    auto info = inspect::core::inspect(bytes);
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().message(), c.message);
    auto count = inspect::core::page_count(bytes);
    ASSERT_FALSE(count);
    EXPECT_EQ(count.error().message(), c.message);
  }
}

TEST(DamagedFile, ClaimedCountAllocatesNothing) {
  // The whole file is a few hundred bytes; a count taken from its tree
  // would make fifty million page entries.
  const auto bytes = share(hand_tree(kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 50000000 >>"));
  const long before = max_rss_kib();
  auto info = inspect::core::inspect(bytes);
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->pages.size(), 1u);
  EXPECT_EQ(info->pages[0].label, "1");
  raster::PageRenderer renderer(bytes, raster::RenderConfig{});
  EXPECT_NE(page_text(renderer, 0).find("Hello"), std::string::npos);
  EXPECT_LT(max_rss_kib() - before, 256 * 1024);
}

TEST(DamagedFile, MissingMediaBoxIsUsLetter) {
  // No /MediaBox on the page or anywhere up its tree.
  const auto bytes = share(hand_tree(kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", ""));
  auto info = inspect::core::inspect(bytes);
  ASSERT_TRUE(info) << info.error().message();
  ASSERT_EQ(info->pages.size(), 2u);
  EXPECT_EQ(info->pages[0].size, (std::array<float, 2>{612, 792}));
  EXPECT_EQ(info->pages[0].bbox, (std::array<float, 4>{0, 0, 612, 792}));

  raster::PageRenderer renderer(bytes, raster::RenderConfig{});
  raster::RenderRequest request;
  request.page = 1;
  request.scale = 1;
  auto drawn = renderer.render(request);
  ASSERT_FALSE(drawn.error) << *drawn.error;
  EXPECT_EQ(drawn.width, 612u);
  EXPECT_EQ(drawn.height, 792u);
  EXPECT_NE(page_text(renderer, 1).find("Again"), std::string::npos);
}

TEST(DamagedFile, PagesInheritFromARootReadWithoutItsKids) {
  // The pages' box and turn are the root's alone, written before, after and
  // around its /Kids: the interpreter, which finds the pages by our list,
  // reads the root without its kids when the tree is one healthy node, and
  // whole when its /Count says otherwise; either way each page inherits all
  // of it.
  const char* const kNodes[] = {
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 400] /Rotate 90 >>",
      "<< /MediaBox [0 0 300 400] /Rotate 90 /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>",
      "<</Rotate 90/Kids[3 0 R 4 0 R]/MediaBox[0 0 300 400]/Count 2/Type/Pages>>",
      "<< /Type /Pages /Kids [3 0 R % the first\n 4 0 R] /Rotate 90 /Count 2 /MediaBox [0 0 300 400] >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 5 /MediaBox [0 0 300 400] /Rotate 90 >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /MediaBox [0 0 300 400] /Rotate 90 >>",
  };
  for (const char* node : kNodes) {
    SCOPED_TRACE(node);
    const auto bytes = share(hand_tree(kCatalog, node, ""));
    auto info = inspect::core::inspect(bytes);
    ASSERT_TRUE(info) << info.error().message();
    ASSERT_EQ(info->pages.size(), 2u);
    for (const auto& page : info->pages) {
      EXPECT_EQ(page.size, (std::array<float, 2>{400, 300}));
      EXPECT_EQ(page.rotation, 90);
    }
    raster::PageRenderer renderer(bytes, raster::RenderConfig{});
    const char* const words[] = {"Hello", "Again"};
    for (std::size_t p = 0; p < 2; ++p) {
      raster::RenderRequest request;
      request.page = p;
      request.scale = 0.5f;
      auto drawn = renderer.render(request);
      ASSERT_FALSE(drawn.error) << *drawn.error;
      EXPECT_EQ(drawn.width, 200u);
      EXPECT_EQ(drawn.height, 150u);
      EXPECT_TRUE(has_dark_pixel(drawn)) << "page " << p + 1;
      EXPECT_NE(page_text(renderer, p).find(words[p]), std::string::npos) << "page " << p + 1;
    }
    raster::RenderRequest past;
    past.page = 2;
    past.scale = 1;
    auto missing = renderer.render(past);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(*missing.error, "page 3 does not exist");
  }
}

TEST(DamagedFile, CutShortFilesAnswerWithoutCrashing) {
  // Every cut of every damaged file either opens with pages that can be
  // read, or is refused with a reason.
  for (const auto& c : damaged_cases()) {
    for (std::size_t keep = 16; keep < c.bytes.size(); keep += c.bytes.size() / 7) {
      SCOPED_TRACE(std::string(c.what) + ", first " + std::to_string(keep) + " bytes");
      const auto bytes = share(quarn_testkit::damage::truncate(c.bytes, keep));
      auto info = inspect::core::inspect(bytes);
      if (!info) {
        EXPECT_FALSE(info.error().message().empty());
        continue;
      }
      EXPECT_FALSE(info->pages.empty());
      raster::PageRenderer renderer(bytes, raster::RenderConfig{});
      for (std::size_t p = 0; p < info->pages.size(); ++p) {
        raster::RenderRequest request;
        request.page = p;
        request.scale = 0.25f;
        auto drawn = renderer.render(request);
        EXPECT_FALSE(drawn.error && drawn.error->find("does not exist") != std::string::npos) << *drawn.error;
      }
    }
  }
}

TEST(DamagedFile, CorpusFileWithoutATreeRootGivesItsPages) {
  // The collection's cut-short file: its catalog names a page tree root the
  // file no longer holds; the interpreter alone finds no page in it.
  const quarn_testkit::CorpusFile* found = nullptr;
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.starts_with("017-")) found = &f;
  if (!found) GTEST_SKIP() << "corpus not present";
  const auto bytes = share(quarn_testkit::read_file(found->path));
  auto info = inspect::core::inspect(bytes);
  ASSERT_TRUE(info) << info.error().message();
  ASSERT_FALSE(info->pages.empty());
  EXPECT_LE(static_cast<int>(info->pages.size()), found->pages);
  // Pages the file gives and no reading finds are not dropped without a
  // word.
  if (static_cast<int>(info->pages.size()) < found->pages) {
    const std::string said = "The file was repaired: the page tree could not be read; " +
                             std::to_string(info->pages.size()) + " of the " + std::to_string(found->pages) +
                             " pages the file gives were found among its objects.";
    EXPECT_NE(std::find(info->warnings.begin(), info->warnings.end(), said), info->warnings.end()) << said;
  }

  raster::PageRenderer renderer(bytes, raster::RenderConfig{});
  for (std::size_t p = 0; p < info->pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    EXPECT_EQ(page_text(renderer, p).rfind("error: ", 0), std::string::npos);
    raster::RenderRequest request;
    request.page = p;
    request.scale = 0.25f;
    auto drawn = renderer.render(request);
    ASSERT_FALSE(drawn.error) << *drawn.error;
    EXPECT_TRUE(has_dark_pixel(drawn));
  }
}

}  // namespace QUARN_TEST_FILE
