// The document's page text: one reader for every caller, kept until the
// document shows other bytes or settings, failures answered as such, and
// ligature glyphs given to readers as their letters.

#include "quarn_engine/page_text_file.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "helpers.hpp"
#include "pool_arrivals.hpp"
#include "quarn_engine/export.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_render/raster/pool.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

namespace {

using engine_test::shared;
using engine_test::simple_pdf;
using quarn_engine::session::Session;
namespace page_text = quarn_engine::page_text;

// One line per page, "Page 1", "Page 2", ...
engine_test::SharedBytes numbered(int pages) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  for (int i = 1; i <= pages; ++i) b.add_page("BT /F1 20 Tf 72 700 Td (Page " + std::to_string(i) + ") Tj ET");
  return shared(b.build());
}

// Helvetica whose code for `code` maps to the given UTF-16 hex text: a
// ligature glyph as a font with a ToUnicode map presents it.
engine_test::SharedBytes mapped(const std::string& content, char code, const std::string& unicode) {
  quarn_testkit::PdfBuilder b;
  const auto font = b.add_font("F1");
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(code));
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /L def "
      "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <" +
      std::string(hex) + "> <" + unicode + "> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
  const auto to_unicode = b.add_stream("", cmap);
  b.set(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode " +
                  std::to_string(to_unicode) + " 0 R >>");
  b.add_page(content);
  return shared(b.build());
}

TEST(PageText, WorkersFollowPagesAndProcessors) {
  using page_text::workers_for;
  EXPECT_EQ(workers_for(7, 16), 1u);
  EXPECT_EQ(workers_for(8, 4), 4u);
  EXPECT_EQ(workers_for(8, 16), 8u);
  EXPECT_EQ(workers_for(100, 1), 1u);
  EXPECT_EQ(workers_for(100, 0), 1u);  // processor count unknown
}

// Pages read on the pool come out in page order whatever order the
// workers finish them in (the first pages are held up), and a taker that
// says stop gets no further page.
TEST(PageText, EachPageHandsPagesOverInOrderAndStopsWhenAsked) {
  constexpr std::size_t kPages = 40;
  const auto bytes = numbered(static_cast<int>(kPages));
  quarn_render::raster::RenderConfig config;
  config.layers = std::make_shared<const std::vector<quarn_render::raster::LayerChoice>>();
  quarn_render::raster::pool::testing::set_render_hook([](const quarn_render::raster::RenderRequest& request) {
    if (request.page < 2) std::this_thread::sleep_for(std::chrono::milliseconds(100 * (2 - request.page)));
  });
  struct Case {
    std::size_t workers;
    std::size_t stop_after;  // the last page the taker accepts
  };
  for (const Case c : {Case{2, kPages}, Case{3, kPages}, Case{2, 9}}) {
    SCOPED_TRACE(testing::Message() << c.workers << " workers, stop after " << c.stop_after);
    std::vector<std::size_t> seen;
    page_text::each_page(bytes, config, kPages, c.workers,
                         [&](std::size_t k, const quarn_render::raster::RenderedPage& page) {
                           seen.push_back(k);
                           EXPECT_FALSE(page.error) << *page.error;
                           EXPECT_EQ(page.request.page, k);
                           EXPECT_EQ(page.plain_text.value_or("(none)"), "Page " + std::to_string(k + 1));
                           EXPECT_EQ(page.text, nullptr);  // the glyphs stayed with the worker
                           return k < c.stop_after;
                         });
    std::vector<std::size_t> expected;
    for (std::size_t k = 0; k < std::min(kPages, c.stop_after + 1); ++k) expected.push_back(k);
    EXPECT_EQ(seen, expected);
  }
  quarn_render::raster::pool::testing::set_render_hook({});
}

