// The page image tools, flattening and font discovery, run through the tool
// entry on small built pages and on real files of the shared collection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "quarn_automation/automation.hpp"
#include "quarn_automation/view_geometry.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/xfa.hpp"
#include "quarn_xfa/xfa.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

// Writes an indirect reference with generation 0, so 5 becomes 5 0 R.
std::string ref(std::uint32_t n) {
  return std::to_string(n) + " 0 R";
}

// Letter pages. Page 1 draws a 2×3 image into 10 20 110 70, a form over it
// into 50 40 150 140 and the image again into 300 300 320 320; page 2 draws
// nothing; page 3, turned a quarter, draws the image into 10 20 110 70.
quarn_testkit::Bytes pictures() {
  quarn_testkit::PdfBuilder b;
  // Two by three pixels at three bytes each make the 18 bytes of data.
  auto im = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 3 /ColorSpace /DeviceRGB /BitsPerComponent 8",
      std::string(18, '\x80'));
  // The form's box is 10 by 10, and the page scales it by 10 and shifts it by 50 and 40, which
  // gives the area from 50 40 to 150 140.
  auto fm = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 rg 0 0 10 10 re f");
  b.add_resources_entry("/XObject << /Im1 " + ref(im) + " /Fm1 " + ref(fm) + " >>");
  // An image fills the unit square, so the matrix 100 0 0 50 10 20 places it from 10 20 to 110 70.
  // The order of the three drawings here gives them their numbers 1, 2 and 3 in the tools.
  b.add_page(
      "q 100 0 0 50 10 20 cm /Im1 Do Q q 10 0 0 10 50 40 cm /Fm1 Do Q q 20 0 0 20 300 300 cm /Im1 Do Q");
  b.add_page("");
  b.add_page("q 100 0 0 50 10 20 cm /Im1 Do Q", 612, 792, "/Rotate 90");
  return b.build();
}

class ImageTools : public quarn_automation_test::ToolFixture {
 protected:
  // The root is a subfolder, which leaves room beside it for files that the tools must not reach.
  // It is stored in canonical form, with links resolved, and the tests compare the returned paths
  // against that form.
  void SetUp() override {
    fs::create_directories(dir / "root");
    write(dir / "root" / "in.pdf", pictures());
    a.root = fs::canonical(dir / "root");
  }
  // Opens a file of the root folder as document 1.
  void open(const std::string& path = "in.pdf") { ASSERT_EQ(value("doc_open", {{"path", path}})["doc"], 1); }
  // Opens a copy of a file of the shared collection.
  void open_copy(const fs::path& path) {
    // The copy brings the sample under the root, where the tools are allowed to open it, and keeps
    // edits away from the shared file.
    fs::copy_file(path, dir / "root" / "sample.pdf");
    open("sample.pdf");
  }
  // Looks the document up in the session on each call. It stays with document 1 even when a test
  // opens a second file.
  const quarn_engine::document::Document& doc() { return *a.session.get(a.session.documents.front().id()); }
  // The document as its last edit wrote it.
  quarn_cos::document::Document written() {
    // Parses the current bytes again, so a check made through it sees what an edit wrote out and
    // not just the state in memory. An unreadable result makes value() fail.
    return quarn_cos::document::Document::open(doc().current_bytes()).value();
  }
  std::size_t undo_steps() { return doc().undo_steps(); }
  // Page and image numbers are counted from 1 by the tools, in their arguments and their answers.
  Json images(int page = 1) { return value("page_images", {{"doc", 1}, {"page", page}})["images"]; }
  // Asks the engine directly, which counts from 0: matrix(0, 2) is image 3 of page 1. The matrix
  // is in page space, unlike the rectangles the tools report.
  quarn_content::Matrix matrix(std::size_t page, std::size_t image) {
    return doc().page_images(page).value().at(image).matrix;
  }
};

}  // namespace

