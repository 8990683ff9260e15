/*
 * Builds small PDFs in memory and checks what the placement survey learns from their page content:
 * the lowest resolution at which each image is drawn, and which images are held. `walk_pages`
 * covers a list of pages in one call, `PageSurvey` takes them one at a time and is then finished,
 * and `Walk` runs over a single piece of content. Resolutions are looked up by full reference,
 * held images by object number alone. `hold_unowned` comes last, because it adds to the held set
 * of a survey already made.
 */
#include "quarn_optimize/survey.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "quarn_optimize/fragments.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_optimize::images;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_testkit::PdfBuilder;
using quarn_testkit::open_document;
using quarn_testkit::r;

// Gives dictionary entries without the enclosing brackets. The tests add these images with empty
// data, since measuring needs only /Width and /Height and never the samples.
std::string image(int w, int h, const char* cs = "/DeviceRGB") {
  return "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
         " /ColorSpace " + cs + " /BitsPerComponent 8";
}

// A resolution is samples divided by drawn inches (72 points each), the lower of the two axes, and
// then the lowest over all placements. The shared image is drawn at one inch on the first page
// (300) and at two on the second (150), so 150 stays.
TEST(Survey, LowestResolutionOverPlacementsAndPages) {
  PdfBuilder b;
  auto big = b.add_stream(image(2400, 1200), "");
  auto shared = b.add_stream(image(300, 300), "");
  auto small = b.add_stream(image(72, 72), "");
  auto tiny = b.add_stream(image(10, 10), "");
  // A width of 1.5 is no whole number of samples, so this image must get no resolution.
  auto bad = b.add_stream("/Subtype /Image /Width 1.5 /Height 10", "");
  // A form drawn twice at one size (walked once) and drawing itself.
  auto form = b.reserve();
  // The object number was reserved beforehand because the form's own resources refer to it.
  // Drawing itself must neither loop for ever nor make the walk incomplete.
  b.set_stream(form,
               "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F " + r(form) +
                   " /S " + r(small) + " >> >>",
               "q 72 0 0 72 0 0 cm /S Do Q /F Do");
  // These resources sit on the page-tree root, and the pages inherit them.
  b.add_resources_entry("/XObject << /Big " + r(big) + " /Sh " + r(shared) + " /Sm " + r(small) + " /T " +
                        r(tiny) + " /Bad " + r(bad) + " /F " + r(form) + " >>");
  // 2400 × 1200 on 4 × 4 inches: min(600, 300); an unbalanced Q keeps the base.
  auto p1 = b.add_page(
      "q 288 0 0 288 0 0 cm /Big Do Q Q q 72 0 0 72 0 0 cm /Sh Do Q "
      "q 0 0 0 0 0 0 cm /T Do Q q 10 0 0 10 0 0 cm /Bad Do Q "
      "q 1 0 0 1 5 5 cm /F Do Q q 1 0 0 1 50 50 cm /F Do Q");
  auto p2 = b.add_page("q 144 0 0 144 0 0 cm /Sh Do Q");
  auto p3 = b.add_page("q 72 0 0 72 0 0 cm /Sm Do Q", 612, 792, "/UserUnit 0.5");
  auto p4 = b.add_page("q 72 0 0 72 0 0 cm /Big Do Q", 612, 792, "/UserUnit 100000");
  // This page stays out of the main list and is surveyed by itself, so its result comes from
  // /UserUnit alone.
  auto p5 = b.add_page("q 72 0 0 72 0 0 cm /Sh Do Q", 612, 792, "/UserUnit 2");
  Document doc = open_document(b.build());
  std::vector<quarn_cos::object::ObjRef> pages{{p1, 0}, {p2, 0}, {p3, 0}, {p4, 0}};
  auto s = walk_pages(doc, pages);
  // UserUnit 2 doubles the drawn size: 300 samples over two inches.
  const std::vector<quarn_cos::object::ObjRef> doubled{{p5, 0}};
  EXPECT_DOUBLE_EQ(effective_resolutions(doc, doubled).at({shared, 0}), 150.0);
  // /UserUnit 100000 is capped at 75000. The 72 points then become 75000 inches, and the shorter
  // side of 1200 samples gives 0.016.
  EXPECT_DOUBLE_EQ(s.resolutions.at({big, 0}), 1200.0 / 75000.0);
  EXPECT_DOUBLE_EQ(s.resolutions.at({shared, 0}), 150.0);
  EXPECT_DOUBLE_EQ(s.resolutions.at({small, 0}), 72.0);  // UserUnit 0.5 counts as 1
  // The all-zero matrix leaves the image no drawn size to divide by.
  EXPECT_FALSE(s.resolutions.count({tiny, 0}));
  EXPECT_FALSE(s.resolutions.count({bad, 0}));
  // Drawn, but with nothing to measure: noted apart from the resolutions.
  EXPECT_TRUE(s.unmeasured.count({tiny, 0}));
  EXPECT_FALSE(s.unmeasured.count({shared, 0}));
  // An incomplete walk would hold every image, so this also shows that the extra Q and the
  // self-drawing form did not end it.
  EXPECT_TRUE(s.held.empty());
  // The page and the parent it inherits from are both recorded as read.
  EXPECT_TRUE(s.read.nodes.count(p1) && s.read.nodes.count(b.pages_object()));

  // Without the fourth page the big image keeps its 300 ppi.
  EXPECT_DOUBLE_EQ(effective_resolutions(doc, std::span(pages).first(1)).at({big, 0}), 300.0);
}

