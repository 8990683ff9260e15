// What the object, image and backdrop readers answer for every page of the
// corpus and for a table of small pages, written as text and compared with
// the answers recorded in tests/data. A change in any answer (a moved image,
// a clip lost, a form not entered, a backdrop no longer found) shows as a
// changed digest or line. QUARN_WRITE_PARITY=1 records the answers anew;
// QUARN_PARITY_DUMP=<folder> writes each corpus file's answers there.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../src/objects_added.hpp"
#include "images_fixture.hpp"
#include "quarn_edit/backdrop.hpp"
#include "quarn_edit/background.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_edit/objects.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/parity.hpp"
#include "quarn_testkit/paths.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;

// Fixes every number at three decimals so that rounding noise in the last digits of a double does
// not change the recorded text. NaN and the infinities are spelled by hand, which keeps their
// wording in the records independent of the formatter.
std::string num(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // Magnitudes below half of the last printed digit become a plain zero. Without this, -0.0002
  // would print as "-0.000" and 0.0002 as "0.000", so a mere change of sign in the noise would
  // look like a changed answer.
  if (std::fabs(v) < 0.0005) return "0.000";
  return fmt::format("{:.3f}", v);
}

std::string rect(const quarn_content::Rect& r) {
  return "(" + num(r[0]) + " " + num(r[1]) + " " + num(r[2]) + " " + num(r[3]) + ")";
}

std::string rect(const std::optional<quarn_content::Rect>& r) {
  return r ? rect(*r) : std::string("none");
}

std::string matrix(const quarn_content::Matrix& m) {
  return "[" + num(m.a) + " " + num(m.b) + " " + num(m.c) + " " + num(m.d) + " " + num(m.e) + " " + num(m.f) +
         "]";
}

std::string ref(const std::optional<quarn_cos::object::ObjRef>& r) {
  return r ? fmt::format("{}/{}", r->num, r->generation) : std::string("none");
}

std::string clip_text(const quarn_edit::images::ClipPath& clip) {
  namespace path = quarn_edit::images::path;
  std::string out = clip.even_odd ? "eo" : "nz";
  if (clip.editor_crop) out += "+crop";
  // A clip without a path ends in ":none", while one with an empty path ends in a bare ":", so the
  // records tell the two apart.
  if (!clip.path) return out + ":none";
  out += ":";
  for (const auto& e : *clip.path) {
    if (auto m = std::get_if<path::MoveTo>(&e))
      out += "M" + num(m->to.x) + "," + num(m->to.y);
    else if (auto l = std::get_if<path::LineTo>(&e))
      out += "L" + num(l->to.x) + "," + num(l->to.y);
    else if (auto c = std::get_if<path::CurveTo>(&e))
      out += "C" + num(c->c1.x) + "," + num(c->c1.y) + "," + num(c->c2.x) + "," + num(c->c2.y) + "," +
             num(c->to.x) + "," + num(c->to.y);
    else
      out += "h";
    out += " ";
  }
  return out;
}

void images_text(const char* label, const std::expected<std::vector<quarn_edit::images::PageImage>,
                                                        quarn_edit::EditError>& images,
                 std::string& out) {
  // A refusal is an answer too: the message goes into the text and the test carries on, so a
  // reader that starts or stops failing on a page shows up as a changed line.
  if (!images) {
    out += fmt::format("{} error: {}\n", label, images.error().message());
    return;
  }
  out += fmt::format("{} {}\n", label, images->size());
  for (const auto& img : *images) {
    std::string layers;
    for (const auto& l : img.layers) layers += l + ",";
    std::string inside = "-";
    // Probes the hit test at the middle of the visible box: a box of (10 20 110 70) is asked about
    // (60, 45). "out" means that the centre lies in the box but contains() refuses it, as a clip
    // that is not a rectangle can cause; "-" means there is no visible box to probe.
    if (img.visible) {
      const auto& v = *img.visible;
      inside = img.contains((v[0] + v[2]) / 2, (v[1] + v[3]) / 2) ? "in" : "out";
    }
    out += fmt::format(" {} s{} op{} {} m{} ctm{} bbox{} vis{} cb{} obj{} {}x{} layers={} centre={} crop={}\n",
                       img.name, img.stream, img.op_index, img.is_form ? "form" : "image", matrix(img.matrix),
                       matrix(img.ctm), rect(img.bbox), rect(img.visible), rect(img.clip_box), ref(img.object),
                       img.width, img.height, layers, inside, img.has_editor_crop() ? 1 : 0);
    // Clips follow their image on lines indented by one more space, in the order the reader gives
    // them, so a reordering counts as a change as well.
    for (const auto& clip : img.clips) out += "  clip " + clip_text(clip) + "\n";
  }
}

