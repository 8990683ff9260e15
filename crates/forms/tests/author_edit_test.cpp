/*
 * Changes the properties of existing fields through one request structure and checks the entries
 * that end up in the file. A request names a field and carries just the changes wanted; it is
 * checked as a whole before anything is written, so a refusal leaves the document as it was. Most
 * tests start from the shared sample form, whose objects are addressed by number, while those on
 * sorting, group merging and captions build their own documents. The cases with the most detail
 * are those where one change depends on another: unlocking with an edit, comb with a limit,
 * sorting with a selection, and renaming with actions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_forms/author/edit.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_testkit/document.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms;
using author::FieldProps;
using author::edit::set_props;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::compact_text;

// The variable held must stay in scope while value is read, because value points into that object.
// A missing dictionary and a missing key both give "absent".
std::string entry(const Document& doc, std::uint32_t num, std::string_view key) {
  auto held = doc.get(ObjRef{num, 0});
  const Dict* d = held->dict_or_stream_dict();
  const Object* value = d ? d->get(key) : nullptr;
  return value ? compact_text(*value) : "absent";
}

// 5: text field t under parent p (which sets /MaxLen and /DV); 6: a locked
// text field; 7: radio group r with buttons 8 (state 1) and 9 (state 2);
// 10: list box l; 11: check box c under p.
Document form() {
  // Objects are numbered from 1 in list order, so inserting one in the middle would shift the
  // references and the numbers used in the tests. The buttons and the check box share the empty
  // stream 12 for their states.
  return quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 6 0 R 7 0 R 10 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R 6 0 R 8 0 R 9 0 R 10 0 R 11 0 R] >>",
      "<< /T (p) /MaxLen 8 /DV (d) /Kids [5 0 R 11 0 R] >>",
      "<< /T (t) /Parent 4 0 R /FT /Tx /Ff 4096 /TU (tip) /Subtype /Widget /Rect [10 10 110 30] >>",
      "<< /T (locked) /FT /Tx /TU (tip) /Subtype /Widget /F 132 /Rect [10 40 110 60] >>",
      "<< /T (r) /FT /Btn /Ff 49152 /V /1 /Kids [8 0 R 9 0 R] >>",
      "<< /Subtype /Widget /Parent 7 0 R /Rect [10 70 20 80] /AP << /N << /1 12 0 R /Off 12 0 R >> >> >>",
      "<< /Subtype /Widget /Parent 7 0 R /Rect [30 70 40 80] /AP << /N << /2 12 0 R /Off 12 0 R >> >> >>",
      "<< /T (l) /FT /Ch /V (c) /Opt [(x)] /Subtype /Widget /Rect [10 90 110 150] >>",
      "<< /T (c) /Parent 4 0 R /FT /Btn /Subtype /Widget /Rect [10 160 20 170]"
      " /AP << /N << /Yes 12 0 R /Off 12 0 R >> >> >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >> stream\nendstream",
  });
}

// Success gives the word "accepted", so a table case that was wrongly let through shows up as a
// plain text mismatch. The changes of an accepted request stay in doc.
std::string refusal(Document& doc, std::string_view name, const FieldProps& props) {
  auto got = set_props(doc, name, props);
  return got ? "accepted" : got.error().message();
}

// The flags keep their value of 4096, and no DA appears on a field that had none.
TEST(SetProps, AnEmptyRequestRewritesTheFlagsOnly) {
  auto doc = form();
  ASSERT_EQ(set_props(doc, "p.t", {}).value(), "p.t");
  EXPECT_EQ(entry(doc, 5, "Ff"), "4096");
  EXPECT_EQ(entry(doc, 5, "DA"), "absent");
  EXPECT_EQ(refusal(doc, "nope", {}), "there is no field named \"nope\"");
}

// The cases share one document, which works because no refused request may change it; the last
// check confirms that.
TEST(SetProps, RequestRefusals) {
  auto doc = form();
  struct Case {
    std::string field;
    FieldProps props;
    std::string message;
  };
  author::look::LookPatch too_wide;
  too_wide.border_width = 13;
  author::look::LookPatch bright;
  bright.text_color = author::look::Rgb{2, 0, 0};
  // Several cases sit just past a limit: width 13 against 12, and 4097 bytes against 4096. Widget
  // positions count from zero, so 2 is out of range for the two buttons of r, and position 1 is
  // reported as widget 2. The export value "2" is already the state of the other button. Comb is
  // refused because the same request removes the character limit that p.t inherits from p.
  const std::vector<Case> cases = {
      {"p.t", {.font_size = -1}, "font size must be a finite, non-negative number"},
      {"p.t", {.look = author::look::Look{}, .look_patch = author::look::LookPatch{}},
       "give an appearance patch or a complete look, not both"},
      {"p.t", {.look_patch = bright}, "appearance colours must be finite RGB values between 0 and 1"},
      {"p.t", {.look_patch = too_wide}, "border width must be between 0 and 12 points"},
      {"p.t", {.export_value = author::WidgetText{0, "x"}}, "only check boxes and radio buttons have an export value"},
      {"r", {.export_value = author::WidgetText{0, "Off"}}, "export value must be non-empty, at most 4096 bytes, and not Off"},
      {"r", {.export_value = author::WidgetText{0, std::string(4097, 'x')}},
       "export value must be non-empty, at most 4096 bytes, and not Off"},
      {"r", {.export_value = author::WidgetText{0, "2"}}, "export value conflicts with another button choice"},
      {"r", {.export_value = author::WidgetText{2, "x"}}, "button widget index is out of range"},
      {"p.t", {.caption = author::WidgetText{0, "x"}}, "only push buttons have a caption"},
      {"p.t", {.rotation = author::WidgetRotation{0, 45}}, "rotation must be 0, 90, 180 or 270 degrees"},
      {"p.t", {.rotation = author::WidgetRotation{1, 90}}, "p.t has no widget 2"},
      {"locked", {.tooltip = ""}, "locked is locked: unlock it first"},
      {"p.t", {.max_length = author::look::Remove{}, .flags = {{kFlagComb, true}}},
       "a comb of characters needs a character limit"},
      {"p.t", {.alignment = 3}, "alignment is 0 (left), 1 (centre) or 2 (right)"},
      {"l", {.options = std::vector<std::string>{}}, "a list needs at least one option"},
      {"p.t", {.check_style = author::look::CheckStyle::Star}, "only check boxes and radio buttons have a check style"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(doc, c.field, c.props), c.message) << c.message;
  EXPECT_TRUE(doc.modified_objects().empty()) << "every one is refused before the first write";
}

// Unlocking clears the bit worth 128 and leaves the rest: 132 becomes 4. An edit to a locked field
// is accepted when the same request unlocks it. An empty tooltip removes the entry.
TEST(SetProps, LockingAndUnlocking) {
  auto doc = form();
  ASSERT_TRUE(set_props(doc, "locked", {.lock = false}));
  EXPECT_EQ(entry(doc, 6, "F"), "4");
  EXPECT_EQ(entry(doc, 6, "TU"), "(tip)");
  doc = form();
  ASSERT_TRUE(set_props(doc, "locked", {.tooltip = "", .lock = false}));
  EXPECT_EQ(entry(doc, 6, "TU"), "absent");
}

// The export values go into Opt on the group, in widget order; the second button had none there,
// so its state name 2 fills the slot. State names and the current value stay as they were, which
// keeps V and AP in agreement. The comparison with Off is case-sensitive, so "off" is allowed.
TEST(SetProps, ExportValueOnly) {
  auto doc = form();
  ASSERT_TRUE(set_props(doc, "r", {.export_value = author::WidgetText{0, "off"}}));
  EXPECT_EQ(entry(doc, 7, "Opt"), "[(off)(2)]");
  EXPECT_EQ(entry(doc, 7, "V"), "/1");
  EXPECT_EQ(entry(doc, 8, "AP"), "<</N<</1 12 0 R/Off 12 0 R>>>>");
}

// Deleting an entry from the field would let the parent's value show through again, so removal
// writes an overriding value where one is inherited: 0 for MaxLen, and an empty string or /Off for
// DV, depending on the kind of field.
TEST(SetProps, InheritedLimitsAndDefaultsAreOverridden) {
  auto doc = form();
  FieldProps clear;
  clear.max_length = author::look::Remove{};
  clear.default_value = author::look::Remove{};
  ASSERT_TRUE(set_props(doc, "p.t", clear));
  EXPECT_EQ(entry(doc, 5, "MaxLen"), "0");
  EXPECT_EQ(entry(doc, 5, "DV"), "()");
  ASSERT_TRUE(set_props(doc, "p.c", clear));
  EXPECT_EQ(entry(doc, 11, "DV"), "/Off");
  EXPECT_EQ(entry(doc, 11, "MaxLen"), "0");
  ASSERT_TRUE(set_props(doc, "l", clear));
  // The list box has no parent with a DV, so there is nothing to override and the entry is simply
  // left out.
  EXPECT_EQ(entry(doc, 10, "DV"), "absent");
}

// The limit and the comb flag arrive in one request and are judged together. The field started
// with flags 4096, and that bit is gone afterwards, leaving comb alone.
TEST(SetProps, CombTakesALimitAndDropsMultiline) {
  auto doc = form();
  ASSERT_TRUE(set_props(doc, "p.t", {.max_length = 5u, .flags = {{kFlagComb, true}}}));
  EXPECT_EQ(entry(doc, 5, "Ff"), std::to_string(kFlagComb));
  EXPECT_EQ(entry(doc, 5, "MaxLen"), "5");
}

// The widget is 100 by 20 with its centre at (60, 20). Turned by 90 degrees it is 20 by 100 about
// the same point: 60 - 10 = 50 and 20 - 50 = -30, up to 70 and 70. Turning back restores the
// rectangle and removes MK, which would otherwise be empty.
TEST(SetProps, RotationTurnsTheWidgetAboutItsCentre) {
  auto doc = form();
  ASSERT_TRUE(set_props(doc, "p.t", {.rotation = author::WidgetRotation{0, 90}}));
  EXPECT_EQ(entry(doc, 5, "Rect"), "[50 -30 70 70]");
  EXPECT_EQ(entry(doc, 5, "MK"), "<</R 90>>");
  ASSERT_TRUE(set_props(doc, "p.t", {.rotation = author::WidgetRotation{0, 0}}));
  EXPECT_EQ(entry(doc, 5, "MK"), "absent");
  EXPECT_EQ(entry(doc, 5, "Rect"), "[10 10 110 30]");
  // Corners given in the wrong order are sorted before they are stored.
  ASSERT_TRUE(set_props(doc, "p.t", {.rect = author::WidgetRect{0, {200, 50, 100, 10}}}));
  EXPECT_EQ(entry(doc, 5, "Rect"), "[100 10 200 50]");
  EXPECT_EQ(refusal(doc, "p.t", {.rect = author::WidgetRect{0, {0, 0, 3.9, 10}}}), "the field is too small");
}

TEST(SetProps, SortedOptionsAndTheSelection) {
  auto doc = form();
  ASSERT_TRUE(set_props(doc, "l",
                        {.options = std::vector<std::string>{"b", "A", "c"}, .flags = {{524288u, true}}}));
  EXPECT_EQ(entry(doc, 10, "Opt"), "[(A)(b)(c)]");
  EXPECT_EQ(entry(doc, 10, "I"), "[2]") << "the value c is selected at its new place";
}

// Sorting goes by display text with case ignored, equal keys keeping their
// order; the selection follows the values, and an entry selected before the
// sort keeps its place among equal texts.
TEST(SetProps, SortingOptionsKeepsTheSelection) {
  // The list box is object 4, and the given entries are spliced into its dictionary.
  auto list = [](std::string entries) {
    return quarn_testkit::from_objects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] >>",
        "<< /T (l) /FT /Ch " + entries + " /Subtype /Widget /Rect [10 90 110 150] >>",
    });
  };
  // This request gives no options, so turning the flag on has to sort the ones already in the
  // field.
  const FieldProps sort{.flags = {{524288u, true}}};
  struct Case {
    std::string entries;
    FieldProps props;
    std::string opt, selection;
  };
  const std::vector<Case> cases = {
      {"/Opt [[(z) (banana)] (Cherry) (Apple) (b) (B)] /V (z)", sort, "[(Apple)(b)(B)[(z)(banana)](Cherry)]", "[3]"},
      {"/Opt [(b) (a) (b)] /I [2] /V (b)", sort, "[(a)(b)(b)]", "[2]"},
      // Case is ignored beyond ASCII: "éclair" sorts before "Élan".
      {"/Opt [(\\351clair) (\\311lan) (Zed)]", sort,
       "[(Zed)<FEFF00E90063006C006100690072><FEFF00C9006C0061006E>]", "absent"},
      {"/Opt [(b) (a) (b)] /V (b)", sort, "[(a)(b)(b)]", "[1]"},
      {"/V [(B) (Z)]", {.options = std::vector<std::string>{"A", "B", "C"}}, "[(A)(B)(C)]", "[1]"},
      {"/V [(B) (Z)] /I [1]", {.options = std::vector<std::string>{"x", "y"}}, "[(x)(y)]", "absent"},
  };
  for (const auto& c : cases) {
    auto doc = list(c.entries);
    ASSERT_TRUE(set_props(doc, "l", c.props)) << c.entries;
    EXPECT_EQ(entry(doc, 4, "Opt"), c.opt) << c.entries;
    EXPECT_EQ(entry(doc, 4, "I"), c.selection) << c.entries;
  }
}

// Settings the request leaves alone take the defaults of Look: black text, a border 1 point wide
// and no border colour, so MK holds just the fill. The font and size are combined into DA, and the
// dashed style adds its dash array to BS.
TEST(SetProps, TooltipAndLook) {
  auto doc = form();
  author::look::Look look;
  look.font = author::look::FieldFont::Courier;
  look.border_style = author::look::BorderStyle::Dashed;
  look.fill_color = author::look::Rgb{1, 1, 0};
  ASSERT_TRUE(set_props(doc, "p.t", {.tooltip = "", .font_size = 10, .look = look}));
  EXPECT_EQ(entry(doc, 5, "TU"), "absent");
  EXPECT_EQ(entry(doc, 5, "DA"), "(/Cour 10 Tf 0 0 0 rg)");
  EXPECT_EQ(entry(doc, 5, "MK"), "<</BG[1 1 0]>>");
  EXPECT_EQ(entry(doc, 5, "BS"), "<</W 1/S/D/D[3]>>");
}

TEST(SetProps, ActionsGoToTheFieldsOwnButtonsBeforeItJoinsAGroup) {
  // Radio groups a (buttons 6, 7) and b (buttons 8, 9); a is renamed to b.
  auto button = [](int parent, const char* state) {
    // The state name differs between buttons so that the sample groups have distinct choices; Off
    // is present in each.
    return "<< /Subtype /Widget /Parent " + std::to_string(parent) + " 0 R /Rect [0 0 10 10] /AS /Off /AP << /N << /" +
           state + " 10 0 R /Off 10 0 R >> >> >>";
  };
  auto doc = quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R 7 0 R 8 0 R 9 0 R] >>",
      "<< /T (a) /FT /Btn /Ff 49152 /Kids [6 0 R 7 0 R] >>",
      "<< /T (b) /FT /Btn /Ff 49152 /Kids [8 0 R 9 0 R] >>",
      button(4, "Yes"),
      button(4, "Maybe"),
      button(5, "Yes"),
      button(5, "No"),
      "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >> stream\nendstream",
  });
  FieldProps props;
  props.name = "b";
  props.actions = std::vector<actions::TriggerAction>{
      {actions::Trigger::MouseUp, actions::FieldAction{actions::FieldAction::JavaScript{"app.beep(0)"}}}};
  // After the rename, group b holds four buttons. The actions have to be set while a still has
  // just its own two, or they would reach buttons 8 and 9 as well.
  ASSERT_EQ(set_props(doc, "a", props).value(), "b");
  for (std::uint32_t moved : {6u, 7u}) EXPECT_NE(entry(doc, moved, "A"), "absent") << moved;
  for (std::uint32_t kept : {8u, 9u}) EXPECT_EQ(entry(doc, kept, "A"), "absent") << kept;
}

// Both widgets start without an AP, so its presence afterwards shows which ones were drawn. The
// order of the requests matters: the second draws both widgets, so the check that the first one
// was left alone has to come before it.
TEST(SetProps, ACaptionAloneRedrawsOnlyItsWidget) {
  // Push button go with two widgets, neither drawn yet.
  auto doc = quarn_testkit::from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 0 Tf 0 g) >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R] >>",
      "<< /T (go) /FT /Btn /Ff 65536 /Kids [5 0 R 6 0 R] >>",
      "<< /Subtype /Widget /Parent 4 0 R /P 3 0 R /Rect [0 0 60 20] >>",
      "<< /Subtype /Widget /Parent 4 0 R /P 3 0 R /Rect [0 40 60 60] >>",
  });
  EXPECT_EQ(refusal(doc, "go", {.caption = author::WidgetText{2, "Go"}}), "go has no widget 3");
  ASSERT_TRUE(set_props(doc, "go", {.caption = author::WidgetText{1, "Go"}}));
  EXPECT_EQ(entry(doc, 6, "MK"), "<</CA(Go)>>");
  EXPECT_NE(entry(doc, 6, "AP"), "absent");
  EXPECT_EQ(entry(doc, 5, "AP"), "absent") << "the other widget is not redrawn";
  // With anything else in the request, every widget is.
  ASSERT_TRUE(set_props(doc, "go", {.tooltip = "Send", .caption = author::WidgetText{1, "Go!"}}));
  EXPECT_NE(entry(doc, 5, "AP"), "absent");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
