/*
 * Checks where an inline image's data ends and by which method that end was found. The read helper
 * calls inline_image directly on text starting with "BI", while the later tests go through parse
 * and Ops to check operator spans and the image counters. end_of_image, the search for a closing
 * EI, is also tested alone.
 */
#include "quarn_content/inline_image.hpp"

#include <gtest/gtest.h>

#include "quarn_content/ops.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_content;

namespace {
std::span<const std::uint8_t> span_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
// Reads the first inline image of `text`, which must start with "BI".
InlineImageRead read(std::string_view text) { return inline_image(span_of(text), 0, 2); }
}  // namespace

// A computed length comes from the image's size: 2 by 1 at 8 bits of grey is 2 bytes, and 3
// indexed samples at 4 bits are 12 bits, rounded up to 2 bytes. Where the bytes at that length
// don't fit, the search for EI takes over.
TEST(InlineImage, ExtentByMethod) {
  using enum ImageExtent;
  struct Case {
    const char* what;
    std::string text;
    bool image;
    std::string data;
    std::string rest;  // what follows the end offset
    ImageExtent extent;
  } cases[] = {
      {"computed length", "BI /W 2 /H 1 /BPC 8 /CS /G ID ab EI Q", true, "ab", " Q", Computed},
      {"computed length counts past EI in data", "BI /W 2 /H 1 /BPC 8 /CS /G ID EI EI Q", true, "EI", " Q",
       Computed},
      {"indexed colour space", "BI /W 3 /H 1 /BPC 4 /CS [/I /RGB 1 <000000ffffff>] ID ab EI Q", true, "ab",
       " Q", Computed},
      {"conflicting keys fall through to search", "BI /Width 3 /W 4 /H 1 /BPC 8 /CS /G ID abc EI Q", true,
       "abc", " Q", Searched},
      {"computed EI right after white data byte gives up", "BI /W 2 /H 1 /BPC 8 /CS /G ID a EI Q", true, "a",
       " Q", Searched},
      {"data longer than computed", "BI /W 1 /H 1 /BPC 8 /CS /G ID ab EI Q", true, "ab", " Q", Searched},
      {"declared length", "BI /W 9 /H 9 /F /Fl /L 3 ID xyz EI Q", true, "xyz", " Q", Declared},
      {"binary EI inside DCT data is passed over",
       std::string("BI /W 9 /H 9 /F /DCT ID \xff E EI \x90 more EI Q"), true,
       std::string("\xff E EI \x90 more"), " Q", Searched},
      {"DCT without a length", std::string("BI /W 9 /H 9 /F /DCT ID \xff\xd8 EI Q"), true,
       std::string("\xff\xd8"), " Q", Searched},
      {"ASCII85 marker before EI", "BI /F /A85 ID 9jqo~>EI Q", true, "9jqo~>", " Q", EndMarker},
      {"ASCIIHex marker, white space, EI", "BI /F [/AHx /Fl] ID 80>\n EI Q", true, "80>\n", " Q", EndMarker},
      {"EI inside ASCII85 data before its marker", "BI /F /A85 ID 9j EI qo~> EI Q", true, "9j",
       " qo~> EI Q", Searched},
      {"bytes between the marker and EI", "BI /F /AHx ID 80> 7 EI Q", true, "80> 7", " Q", Searched},
      {"ASCII85 marker but no EI", "BI /F /A85 ID 9jqo~>", true, "9jqo~>", "", Searched},
      {"plain operators after the first EI accept it", "BI /F /Fl ID ab EI q 1 0 0 1 0 0 cm EI Q", true, "ab",
       " q 1 0 0 1 0 0 cm EI Q", Searched},
      {"dictionary runs to the end", "BI /W 2 /H 1 ", true, "", "", ContentEnd},
      {"dictionary cut off inside a value is malformed", "BI /W 2 /H", false, "", "", Searched},
      {"null Filter with a filter under F is not counted", "BI /Filter null /F /DCT /W 2 /H 1 /BPC 8 /CS /G ID EI EI Q",
       true, "", " EI Q", Searched},
      {"empty image at the end", "BI ID EI", true, "", "", Searched},
      {"key that is not a name", "BI 12 /W ID ab EI Q", false, "", " Q", Searched},
  };
  for (const auto& c : cases) {
    auto r = read(c.text);
    EXPECT_EQ(r.image.has_value(), c.image) << c.what;
    // The data is compared only when there is an image, as the optional can't be read without one.
    if (r.image) {
      EXPECT_EQ(r.image->data, c.data) << c.what;
    }
    // Comparing the remaining text checks the end offset in a form that is easy to read on
    // failure.
    EXPECT_EQ(c.text.substr(r.end), c.rest) << c.what;
    EXPECT_EQ(r.extent, c.extent) << c.what;
  }
}

