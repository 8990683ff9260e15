// Wrapping UI text into lines that keep each paragraph's direction.

#include <gtest/gtest.h>

#include "quarn_desktop/i18n/bidi.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::i18n::bidi {
namespace {

// A line fits while it has at most `width` characters.
auto chars(std::size_t width) {
  return [width](std::string_view s) { return quarn_platform::utf8::decode_lossy(s).size() <= width; };
}

Line ltr(std::string text) {
  return {std::move(text), false};
}
Line rtl(std::string text) {
  return {std::move(text), true};
}

TEST(Bidi, WrapsParagraphsGreedily) {
  struct Case {
    std::string_view text;
    std::size_t width;
    std::vector<Line> want;
  };
  // Empty text gives no lines, yet a lone "\n" gives one empty line. An overlong word is cut at
  // the width and its tail shares a line with what follows: "abcdefg hi" at 6 gives "abcdef", then
  // "g hi". Width 0 still puts one character on each line, so wrapping must advance even when
  // nothing fits.
  const Case cases[] = {
      {"", 10, {}},
      {"\n", 10, {ltr("")}},
      {"a\n\nb", 10, {ltr("a"), ltr(""), ltr("b")}},
      {"a\r\nb", 10, {ltr("a"), ltr("b")}},
      {"a\rb\u2029c", 10, {ltr("a"), ltr("b"), ltr("c")}},
      {"  \t ", 10, {ltr("")}},
      {"  hello  world  ", 20, {ltr("hello  world")}},
      {"hello world", 11, {ltr("hello world")}},
      {"hello world", 10, {ltr("hello"), ltr("world")}},
      {"one two three", 7, {ltr("one two"), ltr("three")}},
      {"abcdefg hi", 6, {ltr("abcdef"), ltr("g hi")}},
      {"abcdefgh ij", 3, {ltr("abc"), ltr("def"), ltr("gh"), ltr("ij")}},
      {"ab cd", 0, {ltr("a"), ltr("b"), ltr("c"), ltr("d")}},
      {"a\u00A0b", 1, {ltr("a"), ltr("b")}},
      {"\u00E9t\u00E9 \u00E9t\u00E9", 3, {ltr("\u00E9t\u00E9"), ltr("\u00E9t\u00E9")}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap(c.text, chars(c.width)), c.want) << c.text << " / " << c.width;
}

TEST(Bidi, EachParagraphTakesItsFirstStrongDirection) {
  struct Case {
    std::string_view text;
    std::vector<Line> want;
  };
  // Digits and punctuation are not strong: "(42) שלום" takes its direction from the Hebrew, while
  // "12 - 34" has no strong character and falls back to left-to-right.
  const Case cases[] = {
      {"שלום world", {rtl("שלום world")}},
      {"مرحبا بالعالم", {rtl("مرحبا بالعالم")}},
      {"12 - 34", {ltr("12 - 34")}},
      {"report שלום", {ltr("report שלום")}},
      {"(42) שלום", {rtl("(42) שלום")}},
      {"שלום\nhello\nمرحبا", {rtl("שלום"), ltr("hello"), rtl("مرحبا")}},
      // Text inside an isolate does not decide the paragraph's direction.
      {"\u2067abc\u2069 שלום", {rtl("\u2067abc\u2069 שלום")}},
      {"\u2066שלום\u2069 abc", {ltr("\u2066שלום\u2069 abc")}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap(c.text, chars(100)), c.want) << c.text;
  // Nine characters against a width of 4 break at the space, and both lines keep the paragraph's
  // direction.
  EXPECT_EQ(wrap("שלום עולם", chars(4)), (std::vector<Line>{rtl("שלום"), rtl("עולם")}));
}

TEST(Bidi, OfferedLanguagesLayOutFromTheStartEdge) {
  weft_ui::tk::Context ctx;
  for (const auto lang : i18n::Lang::all()) {
    i18n::set_current(lang);
    EXPECT_EQ(ui_direction(), weft_ui::tk::Align::Start) << lang.code();
    const auto galley =
        layout_ui(ctx, "Open", weft_ui::tk::FontId::proportional(14.0f), weft_ui::tk::Color32::white());
    EXPECT_EQ(galley->job.halign, weft_ui::tk::Align::Start);
    EXPECT_EQ(galley->rows.size(), 1u);
    EXPECT_GT(galley->size().x, 0.0f);
  }
  // The current language outlives the loop, so it is reset for later tests; EXPECT failures do not
  // return early and skip this.
  i18n::set_current({});
}

}  // namespace
}  // namespace quarn_desktop::i18n::bidi
