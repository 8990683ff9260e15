/*
 * Tests how form field properties are set, at two levels. The first tests call the argument
 * readers directly, comparing their error sentences and the rules or appearance changes they build
 * from JSON. The others go through the form_set_props tool on a form made by the fixture and look
 * at the engine's fields, the form_fields listing and the undo count. Between them they check that
 * one call is one undo step, that properties not named stay as they are, and that a refused call
 * changes nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "../src/forms_args.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;
using Form = quarn_testkit::FormBuilder;
namespace af = quarn_forms::af;
namespace look = quarn_forms::author::look;
namespace rules = quarn_automation::forms;

namespace {

// The error text of a reader, or "" when it accepts the value.
template <typename Reader>
std::string reader_error(Reader reader, const Json& value) {
  // Keeps the error text and drops the value, so readers with different result types can share one
  // table.
  auto out = reader(value);
  return out ? std::string() : out.error().message();
}

TEST(FormRuleReaders, RefuseWithTheirOwnSentences) {
  using Reader = std::function<std::string(const Json&)>;
  // The wrappers give the readers one common type. The table below stores pointers to them, so
  // they must stay in scope for as long as it is used.
  const Reader format = [](const Json& v) { return reader_error(rules::format_arg, v); };
  const Reader validate = [](const Json& v) { return reader_error(rules::validate_arg, v); };
  const Reader calculate = [](const Json& v) { return reader_error(rules::calculate_arg, v); };
  const Reader appearance = [](const Json& v) { return reader_error(rules::look_arg, v); };
  struct Case {
    const Reader* reader;
    Json value;
    std::string message;
  };
  const std::string format_shape =
      "format must be an object such as {\"type\": \"number\", \"decimals\": 2}, or \"none\"";
  const std::string types = " (none, number, percent, date, time, zip, zip4, phone, ssn, mask)";
  // Messages are compared whole. Type, op, style and font names must match in case, so "Number",
  // "SUM" and "Dashed" are unknown. Null means absent for min and max, but border and font refuse
  // it, and a "script" key is refused even when its value is null.
  const std::vector<Case> cases{
      {&format, "None", format_shape},
      {&format, 5, format_shape},
      {&format, {{"type", "Number"}}, "unknown format type \"Number\"" + types},
      {&format, Json::object(), "unknown format type \"\"" + types},
      {&format, {{"type", "mask"}}, "mask needs \"mask\""},
      {&validate, "min", "validate must be {\"min\": \u2026, \"max\": \u2026} or \"none\""},
      {&validate, {{"min", nullptr}, {"max", nullptr}}, "validate needs min, max or both"},
      {&validate, {{"min", "1"}}, "validate min must be a number"},
      {&validate, {{"max", true}}, "validate max must be a number"},
      {&validate, {{"min", 1}, {"least", 0}}, "unknown key \"least\" in validate (min, max)"},
      {&calculate, 1, "calculate must be {\"op\": \u2026, \"fields\": [\u2026]}, {\"notation\": \u2026} or \"none\""},
      {&calculate, {{"script", nullptr}}, "a custom calculate script is set with form_set_script (event: calculate)"},
      {&calculate, {{"op", "sum"}, {"over", 1}}, "unknown key \"over\" in calculate (op and fields, or notation)"},
      {&calculate, {{"op", "SUM"}, {"fields", {"a"}}}, "unknown op \"SUM\" (sum, product, average, min, max)"},
      {&calculate, {{"op", 3}, {"fields", {"a"}}}, "op must be one of sum, product, average, min, max"},
      {&calculate, {{"fields", {"a"}}}, "calculate needs op and fields, or a notation"},
      {&calculate, {{"op", "sum"}}, "calculate fields must be a list of field names"},
      {&calculate, {{"op", "sum"}, {"fields", {"a", 2}}}, "calculate fields must be field names (strings)"},
      {&calculate, {{"op", "sum"}, {"fields", Json::array()}}, "calculate needs fields"},
      {&calculate, {{"op", "sum"}, {"notation", "a+b"}}, "calculate takes a notation, or op and fields, not both"},
      {&calculate, {{"notation", 5}}, "notation must be a string such as \"Price * Qty\""},
      {&calculate, {{"notation", ""}},
       "the notation can't be stored as written: it is empty, or holds EVCALC or */, or ends in a lone \\"},
      {&appearance, "red", "appearance must be an object"},
      {&appearance, {{"colour", "red"}}, "unknown appearance property \"colour\""},
      {&appearance, {{"border", nullptr}}, "border must be a colour or \"none\""},
      {&appearance, {{"fill", "#12345"}}, "\"#12345\" is not a colour (use #RRGGBB or a name)"},
      {&appearance, {{"width", 12.5}}, "appearance.width must be between 0 and 12 points"},
      {&appearance, {{"width", "2"}}, "appearance.width must be between 0 and 12 points"},
      {&appearance, {{"style", 1}}, "appearance.style must be a string"},
      {&appearance, {{"style", "Dashed"}}, "unknown style \"Dashed\""},
      {&appearance, {{"font", nullptr}}, "appearance.font must be a string"},
      {&appearance, {{"font", "arial"}}, "unknown font \"arial\" (helvetica, times, courier)"},
  };
  for (const auto& c : cases) EXPECT_EQ((*c.reader)(c.value), c.message) << c.value.dump();
}

