/*
 * Builds small PDFs in memory and checks how link annotations are read from them and changed in
 * them. Edits are mostly checked from two sides: the serialized dictionary shows the exact keys
 * and their order, and listing the links again shows that the reader understands what was written.
 * Links are addressed by page and by position in that page's /Annots, both from zero, and the
 * position counts entries that are not links too. Messages count from one. Refused edits are
 * expected to report a fixed message, and several tests also check that they left the document
 * without new links.
 */
#include "quarn_annot/links.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_cos/serialize.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace links = quarn_annot::links;
using links::LinkHighlight;
using links::LinkItem;
using links::LinkStyle;
using quarn_cos::object::ObjRef;
using quarn_geom::Rect;

// Needs a body that lists as exactly one link. EXPECT is used because ASSERT can't return from a
// function with a result; the default item stands in for an empty list, so list[0] is not read
// when nothing was found.
LinkItem only_link(const std::string& body) {
  auto doc = annot_test::doc_with({{body}});
  auto list = links::list(doc);
  EXPECT_EQ(list.size(), 1u) << body;
  return list.empty() ? LinkItem{} : list[0];
}

TEST(ListLinks, Targets) {
  struct Case {
    std::string target;
    links::LinkAction action;
  };
  // /Dest wins over /A when both are present. A page number must be a non-negative integer: 1.0,
  // -1 and a reference to no page all end as a named destination, just like a real name. In the
  // hex address the byte FF is not valid UTF-8 and becomes U+FFFD, the bytes EF BF BD. An action
  // whose /S is a string rather than a name counts as no action.
  const std::vector<Case> cases = {
      {"/Dest /Chapter1", links::Other{"named destination"}},
      {"/Dest [0 /Fit]", links::Page{0}},
      // A page given by number is taken as it is, past the last page too.
      {"/Dest [500 /Fit]", links::Page{500}},
      {"/Dest [1 /Fit]", links::Page{1}},
      {"/Dest [-1 /Fit]", links::Other{"named destination"}},
      {"/Dest [1.0 /Fit]", links::Other{"named destination"}},
      {"/Dest []", links::Other{"named destination"}},
      {"/Dest [900 0 R /Fit]", links::Other{"named destination"}},
      {"/A << /S /URI /URI (https://example.com/a b) >>", links::Uri{"https://example.com/a b"}},
      {"/A << /S /URI /URI <68C3A9FF> >>", links::Uri{"h\xC3\xA9\xEF\xBF\xBD"}},
      {"/A << /S /URI >>", links::Uri{""}},
      {"/A << /S /GoTo /D [0 /XYZ 0 0 0] >>", links::Page{0}},
      {"/A << /S /GoTo /D [2 /XYZ 0 0 0] >>", links::Page{2}},
      {"/A << /S /GoTo /D (name) >>", links::Other{"named destination"}},
      {"/A << /S /GoTo >>", links::Other{"named destination"}},
      {"/A << /S /Launch /F (x.exe) >>", links::Other{"Launch"}},
      {"/A << /S (URI) >>", links::Other{"no action"}},
      {"/A 42", links::Other{"no action"}},
      {"", links::Other{"no action"}},
      {"/Dest /X /A << /S /URI /URI (u) >>", links::Other{"named destination"}},
  };
  for (const auto& c : cases) {
    auto item = only_link("<< /Subtype /Link /Rect [0 0 10 10] " + c.target + " >>");
    EXPECT_EQ(item.action, c.action) << c.target;
  }
}