TEST_F(ImageTools, ListsAndHitsImagesInDrawingOrder) {
  open();
  Json listed = value("page_images", {{"doc", 1}, {"page", 1}});
  EXPECT_EQ(listed["count"], 3);
  EXPECT_EQ(listed["page"], 1);
  // Rectangles in the answers count y downwards from the top of the page. The image spans 20 to 70
  // from the bottom of a page 792 high, which gives 722 to 772.
  EXPECT_EQ(listed["images"][0],
            Json::parse(R"({"has_editor_crop":false,"image":1,"kind":"image","name":"Im1",
      "pixels":[2,3],"rect":[10,722,110,772],"visible_rect":[10,722,110,772]})"));
  EXPECT_EQ(listed["images"][1]["kind"], "form");
  // A form has no pixels of its own, so its size is given as zero by zero and not left out.
  EXPECT_EQ(listed["images"][1]["pixels"], Json::parse("[0,0]"));
  EXPECT_EQ(listed["images"][2]["image"], 3);
  EXPECT_EQ(value("page_images", {{"doc", 1}, {"page", 2}}),
            Json::parse(R"({"count":0,"images":[],"page":2})"));

  // Where image and form overlap both are hit, in ascending order.
  auto hit = [&](Json point, int page = 1) {
    return value("image_hit", {{"doc", 1}, {"page", page}, {"point", point}})["images"];
  };
  // The point (60, 740) lies 52 above the bottom edge, within both the image (20 to 70) and the
  // form (40 to 140). At (20, 760) the form is missed because it starts at x 50.
  EXPECT_EQ(hit({60, 740}), Json::parse("[1,2]"));
  EXPECT_EQ(hit({20, 760}), Json::parse("[1]"));
  // A coordinate of 1e9 is still accepted and simply hits nothing; 1000000001, in the list below,
  // is past the limit and refused.
  EXPECT_EQ(hit({1e9, -1e9}), Json::array());
  EXPECT_EQ(hit({60, 740}, 2), Json::array());
  const std::pair<Json, const char*> bad_points[] = {
      {Json{1, 2, 3}, "point must contain two finite coordinates"}, {Json{"1", 2}, "point must contain two finite coordinates"},
      {Json{1000000001, 0}, "point must contain two finite coordinates"}, {Json{1}, "point must contain two finite coordinates"},
      {Json("1,2"), "point must contain two finite coordinates"}};
  for (const auto& [bad, message] : bad_points)
    EXPECT_EQ(refused("image_hit", {{"doc", 1}, {"page", 1}, {"point", bad}}), message)
        << bad.dump();
}

TEST_F(ImageTools, EditsAreOneUndoStepEach) {
  open();
  struct Case {
    Json args;
    const char* label;
  };
  // The cases run in this order on one document and build on each other: remove_crop needs the
  // crop made just before it. send_backward takes image 3 because image 1 has no other image drawn
  // beneath it.
  const Case cases[] = {
      {{{"action", "move"}, {"rect", {10, 20, 400, 500}}}, "Move image"},
      {{{"action", "crop"}, {"rect", {20, 30, 100, 100}}}, "Crop image"},
      {{{"action", "remove_crop"}}, "Remove crop"},
      {{{"action", "rotate"}}, "Rotate image"},
      {{{"action", "rotate_by"}, {"degrees", 30}}, "Rotate image"},
      {{{"action", "flip_vertical"}}, "Flip image"},
      {{{"action", "transform"}, {"matrix", {1, 0, 0, 1, 10, 5}}}, "Transform image"},
      {{{"action", "bring_to_front"}}, "Bring to front"},
      {{{"action", "send_backward"}, {"image", 3}}, "Send backward"},
      {{{"action", "delete"}, {"image", 2}}, "Delete image"},
  };
  std::size_t steps = 0;
  for (const auto& c : cases) {
    Json args = {{"doc", 1}, {"page", 1}, {"image", 1}};
    // Keys of the case replace the defaults, which is how two of the cases reach an image other
    // than the first.
    args.update(c.args);
    SCOPED_TRACE(args.dump());
    Json out = value("image_edit", args);
    EXPECT_EQ(out["undo"], c.label);
    EXPECT_EQ(out["dirty"], true);
    EXPECT_EQ(undo_steps(), ++steps);
    // Undo and redo must both succeed and leave the number of steps as it was. If they did not,
    // the count checked at the next case would be off.
    ASSERT_TRUE(a.session.undo(doc().id()));
    --steps;
    ASSERT_TRUE(a.session.redo(doc().id()));
    ++steps;
  }
}