TEST(FormRuleReaders, FillDefaultsAndCapCounts) {
  using F = af::Format;
  // Unwraps the reader's result, for values that are expected to be accepted.
  auto format = [](const Json& v) { return rules::format_arg(v).value(); };
  EXPECT_EQ(format("none"), F{});
  EXPECT_EQ(format({{"type", "none"}}), F{});
  // A bare number type gets two decimals, no currency text and zero for the two style numbers.
  EXPECT_EQ(format({{"type", "number"}}), (F{F::Number{2, 0, 0, "", true}}));
  // Counts that are too large are capped rather than refused: decimals 300 becomes 255, separator
  // 9 becomes 4 and negative 7 becomes 3.
  EXPECT_EQ(format({{"type", "number"}, {"decimals", 300}, {"separator", 9}, {"negative", 7}}),
            (F{F::Number{255, 4, 3, "", true}}));
  // A negative or fractional count is not capped but passed over, so the default of 2 decimals
  // applies.
  EXPECT_EQ(format({{"type", "number"}, {"decimals", -1}}), (F{F::Number{2, 0, 0, "", true}}));
  EXPECT_EQ(format({{"type", "number"}, {"decimals", 1.5}}), (F{F::Number{2, 0, 0, "", true}}));
  // The last member is the opposite of the argument: currency_after true is stored as false.
  EXPECT_EQ(format({{"type", "number"}, {"currency", "EUR"}, {"currency_after", true}}),
            (F{F::Number{2, 0, 0, "EUR", false}}));
  EXPECT_EQ(format({{"type", "percent"}, {"separator", 1}}), (F{F::Percent{2, 1}}));
  EXPECT_EQ(format({{"type", "date"}}), (F{F::Date{"mm/dd/yyyy"}}));
  // A pattern that isn't a string falls back to the default instead of being an error.
  EXPECT_EQ(format({{"type", "time"}, {"pattern", 5}}), (F{F::Time{"HH:MM"}}));
  EXPECT_EQ(format({{"type", "ssn"}}), (F{F::Special{3}}));
  // An empty mask is accepted; leaving the mask out is what the reader refuses, as in the table
  // above.
  EXPECT_EQ(format({{"type", "mask"}, {"mask", ""}}), (F{F::Mask{""}}));

  using Range = af::Validate::Range;
  // A bound that isn't given stays empty, which differs from a bound of zero.
  EXPECT_EQ(rules::validate_arg(Json{{"min", 0}}).value(), (af::Validate{Range{0.0, std::nullopt}}));
  EXPECT_EQ(rules::validate_arg(Json("none")).value(), af::Validate{});

  using C = af::Calculate;
  // "maximum" is taken as another spelling of max. The field names keep their order and their
  // repeats.
  EXPECT_EQ(rules::calculate_arg(Json{{"op", "maximum"}, {"fields", {"b", "a", "b"}}}).value(),
            (C{C::Simple{af::SimpleOp::Max, {"b", "a", "b"}}}));
  // A null op counts as absent, so it doesn't clash with the notation.
  EXPECT_EQ(rules::calculate_arg(Json{{"op", nullptr}, {"notation", "Price * Qty"}}).value(),
            (C{C::Notation{"Price * Qty"}}));

  // "none" means two things here: it removes the fill, but for the text colour it gives black.
  // Colour names are read in any letter case, and a width of 12 is the largest accepted, where
  // 12.5 is refused.
  auto patch = rules::look_arg(Json{{"fill", "none"}, {"text_color", "none"}, {"border", "RED"}, {"width", 12},
                                    {"style", "inset"}, {"font", "times"}})
                   .value();
  EXPECT_EQ(patch.fill_color, look::ColorChange{look::Remove{}});
  EXPECT_EQ(patch.text_color, (look::Rgb{0, 0, 0}));
  EXPECT_EQ(patch.border_color, (look::ColorChange{look::Rgb{0xE3 / 255.0, 0x22 / 255.0, 0x22 / 255.0}}));
  EXPECT_EQ(patch.border_width, 12);
  EXPECT_EQ(patch.border_style, look::BorderStyle::Inset);
  EXPECT_EQ(patch.font, look::FieldFont::TimesRoman);
  // An empty object is valid for the reader and yields a patch without changes; the tool is what
  // answers "nothing to change" to it.
  EXPECT_EQ(rules::look_arg(Json::object()).value(), look::LookPatch{});
}