TEST(ListLinks, PageReferencesAndPlaces) {
  quarn_testkit::PdfBuilder b;
  auto shared = b.add("<< /Subtype /Link /Rect [100 200 50 150] /Dest [0 /Fit] >>");
  b.add_page("", 612, 792, fmt::format("/Annots [{} 0 R]", shared));
  // Of these five entries just the inline link at position 2 is listed. The shared link was
  // already listed for the first page, the /Rect with three numbers is incomplete, and /link
  // differs from /Link in case. The skipped entries still count, so the listed index is 2 and not
  // 0.
  annot_test::page_with(b, {"<< /Subtype /Text >>", "direct:" + std::to_string(shared) + " 0 R",
                            "direct:<< /Subtype /Link /Rect [0 0 4 4] >>",
                            "<< /Subtype /Link /Rect [1 2 3] >>", "<< /Subtype /link /Rect [1 2 3 4] >>"});
  auto doc = annot_test::open(b);
  auto list = links::list(doc);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].page, 0u);
  EXPECT_EQ(list[0].index, 0u);
  // The corners were written as [100 200 50 150]; listing puts the lower value of each axis first.
  EXPECT_EQ(list[0].rect(), (std::array<double, 4>{50, 150, 100, 200}));
  EXPECT_EQ(list[0].reference, (quarn_cos::object::ObjRef{shared, 0}));
  EXPECT_EQ(list[1].page, 1u);
  EXPECT_EQ(list[1].index, 2u);
  // An inline link has no object of its own, so there is no reference to give.
  EXPECT_EQ(list[1].reference, std::nullopt);

  EXPECT_EQ(list[0].action, links::LinkAction(links::Page{0}));

  // A destination naming a page object finds that page's place in the tree.
  quarn_testkit::PdfBuilder b2;
  // The page names the link and the link names the second page, so the link's number is reserved
  // first and its body is filled in once the page's number is known.
  auto link = b2.reserve();
  b2.add_page("", 612, 792, fmt::format("/Annots [{} 0 R]", link));
  auto second = b2.add_page("");
  b2.set(link, fmt::format("<< /Subtype /Link /Rect [0 0 9 9] /Dest [{} 0 R /Fit] >>", second));
  auto doc2 = annot_test::open(b2);
  EXPECT_EQ(links::list(doc2).at(0).action, links::LinkAction(links::Page{1}));
  // A page given by number, within the document.
  b2.set(link, "<< /Subtype /Link /Rect [0 0 9 9] /Dest [1 /Fit] >>");
  auto doc3 = annot_test::open(b2);
  EXPECT_EQ(links::list(doc3).at(0).action, links::LinkAction(links::Page{1}));
}

TEST(ListLinks, Styles) {
  struct Case {
    const char* style;
    double width;
    bool visible, dashed, underline;
    std::array<double, 3> colour;
    LinkHighlight highlight;
  };
  // A width of 0 makes the link invisible and is reported as width 1, while the dashed flag is
  // still read. /BS hides /Border altogether: a /W that is no number gives 1, not the 5 from
  // /Border. A colour needs three components, so four of them give the default blue, but their
  // range is not checked: [0.5 2 0] is listed as it stands. An unknown /H, such as /Q, counts as
  // Invert.
  const Case cases[] = {
      {"", 1, true, false, false, {0, 0, 1}, LinkHighlight::Invert},
      {"/BS << /W 0 /S /D >> /C [1 0 0] /H /P", 1, false, true, false, {1, 0, 0}, LinkHighlight::Push},
      {"/BS << /W 3 /S /U >> /C [2 0 0 0] /H /N", 3, true, false, true, {0, 0, 1}, LinkHighlight::None},
      {"/BS << /W (x) >> /Border [0 0 5] /H /O", 1, true, false, false, {0, 0, 1}, LinkHighlight::Outline},
      {"/Border [0 0 0] /H /Q", 1, false, false, false, {0, 0, 1}, LinkHighlight::Invert},
      // Only the border style makes a link dashed: an older border's dash
      // array (its fourth element) gives no dashes.
      {"/Border [0 0 2.5 [3]] /C [0.5 2 0]", 2.5, true, false, false, {0.5, 2, 0}, LinkHighlight::Invert},
      {"/Border [0 0 1 [0 0]]", 1, true, false, false, {0, 0, 1}, LinkHighlight::Invert},
      {"/Border [0 0 1 [2 -1]]", 1, true, false, false, {0, 0, 1}, LinkHighlight::Invert},
      {"/Border [0 0 1 5]", 1, true, false, false, {0, 0, 1}, LinkHighlight::Invert},
      {"/BS << /W 1 /S /S >> /Border [0 0 1 [3]]", 1, true, false, false, {0, 0, 1}, LinkHighlight::Invert},
  };
  for (const auto& c : cases) {
    auto item = only_link(std::string("<< /Subtype /Link /Rect [0 0 10 10] ") + c.style + " >>");
    EXPECT_EQ(item.width, c.width) << c.style;
    EXPECT_EQ(item.visible, c.visible) << c.style;
    EXPECT_EQ(item.dashed, c.dashed) << c.style;
    EXPECT_EQ(item.underline, c.underline) << c.style;
    EXPECT_EQ(item.colour, c.colour) << c.style;
    EXPECT_EQ(item.highlight, c.highlight) << c.style;
  }
}

