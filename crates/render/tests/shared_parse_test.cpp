// Views of one parse: pages drawn while several views share the parsed
// document (interpreted under its lock, drawn outside it) must be exactly
// what one renderer on its own draws, and the pool's caller-side renders
// must reuse the pool's parse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <thread>

#include "helpers.hpp"
#include "quarn_render/raster/per_taker.hpp"
#include "quarn_render/raster/pool.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_render::raster;
using namespace quarn_render::raster::pool;
using namespace render_test;
using namespace std::chrono_literals;

namespace {

RenderRequest req(std::uint64_t page, float scale = 1, RequestKind kind = RequestKind::Pixels) {
  RenderRequest r;
  r.page = page;
  r.scale = scale;
  r.kind = kind;
  return r;
}

// Pages that exercise what a recorded page carries: text in a standard
// font, transparency, a tiling pattern, a clip, an image, an annotation's
// appearance, and an image whose data cannot be decoded.
SharedBytes varied_pages() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  const auto image = b.add_stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                                  "/BitsPerComponent 8",
                                  std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00", 12));
  const auto broken = b.add_stream("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB "
                                   "/BitsPerComponent 8 /Filter /DCTDecode",
                                   "\xff\xd8\xff\xe0 this is no JPEG data at all");
  const auto cell = b.add_stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                 "/XStep 10 /YStep 10 /Resources << >>",
                                 "1 0 0 rg 0 0 5 5 re f 0 0 1 rg 5 5 5 5 re f");
  const auto gs = b.add("<< /Type /ExtGState /ca 0.5 /CA 0.5 >>");
  b.add_resources_entry("/XObject << /Im0 " + std::to_string(image) + " 0 R /Im1 " + std::to_string(broken) +
                        " 0 R >> /Pattern << /P0 " + std::to_string(cell) + " 0 R >> /ExtGState << /G0 " +
                        std::to_string(gs) + " 0 R >>");
  b.add_page("BT /F1 18 Tf 10 150 Td (Shared parse) Tj ET 0 0 1 rg 20 20 80 60 re f", 200, 200);
  b.add_page("/G0 gs 1 0 0 rg 20 20 120 120 re f 0 1 0 rg 60 60 120 120 re f", 200, 200);
  b.add_page("/Pattern cs /P0 scn 10 10 180 180 re f", 200, 200);
  b.add_page("q 50 50 100 100 re W n q 150 0 0 150 25 25 cm /Im0 Do Q Q", 200, 200);
  b.add_page("q 100 0 0 100 50 50 cm /Im1 Do Q BT /F1 12 Tf 10 10 Td (after) Tj ET", 200, 200);
  const auto ap = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 50 20]", "0 0.5 0 rg 0 0 50 20 re f");
  const auto annot =
      b.add("<< /Type /Annot /Subtype /Square /Rect [20 20 70 40] /AP << /N " + std::to_string(ap) + " 0 R >> >>");
  b.add_page("0.9 g 0 0 200 200 re f", 200, 200, "/Annots [" + std::to_string(annot) + " 0 R]");
  return share(b.build());
}

struct Drawn {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0, height = 0;
  std::optional<std::string> error;
  std::vector<std::string> notes;
  std::vector<RenderWarning> warnings;
  bool operator==(const Drawn&) const = default;
};

Drawn drawn(const RenderedPage& page) {
  auto bytes = page.pixels.bytes();
  return {{bytes.begin(), bytes.end()}, page.width, page.height, page.error, page.notes, page.warnings};
}

std::string describe(const Drawn& d) {
  std::string out = d.error.value_or("drawn") + " " + std::to_string(d.width) + "x" + std::to_string(d.height);
  for (const auto& n : d.notes) out += "; " + n;
  return out;
}

// Bytes of `got` that differ from `expected`, and the largest difference.
std::pair<std::size_t, int> differences(const Drawn& got, const Drawn& expected) {
  std::size_t count = 0;
  int largest = 0;
  for (std::size_t i = 0; i < std::min(got.pixels.size(), expected.pixels.size()); ++i) {
    const int d = std::abs(int(got.pixels[i]) - int(expected.pixels[i]));
    if (d) ++count;
    largest = std::max(largest, d);
  }
  return {count, largest};
}

