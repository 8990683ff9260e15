/*
 * Checks word and character counts against the Unicode word-break table and a set of hand-made
 * texts, then checks which tagged PDF content is left out of a count. The PDF tests build their
 * documents in memory: Tagged collects objects and writes the structure tree, run asks exclusions
 * for the marked-content numbers to skip, and the result is compared as a map from page index to a
 * set of numbers. The last tests hand such a result to page_counts, which works on the page texts.
 * Content of an excluded element that cannot be matched to a page stays in the count and sets the
 * approximate flag.
 */
#include "quarn_engine/word_count.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_platform/utf8.hpp"
#include "word_breaks.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine::word_count;
using engine_test::shared;
using engine_test::SharedBytes;

namespace {

// Installed by the Debian package unicode-data (listed in ./dev).
constexpr const char* kWordBreakTest = "/usr/share/unicode/auxiliary/WordBreakTest.txt";

TEST(WordCount, PassesUnicodeWordBreakTest) {
  std::ifstream file(kWordBreakTest);
  ASSERT_TRUE(file) << kWordBreakTest << " is missing: install the Debian package unicode-data";
  std::size_t cases = 0;
  std::string line;
  while (std::getline(file, line)) {
    // The untouched line is kept for failure messages, because the next step cuts the comment off.
    const std::string source = line;
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream tokens(line);
    std::u32string text;
    std::vector<std::size_t> want;
    std::string token;
    bool any = false;
    while (tokens >> token) {
      any = true;
      // A division sign marks a boundary at the current code point index, a multiplication sign
      // marks its absence, and other tokens are hexadecimal code points. "÷ 0061 × 0062 ÷" gives a
      // text of two code points and boundaries {0, 2}.
      if (token == "\u00F7")
        want.push_back(text.size());
      else if (token != "\u00D7")
        text.push_back(static_cast<char32_t>(std::stoul(token, nullptr, 16)));
    }
    // Blank lines and lines holding only a comment have no tokens and are not cases.
    if (!any) continue;
    ++cases;
    EXPECT_EQ(detail::word_boundaries(text), want) << source;

    // The count sees the same segments: a word is a segment with a letter
    // or a number in it.
    std::uint64_t words = 0;
    // Neighbouring boundaries enclose one segment, so {0, 2, 3} means the ranges 0 to 1 and 2 to
    // 2. The break makes a segment count once however many letters or numbers it has.
    for (std::size_t b = 1; b < want.size(); ++b) {
      for (std::size_t i = want[b - 1]; i < want[b]; ++i) {
        const auto c = static_cast<UChar32>(text[i]);
        if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK)) {
          ++words;
          break;
        }
      }
    }
    std::string utf8;
    for (char32_t c : text) quarn_platform::utf8::append(utf8, c);
    const Counts got = Counts::of(utf8);
    EXPECT_EQ(got.words, words) << source;
    EXPECT_EQ(got.characters, text.size()) << source;
  }
  // Without a lower limit, a file that opens but yields no cases would pass the test with nothing
  // compared.
  EXPECT_GT(cases, 1000u);
}

TEST(WordCount, CountsTexts) {
  struct Case {
    std::string text;
    Counts want;
  };
  // The expected values are words, characters, then characters without spaces. "x_1 foo-bar" gives
  // {3, 11, 10}: the underscore holds x_1 together, the hyphen splits foo from bar, and one of the
  // 11 characters is a space.
  const std::vector<Case> cases{
      {"", {0, 0, 0}},
      {"Hello, world!", {2, 13, 12}},
      {"\u2014 ...", {0, 5, 4}},
      {"don't 3.14", {2, 10, 9}},
      {"x_1 foo-bar", {3, 11, 10}},
      // Every ideograph is a word; hiragana too, while katakana runs hold together.
      {"\u4E2D\u6587\u5B57", {3, 3, 3}},
      {"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8", {5, 8, 8}},
      // Combining marks and emoji modifiers are characters but not new words.
      {"cafe\u0301 \U0001F44D\U0001F3FD", {1, 8, 7}},
      // White space by the Unicode property, including no-break and ideographic spaces.
      {"\t\n\r\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000\u0085 a", {1, 15, 1}},
      // A zero-width space is not white space.
      {"a\u200Bb", {2, 3, 3}},
      {"\u0661\u0662 \u2167", {2, 4, 3}},
      // Each ill-formed subpart is one U+FFFD, a symbol.
      {"\xFF\xC0 ok", {1, 5, 4}},
  };
  for (const auto& c : cases) {
    const Counts got = Counts::of(c.text);
    EXPECT_EQ(got.words, c.want.words) << c.text;
    EXPECT_EQ(got.characters, c.want.characters) << c.text;
    EXPECT_EQ(got.characters_without_spaces, c.want.characters_without_spaces) << c.text;
  }
}

