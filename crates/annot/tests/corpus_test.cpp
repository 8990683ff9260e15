// Real files: the page walk, the link list and the comment summaries agree
// with the independent counts of the sample collection.

#include <gtest/gtest.h>

#include "quarn_annot/info.hpp"
#include "quarn_annot/links.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

namespace {

// Compares three readers with counts recorded for each sample. Encrypted files and files that
// don't open are passed over, so only the remaining ones can fail here.
TEST(Corpus, PagesLinksAndCommentsMatchTheSampleCounts) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "the sample collection is not present";
  int checked = 0;
  for (const auto& file : files) {
    if (file.encrypted) continue;
    auto bytes = quarn_testkit::read_file(file.path);
    auto doc = quarn_cos::document::Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
    if (!doc) continue;
    auto pages = quarn_annot::lookup::page_refs(*doc);
    ASSERT_TRUE(pages.has_value()) << file.name;
    // Page indices must name the pages the engine shows, damaged files
    // included.
    ASSERT_EQ(pages->size(), quarn_model::pages(*doc).size()) << file.name;
    // The recorded annotation counts describe the recorded pages. If another number of pages was
    // found, comparing them would say nothing about the readers.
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
  // Without this the test would pass even if every sample had been skipped.
  EXPECT_GT(checked, 0);
}

}  // namespace

namespace {

// Damaged files still open through repair; every reader must answer
// without failing on whatever the repair recovered.
TEST(Damaged, ReadersAnswerOnRepairedFiles) {
  quarn_testkit::PdfBuilder b;
  // The reply is reserved first and so precedes its parent among the objects, while /Annots lists
  // the parent first. That keeps the two orders apart.
  auto reply = b.reserve();
  auto parent = b.add("<< /Subtype /Text /Rect [0 0 9 9] /NM (p) >>");
  b.set(reply, fmt::format("<< /Subtype /Text /Rect [0 0 9 9] /IRT {} 0 R >>", parent));
  auto link = b.add("<< /Subtype /Link /Rect [0 0 9 9] /A << /S /URI /URI (http://a.b) >> >>");
  b.add_page("", 612, 792, fmt::format("/Annots [{} 0 R {} 0 R {} 0 R]", parent, reply, link));
  auto bytes = b.build();
  namespace damage = quarn_testkit::damage;
  // Entry 0 is the undamaged file, and the loop relies on that position for its exact checks.
  const std::vector<quarn_testkit::Bytes> variants = {
      bytes, damage::garbage_startxref(bytes), damage::shift_offsets(bytes, 3), damage::truncate_xref(bytes),
      damage::remove_root(bytes), damage::truncate(bytes, bytes.size() * 2 / 3),
  };
  for (std::size_t v = 0; v < variants.size(); ++v) {
    const auto& data = variants[v];
    auto doc = quarn_cos::document::Document::open(std::make_shared<const quarn_cos::Contents>(data.begin(), data.end()));
    // A variant that can't be opened is acceptable; the requirement starts once a document exists.
    if (!doc) continue;
    auto summaries = quarn_annot::info::summaries(*doc);
    auto links = quarn_annot::links::list(*doc);
    auto pages = quarn_annot::lookup::page_refs(*doc);
    if (v == 0) {
      ASSERT_EQ(summaries.size(), 2u);
      // The reply points to page 0, entry 0, because the parent comes first in /Annots.
      EXPECT_EQ(summaries[1].reply_to, (std::pair<std::size_t, std::size_t>{0, 0}));
      ASSERT_EQ(links.size(), 1u);
    }
    if (!pages) continue;
    // Both loops run one step too far on purpose: p reaches the page count, and i reaches 3 on a
    // page that lists three annotations. The readers must cope with indices that don't exist.
    for (std::size_t p = 0; p <= pages->size(); ++p) {
      for (std::size_t i = 0; i < 4; ++i) {
        (void)quarn_annot::info::props(*doc, p, i);
        (void)quarn_annot::lookup::picture_rotation(*doc, p, i);
      }
    }
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