TEST_F(ImageTools, EditsWorkInViewCoordinates) {
  open();
  // Corners in either order give the same placement; the pixels stay.
  value("image_edit",
        {{"doc", 1}, {"page", 1}, {"image", 1}, {"action", "move"}, {"rect", {200, 400, 100, 300}}});
  // The first corner given was the lower right one, and the result is still ordered as left, top,
  // right, bottom.
  EXPECT_EQ(images()[0]["rect"], Json::parse("[100,300,200,400]"));
  EXPECT_EQ(images()[0]["pixels"], Json::parse("[2,3]"));

  // The shift is in view coordinates, where y grows downwards, so -5 moves the image up: its top
  // goes from 300 to 295.
  value("image_edit",
        {{"doc", 1}, {"page", 1}, {"image", 1}, {"action", "transform"}, {"matrix", {1, 0, 0, 1, 10, -5}}});
  EXPECT_EQ(images()[0]["rect"], Json::parse("[110,295,210,395]"));

  value("image_edit",
        {{"doc", 1}, {"page", 1}, {"image", 1}, {"action", "crop"}, {"rect", {120, 300, 150, 350}}});
  Json cropped = images()[0];
  EXPECT_EQ(cropped["has_editor_crop"], true);
  // A crop hides part of the image without moving it, so rect keeps the full placement and only
  // visible_rect shrinks to the part kept.
  EXPECT_EQ(cropped["rect"], Json::parse("[110,295,210,395]"));
  EXPECT_EQ(cropped["visible_rect"], Json::parse("[120,300,150,350]"));
  value("image_edit", {{"doc", 1}, {"page", 1}, {"image", 1}, {"action", "remove_crop"}});
  EXPECT_EQ(images()[0]["has_editor_crop"], false);
  EXPECT_EQ(images()[0]["visible_rect"], cropped["rect"]);

  // Quarter turns count modulo 4, a negative count turning the other way.
  auto turned = [&](Json quarters) {
    Json args = {{"doc", 1}, {"page", 1}, {"image", 3}, {"action", "rotate"}};
    if (!quarters.is_null()) args["quarters"] = quarters;
    value("image_edit", args);
    auto m = matrix(0, 2);
    EXPECT_TRUE(a.session.undo(doc().id()));
    return std::array<double, 6>{m.a, m.b, m.c, m.d, m.e, m.f};
  };
  // Without a count one quarter turn is made, the same as 5, since 5 modulo 4 is 1. By the same
  // rule -1 equals 3.
  EXPECT_EQ(turned(nullptr), turned(5));
  EXPECT_EQ(turned(-1), turned(3));
  // Without this check the two comparisons above would also pass if rotating did nothing at all.
  EXPECT_NE(turned(1), turned(3));

  // On a page shown turned a quarter, left-right on screen is the page's
  // own vertical axis.
  auto flipped = [&](const char* action) {
    value("image_edit", {{"doc", 1}, {"page", 3}, {"image", 1}, {"action", action}});
    auto m = matrix(2, 0);
    EXPECT_TRUE(a.session.undo(doc().id()));
    return m;
  };
  // The image starts upright with a = 100 and d = 50. A left-right flip on screen has to negate d,
  // the page's vertical scale, and leave the sign of a alone.
  auto horizontal = flipped("flip_horizontal");
  EXPECT_GT(horizontal.a, 0);
  EXPECT_LT(horizontal.d, 0);
  auto vertical = flipped("flip_vertical");
  EXPECT_LT(vertical.a, 0);
  EXPECT_GT(vertical.d, 0);
}

