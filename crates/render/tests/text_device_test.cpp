// The text-collecting device on its own: exclusions by marked content,
// replacement-text spans, and the glyphs it keeps or drops.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "text/device.hpp"

namespace quarn_render::text {
namespace {

constexpr std::array<double, 4> kPage{0, 0, 600, 800};

// A horizontal glyph of a 10-point font whose origin is at (x, y) in page
// space (y down); glyph space runs 1000 units to the em, y up.
GlyphEvent glyph(std::string text, double x, double y = 100, double advance = 500) {
  GlyphEvent ev;
  ev.unicode = std::move(text);
  ev.advance = advance;
  ev.m = Matrix{0.01, 0, 0, -0.01, x, y};
  return ev;
}

std::string texts(const TextDevice& d) {
  std::string out;
  for (const auto& g : d.glyphs) out += g.glyph.text;
  return out;
}

TEST(TextDevice, MarkedContentExclusionsFollowTheTagsAndDepth) {
  struct Case {
    const char* name;
    TextFilter filter;
    const char* tag;
    std::optional<std::int32_t> mcid;
    bool excluded;
  };
  TextFilter tables;
  tables.exclude_tables = true;
  TextFilter code;
  code.exclude_code = true;
  TextFilter images;
  images.exclude_images = true;
  TextFilter mcids;
  mcids.excluded_mcids = {7};
  const Case cases[] = {
      {"table", tables, "Table", std::nullopt, true},
      {"table cell", tables, "TD", std::nullopt, true},
      {"code under a table filter", tables, "Code", std::nullopt, false},
      {"code", code, "Code", std::nullopt, true},
      {"lower-case code", code, "code", std::nullopt, false},
      {"figure", images, "Figure", std::nullopt, true},
      {"excluded mcid", mcids, "Span", 7, true},
      {"other mcid", mcids, "Span", 8, false},
  };
  for (const auto& c : cases) {
    TextDevice d(c.filter, kPage);
    d.begin_marked_content(c.tag, c.mcid);
    d.draw_glyph(glyph("a", 10));
    d.end_marked_content();
    d.draw_glyph(glyph("b", 20));
    EXPECT_EQ(texts(d), c.excluded ? "b" : "ab") << c.name;
  }

  // A nested sequence's end does not end the exclusion; the matching one does.
  TextDevice d(tables, kPage);
  d.begin_marked_content("Table", std::nullopt);
  d.begin_marked_content("Table", std::nullopt);
  d.begin_marked_content("P", std::nullopt);
  d.end_marked_content();
  d.draw_glyph(glyph("x", 10));
  d.end_marked_content();
  d.draw_glyph(glyph("y", 20));
  d.end_marked_content();
  d.draw_glyph(glyph("z", 30));
  EXPECT_EQ(texts(d), "z");

  // An end without a beginning changes nothing.
  TextDevice lone(tables, kPage);
  lone.end_marked_content();
  lone.begin_marked_content("Table", std::nullopt);
  lone.draw_glyph(glyph("x", 10));
  lone.end_marked_content();
  lone.draw_glyph(glyph("y", 20));
  EXPECT_EQ(texts(lone), "y");
}

TEST(TextDevice, InvisibleTextIsKeptUnlessImagesAreExcluded) {
  for (const bool exclude : {false, true}) {
    TextFilter f;
    f.exclude_images = exclude;
    TextDevice d(f, kPage);
    auto ev = glyph("h", 10);
    ev.mode = DrawMode::Invisible;
    d.draw_glyph(ev);
    EXPECT_EQ(texts(d), exclude ? "" : "h");
  }
}

TEST(TextDevice, ReplacementTextFoldsItsGlyphsIntoOne) {
  TextDevice d({}, kPage);
  d.begin_marked_content("Span", std::nullopt);
  d.actual_text("fi");
  d.actual_text("ignored");  // nested replacement texts do not apply
  d.draw_glyph(glyph("f", 10));
  d.draw_glyph(glyph("i", 15));
  d.end_marked_content();
  ASSERT_EQ(d.glyphs.size(), 1u);
  const auto& g = d.glyphs[0].glyph;
  EXPECT_EQ(g.text, "fi");
  EXPECT_FLOAT_EQ(g.rect[0], 10);
  EXPECT_FLOAT_EQ(g.rect[2], 20);
  ASSERT_EQ(d.replaced.size(), 1u);
  EXPECT_TRUE(d.replaced[0].merged);
  EXPECT_EQ(d.replaced[0].index, 0u);
  EXPECT_EQ(d.replaced[0].originals.size(), 2u);

  // An empty replacement text makes its glyphs vanish.
  TextDevice empty({}, kPage);
  empty.begin_marked_content("Span", std::nullopt);
  empty.actual_text("");
  empty.draw_glyph(glyph("x", 10));
  empty.end_marked_content();
  EXPECT_TRUE(empty.glyphs.empty());
  ASSERT_EQ(empty.replaced.size(), 1u);
  EXPECT_FALSE(empty.replaced[0].merged);

  // A span that draws nothing adds nothing.
  TextDevice none({}, kPage);
  none.begin_marked_content("Span", std::nullopt);
  none.actual_text("abc");
  none.end_marked_content();
  EXPECT_TRUE(none.glyphs.empty());
  EXPECT_TRUE(none.replaced.empty());
}

TEST(TextDevice, SpansMixingExcludedAndIncludedGlyphsAreMarked) {
  TextFilter f;
  f.exclude_tables = true;
  for (const bool with_included : {true, false}) {
    TextDevice d(f, kPage);
    d.begin_marked_content("Span", std::nullopt);
    d.actual_text("ab");
    d.begin_marked_content("Table", std::nullopt);
    d.draw_glyph(glyph("a", 10));
    d.end_marked_content();
    if (with_included) d.draw_glyph(glyph("b", 15));
    d.end_marked_content();
    EXPECT_EQ(d.mixed_span, with_included);
    EXPECT_TRUE(d.glyphs.empty());
  }
}

TEST(TextDevice, GlyphsOffThePageInASpanKeepTheirOwnText) {
  // One glyph of the span lies off the page; one is also too large. Either
  // way the span is not folded and keeps the glyph on the page.
  for (const double advance : {500.0, 2'000'000.0}) {
    TextDevice d({}, kPage);
    d.begin_marked_content("Span", std::nullopt);
    d.actual_text("XY");
    d.draw_glyph(glyph("a", 10));
    d.draw_glyph(glyph("b", 700, 100, advance));
    d.end_marked_content();
    EXPECT_EQ(texts(d), "a") << advance;
    EXPECT_TRUE(d.replaced.empty()) << advance;
  }
}

TEST(TextDevice, GlyphsTouchingThePageEdgeOrWithoutTextAreDropped) {
  TextDevice d({}, kPage);
  d.draw_glyph(glyph("a", 600));  // starts exactly at the right edge
  d.draw_glyph(glyph("\x01", 10));
  auto none = glyph("", 10);
  none.unicode.reset();
  d.draw_glyph(none);
  d.draw_glyph(glyph(" ", 10));  // a space is printable
  EXPECT_EQ(texts(d), " ");
}

// The debug line of a kept glyph is one line whatever the text holds: the
// kind, a space, the text in quotes with its quote, backslash and breaks
// escaped, then the two matrices.
TEST(TextDevice, TheDebugLineQuotesTheTextEscaped) {
  struct Case {
    const char* text;
    bool type3;
    const char* starts;
  };
  const Case cases[] = {
      {"a\"b", false, "ol \"a\\\"b\" transform=["},
      {"a\\b", true, "t3 \"a\\\\b\" transform=["},
      {"one\ntwo", false, "ol \"one\\ntwo\" transform=["},
  };
  for (const Case& c : cases) {
    GlyphEvent ev = glyph(c.text, 10);
    ev.type3 = c.type3;
    const std::string line = glyph_debug_line(ev, c.text);
    EXPECT_TRUE(line.starts_with(c.starts)) << line;
    EXPECT_NE(line.find("] glyph_transform=["), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
}

TEST(TextDevice, VerticalWritingRunsDownThePage) {
  TextDevice d({}, kPage);
  auto point = glyph("p", 10);
  point.m = Matrix{0, 0, 0, 0, 50, 50};
  d.draw_glyph(point);  // collapses to a point: its box is empty, so dropped
  EXPECT_TRUE(d.glyphs.empty());

  auto vertical = glyph("v", 100);
  vertical.vertical = true;
  d.draw_glyph(vertical);
  ASSERT_EQ(d.glyphs.size(), 1u);
  // -Y of glyph space, which is down the page.
  EXPECT_EQ(d.glyphs[0].quadrant, 1u);
  EXPECT_FLOAT_EQ(d.glyphs[0].glyph.dir.y, 1);
  // The starting edge runs from the baseline side (P0) to the top (P3).
  EXPECT_FLOAT_EQ(d.glyphs[0].glyph.quad[0].y, 92);
  EXPECT_FLOAT_EQ(d.glyphs[0].glyph.quad[1].y, 102);
}

}  // namespace
}  // namespace quarn_render::text
