// The measurement readers over real files: nothing fails as a whole, the
// listing never claims more measurements than the file has dimension-capable
// annotations, and view coordinates survive a round trip.

#include "quarn_testkit/corpus.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "quarn_measure/measure.hpp"
#include "quarn_model/page_tree.hpp"

namespace QUARN_TEST_FILE {

TEST(Corpus, ReadersHoldUpOnRealFiles) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  std::size_t segments = 0;
  for (const auto& file : files) {
    if (file.encrypted) continue;
    SCOPED_TRACE(file.name);
    const auto bytes = quarn_testkit::read_file(file.path);
    auto doc = quarn_cos::document::Document::open(
        std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
    if (!doc) continue;

    const auto listing = quarn_measure::list(*doc);
    int shapes = 0;
    for (const char* subtype : {"Line", "PolyLine", "Polygon"}) {
      const auto it = file.annotations.find(subtype);
      if (it != file.annotations.end()) shapes += it->second;
    }
    EXPECT_LE(static_cast<int>(listing.measurements.size() + listing.unsupported.size()), shapes);
    EXPECT_FALSE(listing.truncated);

    const std::size_t pages = std::min<std::size_t>(quarn_model::pages(*doc).size(), 3);
    for (std::size_t page = 0; page < pages; ++page) {
      auto g = quarn_measure::snap::geometry(*doc, page);
      ASSERT_TRUE(g);
      segments += g->segments.size();
      EXPECT_TRUE(g->snap({100, 100}, 20, {}).has_value());

      const quarn_measure::Point view{50, 70};
      auto user = quarn_measure::view_to_user(*doc, page, view);
      ASSERT_TRUE(user) << user.error().message();
      auto back = quarn_measure::user_to_view(*doc, page, *user);
      ASSERT_TRUE(back);
      EXPECT_NEAR(back->x, view.x, 1e-6);
      EXPECT_NEAR(back->y, view.y, 1e-6);
      EXPECT_TRUE(quarn_measure::scale_at_or(*doc, page, *user, 1.0 / 72, "in").has_value());
    }
  }
  // Some of the files draw rules, frames or charts.
  EXPECT_GT(segments, 0u);
}

}  // namespace QUARN_TEST_FILE
