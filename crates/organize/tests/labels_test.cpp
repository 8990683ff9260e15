// Page labels: reading the number tree under its limits, number texts,
// renumbering spans and writing ranges back.

#include "quarn_organize/labels.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_testkit/document.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_organize::OrganizeErrorKind;
using quarn_organize::labels::checked_ranges;
using quarn_organize::labels::format;
using quarn_organize::labels::LabelRange;
using quarn_organize::labels::LabelStyle;
using quarn_organize::labels::number_pages;
using quarn_organize::labels::set_page_label_ranges;

// Refusals about the labels themselves start with this text. Errors about pages, such as a page
// that does not exist, come without it.
const std::string kRefused = "Page labels could not be processed: ";

// Objects 1 (catalog) and 2 (page-tree root), then `pages` pages as objects
// 3, 4, ..., then `extra` objects numbered after them.
Document labelled(const std::string& labels, std::size_t pages = 5,
                  const std::vector<std::string>& extra = {}) {
  // The labels text is pasted in unchanged as the value of /PageLabels, so a test can pass a
  // dictionary or a reference; an empty text leaves the entry out. With the default five pages the
  // first extra object is number 8, which is why the trees below refer to "8 0 R".
  std::vector<std::string> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R" + (labels.empty() ? "" : " /PageLabels " + labels) +
                    " >>");
  std::string kids;
  for (std::size_t i = 0; i < pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (std::size_t i = 0; i < pages; ++i)
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
  objects.insert(objects.end(), extra.begin(), extra.end());
  return quarn_testkit::from_objects(objects);
}

std::vector<LabelRange> read(const Document& doc) {
  auto ranges = checked_ranges(doc);
  EXPECT_TRUE(ranges) << ranges.error().message();
  return ranges ? *ranges : std::vector<LabelRange>{};
}

// The catalog's /PageLabels with each reference replaced by what it names.
std::string written(const Document& doc) {
  // Object 1 is the catalog in documents made by labelled(). The helper expects a root that holds
  // /Nums directly, as set_page_label_ranges writes it, and gives "-" when the catalog has no
  // labels entry.
  auto catalog = doc.get(quarn_cos::object::ObjRef{1, 0});
  const auto* entry = catalog->dict_or_stream_dict()->get("PageLabels");
  if (!entry) return "-";
  auto root = doc.resolve(*entry);
  std::string out;
  for (const auto& item : *root->dict_or_stream_dict()->get("Nums")->as_array())
    out += (out.empty() ? "" : " ") + quarn_testkit::compact_text(*doc.resolve(item));
  return out;
}

TEST(PageLabelsFormat, NumberTexts) {
  // Letters repeat instead of counting like digits: 28 is 26 + 2, so the second letter appears
  // twice, and 53 is 2 * 26 + 1, so "a" appears three times. The longest text allowed is 1024
  // characters: 26624 is 1024 * 26 and just fits as 1024 times "z", while 30000 would need 1154
  // letters. 1023888 would need 1023 M and twelve more numerals, 1035 in total. Zero reads as "a"
  // in letters but is empty in numerals.
  const struct {
    LabelStyle style;
    std::uint32_t n;
    std::string text;
  } cases[] = {
      {LabelStyle::UpperAlpha, 28, "BB"},
      {LabelStyle::LowerAlpha, 0, "a"},
      {LabelStyle::LowerAlpha, 26, "z"},
      {LabelStyle::LowerAlpha, 53, "aaa"},
      {LabelStyle::LowerRoman, 1994, "mcmxciv"},
      {LabelStyle::UpperRoman, 4, "IV"},
      {LabelStyle::LowerRoman, 4000, "mmmm"},
      {LabelStyle::LowerRoman, 0, ""},
      {LabelStyle::Decimal, 0, "0"},
      {LabelStyle::PrefixOnly, 7, ""},
      // Too long as letters or numerals: decimal digits instead.
      {LabelStyle::LowerAlpha, 30000, "30000"},
      {LabelStyle::UpperRoman, 1023888, "1023888"},
      {LabelStyle::LowerAlpha, 26624, std::string(1024, 'z')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(format(c.style, c.n), c.text);
  }
  // The last argument is the room left for the number. 10000 has five digits and does not fit into
  // 4 bytes, whereas a style without a number needs no room and passes with 0.
  auto refused = quarn_organize::labels::format_checked(LabelStyle::Decimal, 10000, 4);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), kRefused + "a label exceeds 1024 UTF-8 bytes");
  EXPECT_EQ(quarn_organize::labels::format_checked(LabelStyle::PrefixOnly, 5, 0), std::string());
}