TEST_F(ImageTools, RefusalsLeaveTheDocumentAlone) {
  open();
  // Expects a refusal and returns its text; image 1 of page 1 is the target unless a case names
  // another.
  auto edit = [&](Json extra, int image = 1, int page = 1) {
    Json args = {{"doc", 1}, {"page", page}, {"image", image}};
    args.update(extra);
    return refused("image_edit", args);
  };
  // A null message marks the case whose text includes a path of the test machine; for that one
  // only the fixed part of the sentence is looked for.
  const std::pair<Json, const char*> cases[] = {
      {{{"action", "spin"}}, "unknown action \"spin\""},
      {{{"action", 5}}, "action must be a string"},
      {{{"action", "move"}}, "move needs rect: 4 numbers"},
      {{{"action", "move"}, {"rect", {1, 2, 3}}}, "move needs rect: 4 numbers"},
      {{{"action", "crop"}, {"rect", "1 2 3 4"}}, "crop needs rect: 4 numbers, the part to keep"},
      {{{"action", "rotate"}, {"quarters", 1.5}}, "quarters must be an integer"},
      {{{"action", "rotate_by"}}, "rotate_by needs degrees: a number (clockwise)"},
      {{{"action", "rotate_by"}, {"degrees", "90"}}, "rotate_by needs degrees: a number (clockwise)"},
      {{{"action", "transform"}, {"matrix", {1, 0, 0, 1, 0, "0"}}},
       "transform needs matrix: 6 numbers [a, b, c, d, e, f]"},
      {{{"action", "transform"}, {"matrix", {0, 0, 0, 0, 0, 0}}},
       "transform needs a finite matrix that keeps an area (a·d − b·c must not be 0)"},
      {{{"action", "replace"}}, "missing argument path"},
      {{{"action", "replace"}, {"path", "../in.pdf"}}, nullptr},
  };
  for (const auto& [extra, message] : cases) {
    std::string got = edit(extra);
    if (message)
      EXPECT_EQ(got, message) << extra.dump();
    else
      EXPECT_NE(got.find("is outside the allowed directory"), std::string::npos) << got;
  }
  EXPECT_EQ(edit({{"action", "delete"}}, 4), "image 4 is out of range: page 1 has 3 images");
  // Zero gets the same answer as a number past the end, so it neither wraps round nor stands for
  // the first image.
  EXPECT_EQ(edit({{"action", "delete"}}, 0), "image 0 is out of range: page 1 has 3 images");
  EXPECT_EQ(edit({{"action", "delete"}}, 1, 2), "image 1 is out of range: page 2 has 0 images");
  // Grouped artwork moves as a whole but is not a bitmap.
  write(dir / "root" / "pic.bin", {1, 2, 3});
  // The three bytes are no picture, yet the refusal speaks of the form: the kind of the target is
  // what gets reported, not the contents of the file.
  EXPECT_EQ(edit({{"action", "replace"}, {"path", "pic.bin"}}, 2),
            "grouped Form artwork cannot be replaced with a bitmap");
  EXPECT_EQ(refused("image_save", {{"doc", 1}, {"page", 1}, {"image", 2}, {"path", "form"}}),
            "grouped Form artwork is not a bitmap; Save Image As is only available for raster images");
  // After all the refused calls there must be no undo step and no sign of a change.
  EXPECT_EQ(doc().undo_steps(), 0u);
  EXPECT_EQ(doc().is_modified(), false);
  // The completed name is tested, because a save to form would have ended up as form.png.
  EXPECT_FALSE(fs::exists(dir / "root" / "form.png"));
}

TEST_F(ImageTools, SaveAddsTheExtensionInsideTheRoot) {
  open();
  // Returns the raw outcome so that the same helper serves the saves that succeed and those that
  // are refused.
  auto save = [&](const std::string& path) {
    return a.call("image_save", {{"doc", 1}, {"page", 1}, {"image", 1}, {"path", path}});
  };
  auto out = save("saved");
  ASSERT_TRUE(out) << out.error().message();
  Json saved = *out->front().as_json();
  EXPECT_EQ(saved["format"], "png");
  // The answer gives the path with the extension already added, so the caller can find the file
  // without completing the name itself.
  EXPECT_EQ(saved["path"], (a.root.value() / "saved.png").string());
  ASSERT_TRUE(fs::exists(dir / "root" / "saved.png"));
  EXPECT_EQ(saved["bytes"], fs::file_size(dir / "root" / "saved.png"));
  // The PNG signature has the letter P as its second byte.
  EXPECT_EQ(quarn_testkit::read_file(dir / "root" / "saved.png")[1], 'P');
  EXPECT_FALSE(fs::exists(dir / "root" / "saved"));

  // A name that already has an extension is kept, even one that does not match the format.
  ASSERT_TRUE(save("as.given"));
  EXPECT_TRUE(fs::exists(dir / "root" / "as.given"));

  // These two folders stand in the way at different moments: folder is refused under the name as
  // given, while taken is free until .png is added to it.
  fs::create_directories(dir / "root" / "folder");
  fs::create_directories(dir / "root" / "taken.png");
  EXPECT_EQ(save("folder").error().message(),
            (a.root.value() / "folder").string() + ": is a folder, not a file");
  EXPECT_EQ(save("taken").error().message(),
            (a.root.value() / "taken.png").string() + ": is a folder, not a file");

  // The name the file gets is the name that is confined: a link that
  // points out of the root under the completed name is refused.
  fs::create_symlink(dir / "outside.png", dir / "root" / "link.png");
  EXPECT_NE(save("link").error().message().find("is outside the allowed directory"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "outside.png"));
  EXPECT_NE(save("../escape").error().message().find("is outside the allowed directory"), std::string::npos);
}

