// Every document query and the optimised copy over the real-world files:
// none may crash, and the answers keep the invariants that hold for any
// file (the space audit accounts for every byte, the optimised copy keeps
// its pages).

#include <gtest/gtest.h>

#include <numeric>

#include "helpers.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine;
using namespace engine_test;
using session::Session;

namespace {

TEST(CorpusQueries, EveryQueryAnswersOnEveryFile) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  std::size_t with_text = 0, with_outline = 0, optimised = 0;
  for (const auto& f : files) {
    if (f.encrypted) continue;
    SCOPED_TRACE(f.name);
    Session s;
    auto bytes = shared(quarn_testkit::read_file(f.path));
    auto id = s.open(f.path.filename().string(), std::nullopt, bytes);
    if (!id) continue;
    const auto* doc = s.get(*id);
    std::size_t pages = std::min<std::size_t>(doc->info().pages.size(), 3);
    std::vector<std::size_t> listed;
    for (std::size_t p = 0; p < pages; ++p) {
      listed.push_back(p);
      if (auto lines = doc->text_lines(p); lines && !lines->empty()) ++with_text;
      (void)doc->text_blocks(p);
      auto images = doc->page_images(p);
      for (std::size_t i = 0; images && i < images->size() && i < 2; ++i) (void)doc->page_image_file(p, i);
      (void)doc->editable_objects(p);
      (void)doc->measurement_paths(p);
    }
    auto backdrops = doc->page_backdrops(listed);
    ASSERT_TRUE(backdrops) << backdrops.error().message();
    EXPECT_EQ(backdrops->size(), listed.size());
    if (auto tree = s.outline_tree(*id, {}); tree && !tree->nodes.empty()) ++with_outline;
    (void)doc->text_styles();
    (void)doc->calculation_order();
    (void)doc->measurements();
    EXPECT_EQ(doc->hidden_info().kinds.size(), 10u);
    auto audit = doc->audit_space();
    ASSERT_TRUE(audit) << audit.error().message();
    auto total = std::accumulate(audit->begin(), audit->end(), std::uint64_t{0},
                                 [](std::uint64_t sum, const auto& use) { return sum + use.bytes; });
    // The space is that of the document as opened, which is a rewrite of
    // the file where opening rebuilt a lost page tree.
    EXPECT_GE(total, doc->current_bytes()->size());
    auto report = doc->accessibility_check(quarn_a11y::Options::defaults());
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->results.empty());
    (void)doc->tags();
    (void)doc->figures();

    // An optimised copy keeps every page (files small enough to keep the
    // run short).
    if (bytes->size() > (2u << 20)) continue;
    auto copy = s.optimized_bytes(*id, quarn_optimize::OptimizeOptions{}, {});
    ASSERT_TRUE(copy) << copy.error().message();
    auto reopened = quarn_cos::document::Document::open_as(copy->first, 1 << 30);
    ASSERT_TRUE(reopened) << reopened.error().message();
    Session again;
    auto id2 = again.open("copy.pdf", std::nullopt, copy->first);
    ASSERT_TRUE(id2) << id2.error().message();
    EXPECT_EQ(again.get(*id2)->info().pages.size(), doc->info().pages.size());
    ++optimised;
  }
  EXPECT_GE(with_text, 5u);
  EXPECT_GE(with_outline, 1u);
  EXPECT_GE(optimised, 5u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