// Both PDF flags are worded as prohibitions, while the tool takes spell_check and scroll. True
// therefore clears the bit and false sets it.
constexpr std::uint32_t kDoNotSpellCheck = 1u << 22;
constexpr std::uint32_t kDoNotScroll = 1u << 23;

// Text fields price, qty, note and a locked one; total sums price and qty;
// a push button, a check box, and city under the parent addr; all on a page
// turned by 90 degrees.
class FormPropsTool : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    Form form;
    form.field("price", "", "/Rect [10 700 110 720]");
    form.field("qty", "", "/Rect [10 670 110 690]");
    // The sum names its fields through an Array rather than one comma-separated string, which the
    // renaming test needs to see rewritten as well.
    form.field("total", "AFSimple_Calculate(\"SUM\", new Array(\"price\", \"qty\"));", "/Rect [10 640 110 660]");
    form.field("note", "", "/Rect [10 610 110 630]");
    // 132 is 128 + 4, the PDF annotation flags for locked and for print.
    form.field("locked", "", "/F 132 /Rect [10 580 110 600]");
    form.raw("/T (go) /FT /Btn /Ff 65536 /MK << /CA (Go) >> /Rect [10 550 60 570]");
    form.check("agree", "Yes", "", "/Rect [10 520 22 532]");
    // The parent is reserved first because the child has to name it and it has to name the child.
    auto parent = form.pdf.reserve();
    auto city = form.pdf.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (city) /Parent " + Form::ref(parent) +
                             " /Rect [10 490 110 510] >>");
    form.pdf.set(parent, "<< /T (addr) /Kids [" + Form::ref(city) + "] >>");
    std::string list, annots;
    // Joins the fields the builder collected. city was added to the PDF directly and is not among
    // them, so it is handled separately below.
    for (auto f : form.fields) list += Form::ref(f) + " ";
    // The field tree starts at the parent, so /Fields gets addr and finds city through /Kids. The
    // page is the other way round: addr has no box of its own, so /Annots gets city.
    auto acroform = form.pdf.add("<< /Fields [" + list + Form::ref(parent) + "] >>");
    form.pdf.add_catalog_entry("/AcroForm " + Form::ref(acroform));
    // The quarter turn is what lets the rectangle test tell the displayed page from user space.
    form.pdf.add_page("", 612, 792, "/Rotate 90 /Annots [" + list + Form::ref(city) + "]");
    auto bytes = form.pdf.build();
    write("form.pdf", bytes);
    EXPECT_TRUE(a.call("doc_open", {{"path", "form.pdf"}}));
  }
  // Takes the arguments by value, since it adds the document number to them. The call is expected
  // to succeed; refusal() is its counterpart for calls that must fail.
  Json set(Json args) {
    args["doc"] = 1;
    return value("form_set_props", args);
  }
  std::string refusal(Json args) {
    args["doc"] = 1;
    return refused("form_set_props", args);
  }
  const quarn_engine::document::Document& document() const { return *a.session.get({1}); }
  // Finds a field by its full name, such as addr.city. An unknown name marks the test as failed
  // and returns the first field, because a reference has to refer to something. The tests look a
  // field up again after a change instead of holding on to the reference.
  const quarn_forms::Field& field(const std::string& name) const {
    for (const auto& f : *document().fields())
      if (f.name == name) return f;
    ADD_FAILURE() << "no field " << name;
    return document().fields()->front();
  }
  std::size_t undo_steps() const { return document().undo_steps(); }
  // Reads a field as the form_fields tool reports it, for properties such as caption and
  // check_style. An unknown name gives null, so comparing one of its properties with a string
  // fails.
  Json listed(const std::string& name) {
    auto out = a.call("form_fields", {{"doc", 1}});
    EXPECT_TRUE(out);
    for (const auto& f : (*out->front().as_json())["fields"])
      if (f["name"] == name) return f;
    return nullptr;
  }
};

