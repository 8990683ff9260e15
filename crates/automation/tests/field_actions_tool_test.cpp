// form_set_actions: a field's six trigger actions replaced at once, one
// undo step, checked in the saved file's widget dictionaries; each refusal
// leaves the document as it was.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "quarn_forms/read.hpp"
#include "quarn_testkit/form.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

using Json = nlohmann::json;

namespace {

// Each test gets a freshly opened document with a text field A and a button Go. Results are looked
// at by two routes: the tools' own answers, and the widget dictionary that qpdf reads from a saved
// copy, so a wrong write can't hide behind a matching listing.
class SetActionsTool : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    quarn_testkit::FormBuilder form;
    form.text("A", "1");
    // The button starts with a single action, the /X entry that the tools list as mouse_exit with
    // menu NextPage, and no /A. Both tests compare against this starting state, so changing it
    // means changing their expected listings.
    form.raw("/T (Go) /FT /Btn /Ff 65536 /Rect [10 10 60 30] /AA << /X << /S /Named /N /NextPage >> >>");
    write("buttons.pdf", form.bytes());
    doc = open_doc("buttons.pdf");
  }
  Json set(Json actions) { return value("form_set_actions", {{"doc", doc}, {"field", "Go"}, {"actions", actions}}); }
  // The field can be chosen here, unlike in set, so that a case can name one that doesn't exist.
  std::string refuse(Json actions, const char* field = "Go") {
    return refused("form_set_actions", {{"doc", doc}, {"field", field}, {"actions", actions}});
  }
  // Taking the first entry relies on the fixture having opened just this one document.
  Json state() { return value("doc_list", Json::object())["documents"][0]; }
  // The button's widget dictionary in the saved file, as qpdf reads it.
  Json saved_widget() {
    // The counter gives each save in a test its own name, saved1.pdf then saved2.pdf.
    const std::string name = "saved" + std::to_string(++saves) + ".pdf";
    value("doc_save", {{"doc", doc}, {"path", name}});
    std::string out;
    // Standard error is dropped because a qpdf warning mixed into the output would break the JSON.
    const std::string command = "qpdf --json --json-key=qpdf '" + (dir / name).string() + "' 2>/dev/null";
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      ::pclose(p);
    }
    // With exceptions off, empty or broken output parses to a discarded value, which is not an
    // object, so the check below returns null instead of throwing.
    const Json parsed = Json::parse(out, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("qpdf") || parsed["qpdf"].size() < 2) return Json();
    // The first element of the qpdf array is a header; the second maps object names to objects.
    const Json& objects = parsed["qpdf"][1];
    // qpdf names an object "obj:n g R" and refers to it as "n g R".
    auto follow = [&](Json& v) {
      // A reference such as "7 0 R" is looked up as "obj:7 0 R" and replaced by that object's
      // value. A dictionary written in place is not a string and stays as it is.
      if (v.is_string() && objects.contains("obj:" + v.get<std::string>()))
        v = objects["obj:" + v.get<std::string>()]["value"];
    };
    for (const auto& [key, object] : objects.items()) {
      if (!object.contains("value") || !object["value"].is_object()) continue;
      // This is a copy because follow overwrites entries, while the parsed objects are const.
      Json widget = object["value"];
      // qpdf puts "u:" before text strings, so the name Go reads as "u:Go".
      if (!widget.contains("/T") || widget["/T"] != "u:Go") continue;
      for (const char* entry : {"/A", "/AA"})
        if (widget.contains(entry)) follow(widget[entry]);
      // /AA itself has to be resolved first: only then can its entries, which may be references
      // too, be walked.
      if (widget.contains("/AA") && widget["/AA"].is_object())
        for (auto& [k, v] : widget["/AA"].items()) follow(v);
      return widget;
    }
    return Json();
  }
  int doc = 0;
  int saves = 0;
};

}  // namespace