TEST(ViewGeometry, MatricesCarryOverToUserSpace) {
  quarn_render::inspect::model::PageInfo page;
  // On an unturned page the view differs from page space only in the direction of y, so a
  // transform that changes nothing must remain one.
  page.bbox = {0, 0, 612, 792};
  page.size = {612, 792};
  auto identity = quarn_automation::dispatch::view_transform_to_user(page, {1, 0, 0, 1, 0, 0});
  ASSERT_TRUE(identity);
  const std::array<double, 6> one{1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR((*identity)[i], one[i], 1e-9) << i;

  // Shown turned a quarter, rightwards on screen is upwards on the page.
  page.rotation = 90;
  // The size is that of the page as shown, so width and height trade places with the rotation
  // while bbox stays in page space.
  page.size = {792, 612};
  auto right = quarn_automation::dispatch::view_transform_to_user(page, {1, 0, 0, 1, 10, 0});
  ASSERT_TRUE(right);
  // A shift of 10 to the right in the view becomes a shift of 10 along the page's y axis, so the
  // 10 moves from the fifth number to the sixth.
  const std::array<double, 6> up{1, 0, 0, 1, 0, 10};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR((*right)[i], up[i], 1e-6) << i;

  // The product of the two scales is about 1, so the matrix does keep an area and is refused for
  // distance alone. 1e306 times a length of 792 is beyond the largest double, about 1.8e308.
  EXPECT_EQ(quarn_automation::dispatch::view_transform_to_user(page, {1e306, 0, 0, 1e-306, 0, 0}).error(),
            "the transform moves the image too far");
  // A width of zero leaves nothing to map the view onto, so even the identity is refused.
  page.bbox = {0, 0, 0, 792};
  EXPECT_EQ(quarn_automation::dispatch::view_transform_to_user(page, {1, 0, 0, 1, 0, 0}).error(),
            "the page has no area to transform in");
}

namespace {

// Returns null when the collection has no file of that name, and the tests below then skip
// themselves instead of failing.
const quarn_testkit::CorpusFile* corpus_file(std::string_view name) {
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name == name) return &f;
  return nullptr;
}

// The subtypes of the first page's annotations, as one text.
std::string annotation_subtypes(const quarn_cos::document::Document& doc) {
  auto pages = quarn_model::pages(doc);
  const auto* annots = pages.at(0).dict.get("Annots");
  // A page without annotations gives an empty text, so a search for Widget in it finds nothing.
  if (!annots) return "";
  // The array and its entries may each be an indirect reference, so both are resolved before use.
  auto list = doc.resolve(*annots);
  std::string out;
  for (const auto& entry : *list->as_array()) {
    auto annot = doc.resolve(entry);
    const auto* d = annot->as_dict();
    // An entry that is no dictionary or has no subtype still adds a question mark, so the text
    // also changes when the number of annotations does.
    out += (out.empty() ? "" : " ") + std::string(d ? d->name("Subtype").value_or("?") : "?");
  }
  return out;
}

}  // namespace