TEST_F(FormPropsTool, OneFieldChangesWhatIsGivenInOneStep) {
  auto out = set({{"field", "price"},
                  {"tooltip", "Unit price"},
                  {"align", "center"},
                  {"max_length", 8},
                  {"format", {{"type", "number"}, {"currency", "$"}}},
                  {"validate", {{"min", 0}}},
                  {"flags", {{"scroll", false}, {"spell_check", true}}}});
  EXPECT_EQ(out["field"], "price");
  EXPECT_EQ(out["undo"], "Change field properties");
  // The key belongs to renames; a call that gives no new name leaves it out.
  EXPECT_FALSE(out.contains("formulas_updated"));
  // Seven arguments, one of them setting two flags, still make a single undo step.
  EXPECT_EQ(undo_steps(), 1u);
  const auto& price = field("price");
  EXPECT_EQ(price.tooltip, "Unit price");
  // Quadding 1 is PDF's value for centred text.
  EXPECT_EQ(price.quadding, 1);
  EXPECT_EQ(price.max_len, 8);
  EXPECT_EQ(price.actions.format, (af::Format{af::Format::Number{2, 0, 0, "$", true}}));
  EXPECT_EQ(price.actions.validate, (af::Validate{af::Validate::Range{0.0, std::nullopt}}));
  EXPECT_TRUE(price.flags & kDoNotScroll) << "scroll false sets the inverted bit";
  EXPECT_FALSE(price.flags & kDoNotSpellCheck);

  set({{"field", "price"}, {"max_length", 0}, {"format", "none"}, {"flags", {{"spell_check", false}}}});
  // A max_length of 0 takes the limit away instead of storing a limit of zero.
  EXPECT_EQ(field("price").max_len, std::nullopt);
  // Likewise "none" removes the format that the first call set.
  EXPECT_TRUE(field("price").actions.format.is_none());
  EXPECT_TRUE(field("price").flags & kDoNotSpellCheck);
  EXPECT_EQ(field("price").actions.validate, (af::Validate{af::Validate::Range{0.0, std::nullopt}}))
      << "rules not named are left alone";

  set({{"field", "agree"}, {"check_style", "star"}});
  EXPECT_EQ(listed("agree")["check_style"], "star");
  // Check styles are named in any letter case; alignment takes both spellings.
  set({{"field", "agree"}, {"check_style", "CIRCLE"}});
  EXPECT_EQ(listed("agree")["check_style"], "circle");
  set({{"field", "note"}, {"align", "centre"}});
  EXPECT_EQ(field("note").quadding, 1);
  set({{"field", "go"}, {"caption", "Send"}, {"widget", 1}});
  EXPECT_EQ(listed("go")["caption"], "Send");
}