void objects_text(const std::expected<std::vector<quarn_edit::objects::EditableObject>, quarn_edit::EditError>& objects,
                  std::string& out) {
  if (!objects) {
    out += "objects error: " + objects.error().message() + "\n";
    return;
  }
  out += fmt::format("objects {}\n", objects->size());
  for (const auto& o : *objects) {
    // Paragraphs come from the text reader, which is checked elsewhere: only
    // their place in the list is recorded here.
    if (o.kind == quarn_edit::objects::ObjectKind::Text)
      out += fmt::format(" text {}\n", o.index);
    else
      out += fmt::format(" {} {} {} {}\n", o.kind == quarn_edit::objects::ObjectKind::Added ? "added" : "image",
                         o.index, o.type, rect(o.rect));
  }
}

// Only the second half of the pair, the geometry list, is written out; the pieces in the first
// half leave no trace in the records.
void geometry_text(const std::expected<std::pair<quarn_content::Pieces, std::vector<quarn_edit::objects::AddedGeometry>>,
                                       quarn_edit::EditError>& geometry,
                   std::string& out) {
  if (!geometry) {
    out += "geometry error: " + geometry.error().message() + "\n";
    return;
  }
  out += fmt::format("geometry {}\n", geometry->second.size());
  for (const auto& g : geometry->second)
    out += fmt::format(" s{} op{} placement{} base{} origin{} rect{} bounds{}\n", g.stream_index, g.placement_op,
                       matrix(g.placement), matrix(g.base_ctm), matrix(g.origin), rect(g.rect), rect(g.bounds));
}

// Records two separate answers: the backdrop that scan() finds, and the colour page_background()
// reports. Each has its own line, so the records still show which of the two moved.
void backdrop_text(const Document& doc, std::size_t page, std::string& out) {
  auto found = quarn_edit::backdrop::scan(doc, page);
  if (!found) {
    out += "backdrop none\n";
  } else if (found->image) {
    // Image is tested before the fill, so a result that carried both would be recorded as an
    // image.
    out += "backdrop image\n";
  } else if (!found->found) {
    out += "backdrop fill without place\n";
  } else {
    const auto& f = *found->found;
    std::string streams;
    for (const auto& [index, r] : f.streams) streams += fmt::format("{}:{}/{} ", index, r.num, r.generation);
    auto place = f.place();
    // Each stream entry brings its own trailing space, which is why the format has none before
    // "place". With streams 0:5/0 and 1:6/0 the line reads "streams 0:5/0 1:6/0 place ...".
    out += fmt::format("backdrop fill {}-{} streams {}place {}\n", f.start, f.end, streams,
                       place ? fmt::format("{}+{}", place->first, place->second) : std::string("none"));
  }
  // The result is nested: the outer layer holds a value or an error, the inner one a colour or
  // nothing. Hence the three outcomes below, and the double dereference to reach the three
  // components.
  auto colour = quarn_edit::background::page_background(doc, page);
  if (!colour)
    out += "background error: " + colour.error().message() + "\n";
  else if (!*colour)
    out += "background none\n";
  else
    out += "background " + num((**colour)[0]) + " " + num((**colour)[1]) + " " + num((**colour)[2]) + "\n";
}

// The order of these sections is part of the recorded text. Moving, adding or dropping one changes
// the answers of every page, and both record files then have to be written again.
std::string page_text(const Document& doc, std::size_t page) {
  std::string out = fmt::format("page {}\n", page);
  images_text("page_images", quarn_edit::images::page_images(doc, page), out);
  images_text("reading_images", quarn_edit::images::reading_images(doc, page), out);
  objects_text(quarn_edit::objects::editable_objects(doc, page), out);
  geometry_text(quarn_edit::objects::added_geometry(doc, page), out);
  backdrop_text(doc, page, out);
  return out;
}