// A one-page document whose structure tree root is `root` ("{page}" stands
// for the page's object number); `more` adds objects first and may use it.
struct Tagged {
  quarn_testkit::PdfBuilder b;
  std::uint32_t page = 0;
  std::uint32_t second = 0;
  std::uint32_t spare = 0;  // "{spare}": a number the pages may name, set later

  // The spare number is reserved before the page entries are filled in, so they can name an object
  // that gets its content later. The page numbers are still 0 at that point, so "{page}" and
  // "{second}" are of use only in text filled after construction. Each page shows one piece of
  // text marked with MCID 0.
  explicit Tagged(std::string page_extra = {}, std::string second_extra = {}) {
    b.add_font("F1");
    spare = b.reserve();
    page_extra = fill(std::move(page_extra));
    second_extra = fill(std::move(second_extra));
    page = b.add_page("/P <</MCID 0>> BDC BT /F1 12 Tf 72 720 Td (cell) Tj ET EMC", 612, 792, page_extra);
    second = b.add_page("/P <</MCID 0>> BDC BT /F1 12 Tf 72 720 Td (more) Tj ET EMC", 612, 792, second_extra);
  }
  // Every occurrence of a key is replaced. The search starts again from the front each time and
  // still ends, because the digits put in never form a key.
  std::string fill(std::string text) const {
    for (auto [key, num] :
         {std::pair{"{page}", page}, std::pair{"{second}", second}, std::pair{"{spare}", spare}})
      for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
        text.replace(at, std::string(key).size(), std::to_string(num));
    return text;
  }
  std::uint32_t add(std::string body) { return b.add(fill(std::move(body))); }
  // Adds the root as an object of its own and links it from the catalog, so the elements it names
  // must have been added before to have numbers.
  SharedBytes build(std::string root) {
    const auto r = b.add(fill(std::move(root)));
    b.add_catalog_entry("/StructTreeRoot " + std::to_string(r) + " 0 R /MarkInfo << /Marked true >>");
    return shared(b.build());
  }
};

// A failure is recorded and an empty result returned, so the calling test goes on to its own
// checks. The message is evaluated only when the expectation fails, so error() is not called on a
// successful result.
Exclusions run(const SharedBytes& bytes, ExclusionOptions options) {
  auto got = exclusions(bytes, options);
  EXPECT_TRUE(got) << got.error();
  return got ? *got : Exclusions{};
}

using Pages = std::map<std::size_t, std::unordered_set<std::int32_t>>;

// With no structure tree there is nothing to exclude, so the page map stays empty for every
// option. Asking for figures alone still gives a result that is not approximate.
TEST(WordCountExclusions, UntaggedDocumentsAreApproximateOnlyForTablesAndCode) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  const auto bytes = shared(b.build());
  struct Case {
    ExclusionOptions options;
    bool approximate;
  };
  for (const auto& c : {Case{{.tables = true}, true}, Case{{.code = true}, true},
                        Case{{.figures = true}, false}, Case{{}, false}, Case{{true, true, true}, true}}) {
    const Exclusions got = run(bytes, c.options);
    EXPECT_TRUE(got.pages.empty());
    EXPECT_EQ(got.approximate, c.approximate);
  }
}

TEST(WordCountExclusions, UnreadableBytesGiveTheObjectLayersError) {
  const auto bytes = shared(quarn_testkit::to_bytes("this is not a PDF file at all"));
  auto got = exclusions(bytes, {.tables = true});
  ASSERT_FALSE(got);
  // Opening the same bytes directly, with the stream limit passed in, supplies the reference
  // message, so the test does not fix its wording.
  auto direct = quarn_cos::document::Document::open_as(bytes, quarn_cos::document::kStreamLimit);
  ASSERT_FALSE(direct);
  EXPECT_EQ(got.error(), direct.error().message());
  EXPECT_FALSE(got.error().empty());
}