TEST(PageLabelsRead, DamageIsSkippedAndValuesDefault) {
  EXPECT_TRUE(read(labelled("")).empty());
  // Objects 8 to 12 are the extra ones. Unknown style names, and a style given by reference, count
  // as no style; a first number of 0, -5 or 2.5 becomes 1, but 7.0 is taken as 7. Key 1.0 is read
  // as 1. The pairs with key -1, with a string as key or with a name as value are dropped, and so
  // is the lone 20 at the end. Of the two entries for 4 the later one stays. The prefix of 3 is
  // reached through objects 11 and 12.
  const auto ranges = read(labelled(
      "<< /Nums [9 << /S /d /St 0 >> 4 << /S /D >> 2 << /S /Roman /St -5 >> 4 << /S /r /St 2.5 /P (x-) >>"
      " 3 8 0 R 6 << /S 9 0 R /St 7.0 >> -1 << /S /D >> (k) << /S /D >> 5 /NotADict 1.0 << /S /A /St 3 >> 20]"
      " /Kids 10 0 R >>",
      5, {"<< /S /a /P 11 0 R >>", "/R", "[<< /Nums [30 << /S /D >>] >>]", "12 0 R", "(p\\)q)"}));
  ASSERT_EQ(ranges.size(), 7u);
  // The result is sorted by start page whatever the order in the file. Entries of /Kids are read
  // along with /Nums in the same node, and start 30 is kept although the document has five pages.
  const std::vector<LabelRange> expected{
      {1, LabelStyle::UpperAlpha, "", 3},    {2, LabelStyle::PrefixOnly, "", 1},
      {3, LabelStyle::LowerAlpha, "p)q", 1}, {4, LabelStyle::LowerRoman, "x-", 1},
      {6, LabelStyle::PrefixOnly, "", 7},    {9, LabelStyle::PrefixOnly, "", 1},
      {30, LabelStyle::Decimal, "", 1},
  };
  EXPECT_EQ(ranges, expected);
}

TEST(PageLabelsRead, BudgetChargesHalfTheNumsRoundedUp) {
  // Five elements: two pairs and a trailing key, three units, plus one for the node.
  std::vector<LabelRange> out;
  std::unordered_set<quarn_cos::object::ObjRef> visited;
  // The prefix allowance starts out full, so that the entry budget alone can cause the refusal
  // below.
  std::size_t prefixes = quarn_organize::labels::kMaxPrefixTotal;
  Document five = labelled("<< /Nums [0 << /S /D >> 1 << /S /r >> 2] >>");
  auto catalog = five.get(quarn_cos::object::ObjRef{1, 0});
  const auto* tree = catalog->dict_or_stream_dict()->get("PageLabels");
  std::size_t budget = 100;
  ASSERT_TRUE(quarn_organize::labels::read_label_node(five, *tree, 0, budget, visited, out, prefixes));
  // 100 less the 3 + 1 units worked out above.
  EXPECT_EQ(budget, 96u);
  EXPECT_EQ(out.size(), 2u);
  // One unit short of the four this tree costs. The visited set can be used again as it stands,
  // because the tree is written directly in the catalog and has no reference that could be met
  // twice.
  std::size_t short_budget = 3;
  out.clear();
  auto refused =
      quarn_organize::labels::read_label_node(five, *tree, 0, short_budget, visited, out, prefixes);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), kRefused + "the number tree has too many entries");
}