// One page that cannot be read is enough to spoil the answer for images on other pages, since it
// might draw them at any size.
TEST(Survey, IncompleteWalkHoldsEverything) {
  PdfBuilder b;
  auto im = b.add_stream(image(100, 100), "");
  b.add_resources_entry("/XObject << /Im " + r(im) + " >>");
  auto p1 = b.add_page("q 72 0 0 72 0 0 cm /Im Do Q");
  // The unknown filter makes this page's content undecodable; its bytes never matter.
  auto broken = b.add_stream("/Filter /NoSuchFilter", "data");
  auto p2 = b.add("<< /Type /Page /Parent " + r(b.pages_object()) + " /Contents " + r(broken) + " >>");
  Document doc = open_document(b.build());
  std::vector<quarn_cos::object::ObjRef> pages{{p1, 0}, {p2, 0}};
  auto s = walk_pages(doc, pages);
  // The first page alone would give 100. Infinity replaces that figure.
  EXPECT_TRUE(std::isinf(s.resolutions.at({im, 0})));
  EXPECT_TRUE(s.held.count(im));
}

TEST(Survey, PageDrawingNoXObjectIsParsedOnlyWhenItCouldRunOutOfWork) {
  // Such a page has nothing to note, unless it shows more glyphs than a
  // walk may, which ends the walk and holds every image: the survey alone
  // and the survey after the fragment merge must both still see that.
  const std::uint64_t glyphs = quarn_cos::budget::PageWork{}.glyphs;
  for (const bool too_long : {false, true}) {
    for (const bool after_merge : {false, true}) {
      SCOPED_TRACE(testing::Message() << "too_long " << too_long << " after_merge " << after_merge);
      PdfBuilder b;
      auto im = b.add_stream(image(100, 100), "");
      b.add_resources_entry("/XObject << /Im " + r(im) + " >>");
      auto p1 = b.add_page("q 72 0 0 72 0 0 cm /Im Do Q");
      // One glyph more than a walk may show, or a harmless 1000.
      const std::string text(too_long ? glyphs + 1 : 1000, 'a');
      // The page's own empty /XObject dictionary takes the place of the inherited one, so nothing
      // here can draw the image.
      auto p2 = b.add_page("BT (" + text + ") Tj ET", 612, 792, "/Resources << /XObject << >> >>");
      Document doc = open_document(b.build());
      std::vector<quarn_cos::object::ObjRef> pages{{p1, 0}, {p2, 0}};
      Survey s;
      if (after_merge) {
        // In this branch `merge_page` hands back the content it has read and the survey takes it
        // over, so each page must be merged before it is surveyed.
        PageSurvey survey(doc);
        quarn_optimize::OptimizeReport report;
        auto budget = quarn_cos::budget::ImageBudget::new_(doc);
        quarn_optimize::Progress progress = [](const quarn_optimize::Stage&) { return true; };
        for (auto page : pages) {
          std::optional<ReadContent> read;
          ASSERT_TRUE(quarn_optimize::fragments::merge_page(doc, page, report, progress, budget, &read));
          ASSERT_TRUE(read);
          // Only the short text page may skip parsing. The first page can draw an image, and the
          // long one has to be parsed to find that it exceeds the glyph limit.
          EXPECT_EQ(read->unparsed, page == pages[1] && !too_long);
          survey.page(page, &*read);
        }
        // `finish` is called on an rvalue: the page survey is used up here and takes no more
        // pages.
        s = std::move(survey).finish();
      } else {
        s = walk_pages(doc, pages);
      }
      EXPECT_EQ(std::isinf(s.resolutions.at({im, 0})), too_long);
      // Both branches must agree: the image, though drawn on the other page, is held exactly when
      // the text is too long.
      EXPECT_EQ(s.held.count(im), too_long ? 1u : 0u);
    }
  }
}