// The limit applies to the addresses of the whole list together, not to a single link: the first
// two are equally long, yet the second is refused.
TEST(ListLinks, WebAddressTextIsBudgeted) {
  // Two addresses of 10 MiB each: the first fits, the second does not.
  std::string big(10 * 1024 * 1024, 'a');
  auto doc =
      annot_test::doc_with({{"<< /Subtype /Link /Rect [0 0 9 9] /A << /S /URI /URI (" + big + ") >> >>",
                             "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /URI /URI (" + big + ") >> >>",
                             "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /URI /URI (short) >> >>"}});
  auto list = links::list(doc);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(std::get<links::Uri>(list[0].action).text.size(), big.size());
  EXPECT_EQ(list[1].action, links::LinkAction(links::Other{"web address too long"}));
  // A refused address uses up none of the budget and does not end the listing, so the 5 characters
  // of this one still fit.
  EXPECT_EQ(list[2].action, links::LinkAction(links::Uri{"short"}));
}

// The page walk reports an error for such a document; listing turns it into an empty list.
TEST(ListLinks, EmptyWithoutPageTree) {
  quarn_testkit::PdfBuilder b;
  b.set_root(b.add("<< /Type /Catalog >>"));
  auto doc = annot_test::open(b);
  EXPECT_TRUE(links::list(doc).empty());
}

// ---- Changing links ----

std::string pdf_text(const quarn_cos::document::Document& doc, ObjRef ref) {
  quarn_cos::Buffer out;
  // The object must exist, since the result of get is dereferenced unchecked. Expected strings in
  // the tests below depend on the serializer's exact spacing, such as the space between a key and
  // a name or array.
  quarn_cos::writer::serialize(*doc.get(ref), out);
  return std::string(out.begin(), out.end());
}

// The entry must be an indirect reference: an inline annotation would leave as_ref empty, and it
// is dereferenced unchecked. A position past the end throws from at.
ObjRef entry_ref(const quarn_cos::document::Document& doc, std::size_t page, std::size_t index) {
  auto pages = quarn_annot::lookup::page_refs(doc);
  return *quarn_annot::lookup::annots(doc, pages->at(page)).at(index).as_ref();
}

std::string page_text(const quarn_cos::document::Document& doc, std::size_t page) {
  return pdf_text(doc, quarn_annot::lookup::page_refs(doc)->at(page));
}