// The reader of a pool's pages is woken once the pages it waits for came
// in: those that came in before it took the pool's results count no more,
// and a wait for several is not ended by fewer.
TEST(PageText, ArrivalsCountThePagesComeInSinceTheLastTaking) {
  quarn_engine::detail::PoolArrivals arrivals;
  constexpr std::chrono::milliseconds kNow{0};
  EXPECT_FALSE(arrivals.wait_for(1, kNow));
  arrivals.notify();
  arrivals.notify();
  EXPECT_FALSE(arrivals.wait_for(3, kNow));  // two came in; the wait ends them
  arrivals.notify();
  arrivals.notify();
  EXPECT_TRUE(arrivals.wait_for(2, kNow));
  arrivals.notify();
  arrivals.taking();
  EXPECT_FALSE(arrivals.wait_for(1, kNow));
  arrivals.notify();
  EXPECT_TRUE(arrivals.wait_for(0, kNow));  // none asked: one is enough
  // A wait for several sleeps through fewer and is woken by the last.
  std::thread pages([&] {
    for (int i = 0; i < 3; ++i) arrivals.notify();
  });
  EXPECT_TRUE(arrivals.wait_for(3, std::chrono::minutes(1)));
  pages.join();
}

// Given the object layer's parse of the file, no reader parses it again for
// its encryption check and page tree, on the pool as on this thread; the
// pages read the same either way.
TEST(PageText, ReadersOfAFileOpenFromTheCallersParse) {
  constexpr std::size_t kPages = 12;
  const auto bytes = numbered(static_cast<int>(kPages));
  auto parsed = quarn_cos::document::Document::open_as(bytes, quarn_cos::document::kStreamLimit);
  ASSERT_TRUE(parsed);
  std::atomic<int> checks{0};
  quarn_render::raster::testing::set_encryption_check_hook([&] { ++checks; });
  for (const bool given : {false, true}) {
    SCOPED_TRACE(given ? "with the caller's parse" : "without");
    quarn_render::raster::RenderConfig config;
    config.layers = std::make_shared<const std::vector<quarn_render::raster::LayerChoice>>();
    if (given) config.parsed = std::make_shared<const quarn_cos::document::Document>(*parsed);
    checks = 0;
    std::vector<std::string> texts;
    page_text::each_page(bytes, config, kPages, 2, [&](std::size_t, const quarn_render::raster::RenderedPage& page) {
      texts.push_back(page.plain_text.value_or("(none)"));
      return true;
    });
    texts.push_back(page_text::one_page(bytes, config, 3).plain_text.value_or("(none)"));
    if (given) EXPECT_EQ(checks, 0);
    else EXPECT_GE(checks, 2);  // a worker or two, and the page read here
    ASSERT_EQ(texts.size(), kPages + 1);
    for (std::size_t k = 0; k < kPages; ++k) EXPECT_EQ(texts[k], "Page " + std::to_string(k + 1));
    EXPECT_EQ(texts.back(), "Page 4");
  }
  quarn_render::raster::testing::set_encryption_check_hook(nullptr);
}

TEST(PageText, CacheStampsEvictsAndDropsStaleEntries) {
  page_text::Cache cache;
  quarn_render::raster::RenderConfig config;
  auto version = std::make_shared<const quarn_cos::Contents>(1, 0);
  auto text = std::make_shared<const quarn_render::text::PageText>();
  cache.limit = page_text::Cache::estimate(*text) * 2;
  cache.put({0, 0}, version, config, text);
  cache.put({0, 1}, version, config, text);
  ASSERT_TRUE(cache.get({0, 0}, version, config));  // page 0 is now the most recent
  cache.put({0, 2}, version, config, text);         // evicts page 1
  EXPECT_FALSE(cache.entries.count({0, 1}));
  EXPECT_EQ(cache.bytes, cache.limit);
  auto other = std::make_shared<const quarn_cos::Contents>(2, 0);
  EXPECT_FALSE(cache.get({0, 0}, other, config));  // stale: read from another buffer
  auto hidden = config;
  hidden.hide_comments = true;
  EXPECT_FALSE(cache.get({0, 2}, version, hidden));  // stale: read with other settings
  cache.put({0, 0}, version, config, text);
  cache.drop_stale(0, other, config);
  EXPECT_TRUE(cache.entries.empty());
  EXPECT_EQ(cache.bytes, 0u);
  cache.put({0, 0}, version, config, text);
  cache.remove_page({0, 7});
  EXPECT_EQ(cache.by_stamp.size(), cache.entries.size());
  cache.counter = UINT64_MAX;
  EXPECT_EQ(cache.stamp(), 1u);
  EXPECT_TRUE(cache.entries.empty());
  EXPECT_EQ(cache.bytes, 0u);
}

