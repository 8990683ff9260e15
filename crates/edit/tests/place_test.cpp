/*
 * Builds small PDFs in memory and checks how marks such as watermarks and headers join a page as
 * content streams of their own. The page's existing streams are judged first: balanced, unbalanced
 * or nested too deeply. That verdict decides whether a stream put on top needs the old content
 * enclosed between a pair of Wrap streams, the second of which closes whatever was left open. A
 * stream put underneath goes in without that pair. Further tests cover the text of a mark, the
 * fonts and opacity states added to the page's resources, and the area a text may reach.
 */
#include "quarn_edit/place.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "marks_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_marks_test;
namespace place = quarn_edit::place;

// One page whose /Contents lists the streams (extra dictionary entries, data).
Document page_of(const std::vector<std::pair<std::string, std::string>>& streams) {
  quarn_testkit::PdfBuilder b;
  // The page is added empty to get its object number, then its whole dictionary is replaced,
  // because /Contents must be an array with one reference per stream. With no streams the array is
  // "[]".
  auto page = b.add_page("");
  std::string contents = "[";
  for (const auto& [dict, bytes] : streams) contents += std::to_string(b.add_stream(dict, bytes)) + " 0 R ";
  contents += "]";
  b.set(page, "<< /Type /Page /Parent " + std::to_string(b.pages_object()) +
                  " 0 R /MediaBox [0 0 612 792] /Contents " + contents + " >>");
  return quarn_edit_test::open_pdf(b.build());
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Place, IsolationOfThePagesContent) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> streams;
    std::string want;  // B(needs_wrap, insert_at, marked) / U(saves, marked) / D
  };
  // "q q /X BMC 0 g" leaves two saves and one marked section open, so it reads U(2,1). A stray "Q"
  // is unbalanced with nothing left to close, hence U(0,0). With two streams, "q 0 g Q" restores
  // what it set while the second stream sets its colour outside any save, so the wrap starts at
  // index 1: B(1,1,0).
  const Case cases[] = {
      {{}, "B(0,0,0)"},
      {{{"", "q 1 0 0 RG Q q 0 g Q"}}, "B(0,0,0)"},
      {{{"", "1 0 0 rg 0 0 m"}}, "U(0,0)"},
      {{{"", "q q /X BMC 0 g"}}, "U(2,1)"},
      {{{"", "q 0 g Q"}, {"", "0 g 0 0 10 10 re f"}}, "B(1,1,0)"},
      {{{"", "q Q % open comment"}}, "B(1,0,0)"},
      {{{"", "/X BMC"}}, "B(1,0,1)"},
      {{{"", "Q"}}, "U(0,0)"},
      {{{"", "BT ET ET"}}, "U(0,0)"},
      {{{"", repeat("/T BMC ", 10000) + repeat("EMC ", 10000)}}, "B(1,0,0)"},
      {{{"", repeat("/T BMC ", 10001)}}, "D"},
      {{{"", repeat("<< >> BMC ", 10001)}}, "B(1,0,0)"},  // not a name: opens nothing
      // Saves open at the end, a save with operands, and saves nested past
      // the limit.
      {{{"", "q q Q"}, {"", "q"}}, "U(2,0)"},
      {{{"", "1 q Q"}}, "U(0,0)"},
      {{{"", repeat("q ", 10000) + repeat("Q ", 10000)}}, "B(0,0,0)"},
      {{{"", repeat("q ", 10001) + repeat("Q ", 10001)}}, "U(0,0)"},
  };
  // Both kinds of nesting are accepted to 10000 levels, but going past that ends differently:
  // 10001 marked sections give D, while 10001 saves give U(0,0) even though each one is restored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    auto doc = page_of(c.streams);
    auto found = place::isolation(doc, list(doc, 0));
    std::string got;
    // get_if yields null for an alternative that is not held, so a verdict that is neither of
    // these two falls through to "D", which has no counts to print.
    if (auto* b = std::get_if<place::Balanced>(&found))
      got = "B(" + std::to_string(b->needs_wrap) + "," + std::to_string(b->insert_at) + "," +
            std::to_string(b->open_marked) + ")";
    else if (auto* u = std::get_if<place::Unbalanced>(&found))
      got = "U(" + std::to_string(u->open_saves) + "," + std::to_string(u->open_marked) + ")";
    else
      got = "D";
    EXPECT_EQ(got, c.want);
  }
}

