// Button pictures and the XFA form kinds through the session: a picture
// becomes the icon of a push button or image field, drawn scaled to fit and
// centred, as one undo step; what can't be done is refused with the
// document untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.hpp"
#include "quarn_create/extract.hpp"
#include "quarn_create/images.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_engine/testing.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;
using quarn_forms::author::NewField;
using session::Session;

namespace {

// A picture of one colour, width × height pixels.
SharedBytes png(std::uint32_t width, std::uint32_t height) {
  // All samples start at 0 and every third one is then set to 255, which makes the picture pure
  // red. A 4 × 2 picture has 24 samples, 8 of them set.
  std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3, 0);
  for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 255;
  return shared(quarn_create::extract::png(width, height, rgb, std::nullopt).value());
}

// Gives a reference to the session's live document, not a copy. look_of copies what it finds into
// a Look, so a look taken before an edit can be compared with one taken after it.
const Document& working(const Session& s, doc_state::DocId id) { return TestHook::editor(*s.get(id))->doc; }

std::string text(const Stream& stream) {
  // Undoes the stream's filters first, so the tests compare drawing operators whether or not the
  // stream is compressed.
  auto bytes = stream.decoded().value();
  return std::string(bytes.begin(), bytes.end());
}

// The look of a field's first widget: its icon's content, the image the
// icon draws, and the normal appearance.
struct Look {
  // Set as soon as the widget names an icon, even if that icon turns out not to be a stream. The
  // other members stay empty for whatever could not be reached.
  bool has_icon = false;
  std::string icon;
  std::optional<std::int64_t> image_width, image_height;
  std::string normal;
};

// Follows the field name to its first widget, then to the appearance (AP, N) and the icon (MK, I),
// and from the icon through Resources and XObject to the image. Each entry may be a reference to
// another object, hence the resolve at every step. The walk stops at the first missing link and
// returns what it has so far.
Look look_of(const Document& doc, std::string_view name) {
  Look out;
  auto fields = quarn_forms::read::enumerate(doc).value().fields;
  const quarn_forms::Field* field = nullptr;
  for (const auto& f : fields)
    if (f.name == name) field = &f;
  if (!field || field->widgets.empty()) return out;
  auto widget = doc.get(field->widgets.front().object);
  const Dict* dict = widget->dict_or_stream_dict();
  if (!dict) return out;
  // The appearance is read before the icon because a button without an icon returns early below,
  // and the undo check still needs its appearance.
  if (const Object* ap = dict->get("AP")) {
    auto aps = doc.resolve(*ap);
    // N can also be a dictionary of appearances by state; such a field leaves `normal` empty.
    if (const Object* n = aps->as_dict() ? aps->as_dict()->get("N") : nullptr) {
      auto normal = doc.resolve(*n);
      if (normal->as_stream()) out.normal = text(*normal->as_stream());
    }
  }
  const Object* mk = dict->get("MK");
  auto mk_dict = mk ? doc.resolve(*mk) : nullptr;
  const Object* icon_entry = mk_dict && mk_dict->as_dict() ? mk_dict->as_dict()->get("I") : nullptr;
  if (!icon_entry) return out;
  out.has_icon = true;
  auto icon = doc.resolve(*icon_entry);
  if (!icon->as_stream()) return out;
  out.icon = text(*icon->as_stream());
  const Object* resources = icon->as_stream()->dict.get("Resources");
  auto xobjects = resources ? doc.resolve(*resources) : nullptr;
  const Object* list = xobjects && xobjects->as_dict() ? xobjects->as_dict()->get("XObject") : nullptr;
  auto images = list ? doc.resolve(*list) : nullptr;
  // Im0 is the name that the icon's own content draws, as the expected "/Im0 Do" shows.
  const Object* image_entry = images && images->as_dict() ? images->as_dict()->get("Im0") : nullptr;
  if (!image_entry) return out;
  auto image = doc.resolve(*image_entry);
  if (const Stream* s = image->as_stream(); s && s->dict.name("Subtype") == "Image") {
    out.image_width = s->dict.integer("Width");
    out.image_height = s->dict.integer("Height");
  }
  return out;
}

// One page with a push button "logo" 200 × 20 points, in a form with the
// given extra entries.
SharedBytes button_form(const std::string& form_entries = {}) {
  quarn_testkit::FormBuilder form;
  // The flag 65536 (bit 17) makes a Btn field a push button rather than a checkbox. The text field
  // below is there for the refusal of a field that can't hold a picture.
  form.raw("/T (logo) /FT /Btn /Ff 65536 /Rect [72 300 272 320]");
  form.raw("/T (note) /FT /Tx /Rect [72 400 272 420]");
  return shared(form.bytes(form_entries));
}

// A 4 × 2 picture in a 200 × 20 box, with a point of margin all round:
// scaled by 9 (18 / 2) and centred across the width.
constexpr std::string_view kPlaced = "q 9.000000 0 0 9.000000 82.000 1.000 cm /Icon Do Q";