// Documents sharing one cache share its budget: the least recently served
// text goes first, whoever it belongs to; a document's stale texts and its
// closing drop only its own.
TEST(PageText, OwnersShareOneBudget) {
  page_text::Cache cache;
  quarn_render::raster::RenderConfig config;
  auto first = std::make_shared<const quarn_cos::Contents>(1, 0);
  auto second = std::make_shared<const quarn_cos::Contents>(2, 0);
  auto text = std::make_shared<const quarn_render::text::PageText>();
  cache.limit = page_text::Cache::estimate(*text) * 2;
  cache.put({1, 0}, first, config, text);
  cache.put({2, 0}, second, config, text);
  ASSERT_TRUE(cache.get({1, 0}, first, config));
  cache.put({2, 1}, second, config, text);  // evicts document 2's page 0, the oldest
  EXPECT_TRUE(cache.entries.count({1, 0}));
  EXPECT_FALSE(cache.entries.count({2, 0}));
  EXPECT_EQ(cache.kept(1), 1u);
  EXPECT_EQ(cache.kept(2), 1u);
  cache.drop_stale(1, second, config);  // document 1 now shows other bytes
  EXPECT_EQ(cache.kept(1), 0u);
  EXPECT_EQ(cache.kept(2), 1u);
  cache.put({1, 0}, first, config, text);
  cache.remove_owner(2);
  EXPECT_EQ(cache.kept(1), 1u);
  EXPECT_EQ(cache.kept(2), 0u);
  EXPECT_EQ(cache.bytes, page_text::Cache::estimate(*text));

  // With 4096 texts kept, one more evicts the least recently served.
  cache.limit = 67'108'864;
  for (std::size_t page = 0; page < page_text::Cache::kMaxEntries; ++page)
    cache.put({3 + page % 2, page}, first, config, text);
  EXPECT_EQ(cache.entries.size(), page_text::Cache::kMaxEntries);
  EXPECT_FALSE(cache.entries.count({1, 0}));
  cache.put({5, 0}, first, config, text);
  EXPECT_EQ(cache.entries.size(), page_text::Cache::kMaxEntries);
  EXPECT_FALSE(cache.entries.count({3, 0}));
  EXPECT_TRUE(cache.entries.count({4, 1}));
}

TEST(PageText, TheDocumentKeepsItsTextsUntilItChanges) {
  Session s;
  auto id = s.open("ten.pdf", std::nullopt, numbered(10)).value();
  const auto* d = s.get(id);
  // Ten pages on workers where the machine has them, in the order asked.
  const std::vector<std::size_t> all = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  auto texts = d->page_texts(all);
  ASSERT_EQ(texts.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    ASSERT_TRUE(texts[i]) << texts[i].error();
    EXPECT_EQ((*texts[i])->plain_text(), "Page " + std::to_string(all[i] + 1));
  }
  EXPECT_EQ(d->page_text_reader().kept(), 10u);
  auto twice = d->page_texts({2, 2, 40});
  ASSERT_EQ(twice.size(), 3u);
  EXPECT_EQ(twice[0]->get(), texts[7]->get());  // the kept text itself
  EXPECT_EQ(twice[1]->get(), twice[0]->get());
  EXPECT_EQ(twice[2].error(), "page is out of range");

  // Text hidden from view is still the page's text.
  TestHook::render_config(*s.get_mut(id)).hide_text = true;
  EXPECT_EQ((*s.get(id)->page_texts({3})[0])->plain_text(), "Page 4");
  EXPECT_EQ(s.get(id)->page_texts({3})[0]->get(), texts[6]->get());
}

TEST(PageText, OtherBytesOrLayersDropWhatWasKept) {
  page_text::Store store;
  auto first = numbered(3), second = numbered(3);
  auto old_reader = store.reader(first, {}, 3);
  auto kept = old_reader.read({0, 1, 2});
  EXPECT_EQ(old_reader.kept(), 3u);
  // The document moved on: its next read drops every text of the old bytes.
  auto reader = store.reader(second, {}, 3);
  auto fresh = reader.read({0});
  ASSERT_TRUE(fresh[0]);
  EXPECT_NE(fresh[0]->get(), kept[0]->get());
  EXPECT_EQ(reader.kept(), 1u);
  // A reader made before still reads what the document said then.
  EXPECT_EQ((*old_reader.read({2})[0])->plain_text(), "Page 3");
  // Another choice of layers is another reading.
  quarn_render::raster::RenderConfig layers;
  layers.layers = std::make_shared<const std::vector<quarn_render::raster::LayerChoice>>();
  auto layered = store.reader(second, layers, 3).read({0});
  ASSERT_TRUE(layered[0]);
  EXPECT_NE(layered[0]->get(), fresh[0]->get());
}