// The parser counts searched images apart from the images it read by its
// own rules, a dictionary that can't be read among them.
TEST(InlineImage, ParserCountsSearchedImages) {
  // The first text has a computed, a declared and a marker-ended image, so three are counted and
  // none as searched. In the second the DCT image has no length and is searched. In the third no
  // image results, yet both counters rise.
  struct Case {
    std::string text;
    std::uint64_t fallback, searched;
  } cases[] = {
      {"BI /W 1 /H 1 /BPC 8 /CS /G ID a EI BI /L 2 /F /DCT ID ab EI BI /F /AHx ID 61> EI", 3, 0},
      {"BI /W 1 /H 1 /BPC 8 /CS /G ID a EI BI /F /DCT ID ab EI Q", 2, 1},
      {"BI 12 /W ID ab EI Q", 1, 1},
      {"q Q", 0, 0},
  };
  for (const auto& c : cases) {
    auto p = parse(span_of(c.text));
    EXPECT_EQ(p.fallback_images, c.fallback) << c.text;
    EXPECT_EQ(p.searched_images, c.searched) << c.text;
    // Drains a reader by hand to check that its own counter agrees with the copy in Parsed.
    Ops reader(span_of(c.text));
    while (reader.next()) {
    }
    EXPECT_EQ(reader.searched_images(), c.searched) << c.text;
  }
}

TEST(InlineImage, ContentReaderSeesOneOperatorAndCountsFallbacks) {
  std::string text = "q BI /W 2 /H 1 /BPC 8 /CS /G ID ab EI Q";
  auto p = parse(span_of(text));
  // Asserted, since the operators are indexed below.
  ASSERT_EQ(p.ops.size(), 3u);
  EXPECT_EQ(p.ops[1].name, "BI");
  ASSERT_TRUE(p.ops[1].inline_image);
  EXPECT_EQ(p.ops[1].inline_image->second, "ab");
  // The span starts at BI and stops right after EI, without the space that follows.
  EXPECT_EQ(text.substr(p.ops[1].start, p.ops[1].end - p.ops[1].start), "BI /W 2 /H 1 /BPC 8 /CS /G ID ab EI");
  // Counted although the length was computed: this counter covers all methods.
  EXPECT_EQ(p.fallback_images, 1u);
  EXPECT_EQ(p.ops[2].name, "Q");
}

// The pair holds the end of the data and the offset after EI. In "abEI x EI" the first EI touches
// the data and is refused; the second, at 7, gives 6 and 9, the white space before it being left
// out of the data.
TEST(InlineImage, EndOfImage) {
  EXPECT_EQ(end_of_image(span_of("EI"), 0, ""), (std::pair<std::uint64_t, std::uint64_t>(0, 2)));
  EXPECT_EQ(end_of_image(span_of("abEI x EI"), 0, ""), (std::pair<std::uint64_t, std::uint64_t>(6, 9)));
  // Directly after the given marker EI needs no white space before it.
  EXPECT_EQ(end_of_image(span_of("ab>EI"), 0, ">"), (std::pair<std::uint64_t, std::uint64_t>(3, 5)));
  // A letter right after EI means it is not the operator.
  EXPECT_FALSE(end_of_image(span_of("ab EIx"), 0, ""));
  EXPECT_FALSE(end_of_image(span_of("E"), 0, ""));
}

}  // namespace QUARN_TEST_FILE
