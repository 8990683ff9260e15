/*
 * Builds small PDF forms in memory, opens them and checks what the reader makes of the actions
 * stored on fields and widgets. The tests put field dictionaries into a form builder, open the
 * document and look fields up by name through two helpers, one for the standard actions and one
 * for the push-button action. Both helpers start a new decode budget per call, so a test that
 * wants fields to share one allowance has to call the reader itself.
 */
#include <gtest/gtest.h>

#include "quarn_forms/actions.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms;
using quarn_cos::object::ObjRef;
using quarn_testkit::hex_string;
using Form = quarn_testkit::FormBuilder;
using B = af::ButtonAction;

// The script goes in as a hex string, so its quotes, parentheses and line breaks need no escaping
// inside the dictionary.
std::string js(const std::string& script) {
  return "<< /S /JavaScript /JS " + hex_string(script) + " >>";
}

// The standard actions of the named field, read afresh with a budget of
// `allowance` bytes.
af::Actions actions_of(const quarn_cos::document::Document& doc, const std::string& name,
                       std::uint64_t allowance = 64u << 20) {
  for (const auto& f : read::fields(doc)) {
    if (f.name != name) continue;
    auto object = doc.get(f.object);
    auto budget = quarn_cos::budget::DecodeBudget::new_(allowance, 0);
    return read::actions_of(doc, *object->dict_or_stream_dict(), f.widget_refs(), budget);
  }
  // The failure is recorded without ending the test, and an empty result is returned. Without it a
  // misspelt name would pass where an empty Actions is expected.
  ADD_FAILURE() << "no field " << name;
  return {};
}

std::optional<B> button_of(const quarn_cos::document::Document& doc, const std::string& name) {
  for (const auto& f : read::fields(doc)) {
    if (f.name != name) continue;
    auto object = doc.get(f.object);
    auto budget = read::script_allowance();
    return read::button_action(doc, *object->dict_or_stream_dict(), f.widget_refs(), read::page_refs(doc),
                               budget);
  }
  ADD_FAILURE() << "no field " << name;
  return std::nullopt;
}

TEST(ActionReading, FormatKeystrokeValidateAndCalculate) {
  Form form;
  form.raw("/T (num) /FT /Tx /AA << /F " + js("AFNumber_Format(2, 0, 0, 0, \"\", true);") + " /K " +
           js("AFNumber_Keystroke(2, 0, 0, 0, \"\", true);") + " >>");
  form.raw("/T (mask) /FT /Tx /AA << /K " + js("AFSpecial_KeystrokeEx(\"999\");") + " >>");
  // Four cases in one field: /F and /K hold scripts that are kept as text and named in custom, /V
  // is recognised as the range 0 to 100, and /C is only white space and so counts as absent.
  form.raw("/T (own) /FT /Tx /AA << /F " + js("event.value = this.getField('x').value;") + " /K " +
           js("if (1) {}") + " /V " + js("AFRange_Validate(true, 0, true, 100);") + " /C " + js(" \n ") +
           " >>");
  form.raw("/T (blank) /FT /Tx /AA << /F " + js(" \r\n\t") + " >>");
  auto doc = form.open();

  auto num = actions_of(doc, "num");
  EXPECT_TRUE(std::holds_alternative<af::Format::Number>(num.format.value));
  EXPECT_TRUE(num.custom.empty());
  EXPECT_EQ(num.keystroke_script, std::nullopt) << "a recognised format drops the keystroke script";

  EXPECT_EQ(actions_of(doc, "mask").format, (af::Format{af::Format::Mask{"999"}}));

  auto own = actions_of(doc, "own");
  EXPECT_EQ(own.custom, (std::vector<std::string>{"format", "keystroke"}));
  EXPECT_EQ(own.format_script, std::optional<std::string>("event.value = this.getField('x').value;"));
  EXPECT_EQ(own.keystroke_script, std::optional<std::string>("if (1) {}"));
  EXPECT_EQ(own.validate, (af::Validate{af::Validate::Range{0.0, 100.0}}));
  EXPECT_EQ(own.calculate_script, std::nullopt);

  EXPECT_EQ(actions_of(doc, "blank"), af::Actions{});
}

// The /AA sits on the widgets and not on the field. With one widget its script is read as the
// field's; with two, none is taken, even though both carry the same script.
TEST(ActionReading, WidgetActionsOnlyForASingleWidget) {
  Form form;
  auto calc = "/AA << /C " + js("x = 1;") + " >>";
  for (const char* name : {"one", "two"}) {
    // The number is reserved first because the widgets name the field as /Parent before the field
    // can list them as /Kids.
    auto field = form.pdf.reserve();
    std::string kids;
    const int count = std::string(name) == "one" ? 1 : 2;
    for (int i = 0; i < count; ++i) {
      auto w = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /Parent " + Form::ref(field) +
                            " " + calc + " >>");
      kids += Form::ref(w) + " ";
      form.annots.push_back(w);
    }
    form.pdf.set(field, "<< /T (" + std::string(name) + ") /FT /Tx /Kids [" + kids + "] >>");
    form.fields.push_back(field);
  }
  auto doc = form.open();
  EXPECT_EQ(actions_of(doc, "one").calculate_script, std::optional<std::string>("x = 1;"));
  EXPECT_EQ(actions_of(doc, "two"), af::Actions{});
}

