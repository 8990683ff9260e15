/*
 * Checks how a 3D model is put into a PDF: its format and size are tested, then a model stream, an
 * appearance and an annotation are added to the open document. Most tests build a one-page
 * document, hand add_3d_model a request and read the result back through the annotation's
 * references. Refused requests must leave the document unmodified. The last two tests save the
 * file, once in full and once as an update, and look at it again by rendering or reopening it.
 */
#include "quarn_annot/threed.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/render.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace threed = quarn_annot::threed;
namespace lookup = quarn_annot::lookup;
using quarn_annot::AnnotError;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::PdfBuilder;
using threed::Activation;
using threed::ModelFormat;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// The length is given because the data holds NUL bytes; a view made from the literal alone would
// end at the first one and lose the fourth byte of the signature.
const Bytes kU3d = bytes(std::string_view("U3D\0\x18\0\0\0model", 12));
const Bytes kPrc = bytes("PRC8 some model data");

// Serialises an object as PDF text, so that key order and number format are compared too.
// References are written as references, not followed.
std::string pdf(const Object& o) {
  quarn_cos::Buffer out;
  quarn_cos::writer::serialize(o, out);
  return std::string(out.begin(), out.end());
}

// A 612 × 792 page already holding one note, written with the given header
// and catalog entries.
Document page(const std::string& header = "%PDF-1.7", const std::string& catalog = "") {
  // The note already on the page makes the first added model number 1, so a wrong index cannot
  // pass as the zero of an empty page.
  PdfBuilder b;
  auto note = b.add("<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] >>");
  b.add_page("", 612, 792, "/Annots [" + std::to_string(note) + " 0 R]");
  if (!catalog.empty()) b.add_catalog_entry(catalog);
  // The header decides which version the document starts from, which the version test below varies
  // together with the catalog entry.
  auto built = b.build({.header = header});
  auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(built.begin(), built.end()));
  EXPECT_TRUE(doc.has_value());
  return std::move(*doc);
}

// The page is left at the default of NewModel. The tests count on this being the first page, as
// annot_ref looks only there.
threed::NewModel model(const Bytes& data, quarn_geom::Rect rect = {10, 20, 210, 120}) {
  threed::NewModel m;
  m.rect = rect;
  m.data = data;
  return m;
}

// Finds an entry of the first page's /Annots. An index past the end or an entry that is no
// reference gives a default reference.
ObjRef annot_ref(const Document& doc, std::size_t index) {
  auto entries = lookup::annots(doc, (*lookup::page_refs(doc))[0]);
  EXPECT_LT(index, entries.size());
  return index < entries.size() ? entries[index].as_ref().value_or(ObjRef{}) : ObjRef{};
}

Dict annot(const Document& doc, std::size_t index) {
  return lookup::annot_dict(doc, annot_ref(doc, index));
}

// Follows a key to the stream it refers to, or with sub a key inside that entry, as in /AP and its
// /N. A PDF stream must be an indirect object, so a value that is not a reference is a failure.
// The failure is recorded and an empty stream returned, so the caller's own checks still run. The
// result is a copy, and later changes to the document do not show in it.
quarn_cos::object::Stream stream(const Document& doc, const Dict& d, std::string_view key,
                                 std::string_view sub = "") {
  const Object* o = d.get(key);
  if (o && !sub.empty()) o = o->as_dict() ? o->as_dict()->get(sub) : nullptr;
  EXPECT_TRUE(o && o->as_ref()) << key;
  auto held = doc.get(o && o->as_ref() ? *o->as_ref() : ObjRef{});
  EXPECT_TRUE(held->as_stream()) << key;
  return held->as_stream() ? *held->as_stream() : quarn_cos::object::Stream{};
}

// Returns a copy of the catalog as it is now, so it has to be fetched after the change that a test
// wants to see.
Dict catalog(const Document& doc) {
  return *doc.get(*doc.root())->as_dict();
}