TEST(PageLabelsRead, LimitsRefuseTheWholeTree) {
  std::string deep = "<< /Nums [0 << /S /D >>] >>";
  // Thirty-three wrappings put the leaf one level past the deepest accepted one; just_deep_enough,
  // with 32, is read successfully at the end of the test.
  for (int i = 0; i < 33; ++i) deep = "<< /Kids [" + deep + "] >>";
  std::string just_deep_enough = "<< /Nums [0 << /S /D >>] >>";
  for (int i = 0; i < 32; ++i) just_deep_enough = "<< /Kids [" + just_deep_enough + "] >>";
  // A chain of 33 references: object 8 names 9, ..., 40 names the tree.
  std::vector<std::string> long_chain;
  // The strings become objects 8 to 40. The last is replaced by the tree, so the path is the
  // catalog's reference to 8 and then 32 more up to 40.
  for (int i = 0; i < 33; ++i) long_chain.push_back(std::to_string(9 + i) + " 0 R");
  long_chain.back() = "<< /Nums [0 << /S /D >>] >>";
  // Drops object 40 and puts the tree into 39, which leaves 32 references, the longest chain still
  // followed.
  std::vector<std::string> short_chain(long_chain.begin(), long_chain.end() - 1);
  short_chain.back() = long_chain.back();
  std::string many = "<< /Kids [";
  // None of these nodes holds an entry, but a node costs one unit by itself, so empty kids alone
  // use up the budget.
  for (int i = 0; i < 200'000; ++i) many += "<< >> ";
  many += "] >>";
  const std::string long_prefix = "<< /Nums [0 << /P (" + std::string(2051, 'a') + ") >>] >>";
  // FEFF marks the string as UTF-16 with the high byte first. A thousand times é is 2002 raw bytes
  // and passes the raw limit of 2050, but each é takes two bytes in UTF-8, and the 2000 decoded
  // bytes exceed 1024. The case before it has 2051 raw bytes and fails on the first limit.
  const std::string wide_prefix = "<< /Nums [0 << /P <FEFF" + [] {
    std::string hex;
    for (int i = 0; i < 1000; ++i) hex += "00E9";
    return hex;
  }() + "> >>] >>";
  // The two kinds of loop are told apart: a node that lists itself in /Kids repeats a node, while
  // references that lead to one another without reaching an object are refused as a reference
  // chain. With a numbering style, a first number of 4294967296 is refused because it is one more
  // than 32 bits hold.
  const struct {
    std::string labels;
    std::vector<std::string> extra;
    std::string detail;
  } cases[] = {
      {deep, {}, "the number tree is too deep"},
      {"8 0 R", {"<< /Kids [8 0 R] >>"}, "the number tree repeats a node or contains a cycle"},
      {"8 0 R", long_chain, "a number tree reference is cyclic or too deeply nested"},
      {"<< /Nums 8 0 R >>", {"9 0 R", "8 0 R"}, "a number tree reference is cyclic or too deeply nested"},
      {many, {}, "the number tree has too many entries"},
      {long_prefix, {}, "a raw prefix exceeds 2050 bytes"},
      {wide_prefix, {}, "a decoded prefix exceeds 1024 UTF-8 bytes"},
      {"<< /Nums [0 << /S /D /St 4294967296 >>] >>",
       {},
       "a first number exceeds the supported integer range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    auto ranges = checked_ranges(labelled(c.labels, 5, c.extra));
    ASSERT_FALSE(ranges);
    EXPECT_EQ(ranges.error().kind(), OrganizeErrorKind::Message);
    EXPECT_EQ(ranges.error().message(), kRefused + c.detail);
  }
  EXPECT_EQ(read(labelled(just_deep_enough)).size(), 1u);
  EXPECT_EQ(read(labelled("8 0 R", 5, short_chain)).size(), 1u);
  // Without a style a first number beyond 32 bits is held at the largest.
  EXPECT_EQ(read(labelled("<< /Nums [0 << /St 4294967296 >>] >>")).front().first_number, 4294967295u);
}

TEST(PageLabelsRead, PrefixesShareOneBudget) {
  // 4,100 prefixes of 1,024 bytes: more than 4 MiB together.
  std::string nums;
  // Exactly as long as a single prefix may be, so the total is what refuses. 4 MiB is 4096 times
  // 1024 bytes, and 4100 prefixes come to 4,198,400 bytes. Most of the starts lie past the fifth
  // page, yet their prefixes count too.
  const std::string prefix(1024, 'p');
  for (int i = 0; i < 4100; ++i) nums += std::to_string(i) + " << /P (" + prefix + ") >> ";
  auto ranges = checked_ranges(labelled("<< /Nums [" + nums + "] >>"));
  ASSERT_FALSE(ranges);
  EXPECT_EQ(ranges.error().message(), kRefused + "decoded prefixes exceed 4 MiB in total");
}

TEST(PageLabelsNumber, RangeNumbers) {
  // A page's number is the first number plus its distance from the start. Page 15 gives 4294967290
  // + 5, the largest 32-bit value, and page 16 overflows. Page 9 lies before the start and is an
  // error as well.
  const LabelRange range{10, LabelStyle::Decimal, "", 4294967290u};
  EXPECT_EQ(range.number(15), 4294967295u);
  EXPECT_EQ(range.number(16).error().message(), kRefused + "a page number overflows");
  EXPECT_EQ(range.number(9).error().message(), kRefused + "a page number is too large");
  // Without a style nothing is counted, so the first number comes back even for page 3, which lies
  // before the start.
  const LabelRange prefix_only{10, LabelStyle::PrefixOnly, "x", 7};
  EXPECT_EQ(prefix_only.number(3), 7u);
}

TEST(PageLabelsWrite, WritesOneFlatTreeSortedByStart) {
  Document doc = labelled("<< /Nums [0 << /S /a >>] >>");
  // The ranges are passed out of order on purpose, since a number tree needs ascending keys.
  ASSERT_TRUE(set_page_label_ranges(doc, {{3, LabelStyle::Decimal, "", 1},
                                          {0, LabelStyle::LowerRoman, "é", 2},
                                          {1, LabelStyle::PrefixOnly, "Cover", 1}}));
  // Values equal to the default are left out: no /St for 1, no /P for an empty prefix and no /S
  // without a style. The é is written as UTF-16 in hex, while the ASCII prefix stays a plain
  // string.
  EXPECT_EQ(written(doc), "0 <</S/r/P<FEFF00E9>/St 2>> 1 <</P(Cover)>> 3 <</S/D>>");
  const auto back = read(doc);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].prefix, "é");
  // An empty list removes /PageLabels from the catalog instead of writing an empty tree.
  ASSERT_TRUE(set_page_label_ranges(doc, {}));
  EXPECT_EQ(written(doc), "-");
}