TEST_F(ImageTools, JpegPictureIsNeverResampled) {
  const auto* file = corpus_file("003-pdflatex-image/pdflatex-image.pdf");
  if (!file) GTEST_SKIP() << "the sample files are not present";
  open_copy(file->path);
  Json before = images()[0];
  ASSERT_EQ(before["kind"], "image");
  // The name is given without an extension and the file becomes first.jpg: the image's own format
  // decides, where the built image above was saved as PNG.
  Json saved = value("image_save", {{"doc", 1}, {"page", 1}, {"image", 1}, {"path", "first"}});
  EXPECT_EQ(saved["format"], "jpg");
  const auto original = quarn_testkit::read_file(dir / "root" / "first.jpg");
  // FF D8 are the two bytes that open a JPEG file.
  EXPECT_EQ(original.at(0), 0xFF);
  EXPECT_EQ(original.at(1), 0xD8);

  // Resizing changes the placement only: the picture's data is the same.
  const auto& r = before["rect"];
  const double left = r[0], top = r[1];
  Json moved = value("image_edit", {{"doc", 1},
                                    {"page", 1},
                                    {"image", 1},
                                    {"action", "move"},
                                    {"rect", {left, top, left + 50, top + 40}}});
  EXPECT_EQ(moved["undo"], "Move image");
  Json after = images()[0];
  EXPECT_EQ(after["rect"], Json::array({left, top, left + 50, top + 40}));
  EXPECT_EQ(after["pixels"], before["pixels"]);
  EXPECT_EQ(after["name"], before["name"]);
  value("image_save", {{"doc", 1}, {"page", 1}, {"image", 1}, {"path", "moved.jpg"}});
  // Comparing whole files shows that the JPEG data came through the move untouched; decoding and
  // encoding it again would be expected to change bytes.
  EXPECT_EQ(quarn_testkit::read_file(dir / "root" / "moved.jpg"), original);

  value("image_edit", {{"doc", 1},
                       {"page", 1},
                       {"image", 1},
                       {"action", "crop"},
                       {"rect", {left + 10, top + 10, left + 30, top + 30}}});
  EXPECT_EQ(images()[0]["visible_rect"], Json::array({left + 10, top + 10, left + 30, top + 30}));
  value("image_edit", {{"doc", 1}, {"page", 1}, {"image", 1}, {"action", "remove_crop"}});
  EXPECT_EQ(images()[0]["visible_rect"], after["rect"]);

  // A picture of the built fixture takes its place, where it was.
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  // Document 2 serves only as a source: its first image is saved as small.png, two by three
  // pixels, and then put into document 1.
  ASSERT_TRUE(a.call("image_save", {{"doc", 2}, {"page", 1}, {"image", 1}, {"path", "small.png"}}));
  Json replaced = value(
      "image_edit", {{"doc", 1}, {"page", 1}, {"image", 1}, {"action", "replace"}, {"path", "small.png"}});
  EXPECT_EQ(replaced["undo"], "Replace image");
  EXPECT_EQ(images()[0]["pixels"], Json::parse("[2,3]"));
  EXPECT_EQ(images()[0]["rect"], after["rect"]);
  // The four steps are move, crop, remove crop and replace. Saving an image adds none.
  EXPECT_EQ(undo_steps(), 4u);
}

TEST_F(ImageTools, FlattenBakesFieldsIntoThePage) {
  const auto* file = corpus_file("012-libreoffice-form/libreoffice-form.pdf");
  if (!file) GTEST_SKIP() << "the sample files are not present";
  open_copy(file->path);
  // Taken before any edit, this text is what the flattened and the undone document are compared
  // with.
  const std::string before = annotation_subtypes(written());
  ASSERT_NE(before.find("Widget"), std::string::npos) << before;

  EXPECT_EQ(refused("doc_flatten", {{"doc", 1}, {"comments", false}, {"fields", false}}), "nothing to flatten");
  EXPECT_EQ(refused("doc_flatten", {{"doc", 1}, {"comments", "yes"}}), "comments must be true or false");
  EXPECT_EQ(undo_steps(), 0u);

  // With fields switched off the form widgets must survive. The call still counts as an edit,
  // which is why two steps are expected further down.
  EXPECT_EQ(value("doc_flatten", {{"doc", 1}, {"fields", false}})["undo"], "Flatten comments");
  EXPECT_EQ(annotation_subtypes(written()), before);
  // With neither switch given, both comments and fields are flattened, and the label becomes the
  // short one.
  Json out = value("doc_flatten", {{"doc", 1}});
  EXPECT_EQ(out["undo"], "Flatten");
  EXPECT_EQ(out["dirty"], true);
  EXPECT_EQ(undo_steps(), 2u);
  EXPECT_EQ(annotation_subtypes(written()).find("Widget"), std::string::npos);
  // One undo takes back only the second flattening, and that is enough to bring the widgets back.
  ASSERT_TRUE(a.session.undo(doc().id()));
  EXPECT_EQ(annotation_subtypes(written()), before);
}

