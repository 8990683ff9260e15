#include "quarn_render/content_reader.hpp"

#include <gtest/gtest.h>

#include "quarn_content/inline_image.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_content;

namespace {
std::span<const std::uint8_t> span_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
}  // namespace

// With the page interpreter installed, its reading of the instruction settles
// an inline image's extent first and the image is no fallback; where it can't
// say, the content module's own rules decide as before.
TEST(ContentReader, TheInterpretersReadingSettlesInlineImagesFirst) {
  quarn_render::install_content_reader();
  struct Case {
    const char* what;
    std::string text;
    std::string data;
    std::string rest;
    ImageExtent extent;
    int fallback;
  } cases[] = {
      {"unfiltered", "BI /W 2 /H 1 /BPC 8 /CS /G ID ab EI Q", "ab", " Q", ImageExtent::Reader, 0},
      {"CR LF after ID", "BI /W 2 /H 1 /BPC 8 /CS /G ID\r\nab EI Q", "ab", " Q", ImageExtent::Reader, 0},
      {"more data than its size needs is passed over to EI", "BI /W 1 /H 1 /BPC 8 /CS /G ID ab EI Q", "a",
       " Q", ImageExtent::Reader, 0},
      {"a colour space named from the resources", "BI /W 2 /H 1 /BPC 8 /CS /CS0 ID ab EI Q", "ab", " Q",
       ImageExtent::Searched, 1},
      {"a reference in the dictionary", "BI /W 2 /H 1 /BPC 8 /CS /G /DP 4 0 R ID ab EI Q", "ab", " Q",
       ImageExtent::Computed, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = span_of(c.text);
    auto read = inline_image(bytes, 0, 2);
    ASSERT_TRUE(read.image.has_value());
    EXPECT_EQ(read.image->data, c.data);
    EXPECT_EQ(c.text.substr(read.end), c.rest);
    EXPECT_EQ(read.extent, c.extent);
    EXPECT_EQ(read.fallback, c.fallback);
  }
  // No EI anywhere: the interpreter's reading does not hold, and the data
  // runs to the end of the content.
  auto open = inline_image(span_of("BI /W 2 /H 1 /BPC 8 /CS /G ID ab"), 0, 2);
  EXPECT_EQ(open.fallback, 1);
  quarn_content::set_content_reader(nullptr);
}

}  // namespace QUARN_TEST_FILE