TEST(PageLabelsWrite, RefusesBeforeAddingAnything) {
  const std::string p1020(1020, 'p');
  // The checks cover the labels the pages would really get, not just the first one. With 1020
  // bytes of prefix, 10000 makes 1025 bytes at once, and 9998 gets there on the third page.
  // Counting from 4294967294 overflows on the third page too. With 27 pages the last letter label
  // is "AA", so a prefix of 1023 bytes comes to 1025. The start 1 << 63 is one more than a signed
  // 64-bit integer can hold.
  const struct {
    std::vector<LabelRange> ranges;
    std::size_t pages;
    std::string detail;
  } cases[] = {
      {{{0, LabelStyle::Decimal, "", 0}},
       3,
       "range starts and first numbers must be valid positive PDF integers"},
      {{{std::size_t{1} << 63, LabelStyle::Decimal, "", 1}},
       3,
       "range starts and first numbers must be valid positive PDF integers"},
      {{{0, LabelStyle::Decimal, std::string(1025, 'p'), 1}}, 3, "a prefix exceeds 1024 UTF-8 bytes"},
      {{{0, LabelStyle::Decimal, p1020, 10000}}, 3, "a label exceeds 1024 UTF-8 bytes"},
      {{{0, LabelStyle::Decimal, p1020, 9998}}, 3, "a label exceeds 1024 UTF-8 bytes"},
      {{{2, LabelStyle::Decimal, "", 1}, {2, LabelStyle::LowerRoman, "", 1}},
       3,
       "range start pages must be unique"},
      {{{0, LabelStyle::Decimal, "", 4294967294u}}, 3, "a page number overflows"},
      // Numerals 1 to 10 need four letters (viii).
      {{{0, LabelStyle::LowerRoman, std::string(1021, 'p'), 1}}, 10, "a label exceeds 1024 UTF-8 bytes"},
      {{{0, LabelStyle::UpperAlpha, std::string(1023, 'p'), 1}}, 27, "a label exceeds 1024 UTF-8 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    Document doc = labelled("", c.pages);
    const auto before = doc.object_numbers();
    auto result = set_page_label_ranges(doc, c.ranges);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), kRefused + c.detail);
    // Equal object numbers show that the refusal came before any object was added to the document.
    EXPECT_EQ(doc.object_numbers(), before);
  }
  // Up to 9,999 the 1,020-byte prefix fits.
  Document fits = labelled("", 3);
  // The three pages get 9997 to 9999, so the longest label is exactly 1024 bytes.
  EXPECT_TRUE(set_page_label_ranges(fits, {{0, LabelStyle::Decimal, p1020, 9997}}));
  Document roman = labelled("", 10);
  // The longest numeral here is viii, and 1020 + 4 is again exactly 1024.
  EXPECT_TRUE(set_page_label_ranges(roman, {{0, LabelStyle::LowerRoman, std::string(1020, 'p'), 1}}));
  // Ranges past the last page are not checked against labels.
  Document beyond = labelled("", 3);
  EXPECT_TRUE(set_page_label_ranges(
      beyond, {{0, LabelStyle::Decimal, "", 1}, {5, LabelStyle::Decimal, "", 4294967295u}}));
}

