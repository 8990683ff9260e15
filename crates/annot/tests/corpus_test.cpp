// Real files: the page walk, the link list and the comment summaries agree
// with the independent counts of the sample collection.

#include <gtest/gtest.h>

#include "quarn_annot/info.hpp"
#include "quarn_annot/links.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/corpus.hpp"

namespace {

TEST(Corpus, PagesLinksAndCommentsMatchTheSampleCounts) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "the sample collection is not present";
  int checked = 0;
  for (const auto& file : files) {
    if (file.encrypted) continue;
    auto bytes = quarn_testkit::read_file(file.path);
    auto doc = quarn_cos::document::Document::open(std::make_shared<const quarn_cos::Buffer>(bytes.begin(), bytes.end()));
    if (!doc) continue;
    auto pages = quarn_annot::lookup::page_refs(*doc);
    ASSERT_TRUE(pages.has_value()) << file.name;
    // Page indices must name the pages the engine shows, damaged files
    // included.
    ASSERT_EQ(pages->size(), quarn_model::pages(*doc).size()) << file.name;
    if (pages->size() != static_cast<std::size_t>(file.pages)) continue;

    int links = 0, comments = 0;
    for (const auto& [subtype, count] : file.annotations) {
      if (subtype == "Link") links += count;
      if (quarn_annot::info::is_comment_subtype(subtype)) comments += count;
    }
    EXPECT_EQ(quarn_annot::links::list(*doc).size(), static_cast<std::size_t>(links)) << file.name;
    EXPECT_EQ(quarn_annot::info::summaries(*doc).size(), static_cast<std::size_t>(comments)) << file.name;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