// A mouse-up script lands in the widget's activation action, the listed
// triggers get theirs, the one not listed (mouse_exit) loses its action;
// the answer is the field's listing and the change is one undo step.
TEST_F(SetActionsTool, ReplacesEveryTriggerAsOneUndoStep) {
  // The mouse_down entry gives both a page and a url; the url wins, in the answer and as /URI in
  // the file. The answer also has its own order: on_blur is given second but listed last.
  const Json out = set({{{"trigger", "mouse_up"}, {"javascript", "app.beep(0);"}},
                        {{"trigger", "on_blur"}, {"reset", Json::array()}},
                        {{"trigger", "mouse_down"}, {"page", 1}, {"url", "first"}},
                        {{"trigger", "on_focus"}, {"hide", {"A"}}}});
  EXPECT_EQ(out, (Json{{"actions",
                        {{{"javascript", "app.beep(0);"}, {"trigger", "mouse_up"}},
                         {{"trigger", "mouse_down"}, {"url", "first"}},
                         {{"hide", {"A"}}, {"trigger", "on_focus"}},
                         {{"reset", Json::array()}, {"trigger", "on_blur"}}}},
                       {"field", "Go"}}))
      << out.dump();
  EXPECT_EQ(state()["undo"], "Change field properties");

  const Json widget = saved_widget();
  ASSERT_TRUE(widget.is_object()) << "no button widget in the saved file";
  EXPECT_EQ(widget["/A"]["/S"], "/JavaScript") << widget.dump();
  EXPECT_EQ(widget["/A"]["/JS"], "u:app.beep(0);") << widget.dump();
  ASSERT_TRUE(widget.contains("/AA")) << widget.dump();
  // /X held the original mouse_exit action, so its absence shows that the old set was replaced,
  // not merged.
  EXPECT_FALSE(widget["/AA"].contains("/X")) << widget.dump();
  EXPECT_EQ(widget["/AA"]["/D"]["/S"], "/URI") << widget.dump();
  EXPECT_EQ(widget["/AA"]["/Fo"]["/S"], "/Hide") << widget.dump();
  EXPECT_EQ(widget["/AA"]["/Bl"]["/S"], "/ResetForm") << widget.dump();

  // A single undo must bring back the original listing, which fails if the four triggers were
  // recorded as separate steps.
  value("edit_undo", {{"doc", doc}});
  EXPECT_EQ(value("form_actions", {{"doc", doc}, {"field", "Go"}})["actions"],
            (Json{{{"menu", "NextPage"}, {"trigger", "mouse_exit"}}}));

  // An empty list takes every action away.
  EXPECT_EQ(set(Json::array())["actions"], Json::array());
  const Json bare = saved_widget();
  EXPECT_FALSE(bare.contains("/A")) << bare.dump();
  EXPECT_FALSE(bare.contains("/AA")) << bare.dump();
}

// Each refusal names what is wrong and changes nothing.
TEST_F(SetActionsTool, RefusalsLeaveTheDocumentAlone) {
  // One such script fits within the allowance, but two exceed it by two bytes for an even
  // allowance. That is why the refusal names on_blur, the second.
  const std::string too_long(quarn_forms::read::kScriptAllowance / 2 + 1, 'x');
  const struct {
    Json actions;
    const char* field;
    const char* message;
  } cases[] = {
      {Json::array({{{"trigger", "on_blur "}, {"url", "x"}}}), "Go",
       "unknown trigger \"on_blur \""},
      {Json::array({{{"trigger", "on_blur"}, {"url", "x"}}, {{"trigger", "Mouse_up"}, {"url", "x"}}}), "Go",
       "unknown trigger \"Mouse_up\""},
      {Json::array({Json("mouse_up")}), "Go", "unknown trigger \"\""},
      // A negative page is no action.
      {Json::array({{{"trigger", "mouse_up"}, {"page", -1}}}), "Go",
       "mouse_up: give one action (javascript, url, reset, menu, page, show, hide or submit)"},
      {Json::array({{{"trigger", "mouse_up"}}}), "Go",
       "mouse_up: give one action (javascript, url, reset, menu, page, show, hide or submit)"},
      {Json::array({{{"trigger", "mouse_up"}, {"javascript", too_long}}, {{"trigger", "on_blur"}, {"javascript", too_long}}}),
       "Go", "on_blur: the field's scripts come to more than 67108864 bytes (64 MiB)"},
      {Json::array({{{"trigger", "mouse_up"}, {"page", 2}}}), "Go", "the document has no page 2"},
      {Json::array({{{"trigger", "mouse_up"}, {"url", "x"}}}), "Nope", "there is no field named \"Nope\""},
      // The addresses a click or a submit goes to are vetted as a link's,
      // before the field is looked up.
      {Json::array({{{"trigger", "mouse_up"}, {"url", " JavaScript:alert(3)"}}}), "Nope",
       "url \" JavaScript:alert(3)\" is refused: it is a \u201cjavascript:\u201d address; a link may go to an "
       "http, https or mailto address, a relative address or a #name"},
      {Json::array({{{"trigger", "on_focus"}, {"url", "javascript:app.alert(1)"}}}), "Go",
       "url \"javascript:app.alert(1)\" is refused: it is a \u201cjavascript:\u201d address"},
      {Json::array({{{"trigger", "mouse_up"}, {"submit", " javascript:void(0)"}}}), "Go",
       "submit \" javascript:void(0)\" is refused: it is a \u201cjavascript:\u201d address; it may be an http, "
       "https or mailto address, a relative address or a #name"},
      {Json::array({{{"trigger", "mouse_up"}, {"url", "file:///etc/passwd"}}}), "Go", "url \"file:///etc/passwd\" is refused: "},
      {Json("mouse_up"), "Go", "actions must be an array"},
  };
  // The cases run on the same document, so the checks after the loop cover them together,
  // including the list whose first action is valid and whose second is refused.
  for (const auto& c : cases) {
    const std::string message = refuse(c.actions, c.field);
    // A substring is enough, so a case may give only the start of a long message.
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
  // Leaving actions out gives the same message as passing a non-array.
  EXPECT_EQ(refused("form_set_actions", {{"doc", doc}, {"field", "Go"}}), "actions must be an array");
  EXPECT_EQ(state()["dirty"], false);
  EXPECT_EQ(value("form_actions", {{"doc", doc}, {"field", "Go"}})["actions"],
            (Json{{{"menu", "NextPage"}, {"trigger", "mouse_exit"}}}));
}

}  // namespace QUARN_TEST_FILE