TEST(AddLink, WritesTheDictionaryInOrderAndListsItBack) {
  auto doc = annot_test::doc_with({{"<< /Subtype /Text /Rect [0 0 9 9] >>"}, {}});
  LinkStyle style;
  style.colour = {1, 0.5, 0};
  // The corners are given in reverse and the address has outer spaces, an inner space and a
  // two-byte letter. The written form has ordered corners, and the address is trimmed first and
  // then escaped byte by byte, so the inner space becomes %20 and the letter %C3%A9.
  auto index = links::add(doc, 0, Rect{100, 200, 50, 150}, links::Uri{"  word \xC3\xA9 "}, style);
  ASSERT_TRUE(index.has_value()) << index.error().message();
  // The text note already holds position 0, so the new link goes after it.
  EXPECT_EQ(*index, 1u);
  const auto page = quarn_annot::lookup::page_refs(doc)->at(0);
  EXPECT_EQ(pdf_text(doc, entry_ref(doc, 0, 1)),
            fmt::format(
                "<</Type /Annot/Subtype /Link/Rect [50 150 100 200]/P {} 0 R/F 4/BS <</W 1/S /S>>/C [1 0.5 0]"
                "/H /I/A <</S /URI/URI (word%20%C3%A9)>>>>",
                page.num));
  auto list = links::list(doc);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].rect(), (std::array<double, 4>{50, 150, 100, 200}));
  EXPECT_EQ(list[0].action, links::LinkAction(links::Uri{"word%20%C3%A9"}));
  EXPECT_EQ(list[0].colour, style.colour);

  // A page target: a destination fitting the target page, no action.
  ASSERT_TRUE(links::add(doc, 0, Rect{0, 0, 2, 2}, links::Page{1}, style).has_value());
  // The destination names the target page by its object, so its number has to be looked up before
  // the text can be compared.
  const auto second = quarn_annot::lookup::page_refs(doc)->at(1);
  EXPECT_NE(pdf_text(doc, entry_ref(doc, 0, 2)).find(fmt::format("/H /I/Dest [{} 0 R /Fit]>>", second.num)),
            std::string::npos);
  // This is position 2 in /Annots but the second link in the list, as the note is not listed.
  EXPECT_EQ(links::list(doc).at(1).action, links::LinkAction(links::Page{1}));
}

TEST(AddLink, Refusals) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::size_t page;
    Rect rect;
    links::LinkAction action;
    std::string message;
  };
  // The shortest side allowed is 2, so 1.9 fails on either axis. The corners -1e308 and 1e308 are
  // finite, but their distance of 2e308 overflows a double to infinity and so counts as too large.
  // The bytes E3 80 80 are the ideographic space U+3000, which is trimmed like a blank and leaves
  // no address. An Other target can be listed but not created.
  const Case cases[] = {
      {0, {0, 0, 1.9, 10}, links::Uri{"u"}, "the link area is too small or too large"},
      {0, {0, 0, 10, 1.9}, links::Uri{"u"}, "the link area is too small or too large"},
      {0, {-1e308, 0, 1e308, 10}, links::Uri{"u"}, "the link area is too small or too large"},
      {0, {0, 0, inf, 10}, links::Uri{"u"}, "the link area must have finite coordinates"},
      {0, {0, std::nan(""), 10, 10}, links::Uri{"u"}, "the link area must have finite coordinates"},
      {0, {0, 0, 10, 10}, links::Uri{" \t\xE3\x80\x80"}, "type the web address first"},
      {0, {0, 0, 10, 10}, links::Other{"Launch"}, "choose a page or a web address"},
      {0, {0, 0, 10, 10}, links::Page{1}, "page 2 does not exist"},
      {1, {0, 0, 10, 10}, links::Uri{"u"}, "page 2 does not exist"},
  };
  for (const auto& c : cases) {
    auto doc = annot_test::doc_with({{}});
    auto r = links::add(doc, c.page, c.rect, c.action, {});
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
    // A refusal must not leave a half-made link behind.
    EXPECT_TRUE(links::list(doc).empty());
  }
  // Exactly 2 points each way is enough.
  auto doc = annot_test::doc_with({{}});
  EXPECT_TRUE(links::add(doc, 0, Rect{5, 5, 7, 7}, links::Uri{"u"}, {}).has_value());
}