// A closer is a run of EMC lines, then a run of Q lines, then "Q %QUARN" with its newline, which
// is required. Each EMC needs a line break after it, so "\nEMCQ" fails. Once an EMC is present,
// the final restore must also start on its own line, which is why "\nEMC\nQQ" is refused.
TEST(Place, WrapClosers) {
  const std::pair<std::string, bool> cases[] = {
      {"Q %QUARN\n", true},           {"\nQ %QUARN\n", true},          {"\nQ\nQ %QUARN\n", true},
      {"\nEMC\nQ\nQ %QUARN\n", true}, {"\nEMC\nEMC\nQ %QUARN\n", true}, {"\nEMCQ %QUARN\n", false},
      {"\nQ %QUARN", false},          {"q %QUARN\n", false},           {"", false},
      // A "\nQ" run may be followed straight by the short final restore.
      {"\nQQ %QUARN\n", true},        {"\nQ\nQQ %QUARN\n", true},     {"\nEMC\nQQ %QUARN\n", false},
  };
  for (const auto& [bytes, ok] : cases) EXPECT_EQ(place::is_wrap_close(bytes), ok) << bytes;
}

TEST(Place, UnitsGoOnTopInsideWrappersOrUnderneathAboveBackgrounds) {
  auto doc = page_of({{"/TQMark /Watermark", "q Q"}, {"/TQMark /Background", "q Q"}, {"", "q q /X BMC 0 g"}});
  auto on_top = place::place_tagged(doc, page_ref(doc, 0), "Added", "q Q", false);
  ASSERT_TRUE(on_top) << on_top.error().message();
  // The two units already tagged stay outside the wrapper, which encloses just the untagged
  // stream, shown here as "-".
  EXPECT_EQ(tags(doc, 0), (std::vector<std::string>{"Watermark", "Background", "Wrap", "-", "Wrap", "Added"}));
  auto l = list(doc, 0);
  EXPECT_EQ(data(doc, l[2]), "q %QUARN\n");
  // EMC comes first because /X was opened inside both saves. Two restores then undo the page's own
  // "q q", and the last one pairs with the opener's "q".
  EXPECT_EQ(data(doc, l[4]), "\nEMC\nQ\nQ\nQ %QUARN\n");
  EXPECT_EQ(*l[5].as_ref(), *on_top);
  // The wrap streams are stored as they are, the unit compressed.
  EXPECT_FALSE(doc.resolve(l[2])->as_stream()->dict.contains("Filter"));
  EXPECT_EQ(doc.resolve(l[5])->as_stream()->dict.name("Filter"), "FlateDecode");

  // Underneath means above an existing Background but below the page's content, so the new unit
  // lands at index 2. The Watermark already there is kept, not replaced.
  ASSERT_TRUE(place::place_tagged(doc, page_ref(doc, 0), "Watermark", "q Q", true));
  EXPECT_EQ(tags(doc, 0),
            (std::vector<std::string>{"Watermark", "Background", "Watermark", "Wrap", "-", "Wrap", "Added"}));
  // A balanced page now: nothing more is wrapped, and the wrap pair is known.
  auto found = place::isolation(doc, list(doc, 0));
  ASSERT_TRUE(std::holds_alternative<place::Balanced>(found));
  // The insertion underneath moved the wrap streams from indexes 2 and 4 to 3 and 5.
  EXPECT_EQ(std::get<place::Balanced>(found).wrap_pairs, (std::vector<std::pair<std::size_t, std::size_t>>{{3, 5}}));

  auto no_background = page_of({{"/TQMark /Watermark", "q Q"}, {"", "0 g"}});
  // A Background goes to the very bottom, below the older Watermark, and "0 g" stays unwrapped
  // because nothing is drawn after it.
  ASSERT_TRUE(place::place_tagged(no_background, page_ref(no_background, 0), "Background", "q Q", true));
  EXPECT_EQ(tags(no_background, 0), (std::vector<std::string>{"Background", "Watermark", "-"}));
}

