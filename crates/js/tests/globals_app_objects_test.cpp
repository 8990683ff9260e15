// The app, console and color objects, through real runs of the frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_js/model.hpp"
#include "quarn_js/run.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_js;
using model::Message;
using model::Request;
namespace req = model::request;

// Each call is a run of its own with an empty document and the same limits, so what one script
// changes is gone in the next.
model::Outcome go(std::string_view source) {
  return run::run(source, model::Event::doc("Exec"), model::DocInfo{}, {}, {}, 1'000'000, 256);
}

// The completion text of a script that must not fail.
std::string value_of(std::string_view source) {
  model::Outcome out = go(source);
  // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
  // function that returns a string.
  EXPECT_FALSE(out.error) << source << ": " << out.error.value_or("");
  return out.result.value_or("<no result>");
}

// The start of the line that closes the console when something was dropped; the tests append the
// count to it.
const std::string kDropped = "the script's messages, console lines and requests passed their limits; ";

// An object with a cMsg member, its own or inherited, supplies the parameters by name; otherwise
// the arguments count by position as message, icon, type and title. Icon and type fall back to 0
// when they are not usable: 2.5, -1, 4, "x" and a valueOf that throws all do so, while the text
// "3" counts as 3. An empty title is the same as none, and a long message is cut to 4096
// characters plus an ellipsis.
TEST(GlobalsApp, AlertReadsItsParameters) {
  const std::string long_text(10'000, 'x');
  struct Case {
    std::string script;
    Message message;
  };
  const Case cases[] = {
      {R"(app.alert({cMsg: "hi", cTitle: "Head", nIcon: 1, nType: 2}))", {"hi", "Head", 1, 2}},
      // No cMsg: the object is the message, and none of its other members is read.
      {R"(app.alert({nIcon: 2, cTitle: "t", toString() { return "obj"; }}))", {"obj", {}, 0, 0}},
      {R"(app.alert(Object.create({cMsg: "inherited"})))", {"inherited", {}, 0, 0}},
      {R"(app.alert(["a", "b"], 2))", {"a,b", {}, 2, 0}},
      {R"(app.alert("m", 2.5, 4))", {"m", {}, 0, 0}},
      {R"(app.alert("m", -1, "x"))", {"m", {}, 0, 0}},
      {R"(app.alert("m", "3", 3, ""))", {"m", {}, 3, 3}},
      {R"(app.alert("m", {valueOf() { throw 1; }}, null, "T"))", {"m", "T", 0, 0}},
      {R"(app.alert())", {"", {}, 0, 0}},
      {"app.alert('" + long_text + "')", {std::string(4096, 'x') + "…", {}, 0, 0}},
  };
  for (const Case& c : cases) {
    model::Outcome out = go(c.script);
    // The error is dereferenced only when the assertion fails, which is when it holds a value.
    ASSERT_FALSE(out.error) << c.script << ": " << *out.error;
    EXPECT_EQ(out.result, "1") << c.script;
    // Must stop the test on failure, since the next line reads the first message.
    ASSERT_EQ(out.messages.size(), 1u) << c.script;
    EXPECT_EQ(out.messages[0], c.message) << c.script;
  }
}

// Message and title differ from the icon here: their conversion errors reach the script's own
// catch. The message list stays empty, so an alert whose conversion fails leaves no partial
// message behind.
TEST(GlobalsApp, AlertConversionErrorsPassOnAndRecordNothing) {
  model::Outcome out = go(R"(
    var r = [];
    try { app.alert({cMsg: {toString() { throw new Error("no text"); }}}); } catch (e) { r.push(e.message); }
    try { app.alert("m", 0, 0, {toString() { throw new Error("no title"); }}); } catch (e) { r.push(e.message); }
    r.join("|"))");
  EXPECT_EQ(out.result, "no text|no title");
  EXPECT_TRUE(out.messages.empty());
}

// The icon's valueOf never returns, so the run hits its step limit inside the conversion. That
// stop must pass both the code that turns a failing icon into 0 and the script's catch; otherwise
// the script would go on and end with 'caught'.
TEST(GlobalsApp, AlertSwallowsABadIconButNotTheEndOfTheRun) {
  model::Outcome out = go("try { app.alert('m', {valueOf() { for (;;) {} }}); } catch (e) {} 'caught'");
  EXPECT_EQ(out.error, "the script ran too many steps and was stopped");
  EXPECT_TRUE(out.messages.empty());
}

// The sum of 101 shows that the dropped call returned 1 as well, so a script cannot tell that its
// message was left out. 100 messages are kept, and the console reports the one that was not.
TEST(GlobalsApp, AlertPastTheCapStillAnswersOne) {
  model::Outcome out = go("var r = 0; for (var i = 0; i < 101; i++) r += app.alert('x'); r");
  EXPECT_EQ(out.result, "101");
  EXPECT_EQ(out.messages.size(), 100u);
  ASSERT_FALSE(out.console.empty());
  EXPECT_EQ(out.console.back(), kDropped + "1 more were left out");
}

// A cURL member that is present but undefined gives an empty address, while an object without one
// is converted to text itself. Save and SaveAs make the same request, menu names must match in
// case, and unknown ones are ignored. Passing execMenuItem to forEach calls it without its app
// object and with extra arguments, and neither may matter.
TEST(GlobalsApp, RequestsOfTheApplicationObject) {
  using P = req::Panel;
  struct Case {
    std::string script;
    std::vector<Request> requests;
  };
  const Case cases[] = {
      {"app.beep(1, 2)", {req::Beep{}}},
      {R"(app.launchURL("http://example.org/a b", true))", {req::LaunchUrl{"http://example.org/a b"}}},
      {R"(app.launchURL({cURL: undefined}))", {req::LaunchUrl{""}}},
      {R"(app.launchURL({toString() { return "o"; }}))", {req::LaunchUrl{"o"}}},
      {"app.launchURL('" + std::string(5000, 'u') + "')", {req::LaunchUrl{std::string(4096, 'u') + "…"}}},
      {R"(app.execMenuItem("Save"); app.execMenuItem("SaveAs"); app.execMenuItem("Print"))",
       {req::SaveAs{}, req::SaveAs{}, req::Print{}}},
      {R"(app.execMenuItem("save"); app.execMenuItem("saveas"); app.execMenuItem("Quit"))", {}},
      {R"(["ShowHideBookmarks", "ShowHideThumbnails", "ShowHideFileAttachment", "ShowHideSignatures",
          "ShowHideOptCont"].forEach(app.execMenuItem))",
       {req::ShowPanel{P::Bookmarks}, req::ShowPanel{P::Thumbnails}, req::ShowPanel{P::Attachments},
        req::ShowPanel{P::Signatures}, req::ShowPanel{P::Layers}}},
      // Timers schedule nothing: the code they are given never runs.
      {R"js(app.setTimeOut("app.beep()", 0); app.setInterval("app.beep()", 0))js", {}},
  };
  for (const Case& c : cases) {
    model::Outcome out = go(c.script);
    ASSERT_FALSE(out.error) << c.script << ": " << *out.error;
    EXPECT_EQ(out.requests, c.requests) << c.script;
  }
}