TEST(PageText, AnUnreadablePageAnswersWhyNeverAnEmptyPage) {
  page_text::Store store;
  auto reader = store.reader(shared(quarn_testkit::to_bytes("%PDF-1.7\nnot a PDF\n")), {}, 3);
  for (const auto& r : reader.read({0, 1, 2})) {
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
  }
  EXPECT_EQ(reader.kept(), 0u);  // failures are read again next time
  auto stop = std::make_shared<std::atomic<bool>>(true);
  auto good = store.reader(simple_pdf(1), {}, 1);
  EXPECT_EQ(good.read({0}, stop)[0].error(), page_text::kCancelled);
}

TEST(PageText, LigaturesReachReadersAsLetters) {
  struct Case {
    std::string unicode;  // what the font maps the X glyph to
    std::string word;     // what readers get for "Xrst"
    std::size_t letters;
  };
  const std::vector<Case> cases = {
      {"FB01", "first", 2}, {"FB02", "flrst", 2}, {"FB03", "ffirst", 3}, {"FB04", "fflrst", 3},
      {"FB00", "ffrst", 2}, {"FB06", "strst", 2}, {"0066", "frst", 1},  // a plain letter stays one glyph
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unicode);
    page_text::Store store;
    auto reader = store.reader(mapped("BT /F1 20 Tf 72 700 Td (Xrst Xrst) Tj ET", 'X', c.unicode), {}, 1);
    auto read = reader.read({0});
    ASSERT_TRUE(read[0]) << read[0].error();
    const auto& text = **read[0];
    EXPECT_EQ(text.plain_text(), c.word + " " + c.word);
    EXPECT_EQ(text.find_opts(c.word, true, true).size(), 2u);
    ASSERT_GE(text.glyphs.size(), c.letters + 3);
    // The pieces share the glyph's box in writing order, edge to edge, at
    // the glyph's height.
    const float left = text.glyphs[0].rect[0];
    const float right = text.glyphs[c.letters - 1].rect[2];
    EXPECT_GT(right - left, 5.0f);
    for (std::size_t k = 0; k < c.letters; ++k) {
      const auto& r = text.glyphs[k].rect;
      EXPECT_NEAR(r[2] - r[0], (right - left) / static_cast<float>(c.letters), 0.01f);
      EXPECT_FLOAT_EQ(r[1], text.glyphs[0].rect[1]);
      EXPECT_FLOAT_EQ(r[3], text.glyphs[0].rect[3]);
      if (k > 0) {
        EXPECT_NEAR(r[0], text.glyphs[k - 1].rect[2], 0.01f);
      }
    }
    EXPECT_LE(right, text.glyphs[c.letters].rect[0] + 0.01f);  // before the "r"
    // The letters stay one word on the glyph's line.
    EXPECT_EQ(text.glyphs[c.letters].text, "r");
    for (std::size_t k = 1; k < c.letters; ++k) EXPECT_EQ(text.lines[k], text.lines[0]);
    for (std::size_t k = 1; k < c.letters; ++k) EXPECT_FALSE(text.spaces[k]);
  }
}

// A snapshot of `pages` pages of `bytes`, with no document around it.
quarn_engine::exports::Exporter exporter_of(engine_test::SharedBytes bytes, std::size_t pages) {
  quarn_engine::exports::ExportSource source;
  source.bytes = std::move(bytes);
  source.sizes.assign(pages, {612.0f, 792.0f});
  return quarn_engine::exports::Exporter::from_source(std::move(source));
}