// A table whose cells are a custom type role-mapped to TD (through a second
// custom name for one of them), a code block, a figure and a paragraph.
SharedBytes mixed() {
  Tagged t;
  // Content is given in two forms here, a bare number and an MCR dictionary without a page, and
  // both take the page of the element. In the next element the page stands on the MCR itself and
  // the number is written as the real 3.0.
  const auto cell = t.add("<< /S /Cell /Pg {page} 0 R /K [1 << /Type /MCR /MCID 2 >>] >>");
  const auto zelle = t.add("<< /S /Zelle /K << /Type /MCR /Pg {second} 0 R /MCID 3.0 >> >>");
  const auto row =
      t.add("<< /S /Row /K [" + std::to_string(cell) + " 0 R " + std::to_string(zelle) + " 0 R] >>");
  const auto table = t.add("<< /S /Grid /Pg {page} 0 R /K " + std::to_string(row) + " 0 R >>");
  const auto code = t.add("<< /S /Code /Pg {page} 0 R /K 4 >>");
  const auto figure = t.add("<< /S /Figure /Pg {second} 0 R /K [5 6] >>");
  const auto para = t.add("<< /S /P /Pg {page} 0 R /K 0 >>");
  // Loop is a role-map cycle: it never reaches a standard type.
  const auto loop = t.add("<< /S /Loop /Pg {page} 0 R /K 7 >>");
  // Zelle reaches TD in two steps, through Cell. MCIDs 0 to 7 are each used once in the tree, so a
  // number in a result tells which element it came from: 0 is the paragraph and 7 the Loop
  // element, and neither may turn up.
  return t.build(
      "<< /Type /StructTreeRoot /RoleMap << /Cell /TD /Zelle /Cell /Row /TR /Grid /Div /Loop /Pool /Pool "
      "/Loop >> "
      "/K << /S /Document /K [" +
      std::to_string(para) + " 0 R " + std::to_string(table) + " 0 R " + std::to_string(code) + " 0 R " +
      std::to_string(figure) + " 0 R " + std::to_string(loop) + " 0 R] >> >>");
}

TEST(WordCountExclusions, ExcludesTaggedContentByRoleMappedType) {
  const auto bytes = mixed();
  struct Case {
    ExclusionOptions options;
    Pages want;
  };
  const std::vector<Case> cases{
      {{}, {}},
      // Grid maps to Div, so only the cells and the row are tables.
      {{.tables = true}, {{0, {1, 2}}, {1, {3}}}},
      {{.code = true}, {{0, {4}}}},
      {{.figures = true}, {{1, {5, 6}}}},
      {{true, true, true}, {{0, {1, 2, 4}}, {1, {3, 5, 6}}}},
  };
  for (const auto& c : cases) {
    const Exclusions got = run(bytes, c.options);
    EXPECT_EQ(got.pages, c.want) << c.options.tables << c.options.code << c.options.figures;
    // Neither the role-map cycle nor the MCID written as a real number makes the result
    // approximate.
    EXPECT_FALSE(got.approximate);
  }
}

TEST(WordCountExclusions, HostileMarkedContentIsKeptAndMarksTheResultApproximate) {
  struct Case {
    const char* name;
    std::string kids;  // the K of a table on the first page
    Pages want;
  };
  // Only the entries that cannot be used are dropped. Of "[-1 1]" the 1 is still excluded, and
  // 2147483647, the largest signed 32-bit value, is accepted while 2147483648 is not.
  const std::vector<Case> cases{
      {"negative MCID", "[-1 1]", {{0, {1}}}},
      {"MCID past 32 bits",
       "[2147483648 << /Type /MCR /MCID 2147483648.0 >> 2147483647]",
       {{0, {2147483647}}}},
      {"marked content in another stream", "<< /Type /MCR /Stm 3 0 R /MCID 0 >>", {}},
      {"page that is no page", "<< /Type /MCR /Pg 1 0 R /MCID 4 >>", {}},
      {"missing page", "<< /Type /MCR /Pg 999 0 R /MCID 4 >>", {}},
  };
  for (const auto& c : cases) {
    Tagged t;
    // The table names a valid page, so the cases with a bad /Pg of their own also show that the
    // walk does not fall back to the table's page.
    const auto table = t.add("<< /S /Table /Pg {page} 0 R /K " + c.kids + " >>");
    const auto bytes = t.build("<< /Type /StructTreeRoot /K " + std::to_string(table) + " 0 R >>");
    const Exclusions got = run(bytes, {.tables = true});
    EXPECT_EQ(got.pages, c.want) << c.name;
    EXPECT_TRUE(got.approximate) << c.name;
  }
}