// Every page of `bytes` (at most `most`) drawn by a renderer alone and by two
// views of one parse taking turns; with `openings` 2, the second view is of
// another opening of the bytes made beside the parse. All of them record the
// page and draw the recording, so with `exact` every byte agrees; otherwise
// a page may differ in at most one byte in a thousand. Sizes, failures,
// notes and warnings always agree.
void expect_views_draw_alike(const SharedBytes& bytes, const RenderConfig& config, std::size_t most,
                             const std::string& label, bool exact, std::size_t openings = 1) {
  PageRenderer alone(bytes, config);
  auto parsed = parse_reporting(bytes);
  ASSERT_TRUE(parsed) << label << ": " << parsed.error();
  if (*parsed) allow_openings(**parsed, openings);
  PageRenderer first(bytes, *parsed, config);
  PageRenderer second(bytes, *parsed, config);
  for (std::size_t page = 0; page < most; ++page) {
    auto expected = drawn(alone.render(req(page, 1.5f)));
    if (expected.error && expected.error->find("does not exist") != std::string::npos) break;
    auto& view = page % 2 ? second : first;
    auto got = drawn(view.render(req(page, 1.5f)));
    const auto [count, largest] = differences(got, expected);
    const std::string where = label + " page " + std::to_string(page + 1) + ": " + std::to_string(count) +
                              " bytes differ, by up to " + std::to_string(largest);
    if (exact) {
      EXPECT_TRUE(got == expected) << where << "; alone " << describe(expected) << ", shared " << describe(got);
      continue;
    }
    EXPECT_LE(count, got.pixels.size() / 1000) << where;
    got.pixels = expected.pixels;
    EXPECT_TRUE(got == expected) << where << "; alone " << describe(expected) << ", shared " << describe(got);
  }
}

}  // namespace

TEST(SharedParse, ViewsDrawExactlyWhatOneRendererDraws) {
  expect_views_draw_alike(varied_pages(), RenderConfig{}, 16, "built pages", true);
  RenderConfig shown;
  shown.reading.params = quarn_render::reading::ReadingParams{};
  shown.hide_images = true;
  expect_views_draw_alike(varied_pages(), shown, 16, "built pages, reading colours, images hidden", true);
  expect_views_draw_alike(varied_pages(), RenderConfig{}, 16, "built pages, two openings", true, 2);
  expect_views_draw_alike(varied_pages(), shown, 16, "built pages, two openings, reading colours, images hidden",
                          true, 2);
}

TEST(SharedParse, CorpusPagesDrawnFromViewsMatchOneRenderer) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  for (const auto& f : files)
    for (std::size_t openings : {1u, 2u})
      expect_views_draw_alike(share(quarn_testkit::read_file(f.path)), RenderConfig{}, 6,
                              f.path.filename().string() + ", openings " + std::to_string(openings), true, openings);
}

TEST(SharedParse, TextReadThroughViewsMatchesOneRenderer) {
  const auto bytes = varied_pages();
  PageRenderer alone(bytes, RenderConfig{});
  auto parsed = parse(bytes);
  ASSERT_TRUE(parsed);
  PageRenderer first(bytes, parsed, RenderConfig{});
  PageRenderer second(bytes, parsed, RenderConfig{});
  for (std::uint64_t page : {0u, 4u}) {
    auto expected = alone.render(req(page, 1, RequestKind::Text));
    auto got = (page ? second : first).render(req(page, 1, RequestKind::Text));
    ASSERT_TRUE(expected.text && got.text) << page;
    EXPECT_EQ(got.text->plain_text(), expected.text->plain_text());
  }
}