TEST_F(FormPropsTool, RectIsReadInTheDisplayedPage) {
  // On a page turned by 90 degrees a box wide on screen is tall in user space.
  set({{"field", "note"}, {"rect", {0, 0, 100, 50}}});
  // The box is 100 wide and 50 high as displayed, with y counted down from the top left corner.
  // Turned by 90 degrees, that corner is the origin of user space and the axes swap, so the stored
  // box is 50 wide and 100 high.
  const auto r = field("note").widgets.front().rect;
  EXPECT_NEAR(r[0], 0, 1e-3);
  EXPECT_NEAR(r[1], 0, 1e-3);
  EXPECT_NEAR(r[2], 50, 1e-3);
  EXPECT_NEAR(r[3], 100, 1e-3);
  // Elements that are not numbers are passed over.
  set({{"field", "note"}, {"rect", {0, "x", 0, 40, 20}}});
  // Without the "x" the numbers are 0, 0, 40, 20: a box 40 wide on screen, stored as 20 wide and
  // 40 high.
  const auto s = field("note").widgets.front().rect;
  EXPECT_NEAR(s[2] - s[0], 20, 1e-3);
  EXPECT_NEAR(s[3] - s[1], 40, 1e-3);
}

TEST_F(FormPropsTool, ListIsOneUndoStep) {
  auto out = set({{"fields", {"qty", "price", "note"}}, {"required", true}});
  // The answer lists the names in the order of the call, not in the form's order.
  EXPECT_EQ(out["fields"], (Json{"qty", "price", "note"}));
  EXPECT_EQ(out["undo"], "Change field properties");
  EXPECT_EQ(undo_steps(), 1u);
  for (const char* name : {"qty", "price", "note"}) EXPECT_TRUE(field(name).required()) << name;
  // One undo has to take back the change on all three fields together.
  ASSERT_TRUE(a.call("edit_undo", {{"doc", 1}}));
  for (const char* name : {"qty", "price", "note"}) EXPECT_FALSE(field(name).required()) << name;
}

TEST_F(FormPropsTool, LockedFieldRefusesTheWholeList) {
  // The locked field stands between two free ones, so a tool that wrote as it went would already
  // have changed price.
  auto message = refusal({{"fields", {"price", "locked", "qty"}}, {"tooltip", "x"}});
  EXPECT_NE(message.find("locked is locked: unlock it first"), std::string::npos) << message;
  EXPECT_EQ(field("price").tooltip, std::nullopt);
  EXPECT_EQ(field("qty").tooltip, std::nullopt);
  EXPECT_EQ(undo_steps(), 0u);

  EXPECT_NE(refusal({{"field", "locked"}, {"tooltip", "x"}}).find("unlock it first"), std::string::npos);
  set({{"field", "locked"}, {"locked", true}});
  set({{"field", "locked"}, {"locked", false}, {"tooltip", "free"}});
  // Unlocking and changing may share one call; the tooltip is accepted although the field was
  // locked when the call began.
  EXPECT_EQ(field("locked").tooltip, "free");
  EXPECT_FALSE(field("locked").locked());
}

TEST_F(FormPropsTool, RenameReportsTheCalculationsItRewrote) {
  auto out = set({{"field", "price"}, {"name", "unit"}});
  EXPECT_EQ(out["field"], "unit");
  EXPECT_EQ(out["formulas_updated"], Json::array({"total"}));
  // The script of total now reads the new name, in the same place in its list.
  EXPECT_EQ(field("total").actions.calculate.reads(), (std::vector<std::string>{"unit", "qty"}));

  out = set({{"field", "note"}, {"name", "memo"}});
  // No calculation reads note. The key is still there with an empty list, unlike in a call that
  // doesn't rename.
  EXPECT_EQ(out["formulas_updated"], Json::array());
  // A plain name renames within the parent; the answer gives the name as
  // the call gave it.
  out = set({{"field", "addr.city"}, {"name", "town"}});
  EXPECT_EQ(out["field"], "town");
  EXPECT_EQ(field("addr.town").name, "addr.town");
}