// The same kinds of bad number sit under a paragraph that is not being excluded and has no page.
// Nothing that should have been left out is lost, so the result stays exact.
TEST(WordCountExclusions, UnmatchedContentOutsideExcludedElementsChangesNothing) {
  Tagged t;
  const auto para = t.add("<< /S /P /K [-1 2147483648 << /Type /MCR /MCID 5 >>] >>");
  const auto bytes = t.build("<< /Type /StructTreeRoot /K " + std::to_string(para) + " 0 R >>");
  const Exclusions got = run(bytes, {.tables = true});
  EXPECT_TRUE(got.pages.empty());
  EXPECT_FALSE(got.approximate);
}

TEST(WordCountExclusions, SelfReferenceEndsItsBranchAndTheWalkGoesOn) {
  Tagged t;
  // The number is reserved first because the body of the element has to name it. MCID 2 comes
  // after the self-reference and shows that the remaining kids are still read.
  const auto self = t.b.reserve();
  t.b.set(self, t.fill("<< /S /Table /Pg {page} 0 R /K [1 " + std::to_string(self) + " 0 R 2] >>"));
  const auto code = t.add("<< /S /Code /Pg {second} 0 R /K 3 >>");
  const auto bytes = t.build("<< /Type /StructTreeRoot /K [" + std::to_string(self) + " 0 R " +
                             std::to_string(code) + " 0 R] >>");
  const Exclusions got = run(bytes, {.tables = true, .code = true});
  EXPECT_EQ(got.pages, (Pages{{0, {1, 2}}, {1, {3}}}));
  EXPECT_TRUE(got.approximate);
}

TEST(WordCountExclusions, PageDrawingAFormIsCountedWhole) {
  // The first page inherits a form through the page tree; the second has
  // only an image of its own.
  Tagged t({}, "/Resources << /XObject << /Im0 {spare} 0 R >> >>");
  const auto form = t.b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "");
  t.b.add_resources_entry("/XObject << /Fm0 " + std::to_string(form) + " 0 R >>");
  // Gives the reserved number its content. The second page has referred to it since the
  // constructor ran.
  t.b.set_stream(
      t.spare,
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
      "\x80");
  const auto table = t.add("<< /S /Table /Pg {page} 0 R /K [0 << /S /TD /Pg {second} 0 R /K 1 >>] >>");
  const auto bytes = t.build("<< /Type /StructTreeRoot /K " + std::to_string(table) + " 0 R >>");
  const Exclusions got = run(bytes, {.tables = true});
  // MCID 0 on the first page is missing although it belongs to the table, because that page has a
  // form among its resources. The second page's own /Resources replace the inherited ones, so its
  // cell is excluded as usual.
  EXPECT_EQ(got.pages, (Pages{{1, {1}}}));
  EXPECT_TRUE(got.approximate);
}