TEST(AddLink, StylesAsWrittenAndListed) {
  struct Case {
    LinkStyle style;
    std::string border;
    std::string highlight;
    double listed_width;
    bool listed_visible;
  };
  // The colour keeps its default, which is why the expected text below holds /C [0 0 1].
  auto style = [](double width, bool visible, bool dashed, bool underline, links::LinkHighlight h) {
    LinkStyle s;
    s.width = width;
    s.visible = visible;
    s.dashed = dashed;
    s.underline = underline;
    s.highlight = h;
    return s;
  };
  // An invisible link is written as /W 0, so its width of 3 is lost and it is listed with width 1.
  // Visible widths are held between 0.5 and 12: 20 is written as 12 and 0.1 as 0.5. Dashes win
  // over underlining, since /S holds a single style.
  const Case cases[] = {
      {style(3, false, false, false, LinkHighlight::None), "/BS <</W 0/S /S>>", "/H /N", 1, false},
      {style(20, true, true, true, LinkHighlight::Outline), "/BS <</W 12/S /D/D [3]>>", "/H /O", 12, true},
      {style(0.1, true, false, true, LinkHighlight::Push), "/BS <</W 0.5/S /U>>", "/H /P", 0.5, true},
  };
  for (const auto& c : cases) {
    auto doc = annot_test::doc_with({{}});
    ASSERT_TRUE(links::add(doc, 0, Rect{0, 0, 10, 10}, links::Uri{"u"}, c.style).has_value());
    auto text = pdf_text(doc, entry_ref(doc, 0, 0));
    // Searching for the joined pieces checks their order as well: border, colour, highlight, then
    // the action.
    EXPECT_NE(text.find(c.border + "/C [0 0 1]" + c.highlight + "/A"), std::string::npos) << text;
    auto item = links::list(doc).at(0);
    EXPECT_EQ(item.width, c.listed_width) << text;
    EXPECT_EQ(item.visible, c.listed_visible) << text;
    EXPECT_EQ(item.dashed, c.style.dashed) << text;
    // A style with both flags comes back as dashed alone.
    EXPECT_EQ(item.underline, c.style.underline && !c.style.dashed) << text;
    EXPECT_EQ(item.highlight, c.style.highlight) << text;
  }
}

// A dashed style always writes the plain pattern [3], whatever pattern the
// border had; a style no longer dashed writes none.
TEST(SetLink, WritesThePlainDashPattern) {
  auto doc = annot_test::doc_with({{"<< /Subtype /Link /Rect [0 0 10 10] /BS << /W 1 /S /D /D [3 2] >> >>",
                                    "<< /Subtype /Link /Rect [0 0 10 10] /BS << /W 1 /S /S >> >>"}});
  LinkStyle style;
  style.dashed = true;
  style.colour = {1, 0, 0};
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(links::set(doc, 0, i, std::nullopt, std::nullopt, style));
    EXPECT_NE(pdf_text(doc, entry_ref(doc, 0, i)).find("/S /D/D [3]>>"), std::string::npos)
        << pdf_text(doc, entry_ref(doc, 0, i));
  }
  style.dashed = false;
  ASSERT_TRUE(links::set(doc, 0, 0, std::nullopt, std::nullopt, style));
  // The earlier pattern must not survive the change to a solid border.
  EXPECT_EQ(pdf_text(doc, entry_ref(doc, 0, 0)).find("/D ["), std::string::npos);
}

