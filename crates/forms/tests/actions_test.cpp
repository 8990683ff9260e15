/*
 * Checks the trigger and action pairs of a field: how they are read from /A and /AA, described,
 * written back, and how chained actions are counted. Several tests open a form, list a field's
 * actions, hand the same or another list to set_field_actions and compare the stored text of the
 * widgets. An action equal to what is stored is left alone, a different one is replaced, and a
 * trigger missing from the list is cleared. Page numbers count from 0 in actions and from 1 in
 * messages.
 */
#include "quarn_forms/actions.hpp"

#include <gtest/gtest.h>

#include "quarn_forms/read.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms::actions;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_forms::FormError;
using quarn_testkit::compact_text;
using Form = quarn_testkit::FormBuilder;
using A = FieldAction;

std::vector<ObjRef> pages_of(const quarn_cos::document::Document& doc) {
  std::vector<ObjRef> out;
  for (const auto& page : quarn_model::pages(doc)) out.push_back(page.id);
  return out;
}

std::string widget_text(const quarn_cos::document::Document& doc, std::uint32_t num) {
  return compact_text(*doc.get(num, 0));
}

// The action a widget's entry leads to, as text.
std::string action_text(const quarn_cos::document::Document& doc, std::uint32_t widget, const char* key,
                        const char* aa_key = nullptr) {
  // With aa_key set, key is ignored and the widget must have an /AA, which is dereferenced
  // straight away. A reference is resolved, so the text is that of the action itself and not of
  // its object number.
  auto w = doc.get(widget, 0);
  const auto* d = w->as_dict();
  auto aa = aa_key ? doc.resolve(*d->get("AA")) : nullptr;
  const Object* entry = aa_key ? aa->as_dict()->get(aa_key) : d->get(key);
  if (!entry) return "none";
  return compact_text(*doc.resolve(*entry));
}

TEST(FieldActions, TriggerIdsAndDescriptions) {
  for (auto t : kTriggers) EXPECT_EQ(from_id(id(t)), t);
  EXPECT_EQ(from_id("on_blur"), Trigger::OnBlur);
  EXPECT_EQ(from_id("Mouse_up"), std::nullopt);
  // GoTo{0} is described as page 1, a Hide whose flag is false reads as Show, and a reset with no
  // names ends without the colon.
  const std::vector<std::pair<FieldAction, std::string>> cases = {
      {{A::JavaScript{"x()"}}, "Run a JavaScript"},
      {{A::Uri{"https://a.example"}}, "Open a web link: https://a.example"},
      {{A::ResetForm{{"a", "b"}}}, "Reset a form: a, b"},
      {{A::ResetForm{}}, "Reset a form"},
      {{A::Named{"Print"}}, "Execute a menu item: Print"},
      {{A::GoTo{0}}, "Go to a page view: page 1"},
      {{A::Hide{{"a", "b"}, true}}, "Hide a field: a, b"},
      {{A::Hide{{"a"}, false}}, "Show a field: a"},
      {{A::SubmitForm{"https://s.example"}}, "Submit a form: https://s.example"},
      {{A::Other{"Launch"}}, "Launch"},
  };
  for (const auto& [action, text] : cases) EXPECT_EQ(action.describe(), text);
}

TEST(FieldActions, WrittenDictionaries) {
  // Object numbers 4 and 9 differ from the indexes 0 and 1, so GoTo{1} must come out as 9 0 R and
  // a mix-up of the two would show.
  const std::vector<ObjRef> pages{{4, 0}, {9, 0}};
  const std::vector<std::pair<FieldAction, std::string>> cases = {
      {{A::JavaScript{"x()"}}, "<</Type/Action/S/JavaScript/JS(x\\(\\))>>"},
      {{A::Uri{"https://a"}}, "<</Type/Action/S/URI/URI(https://a)>>"},
      {{A::ResetForm{}}, "<</Type/Action/S/ResetForm>>"},
      {{A::ResetForm{{"a"}}}, "<</Type/Action/S/ResetForm/Fields[(a)]>>"},
      {{A::Named{"NextPage"}}, "<</Type/Action/S/Named/N/NextPage>>"},
      {{A::GoTo{1}}, "<</Type/Action/S/GoTo/D[9 0 R/Fit]>>"},
      {{A::Hide{{"a", "b"}, false}}, "<</Type/Action/S/Hide/T[(a)(b)]/H false>>"},
      {{A::SubmitForm{"u"}}, "<</Type/Action/S/SubmitForm/F<</FS/URL/F(u)>>/Flags 4>>"},
  };
  for (const auto& [action, text] : cases) {
    auto dict = write(action, pages);
    ASSERT_TRUE(dict) << text;
    EXPECT_EQ(compact_text(Object(*dict)), text);
  }
  // Index 2 is one past the two pages; the message counts from 1 and says page 3.
  auto beyond = write({A::GoTo{2}}, pages);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().message(), "the document has no page 3");
}