TEST(WordCountExclusions, WalkBoundsStopDeepAndWideTrees) {
  {
    // 200 nested arrays: deeper than 128.
    Tagged t;
    const auto table = t.add("<< /S /Table /Pg {page} 0 R /K " + std::string(200, '[') + "1" +
                             std::string(200, ']') + " >>");
    const auto bytes = t.build("<< /Type /StructTreeRoot /K [" + std::to_string(table) + " 0 R] >>");
    const Exclusions got = run(bytes, {.tables = true});
    EXPECT_TRUE(got.pages.empty());
    EXPECT_TRUE(got.approximate);
  }
  {
    // More kids than the stack may hold.
    Tagged t;
    std::string kids;
    // One kid over 100,000, and the whole list is given up: not even the first numbers are
    // collected. The remainder keeps each value a valid MCID.
    for (int i = 0; i < 100'001; ++i) kids += std::to_string(i % 1000) + " ";
    const auto table = t.add("<< /S /Table /Pg {page} 0 R /K [" + kids + "] >>");
    const auto bytes = t.build("<< /Type /StructTreeRoot /K [" + std::to_string(table) + " 0 R] >>");
    const Exclusions got = run(bytes, {.tables = true});
    EXPECT_TRUE(got.pages.empty());
    EXPECT_TRUE(got.approximate);
  }
  {
    // More entries than the walk may take: 60,000 elements of two kids each.
    Tagged t;
    std::string kids;
    // The 60,000 elements are fewer than the kids refused above, but with their own kids they make
    // 180,000 entries. Only the flag is checked, not which numbers were collected before the walk
    // stopped.
    for (int i = 0; i < 60'000; ++i) kids += "<< /S /TD /K [1 2] >> ";
    const auto table = t.add("<< /S /Table /Pg {page} 0 R /K [" + kids + "] >>");
    const auto bytes = t.build("<< /Type /StructTreeRoot /K [" + std::to_string(table) + " 0 R] >>");
    const Exclusions got = run(bytes, {.tables = true});
    EXPECT_TRUE(got.approximate);
  }
}

}  // namespace

namespace {

// Page 0: a paragraph and a table cell tagged with a custom name that only
// the role map turns into TD; page 1: a paragraph.
SharedBytes counted_table() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  const auto page = b.add_page(
      "/P <</MCID 0>> BDC BT /F1 12 Tf 72 720 Td (Hello, world!) Tj ET EMC\n"
      "/Cell <</MCID 1>> BDC BT /F1 12 Tf 72 680 Td (three cell words) Tj ET EMC");
  // No structure element refers to this page, so its text is counted whichever options are set.
  b.add_page("/P <</MCID 0>> BDC BT /F1 12 Tf 72 720 Td (don't stop) Tj ET EMC");
  const auto p = std::to_string(page);
  const auto para = b.add("<< /S /P /Pg " + p + " 0 R /K 0 >>");
  const auto cell = b.add("<< /S /Cell /Pg " + p + " 0 R /K 1 >>");
  const auto root = b.add("<< /Type /StructTreeRoot /RoleMap << /Cell /TD >> /K [" + std::to_string(para) +
                          " 0 R " + std::to_string(cell) + " 0 R] >>");
  b.add_catalog_entry("/StructTreeRoot " + std::to_string(root) + " 0 R /MarkInfo << /Marked true >>");
  return shared(b.build());
}

TEST(WordCountPages, CountsPageTextsWithoutTheExcludedContent) {
  const auto bytes = counted_table();
  // The pages are asked for in reverse to show that results follow the order of the request: index
  // 0 is "don't stop" with 2 words, index 1 is the first page with 2 + 3 = 5.
  const std::vector<std::size_t> pages{1, 0};
  {
    const auto got = page_counts(bytes, pages, {}, {});
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->size(), 2u);
    EXPECT_EQ((*got)[0].words, 2u);
    EXPECT_EQ((*got)[1].words, 5u);
  }
  {
    const ExclusionOptions tables{.tables = true};
    const Exclusions excluded = run(bytes, tables);
    EXPECT_EQ(excluded.pages, (Pages{{0, {1}}}));
    const auto got = page_counts(bytes, pages, excluded, tables);
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->size(), 2u);
    EXPECT_EQ((*got)[0].words, 2u);
    // Exactly the counts of "Hello, world!" alone, so the excluded cell leaves no stray white
    // space behind.
    EXPECT_EQ((*got)[1], (Counts{2, 13, 12}));
  }
}

TEST(WordCountPages, APageThatCannotBeReadFailsTheWholeCount) {
  const auto bytes = counted_table();
  // The document has two pages, so index 7 does not exist. The readable page 0 does not yield a
  // partial result.
  const std::vector<std::size_t> pages{0, 7};
  const auto got = page_counts(bytes, pages, {}, {});
  ASSERT_FALSE(got);
  EXPECT_FALSE(got.error().empty());
  EXPECT_FALSE(page_counts(shared(quarn_testkit::to_bytes("not a PDF")), pages, {}, {}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
