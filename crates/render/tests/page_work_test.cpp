// A page's drawing and reading are bounded by its real work: hostile pages
// end within their work, or lose only the element that fails, and keep the
// rest of their text and pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "helpers.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_testkit/hostile.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_render::raster;
using namespace render_test;
namespace hostile = quarn_testkit::hostile;

namespace {

struct Case {
  const char* name;
  std::function<std::vector<std::uint8_t>()> make;
  // The work lowered for the test, where a small instance shows the bound.
  std::function<void(quarn_cos::budget::PageWork&)> lower;
  bool after;        // whether the text after the hostile part is read
  const char* note;  // the page's one note
  // Reading text loads no image, so an image that can't be loaded is only
  // left out while drawing.
  bool images = false;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"unmatched saves", [] { return hostile::unmatched_saves(4000000); }, {}, true, nullptr},
      {"form fan-out", [] { return hostile::form_fan_out(30); }, {}, false,
       "page 1 is too complex to read (more than 50000 form drawings)"},
      {"long string", [] { return hostile::long_string(200000); }, [](auto& w) { w.glyphs = 100000; }, false,
       "page 1 is too complex to read (more than 100000 glyphs)"},
      {"operators", [] { return hostile::unmatched_saves(5000); }, [](auto& w) { w.operators = 1000; }, false,
       "page 1 is too complex to read (more than 1000 operators)"},
      {"endless content", [] { return hostile::endless_content(8u << 20); }, [](auto& w) { w.bytes = 1u << 20; }, false,
       "page 1 is too complex to read (more than 1048576 bytes of content)"},
      {"self-painting pattern", hostile::self_painting_pattern, {}, true,
       "pattern P0 was skipped: it is drawn more than 32 levels deep"},
      // The interpreter passes over the inner drawing; the page tells it.
      {"self-drawing form", [] { return hostile::self_drawing_form(false); }, {}, true,
       "form X was skipped: it draws itself"},
      {"form drawing itself through another", [] { return hostile::self_drawing_form(true); }, {}, true,
       "form X was skipped: it draws itself"},
      {"recursive Type 3 glyph", hostile::recursive_type3_glyph, {}, true,
       "font T was replaced by a substitute: recursive type3 font"},
      {"huge inline image", [] { return hostile::huge_inline_image(100000, 100000); }, {}, true,
       "an inline image was skipped: image is too wide", true},
      {"image too wide", [] { return hostile::bad_image("/Width 100000 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8"); },
       {}, true, "image Im0 was skipped: image is too wide", true},
      {"zero-width image", [] { return hostile::bad_image("/Width 0 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8"); },
       {}, true, "image Im0 was skipped: image width is zero (or less)", true},
      {"picture-filtered content", hostile::picture_filtered_content, {}, false,
       "a content stream was skipped: its filter JBIG2Decode decodes pictures"},
  };
  return all;
}

RenderConfig config_for(const Case& c) {
  RenderConfig config;
  if (c.lower) c.lower(config.work);
  return config;
}

RenderRequest text_request() {
  RenderRequest r;
  r.kind = RequestKind::Text;
  return r;
}

// Dark pixels in the band of the page where a line of text was drawn
// (y in points from the top, at scale 1).
std::size_t dark_pixels(const RenderedPage& page, int top, int bottom) {
  std::size_t dark = 0;
  const auto bytes = page.pixels.bytes();
  for (int y = top; y < bottom && y < static_cast<int>(page.height); ++y)
    for (std::uint32_t x = 0; x < page.width; ++x)
      if (bytes[(static_cast<std::size_t>(y) * page.width + x) * 4] < 128) ++dark;
  return dark;
}

}  // namespace

TEST(PageWork, TextKeepsWhatTheHostilePartLeaves) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    PageRenderer renderer(share(c.make()), config_for(c));
    const auto page = renderer.render(text_request());
    ASSERT_FALSE(page.error) << *page.error;
    ASSERT_TRUE(page.text);
    const std::string text = page.text->plain_text();
    if (std::string_view(c.name) != "picture-filtered content") {
      EXPECT_NE(text.find("Before"), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("After") != std::string::npos, c.after) << text;
    if (c.note && !c.images) {
      EXPECT_NE(std::find(page.notes.begin(), page.notes.end(), c.note), page.notes.end())
          << (page.notes.empty() ? std::string("no notes") : page.notes.front());
      // Only a cut at the page's work is content past its safety budget.
      EXPECT_EQ(std::find(page.warnings.begin(), page.warnings.end(), RenderWarning::ContentSkipped) !=
                    page.warnings.end(),
                std::string_view(c.note).starts_with("page 1 is too complex to read"));
    } else {
      EXPECT_TRUE(page.notes.empty()) << page.notes.front();
    }
  }
}

TEST(PageWork, DrawingKeepsWhatTheHostilePartLeaves) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    PageRenderer renderer(share(c.make()), config_for(c));
    RenderRequest request;
    request.scale = 1;
    const auto page = renderer.render(request);
    ASSERT_FALSE(page.error) << *page.error;
    ASSERT_EQ(page.width, 612u);
    // "Before" sits at y 700 and "After" at y 600 (baselines, from the bottom).
    if (std::string_view(c.name) != "picture-filtered content") {
      EXPECT_GT(dark_pixels(page, 72, 92), 50u);
    }
    EXPECT_EQ(dark_pixels(page, 172, 192) > 50, c.after);
    if (c.note) {
      EXPECT_NE(std::find(page.notes.begin(), page.notes.end(), c.note), page.notes.end());
    }
  }
}

// The saves past the cap keep nothing and their restores restore nothing:
// what the q operators under the cap saved is given back in order.
TEST(PageWork, SavesPastTheCapRestoreInOrder) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  // Red is saved at depth 1; 6000 saves later (past the 4096 kept) and as
  // many restores, one more restore gives back black for the text.
  std::string content = "q 1 0 0 rg ";
  for (int i = 0; i < 6000; ++i) content += "q ";
  for (int i = 0; i < 6000; ++i) content += "Q ";
  content += "72 500 100 100 re f Q BT /F1 24 Tf 72 700 Td (Black) Tj ET";
  b.add_page(content);
  PageRenderer renderer(share(b.build()), RenderConfig{});
  RenderRequest request;
  request.scale = 1;
  const auto page = renderer.render(request);
  ASSERT_FALSE(page.error) << *page.error;
  const auto bytes = page.pixels.bytes();
  const auto at = [&](int x, int y) { return bytes.data() + (static_cast<std::size_t>(y) * page.width + x) * 4; };
  EXPECT_EQ(at(120, 242)[0], 255);  // the square is red
  EXPECT_LT(at(120, 242)[1], 10);
  EXPECT_GT(dark_pixels(page, 72, 92), 50u);  // the text is black again
  EXPECT_TRUE(page.notes.empty());
}

}  // namespace QUARN_TEST_FILE