TEST_F(FormPropsTool, RefusesBadArgumentsBeforeChangingAnything) {
  Json many = Json::array();
  // Runs up to and including 1000, which makes 1001 names, one more than the limit.
  for (int i = 0; i <= 1000; ++i) many.push_back("f" + std::to_string(i));
  struct Case {
    Json args;
    std::string message;
  };
  // The argument checks come with their own order: a widget without a caption is refused as such,
  // and a flag's value is checked before its name, so bogus with 1 asks for true or false while
  // bogus with true is unknown. A null tooltip and empty appearance or flags count as no change at
  // all. The calculate case shows a rule reader's sentence passed on unaltered.
  const std::vector<Case> cases{
      {Json::object(), "give either field or fields, not both"},
      {{{"field", "price"}, {"fields", {"qty"}}}, "give either field or fields, not both"},
      {{{"field", 5}}, "field must be a string"},
      {{{"field", "price"}, {"widget", 2}}, "widget requires caption or export_value"},
      {{{"fields", {"price", "qty"}}, {"widget", 2}}, "widget requires caption or export_value"},
      {{{"fields", "price"}}, "fields must be an array of field names"},
      {{{"fields", Json::array()}}, "fields must contain between 1 and 1000 names"},
      {{{"fields", many}}, "fields must contain between 1 and 1000 names"},
      {{{"fields", {"price", 3}}}, "fields must be an array of strings"},
      {{{"fields", {"price", "qty", "price"}}}, "field \"price\" is listed more than once"},
      {{{"fields", {"price", "qty"}}, {"rect", {0, 0, 10, 10}}}, "rect applies to one field; use field instead of fields"},
      {{{"field", "nope"}, {"tooltip", "x"}}, "there is no field named \"nope\" (see form_fields)"},
      {{{"field", "price"}, {"tooltip", nullptr}}, "nothing to change"},
      {{{"field", "price"}, {"appearance", Json::object()}}, "nothing to change"},
      {{{"field", "price"}, {"flags", Json::object()}}, "nothing to change"},
      {{{"field", "price"}, {"rect", {1, 2, 3}}}, "rect must be 4 numbers"},
      {{{"field", "price"}, {"export_value", 3}}, "export_value must be a string"},
      {{{"field", "go"}, {"caption", "x"}, {"widget", 0}}, "widget must be a positive 1-based index"},
      {{{"field", "go"}, {"caption", "x"}, {"widget", 1.5}}, "widget must be an integer"},
      {{{"field", "price"}, {"max_length", -1}}, "max_length must be 0 (no limit) or more"},
      {{{"field", "price"}, {"align", "Center"}}, "unknown alignment \"Center\" (left, center, right)"},
      {{{"field", "price"}, {"flags", Json::array()}}, "flags must be an object of booleans"},
      {{{"field", "price"}, {"flags", {{"bogus", true}}}}, "unknown flag \"bogus\""},
      {{{"field", "price"}, {"flags", {{"bogus", 1}}}}, "flags.bogus must be true or false"},
      {{{"field", "price"}, {"rotation", 45}}, "rotation must be 0, 90, 180 or 270, not 45"},
      {{{"field", "agree"}, {"check_style", "heart"}},
       "unknown check style \"heart\" (check, circle, cross, diamond, square, star)"},
      {{{"field", "price"}, {"calculate", {{"op", "sum"}}}}, "calculate fields must be a list of field names"},
      // The size reaches the engine, which bounds it.
      {{{"field", "price"}, {"font_size", -1}}, "font size must be a finite, non-negative number"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.args), c.message) << c.args.dump();
  // Also covers the font size, which is turned down later than the others, by the engine, and must
  // leave no step behind either.
  EXPECT_EQ(undo_steps(), 0u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