TEST(FieldActions, ListingReadsEveryTriggerAndKeepsWhatItCannotRead) {
  Form form;
  // This page is expected first in page order, hence GoTo{0} for /Fo below.
  auto other_page = form.pdf.add_page("");
  auto parent = form.pdf.add("<< /T (a) >>");
  auto kid = form.pdf.add("<< /T (b) /Parent " + Form::ref(parent) + " >>");
  auto js = form.pdf.add_flate_stream("", "app.alert(1);");
  auto named_goto = form.pdf.add("<< /S /GoTo /D (chapter) >>");
  // Both /A and /AA /U are given for mouse up: /A is the one listed, and the script under /U is
  // passed over.
  auto w = form.raw(
      "/T (f) /FT /Btn /Ff 65536 /A << /S /URI /URI (https://a.example) >>"
      " /AA << /U << /S /JavaScript /JS (ignored) >> /D << /S /JavaScript /JS " +
      Form::ref(js) + " >> /E << /S /Hide /T [" + Form::ref(kid) +
      " (c)] /H false >>"
      " /X " +
      Form::ref(named_goto) + " /Fo << /S /GoTo /D [" + Form::ref(other_page) +
      " /XYZ 0 0 0] >>"
      " /Bl << /S /Launch /F (x.exe) >> >>");
  auto doc = form.open();
  auto listed = field_actions(doc, "f");
  ASSERT_TRUE(listed);
  // The go-to a named destination cannot be read and is listed as another
  // type, so that writing the listing back keeps it; the hide list keeps
  // its string and skips the reference to a field.
  const std::vector<TriggerAction> expected = {
      {Trigger::MouseUp, {A::Uri{"https://a.example"}}},
      {Trigger::MouseDown, {A::JavaScript{"app.alert(1);"}}},
      {Trigger::MouseEnter, {A::Hide{{"c"}, false}}},
      {Trigger::MouseExit, {A::Other{"GoTo"}}},
      {Trigger::OnFocus, {A::GoTo{0}}},
      {Trigger::OnBlur, {A::Other{"Launch"}}},
  };
  EXPECT_EQ(*listed, expected);

  // Writing the listing back makes no object and keeps every action as it
  // was, the one it could not read too.
  const auto objects = doc.object_numbers().size();
  // The stored text is taken before writing because the listing holds less than the document: the
  // hide list has lost its field reference and the go-to its destination name.
  const std::string enter = action_text(doc, w, nullptr, "E");
  const std::string exit = action_text(doc, w, nullptr, "X");
  ASSERT_TRUE(set_field_actions(doc, "f", *listed));
  EXPECT_EQ(doc.object_numbers().size(), objects);
  EXPECT_EQ(action_text(doc, w, nullptr, "E"), enter);
  // Guards the next comparison, which would also hold if the entry were missing both times.
  EXPECT_NE(exit, "none");
  EXPECT_EQ(action_text(doc, w, nullptr, "X"), exit);
  EXPECT_EQ(action_text(doc, w, nullptr, "Bl"), "<</S/Launch/F(x.exe)>>");
  EXPECT_EQ(*field_actions(doc, "f"), expected);

  auto missing = field_actions(doc, "nobody");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), FormError::Kind::NoField);
}