TEST(ActionReading, ScriptStreamsShareOneAllowance) {
  Form form;
  // 200 spaces and 6 characters of script make 206 bytes, more than the allowance of 100; the
  // other stream takes 6.
  auto big = form.pdf.add_stream("", std::string(200, ' ') + "x = 1;");
  auto small = form.pdf.add_stream("", "y = 2;");
  form.raw("/T (big) /FT /Tx /AA << /C << /JS " + Form::ref(big) + " >> >>");
  form.raw("/T (small) /FT /Tx /AA << /C << /JS " + Form::ref(small) + " >> >>");
  auto doc = form.open();
  EXPECT_EQ(actions_of(doc, "big", 100).calculate_script, std::nullopt);
  EXPECT_EQ(actions_of(doc, "small", 100).calculate_script, std::optional<std::string>("y = 2;"));

  auto fields = read::fields(doc);
  // One budget now serves the whole loop. The first field exhausts it, so even the 6-byte script,
  // which was read above with 100 bytes of its own, is not read.
  auto budget = quarn_cos::budget::DecodeBudget::new_(100, 0);
  for (const auto& f : fields) {
    auto object = doc.get(f.object);
    auto a = read::actions_of(doc, *object->dict_or_stream_dict(), f.widget_refs(), budget);
    EXPECT_EQ(a.calculate_script, std::nullopt) << f.name << ": the allowance is spent by the first";
  }
}

TEST(ActionReading, PushButtonActions) {
  Form form;
  auto parent = form.pdf.reserve();
  // The child's own name is b and its full name is a.b. The reset list is expected to hold the
  // first and the hide action the second.
  auto kid = form.pdf.add("<< /T (b) /Parent " + Form::ref(parent) + " >>");
  form.pdf.set(parent, "<< /T (a) /Kids [" + Form::ref(kid) + "] >>");
  auto l1 = form.pdf.add("<< /Type /OCG /Name (1) >>");
  auto l2 = form.pdf.add("<< /Type /OCG /Name (2) >>");
  auto l3 = form.pdf.add("<< /Type /OCG /Name (3) >>");
  const std::string button = "/FT /Btn /Ff 65536 ";
  // A reference names the field by its own /T; one that leads to a string
  // names nothing.
  auto loose = form.pdf.add("(loose)");
  form.raw("/T (reset) " + button + "/A << /S /ResetForm /Fields [" + Form::ref(kid) + " (Name) " +
           Form::ref(loose) + " /Other] /Flags 1 >>");
  // An empty array is a list that names no field; no /Fields is no list.
  form.raw("/T (reset-empty) " + button + "/A << /S /ResetForm /Fields [] >>");
  form.raw("/T (reset-all) " + button + "/A << /S /ResetForm /Flags 1 >>");
  form.raw("/T (hide) " + button + "/A << /S /Hide /T " + Form::ref(kid) + " >>");
  form.raw("/T (named) " + button + "/A << /S /GoTo /D (somewhere) >>");
  // An operator applies to the references after it until the next one, so /OFF covers two layers.
  // /Bogus is no known operator, and the reference behind it is dropped.
  form.raw("/T (layers) " + button + "/A << /S /SetOCGState /State [/OFF " + Form::ref(l1) + " " +
           Form::ref(l2) + " /Toggle " + Form::ref(l3) + " /Bogus " + Form::ref(l1) + "] >>");
  // /TQXfaImage wins over /A: the result is an icon import and not the Print menu item.
  form.raw("/T (icon) " + button + "/TQXfaImage true /A << /S /Named /N /Print >>");
  // A script that just prints is reported as the menu item Print, and it is found under /AA /U
  // when there is no /A.
  form.raw("/T (print) " + button + "/AA << /U " + js("this.print();") + " >>");
  form.raw("/T (submit) " + button + "/A << /S /SubmitForm /F << /FS /URL /F (https://s.example) >> >>");
  auto field = form.pdf.reserve();
  auto w1 =
      form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /Parent " + Form::ref(field) + " >>");
  // Only the second widget has an action, so reading must go on past a first widget that has none.
  auto w2 = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /Parent " + Form::ref(field) +
                         " /A << /S /URI /URI (https://w.example) >> >>");
  form.pdf.set(field, "<< /T (second) " + button + "/Kids [" + Form::ref(w1) + " " + Form::ref(w2) + "] >>");
  form.fields.push_back(field);
  form.annots = {w1, w2};
  auto doc = form.open();

  using Names = std::vector<std::string>;
  EXPECT_EQ(button_of(doc, "reset"), (B{B::ResetForm{Names{"b", "Name", "Other"}, true}}));
  EXPECT_EQ(button_of(doc, "reset-empty"), (B{B::ResetForm{Names{}, false}}));
  EXPECT_EQ(button_of(doc, "reset-all"), (B{B::ResetForm{std::nullopt, true}}));
  EXPECT_EQ(button_of(doc, "hide"), (B{B::Hide{{"a.b"}, true}}));
  EXPECT_EQ(button_of(doc, "named"), std::nullopt);
  EXPECT_EQ(button_of(doc, "layers"), (B{B::SetLayers{{{af::LayerOp::Off, ObjRef{l1, 0}},
                                                       {af::LayerOp::Off, ObjRef{l2, 0}},
                                                       {af::LayerOp::Toggle, ObjRef{l3, 0}}},
                                                      true}}));
  EXPECT_EQ(button_of(doc, "icon"), (B{B::ImportIcon{}}));
  EXPECT_EQ(button_of(doc, "print"), (B{B::Named{"Print"}}));
  EXPECT_EQ(button_of(doc, "submit"), (B{B::Submit{"https://s.example"}}));
  EXPECT_EQ(button_of(doc, "second"), (B{B::Uri{"https://w.example"}}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