TEST(CheckModel, SizeFirstThenSignature) {
  struct Case {
    Bytes data;
    std::optional<ModelFormat> format;
  };
  // U3D needs its fourth byte, a NUL: "U3D!" and the bare three letters are refused. For PRC the
  // three letters are enough, even with nothing after them.
  const std::vector<Case> cases{
      {kU3d, ModelFormat::U3D},          {bytes(std::string_view("U3D\0", 4)), ModelFormat::U3D},
      {bytes("U3D!rest"), std::nullopt}, {bytes("U3D"), std::nullopt},
      {bytes("PRC"), ModelFormat::PRC},  {kPrc, ModelFormat::PRC},
      {bytes("PR"), std::nullopt},       {{}, std::nullopt},
      {bytes("%PDF-1.7"), std::nullopt},
  };
  for (const auto& c : cases) {
    std::string shown(c.data.begin(), c.data.end());
    auto r = threed::check_model(c.data);
    if (c.format) {
      ASSERT_TRUE(r.has_value()) << shown;
      EXPECT_EQ(*r, *c.format) << shown;
    } else {
      ASSERT_FALSE(r.has_value()) << shown;
      EXPECT_EQ(r.error().kind(), AnnotError::Kind::NotA3dModel) << shown;
      EXPECT_EQ(r.error().message(), "not a 3D model: the file must be U3D (ECMA-363) or PRC (ISO 14739-1)");
    }
  }
}

TEST(CheckModel, AcceptsExactlyTheLimit) {
  // Untouched anonymous pages cost no memory: only the first is written.
  const std::size_t size = threed::kModelLimit + 1;
  void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  auto* data = static_cast<std::uint8_t*>(map);
  std::copy(kU3d.begin(), kU3d.end(), data);
  EXPECT_EQ(threed::check_model({data, size - 1}), ModelFormat::U3D);
  // The mapping is released before the checks that follow, because a failing ASSERT leaves the
  // test at once and would skip the release.
  auto over = threed::check_model({data, size});
  ::munmap(map, size);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().kind(), AnnotError::Kind::ModelTooLarge);
  EXPECT_EQ(over.error().message(), "the 3D model is 268435457 bytes; the largest accepted is 268435456");
}

TEST(Add3dModel, WritesStreamAnnotationAndFrame) {
  auto doc = page();
  auto m = model(kU3d, {210, 120, 10, 20});  // corners swapped
  m.description = "part";
  m.activation = Activation::PageOpen;
  // The last argument carries the annotation's name and its modification date, found again below
  // as /NM and /M.
  auto index = threed::add_3d_model(doc, m, {"n1", "D:20240101000000Z"});
  ASSERT_TRUE(index.has_value()) << index.error().message();
  EXPECT_EQ(*index, 1u) << "the page held one annotation before";

  Dict d = annot(doc, 1);
  auto model_ref = d.reference("3DD").value();
  auto ap_ref = d.get("AP")->as_dict()->reference("N").value();
  auto page_ref = (*lookup::page_refs(doc))[0];
  // Writes generation 0, which holds for the objects of this newly built document.
  auto ref = [](ObjRef r) { return std::to_string(r.num) + " 0 R"; };
  // The rectangle comes back with its corners in order although the request had them swapped. /F 4
  // is the print flag, and /PO starts the model when its page opens.
  EXPECT_EQ(pdf(Object(d)), "<</Type /Annot/Subtype /3D/Rect [10 20 210 120]/P " + ref(page_ref) +
                                "/F 4/Contents (part)/NM (n1)/M (D:20240101000000Z)/3DD " + ref(model_ref) +
                                "/3DA <</A /PO>>/AP <</N " + ref(ap_ref) + ">>>>");
  EXPECT_LT(model_ref.num, ap_ref.num) << "the model is added before its appearance";

  auto data = stream(doc, d, "3DD");
  EXPECT_EQ(data.dict.name("Type"), "3D");
  EXPECT_EQ(data.dict.name("Subtype"), "U3D");
  EXPECT_EQ(data.dict.name("Filter"), "FlateDecode");
  // The stream is stored compressed, so it is its decoded content that must equal the model's
  // bytes.
  EXPECT_EQ(annot_test::content(data), std::string(kU3d.begin(), kU3d.end()));

  auto look = stream(doc, d, "AP", "N");
  EXPECT_EQ(pdf(*look.dict.get("BBox")), "[10 20 210 120]");
  // "3D model" is 4.279 wide at size 1: size 14, centred at 80.047.
  EXPECT_EQ(annot_test::content(look),
            "0.94 g 10 20 200 100 re f\n"
            "0.45 G 1 w 10.5 20.5 199 99 re S\n"
            "BT 0.3 g /Helv 14 Tf 80.047 65.1 Td (3D model) Tj ET\n");
  const Dict* resources = look.dict.get("Resources")->as_dict();
  EXPECT_EQ(resources->get("Font")->as_dict()->get("Helv")->as_dict()->name("BaseFont"), "Helvetica");
}

