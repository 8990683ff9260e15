/*
 * Checks the PDFs that printing produces, both as vector pages and as pictures. Small documents
 * are assembled with PdfBuilder, printed or rasterized, then reopened so that the tests can follow
 * the references from a sheet to its form or image. Where the visible result matters, grey_of()
 * renders the output with pdftoppm and the test samples single pixels. The tests also cover layer
 * visibility, the limits on raster size and the errors for missing pages.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_print/print_pdf.hpp"
#include "quarn_print/print_raster.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_print;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::ObjRef;
using quarn_print::print_pdf::LayerChoice;
using quarn_testkit::PdfBuilder;
using quarn_testkit::r;

// The dictionary is returned by value, so a copy taken before a change can be compared with the
// state after it.
Dict catalog_of(const Document& doc) { return *doc.get(*doc.root())->as_dict(); }

// Both steps go through resolve() because /OCProperties and its /D entry may be references or
// direct dictionaries; the tests below meet both forms. The document must have both entries, as
// neither lookup is checked.
Dict default_view(const Document& doc) {
  const Dict catalog = catalog_of(doc);
  const auto props = doc.resolve(*catalog.get("OCProperties"));
  const auto view = doc.resolve(*props->as_dict()->get("D"));
  return *view->as_dict();
}

TEST(ShowLayers, WritesTheLayersTheUserSees) {
  PdfBuilder b;
  const auto a = b.add("<< /Type /OCG /Name (a) >>");
  const auto c = b.add("<< /Type /OCG /Name (c) >>");
  const auto props = b.add("<< /OCGs [" + r(a) + " " + r(c) + "] /D << /BaseState /OFF /Order [] >> >>");
  b.add_page("");
  b.add_catalog_entry("/OCProperties " + r(props));
  const Document source = quarn_testkit::open_document(b);

  // show_layers() edits the document it is given, so each part of the test works on its own copy
  // and the source can be checked afterwards.
  Document all = source;
  // A choice holds the layer's object number, its generation and whether it is visible.
  const std::vector<LayerChoice> shown{{static_cast<std::int32_t>(a), 0, true}, {static_cast<std::int32_t>(c), 0, true}};
  print_pdf::show_layers(all, shown);
  // The base state changes from OFF to ON and each layer is listed by name in one of the two
  // arrays, so the view no longer depends on the old default. The /Order entry is carried over.
  EXPECT_EQ(quarn_testkit::compact_text(quarn_cos::object::Object(default_view(all))),
            "<</BaseState/ON/Order[]/ON[" + r(a) + " " + r(c) + "]/OFF[]>>");
  // The source keeps its own view; the catalog now holds the properties directly.
  const Dict source_view = default_view(source), all_catalog = catalog_of(all);
  EXPECT_EQ(source_view.name("BaseState"), "OFF");
  // In the source this entry is a reference. A direct dictionary here shows that the catalog
  // itself was rewritten, not the shared properties object.
  EXPECT_TRUE(all_catalog.get("OCProperties")->is_dict());

  Document some = source;
  // Only one of the two layers is mentioned, and /OFF must hold that one alone.
  print_pdf::show_layers(some, std::vector<LayerChoice>{{static_cast<std::int32_t>(c), 0, false}});
  const Dict some_view = default_view(some);
  EXPECT_EQ(quarn_testkit::compact_text(*some_view.get("OFF")), "[" + r(c) + "]");

  // Without /OCProperties nothing changes, layers or not.
  PdfBuilder plain;
  plain.add_page("");
  Document none = quarn_testkit::open_document(plain);
  const Dict before = catalog_of(none);
  // The choices come from the other document, so this also shows that object numbers are not acted
  // on when there are no layer properties.
  print_pdf::show_layers(none, shown);
  EXPECT_EQ(catalog_of(none), before);
  EXPECT_TRUE(none.modified_objects().empty());
}

TEST(PrintVector, HiddenLayersStayHiddenAndTheSourceIsUntouched) {
  PdfBuilder b;
  const auto g = b.add("<< /Type /OCG /Name (g) >>");
  const auto ap = b.add_stream("/Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f");
  // /F 4 is the annotation's Print flag, so the layer named by /OC is what decides whether the
  // widget appears. The page content is empty, which leaves the widget as the only thing that
  // could be drawn.
  const auto w = b.add("<< /Subtype /Widget /F 4 /Rect [0 0 10 10] /OC " + r(g) + " /AP << /N " + r(ap) + " >> >>");
  b.add_page("", 612, 792, "/Annots [" + r(w) + "]");
  b.add_catalog_entry("/OCProperties << /OCGs [" + r(g) + "] /D << >> >>");
  const Document source = quarn_testkit::open_document(b);
  settings::Settings s;
  s.pages = {0};

  const std::vector<LayerChoice> hidden{{static_cast<std::int32_t>(g), 0, false}};
  auto out = print_pdf::print_vector(source, hidden, s);
  ASSERT_TRUE(out) << out.error().message();
  auto printed = quarn_testkit::open_document(*out);
  const Dict printed_view = default_view(printed);
  const auto off = printed_view.get("OFF")->as_array();
  ASSERT_EQ(off->size(), 1u);
  // The layer may have another object number in the output, so the test follows the reference and
  // looks at the object's type instead of comparing with g.
  EXPECT_EQ(printed.get(*(*off)[0].as_ref())->as_dict()->name("Type"), "OCG");
  const std::string text(out->begin(), out->end());
  // print_vector() applies the layer choices for the output alone; the open document must not end
  // up with pending changes from printing.
  EXPECT_TRUE(source.modified_objects().empty());
  // The widget in the hidden layer is not drawn: its form holds no appearance.
  const auto sheet = quarn_model::pages(printed)[0];
  const auto res = printed.resolve(*sheet.dict.get("Resources"));
  const auto x = printed.resolve(*res->as_dict()->get("XObject"));
  // A sheet does not hold the page's content directly: it draws the page through a form named P0
  // in its resources.
  const auto form = printed.get(*x->as_dict()->get("P0")->as_ref());
  EXPECT_TRUE(form->as_stream()->decoded()->empty());

  const std::vector<LayerChoice> visible{{static_cast<std::int32_t>(g), 0, true}};
  auto shown = print_pdf::print_vector(source, visible, s);
  auto shown_doc = quarn_testkit::open_document(*shown);
  const auto sheet2 = quarn_model::pages(shown_doc)[0];
  const auto res2 = shown_doc.resolve(*sheet2.dict.get("Resources"));
  const auto x2 = shown_doc.resolve(*res2->as_dict()->get("XObject"));
  const auto form2 = shown_doc.get(*x2->as_dict()->get("P0")->as_ref());
  const auto data = form2->as_stream()->decoded();
  // The widget's rectangle and its appearance box are both 0 0 10 10, so the placing matrix is the
  // identity. The q and Q pair keeps that matrix from affecting what is drawn afterwards.
  EXPECT_EQ(std::string(data->begin(), data->end()), "q 1 0 0 1 0 0 cm /TQPrA0 Do Q\n");
}

TEST(PrintRaster, ResolutionAndScale) {
  // Requests are held between 72 and 600 dpi. NaN compares false with both limits, so it needs its
  // own check here; it must give 72.
  EXPECT_EQ(print_raster::resolution_of({50, false}), 72);
  EXPECT_EQ(print_raster::resolution_of({1200, false}), 600);
  EXPECT_EQ(print_raster::resolution_of({NAN, false}), 72);
  EXPECT_EQ(print_raster::resolution_of({300, false}), 300);
  // The scale is in pixels per point: 300 / 72 is about 4.167, which makes 612 points 2550 pixels
  // wide.
  const float letter = print_raster::scale_for(300, 612, 792);
  EXPECT_NEAR(612 * letter, 2550, 0.5);
  EXPECT_NEAR(792 * letter, 3300, 0.5);
  // A 200 x 200 inch page is held to 64 million pixels: 40 dpi.
  EXPECT_NEAR(print_raster::scale_for(300, 14400, 14400) * 72, 40, 1e-3);
  // At 600 dpi the long side would need over 830000 pixels. The total is small because the page is
  // only 10 points high, so it is a separate limit of 8192 pixels per side that applies.
  EXPECT_NEAR(print_raster::scale_for(600, 100000, 10) * 100000, 8192, 0.5);
}

// The grey levels of a page of a PDF, rendered by a public tool at 18 dpi
// (which may draw white as 254).
struct Grey {
  int width = 0, height = 0;
  std::string pixels;
  // Takes fractions of the width and height, measured from the top left, as the samples run row by
  // row from the top. Both must be at least 0 and below 1, since 1 would point past the row or the
  // image. The cast matters where char is signed: white would otherwise come back as a negative
  // number.
  int at(double fx, double fy) const {
    return static_cast<unsigned char>(pixels[static_cast<int>(fy * height) * width + static_cast<int>(fx * width)]);
  }
};

// The page number starts at 1, as pdftoppm expects, unlike the indices used elsewhere. The
// temporary directory has to outlive the command that reads from it. At 18 dpi a Letter page is
// 153 x 198 pixels.
Grey grey_of(const std::vector<std::uint8_t>& pdf, int page = 1) {
  quarn_testkit::TempDir dir("quarn-print");
  const auto path = dir.write("p.pdf", pdf).string();
  const std::string pgm = quarn_testkit::command_output(
      fmt::format("pdftoppm -r 18 -f {0} -l {0} -gray '{1}'", page, path));
  Grey g;
  // "P5\n<w> <h>\n255\n" then the samples.
  std::size_t a = pgm.find('\n'), b = pgm.find('\n', a + 1), c = pgm.find('\n', b + 1);
  // Empty output has no line breaks, so the search ends at npos and an empty picture is returned.
  // Only the first three breaks are looked for, because a sample byte can have the same value as a
  // line break.
  if (c == std::string::npos) return g;
  std::sscanf(pgm.substr(a + 1, b - a - 1).c_str(), "%d %d", &g.width, &g.height);
  g.pixels = pgm.substr(c + 1);
  return g;
}

// The empty layer list means no choices override the document's own view. Tests that hide a layer
// replace the whole list, since the shared vector is const.
print_raster::Source source_of(PdfBuilder& b) {
  print_raster::Source s;
  s.bytes = std::make_shared<const quarn_cos::Contents>(b.build());
  s.render.layers = std::make_shared<const std::vector<quarn_render::raster::LayerChoice>>();
  return s;
}

TEST(PrintRaster, PicturesAreFlattenedOntoWhiteAndGreyed) {
  PdfBuilder b;
  // Red, green and blue thirds across the top half; the bottom half is left
  // unpainted (transparent in the raster).
  b.add_page("1 0 0 rg 0 396 204 396 re f 0 1 0 rg 204 396 204 396 re f 0 0 1 rg 408 396 204 396 re f");
  auto source = source_of(b);
  const std::uint64_t pages[] = {0};
  // The options are 72 dpi and grey, so one pixel is one point and the image is 612 x 792.
  auto pdf = print_raster::rasterize(source, pages, {72, true}, settings::Content::Document);
  ASSERT_TRUE(pdf) << pdf.error();
  // The picture's own samples: one grey byte a pixel at 72 dpi.
  auto doc = quarn_testkit::open_document(*pdf);
  const auto page = quarn_model::pages(doc)[0];
  const auto res = doc.resolve(*page.dict.get("Resources"));
  const auto x = doc.resolve(*res->as_dict()->get("XObject"));
  const auto image = doc.get(*x->as_dict()->get("Im0")->as_ref());
  EXPECT_EQ(image->as_stream()->dict.name("ColorSpace"), "DeviceGray");
  EXPECT_EQ(image->as_stream()->dict.integer("Width"), 612);
  const auto samples = image->as_stream()->decoded();
  ASSERT_TRUE(samples);
  ASSERT_EQ(samples->size(), 612u * 792u);
  // Rows count from the top, while PDF coordinates count from the bottom: row 200 falls in the
  // painted upper half and row 600 in the empty lower half.
  const auto at = [&](int px, int py) { return (*samples)[static_cast<std::size_t>(py) * 612 + px]; };
  // The greys are weighted by brightness, not averaged: 0.299, 0.587 and 0.114 of 255 give 76.2,
  // 149.7 and 29.1, and the fractions are dropped. A plain average would make all three 85.
  EXPECT_EQ(at(100, 200), 76);
  EXPECT_EQ(at(300, 200), 149);
  EXPECT_EQ(at(500, 200), 29);
  EXPECT_EQ(at(300, 600), 255);
  // The picture page keeps the page's own size.
  const auto [w, h] = quarn_model::pages(doc)[0].display_size(doc);
  EXPECT_EQ(w, 612);
  EXPECT_EQ(h, 792);
}

TEST(PrintRaster, RefusesMissingPagesByNumber) {
  PdfBuilder b;
  b.add_page("");
  auto source = source_of(b);
  // Index 4 is past the only page, and the message counts from 1, so it names page 5. One missing
  // page refuses the whole request even though page 0 exists.
  const std::uint64_t pages[] = {0, 4};
  auto pdf = print_raster::rasterize(source, pages, {72, false}, settings::Content::Document);
  ASSERT_FALSE(pdf);
  EXPECT_EQ(pdf.error(), "page 5 does not exist");
  EXPECT_EQ(print_raster::rasterize(source, {}, {72, false}, settings::Content::Document).error(), "no images");
}

TEST(PrintImages, RendersEachPageOnceAndKeepsTheOrder) {
  PdfBuilder b;
  b.add_page("0 0 0 rg 0 0 612 792 re f");
  b.add_page("");
  b.add_page("0 0 0 rg 0 0 300 400 re f", 300, 400);
  auto source = source_of(b);
  settings::Settings s;
  // The third page is asked for twice, around the first, which tests order and reuse together.
  s.pages = {2, 0, 2};
  s.as_image = settings::ImageMode{72, false};
  s.layout = settings::Layout{settings::Size{settings::SizeMode::actual()}};
  auto out = print_pdf::print_images(source, s);
  ASSERT_TRUE(out) << out.error().message();
  auto doc = quarn_testkit::open_document(*out);
  const auto sheets = quarn_model::pages(doc);
  ASSERT_EQ(sheets.size(), 3u);
  std::vector<ObjRef> forms;
  for (const auto& sheet : sheets) {
    const auto res = doc.resolve(*sheet.dict.get("Resources"));
    const auto x = doc.resolve(*res->as_dict()->get("XObject"));
    forms.push_back(*x->as_dict()->get("P0")->as_ref());
  }
  // Equal references mean both sheets draw the same form object, so the repeated picture is stored
  // once. The sheet between them must use a different one.
  EXPECT_EQ(forms[0], forms[2]);
  EXPECT_NE(forms[0], forms[1]);
  const auto form = doc.get(forms[0]);
  EXPECT_EQ(quarn_testkit::compact_text(*form->as_stream()->dict.get("BBox")), "[0 0 300 400]");
  // Page 3 at its own size in the middle of a Letter sheet: black there, white at the edge.
  const Grey g = grey_of(*out, 1);
  // Centred on the 612-point width, the 300-point page covers 156 to 456, or about 0.25 to 0.75.
  // The middle is therefore inside it, and 0.05 is well outside.
  EXPECT_EQ(g.at(0.5, 0.5), 0);
  EXPECT_GE(g.at(0.05, 0.05), 250);
}

TEST(PrintImages, HiddenLayersAndUnprintedAnnotationsAreNotInThePictures) {
  PdfBuilder b;
  const auto g = b.add("<< /Type /OCG /Name (g) >>");
  const auto ap = b.add_stream("/Subtype /Form /BBox [0 0 10 10]", "0 0 0 rg 0 0 10 10 re f");
  // The 10 x 10 appearance is stretched over a rectangle as large as the page, so one sample in
  // the middle tells whether the annotation was drawn.
  const auto w = b.add("<< /Type /Annot /Subtype /Square /F 4 /Rect [0 0 612 792] /OC " + r(g) + " /AP << /N " +
                       r(ap) + " >> >>");
  b.add_page("", 612, 792, "/Annots [" + r(w) + "]");
  b.add_catalog_entry("/OCProperties << /OCGs [" + r(g) + "] /D << >> >>");
  auto source = source_of(b);
  const std::uint64_t pages[] = {0};
  auto shown = print_raster::rasterize(source, pages, {72, false}, settings::Content::DocumentAndMarkups);
  ASSERT_TRUE(shown) << shown.error();
  // This first run shows that the annotation does print, so the white results below come from the
  // layer choice and the content setting.
  EXPECT_EQ(grey_of(*shown).at(0.5, 0.5), 0);

  source.render.layers = std::make_shared<const std::vector<quarn_render::raster::LayerChoice>>(
      std::vector<quarn_render::raster::LayerChoice>{{static_cast<std::int32_t>(g), 0, false}});
  auto hidden = print_raster::rasterize(source, pages, {72, false}, settings::Content::DocumentAndMarkups);
  ASSERT_TRUE(hidden) << hidden.error();
  EXPECT_GE(grey_of(*hidden).at(0.5, 0.5), 250);
  // Nor is a markup when only the document prints.
  source.render.layers = std::make_shared<const std::vector<quarn_render::raster::LayerChoice>>();
  // The layer is visible again here, so only the Document setting can keep the square out.
  hidden = print_raster::rasterize(source, pages, {72, false}, settings::Content::Document);
  ASSERT_TRUE(hidden) << hidden.error();
  EXPECT_GE(grey_of(*hidden).at(0.5, 0.5), 250);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
