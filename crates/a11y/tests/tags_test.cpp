/*
 * Checks how tags are listed, how the content of one tag is read and how the text under each
 * marked-content id is put together. tags() lists the tags that are indirect objects, parents
 * first; tag_content() takes the number and generation of one of them and returns its content
 * items or a TagError. mcid_texts() is tested on pages without a tag tree and maps ids to text.
 * Page numbers in the results are indexes from 0.
 */
#include "quarn_a11y/tags.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quarn_a11y/headings.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_a11y::tags {
namespace {

using quarn_testkit::PdfBuilder;
using testing::open;
using testing::ref;

TEST(Tags, NoTreeListsNothing) {
  PdfBuilder b;
  b.add_page("");
  auto doc = open(b);
  EXPECT_TRUE(tags(doc).empty());
  // Without a tag tree nothing is reachable, so the answer is an error and not an empty list.
  auto content = tag_content(doc, 3, 0);
  ASSERT_FALSE(content);
  EXPECT_EQ(content.error().message(), "object 3 0 R is not a reachable indirect structure tag");
}

TEST(Tags, ErrorSentences) {
  using K = TagError::Kind;
  // of() serves the kinds whose sentence is fixed; the other factories take the details that their
  // sentence names.
  const std::pair<TagError, const char*> cases[] = {
      {TagError::not_reachable({12, 0}), "object 12 0 R is not a reachable indirect structure tag"},
      {TagError::of(K::BadType),
       "a tag type must be a nonempty PDF name using letters, digits, colon, period, underscore or hyphen"},
      {TagError::of(K::TooLong), "tag property text is too long (maximum 65536 bytes)"},
      {TagError::of(K::NotSiblings),
       "both tags must be distinct, reachable, direct children of the same structure parent"},
      {TagError::of(K::NotListedOnce), "the parent must list each tag exactly once in its /K array"},
      {TagError::of(K::AlreadyThere), "the tag is already at the requested position"},
      {TagError::wrong_kind("scope", "TH"), "scope applies only to TH tags"},
      {TagError::of(K::BadScope), "a scope must be Row, Column or Both"},
      {TagError::cos(quarn_cos::CosError::missing(4)), "object 4 is missing"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
}

TEST(Tags, ListingReadsProperties) {
  PdfBuilder b;
  // With an untagged page in front, the tagged one has index 1, which a default of 0 can't match.
  auto p0 = b.add_page("");
  auto p1 = b.add_page("");
  auto root = b.reserve();
  auto table = b.reserve();
  auto th = b.reserve();
  auto heading = b.reserve();
  auto odd = b.reserve();
  auto shared_attr = b.add("<< /O /Table /Scope /Column >>");
  // /A may be an array that mixes attribute dictionaries with revision numbers, such as the 2
  // here. The summary has to be found in the dictionary after it, past the Layout one.
  b.set(table, "<< /S /Table /Pg " + ref(p1) +
                   " /A [<< /O /Layout >> 2 << /O /Table /Summary (Prices) >>] /K [" + ref(th) +
                   " << /S /TR /K " + ref(odd) + " >>] >>");
  b.set(th, "<< /S /TH /A " + ref(shared_attr) + " /T (head) /Lang (en-GB) >>");
  b.set(odd, "<< /S (NotAName) >>");
  b.set(heading, "<< /S /MyHeading /Pg 77 0 R /ActualText <FEFF00480069> /Alt (x) >>");
  b.set(root, "<< /Type /StructTreeRoot /RoleMap << /MyHeading /H1 >> /K [" + ref(table) + " " +
                  ref(heading) + "] >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root));
  (void)p0;
  auto doc = open(b);
  auto list = tags(doc);
  // Two tags are left out: the TR is written inline, so it has no reference to list, and odd has a
  // string where /S needs a name.
  ASSERT_EQ(list.size(), 3u);

  EXPECT_EQ(list[0].tag_type, "Table");
  EXPECT_EQ(list[0].page, 1u);
  EXPECT_EQ(list[0].summary, "Prices");
  EXPECT_FALSE(list[0].parent);

  EXPECT_EQ(list[1].tag_type, "TH");
  EXPECT_EQ(list[1].parent->num, table);
  EXPECT_EQ(list[1].depth, 1u);
  EXPECT_EQ(list[1].page, 1u);  // inherited
  EXPECT_EQ(list[1].scope, "Column");
  EXPECT_EQ(list[1].title, "head");
  EXPECT_EQ(list[1].language, "en-GB");

  EXPECT_EQ(list[2].tag_type, "MyHeading");  // as written, not mapped
  EXPECT_EQ(list[2].page, std::nullopt);     // not a page of the document
  // The FEFF mark makes the string UTF-16BE: 0048 is H and 0069 is i.
  EXPECT_EQ(list[2].actual_text, "Hi");
  EXPECT_EQ(list[2].alternate_text, "x");
}

TEST(Tags, ContentOfOneTag) {
  PdfBuilder b;
  b.add_font("F1");
  auto p0 = b.add_page("/P << /MCID 0 >> BDC BT /F1 10 Tf 10 700 Td (Hello) Tj ET EMC");
  auto p1 = b.add_page("BT /F1 10 Tf /P << /MCID 3 >> BDC (Other) Tj EMC ET");
  auto root = b.reserve();
  auto tag = b.reserve();
  auto child = b.reserve();
  auto mcr = b.add("<< /Type /MCR /MCID 5 >>");
  b.set(child, "<< /S /Span /K 1 >>");
  b.set(tag, "<< /S /P /Pg " + ref(p0) + " /K [0 << /Type /MCR /Pg " + ref(p1) + " /MCID 3 >> " + ref(child) +
                 " " + ref(mcr) + " << /Type /OBJR /Obj 1 0 R >>] >>");
  b.set(root, "<< /Type /StructTreeRoot /K " + ref(tag) + " >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root));
  auto doc = open(b);
  auto items = tag_content(doc, tag, 0);
  ASSERT_TRUE(items);
  // Five kids give three items: the child tag's content is left to the child, and the OBJR adds
  // none. The last item's MCR names no page, so the tag's own is used, and its text is empty
  // because that page has no MCID 5.
  ASSERT_EQ(items->size(), 3u);
  EXPECT_EQ((*items)[0], (TagContentItem{0, 0, "Hello"}));
  EXPECT_EQ((*items)[1], (TagContentItem{1, 3, "Other"}));
  EXPECT_EQ((*items)[2], (TagContentItem{0, 5, ""}));
  auto child_items = tag_content(doc, child, 0);
  ASSERT_TRUE(child_items);
  EXPECT_EQ(child_items->size(), 1u);
  EXPECT_FALSE(tag_content(doc, tag, 1));  // generation must match
}

struct TextCase {
  const char* name;
  std::string content;
  std::map<std::int64_t, std::string> want;
};

TEST(MarkedText, TextUnderEachId) {
  // In the TJ case, at size 10, -250 moves the pen right by 250 / 1000 * 10 = 2.5 units, enough
  // for a space, while -50 moves it 0.5 and adds none. /MC1 is looked up in /Properties and gives
  // id 4; /Missing isn't there, so its text has no id and is dropped.
  const TextCase cases[] = {
      {"lines join with a space",
       "BT /F1 10 Tf /H1 << /MCID 1 >> BDC 10 700 Td (One) Tj 0 -12 Td (Two) Tj EMC ET",
       {{1, "One Two"}}},
      // Courier advances 6 units per glyph at size 10: "ab" ends at x = 22 and
      // the next piece starts 1 unit (0.1 of the size) before that.
      {"close pieces join without a space",
       "BT /F1 10 Tf /P << /MCID 2 >> BDC 10 700 Td (ab) Tj 11 0 Td (cd) Tj EMC ET",
       {{2, "abcd"}}},
      {"BMC inside BDC records under the outer id, text outside is dropped",
       "BT /F1 10 Tf (out) Tj /P << /MCID 5 >> BDC /Span BMC (in) Tj EMC EMC (out) Tj ET",
       {{5, "in"}}},
      {"named property list",
       "BT /F1 10 Tf /P /MC1 BDC (named) Tj EMC /P /Missing BDC (lost) Tj EMC ET",
       {{4, "named"}}},
      {"TJ adjustment moves the pen",
       "BT /F1 10 Tf /P << /MCID 6 >> BDC [(a) -250 (b)] TJ [(c) -50 (d)] TJ EMC ET",
       {{6, "a bcd"}}},
      {"forms are not entered", "/P << /MCID 7 >> BDC /Fm Do EMC", {}},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    b.add_font("F1", "Courier");
    auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "BT /F1 10 Tf (form) Tj ET");
    b.add_resources_entry(" /Properties << /MC1 << /MCID 4 >> >> /XObject << /Fm " + ref(form) + " >>");
    b.add_page(c.content);
    auto doc = open(b);
    auto pages = quarn_model::pages(doc);
    // The whole map is compared, so an unexpected id fails too: the form holds text, yet MCID 7
    // must not appear.
    auto got = headings::mcid_texts(doc, pages[0]);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

}  // namespace
}  // namespace quarn_a11y::tags