TEST(Add3dModel, OptionalKeysAndSmallFrame) {
  auto doc = page();
  auto m = model(kU3d, {0, 0, 10, 3});
  auto index = threed::add_3d_model(doc, m, {});
  ASSERT_TRUE(index.has_value()) << index.error().message();
  Dict d = annot(doc, *index);
  // Values that the request leaves out must not be written as empty strings; their keys have to be
  // absent.
  for (const char* key : {"Contents", "NM", "M", "CreationDate", "T"}) EXPECT_FALSE(d.contains(key)) << key;
  // Without a chosen activation the entry is still written, with /XA, which waits for an explicit
  // action by the reader.
  EXPECT_EQ(pdf(*d.get("3DA")), "<</A /XA>>");
  // The label would be 1.2 pt: the frame stays bare, with no font.
  auto look = stream(doc, d, "AP", "N");
  EXPECT_EQ(annot_test::content(look), "0.94 g 0 0 10 3 re f\n0.45 G 1 w 0.5 0.5 9 2 re S\n");
  EXPECT_TRUE(look.dict.get("Resources")->as_dict()->empty());
}

// A refusal must come before the first object is added. Otherwise a bad poster, for example, would
// leave the model's stream behind in a document that has no annotation for it.
TEST(Add3dModel, RefusalsLeaveTheDocumentUntouched) {
  // A NaN fails each ordered comparison, so a test written as "too small" or "outside" would let
  // it through; the cases below cover both rectangles.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Bytes too_short = bytes("PR");
  struct Case {
    const char* what;
    threed::NewModel m;
    std::string message;
  };
  // Pages are counted from zero in the request but from one in the message, so page 1 of a
  // one-page document is reported as page 2.
  auto with_page = [](std::size_t p) {
    auto m = model(kPrc);
    m.page = p;
    return m;
  };
  auto with_poster = [](threed::PosterPicture poster) {
    auto m = model(kU3d);
    m.poster = poster;
    return m;
  };
  const std::string rect = "invalid rectangle for the 3D model (each side at least 1 pt)";
  const std::string outside = "the poster must fit inside the 3D model's rectangle";
  // The poster cases list the picture's reference, its width and height, whether it is an image,
  // and its rectangle. The edge at 210.001 is 0.001 too far, well beyond the rounding that the
  // next test allows.
  const std::vector<Case> cases{
      {"not a model", model(too_short),
       "not a 3D model: the file must be U3D (ECMA-363) or PRC (ISO 14739-1)"},
      {"a page past the end", with_page(1), "page 2 does not exist"},
      {"half a point high", model(kU3d, {10, 10, 100, 10.5}), rect},
      {"not a number", model(kU3d, {10, nan, 100, 100}), rect},
      {"too far out", model(kU3d, {10, 10, 1e7, 100}), rect},
      {"poster pokes out", with_poster({{9, 0}, 1, 1, true, {10, 20, 210.001, 120}}), outside},
      {"poster outside", with_poster({{9, 0}, 1, 1, true, {300, 300, 400, 400}}), outside},
      {"poster without area", with_poster({{9, 0}, 1, 1, true, {10, 20, 10, 120}}), outside},
      {"poster not a number", with_poster({{9, 0}, 1, 1, true, {10, 20, nan, 120}}), outside},
      {"form poster without size", with_poster({{9, 0}, 0, 5, false, {10, 20, 210, 120}}),
       "the poster picture has no size"},
  };
  for (const auto& c : cases) {
    // Each case gets a new document, so a change left behind by one refusal cannot be blamed on
    // another.
    auto doc = page();
    auto r = threed::add_3d_model(doc, c.m, {"n", std::nullopt});
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().message(), c.message) << c.what;
    EXPECT_TRUE(doc.modified_objects().empty()) << c.what;
  }
}

