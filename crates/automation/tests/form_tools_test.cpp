/*
 * Builds small PDFs, writes them to the fixture's folder and runs the form tools on them by name,
 * checking the JSON answers and the refusal texts. The FormTools fixture opens one mixed form as
 * document 1 before a test body runs; the other fixtures leave it to the test to build and open a
 * file. Edits stay in the session behind the shared automation object, so calls within a test
 * build on one another and their order matters. Results are read back by listing the fields again,
 * or from the saved file or the engine's own field list where the listing cannot show them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "quarn_automation/automation.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;
using Form = quarn_testkit::FormBuilder;

namespace {

// A text field, a check box, a three-button radio group with options, and a
// multi-select list, on one page.
class FormTools : public quarn_automation_test::ToolFixture {
 protected:
  // Leaves the form open as document 1, the number that field() and the tests pass on. A test that
  // opens another file gets a later number.
  void SetUp() override {
    Form form;
    // Flag 4096 marks the field multiline, and font size 0 in /DA means the size is chosen to suit
    // the box. There is no /V, so the field starts without a value.
    form.raw("/T (name) /FT /Tx /MaxLen 5 /Ff 4096 /Rect [10 700 110 720] /DA (/Helv 0 Tf 0 g)");
    form.check("agree", "Yes", "", "/Rect [10 660 22 672]");
    // The buttons name the group as /Parent and the group names the buttons in /Kids, so the
    // group's object number has to exist before either side can be written.
    auto group = form.pdf.reserve();
    std::string kids;
    for (int i = 1; i <= 3; ++i) {
      // The key beside /Off in /N names the button's on state, here 1, 2 or 3. The boxes are 12
      // units square and stand 20 apart: button 1 spans x 30 to 42, button 2 spans 50 to 62.
      auto kid = form.pdf.add("<< /Type /Annot /Subtype /Widget /Parent " + Form::ref(group) + " /Rect [" +
                              std::to_string(10 + 20 * i) + " 620 " + std::to_string(22 + 20 * i) +
                              " 632] /AP << /N << /" + std::to_string(i) + " 1 0 R /Off 1 0 R >> >> >>");
      form.annots.push_back(kid);
      kids += Form::ref(kid) + " ";
    }
    // 49152 is 32768 (radio) plus 16384 (one button must stay on); the second flag is what makes a
    // later attempt to clear the group fail. /Opt runs parallel to /Kids, so state 2 stands for
    // Green.
    form.pdf.set(group, "<< /T (colour) /FT /Btn /Ff 49152 /V /2 /Opt [(Red) (Green) (Blue)] /Kids [" + kids + "] >>");
    form.fields.push_back(group);
    // Flag 2097152 allows several choices at once, which is why this field's value is listed as an
    // array.
    form.raw("/T (pick) /FT /Ch /Ff 2097152 /Opt [(a) (b) (c)] /Rect [10 500 110 580]");
    auto bytes = form.bytes();
    write("form.pdf", bytes);
    EXPECT_TRUE(a.call("doc_open", {{"path", "form.pdf"}}));
  }
  // Lists the fields of document 1 afresh on each call, so it shows the state after the latest
  // edit. An unknown name gives JSON null, which a test can use to show that a field is gone.
  Json field(const std::string& name) {
    // The listing needs a name of its own: before C++23, looping over a member of the returned
    // temporary would read it after its destruction.
    const Json listing = value("form_fields", {{"doc", 1}});
    for (const auto& f : listing["fields"])
      if (f["name"] == name) return f;
    return nullptr;
  }
};

TEST_F(FormTools, ListingShowsValuesOptionsAndLimits) {
  auto listing = value("form_fields", {{"doc", 1}});
  // The three radio buttons are widgets of one field, so the group counts once.
  EXPECT_EQ(listing["count"], 4);
  auto name = field("name");
  EXPECT_EQ(name["max_length"], 5);
  EXPECT_EQ(name["multiline"], true);
  // A field without a value lists differently by kind: null for text, false for a check box and an
  // empty array for a multi-select list.
  EXPECT_EQ(name["value"], nullptr);
  EXPECT_EQ(name["page"], 1);
  auto colour = field("colour");
  EXPECT_EQ(colour["value"], "Green") << "the state maps through the options";
  EXPECT_EQ(colour["options"], (Json{"Red", "Green", "Blue"}));
  EXPECT_EQ(field("agree")["value"], false);
  EXPECT_EQ(field("pick")["value"], Json::array());
  EXPECT_EQ(field("pick")["multi_select"], true);
}

// Kept apart from FormTools so that its SetUp does not run and the document opened here is
// document 1.
class CheckBoxValue : public quarn_automation_test::ToolFixture {};

// A check box reads true when its value is an on state and false when it is
// Off or missing, whether /V holds a name or an array of names (whose first
// name is the value).
TEST_F(CheckBoxValue, IsCheckedOnlyByAStateOtherThanOff) {
  // The stored text goes into the field's dictionary as it stands. In [/Off /Yes] the first name
  // decides, so the box is unchecked; [()] holds a string and no name, which also reads as
  // unchecked.
  const struct {
    const char* stored;
    bool checked;
  } rows[] = {
      {"", false},           {"/V /Yes", true},   {"/V /Off", false},        {"/V [/Off]", false},
      {"/V [/Yes]", true},   {"/V []", false},    {"/V [/Off /Yes]", false}, {"/V [()]", false},
  };
  Form form;
  for (std::size_t i = 0; i < std::size(rows); ++i) form.check("box" + std::to_string(i), "Yes", "", rows[i].stored);
  write("boxes.pdf", form.bytes());
  ASSERT_TRUE(a.call("doc_open", {{"path", "boxes.pdf"}}));
  const Json listed = value("form_fields", {{"doc", 1}});
  // This has to stop the test on a mismatch, because the loop below indexes the constant list by
  // row number and an index past its end is undefined.
  ASSERT_EQ(listed["count"], std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Json& f = listed["fields"][i];
    EXPECT_EQ(f["name"], "box" + std::to_string(i));
    EXPECT_EQ(f["value"], rows[i].checked) << rows[i].stored;
    // The on states come from the box itself, so they are listed alike whether it is checked, off
    // or has no /V.
    EXPECT_EQ(f["export_values"], (Json{"Yes"})) << rows[i].stored;
  }
}

TEST_F(FormTools, FillSetsEveryKindInOneStep) {
  // The JSON type follows the kind of field: a string for text and radio, a boolean for the check
  // box, an array for the list. Blue is the option's text; the state behind it is 3.
  auto out = value("form_fill", {{"doc", 1},
                                 {"values", {{"name", "Ann"}, {"agree", true}, {"colour", "Blue"}, {"pick", {"b", "c"}}}}});
  EXPECT_EQ(out["filled"], 4);
  // One label covers all four values, since the whole call is a single undo step.
  EXPECT_EQ(out["undo"], "Fill in form");
  EXPECT_EQ(field("name")["value"], "Ann");
  EXPECT_EQ(field("agree")["value"], true);
  EXPECT_EQ(field("colour")["value"], "Blue");
  EXPECT_EQ(field("pick")["value"], (Json{"b", "c"}));
  // The name field has no default value in its dictionary, so resetting it brings back null and
  // not an earlier text.
  EXPECT_EQ(value("form_reset", {{"doc", 1}, {"fields", {"name"}}})["undo"], "Clear form");
  EXPECT_EQ(field("name")["value"], nullptr);
  EXPECT_EQ(field("agree")["value"], true) << "only the listed field is reset";
}

TEST_F(FormTools, FillRefusesBadArgumentsAndValues) {
  struct Case {
    Json values;
    std::string message;
  };
  // The empty object is spelled out because empty braces would make a JSON null. The text case has
  // seven characters against a /MaxLen of 5.
  const std::vector<Case> cases{
      {Json::object(), "values is empty"},
      {Json::array({1}), "values must be an object"},
      {{{"nope", "x"}}, "there is no field named \"nope\" (see form_fields)"},
      {{{"agree", nullptr}},
       "agree: use a string (text, radio option, choice), true/false (check box) or an array (multi-select list)"},
      {{{"pick", {"a", 2}}}, "pick: list values must be strings"},
      {{{"name", "toolong"}}, "\"name\" takes at most 5 characters"},
      // A group that must keep one option on refuses to be cleared.
      {{{"colour", nullptr}}, "\"colour\" must keep one option selected"},
  };
  // The cases run one after another on the same document, so a value let through by one of them
  // would show in the checks after the loop.
  for (const auto& c : cases) {
    auto message = refused("form_fill", {{"doc", 1}, {"values", c.values}});
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
  EXPECT_EQ(field("name")["value"], nullptr) << "a refused value changes nothing";
  EXPECT_EQ(field("colour")["value"], "Green");
  // A lone name is not taken as a list of one; the argument must be an array even for a single
  // field.
  EXPECT_EQ(refused("form_reset", {{"doc", 1}, {"fields", "name"}}), "fields must be an array of strings");
}

class FormFillRadio : public quarn_automation_test::ToolFixture {};

// Null clears a radio group that may be turned off: afterwards no button of
// it is on, and the field lists no value.
TEST_F(FormFillRadio, NullLeavesNoButtonOn) {
  Form form;
  auto group = form.pdf.reserve();
  std::string kids;
  for (int i = 1; i <= 2; ++i) {
    // Button a starts on and button b off, each through its own /AS. That entry picks the
    // appearance a widget shows, so clearing the group has to change it as well as the group's /V.
    auto kid = form.pdf.add("<< /Type /Annot /Subtype /Widget /Parent " + Form::ref(group) + " /Rect [" +
                            std::to_string(10 + 20 * i) + " 620 " + std::to_string(22 + 20 * i) + " 632] /AS /" +
                            (i == 1 ? std::string("a") : std::string("Off")) + " /AP << /N << /" +
                            (i == 1 ? "a" : "b") + " 1 0 R /Off 1 0 R >> >> >>");
    form.annots.push_back(kid);
    kids += Form::ref(kid) + " ";
  }
  // With 32768 alone, and without the 16384 used in FormTools, the group may have no button on. It
  // has no /Opt either, so its values are the state names a and b.
  form.pdf.set(group, "<< /T (grp) /FT /Btn /Ff 32768 /V /a /Kids [" + kids + "] >>");
  form.fields.push_back(group);
  write("radio.pdf", form.bytes());
  ASSERT_TRUE(a.call("doc_open", {{"path", "radio.pdf"}}));
  value("form_fill", {{"doc", 1}, {"values", {{"grp", nullptr}}}});
  const Json listed = value("form_fields", {{"doc", 1}});
  for (const auto& f : listed["fields"]) {
    if (f["name"] == "grp") EXPECT_EQ(f["value"], nullptr) << f;
  }
  ASSERT_TRUE(a.call("doc_save", {{"doc", 1}, {"path", "cleared.pdf"}}));
  // qpdf rewrites the file with its objects as plain text and none packed into object streams, so
  // the dictionaries can be searched as strings. The program must be installed for this test.
  const std::string saved = quarn_automation_test::run_command(
      "qpdf --qdf --object-streams=disable '" + (dir / "cleared.pdf").string() + "' -");
  EXPECT_NE(saved.find("/AS /Off"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("/AS /a"), std::string::npos) << "no widget shows its on state";
}

class FormFillOverflow : public quarn_automation_test::ToolFixture {};

// A value too long for its box is saved whole; the answer says which field
// shows only part of it and by how much. A value that fits says nothing.
TEST_F(FormFillOverflow, WarnsOfAValueItsBoxCannotShow) {
  Form form;
  // The short box is 60 units wide and the wide one 490. Both fix the font at 12 points, so a long
  // text cannot shrink to fit as it could with size 0.
  form.raw("/T (short) /FT /Tx /Rect [10 700 70 716] /DA (/Helv 12 Tf 0 g)");
  form.raw("/T (wide) /FT /Tx /Rect [10 600 500 616] /DA (/Helv 12 Tf 0 g)");
  auto bytes = form.bytes();
  write("form.pdf", bytes);
  ASSERT_TRUE(a.call("doc_open", {{"path", "form.pdf"}}));
  const std::string long_value = "A value far too long for this little box";
  auto out = a.call("form_fill", {{"doc", 1}, {"values", {{"short", long_value}, {"wide", "fits"}}}});
  ASSERT_TRUE(out) << out.error().message();
  const Json result = *out->front().as_json();
  ASSERT_TRUE(result.contains("warnings")) << result;
  // Both fields are filled in the same call, and the single warning shows that the one that fits
  // is not mentioned.
  ASSERT_EQ(result["warnings"].size(), 1u) << result;
  const std::string warning = result["warnings"][0];
  // The sentence is checked in three pieces, which leaves the two measured widths open: they
  // depend on the font's metrics.
  EXPECT_TRUE(warning.starts_with("form field \"short\" (page 1): the value does not fit: ")) << warning;
  EXPECT_NE(warning.find(" pt wide at 12 pt, room for "), std::string::npos) << warning;
  EXPECT_TRUE(warning.ends_with(" pt, so the box shows only part of it (the whole value is saved)")) << warning;
  // The whole value is kept.
  auto listing = a.call("form_fields", {{"doc", 1}});
  ASSERT_TRUE(listing);
  bool kept = false;
  for (const auto& f : (*listing->front().as_json())["fields"]) kept = kept || f["value"] == long_value;
  EXPECT_TRUE(kept);
  // A value that fits its box warns of nothing.
  auto fits = a.call("form_fill", {{"doc", 1}, {"values", {{"short", "ok"}}}});
  ASSERT_TRUE(fits);
  // The key is absent when there is nothing to warn of, so a caller must test for it before
  // reading it.
  EXPECT_FALSE(fits->front().as_json()->contains("warnings")) << *fits->front().as_json();
}

TEST_F(FormTools, DataExportAndImportRoundTrip) {
  value("form_fill", {{"doc", 1}, {"values", {{"name", "Bo"}, {"colour", "Red"}}}});
  // The capital letters of the extension are accepted, while the what argument below is matched
  // exactly: Fields is refused where fields works.
  auto written = value("doc_export_data", {{"doc", 1}, {"path", "data.XFDF"}, {"what", "fields"}});
  EXPECT_GT(written["bytes"], 0);
  // Without a what argument comments are part of the export, and a .csv file cannot carry them.
  EXPECT_NE(refused("doc_export_data", {{"doc", 1}, {"path", "data.csv"}}).find("comments travel as .xfdf or .fdf"),
            std::string::npos);
  EXPECT_EQ(refused("doc_export_data", {{"doc", 1}, {"path", "data.pdf"}}),
            "the path must end in .xfdf, .fdf, .xml, .xdp, .csv or .txt");
  EXPECT_EQ(refused("doc_export_data", {{"doc", 1}, {"path", "d.fdf"}, {"what", "Fields"}}),
            "unknown what \"Fields\" (all, comments, fields)");
  // The filled form was never saved, so the file on disk still has its first values. Opening it
  // again as document 2 gives the import something to change.
  ASSERT_TRUE(a.call("doc_open", {{"path", "form.pdf"}}));
  auto imported = value("doc_import_data", {{"doc", 2}, {"path", "data.XFDF"}});
  EXPECT_EQ(imported["comments"], 0);
  // The two fields filled in document 1 are the two that arrive; agree and pick had no value to
  // bring over.
  EXPECT_EQ(imported["filled_fields"], 2);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // tool reads it. Its only column, other, is not the name of a field.
  std::ofstream(dir / "none.csv") << "other\nx\n";
  EXPECT_NE(refused("doc_import_data", {{"doc", 2}, {"path", "none.csv"}}).find("nothing in the file matches"),
            std::string::npos);
  // A data file over the input limit is refused by its size, in those words
  // alone, and brings nothing in.
  std::ofstream(dir / "big.xfdf") << "<xfdf/>";
  // 600 shifted left by 20 bits is 600 MiB, or 629145600 bytes, which is above the limit of 512
  // MiB.
  fs::resize_file(dir / "big.xfdf", std::uint64_t{600} << 20);  // sparse: no disk taken
  EXPECT_EQ(refused("doc_import_data", {{"doc", 1}, {"path", "big.xfdf"}}), "input exceeds 512 MiB");
  EXPECT_EQ(field("name")["value"], "Bo");
}

}  // namespace

namespace {

class FormDetectTool : public quarn_automation_test::ToolFixture {};

// A flat page: a label before an underscore run, a small square with words
// after it.
TEST_F(FormDetectTool, ListsThenAddsOnceAndChecksItsArguments) {
  // The label and the underscores share the baseline at 700. The square spans 100 to 110 and its
  // words start at 116, close enough to be read as its label.
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page(
      "BT /F1 10 Tf 72 700 Td (Name:) Tj ET BT /F1 10 Tf 110 700 Td (______________) Tj ET "
      "100 500 10 10 re S BT /F1 10 Tf 116 501 Td (I agree) Tj ET");
  const auto bytes = b.build();
  write("flat.pdf", bytes);
  ASSERT_TRUE(a.call("doc_open", {{"path", "flat.pdf"}}));
  // A fatal ASSERT needs a function that returns void, so a failed call is recorded here and
  // answered with JSON null. The checks that follow then fail without reading a missing result.
  auto json = [&](const char* tool, Json args) {
    auto out = a.call(tool, args);
    EXPECT_TRUE(out) << (out ? "" : out.error().message());
    return out && !out->empty() && out->front().as_json() ? *out->front().as_json() : Json();
  };
  auto listed = json("form_detect_fields", {{"doc", 1}, {"add", false}});
  ASSERT_EQ(listed["fields"].size(), 2u);
  // The colon of the printed label is left out of the field's name.
  EXPECT_EQ(listed["fields"][0]["name"], "Name");
  EXPECT_EQ(listed["fields"][1]["kind"], "checkbox");
  EXPECT_EQ(json("form_fields", {{"doc", 1}})["count"], 0) << "listing adds nothing";
  auto bad = a.call("form_detect_fields", {{"doc", 1}, {"add", "yes"}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "add must be true or false");
  // Leaving out add means adding: this call both reports the fields and creates them, with the
  // same list as the dry run before it.
  const Json added = json("form_detect_fields", {{"doc", 1}});
  EXPECT_EQ(added["fields"], listed["fields"]);
  EXPECT_EQ(*a.session.documents.front().undo_label(), "Detect form fields");
  EXPECT_EQ(json("form_fields", {{"doc", 1}})["count"], 2);
  // The blanks are fields now: nothing is found a second time.
  EXPECT_EQ(json("form_detect_fields", {{"doc", 1}})["fields"], Json::array());
  EXPECT_EQ(json("form_fields", {{"doc", 1}})["count"], 2);
}

}  // namespace

namespace {

TEST_F(FormTools, AddFieldNamesKindsAndRectangles) {
  // Takes the arguments by value so that it can add document and page without touching the
  // caller's object.
  auto add = [&](Json args) {
    args["doc"] = 1;
    args["page"] = 1;
    return value("form_add_field", args);
  };
  // The first free default name fills the gap.
  add({{"type", "text"}, {"name", "Text1"}, {"rect", {300, 100, 400, 120}}});
  add({{"type", "text"}, {"name", "Text3"}, {"rect", {300, 130, 400, 150}}});
  // Corners in any order; elements that are not numbers are passed over.
  EXPECT_EQ(add({{"type", "text"}, {"rect", {400, 180, 300, 160}}})["field"], "Text2");
  EXPECT_EQ(field("Text2")["rect"], (Json{300, 160, 400, 180}));
  // Dropping the string leaves 300, 190, 400, 210, which is a full rectangle. What counts is the
  // number of numeric elements, so three numbers alone are still refused below.
  EXPECT_EQ(add({{"type", "text"}, {"rect", {300, "x", 190, 400, 210}}})["field"], "Text4");
  EXPECT_EQ(field("Text4")["rect"], (Json{300, 190, 400, 210}));

  // Defaults of the kinds, and keys of other kinds left alone.
  EXPECT_EQ(add({{"type", "radio"}, {"rect", {300, 220, 312, 232}}})["field"], "Group1");
  EXPECT_EQ(field("Group1")["export_values"], (Json{"Choice1"}));
  EXPECT_EQ(add({{"type", "combo"}, {"rect", {300, 240, 400, 260}}})["field"], "Dropdown1");
  EXPECT_EQ(field("Dropdown1")["options"], Json::array());
  // A setting that belongs to text fields does not matter for a check box, so multiline passes
  // here without complaint.
  EXPECT_EQ(add({{"type", "checkbox"}, {"multiline", true}, {"rect", {300, 270, 312, 282}}})["field"], "Check Box1");

  struct Case {
    Json args;
    std::string message;
  };
  // Type names are exact: Dropdown is refused although combo fields get default names that begin
  // with it.
  const std::vector<Case> cases{
      {{{"type", "Dropdown"}, {"rect", {0, 0, 50, 50}}}, "unknown field type \"Dropdown\""},
      {{{"type", "text"}, {"rect", "0 0 50 50"}}, "rect must be 4 numbers"},
      // The kind's settings are read before the rectangle, the rectangle before the name.
      {{{"type", "text"}, {"multiline", 1}, {"rect", {0, 0, 50}}}, "multiline must be true or false"},
      {{{"type", "text"}, {"rect", {0, 0, 50}}, {"name", 5}}, "rect must be 4 numbers"},
  };
  // Each case is copied because the list is constant and the document and page still have to be
  // added.
  for (auto c : cases) {
    c.args["doc"] = 1;
    c.args["page"] = 1;
    EXPECT_EQ(refused("form_add_field", c.args), c.message) << c.args.dump();
  }
}

// A rectangle wide on the rotated screen is tall in the page's own space.
TEST_F(FormTools, AddFieldOnARotatedPage) {
  // The page is 612 by 792 in its own space and is shown as 792 by 612 after the quarter turn.
  quarn_testkit::PdfBuilder b;
  b.add_page("", 612, 792, "/Rotate 90");
  write("turned.pdf", b.build());
  const int doc = open_doc("turned.pdf");
  auto out = value("form_add_field", {{"doc", doc}, {"page", 1}, {"type", "text"}, {"rect", {100, 100, 300, 120}}});
  EXPECT_EQ(out["field"], "Text1");
  // The listing reports rectangles in the coordinates the tools accept, so the engine's document
  // is asked for the one stored in page space. The tool's document number is also the session's
  // id.
  const auto* d = a.session.get(quarn_engine::doc_state::DocId{static_cast<std::uint64_t>(doc)});
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->fields()->size(), 1u);
  const auto& r = d->fields()->front().widgets.at(0).rect;
  // The request was 200 wide and 20 high on screen; in page space the two sides have changed
  // places.
  EXPECT_NEAR(r[2] - r[0], 20, 0.01);
  EXPECT_NEAR(r[3] - r[1], 200, 0.01);
}

TEST_F(FormTools, AddAndDeleteFields) {
  auto added = value("form_add_field", {{"doc", 1}, {"page", 1}, {"type", "text"}, {"rect", {300, 100, 400, 120}}});
  EXPECT_EQ(added["field"], "Text1");
  EXPECT_EQ(added["undo"], "Add field");
  // Joining the radio group adds a widget, not a field: the group is named.
  auto joined = value("form_add_field", {{"doc", 1}, {"page", 1}, {"type", "radio"}, {"group", "colour"},
                                         {"export", "4"}, {"rect", {300, 200, 312, 212}}});
  EXPECT_EQ(joined["field"], "colour");
  EXPECT_EQ(field("colour")["export_values"].size(), 4u);

  struct Case {
    Json args;
    std::string message;
  };
  // A rectangle 0.5 wide already counts as empty. Off cannot be an export value because it is the
  // name of the state in which a button is not on.
  const std::vector<Case> cases{
      {{{"type", "Text"}, {"rect", {0, 0, 50, 50}}}, "unknown field type \"Text\""},
      {{{"type", "text"}, {"rect", {0, 0, 50}}}, "rect must be 4 numbers"},
      {{{"type", "text"}, {"rect", {0, 0, 0.5, 50}}}, "rect is empty"},
      {{{"type", "combo"}, {"options", {"a", 1}}, {"rect", {0, 0, 50, 50}}}, "options must be an array of strings"},
      {{{"type", "radio"}, {"export", "Off"}, {"rect", {0, 0, 50, 50}}},
       "a radio button needs an export value other than Off"},
  };
  for (auto c : cases) {
    c.args["doc"] = 1;
    c.args["page"] = 1;
    auto message = refused("form_add_field", c.args);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }

  // Widgets are numbered from 1, and the count of 4 includes the button that joined the group
  // above.
  EXPECT_EQ(refused("form_delete_field", {{"doc", 1}, {"field", "colour"}, {"widget", 0}}),
            "widget must be 1 to 4: colour has 4 widgets");
  EXPECT_EQ(refused("form_delete_field", {{"doc", 1}, {"field", "colour"}, {"widget", 1.5}}),
            "widget must be an integer");
  // This is 2 to the power 63, one more than a signed 64-bit integer holds. It must be refused and
  // not wrap round to a negative number.
  EXPECT_EQ(refused("form_delete_field", {{"doc", 1}, {"field", "colour"}, {"widget", 9223372036854775808ull}}),
            "widget must be an integer");
  // With a widget number only that button goes and the field stays with three; without one, as for
  // Text1 below, the whole field is removed.
  EXPECT_EQ(value("form_delete_field", {{"doc", 1}, {"field", "colour"}, {"widget", 2}})["undo"], "Delete field");
  EXPECT_EQ(field("colour")["export_values"].size(), 3u);
  EXPECT_EQ(value("form_delete_field", {{"doc", 1}, {"field", "Text1"}})["undo"], "Delete field");
  EXPECT_EQ(field("Text1"), nullptr);
}

}  // namespace

namespace {

TEST_F(FormTools, FieldTableAddsNamedCellsInOneStep) {
  auto out = value("form_add_field_table", {{"doc", 1}, {"page", 1}, {"rect", {300, 300, 500, 360}}, {"rows", 2},
                                            {"names", {"price_N", "qty_N"}}, {"widths", {3, 1}}});
  // N in a name stands for the row number, and the cells are listed row by row. The number of
  // columns follows from the two names, since none is given.
  EXPECT_EQ(out["fields"], (Json{"price_1", "qty_1", "price_2", "qty_2"}));
  EXPECT_EQ(out["undo"], "Add text field table");
  EXPECT_EQ(field("price_1")["page"], 1);
  // Without names the next free base is used, and taken names are refused.
  auto plain = value("form_add_field_table", {{"doc", 1}, {"page", 1}, {"rect", {300, 400, 500, 440}}, {"rows", 1}});
  EXPECT_EQ(plain["fields"], (Json{"Table1_1"}));
  EXPECT_EQ(refused("form_add_field_table", {{"doc", 1}, {"page", 1}, {"rect", {300, 500, 500, 540}}, {"rows", 1},
                                             {"names", {"price_N"}}}),
            "a field named \"price_1\" already exists");
  // Two columns are asked for but only one width is given.
  EXPECT_EQ(refused("form_add_field_table",
                    {{"doc", 1}, {"page", 1}, {"rect", {0, 0, 100, 100}}, {"rows", 1}, {"columns", 2}, {"widths", {1}}}),
            "columns, names and widths must agree on the number of columns");
  // Eight rows in a height of 30 leave at most 3.75 for a row.
  EXPECT_EQ(refused("form_add_field_table", {{"doc", 1}, {"page", 1}, {"rect", {0, 0, 100, 30}}, {"rows", 8}}),
            "the rows are too short: make the area taller, or use fewer rows or less row spacing");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
