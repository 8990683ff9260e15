/*
 * Checks that the form_set_image tool puts a picture into an image field, or refuses and leaves
 * the document as it was. The fixture writes small pictures and a blank PDF, opens the PDF as
 * document 1 and adds one image field and one text field. The tests call the tool by name, save to
 * out.pdf, reopen those bytes and follow the widget's icon down to the image stream, so what is
 * compared is the written file and not the session's memory. Undo counts are taken relative to a
 * baseline read after the setup.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quarn_automation/automation.hpp"
#include "quarn_create/images.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using Json = nlohmann::json;

namespace {

// Fills the picture with mid-grey RGB samples, three bytes a pixel, so 4 × 2 takes 24 bytes.
// Widening w to size_t first keeps the product from wrapping in 32 bits.
std::vector<std::uint8_t> png(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> samples(std::size_t{w} * h * 3, 128);
  return quarn_filters::codec::png::encode(w, h, 3, samples).value();
}

// A 24-bit picture of 3 × 1 pixels: one row of 9 bytes padded to 12.
std::vector<std::uint8_t> bmp() {
  std::vector<std::uint8_t> out{'B', 'M'};
  // Appends v low byte first, the order BMP files use: le(24, 2) adds 24, then 0.
  auto le = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // The total length (66) and the pixel offset two lines down (54) follow from the 14-byte file
  // header, the 40-byte info header and the 12-byte row. Another picture size means new values
  // here as well as in the width and height.
  le(14 + 40 + 12, 4);
  le(0, 4);
  le(14 + 40, 4);
  le(40, 4);
  le(3, 4);
  le(1, 4);
  le(1, 2);
  le(24, 2);
  le(0, 4);
  le(12, 4);
  le(2835, 4);
  le(2835, 4);
  le(0, 4);
  le(0, 4);
  for (int i = 0; i < 9; ++i) out.push_back(0xFF);
  le(0, 3);
  return out;
}

// The width and height of the image the field's first widget shows through
// its icon (/MK /I), or nothing without one.
std::optional<std::pair<std::int64_t, std::int64_t>> icon_image(const Document& doc, std::string_view name) {
  // A failed read gives the same empty result as a missing field or a missing icon.
  auto read = quarn_forms::read::enumerate(doc);
  if (!read) return std::nullopt;
  for (const auto& f : read->fields) {
    if (f.name != name || f.widgets.empty()) continue;
    auto widget = doc.get(f.widgets.front().object);
    const Dict* dict = widget->dict_or_stream_dict();
    // Values in a PDF dictionary may be references to other objects, so they are resolved before
    // being read as dictionaries or streams.
    const Object* mk = dict ? dict->get("MK") : nullptr;
    auto mk_dict = mk ? doc.resolve(*mk) : nullptr;
    const Object* icon_entry = mk_dict && mk_dict->as_dict() ? mk_dict->as_dict()->get("I") : nullptr;
    if (!icon_entry) return std::nullopt;
    auto icon = doc.resolve(*icon_entry);
    const Object* resources = icon->as_stream() ? icon->as_stream()->dict.get("Resources") : nullptr;
    auto res = resources ? doc.resolve(*resources) : nullptr;
    const Object* xobjects = res && res->as_dict() ? res->as_dict()->get("XObject") : nullptr;
    auto list = xobjects ? doc.resolve(*xobjects) : nullptr;
    // The lookup depends on the icon naming its picture Im0; under another name the icon counts as
    // having none.
    const Object* image_entry = list && list->as_dict() ? list->as_dict()->get("Im0") : nullptr;
    if (!image_entry) return std::nullopt;
    auto image = doc.resolve(*image_entry);
    if (!image->as_stream()) return std::nullopt;
    const Dict& d = image->as_stream()->dict;
    return std::pair{d.integer("Width").value_or(0), d.integer("Height").value_or(0)};
  }
  return std::nullopt;
}

class FormImageTools : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "folder");
    quarn_testkit::PdfBuilder b;
    b.add_page("");
    write(dir / "blank.pdf", b.build());
    write(dir / "photo.png", png(4, 2));
    write(dir / "strip.bmp", bmp());
    write(dir / "junk.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
    ASSERT_TRUE(a.call("doc_open", {{"path", "blank.pdf"}}));
    // No names are passed, so the tool picks them: the tests rely on Image1 and Text1.
    for (const char* type : {"image", "text"}) {
      auto added = a.call("form_add_field", {{"doc", 1}, {"page", 1}, {"type", type}, {"rect", {72, 72, 272, 92}}});
      ASSERT_TRUE(added) << added.error().message();
    }
  }
  // This one-argument form hides the inherited value(), hence the qualified call.
  Json value(Json args) {
    return ToolFixture::value("form_set_image", args);
  }
  // Uses EXPECT rather than ASSERT because ASSERT returns without a value, which a function
  // returning a Document can't do.
  Document saved() {
    EXPECT_TRUE(a.call("doc_save", {{"doc", 1}, {"path", "out.pdf"}}));
    std::ifstream in(dir / "out.pdf", std::ios::binary);
    return quarn_testkit::open_document(
        std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  std::size_t undo_steps() { return a.session.documents.front().undo_steps(); }
};

TEST_F(FormImageTools, APictureFillsAnImageFieldAndIsOneUndoStep) {
  const std::size_t before = undo_steps();
  auto out = value({{"doc", 1}, {"field", "Image1"}, {"path", "photo.png"}});
  EXPECT_EQ(out["undo"], "Set the image of Image1");
  EXPECT_EQ(undo_steps(), before + 1);
  // The two pictures differ in both dimensions, so a leftover of the first can't pass for the
  // second.
  EXPECT_EQ(icon_image(saved(), "Image1"), (std::pair<std::int64_t, std::int64_t>{4, 2}));

  // Another format replaces it.
  value({{"doc", 1}, {"field", "Image1"}, {"path", "strip.bmp"}});
  EXPECT_EQ(icon_image(saved(), "Image1"), (std::pair<std::int64_t, std::int64_t>{3, 1}));
}

TEST_F(FormImageTools, RefusalsChangeNothing) {
  const std::string root = a.root->string();
  struct Case {
    Json args;
    std::string message;
  };
  // A picture that can't be read is refused by the picture reader's own
  // sentence.
  const std::vector<std::uint8_t> junk{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
  // Asking the picture reader directly keeps the expected sentence in step with its wording. The
  // bytes are those of junk.png, and the scratch document keeps this call away from the open one.
  auto scratch = Document::new_empty();
  const std::string unreadable = quarn_create::image_xobject(scratch, "Image1", junk).error().message();
  const std::vector<Case> cases{
      {{{"doc", 1}, {"path", "photo.png"}}, "form_set_image: missing argument field"},
      {{{"doc", 1}, {"field", "Image1"}}, "form_set_image: missing argument path"},
      {{{"doc", 1}, {"field", "Nope"}, {"path", "photo.png"}}, "there is no field named \"Nope\""},
      {{{"doc", 1}, {"field", "Text1"}, {"path", "photo.png"}}, "Text1 is not a button or image field"},
      {{{"doc", 1}, {"field", "Image1"}, {"path", "gone.png"}},
       "gone.png not found (looked for " + root + "/gone.png, --root " + root + ")"},
      {{{"doc", 1}, {"field", "Image1"}, {"path", "../elsewhere.png"}},
       "../elsewhere.png is outside the allowed directory " + root},
      {{{"doc", 1}, {"field", "Image1"}, {"path", "folder"}}, root + "/folder: not a regular file"},
      {{{"doc", 1}, {"field", "Image1"}, {"path", "junk.png"}}, unreadable},
  };
  const std::size_t before = undo_steps();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto out = a.call("form_set_image", c.args);
    // Must stop the test here, since the next line reads an error that a successful call doesn't
    // have.
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), c.message);
    EXPECT_EQ(undo_steps(), before);
  }
  // Text1 is refused for its type; Image1 must still have no icon after the refused paths and the
  // unreadable picture.
  EXPECT_EQ(icon_image(saved(), "Image1"), std::nullopt);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