// The response is null at once. Timer calls return a new object without own keys each time, so two
// handles are never equal. The clear functions return undefined, which join writes as empty text,
// hence the two commas at the end.
TEST(GlobalsApp, AnswersWithoutAskingAnyone) {
  EXPECT_EQ(value_of(R"(app.response("Your name?") === null)"), "true");
  EXPECT_EQ(value_of(R"(
    var a = app.setTimeOut("x", 10), b = app.setTimeOut("x", 10), c = app.setInterval("x", 10);
    [typeof a, a !== b, Object.keys(a).length, app.clearTimeOut(a), app.clearInterval(c)].join())"),
            "object,true,0,,");
}

// Both the assignment and the delete come first, so the list shows that they had no effect and
// also raised no error.
TEST(GlobalsApp, FixedFacts) {
  EXPECT_EQ(value_of(R"(
    app.viewerVersion = 5; delete app.platform;
    [app.viewerType, app.viewerVariation, app.viewerVersion, app.formsVersion, app.platform, app.language].join("|"))"),
            "Exchange-Pro|Full|24|24|WIN|ENU");
}

// The length of a function is visible to scripts, so the declared parameter counts are part of the
// behaviour. The three globals cannot be assigned and do not show up in for-in loops, but as
// configurable properties they can still be redefined through Object.defineProperty.
TEST(GlobalsApp, DeclaredLengthsAndGlobalProperties) {
  EXPECT_EQ(value_of(R"(
    [app.alert, app.beep, app.response, app.launchURL, app.execMenuItem, app.setTimeOut, app.setInterval,
     app.clearTimeOut, app.clearInterval].map(f => f.length).join())"),
            "1,0,1,2,1,2,2,1,1");
  EXPECT_EQ(
      value_of("[console.println, console.show, console.hide, console.clear].map(f => f.length).join()"),
      "1,0,0,0");
  EXPECT_EQ(value_of(R"(
    var g = this;
    ["app", "console", "color"].map(n => {
      var d = Object.getOwnPropertyDescriptor(g, n);
      return [d.writable, d.enumerable, d.configurable].join("/");
    }).join())"),
            "false/false/true,false/false/true,false/false/true");
}