// Four workers drawing at once share one parse, their views spread over
// openings of it; what each page gets does not depend on which worker drew
// it or what the others drew meanwhile.
TEST(SharedParse, PoolWorkersDrawingAtOnceMatchOneRenderer) {
  const auto bytes = varied_pages();
  PageRenderer alone(bytes, RenderConfig{});
  std::map<std::uint64_t, Drawn> expected;
  for (std::uint64_t p = 0; p < 6; ++p) expected[p] = drawn(alone.render(req(p, 2)));
  RenderPool pool(bytes, 4, RenderConfig{});
  // Each round asks for every page again once the previous round is in.
  for (int round = 0; round < 4; ++round) {
    std::vector<RenderRequest> asked;
    for (std::uint64_t p = 0; p < 6; ++p) asked.push_back(req(p, 2));
    pool.set_queue(asked);
    std::size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (got < asked.size() && std::chrono::steady_clock::now() < deadline) {
      auto page = pool.try_recv();
      if (!page) {
        std::this_thread::sleep_for(2ms);
        continue;
      }
      ++got;
      EXPECT_TRUE(drawn(*page) == expected[page->request.page])
          << "page " << page->request.page + 1 << ": " << describe(drawn(*page));
    }
    EXPECT_EQ(got, asked.size());
    pool.set_queue({});
  }
}

// Four workers reading text at once: while they share the parse each reads
// from an interpreter of its own, which no other thread touches and which
// therefore takes no locks; over a parse per taker each opens the file
// alone, and takes the glyph boxes and advances that another worker read
// from the same font first. Every page's glyphs, boxes, lines and spaces
// are what a renderer on its own reads, whichever worker read it.
TEST(SharedParse, PoolWorkersReadingTextAtOnceMatchOneRenderer) {
  std::vector<std::pair<std::string, SharedBytes>> files{{"built pages", varied_pages()}};
  for (const auto& f : quarn_testkit::corpus_files())
    files.emplace_back(f.path.filename().string(), share(quarn_testkit::read_file(f.path)));
  struct Case {
    std::string label;
    SharedBytes bytes;
    bool per_taker;
  };
  std::vector<Case> cases;
  for (const bool per_taker : {false, true})
    for (const auto& [file, bytes] : files)
      cases.push_back({file + (per_taker ? " (a parse per taker)" : " (a shared parse)"), bytes, per_taker});
  for (const auto& [label, bytes, per_taker] : cases) {
    PageRenderer alone(bytes, RenderConfig{});
    std::map<std::uint64_t, RenderedPage> expected;
    for (std::uint64_t p = 0; p < 12; ++p) {
      auto page = alone.render(req(p, 1, RequestKind::Text));
      if (page.error && page.error->find("does not exist") != std::string::npos) break;
      expected.emplace(p, std::move(page));
    }
    RenderPool pool = per_taker ? RenderPool::with_parsed(bytes, parse_per_taker(bytes), "", 4, RenderConfig{})
                                : RenderPool(bytes, 4, RenderConfig{});
    std::vector<RenderRequest> asked;
    for (const auto& [p, page] : expected) asked.push_back(req(p, 1, RequestKind::Text));
    pool.set_queue(asked);
    std::size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (got < asked.size() && std::chrono::steady_clock::now() < deadline) {
      auto page = pool.try_recv();
      if (!page) {
        std::this_thread::sleep_for(2ms);
        continue;
      }
      ++got;
      const auto& want = expected.at(page->request.page);
      const std::string where = label + " page " + std::to_string(page->request.page + 1);
      EXPECT_EQ(page->error, want.error) << where;
      ASSERT_EQ(page->text != nullptr, want.text != nullptr) << where;
      if (!want.text) continue;
      const auto& a = *page->text;
      const auto& b = *want.text;
      EXPECT_EQ(a.plain_text(), b.plain_text()) << where;
      EXPECT_EQ(a.lines, b.lines) << where;
      EXPECT_EQ(a.spaces, b.spaces) << where;
      ASSERT_EQ(a.glyphs.size(), b.glyphs.size()) << where;
      for (std::size_t g = 0; g < a.glyphs.size(); ++g)
        EXPECT_TRUE(a.glyphs[g].rect == b.glyphs[g].rect && a.glyphs[g].quad == b.glyphs[g].quad)
            << where << " glyph " << g;
    }
    EXPECT_EQ(got, asked.size()) << label;
  }
}