TEST(Add3dModel, PosterIsPlacedAndClippedWithinRounding) {
  auto doc = page();
  const ObjRef picture{7, 0};
  struct Case {
    threed::PosterPicture poster;
    std::string content;
  };
  // 1e-9 of the largest coordinate (210) is 2.1e-7.
  const std::vector<Case> cases{
      {{picture, 640, 480, true, {10, 20 - 1e-7, 210 + 2e-7, 120}}, "q 200 0 0 100 10 20 cm /Pic Do Q\n"},
      {{picture, 612, 792, false, {60, 20, 110, 120}}, "q 0.082 0 0 0.126 60 20 cm /Pic Do Q\n"},
  };
  for (const auto& c : cases) {
    auto m = model(kU3d);
    m.poster = c.poster;
    // The document is shared by both cases, so the second model gets a higher index and has to be
    // looked up by the one returned.
    auto index = threed::add_3d_model(doc, m, {});
    ASSERT_TRUE(index.has_value()) << index.error().message();
    auto look = stream(doc, annot(doc, *index), "AP", "N");
    EXPECT_EQ(annot_test::content(look), c.content);
    // A poster replaces the grey frame and its label entirely, so the resources hold the picture
    // and no font.
    EXPECT_EQ(pdf(*look.dict.get("Resources")), "<</XObject <</Pic 7 0 R>>>>");
  }
}

TEST(Add3dModel, RaisesTheVersionOrDeclaresTheExtension) {
  // An entry already in the catalog must survive as it is when its level suffices: 3 and 5 both
  // cover the 1 that PRC asks for, also when it stands in an array.
  const std::string level3 = "/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 3 >> >>";
  const std::string listed = "/Extensions << /ADBE [ << /BaseVersion /1.7 /ExtensionLevel 5 >> ] >>";
  const std::string adbe1 = "/Extensions<</ADBE <</BaseVersion /1.7/ExtensionLevel 1>>>>";
  struct Case {
    const char* what;
    std::string header;
    std::string catalog;
    const Bytes* data;
    // The catalog's /Version and /Extensions as written afterwards ("" for none).
    std::string version;
    std::string extensions;
  };
  // U3D needs version 1.6. PRC needs 1.7 with the extension, or 2.0 without it. The version in
  // force is the later of header and catalog, so a 1.4 file declared as 2.0 needs nothing more. A
  // raise is written to the catalog's /Version and not to the header. "1.10" ranks like 1.1, hence
  // below 1.6.
  const std::vector<Case> cases{
      {"U3D in 1.7", "%PDF-1.7", "", &kU3d, "", ""},
      {"U3D in 1.4", "%PDF-1.4", "", &kU3d, "/1.6", ""},
      {"U3D in 1.4 declared 1.6", "%PDF-1.4", "/Version /1.6", &kU3d, "/1.6", ""},
      {"1.10 ranks below 1.6", "%PDF-1.10", "", &kU3d, "/1.6", ""},
      {"PRC in 1.4", "%PDF-1.4", "", &kPrc, "/1.7", adbe1},
      {"PRC in 1.7", "%PDF-1.7", "", &kPrc, "", adbe1},
      {"PRC in 2.0", "%PDF-2.0", "", &kPrc, "", ""},
      {"PRC in 1.4 declared 2.0", "%PDF-1.4", "/Version /2.0", &kPrc, "/2.0", ""},
      {"PRC with level 3", "%PDF-1.7", level3, &kPrc, "",
       "/Extensions<</ADBE <</BaseVersion /1.7/ExtensionLevel 3>>>>"},
      {"PRC with a list", "%PDF-1.7", listed, &kPrc, "",
       "/Extensions<</ADBE [<</BaseVersion /1.7/ExtensionLevel 5>>]>>"},
  };
  for (const auto& c : cases) {
    auto doc = page(c.header, c.catalog);
    auto r = threed::add_3d_model(doc, model(*c.data), {});
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().message();
    Dict after = catalog(doc);
    const Object* v = after.get("Version");
    // A missing key is compared as an empty string, so these lines also fail if an entry is
    // written where none was needed.
    EXPECT_EQ(v ? pdf(*v) : "", c.version) << c.what;
    const Object* e = after.get("Extensions");
    EXPECT_EQ(e ? "/Extensions" + pdf(*e) : "", c.extensions) << c.what;
  }
}

// ---- rendering and checking the saved file ----

std::string run(const std::string& command) {
  // Gives words instead of a number, so a failed check prints "ok" against "failed". Only an exit
  // status of zero counts as success.
  return std::system(command.c_str()) == 0 ? "ok" : "failed";
}