// Two separate reasons to hold an image: a default colour space in force where it is drawn, which
// the walk itself finds, and a user outside page content, which only `hold_unowned` finds.
TEST(Survey, DefaultSpacesAndForeignUsersHoldImages) {
  PdfBuilder b;
  auto plain = b.add_stream(image(64, 64), "");
  auto under_default = b.add_stream(image(64, 64), "");
  auto also_in_annot = b.add_stream(image(64, 64), "");
  // This annotation appearance draws an image that the page draws too, so changing the image for
  // the page would also change the annotation.
  auto ap = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /A " +
                             r(also_in_annot) + " >> >>",
                         "/A Do");
  auto annot = b.add("<< /Type /Annot /Subtype /Stamp /Rect [0 0 10 10] /AP << /N " + r(ap) + " >> >>");
  auto p1 = b.add_page("q 72 0 0 72 0 0 cm /P Do /N Do Q", 612, 792,
                       "/Annots [" + r(annot) + "] /Resources << /XObject << /P " + r(plain) + " /N " +
                           r(also_in_annot) + " >> >>");
  // A form drawn under Default spaces holds what it names and draws, its
  // own resources included.
  auto in_form = b.add_stream(image(64, 64), "");
  auto named_in_form = b.add_stream(image(64, 64), "");
  // The form declares no default space itself; the one on the page that draws it applies. /J is
  // named in its resources but never drawn, and must be held all the same.
  auto inner = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /I " +
                                r(in_form) + " /J " + r(named_in_form) + " >> >>",
                            "q 72 0 0 72 0 0 cm /I Do Q");
  auto p2 = b.add_page("q 72 0 0 72 0 0 cm /D Do Q /G Do", 612, 792,
                       "/Resources << /ColorSpace << /DefaultRGB /DeviceRGB >> /XObject << /D " +
                           r(under_default) + " /G " + r(inner) + " >> >>");
  // DefaultCMYK alone holds nothing.
  auto cmyk_only = b.add_stream(image(64, 64), "");
  auto p3 = b.add_page("q 72 0 0 72 0 0 cm /K Do Q", 612, 792,
                       "/Resources << /ColorSpace << /DefaultCMYK /DeviceCMYK >> /XObject << /K " + r(cmyk_only) +
                           " >> >>");
  Document doc = open_document(b.build());
  std::vector<quarn_cos::object::ObjRef> pages{{p1, 0}, {p2, 0}, {p3, 0}};
  auto s = walk_pages(doc, pages);
  EXPECT_TRUE(s.held.count(under_default));
  EXPECT_TRUE(s.held.count(in_form));
  EXPECT_TRUE(s.held.count(named_in_form));
  EXPECT_FALSE(s.held.count(cmyk_only));
  // The walk follows page content and not annotations, so at this point the second user is still
  // unknown.
  EXPECT_FALSE(s.held.count(also_in_annot));
  // The default options leave conversion to black and white possible, and that is what
  // `hold_unowned` guards against.
  quarn_optimize::MonoOptions mono;
  hold_unowned(doc, mono, s);
  EXPECT_TRUE(s.held.count(also_in_annot));
  EXPECT_FALSE(s.held.count(plain));
  // With nothing to convert to black and white, nobody is held for it.
  auto t = walk_pages(doc, pages);
  mono.compression = quarn_optimize::MonoCompression::Retain;
  hold_unowned(doc, mono, t);
  EXPECT_FALSE(t.held.count(also_in_annot));
}

