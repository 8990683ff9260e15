#include <gtest/gtest.h>

#include <memory>

#include "quarn_cos/holding.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_optimize/links.hpp"
#include "quarn_optimize/optimize.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using namespace quarn_optimize;

// Every readable file of the collection comes out of the clean-up passes
// and a full rewrite as a file with the same pages.
TEST(DriverCorpus, OptimisedCopiesKeepTheirPages) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "sample collection not present";
  OptimizeOptions options;
  options.discard_tags = true;
  options.discard_print_settings = true;
  options.color.compression = options.gray.compression = ColorCompression::retain();
  options.color.downsample = options.gray.downsample = options.mono.downsample = false;
  options.mono.compression = MonoCompression::Retain;
  int checked = 0;
  for (const auto& file : files) {
    if (file.encrypted) continue;
    auto bytes = std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(file.path));
    auto doc = Document::open(bytes);
    if (!doc) continue;
    // A file whose page tree root cannot be read reaches the optimiser only
    // after the session has rebuilt its tree; such raw files are left out.
    auto root = doc->root();
    const auto catalog = root ? quarn_cos::held::dict_of(doc->get(*root)) : quarn_cos::held::HeldDict{};
    const auto* pages_entry = catalog ? catalog->get("Pages") : nullptr;
    if (!pages_entry || !doc->resolve(*pages_entry)->as_dict()) continue;
    const auto before = quarn_model::pages(*doc).size();
    auto report = optimize_with_progress(*doc, options, [](const Stage&) { return true; });
    ASSERT_TRUE(report) << file.name << ": " << report.error().message();
    // Removing unreferenced names never breaks a link or bookmark that
    // was valid: a second look finds nothing more to remove.
    std::vector<quarn_cos::object::ObjRef> refs;
    for (const auto& page : quarn_model::pages(*doc)) refs.push_back(page.id);
    auto second = links::remove_invalid(*doc, refs);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, links::InvalidCounts{}) << file.name;
    quarn_cos::writer::WriteOptions write;
    write.object_streams = true;
    auto out = quarn_cos::writer::write_full(*doc, write);
    ASSERT_TRUE(out) << file.name << ": " << out.error().message();
    auto again = Document::open(std::make_shared<const quarn_cos::Contents>(std::move(*out)));
    ASSERT_TRUE(again) << file.name << ": " << again.error().message();
    EXPECT_EQ(quarn_model::pages(*again).size(), before) << file.name;
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