// A go-to that names no page of the document reads as no GoTo; the listing
// still shows that the trigger has an action, by its type, and writing the
// listing back leaves it as it was.
TEST(FieldActions, GoToNamingNoPageIsListedByItsTypeAndKept) {
  struct Case {
    const char* name;
    std::string action;  // %OTHER% stands for a dictionary that is no page
  } cases[] = {
      {"a named destination", "<< /S /GoTo /D (chapter) >>"},
      {"no destination", "<< /S /GoTo >>"},
      {"an empty destination", "<< /S /GoTo /D [] >>"},
      {"an object that is no page", "<< /S /GoTo /D [%OTHER% /Fit] >>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Form form;
    // The reference can be filled in once the object is in this form, as its number comes from
    // add; 7 is the length of the placeholder.
    std::string action = c.action;
    if (auto at = action.find("%OTHER%"); at != std::string::npos)
      action.replace(at, 7, Form::ref(form.pdf.add("<< /Type /Annot >>")));
    auto w = form.raw("/T (f) /FT /Btn /Ff 65536 /A " + action);
    auto doc = form.open();
    auto listed = field_actions(doc, "f");
    ASSERT_TRUE(listed);
    const std::vector<TriggerAction> expected = {{Trigger::MouseUp, {A::Other{"GoTo"}}}};
    EXPECT_EQ(*listed, expected);
    const std::string before = action_text(doc, w, "A");
    ASSERT_NE(before, "none");
    ASSERT_TRUE(set_field_actions(doc, "f", *listed));
    EXPECT_EQ(action_text(doc, w, "A"), before);
  }
}

TEST(FieldActions, FieldListsKeepTheirStringsAndUnreadableScriptsAreEmpty) {
  Form form;
  auto parent = form.pdf.add("<< /T (p) >>");
  auto kid = form.pdf.add("<< /T (k) /Parent " + Form::ref(parent) + " >>");
  // The list itself is an indirect object here and must be resolved before its string m can be
  // read.
  auto names = form.pdf.add("[(m) " + Form::ref(kid) + "]");
  // The bytes do not decode under the named filter. The action is still listed as JavaScript, with
  // an empty script.
  auto broken = form.pdf.add_stream("/Filter /FlateDecode", "not deflate data");
  auto w = form.raw("/T (f) /FT /Tx /AA << /U << /S /ResetForm /Fields [" + Form::ref(kid) +
                    " (n)] >> /D << /S /ResetForm /Fields [(n)] /Flags 1 >> /E << /S /Hide /T [7] >>"
                    " /X << /S /ResetForm /Fields [" + Form::ref(kid) + "] >> /Fo << /S /Hide /T " +
                    Form::ref(names) + " /H false >> /Bl << /S /JavaScript /JS " + Form::ref(broken) +
                    " >> >>");
  auto doc = form.open();
  auto listed = field_actions(doc, "f");
  ASSERT_TRUE(listed);
  const std::vector<TriggerAction> expected = {
      {Trigger::MouseUp, {A::ResetForm{{"n"}}}},
      // /Flags is not read.
      {Trigger::MouseDown, {A::ResetForm{{"n"}}}},
      {Trigger::MouseEnter, {A::Hide{{}, true}}},
      // A list of references only is the empty list: every field.
      {Trigger::MouseExit, {A::ResetForm{}}},
      {Trigger::OnFocus, {A::Hide{{"m"}, false}}},
      {Trigger::OnBlur, {A::JavaScript{""}}},
  };
  EXPECT_EQ(*listed, expected);
  EXPECT_EQ(listed->at(3).second.describe(), "Reset a form");
  // Written back unchanged, each compares equal and stays as stored.
  ASSERT_TRUE(set_field_actions(doc, "f", *listed));
  EXPECT_EQ(action_text(doc, w, nullptr, "D"), "<</S/ResetForm/Fields[(n)]/Flags 1>>");
  EXPECT_EQ(action_text(doc, w, nullptr, "E"), "<</S/Hide/T[7]>>");
  // The reference that the listing left out is still there, which a dictionary rewritten from the
  // listing could not give.
  EXPECT_EQ(action_text(doc, w, nullptr, "X"), "<</S/ResetForm/Fields[" + Form::ref(kid) + "]>>");
  EXPECT_EQ(action_text(doc, w, nullptr, "Bl"), "<</S/JavaScript/JS " + Form::ref(broken) + ">>");
}

TEST(FieldActions, ReplacingKeepsTheChainAndClearsWhatIsNotListed) {
  Form form;
  auto tail = form.pdf.add("<< /S /Named /N /Print >>");
  // The action to be replaced has a /Next. Its widget stores mouse up under /AA /U and the other
  // widget under /A, so both places are covered.
  auto named_goto = form.pdf.add("<< /S /GoTo /D /somewhere /Next " + Form::ref(tail) + " >>");
  auto field = form.pdf.reserve();
  auto w1 = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /Parent " + Form::ref(field) +
                         " /AA << /U " + Form::ref(named_goto) + " /Bl << /S /Named /N /FirstPage >> >> >>");
  auto w2 = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /Parent " + Form::ref(field) +
                         " /A << /S /URI /URI (old) >> >>");
  form.pdf.set(field, "<< /T (f) /FT /Tx /Kids [" + Form::ref(w1) + " " + Form::ref(w2) + "] >>");
  form.fields.push_back(field);
  form.annots = {w1, w2};
  auto doc = form.open();
  auto pages = pages_of(doc);
  ASSERT_EQ(pages.size(), 1u);

  // One list is applied to both widgets. Each gets the new go-to in /A, but only the first had a
  // /Next to carry over, and its /Bl goes because the list has no OnBlur.
  ASSERT_TRUE(set_field_actions(doc, "f", {{Trigger::MouseUp, {A::GoTo{0}}}}));
  const std::string go = "<</Type/Action/S/GoTo/D[" + quarn_testkit::r(pages[0]) + "/Fit]";
  EXPECT_EQ(action_text(doc, w1, "A"), go + "/Next " + Form::ref(tail) + ">>");
  EXPECT_EQ(widget_text(doc, w1).find("/AA"), std::string::npos) << "/U and /Bl are gone, and with them /AA";
  EXPECT_EQ(action_text(doc, w2, "A"), go + ">>");
  auto chains = field_action_chains(doc, "f");
  ASSERT_TRUE(chains);
  // The count is of chained actions alone: the tail makes 1, and the go-to before it is not
  // counted.
  EXPECT_EQ(*chains, (std::vector<ChainCount>{{Trigger::MouseUp, 1}}));

  // An empty list removes the actions of both widgets, and the entries that held them.
  ASSERT_TRUE(set_field_actions(doc, "f", {}));
  for (auto w : {w1, w2}) {
    auto widget = doc.get(w, 0);
    EXPECT_FALSE(widget->as_dict()->contains("A")) << widget_text(doc, w);
    EXPECT_FALSE(widget->as_dict()->contains("AA")) << widget_text(doc, w);
  }
}