TEST(Place, PageWithoutContentsAndInsideTheWrapper) {
  auto doc = page_of({});
  ASSERT_TRUE(place::place_tagged(doc, page_ref(doc, 0), "OCR", "q Q", false));
  EXPECT_EQ(tags(doc, 0), std::vector<std::string>{"OCR"});
  // No wrapper: nothing goes inside.
  ASSERT_TRUE(place::place_inside_wrapper(doc, page_ref(doc, 0), "1 0 0 1 0 0 cm\n"));
  EXPECT_EQ(tags(doc, 0), std::vector<std::string>{"OCR"});

  auto wrapped = page_of({{"", "0 g"}});
  ASSERT_TRUE(place::place_tagged(wrapped, page_ref(wrapped, 0), "HeaderFooter", "q Q", false));
  ASSERT_TRUE(place::place_inside_wrapper(wrapped, page_ref(wrapped, 0), "2 0 0 2 0 0 cm\n"));
  // The inner stream goes straight after the opening wrap, so its matrix scales the page's
  // content. The closing wrap restores the state before the last unit, which therefore keeps its
  // size.
  EXPECT_EQ(tags(wrapped, 0), (std::vector<std::string>{"Wrap", "HeaderFooter", "-", "Wrap", "HeaderFooter"}));

  auto deep = page_of({{"", repeat("/T BMC ", 10001)}});
  auto refused = place::place_tagged(deep, page_ref(deep, 0), "Added", "q Q", false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "the page's marked content is nested too deeply to add anything on top of it");
  EXPECT_FALSE(place::check_on_top(deep, page_ref(deep, 0)));
  // Only the top is barred to a page nested this deeply. Content placed underneath runs before the
  // open sections and needs none of them closed.
  EXPECT_TRUE(place::place_tagged(deep, page_ref(deep, 0), "Background", "q Q", true));
}

TEST(Place, MarkOpeningAndTextLine) {
  EXPECT_EQ(place::begin(1, "Watermark", {1, 0, 0, 1, 0, 0}),
            "q\n/Artifact <</Type /Pagination /Subtype /Watermark /TQMark /Watermark>> BDC\n1 0 0 1 0 0 cm\n");
  // The subtype keeps the word given, Header, while the tag becomes HeaderFooter. The text
  // returned leaves a save and a marked section open, so whatever follows must end with EMC and Q.
  EXPECT_EQ(place::begin(0, "Header", {0, 1, -1, 0, 612, 0}),
            "q\n/Artifact <</Type /Pagination /Subtype /Header /TQMark /HeaderFooter>> BDC\n0 1 -1 0 612 0 cm\n");
  // The tiny negative y is written as 0 without a minus sign, parentheses are escaped, and the
  // three UTF-8 bytes of the euro sign become the single byte 0x80 of the font's encoding.
  EXPECT_EQ(place::text_op(10.5, -0.0001, "a(b) \xE2\x82\xAC"), "1 0 0 1 10.5 0 Tm (a\\(b\\) \x80) Tj\n");
}