TEST(TextExport, TrimsEachPageAndPartsThemWithFormFeeds) {
  using Pages = std::vector<std::size_t>;
  const auto one = exporter_of(mapped("BT /F1 20 Tf 72 700 Td (one  ) Tj ET", 'X', "0058"), 1);
  auto plain = one.text_of(Pages{0, 0});
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain, "one\n\fone\n");
  // One page's text is the page's whole text, its trailing space kept.
  const std::string whole = one.text(0).value();
  EXPECT_TRUE(whole.starts_with("one") && whole.size() > 3) << whole;
  // A no-break space at the end is white space too.
  auto trimmed = exporter_of(mapped("BT /F1 20 Tf 72 700 Td (one X) Tj ET", 'X', "00A0"), 1).text_of(Pages{0});
  ASSERT_TRUE(trimmed) << trimmed.error();
  EXPECT_EQ(*trimmed, "one\n");
  EXPECT_EQ(one.text_of(Pages{}).value(), "");
  auto two = exporter_of(numbered(2), 2).text_of(Pages{0, 1});
  ASSERT_TRUE(two) << two.error();
  EXPECT_EQ(*two, "Page 1\n\fPage 2\n");
}

// The first page in list order that fails names itself, one-based; nothing
// read before it is answered.
TEST(TextExport, TheFirstFailingPageAnswers) {
  using Pages = std::vector<std::size_t>;
  const auto eleven = exporter_of(numbered(11), 11);
  EXPECT_EQ(eleven.text(11).error(), "page 12 does not exist");
  EXPECT_EQ(eleven.text_of(Pages{0, 11, 12}).error(), "page 12 does not exist");

  const auto broken = exporter_of(shared(quarn_testkit::to_bytes("%PDF-1.7\nnot a PDF\n")), 3);
  auto read = page_text::Store{}.reader(shared(quarn_testkit::to_bytes("%PDF-1.7\nnot a PDF\n")), {}, 3).read({2});
  ASSERT_FALSE(read[0]);
  const std::string why = "page 3: " + read[0].error();
  EXPECT_EQ(broken.text(2).error(), why);
  // A page that cannot be read before one beyond the document: its failure.
  EXPECT_EQ(broken.text_of(Pages{2, 1, 7}).error(), why);
}

// The text export and the file checker read through the document's page
// text now; for every file of the collection they give what their own
// readings gave: the export's renderer with the export's settings page by
// page, and the checker's own text request.
TEST(PageText, CorpusTextExportAndCheckerReadAsBefore) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  std::size_t compared = 0;
  for (const auto& f : files) {
    if (f.encrypted) continue;
    SCOPED_TRACE(f.name);
    Session s;
    auto id = s.open(f.path.filename().string(), f.path.string(), shared(quarn_testkit::read_file(f.path)));
    if (!id) continue;
    const auto* doc = s.get(*id);
    ASSERT_NE(doc, nullptr);
    std::vector<std::size_t> pages;
    for (std::size_t p = 0; p < doc->info().pages.size(); ++p) pages.push_back(p);

    // The export as it read before: each page on a renderer of its own.
    const auto source = quarn_engine::exports::export_source(*doc);
    std::string before;
    for (std::size_t k = 0; k < pages.size(); ++k) {
      const auto read = page_text::one_page(source.bytes, source.config, pages[k]);
      ASSERT_FALSE(read.error) << *read.error;
      std::string body = read.plain_text.value_or(std::string());
      while (!body.empty() && std::string_view(" \t\n\r\f\v").find(body.back()) != std::string_view::npos)
        body.pop_back();
      if (k > 0) before += '\f';
      before += body + '\n';
    }
    auto now = quarn_engine::exports::Exporter(*doc).text_of(pages);
    ASSERT_TRUE(now) << now.error();
    EXPECT_EQ(*now, before);

    // The checker: its settings, one renderer for the file.
    quarn_render::raster::RenderConfig config;
    config.layers = std::make_shared<const std::vector<quarn_render::raster::LayerChoice>>();
    quarn_render::raster::PageRenderer own(source.bytes, config), shared_reader(source.bytes, config);
    for (auto page : pages) {
      quarn_render::raster::RenderRequest request;
      request.page = page;
      request.kind = quarn_render::raster::RequestKind::Text;
      request.scale = 1.0f;
      const auto old = own.render(request);
      const auto read = page_text::read_with(shared_reader, page);
      ASSERT_EQ(bool(old.error), !read) << page;
      if (!read) continue;
      ASSERT_TRUE(old.text);
      EXPECT_EQ((*read)->text_of(0, (*read)->glyphs.size()), old.text->text_of(0, old.text->glyphs.size())) << page;
      EXPECT_EQ((*read)->glyphs.size(), old.text->glyphs.size()) << page;
    }
    ++compared;
  }
  EXPECT_GE(compared, 20u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