TEST(SharedParse, RenderHereDrawsFromThePoolsParse) {
  const auto bytes = varied_pages();
  RenderPool pool(bytes, 2, RenderConfig{});
  EXPECT_EQ(pool.bytes(), bytes);
  PageRenderer alone(bytes, RenderConfig{});
  for (std::uint64_t page : {0u, 3u, 0u}) {
    auto here = pool.render_here(req(page, 1.5f), false);
    ASSERT_TRUE(here);
    EXPECT_TRUE(drawn(*here) == drawn(alone.render(req(page, 1.5f)))) << page;
  }
  // The workers start from the parse the caller made.
  std::string failure;
  auto first = pool.parsed(failure);
  auto again = pool.parsed(failure);
  EXPECT_TRUE(first);
  EXPECT_EQ(first, again);
  pool.set_queue({req(1)});
  std::optional<RenderedPage> worker;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!worker && std::chrono::steady_clock::now() < deadline) {
    worker = pool.try_recv();
    if (!worker) std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(worker);
  EXPECT_TRUE(drawn(*worker) == drawn(alone.render(req(1))));

  // Strict renders refuse a scale past the renderer's limits; others draw
  // at the largest scale allowed.
  auto strict = pool.render_here(req(0, 1000), true);
  ASSERT_TRUE(strict);
  ASSERT_TRUE(strict->error);
  EXPECT_NE(strict->error->find("exceeds renderer limits"), std::string::npos) << *strict->error;
  auto lenient = pool.render_here(req(0, 1000), false);
  ASSERT_TRUE(lenient);
  EXPECT_FALSE(lenient->error);
  EXPECT_GT(lenient->width, 200u);
}

TEST(SharedParse, RenderHereOfAnUnreadableFileAnswersNone) {
  RenderPool pool(share({'n', 'o', 't', ' ', 'a', ' ', 'p', 'd', 'f'}), 1, RenderConfig{});
  EXPECT_FALSE(pool.render_here(req(0), false));
  std::string failure;
  EXPECT_FALSE(pool.parsed(failure));
}

// Over a parse per taker every worker opens the file for itself; one that
// cannot open it answers each page as a file that could not be parsed.
TEST(SharedParse, APerTakerParseOfAnUnreadableFileAnswersNotParsed) {
  const auto bytes = share({'n', 'o', 't', ' ', 'a', ' ', 'p', 'd', 'f'});
  auto pool = RenderPool::with_parsed(bytes, parse_per_taker(bytes), "", 2, RenderConfig{});
  pool.set_queue({req(0, 1, RequestKind::Text), req(1, 1, RequestKind::Text)});
  std::map<std::uint64_t, RenderedPage> got;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (got.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    if (auto page = pool.try_recv()) got.emplace(page->request.page, std::move(*page));
    else std::this_thread::sleep_for(2ms);
  }
  ASSERT_EQ(got.size(), 2u);
  for (const auto& [page, read] : got) {
    EXPECT_EQ(read.error.value_or(""), "the document could not be parsed") << page;
    EXPECT_FALSE(read.text) << page;
  }
}

TEST(SharedParse, PoolMadeFromAParseDrawsWithoutParsingAgain) {
  const auto bytes = varied_pages();
  auto parsed = parse(bytes);
  ASSERT_TRUE(parsed);
  auto pool = RenderPool::with_parsed(bytes, parsed, "", 2, RenderConfig{});
  std::string failure;
  EXPECT_EQ(pool.parsed(failure), parsed);
  pool.set_queue({req(0)});
  std::optional<RenderedPage> page;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!page && std::chrono::steady_clock::now() < deadline) {
    page = pool.try_recv();
    if (!page) std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->error);

  auto none = RenderPool::with_parsed(bytes, nullptr, "injected failure", 1, RenderConfig{});
  none.set_queue({req(0)});
  std::optional<RenderedPage> refused;
  while (!refused && std::chrono::steady_clock::now() < deadline) {
    refused = none.try_recv();
    if (!refused) std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->error.value_or(""), "the document could not be parsed");
}

}  // namespace QUARN_TEST_FILE
