/*
 * Exercises what a write does to a widget's drawn side: which appearance states survive a merge,
 * whether the old stream object is reused, and what is left behind when text cannot be drawn.
 * Forms come from the builder, whose returned object numbers are kept, so that after a write
 * through `values` the raw dictionaries can be read back by number. Flags and markers are compared
 * as entries; no pixels are looked at.
 */
#include <gtest/gtest.h>

#include "quarn_forms/values.hpp"
#include "quarn_testkit/form.hpp"
#include "values_support.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms;
using namespace values_test;
using Form = quarn_testkit::FormBuilder;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

// No reference is resolved here: an indirect /AP gives none, and the result names the object
// holding the stream. Comparing two results therefore tells reuse from replacement, not whether
// the drawing changed.
std::optional<quarn_cos::object::ObjRef> normal_ref(const quarn_cos::document::Document& doc, std::uint32_t widget) {
  auto d = dict_of(doc, widget);
  const auto* ap = d.get("AP");
  if (!ap || !ap->as_dict()) return std::nullopt;
  return ap->as_dict()->reference("N");
}

TEST(ValuesRedraw, MergingKeepsDownStatesOnlyWhenTheyStillExist) {
  Form form;
  auto box = form.raw("/T (c) /FT /Btn /AP << /N << /Yes 1 0 R /Off 1 0 R >> /D << /Yes 1 0 R /Gone 1 0 R >> >>");
  auto doc = form.open();
  Dict states;
  states.set("Yes", Object(quarn_cos::object::ObjRef{1, 0}));
  states.set("Off", Object(quarn_cos::object::ObjRef{1, 0}));
  Dict by_states;
  by_states.set("N", Object(states));
  // The old /D has Yes and Gone, the new /N has Yes and Off. Gone has no normal state left to pair
  // with, so /D shrinks from two entries to one.
  auto merged = values::merged_appearance(doc, {box, 0}, by_states);
  ASSERT_NE(merged.get("D"), nullptr);
  EXPECT_EQ(merged.get("D")->as_dict()->size(), 1u);
  EXPECT_TRUE(merged.get("D")->as_dict()->contains("Yes"));

  // With a lone stream under /N there are no state names to match, so /D is dropped whole.
  Dict single;
  single.set("N", Object(quarn_cos::object::ObjRef{1, 0}));
  auto replaced = values::merged_appearance(doc, {box, 0}, single);
  EXPECT_EQ(replaced.get("D"), nullptr);
}

TEST(ValuesRedraw, APasswordStreamIsReplacedInPlace) {
  Form form;
  auto pin = form.field("pin", {}, "/Ff 8192");
  auto name = form.field("name");
  auto doc = form.open();
  ASSERT_TRUE(values::set_value(doc, "pin", text("1")));
  auto first = normal_ref(doc, pin);
  ASSERT_TRUE(values::set_value(doc, "pin", text("12")));
  EXPECT_EQ(normal_ref(doc, pin), first) << "the stream of the typed value is overwritten";

  ASSERT_TRUE(values::set_value(doc, "name", text("a")));
  auto plain = normal_ref(doc, name);
  // An ordinary field gets a new stream object on a second write, unlike the password field above,
  // whose old stream would otherwise keep the earlier typed text in the document.
  ASSERT_TRUE(values::set_value(doc, "name", text("b")));
  EXPECT_NE(normal_ref(doc, name), plain);
}

TEST(ValuesRedraw, UndrawableCharactersAskViewersToRedraw) {
  Form form;
  auto field = form.field("t");
  auto doc = form.open();
  // The three bytes are one character, U+2603. The write still succeeds; the field is marked and
  // the form asks viewers to draw it. A later drawable text removes the mark from the field.
  ASSERT_TRUE(values::set_value(doc, "t", text("\xE2\x98\x83")));
  EXPECT_NE(entry(doc, field, "TQUndrawn"), "<absent>");
  auto acro = read::acroform(doc).value();
  EXPECT_EQ(acro.get("NeedAppearances")->as_bool(), std::optional<bool>(true));
  ASSERT_TRUE(values::set_value(doc, "t", text("plain")));
  EXPECT_EQ(entry(doc, field, "TQUndrawn"), "<absent>");
}

TEST(ValuesRedraw, FormatScriptTextIsRetriedWithEnglishDates) {
  Form form;
  auto field = form.field("d");
  auto doc = form.open();
  Field dated = field_named(doc, "d");
  dated.actions.format_script = "showDate();";
  FakeScripts host;
  host.on_run = [](FieldEvent event, std::string_view, const Field&, std::string_view value,
                   const std::vector<Field>&) {
    // The Format answer ends in Cyrillic letters, which leads to one rerun; its "1 Jan" can be
    // drawn, so neither the mark nor NeedAppearances appears. Other events echo the value.
    return ScriptResult{event == FieldEvent::Format ? "1 \xD1\x8F\xD0\xBD\xD0\xB2" : std::string(value), {},
                        std::nullopt, true};
  };
  host.on_rerun = [](FieldEvent, std::string_view, const Field&, std::string_view, const std::vector<Field>&) {
    return ScriptResult{"1 Jan", {}, std::nullopt, true};
  };
  ASSERT_TRUE(values::write_value(doc, dated, text("2024-01-01"), host));
  EXPECT_EQ(host.reruns, 1);
  EXPECT_EQ(entry(doc, field, "TQUndrawn"), "<absent>");
  EXPECT_FALSE(read::acroform(doc)->contains("NeedAppearances"));
  EXPECT_EQ(entry(doc, field, "V"), "2024-01-01") << "the display text is never stored";
}

}  // namespace

}  // namespace QUARN_TEST_FILE