// A dynamic XFA form opens laid out; the tool leaves the form its pages
// show, and a document without XFA is refused with the engine's sentence.
TEST_F(ImageTools, XfaToStaticLeavesTheLaidOutForm) {
  namespace txfa = quarn_testkit::xfa;
  txfa::Form form;
  // The template describes one field called Name and the datasets packet supplies its value; the
  // two are matched through the names form1 and Name.
  form.packets = {{"template", txfa::template_packet(R"(<subform name="form1"><field name="Name" w="50mm" h="8mm"/></subform>)")},
                  {"datasets", txfa::datasets_packet("<form1><Name>Ann</Name></form1>")}};
  form.needs_rendering = true;
  write(dir / "root" / "form.pdf", txfa::build(form));
  open("form.pdf");
  // The report is there straight after opening, before a tool has touched the form.
  ASSERT_TRUE(doc().xfa_report().has_value());
  Json out = value("xfa_to_static", {{"doc", 1}});
  EXPECT_EQ(out["undo"], "Convert to a static form");
  // Checked on the bytes written by the edit: no XFA may be left in them, while the widgets must
  // still be there.
  EXPECT_FALSE(quarn_xfa::pdf::strip::xfa_shape(written()));
  EXPECT_EQ(annotation_subtypes(written()).find("Widget") != std::string::npos, true);
  // The second call is refused because the first has already turned the document into an ordinary
  // form.
  EXPECT_EQ(refused("xfa_to_static", {{"doc", 1}}), "this document is not an XFA form");
}

TEST_F(ImageTools, FontFilesComeFromTheFoldersAllowed) {
  const fs::path noto = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
  if (!fs::exists(noto)) GTEST_SKIP() << "the Noto faces are not installed";
  fs::create_directories(dir / "root" / "fonts");
  // The font is copied below the root because folders outside it are refused.
  fs::copy_file(noto, dir / "root" / "fonts" / "face.ttf");

  // A relative folder is taken from the root, and the paths in the answer are absolute.
  Json found = value("text_font_files", {{"directories", {"fonts"}}});
  ASSERT_EQ(found["fonts"].size(), 1u);
  EXPECT_EQ(found["fonts"][0]["family"], "Noto Sans");
  EXPECT_EQ(found["fonts"][0]["path"], (a.root.value() / "fonts" / "face.ttf").string());
  // Without folders, the root folder is the one searched.
  EXPECT_EQ(value("text_font_files", Json::object())["fonts"], found["fonts"]);
  // An empty list is not the same as none: it names no folder to search, so nothing is found.
  EXPECT_EQ(value("text_font_files", {{"directories", Json::array()}}), Json::parse(R"({"fonts":[]})"));

  // The limit counts entries, so the same folder named 17 times is already too many.
  EXPECT_EQ(refused("text_font_files", {{"directories", Json(std::vector<std::string>(17, "fonts"))}}),
            "directories must be at most 16 paths");
  EXPECT_EQ(refused("text_font_files", {{"directories", "fonts"}}), "directories must be at most 16 paths");
  EXPECT_EQ(refused("text_font_files", {{"directories", {42}}}), "directory must be a path");
  // One folder outside the root refuses the whole call, even though the other one is allowed.
  EXPECT_NE(
      refused("text_font_files", {{"directories", {"fonts", ".."}}}).find("is outside the allowed directory"),
      std::string::npos);

  // A fresh object without the fixture's root, so that its access comes only from the roots given
  // below.
  Automation confined;
  // The first argument is the folder for reading and the second the one for writing. Permission to
  // write does not include reading, so the font search must fail.
  auto write_only = quarn_automation::file_access::AutomationRoots::make(std::nullopt, dir / "root");
  ASSERT_TRUE(write_only) << write_only.error();
  confined.with_automation_roots(*write_only);
  // From here on this result hides the fixture's helper of the same name.
  auto refused = confined.call("text_font_files", Json::object());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "automation filesystem access is not granted: read authority is absent: installed fonts");
  auto readable = quarn_automation::file_access::AutomationRoots::make(dir / "root" / "fonts", std::nullopt);
  ASSERT_TRUE(readable) << readable.error();
  // The new roots take the place of the earlier ones, and the same object can now search the
  // folder it may read.
  confined.with_automation_roots(*readable);
  auto listed = confined.call("text_font_files", Json::object());
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_EQ((*listed->front().as_json())["fonts"].size(), 1u);
}

}  // namespace QUARN_TEST_FILE
