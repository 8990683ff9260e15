/*
 * Checks how `values::set_value` turns a requested value into stored entries for each field type,
 * and which requests it refuses. Accepted values are checked through /V together with the entries
 * that must agree with it: /I for choices and /AS for button widgets. Refused ones are checked by
 * their exact message, and often by the document or the old value staying as it was. The last test
 * needs no document: it calls the list scrolling arithmetic directly on a hand-built widget.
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

TEST(ValuesWrite, MaxLenCountsCharacters) {
  Form form;
  auto code = form.field("Code", {}, "/MaxLen 5");
  auto doc = form.open();
  // Six characters against a limit of five: the value is refused, not cut short.
  auto refused = values::set_value(doc, "Code", text("abcdef"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), FormErrorKind::Invalid);
  EXPECT_EQ(refused.error().message(), "\"Code\" takes at most 5 characters");
  EXPECT_TRUE(doc.modified_objects().empty()) << "a refused value changes nothing";
  // Five two-byte characters make ten bytes. They fit the limit of 5 only because characters are
  // counted, so a byte count would refuse them.
  ASSERT_TRUE(values::set_value(doc, "Code", text("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9")));
  EXPECT_EQ(entry(doc, code, "V"), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
}

TEST(ValuesWrite, EmptyingATextFieldUnderAValuedParentStoresAnEmptyText) {
  Form form;
  auto parent = form.pdf.reserve();
  auto kid = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /T (k) /V (mine) /Parent " +
                          Form::ref(parent) + " >>");
  // Parent and widget both have a /T, so the lower one is a field of its own, addressed as "p.k",
  // and would inherit the parent's /V if it had none.
  form.pdf.set(parent, "<< /T (p) /FT /Tx /V (inherited) /Kids [" + Form::ref(kid) + "] >>");
  form.fields.push_back(parent);
  form.annots = {kid};
  auto lone = form.text("lone", "x");
  auto doc = form.open();
  ASSERT_TRUE(values::set_value(doc, "p.k", text("")));
  // Removing /V here would make "inherited" show through, so an empty string is stored. The field
  // "lone" has nothing above it, and there the entry is simply removed.
  EXPECT_EQ(entry(doc, kid, "V"), "");
  ASSERT_TRUE(values::set_value(doc, "lone", text("")));
  EXPECT_EQ(entry(doc, lone, "V"), "<absent>");
}

TEST(ValuesWrite, WrongKindsOfValueAreNamedInTheMessage) {
  Form form;
  form.field("t");
  form.raw("/T (btn) /FT /Btn /Ff 65536");
  form.raw("/T (sig) /FT /Sig");
  auto doc = form.open();
  // The expected messages quote the refused value along with its kind, so the wording for text,
  // check and choice values is pinned here too. Push buttons and signature fields get a message of
  // their own, whatever the type of the value.
  struct Case {
    std::string name;
    FieldValue value;
    std::string message;
  } cases[] = {
      {"t", check(true), "\"t\" is a Text field and can't take Check(true)"},
      {"t", choice({"a", "b"}), "\"t\" is a Text field and can't take Choice([\"a\", \"b\"])"},
      {"btn", text("x"), "\"btn\" is a button; it has no value"},
      {"sig", text("x"), "\"sig\" is a signature field; sign it with Fill & Sign or a digital ID"},
  };
  for (const auto& c : cases) {
    auto r = values::set_value(doc, c.name, c.value);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
  }
  // Checked once after the loop, which covers all the refusals: none may touch the document before
  // the kind of value has been checked.
  EXPECT_TRUE(doc.modified_objects().empty());
}

TEST(ValuesWrite, ComboMatchesExportOrDisplayTextAndRefusesOthers) {
  Form form;
  // The first option is a pair of export and display text, the second a single string serving as
  // both. Setting "Apple" matches the display text, but /V gets the export text "apl" and /I its
  // position, 0.
  auto fruit = form.raw("/T (Fruit) /FT /Ch /Ff 131072 /Opt [[(apl) (Apple)] (Pear)]");
  auto free = form.raw("/T (Free) /FT /Ch /Ff 393216 /Opt [(Pear)]");
  auto doc = form.open();
  ASSERT_TRUE(values::set_value(doc, "Fruit", text("Apple")));
  EXPECT_EQ(entry(doc, fruit, "V"), "apl");
  EXPECT_EQ(entry(doc, fruit, "I"), "[0]");
  // The message lists display texts (Apple, not apl), since those are what a user sees in the
  // list.
  auto refused = values::set_value(doc, "Fruit", text("Kiwi"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "\"Fruit\" has no option \"Kiwi\" (options: Apple, Pear)");
  EXPECT_EQ(entry(doc, fruit, "V"), "apl") << "nothing changes on a refused value";
  // Both entries are valid options, so it is their number that is refused; the second could not be
  // stored without multiple selection.
  EXPECT_EQ(values::set_value(doc, "Fruit", choice({"apl", "Pear"})).error().message(),
            "\"Fruit\" takes a single value");

  // The flags are 131072 + 262144, a combo that also accepts typed text. Kiwi is stored as it is,
  // and there is no /I because it has no position among the options.
  ASSERT_TRUE(values::set_value(doc, "Free", text("Kiwi")));
  EXPECT_EQ(entry(doc, free, "V"), "Kiwi");
  EXPECT_EQ(entry(doc, free, "I"), "<absent>");
}

TEST(ValuesWrite, MultiSelectListStoresChosenOrderAndSortedIndices) {
  Form form;
  auto list = form.raw("/T (L) /FT /Ch /Ff 2097152 /Opt [(a) (b) (c)] /AS /Old");
  auto doc = form.open();
  ASSERT_TRUE(values::set_value(doc, "L", choice({"b", "c"})));
  EXPECT_EQ(entry(doc, list, "V"), "[b c]");
  EXPECT_EQ(entry(doc, list, "I"), "[1 2]");
  // /V keeps the order of choosing, c before a, while /I is sorted by position: c is 2 and a is 0,
  // giving [0 2]. Deriving one from the other by order would pair them wrongly.
  ASSERT_TRUE(values::set_value(doc, "L", choice({"c", "a"})));
  EXPECT_EQ(entry(doc, list, "V"), "[c a]");
  EXPECT_EQ(entry(doc, list, "I"), "[0 2]");
  EXPECT_EQ(entry(doc, list, "AS"), "<absent>") << "a redrawn choice widget loses /AS";
  EXPECT_EQ(field_named(doc, "L").values, (std::vector<std::string>{"c", "a"}));
}

TEST(ValuesWrite, CheckBoxTextsAndStates) {
  Form form;
  auto box = form.check("c", "Yes", "");
  auto doc = form.open();
  // The cases run on one document, each starting from the state the last one left, so on and off
  // alternate and a write that did nothing would show. " TRUE " covers spaces and capitals; an
  // empty text and a radio value without an option both mean off.
  struct Case {
    FieldValue value;
    std::string v;
  } cases[] = {{text(" TRUE "), "/Yes"}, {text(""), "/Off"}, {text("checked"), "/Yes"},
               {check(false), "/Off"}, {radio("Yes"), "/Yes"}, {radio(std::nullopt), "/Off"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(values::set_value(doc, "c", c.value)) << c.v;
    EXPECT_EQ(entry(doc, box, "V"), c.v);
    EXPECT_EQ(entry(doc, box, "AS"), c.v);
  }
  // "maybe" is neither a word for on or off nor the name of a state, so it is refused instead of
  // being taken as off.
  EXPECT_EQ(values::set_value(doc, "c", text("maybe")).error().message(), "\"c\" is a check box: use true or false");
}

TEST(ValuesWrite, CheckBoxStateNameTurnsOnTheFirstWidgetsState) {
  Form form;
  auto field = form.pdf.reserve();
  auto w1 = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /Parent " + Form::ref(field) +
                         " /AP << /N << /Yes 1 0 R /Off 1 0 R >> >> >>");
  auto w2 = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /Parent " + Form::ref(field) +
                         " /AP << /N << /No2 1 0 R /Off 1 0 R >> >> >>");
  form.pdf.set(field, "<< /T (c) /FT /Btn /Kids [" + Form::ref(w1) + " " + Form::ref(w2) + "] >>");
  form.fields.push_back(field);
  form.annots = {w1, w2};
  auto doc = form.open();
  // "No2" is recognised because the second widget has that state, but it merely means on. The
  // first widget's state, Yes, is written, and w2 goes off since it has no state of that name.
  ASSERT_TRUE(values::set_value(doc, "c", text("No2")));
  EXPECT_EQ(entry(doc, field, "V"), "/Yes") << "the written state is the first widget's on state";
  EXPECT_EQ(entry(doc, w1, "AS"), "/Yes");
  EXPECT_EQ(entry(doc, w2, "AS"), "/Off");
}

TEST(ValuesWrite, CheckBoxWithoutAppearanceGetsStatesAndShowsOn) {
  Form form;
  // There is no /AP at all, so no state name can be read from the widget and Yes is used.
  auto box = form.raw("/T (c) /FT /Btn");
  auto doc = form.open();
  ASSERT_TRUE(values::set_value(doc, "c", check(true)));
  EXPECT_EQ(entry(doc, box, "V"), "/Yes");
  EXPECT_EQ(entry(doc, box, "AS"), "/Yes");
  // The reader takes the state from the widget again, which shows that the appearance now really
  // has a Yes state and not just that /V and /AS say so.
  EXPECT_EQ(field_named(doc, "c").widgets.at(0).on_state, std::optional<std::string>("Yes"));
}

// Some makers leave the appearance of the on state an empty dictionary and
// ask viewers to draw it; filled, such a box must still show its mark.
TEST(ValuesWrite, CheckBoxWhoseOnAppearanceIsNoFormGetsItDrawn) {
  Form form;
  auto box = form.raw("/T (c) /FT /Btn /DA (/ZaDb 10 Tf 0 g) /AP << /N << /Yes << >> >> >>");
  auto doc = form.open();
  ASSERT_TRUE(values::set_value(doc, "c", check(true)));
  EXPECT_EQ(entry(doc, box, "AS"), "/Yes");
  auto widget = doc.get(box, 0);
  // /AP, /N and the state may each be stored inline or as a reference after the write, so every
  // level is resolved before it is looked into.
  auto ap = doc.resolve(*widget->dict_or_stream_dict()->get("AP"));
  auto normal = doc.resolve(*ap->dict_or_stream_dict()->get("N"));
  const auto* on = normal->dict_or_stream_dict()->get("Yes");
  ASSERT_NE(on, nullptr);
  // The on state began as an empty dictionary; it has to be a stream now, as a dictionary alone
  // draws nothing.
  EXPECT_TRUE(doc.resolve(*on)->is_stream());
}

TEST(ValuesWrite, RadioGroupsByStateOrExportValue) {
  Form form;
  auto group = form.pdf.reserve();
  auto w1 = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /Parent " + Form::ref(group) +
                         " /AP << /N << /0 1 0 R /Off 1 0 R >> >> >>");
  auto w2 = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /Parent " + Form::ref(group) +
                         " /AP << /N << /1 1 0 R /Off 1 0 R >> >> >>");
  // /Opt pairs with the widgets by position: Tea belongs to the first, whose state is 0, and
  // Coffee to the second, whose state is 1. The export text is used for matching, while /V and /AS
  // hold the state name.
  form.pdf.set(group, "<< /T (r) /FT /Btn /Ff 49152 /Opt [(Tea) (Coffee)] /Kids [" + Form::ref(w1) + " " +
                          Form::ref(w2) + "] >>");
  form.fields.push_back(group);
  form.annots = {w1, w2};
  auto doc = form.open();
  ASSERT_TRUE(values::set_value(doc, "r", text("Coffee")));
  EXPECT_EQ(entry(doc, group, "V"), "/1");
  EXPECT_EQ(entry(doc, w1, "AS"), "/Off");
  EXPECT_EQ(entry(doc, w2, "AS"), "/1");
  EXPECT_EQ(values::set_value(doc, "r", text("Milk")).error().message(),
            "\"r\" has no option \"Milk\" (options: Tea, Coffee)");
  EXPECT_EQ(values::set_value(doc, "r", check(true)).error().message(),
            "\"r\" is a radio group: choose one of its options");
  // Choosing nothing is refused because the flags, 32768 + 16384, include the one that keeps a
  // choice selected.
  EXPECT_EQ(values::set_value(doc, "r", radio(std::nullopt)).error().message(),
            "\"r\" must keep one option selected");
  // The three refusals above leave Coffee's state in place.
  EXPECT_EQ(entry(doc, group, "V"), "/1");
}

TEST(ValuesWrite, ListScrollKeepsTheSelectionInView) {
  Widget w;
  w.rect = {0, 0, 100, 40};
  w.list_rows = appearance::ListRows{0, 2, 12, 10};
  const std::size_t seven[] = {7};
  // Row 7 is below the view, so the list scrolls just far enough to make it the last visible row:
  // with three rows showing, the top becomes 5 and rows 5 to 7 are seen.
  EXPECT_EQ(values::widget_scroll(w, seven, 10), (std::pair<std::uint64_t, std::uint64_t>{0, 5}));
  const std::size_t shown[] = {1, 2};
  // Rows 1 and 2 are already in view from the top, so the list doesn't move.
  EXPECT_EQ(values::widget_scroll(w, shown, 10), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
  // Rows 1 and 9 don't fit into one view. The first selected row wins and becomes the top.
  const std::size_t spread[] = {1, 9};
  EXPECT_EQ(values::widget_scroll(w, spread, 10), (std::pair<std::uint64_t, std::uint64_t>{0, 1}));
  // With the largest possible top, adding the visible rows would wrap round to a small number. The
  // result must still be an upward scroll to row 7.
  w.list_rows->top = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(values::widget_scroll(w, seven, 10)->second, 7u);
  // Without known list rows there is nothing to measure, so the answer is none and not a scroll to
  // the top.
  w.list_rows.reset();
  EXPECT_EQ(values::widget_scroll(w, seven, 10), std::nullopt);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