TEST(FieldActions, ChainsCountEachActionOnce) {
  Form form;
  // Two actions whose /Next entries point at each other. Starting from /A the walk meets b, then
  // c, then b again and must stop there, which gives 2.
  auto b = form.pdf.reserve();
  auto c = form.pdf.add("<< /S /Named /N /Print /Next " + Form::ref(b) + " >>");
  form.pdf.set(b, "<< /S /Named /N /Print /Next " + Form::ref(c) + " >>");
  // An action that is its own /Next adds nothing to the count, and a trigger with a count of 0
  // gets no entry, so /E and /X are not in the result.
  auto self = form.pdf.reserve();
  form.pdf.set(self, "<< /S /Named /N /Print /Next " + Form::ref(self) + " >>");
  // The array under /Next gives 2: the two dictionaries count and the 5 does not.
  form.raw("/T (f) /FT /Tx /A << /S /Named /N /Print /Next " + Form::ref(b) +
           " >> /AA << /D << /S /URI /Next [<< /S /Named >> << /S /Named >> 5] >> /E " + Form::ref(self) +
           " /X << /S /URI >> >>");
  auto doc = form.open();
  auto chains = field_action_chains(doc, "f");
  ASSERT_TRUE(chains);
  EXPECT_EQ(*chains, (std::vector<ChainCount>{{Trigger::MouseUp, 2}, {Trigger::MouseDown, 2}}));
}

TEST(FieldActions, AGoToBeyondTheLastPageChangesNothing) {
  Form form;
  auto w = form.raw("/T (f) /FT /Tx /A << /S /URI /URI (u) >>");
  auto doc = form.open();
  const std::string before = widget_text(doc, w);
  // The first item is valid and the second names a missing page. The whole list has to be checked
  // before anything is written, or the new URI would already be stored and the old /A gone.
  auto r =
      set_field_actions(doc, "f", {{Trigger::MouseDown, {A::Uri{"x"}}}, {Trigger::OnBlur, {A::GoTo{1}}}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), FormError::Kind::Invalid);
  EXPECT_EQ(r.error().message(), "the document has no page 2");
  EXPECT_EQ(widget_text(doc, w), before);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