TEST(PageLabelsNumberPages, LaterPagesKeepTheirLabels) {
  Document doc = labelled("");
  // First and last page count from 0, and the last one is included. A document without labels
  // numbers its pages from 1, so page 3 was "4" and gets a plain range starting at 4 to stay that
  // way.
  ASSERT_TRUE(number_pages(doc, 0, 2, LabelStyle::LowerRoman, "", 1));
  EXPECT_EQ(read(doc),
            (std::vector<LabelRange>{{0, LabelStyle::LowerRoman, "", 1}, {3, LabelStyle::Decimal, "", 4}}));

  // Renumbering inside an appendix keeps the page after it at A-5.
  Document appendix = labelled("<< /Nums [0 << /S /D >> 2 << /S /D /P (A-) >>] >>");
  // Pages 2 to 4 carry A-1, A-2 and A-3. Giving page 3 its own range would make page 4 continue
  // from it, so a further range starts at 4 with first number 3, and its label is still A-3. The
  // first number 0 passed here is stored as 1.
  ASSERT_TRUE(number_pages(appendix, 3, 3, LabelStyle::UpperAlpha, "X", 0));
  EXPECT_EQ(read(appendix), (std::vector<LabelRange>{{0, LabelStyle::Decimal, "", 1},
                                                     {2, LabelStyle::Decimal, "A-", 1},
                                                     {3, LabelStyle::UpperAlpha, "X", 1},
                                                     {4, LabelStyle::Decimal, "A-", 3}}));

  // Numbering everything plainly removes the labels.
  ASSERT_TRUE(number_pages(doc, 0, 4, LabelStyle::Decimal, "", 1));
  EXPECT_EQ(written(doc), "-");
  // A span that merely continues the range before it is merged into it.
  Document plain = labelled("<< /Nums [0 << /S /r >>] >>");
  // The roman range from page 0 already gives page 2 the number 3, so the span adds nothing and a
  // single range remains.
  ASSERT_TRUE(number_pages(plain, 2, 4, LabelStyle::LowerRoman, "", 3));
  EXPECT_EQ(read(plain), (std::vector<LabelRange>{{0, LabelStyle::LowerRoman, "", 1}}));
}

TEST(PageLabelsNumberPages, RefusesBadSpansAndUnreadableTrees) {
  Document doc = labelled("");
  // Page indices run from 0 to 4, so a last page of 5 is one too far; the message counts from 1.
  auto past = number_pages(doc, 0, 5, LabelStyle::Decimal, "", 1);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().kind(), OrganizeErrorKind::NoSuchPage);
  EXPECT_EQ(past.error().message(), "page 6 does not exist");
  // When the span runs backwards, the message names its first page: index 3, shown as page 4.
  auto reversed = number_pages(doc, 3, 2, LabelStyle::Decimal, "", 1);
  ASSERT_FALSE(reversed);
  EXPECT_EQ(reversed.error().message(), "page 4 does not exist");
  auto prefix = number_pages(doc, 0, 0, LabelStyle::Decimal, std::string(1025, 'p'), 1);
  ASSERT_FALSE(prefix);
  EXPECT_EQ(prefix.error().message(), kRefused + "a prefix exceeds 1024 UTF-8 bytes");

  // The node has a usable /Nums entry beside the loop. It is still not used: the existing ranges
  // have to be read completely before a span can be renumbered.
  Document cyclic = labelled("8 0 R", 5, {"<< /Kids [8 0 R] /Nums [0 << /S /r >>] >>"});
  auto unreadable = number_pages(cyclic, 0, 0, LabelStyle::Decimal, "", 1);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().message(), kRefused + "the number tree repeats a node or contains a cycle");
  // The catalog still points at the old tree, so a refused call does not replace labels it could
  // not read.
  EXPECT_EQ(cyclic.get(quarn_cos::object::ObjRef{1, 0})->dict_or_stream_dict()->reference("PageLabels"),
            (quarn_cos::object::ObjRef{8, 0}));

  // With no pages at all the error reports the damaged page tree rather than a missing page 1.
  Document empty = quarn_testkit::from_objects(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
  auto none = number_pages(empty, 0, 0, LabelStyle::Decimal, "", 1);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "the document's page tree lists no pages: the file is damaged");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