TEST(SetLink, WritesOnlyWhatIsGiven) {
  // The first page holds an indirect link, an inline link and a note, so the refusals further down
  // can address them by position.
  auto doc = annot_test::doc_with(
      {{"<< /Subtype /Link /Rect [0 0 10 10] /Border [0 0 2] /A << /S /Launch /F (x.exe) >> >>",
        "direct:<< /Subtype /Link /Rect [0 0 4 4] >>", "<< /Subtype /Text /Rect [0 0 9 9] >>"},
       {}});
  LinkStyle style;
  style.colour = {0, 1, 0};
  ASSERT_TRUE(links::set(doc, 0, 0, std::nullopt, std::nullopt, style).has_value());
  // An empty optional leaves that part alone: with just a style given, the Launch action stays
  // although it can't be created through add.
  auto item = links::list(doc).at(0);
  EXPECT_EQ(item.action, links::LinkAction(links::Other{"Launch"}));
  EXPECT_EQ(item.colour, style.colour);
  // The style is written to /BS, and the old /Border goes away with it.
  EXPECT_EQ(pdf_text(doc, entry_ref(doc, 0, 0)).find("/Border"), std::string::npos);

  // An Other target leaves the target alone; a rectangle is normalised.
  ASSERT_TRUE(links::set(doc, 0, 0, Rect{30, 40, 10, 20}, links::Other{"Launch"}, std::nullopt).has_value());
  item = links::list(doc).at(0);
  EXPECT_EQ(item.rect(), (std::array<double, 4>{10, 20, 30, 40}));
  EXPECT_EQ(item.action, links::LinkAction(links::Other{"Launch"}));

  ASSERT_TRUE(links::set(doc, 0, 0, std::nullopt, links::Page{1}, std::nullopt).has_value());
  EXPECT_EQ(links::list(doc).at(0).action, links::LinkAction(links::Page{1}));
  // Setting a page target writes /Dest and must drop the old action. The search for /A works
  // because this dictionary has no /Type /Annot, which would match as well.
  EXPECT_EQ(pdf_text(doc, entry_ref(doc, 0, 0)).find("/A"), std::string::npos);

  struct Refusal {
    std::size_t page, index;
    std::optional<Rect> rect;
    std::optional<links::LinkAction> action;
    std::string message;
  };
  // The first four cases ask for no change at all and are still refused, so the address is checked
  // even when there is nothing to write. Inline links appear in the list but can't be set.
  const Refusal refusals[] = {
      {0, 1, std::nullopt, std::nullopt, "an inline link can't be edited"},
      {0, 2, std::nullopt, std::nullopt, "that annotation isn't a link"},
      {0, 3, std::nullopt, std::nullopt, "there is no comment 4 on page 1"},
      {2, 0, std::nullopt, std::nullopt, "page 3 does not exist"},
      {0, 0, Rect{0, 0, 1, 1}, std::nullopt, "the link area is too small or too large"},
      {0, 0, std::nullopt, links::Uri{" "}, "type the web address first"},
  };
  for (const auto& r : refusals) {
    auto done = links::set(doc, r.page, r.index, r.rect, r.action, std::nullopt);
    ASSERT_FALSE(done.has_value()) << r.message;
    EXPECT_EQ(done.error().message(), r.message);
  }
}

TEST(DeleteLink, TakesTheEntryOutAndKeepsTheObject) {
  auto doc = annot_test::doc_with({{"<< /Subtype /Link /Rect [0 0 10 10] >>"}});
  const auto ref = entry_ref(doc, 0, 0);
  ASSERT_TRUE(links::delete_link(doc, 0, 0).has_value());
  // With its last entry gone, the page loses the /Annots key instead of keeping an empty array.
  EXPECT_EQ(page_text(doc, 0).find("/Annots"), std::string::npos);
  // Deleting unlinks the annotation from the page; its object stays in the document.
  EXPECT_TRUE(doc.get(ref)->is_dict());
  // The position is empty now, so a second deletion is an error and not a silent success.
  auto again = links::delete_link(doc, 0, 0);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), "there is no comment 1 on page 1");
}