TEST(Place, StandardFontsAndOpacityGoIntoTheResourcesOfThePageAlone) {
  auto doc = pages_with({"q Q", "q Q"});
  const auto shared_before = resources_of(doc, 1);
  // Courier is registered because the text passed in selects /TQCour. Nothing selects Times, so it
  // is not added. An opacity of 0.333 is named by its whole percentage, TQGS33.
  ASSERT_TRUE(place::add_resources(doc, page_ref(doc, 0), true, 0.333, std::string_view("/TQCour 9 Tf")));
  auto page = doc.get(page_ref(doc, 0));
  const auto* resources = page->as_dict()->get("Resources")->as_dict();
  ASSERT_NE(resources, nullptr);
  const auto* fonts = resources->get("Font")->as_dict();
  EXPECT_TRUE(fonts->contains("F1"));
  EXPECT_TRUE(fonts->contains("TQHelv"));
  EXPECT_TRUE(fonts->contains("TQCour"));
  EXPECT_FALSE(fonts->contains("TQTimes"));
  EXPECT_TRUE(resources->get("ExtGState")->as_dict()->contains("TQGS33"));
  // The other page still reads the shared resources unchanged.
  const auto shared_after = resources_of(doc, 1);
  EXPECT_EQ(shared_before, shared_after);
  EXPECT_EQ(place::opacity_state_name(1), "TQGS100");
  EXPECT_EQ(place::opacity_state_name(NAN), "TQGS0");

  quarn_cos::object::Dict own;
  own.set("TQHelv", *fonts->get("TQHelv"));
  // A name counts as free when the font under it is the very one wanted, so Helvetica keeps TQHelv
  // while Courier gets a suffix. One extra key, FirstChar, is enough to make the held font a
  // different one.
  EXPECT_EQ(place::free_font_name(doc, own, "TQHelv", "Helvetica"), "TQHelv");
  EXPECT_EQ(place::free_font_name(doc, own, "TQHelv", "Courier"), "TQHelv_1");
  auto five = *fonts->get("TQHelv")->as_dict();
  five.set("FirstChar", Object(std::int64_t{32}));
  own.set("TQHelv", Object(five));
  EXPECT_EQ(place::free_font_name(doc, own, "TQHelv", "Helvetica"), "TQHelv_1");
  EXPECT_EQ(place::undrawable(U'\u03A9').message(),
            "the standard fonts can't draw \"\u03A9\" (U+03A9); only Western European characters can be added as "
            "text for now");
}

TEST(Place, ReachAndDrawingOnTop) {
  place::Reach upright{{100, 500, 300, 520}, {0, 0}, 250, 3, 14, true};
  // The bounds agree with 300 - 250 = 50 and 100 + 250 = 350 across, and with 520 - 3 * 14 = 478
  // and 520 + 14 = 534 up the page.
  EXPECT_EQ(upright.bounds(), (std::array<double, 4>{50, 478, 350, 534}));
  place::Reach turned{{0, 0, 10, 10}, {0, 0}, 3, 1, 4, false};
  EXPECT_EQ(turned.bounds(), (std::array<double, 4>{-5, -5, 15, 15}));
  place::Reach lost{{0, 0, 10, 10}, {NAN, 0}, 3, 1, 4, true};
  // A position that is not a number gives infinite bounds rather than NaN ones, since comparisons
  // with NaN are false and would make the area seem to touch nothing.
  EXPECT_TRUE(std::isinf(lost.bounds()[0]));

  auto doc = pages_with({"q Q"});
  // An empty operator list succeeds and adds no stream. With an operator, the matrix is written to
  // four decimals, 0.123456 becoming 0.1235.
  ASSERT_TRUE(place::draw_on_top(doc, page_ref(doc, 0), {1, 0, 0, 1, 12.5, 0.123456}, {}));
  EXPECT_EQ(list(doc, 0).size(), 1u);
  ASSERT_TRUE(place::draw_on_top(doc, page_ref(doc, 0), {1, 0, 0, 1, 12.5, 0.123456},
                                 {quarn_content::Op::make("n", {})}));
  auto l = list(doc, 0);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(place::stream_tag(doc, l[1]), "Edited");
  EXPECT_NE(data(doc, l[1]).find("1 0 0 1 12.5 0.1235 cm"), std::string::npos) << data(doc, l[1]);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