std::string document_text(const Document& doc) {
  std::string out;
  const auto pages = quarn_model::pages(doc).size();
  std::vector<std::size_t> all;
  for (std::size_t p = 0; p < pages; ++p) {
    out += page_text(doc, p);
    all.push_back(p);
  }
  // The pages are also asked about in a single call, after the loop has gathered all their
  // indices. This records the many-page entry point next to the page by page answers above.
  out += "backdrops";
  for (auto code : quarn_edit::backdrop::page_backdrops(doc, all)) out += fmt::format(" {}", code);
  out += "\n";
  return out;
}

// Only the exact value "1" switches to recording; an unset variable, "0" or "true" all leave the
// test comparing.
bool writing() {
  const char* v = std::getenv("QUARN_WRITE_PARITY");
  return v && std::string(v) == "1";
}

std::string data_path(const char* name) {
  return std::string(quarn_testkit::paths::test_data_dir()) + "/data/" + name;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // A fatal assertion may stand only in a function returning void, and it leaves just this
  // function, not the test that called it.
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// The lines that differ, with the small page each belongs to, so a
// failure names what moved rather than printing both texts whole.
std::string differences(const std::string& expected, const std::string& actual) {
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  const auto want = lines(expected), got = lines(actual);
  std::string out, heading;
  int shown = 0;
  // Lines are compared by position, not aligned. One inserted line therefore makes nearly
  // everything after it differ, and the cap of eight keeps such a report short. Running to the
  // longer of the two lengths also reports lines that only one side has.
  for (std::size_t i = 0; i < std::max(want.size(), got.size()) && shown < 8; ++i) {
    const std::string w = i < want.size() ? want[i] : "<none>", g = i < got.size() ? got[i] : "<none>";
    // This must come before the equality check: heading lines usually match, and skipping them
    // first would leave later differences filed under an old heading. The heading is taken from
    // the expected side only.
    if (w.rfind("## ", 0) == 0) heading = w;
    if (w == g) continue;
    out += fmt::format("line {} in [{}]\n  expected: {}\n  actual:   {}\n", i + 1, heading, w, g);
    ++shown;
  }
  return out;
}

// Compares the answers with the recorded ones, or records them anew.
void check_or_record(const char* name, const std::string& actual) {
  const auto path = data_path(name);
  // Recording returns before anything is compared, so such a run passes whatever the answers are,
  // as long as the file can be written.
  if (writing()) {
    write_text(path, actual);
    return;
  }
  const std::string expected = read_text(path);
  // The message is built only when the check fails, because the streamed part of a gtest assertion
  // is not evaluated on success.
  EXPECT_TRUE(actual == expected) << differences(expected, actual);
}

TEST(EditObjectsParity, CorpusAnswersAreUnchanged) {
  quarn_testkit::ParityAnswers found;
  for (const auto& file : quarn_testkit::corpus_files()) {
    // Encrypted files are passed over, so a change that touches only them does not show here.
    if (file.encrypted) continue;
    found[file.name] = document_text(quarn_testkit::open_document(quarn_testkit::read_file(file.path)));
  }
  quarn_testkit::check_parity("edit_objects", data_path("edit_objects_parity_corpus.txt"), found);
}

// A page of `content` with an image /Im1, a masked image /Sm1, forms drawing
// images inside clips and marked content, and a few graphics states.
Document case_page(const std::string& content) {
  quarn_testkit::PdfBuilder b;
  auto im = quarn_edit_test::add_image(b, 4, 5);
  auto masked = b.add_stream("/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask " +
                                 std::to_string(im) + " 0 R",
                             "x");
  // The numbers are reserved before any form is written because the forms name one another in
  // their resources, and /Loop even names itself.
  auto fm1 = b.reserve();
  auto fm2 = b.reserve();
  auto loop = b.reserve();
  auto unbalanced = b.reserve();
  auto bare = b.reserve();
  const std::string im_ref = std::to_string(im) + " 0 R";
  // Draws the image twice. The first is 100 by 100 units but clipped to (5 5 65 65); the Q then
  // drops that clip and scale, so the second is a 10 by 10 image under marked content, with the
  // clip gone.
  b.set_stream(fm1,
               "/Type /XObject /Subtype /Form /BBox [0 0 80 80] /Resources << /XObject << /Im1 " + im_ref +
                   " >> >>",
               "q 5 5 60 60 re W n 100 0 0 100 0 0 cm /Im1 Do Q /OC /Inner BDC 10 0 0 10 0 0 cm /Im1 Do EMC");
  // The form matrix halves and moves by (20, 30), and the content doubles before drawing /Fm1, so
  // the scales cancel: a point (x, y) of /Fm1 lands at (x + 20, y + 30). A reader that skips
  // either matrix gives a wrong size as well as a wrong place.
  b.set_stream(fm2,
               "/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Matrix [0.5 0 0 0.5 20 30] /Resources << "
               "/XObject << /Im1 " +
                   im_ref + " /Fm1 " + std::to_string(fm1) + " 0 R >> >>",
               "q 2 0 0 2 0 0 cm /Fm1 Do Q 0 0 m 100 0 l 50 90 l h W n 50 0 0 50 0 0 cm /Im1 Do");
  // Draws itself after its image, so a reader that follows forms without a guard against recursion
  // would not come to an end here.
  b.set_stream(loop,
               "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Im1 " + im_ref +
                   " /Loop " + std::to_string(loop) + " 0 R >> >>",
               "q 10 0 0 10 0 0 cm /Im1 Do Q /Loop Do");
  // Closes marked content and graphics states it never opened. The page calls it inside its own
  // marked content, so the records show whether those stray operators reach the caller's state.
  // Like /Bare it has no /Resources, so /Im1 is defined only in the page's resources.
  b.set_stream(unbalanced, "/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "EMC Q Q 20 0 0 20 0 0 cm /Im1 Do");
  b.set_stream(bare, "/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Matrix [1 0 0 1 5 5]", "/Im1 Do");
  b.add_font("F1");
  b.add_resources_entry("/XObject << /Im1 " + im_ref + " /Sm1 " + std::to_string(masked) + " 0 R /Fm1 " +
                        std::to_string(fm1) + " 0 R /Fm2 " + std::to_string(fm2) + " 0 R /Loop " +
                        std::to_string(loop) + " 0 R /Unb " + std::to_string(unbalanced) + " 0 R /Bare " +
                        std::to_string(bare) +
                        " 0 R >> /ExtGState << /Half << /ca 0.5 >> /Opaque << /ca 1 /BM /Normal >> /Mul << /BM "
                        "[/Multiply] >> /Norm << /BM [/Normal] /SMask /None >> /TR << /TR /Identity >> /Odd << "
                        "/TR /Other >> >>");
  b.add_page(content);
  return quarn_testkit::open_document(b);
}

std::string cases_text() {
  // Seventy nested states with a scale of one half set at the deepest. Only if every level is
  // undone does the fill that follows cover 612 by 792 again; a reader that lost count would see
  // 306 by 396.
  const std::string deep_q = [] {
    std::string s;
    for (int i = 0; i < 70; ++i) s += "q ";
    s += "0.5 0 0 0.5 0 0 cm ";
    for (int i = 0; i < 70; ++i) s += "Q ";
    return s;
  }();
  // The early pages vary how images are placed, clipped and marked; the later ones vary what may
  // count as a backdrop: colour spaces, graphics states, clips, turned or scaled matrices. For
  // example, "0 1 -1 0 612 0 cm" sends (x, y) to (612 - y, x), so its 792 by 612 rectangle still
  // covers 612 by 792. Add new pages at the end, since the comparison goes by line position.
  const std::vector<std::string> contents = {
      "q 100 0 0 50 10 20 cm /Im1 Do Q 1 0 0 1 5 5 cm /Im1 Do",
      "q 10 10 50 50 re W n 0 0 m 40 0 l 40 40 l h W* n 100 0 0 100 0 0 cm /Im1 Do Q /Im1 Do",
      "/QUARNImageCrop MP 10 10 50 50 re W n q 2 0 0 2 0 0 cm /Fm1 Do Q",
      "/OC /L1 BDC q 1 0 0 1 30 30 cm /Fm1 Do Q EMC /OC << /Type /OCMD >> BDC /Im1 Do EMC /Span BMC /Im1 Do EMC",
      "q 0 0 m 0 100 100 100 100 0 c h W n 200 0 0 200 0 0 cm /Im1 Do Q",
      "q 0 0 m 10 10 20 20 v 30 0 40 40 y h W n 200 0 0 200 0 0 cm /Im1 Do Q",
      "q 1 0 0 1 100 100 cm /Fm2 Do Q /Loop Do",
      "/OC /L2 BDC /Unb Do EMC q 3 0 0 3 0 0 cm /Bare Do Q",
      "1 g 0 0 612 792 re f /Im1 Do",
      "q 612 0 0 792 0 0 cm /Im1 Do Q",
      "q 0 792 -612 0 612 0 cm /Im1 Do Q",
      "q 612 0 0 792 0 0 cm /Sm1 Do Q",
      "/Half gs q 612 0 0 792 0 0 cm /Im1 Do Q",
      "q 612 0 0 792 0 0 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q",
      "/Mul gs /Norm gs 1 0 0 rg 0 0 612 792 re f",
      "/Opaque gs /TR gs 1 g 0 0 612 792 re f",
      "/Odd gs 1 g 0 0 612 792 re f",
      "/DeviceRGB cs 1 1 1 sc q 0 0 300 792 re W n Q 0 0 612 792 re f",
      "/DeviceCMYK cs 0 0 0 0 scn 0 0 612 792 re f",
      "0 0 0 0.01 k 0 0 612 792 re B",
      "/G cs 0.5 sc 0 0 612 792 re f",
      "1 g 0.5 g 0.25 0.5 0.75 rg 0 0 612 792 re 0 0 612 792 re f",
      "0 0 612 792 re 0 0 612 792 re W* n 1 g 0 0 612 792 re f",
      "0 0 612 792 re W n 0 0 612 792 re W n 1 g 0 0 612 792 re f",
      deep_q + "1 g 0 0 612 792 re f",
      "q Q Q 1 g 0 0 612 792 re f",
      "q 0 1 -1 0 612 0 cm 0 0 792 612 re f Q",
      "q 2 0 0 2 0 0 cm 0 0 306 396 re f Q",
      "BT /F1 12 Tf 10 10 Td (x) Tj ET /Im1 Do",
      "1 g 0 0 612 792 re W f",
      "1 g 0 0 m 612 0 l 612 792 l 0 792 l h f",
      "",
  };
  std::string out;
  for (const auto& content : contents) {
    // The "## " prefix is what differences() looks for to name the page. The cut at 120 bytes
    // shortens the page with the seventy nested states to a run of "q ".
    out += "## " + content.substr(0, 120) + "\n";
    auto doc = case_page(content);
    out += page_text(doc, 0);
  }

  // Added items: the placement after the item's opening q, under what the
  // page set before it, and the images inside the item kept with it.
  const std::pair<std::string, std::string> items[] = {
      {"1 0 0 1 0 100 cm", "q 1 0 0 1 50 80 cm 0 0 100 20 re f Q"},
      {"q 1 0 0 1 0 100 cm Q q", "q 2 0 0 2 10 0 cm q 100 0 0 20 0 0 cm /Im1 Do Q Q"},
      {"", "1 0 0 1 50 80 cm"},
  };
  // The first pair leaves a shift of 100 in force, so the item's own move to (50, 80) draws at
  // (50, 180). The second undoes its shift but leaves a q open around the item. The third item has
  // no opening q at all.
  for (const auto& [before, item] : items) {
    out += "## item " + before + " | " + item + "\n";
    quarn_testkit::PdfBuilder b;
    auto im = quarn_edit_test::add_image(b);
    b.add_resources_entry("/XObject << /Im1 " + std::to_string(im) + " 0 R >>");
    auto page = b.add_page("");
    auto s0 = b.add_stream("", before);
    auto s1 = b.add_stream("/TQMark /Added /TQAdded << /Rect [0 0 100 20] >>", item);
    auto s2 = b.add_stream("", "q 100 0 0 100 300 300 cm /Im1 Do Q");
    // Replaces the page object made above with one listing three content streams, so the item sits
    // between what the page sets before it and an ordinary image after it.
    b.set(page, fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 612 792] /Contents [{} 0 R {} 0 R {} 0 R] >>",
                            b.pages_object(), s0, s1, s2));
    auto doc = quarn_testkit::open_document(b);
    // The item is named by hand for geometry_of and objects_of. page_text then asks about the same
    // page without the list, so both routes to the answer are recorded side by side.
    std::vector<quarn_edit::objects::AddedItem> list{{quarn_cos::object::ObjRef{s1, 0}, false, std::nullopt}};
    geometry_text(quarn_edit::objects::geometry_of(doc, 0, list), out);
    objects_text(quarn_edit::objects::objects_of(doc, 0, list), out);
    out += page_text(doc, 0);
  }
  return out;
}

TEST(EditObjectsParity, SmallPagesAnswersAreUnchanged) {
  check_or_record("edit_objects_parity_cases.txt", cases_text());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