// Repeated forms are skipped only when the scale is the same, because a larger drawing lowers the
// resolution of the images inside.
TEST(Survey, FormsWalkedOncePerScaleAndNestedTwelveDeep) {
  PdfBuilder b;
  auto im = b.add_stream(image(100, 100), "");
  auto form = b.add_stream("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /I " + r(im) + " >> >>",
                           "q 72 0 0 72 0 0 cm /I Do Q");
  // A chain of forms, each drawing the next; the last draws the image.
  std::vector<std::uint32_t> chain(13);
  // All numbers are reserved before any form is written, since each form refers to the next one.
  for (auto& c : chain) c = b.reserve();
  for (std::size_t k = 0; k < chain.size(); ++k) {
    std::string next = k + 1 < chain.size() ? r(chain[k + 1]) : r(im);
    b.set_stream(chain[k], "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /N " + next + " >> >>",
                 k + 1 < chain.size() ? "/N Do" : "q 72 0 0 72 0 0 cm /N Do Q");
  }
  b.add_resources_entry("/XObject << /F " + r(form) + " /C1 " + r(chain[0]) + " /C2 " + r(chain[1]) + " >>");
  auto p = b.add_page("");
  Document doc = open_document(b.build());
  // `Walk::content` is given its resources directly and does not look them up through the page, so
  // the root's dictionary is fetched here.
  Dict resources = *doc.resolve(*doc.get(b.pages_object(), 0)->as_dict()->get("Resources"))->as_dict();
  auto walk_of = [&](const char* content) {
    // A fresh walk for each content string keeps the counts of scales and rewalks from adding up
    // between cases.
    Walk w(doc);
    auto bytes = quarn_testkit::to_bytes(content);
    w.content(bytes, resources, p, 0, Matrix::identity(), false);
    return w;
  };
  // The two matrices differ only in their offset, which does not affect resolution, so one walk of
  // the form serves both.
  auto same = walk_of("q 1 0 0 1 5 5 cm /F Do Q q 1 0 0 1 90 90 cm /F Do Q");
  EXPECT_EQ(same.form_scales.size(), 1u);
  EXPECT_EQ(same.rewalks, 0u);
  auto two = walk_of("/F Do q 2 0 0 2 0 0 cm /F Do Q");
  EXPECT_EQ(two.form_scales.size(), 2u);
  EXPECT_EQ(two.rewalks, 1u);
  // 100 samples over one inch give 100, and at double size 50; the second walk is what finds the
  // lower figure.
  EXPECT_DOUBLE_EQ(two.resolutions.at({im, 0}), 50.0);
  // /C2 enters the chain at its second form, which leaves twelve, the deepest nesting still
  // followed. /C1 starts one earlier, and the walk reports itself incomplete instead of leaving
  // out the last form unnoticed.
  EXPECT_TRUE(walk_of("/C2 Do").complete);   // twelve forms deep
  EXPECT_FALSE(walk_of("/C1 Do").complete);  // thirteen
}

}  // namespace

}  // namespace QUARN_TEST_FILE