// A missing argument and null both print an empty line, and clear removes the lines printed before
// it. One character over 4096 is enough to cut a line and add the ellipsis.
TEST(GlobalsConsole, LinesClearAndCaps) {
  struct Case {
    std::string script;
    std::vector<std::string> console;
  };
  const Case cases[] = {
      {R"(console.println("a"); console.println(); console.println(null); console.println(12))",
       {"a", "", "", "12"}},
      {R"(console.println("a"); console.show(); console.hide(); console.clear(); console.println("b"))",
       {"b"}},
      {"console.println('" + std::string(4097, 'z') + "')", {std::string(4096, 'z') + "…"}},
  };
  for (const Case& c : cases) {
    model::Outcome out = go(c.script);
    ASSERT_FALSE(out.error) << c.script << ": " << *out.error;
    EXPECT_EQ(out.console, c.console) << c.script;
  }

  model::Outcome over = go("for (var i = 0; i < 1001; i++) console.println(i)");
  // The 1000 lines that fit plus the closing note; the last number printed, 1000, is the one left
  // out.
  ASSERT_EQ(over.console.size(), 1001u);
  EXPECT_EQ(over.console[999], "999");
  EXPECT_EQ(over.console.back(), kDropped + "1 more were left out");

  // Cleared lines free their slots again, not their bytes.
  model::Outcome again = go(R"(
    for (var i = 0; i < 1000; i++) console.println(i);
    console.clear();
    for (var i = 0; i < 1000; i++) console.println("b" + i))");
  // Exactly 1000 lines and no note: the cleared ones no longer count towards the line cap.
  ASSERT_EQ(again.console.size(), 1000u);
  EXPECT_EQ(again.console.front(), "b0");
  EXPECT_EQ(again.console.back(), "b999");

  // 32 MiB of 4000-byte lines is 8388 of them; clearing gives none back,
  // and a short line still fits in what is left.
  model::Outcome spent = go(R"(
    var s = "x".repeat(4000);
    for (var k = 0; k < 9; k++) { for (var i = 0; i < 1000; i++) console.println(s); console.clear(); }
    console.println("last"))");
  // The loops print 9000 lines and 8388 fit, which leaves 612 dropped. Those 8388 take 33,552,000
  // of 33,554,432 bytes, so 2432 remain and "last" is kept, followed by the note.
  ASSERT_EQ(spent.console.size(), 2u);
  EXPECT_EQ(spent.console.back(), kDropped + "612 more were left out");
}

TEST(GlobalsColor, NamedColours) {
  // JSON.stringify follows the order in which the properties were created, so this fixes the order
  // of the names as well as their values.
  EXPECT_EQ(value_of("JSON.stringify(color)"),
            R"({"transparent":["T"],"black":["G",0],"white":["G",1],"red":["RGB",1,0,0],)"
            R"("green":["RGB",0,1,0],"blue":["RGB",0,0,1],"cyan":["CMYK",1,0,0,0],)"
            R"("magenta":["CMYK",0,1,0,0],"yellow":["CMYK",0,0,1,0],"dkGray":["G",0.25],)"
            R"("gray":["G",0.5],"ltGray":["G",0.75]})");
  // Each colour is an array of its own that a script may change or replace.
  EXPECT_EQ(value_of("color.red[1] = 0.5; color.blue = 7; [color.red, color.green, color.blue].join('|')"),
            "RGB,0.5,0,0|RGB,0,1,0|7");
  // A new run gets its colours afresh, so the change to red above has not lasted.
  EXPECT_EQ(value_of("color.red.join()"), "RGB,1,0,0");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