TEST(RemoveAllLinks, DropsLinksOnTheChosenPagesOnly) {
  const std::vector<std::string> page = {"<< /Subtype /Link /Rect [0 0 10 10] >>",
                                         "<< /Subtype /Text /Rect [0 0 9 9] >>",
                                         "direct:<< /Subtype /Link /Rect [0 0 4 4] >>", "7"};
  auto doc = annot_test::doc_with({page, page, page, page});
  // Page 9 is beyond the four pages and is skipped without an error. Page 3 loses its indirect and
  // its inline link, which makes 2, and the other three pages keep 3 * 2 = 6.
  auto some = links::remove_all(doc, std::vector<std::size_t>{3, 9});
  ASSERT_TRUE(some.has_value());
  EXPECT_EQ(*some, 2u);
  EXPECT_EQ(quarn_annot::lookup::annots(doc, quarn_annot::lookup::page_refs(doc)->at(3)).size(), 2u);
  EXPECT_EQ(links::list(doc).size(), 6u);

  auto rest = links::remove_all(doc, std::nullopt);
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(*rest, 6u);
  EXPECT_TRUE(links::list(doc).empty());
  auto kept = quarn_annot::lookup::annots(doc, quarn_annot::lookup::page_refs(doc)->at(0));
  ASSERT_EQ(kept.size(), 2u);  // the note and the entry that is no dictionary
  // Finding nothing to remove is a success with a count of 0.
  EXPECT_EQ(*links::remove_all(doc, std::nullopt), 0u);
}

TEST(AddManyLinks, GroupsByPageAndChecksEverythingFirst) {
  auto doc = annot_test::doc_with({{}, {"<< /Subtype /Text /Rect [0 0 9 9] >>"}});
  // Page 1 comes before page 0 and appears twice, to tell creation order from page order. The last
  // item has no rectangles and makes no link, but its page and address are still checked.
  const std::vector<links::UrlLinks> items = {
      {"https://a.example", 1, {Rect{0, 0, 10, 10}, Rect{0, 20, 10, 30}}},
      {"https://a.example", 0, {Rect{0, 0, 10, 10}, Rect{0, 20, 10, 30}}},
      {"https://b.example", 1, {}},
  };
  auto bad = items;
  // The fault sits in the last rectangle of the second item, so an implementation that wrote while
  // checking would already have made links.
  bad[1].rects[1] = Rect{0, 0, 1, 1};
  auto objects = doc.object_numbers().size();
  auto refused = links::add_many(doc, bad, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "the link area is too small or too large");
  // An unchanged object count shows that no annotation object was made, not even one that no page
  // refers to.
  EXPECT_EQ(doc.object_numbers().size(), objects);
  bad = items;
  bad[2].address = "  ";
  EXPECT_EQ(links::add_many(doc, bad, {}).error().message(), "type the web address first");
  // The blank address is still in place, so this also fixes the order of checks: the page is
  // looked at before the address.
  bad[2].page = 2;
  EXPECT_EQ(links::add_many(doc, bad, {}).error().message(), "page 3 does not exist");
  EXPECT_TRUE(links::list(doc).empty());

  auto made = links::add_many(doc, items, {});
  ASSERT_TRUE(made.has_value()) << made.error().message();
  EXPECT_EQ(*made, 4u);
  auto list = links::list(doc);
  ASSERT_EQ(list.size(), 4u);
  // The note holds position 0 on page 1, so the links there start at 1.
  const std::pair<std::size_t, std::size_t> places[] = {{0, 0}, {0, 1}, {1, 1}, {1, 2}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(std::pair(list[i].page, list[i].index), places[i]);
    EXPECT_EQ(list[i].action, links::LinkAction(links::Uri{"https://a.example"}));
  }
  // Within a page, creation order: the first rectangle comes first.
  EXPECT_EQ(list[2].rect(), (std::array<double, 4>{0, 0, 10, 10}));
  EXPECT_EQ(list[3].rect(), (std::array<double, 4>{0, 20, 10, 30}));
  // Creation order across pages: page 2's links were made first.
  EXPECT_LT(list[2].reference->num, list[0].reference->num);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