TEST(ButtonImage, AnImageFieldAndAPlainButtonShowThePictureFittedAndCentred) {
  struct Case {
    std::string label;
    SharedBytes file;
    std::optional<NewField> added;
    std::string name;
  };
  // The first case starts without a form and adds an image field, which is then found under the
  // name Image1. The second uses a button already in the file. Both boxes are 200 × 20, so one
  // expected placement serves both.
  const std::vector<Case> cases{
      {"image field", simple_pdf(), NewField{NewField::Image{}}, "Image1"},
      {"push button", button_form(), std::nullopt, "logo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    auto id = s.open("a.pdf", std::nullopt, c.file).value();
    if (c.added) {
      ASSERT_TRUE(s.apply(id, edit::AddField{std::nullopt, *c.added, 0, {72, 300, 272, 320}}));
    }
    // Taken after the field was added, so the single undo below must go back to the empty field
    // and not to the opened file.
    const auto before = s.get(id)->current_bytes();
    const Look old_look = look_of(working(s, id), c.name);
    EXPECT_FALSE(old_look.has_icon);

    auto r = s.apply(id, edit::SetButtonImage{c.name, png(4, 2)});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*s.get(id)->undo_label(), "Set the image of " + c.name);

    // The icon survives a save and a reopen.
    auto saved = s.save_full_bytes(id).value();
    auto reopened = s.open("b.pdf", std::nullopt, saved).value();
    const Look look = look_of(working(s, reopened), c.name);
    ASSERT_TRUE(look.has_icon);
    // The icon itself is drawn at one unit per pixel, 4 × 2. Fitting it to the button is left to
    // the normal appearance.
    EXPECT_EQ(look.icon, "q 4 0 0 2 0 0 cm /Im0 Do Q");
    EXPECT_EQ(look.image_width, 4);
    EXPECT_EQ(look.image_height, 2);
    // Inside the margin the box is 198 × 18. The width would allow a scale of 49.5 and the height
    // 9, so the smaller one wins. The picture becomes 36 wide, which leaves (200 - 36) / 2 = 82 on
    // the left and the margin of 1 below.
    EXPECT_NE(look.normal.find(kPlaced), std::string::npos) << look.normal;

    ASSERT_TRUE(s.undo(id));
    EXPECT_EQ(*s.get(id)->current_bytes(), *before);
    const Look undone = look_of(working(s, id), c.name);
    EXPECT_FALSE(undone.has_icon);
    // Removing the icon entry is not enough; the drawn appearance has to return to what it was as
    // well.
    EXPECT_EQ(undone.normal, old_look.normal);
  }
}

// Each refusal leaves the document as it was and no undo step.
TEST(ButtonImage, RefusalsChangeNothing) {
  auto garbage = shared({'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  // The picture's own error, word for word.
  auto scratch = Document::new_empty();
  // Asks the picture reader directly, with the same name and bytes as the case below, so the test
  // expects whatever it says and doesn't repeat the wording. The scratch document is there just to
  // make the call.
  const std::string unreadable =
      quarn_create::image_xobject(scratch, "logo", std::span<const std::uint8_t>(*garbage)).error().message();
  struct Case {
    std::string label;
    SharedBytes file;
    edit::SetButtonImage edit;
    std::string message;
  };
  // An empty message leaves the wording open, but the loop still requires the error to say
  // something.
  const std::vector<Case> cases{
      {"unreadable picture", button_form(), {"logo", garbage}, unreadable},
      {"no picture", button_form(), {"logo", nullptr}, ""},
      {"missing field", button_form(), {"Nope", png(4, 2)}, "there is no field named \"Nope\""},
      {"text field", button_form(), {"note", png(4, 2)}, "note is not a button or image field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    auto id = s.open("a.pdf", std::nullopt, c.file).value();
    const auto before = s.get(id)->current_bytes();
    auto r = s.apply(id, c.edit);
    ASSERT_FALSE(r);
    if (!c.message.empty()) {
      EXPECT_EQ(r.error().message(), c.message);
    }
    EXPECT_FALSE(r.error().message().empty());
    EXPECT_EQ(*s.get(id)->current_bytes(), *before);
    EXPECT_EQ(s.get(id)->undo_steps(), 0u);
    // Looks at "logo" in every case, so a picture meant for "note" or "Nope" must not end up on
    // the button either.
    EXPECT_FALSE(look_of(working(s, id), "logo").has_icon);
  }
}

TEST(XfaFormKinds, AreRefusedByWhatTheDocumentIs) {
  struct Case {
    std::string label;
    std::string form_entries;
    edit::Edit edit;
    std::string message;
  };
  // The form entries decide which kind of document each edit meets. An XFA entry alone doesn't
  // make a script runnable: both script cases get the same message. MakeStaticForm tells a plain
  // form from a dynamic one that was not laid out, here marked by NeedsRendering.
  const std::vector<Case> cases{
      {"script, no XFA", "", edit::RunFormScript{"form1.page1.go", "click"},
       "this is not a laid-out XFA form, or JavaScript is off"},
      {"script, XFA", "/XFA []", edit::RunFormScript{"form1.page1.go", "click"},
       "this is not a laid-out XFA form, or JavaScript is off"},
      {"static, no XFA", "", edit::MakeStaticForm{}, "this document is not an XFA form"},
      {"static, dynamic", "/XFA [] /NeedsRendering true", edit::MakeStaticForm{},
       "this dynamic XFA form was not laid out, so there is no static form to keep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    auto id = s.open("a.pdf", std::nullopt, button_form(c.form_entries)).value();
    const auto before = s.get(id)->current_bytes();
    auto r = s.apply(id, c.edit);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(*s.get(id)->current_bytes(), *before);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
