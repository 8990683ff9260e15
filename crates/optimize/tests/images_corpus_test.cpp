#include <gtest/gtest.h>

#include "quarn_cos/writer.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_optimize/images.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_optimize;
using quarn_cos::document::Document;

// Real files through strip joining and the image pass with the standard
// options: nothing fails, the copy writes and reopens with its pages, and
// the replaced images never grow. Page counts are compared with a copy
// written untouched, so that a writer limit on some damaged file is not
// taken for a fault of the passes.
TEST(ImagesCorpus, PassesKeepFilesReadable) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "sample collection not present";
  for (const auto& file : files) {
    if (file.encrypted) continue;
    auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(file.path)));
    if (!doc) continue;
    std::vector<quarn_cos::object::ObjRef> refs;
    for (const auto& p : quarn_model::pages(*doc)) refs.push_back(p.id);
    if (refs.empty()) continue;
    auto reopen_pages = [](const Document& d) -> std::optional<std::size_t> {
      auto out = quarn_cos::writer::write_full(d, {});
      if (!out) return std::nullopt;
      auto again = Document::open(std::make_shared<const quarn_cos::Contents>(std::move(*out)));
      if (!again) return std::nullopt;
      return quarn_model::pages(*again).size();
    };
    const auto baseline = reopen_pages(*doc);
    OptimizeReport report;
    auto budget = quarn_cos::budget::ImageBudget::new_(*doc);
    Progress go_on = [](const Stage&) { return true; };
    for (const auto& ref : refs) {
      auto merged = fragments::merge_page(*doc, ref, report, go_on, budget);
      ASSERT_TRUE(merged) << file.name << ": " << merged.error().message();
    }
    auto ran = images::run(*doc, refs, OptimizeOptions{}, report, go_on, budget);
    ASSERT_TRUE(ran) << file.name << ": " << ran.error().message();
    EXPECT_LE(report.image_bytes_after, report.image_bytes_before) << file.name;
    EXPECT_EQ(reopen_pages(*doc), baseline) << file.name;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