bool installed(const char* tool) {
  // Asks the shell whether the tool can be found. The checks that need an outside program are left
  // out where it is missing, so the test passes without them.
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// "P6\n{w} {h}\n255\n" then the pixels.
std::array<int, 3> pixel(const std::string& ppm, int width, int x, int y) {
  // The pixels start after the line with the maximum value 255, four characters long with its line
  // break. The first match is taken, so the image must not itself be 255 high.
  std::size_t header = ppm.find("255\n") + 4;
  // Three bytes per pixel, row by row from the top. Pixel (20, 180) of an image 200 wide starts
  // 108060 bytes after the header.
  std::size_t at = header + (static_cast<std::size_t>(y) * width + x) * 3;
  // Data that ends too early gives -1, a value no pixel can have, so an unreadable image fails the
  // comparison without being read past its end.
  if (at + 2 >= ppm.size()) return {-1, -1, -1};
  // The conversion to unsigned char matters where char is signed: a full 255 would otherwise come
  // out as -1, the mark for missing data.
  return {static_cast<unsigned char>(ppm[at]), static_cast<unsigned char>(ppm[at + 1]),
          static_cast<unsigned char>(ppm[at + 2])};
}

TEST(Add3dModel, FrameAndPosterRenderAndTheFileChecks) {
  PdfBuilder b;
  // A single red pixel is enough: the poster's matrix stretches it over 80 by 80 points, which
  // gives an even area to sample.
  auto red = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8",
      std::string("\xff\x00\x00", 3));
  b.add_page("", 200, 200);
  // Starting from 1.4 makes the two models change the catalog as well, so the tools below also see
  // a raised version and the extension.
  auto built = b.build({.header = "%PDF-1.4"});
  auto doc = *Document::open(std::make_shared<const quarn_cos::Contents>(built.begin(), built.end()));
  ASSERT_TRUE(threed::add_3d_model(doc, model(kU3d, {10, 10, 90, 90}), {"frame", std::nullopt}).has_value());
  // The two rectangles lie in opposite corners with a gap from 90 to 110, and the blank page in
  // this gap is sampled too.
  auto m = model(kPrc, {110, 110, 190, 190});
  m.poster = threed::PosterPicture{{red, 0}, 1, 1, true, {110, 110, 190, 190}};
  ASSERT_TRUE(threed::add_3d_model(doc, m, {"poster", std::nullopt}).has_value());
  auto saved = quarn_cos::writer::write_full(doc, {});
  ASSERT_TRUE(saved.has_value());

  // The process number keeps runs at the same time from writing to each other's files.
  auto dir = std::filesystem::temp_directory_path() / ("quarn_annot_threed_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "model.pdf").string();
  // The stream is a temporary, closed at the end of this statement, so the file is complete on
  // disk before a tool opens it.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(saved->data()), static_cast<std::streamsize>(saved->size()));
  auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // Page (20, 20) lies in the grey frame away from its label and (150, 150)
  // in the red poster; rows count from the top.
  auto check = [&](const char* tool, const std::string& ppm) {
    // 0.94 of 255 is 239.7: either rounding will do.
    for (int v : pixel(ppm, 200, 20, 180)) {
      EXPECT_NEAR(v, 240, 1) << tool;
    }
    // Row 50 from the top is page height 150 on a page 200 high. The poster must be pure red, with
    // no trace of the grey frame.
    EXPECT_EQ(pixel(ppm, 200, 150, 50), (std::array<int, 3>{255, 0, 0})) << tool;
    // The middle of the page lies between the two models and must stay white, which shows that
    // neither drawing spills out of its rectangle.
    EXPECT_EQ(pixel(ppm, 200, 100, 100), (std::array<int, 3>{255, 255, 255})) << tool;
  };
  if (installed("qpdf")) {
    // qpdf also exits with a nonzero status for mere warnings, so the file must pass without any.
    EXPECT_EQ(run("qpdf --check '" + file + "' >/dev/null 2>&1"), "ok");
  }
  if (installed("mutool")) {
    const auto out = dir / "mutool.ppm";
    // At 72 dots per inch a point is a pixel, so the page becomes 200 by 200 and page positions
    // can be used directly.
    ASSERT_EQ(run("mutool draw -q -r 72 -o '" + out.string() + "' '" + file + "' 1 >/dev/null 2>&1"), "ok");
    check("mutool", read(out));
  }
  if (installed("pdftoppm")) {
    const auto out = dir / "poppler";
    // The tool adds .ppm to the name it is given, which is why the file read back has an ending
    // that this path lacks.
    ASSERT_EQ(run("pdftoppm -r 72 -singlefile '" + file + "' '" + out.string() + "' >/dev/null 2>&1"), "ok");
    check("pdftoppm", read(dir / "poppler.ppm"));
  }
  std::filesystem::remove_all(dir);
}


// What a saved 3D annotation shows: its rectangle and its normal
// appearance's box, resources and drawing.
struct Shown {
  // Kept as text and not as objects, so the values can be compared after the document they came
  // from has been replaced by the reopened one.
  std::string rect;
  std::string bbox;
  std::string resources;
  std::string drawing;
  // Compares the four texts member by member, so a difference in one of them makes two annotations
  // unequal.
  bool operator==(const Shown&) const = default;
};

Shown shown(const Document& doc, std::size_t index) {
  Dict d = annot(doc, index);
  auto look = stream(doc, d, "AP", "N");
  // A missing entry becomes a visible "(none)", so it differs from an empty one and can be told
  // apart when a comparison fails.
  auto text = [](const Object* o) { return o ? quarn_testkit::compact_text(*o) : std::string("(none)"); };
  return {text(d.get("Rect")), text(look.dict.get("BBox")), text(look.dict.get("Resources")),
          annot_test::content(look)};
}

// Both kinds of poster survive an incremental update: the original bytes
// stay the file's start, the update checks clean, and the reopened
// annotations keep their rectangle and appearance.
TEST(Add3dModel, FrameAndPosterSurviveAnIncrementalSave) {
  PdfBuilder b;
  auto red = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8",
      std::string("\xff\x00\x00", 3));
  b.add_page("", 200, 200);
  // Kept unchanged to the end, because the saved file must begin with exactly these bytes. The
  // document is opened from a copy.
  const auto original = b.build({.header = "%PDF-1.4"});
  auto doc = *Document::open(std::make_shared<const quarn_cos::Contents>(original.begin(), original.end()));
  auto frame = threed::add_3d_model(doc, model(kU3d, {10, 10, 90, 90}), {"frame", std::nullopt});
  ASSERT_TRUE(frame.has_value()) << frame.error().message();
  auto m = model(kPrc, {110, 110, 190, 190});
  // This poster is narrower than its model, 60 of 80 points, so the saved matrix and the
  // annotation's rectangle differ and cannot be mixed up unnoticed.
  m.poster = threed::PosterPicture{{red, 0}, 1, 1, true, {120, 110, 180, 190}};
  auto poster = threed::add_3d_model(doc, m, {"poster", std::nullopt});
  ASSERT_TRUE(poster.has_value()) << poster.error().message();
  // Taken before saving, as the state that the reopened file has to show again.
  const Shown frame_made = shown(doc, *frame), poster_made = shown(doc, *poster);

  auto saved = quarn_cos::writer::write_incremental(doc, {.id_seed = quarn_cos::writer::kDefaultIdSeed});
  ASSERT_TRUE(saved.has_value()) << saved.error().message();
  // Must hold before the next comparison, which reads as many bytes from the saved file as the
  // original has.
  ASSERT_GT(saved->size(), original.size());
  EXPECT_TRUE(std::equal(original.begin(), original.end(), saved->begin()));

  // Opened from the saved bytes alone, so nothing held in memory by the first document can hide an
  // object that was not written.
  Document again = quarn_testkit::open_document(*saved);
  EXPECT_EQ(shown(again, *frame), frame_made);
  EXPECT_EQ(shown(again, *poster), poster_made);
  // The appearance would look right even if the model were lost, so the model's own bytes are
  // compared as well.
  EXPECT_EQ(annot_test::content(stream(again, annot(again, *poster), "3DD")), std::string(kPrc.begin(), kPrc.end()));
  // PRC needs the vendor extension; the update must carry it.
  const Dict root = catalog(again);
  const Object* extensions = root.get("Extensions");
  ASSERT_NE(extensions, nullptr);
  EXPECT_EQ(quarn_testkit::compact_text(*extensions), "<</ADBE<</BaseVersion/1.7/ExtensionLevel 1>>>>");

  // The checks above need no outside program; this one adds a second opinion on the file's
  // structure where qpdf is installed.
  if (quarn_testkit::render::installed("qpdf")) {
    quarn_testkit::render::TempDir dir("quarn_annot_threed_incremental");
    quarn_testkit::render::write_file(dir / "model.pdf", *saved);
    EXPECT_TRUE(quarn_testkit::render::qpdf_check(dir / "model.pdf"));
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
