// The XFA object model as JavaScript sees it, run through the session: node
// objects, SOM resolution, the globals and the instance manager.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_js/xfa_session.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace std::chrono_literals;
using quarn_js::xfa::model::HostInfo;
using quarn_js::xfa::model::NodeKind;
using quarn_js::xfa::model::XfaEffect;
using quarn_js::xfa::model::XfaNode;
using quarn_js::xfa::model::XfaOutcome;
using quarn_js::xfa_session::Script;
using quarn_js::xfa_session::native::XfaSession;
namespace fx = quarn_js::xfa::model::effect;
using Effects = std::vector<XfaEffect>;

// The path is taken as given and not worked out, so it has to match the place where the caller
// puts the node. The value is text for numeric fields too; turning it into a number is left to the
// object model.
XfaNode field(std::string name, std::string som, std::string value, bool numeric = false) {
  return XfaNode{.name = std::move(name), .som = std::move(som), .value = std::move(value), .numeric = numeric,
                 .kind = NodeKind::Field};
}

// form1 > total (numeric 12.50), code (numeric 007), empty, table > row[0]
// (repeatable, 1 to 3) > cell "a", btn (the script's node).
XfaNode order_form() {
  // The limits 1 and 3 are what the instance manager tests run into: two more rows fit, and the
  // last one can't be removed.
  XfaNode row{.name = "row", .som = "form1[0].table[0].row[0]", .occur_max = 3, .occur_min = 1,
              .repeatable = true};
  // Nodes hold their children by value, so a node has to be complete before it is moved into its
  // parent.
  row.children.push_back(field("cell", "form1[0].table[0].row[0].cell[0]", "a"));
  XfaNode table{.name = "table", .som = "form1[0].table[0]", .children = {std::move(row)}};
  XfaNode form1{.name = "form1", .som = "form1[0]"};
  // The order of these calls is the order of form1.nodes: five entries, with code at index 1.
  form1.children.push_back(field("total", "form1[0].total[0]", "12.50", true));
  form1.children.push_back(field("code", "form1[0].code[0]", "007", true));
  form1.children.push_back(field("empty", "form1[0].empty[0]", ""));
  form1.children.push_back(std::move(table));
  form1.children.push_back(field("btn", "form1[0].btn[0]", ""));
  return form1;
}

// The default tree is built anew at each call, so what one script changes is not there for the
// next. The target is the path of the node that becomes this, and it has to exist in the tree
// passed along with it.
Script script(std::string source, XfaNode tree = order_form(), std::string target = "form1[0].btn[0]") {
  Script s;
  s.tree = std::move(tree);
  s.source = std::move(source);
  // The texts differ so that a test can tell which one it got: newText and fullText read "new",
  // prevText reads "old", and change is empty.
  s.event = {.activity = "click", .target = std::move(target), .new_text = "new", .prev_text = "old"};
  s.limit = 10s;
  return s;
}

class XfaObjects : public ::testing::Test {
 protected:
  // One worker per test: a session left alive would outlast the test.
  XfaSession& session() { return session_; }
  // For JavaScript on the default form. Tests that need another tree, another target or FormCalc
  // build a Script and go through session().
  XfaOutcome run(std::string source) { return session_.run(script(std::move(source))); }

 private:
  // Page 2 counts from 0: currentPage and layout.absPage() give 2, while layout.page() counts from
  // 1 and gives 3.
  XfaSession session_{HostInfo{.title = "Doc", .current_page = 2, .page_count = 5}};
};

TEST_F(XfaObjects, Reads) {
  // Values are compared as text, so a row that cares about the type asks for typeof or uses ===
  // inside the script.
  struct Case {
    const char* source;
    const char* value;
  };
  // A numeric field gives a number where nothing is lost by it: "12.50" reads as 12.5, while "007"
  // stays text and an empty field is null. formattedValue keeps the text as stored. Each lookup
  // makes a new object, so two results for one node differ under === and are compared by
  // __xfaNode. Writing xfa.host.currentPage is ignored without an error, but event.name keeps what
  // is written. messageBox and alert each return 1 at once, which makes the sum 2.
  const Case cases[] = {
      {"this.name + ' ' + this.somExpression", "btn form1[0].btn[0]"},
      {"this === __xfa_this", "true"},
      {"typeof total.rawValue + ' ' + total.value", "number 12.5"},
      {"code.rawValue === '007'", "true"},
      {"empty.rawValue === null && empty.formattedValue === '' && empty.isNull", "true"},
      {"total.formattedValue", "12.50"},
      {"total.className + ' ' + table.className + ' ' + xfa.form.className", "field subform form"},
      {"this.presence + ' ' + this.access + ' ' + this.mandatory", "visible open disabled"},
      {"this.length === undefined && ('anything' in this)", "true"},
      {"String(total) + '|' + total.toString() + '|' + JSON.stringify({t: total})", "12.50|12.50|{\"t\":\"12.50\"}"},
      {"typeof this.font + ' ' + typeof this.x.y.z", "object object"},
      {"this.caption.value", ""},
      {"this.caption.value.text === undefined", "true"},
      {"try { String(this.font); 'converted' } catch (e) { e instanceof TypeError }", "true"},
      {"try { this.caption.value.text.value; 'read' } catch (e) { e instanceof TypeError }", "true"},
      {"xfa.resolveNode('total') !== xfa.resolveNode('total')", "true"},
      {"xfa.resolveNode('total').__xfaNode === xfa.resolveNode('total').__xfaNode", "true"},
      {"xfa.resolveNode('nothing') === null", "true"},
      {"xfa.resolveNodes('nothing').length", "0"},
      {"xfa.resolveNode('$form.form1.table.row.cell').rawValue", "a"},
      {"this.resolveNode('').name + ' ' + this.resolveNode('table.row[0]').somExpression",
       "btn form1[0].table[0].row[0]"},
      {"xfa.resolveNodes('form1.*').length", "0"},
      {"this.parent.name + ' ' + (xfa.form.parent === null)", "form1 true"},
      {"form1.nodes.length + ' ' + form1.nodes.item(1).name", "5 code"},
      {"[form1.nodes.item(5), form1.nodes.item(-1), form1.nodes.item('x')].every(v => v === null)", "true"},
      {"total.all.length + ' ' + xfa.form.all.length", "1 1"},
      {"total.index + total.instanceIndex", "0"},
      {"table._row.className + ' ' + table._cell + ' ' + table.row.instanceManager.max", "instanceManager undefined 3"},
      {"xfa.form.instanceManager === undefined", "true"},
      // Any child has a manager through its parent; only a repeatable one is
      // a global with "_" in front.
      {"form1._table.count + ' ' + typeof _table", "1 undefined"},
      {"table.instanceManager.min + ' ' + table.instanceManager.max + ' ' + table.instanceManager.count", "0 -1 1"},
      {"typeof total.clone + ' ' + total.clone() + ' ' + total.saveXML()", "function undefined undefined"},
      // Properties win over children of the same name.
      {"typeof table.value", "object"},
      {"event.name + event.newText + event.prevText + event.fullText + '|' + event.change", "clicknewoldnew|"},
      {"event.target.name + ' ' + (xfa.event === event) + ' ' + event.selStart + event.commitKey", "btn true 00"},
      {"xfa.host.appType + xfa.host.version + xfa.host.variation + xfa.host.language + xfa.host.platform",
       "Exchange-Pro11FullenWIN"},
      {"xfa.host.title + xfa.host.currentPage + xfa.host.numPages", "Doc25"},
      {"xfa.host.currentPage = 9; xfa.host.currentPage", "2"},
      {"event.name = 'x'; event.name", "x"},
      {"[xfa.layout.page(total), xfa.layout.absPage(), xfa.layout.pageCount(), xfa.layout.absPageCount()].join()",
       "3,2,5,5"},
      {"xfa.layout.w(total, 'in') + xfa.layout.pageSpan() + ' ' + xfa.layout.ready", "0 true"},
      {"xfa.host.response('q') === null && app.response('q') === null", "true"},
      {"app.viewerType + app.viewerVariation + app.viewerVersion + app.platform + app.language",
       "Exchange-ProFull24WINENU"},
      {"xfa.host.messageBox('hi') + app.alert('x')", "2"},
      {"xfa.datasets.data.name + xfa.record.name + xfa.form.name", "formformform"},
      {"typeof xfa.template.anything", "object"},
      {"typeof util.printf + typeof util.printd + typeof util.scand", "functionfunctionfunction"},
      {"util.printf('%d', 3.7)", "3"},
      {"xfa.host.messageBox.length + ' ' + xfa.host.print.length + ' ' + xfa.recalculate.length", "4 8 1"},
      {"Object.keys(xfa.host).length", "0"},
      {"typeof form1 + ' ' + typeof table + ' ' + typeof btn", "object object object"},
      {"typeof __xfa_this.nodes.item", "function"},
  };
  for (const Case& c : cases) {
    // All cases go through one session, so a global or a changed value left behind by one run
    // would show in a later row.
    const XfaOutcome outcome = run(c.source);
    // Checked before the value, so that a script that failed is reported with its reason.
    EXPECT_EQ(outcome.error, std::nullopt) << c.source;
    EXPECT_EQ(outcome.value.value_or("<none>"), c.value) << c.source;
  }
}

// A field inside an unnamed subform reports an expression without the
// subform's step, and that expression and the name reach it.
TEST_F(XfaObjects, FieldsInUnnamedSubformsAreFound) {
  // The test needs a tree of its own, so it takes the default form and adds to it.
  XfaNode form1 = order_form();
  // The subform has the same path as form1 itself, so two nodes share "form1[0]" and a lookup that
  // stopped at the first would miss the field.
  XfaNode unnamed{.name = "#subform", .som = "form1[0]"};
  unnamed.children.push_back(field("u", "form1[0].u[0]", "U"));
  form1.children.insert(form1.children.begin(), std::move(unnamed));
  // Four ways lead to the field: its full path, its name as a property of form1, its name looked
  // up from the button, and a list. The final 1 shows that it is found once and not a second time
  // through the subform.
  const XfaOutcome outcome = session().run(script(
      "[xfa.resolveNode('form1[0].u[0]').rawValue, form1.u.somExpression, this.resolveNode('u').rawValue,"
      " xfa.resolveNodes('form1.u[*]').length].join('|')",
      std::move(form1)));
  EXPECT_EQ(outcome.error, std::nullopt);
  EXPECT_EQ(outcome.value, "U|form1[0].u[0]|U|1");
}

// An effect is what a script asks of the program around it. Each row names the whole list, so an
// empty one states that the script ran without error and asked for nothing.
TEST_F(XfaObjects, Effects) {
  struct Case {
    const char* source;
    Effects want;
  };
  // Effects name a field by its full path, not by the name the script used.
  const std::string total = "form1[0].total[0]";
  // Values travel as text: 5 becomes "5" and null becomes "". Presence, access and menu names are
  // matched by exact case, so 'Hidden' and 'save' do nothing. An icon of 2.5 or a type of 7 falls
  // back to 0, while 2 and 3 are kept, and an empty title counts as none. The reset list 'a ,
  // b,,a' is split at commas, trimmed, and loses its empty and repeated names, which leaves a and
  // b. setFocus turns a node or a name it can find into a path and passes 'nope' on as written.
  const Case cases[] = {
      {"total.rawValue = 5", {fx::SetValue{total, "5"}}},
      {"total.rawValue = null", {fx::SetValue{total, ""}}},
      {"total.formattedValue = 'x'; total.rawValue", {fx::SetValue{total, "x"}}},
      {"table.rawValue = 'x'; xfa.form.value = 1", {}},
      {"total.presence = 'Hidden'; total.access = 'locked'", {}},
      {"total.presence = 'hidden'", {fx::SetPresence{total, "hidden"}}},
      {"total.access = 'readOnly'", {fx::SetAccess{total, "readOnly"}}},
      {"this.border.fill.color.value = '1,2,3'; this.nonsense = 4", {}},
      {"xfa.host.messageBox('hi')", {fx::Message{.text = "hi", .title = std::nullopt, .icon = 0, .type = 0}}},
      {"xfa.host.messageBox('m', 't', 2.5, 7)", {fx::Message{.text = "m", .title = "t", .icon = 0, .type = 0}}},
      {"xfa.host.messageBox('m', '', 2, 3)", {fx::Message{.text = "m", .title = std::nullopt, .icon = 2, .type = 3}}},
      {"app.alert({cMsg: 'a', cTitle: 'b'})", {fx::Message{.text = "a", .title = "b", .icon = 0, .type = 0}}},
      {"xfa.host.resetData()", {fx::ResetData{}}},
      {"xfa.host.resetData('a , b,,a')", {fx::ResetData{{"a", "b"}}}},
      {"xfa.host.setFocus(total)", {fx::SetFocus{total}}},
      {"xfa.host.setFocus('table.row.cell')", {fx::SetFocus{"form1[0].table[0].row[0].cell[0]"}}},
      {"xfa.host.setFocus('nope')", {fx::SetFocus{"nope"}}},
      {"app.execMenuItem('SaveAs'); app.execMenuItem('Print'); app.execMenuItem('ShowHideThumbnails');"
       "app.execMenuItem('Bogus'); app.execMenuItem('save')",
       {fx::Save{}, fx::Print{}, fx::ShowPanel{1}}},
      {"xfa.host.print(1, 2); xfa.host.beep(); app.beep(0)", {fx::Print{}, fx::Beep{}, fx::Beep{}}},
      {"xfa.host.gotoURL('http://x'); app.launchURL('u', true)", {fx::GotoUrl{"http://x"}, fx::GotoUrl{"u"}}},
      {"xfa.layout.relayout(); xfa.layout.relayoutPageArea(); xfa.remerge(); total.remerge()",
       {fx::Relayout{}, fx::Relayout{}, fx::Relayout{}, fx::Relayout{}}},
      {"xfa.recalculate(true); total.recalculate()", {fx::Recalculate{}, fx::Recalculate{}}},
      {"xfa.host.pageUp(); xfa.host.importData('f'); app.setTimeOut('x', 1); event.emit(); console.show()", {}},
  };
  for (const Case& c : cases) {
    const XfaOutcome outcome = run(c.source);
    EXPECT_EQ(outcome.error, std::nullopt) << c.source;
    // The lists are compared whole, so order matters and an extra effect fails the row.
    EXPECT_EQ(outcome.effects, c.want) << c.source;
  }
}

// The cut counts characters: 4096 of the 5000 are kept, which is 8192 bytes in UTF-8, and an
// ellipsis follows.
TEST_F(XfaObjects, LongMessagesAreCut) {
  const XfaOutcome outcome = run("xfa.host.messageBox('\\u00e9'.repeat(5000))");
  // ASSERT ends the test here if the message is missing, as the next line reads the first effect.
  ASSERT_EQ(outcome.effects.size(), 1u);
  const auto& message = std::get<fx::Message>(outcome.effects[0]);
  std::string want;
  for (int i = 0; i < 4096; ++i) want += "\u00e9";
  EXPECT_EQ(message.text, want + "\u2026");
}

// Too much output does not fail the script. The first 1000 lines are kept, and a single note says
// how many were left out, here 1001 - 1000 = 1.
TEST_F(XfaObjects, ConsoleCap) {
  const XfaOutcome outcome = run("for (var i = 0; i < 1001; i++) console.println(i)");
  EXPECT_EQ(outcome.console.size(), 1000u);
  EXPECT_THAT(outcome.notes, ::testing::ElementsAre("the script printed more than 1000 console lines; 1 more were left out"));
}

// Each row checks what the script sees and what is reported outside, as both have to agree on how
// many rows there are and how they are numbered.
TEST_F(XfaObjects, InstanceManager) {
  // The path without its index; rows + "[1]" is the second row.
  const std::string rows = "form1[0].table[0].row";
  struct Case {
    const char* source;
    const char* value;
    Effects want;
  };
  // The table starts with one row and takes three, so of three addInstance calls two give rows and
  // the third gives null without an effect. insertInstance(0) still puts its copy last, as row[1].
  // After setInstances(2), removeInstance(0) reports row[0] as removed, and the row that is left
  // moves down from row[1] to row[0]. Going below the minimum of 1 is ignored, and so are the
  // indexes -1, 'x' and 5 and a count of NaN. moveInstance returns undefined, which join() shows
  // as nothing before the comma.
  const Case cases[] = {
      {"var m = table._row; var a = m.addInstance(), b = m.addInstance(), c = m.addInstance();"
       "[m.count, a.somExpression, b.index, c === null, m.min, m.max].join()",
       "3,form1[0].table[0].row[1],2,true,1,3",
       {fx::AddInstance{rows + "[1]"}, fx::AddInstance{rows + "[2]"}}},
      {"table._row.insertInstance(0).somExpression + ' ' + table._row.insertInstance.length",
       "form1[0].table[0].row[1] 0", {fx::AddInstance{rows + "[1]"}}},
      // A copy starts empty and is reached by its renumbered path.
      {"table._row.addInstance(); xfa.resolveNode('table.row[1].cell').somExpression + '|' +"
       "xfa.resolveNode('table.row[1].cell').rawValue",
       "form1[0].table[0].row[1].cell[0]|null", {fx::AddInstance{rows + "[1]"}}},
      {"table._row.count = 3; table._row.count", "3", {fx::AddInstance{rows + "[1]"}, fx::AddInstance{rows + "[2]"}}},
      {"table._row.setInstances(2); table._row.removeInstance(0);"
       "[table._row.count, xfa.resolveNodes('table.row[*]').item(0).somExpression,"
       " xfa.resolveNode('table.row.cell').somExpression].join()",
       "1,form1[0].table[0].row[0],form1[0].table[0].row[0].cell[0]",
       {fx::AddInstance{rows + "[1]"}, fx::RemoveInstance{rows + "[0]"}}},
      {"table._row.removeInstance(0); table._row.setInstances(0); table._row.count", "1", {}},
      {"table._row.setInstances(3); table._row.removeInstance(-1); table._row.removeInstance('x');"
       "table._row.removeInstance(5); table._row.setInstances(NaN); table._row.count",
       "3", {fx::AddInstance{rows + "[1]"}, fx::AddInstance{rows + "[2]"}}},
      {"[table._row.moveInstance(0, 1), table._row.count].join()", ",1", {}},
      // A name with no instance.
      {"var m = table.instanceManager; var n = form1._nothing;"
       "var e = xfa.resolveNode('table').resolveNodes('zzz');"
       "[n === undefined, e.length].join()",
       "true,0", {}},
      {"var m = form1.table.row.instanceManager; form1.table.row.removeInstance === undefined", "true", {}},
  };
  for (const Case& c : cases) {
    const XfaOutcome outcome = run(c.source);
    EXPECT_EQ(outcome.error, std::nullopt) << c.source;
    EXPECT_EQ(outcome.value.value_or("<none>"), c.value) << c.source;
    // A refused call must leave no effect behind, even where the value alone looks right.
    EXPECT_EQ(outcome.effects, c.want) << c.source;
  }
}

// Runs FormCalc on the form the JavaScript tests use, so both languages can be held to the same
// effects and paths. FormCalc is stricter in places: assigning to a subform is an error here,
// where JavaScript ignores it.
TEST_F(XfaObjects, FormCalcReachesTheSameForm) {
  const std::string total = "form1[0].total[0]";
  const std::string rows = "form1[0].table[0].row";
  struct Case {
    const char* source;
    // Empty when the script fails. That is not the same as "", which a call such as setFocus
    // gives.
    std::optional<std::string> value;
    Effects want;
    // Most scripts sit on the button. Rows that name a cell run from inside the table's row, where
    // a bare _row and relative indexes have a meaning. The fields are filled by position, so a row
    // that gives an error has to spell out the target as well.
    const char* target = "form1[0].btn[0]";
    std::optional<std::string> error = std::nullopt;
  };
  // A field's bare name stands for its value: total + 1 is 12.5 + 1 = 13.5, and total = 5 sets it.
  // An index past the last row gives null and no error. From a script in row[0], row[+1] is the
  // row just added and row[-1] is null. An assignment's value is what was assigned, so "Hidden"
  // comes back although it had no effect. An unknown name fails in a sum, but Exists(nothing[*])
  // gives 0. A list passed to setFocus stands for its first node, and a count of -1 changes
  // nothing.
  const Case cases[] = {
      {"total + 1", "13.5", {}},
      {"total.rawValue & total.formattedValue == \"12.50\"", "1", {}},
      {"$.name", "btn", {}},
      {"$form.form1.total * 2", "25", {}},
      {"xfa.form.form1.table.row.cell", "a", {}},
      {"table.row[0].cell == \"a\" & table.row[1] == null", "1", {}},
      {"form1..cell", "a", {}},
      // The nearest descendants of that name of every node the base holds.
      {"table.row[*]..cell", "a", {}},
      {"table.row[*].cell", "a", {}},
      {"Concat(total.className, table.className, $event.name, $event.target.name)", "fieldsubformclickbtn", {}},
      {"xfa.layout.page(total) * 10 + $layout.pageCount()", "35", {}},
      {"table._row.count", "1", {}},
      {"table._row.addInstance(1)\ntable._row.count", "2", {fx::AddInstance{rows + "[1]"}}},
      // From inside the row, the instance manager is found by the row's name.
      {"_row.addInstance(1)\n_row.count", "2", {fx::AddInstance{rows + "[1]"}},
       "form1[0].table[0].row[0].cell[0]"},
      // An offset counts from the occurrence that holds the script.
      {"_row.addInstance(1)\nConcat(row[+1].somExpression, \"|\", row[-1] == null)", "form1[0].table[0].row[1]|1",
       {fx::AddInstance{rows + "[1]"}}, "form1[0].table[0].row[0].cell[0]"},
      {"table._row.count = 3\ntable.row[2].somExpression", "form1[0].table[0].row[2]",
       {fx::AddInstance{rows + "[1]"}, fx::AddInstance{rows + "[2]"}}},
      // A field held from an instance that is then removed takes nothing
      // and stops nothing, as reading it gives null.
      {"table._row.addInstance(1)\nforeach x in (table.row[1].cell) do\ntable._row.removeInstance(1)\n"
       "x.rawValue = \"z\"\nendfor\ntable._row.count",
       "1", {fx::AddInstance{rows + "[1]"}, fx::RemoveInstance{rows + "[1]"}}},
      // With two rows, form1 (the script's own ancestor) .table.row is a
      // list, and a method of a list does nothing; one row reaches the manager.
      {"table._row.addInstance(1)\nform1.table.row.instanceManager.removeInstance(0)\n"
       "form1.table.row[1].instanceManager.removeInstance(0)\ntable._row.count",
       "1", {fx::AddInstance{rows + "[1]"}, fx::RemoveInstance{rows + "[0]"}}},
      {"total = 5", "5", {fx::SetValue{total, "5"}}},
      {"total.rawValue = \"x\"\ntotal", "x", {fx::SetValue{total, "x"}}},
      {"total.presence = \"hidden\"\ntotal.presence = \"Hidden\"", "Hidden", {fx::SetPresence{total, "hidden"}}},
      {"total.font.typeface = \"Arial\"\n4", "4", {}},
      {"table = 4", std::nullopt, {}, "form1[0].btn[0]", "form1[0].table[0] is not a field"},
      {"table.nothing = 4", std::nullopt, {}, "form1[0].btn[0]", "form1[0].table[0] has no nothing to assign to"},
      {"$host.messageBox(\"hi\")", "1", {fx::Message{.text = "hi", .title = std::nullopt, .icon = 0, .type = 0}}},
      {"xfa.host.resetData(\"a, b,a\")", "", {fx::ResetData{{"a", "b"}}}},
      {"xfa.host.setFocus(total)", "", {fx::SetFocus{total}}},
      {"nothing + 1", std::nullopt, {}, "form1[0].btn[0]", "unknown name nothing"},
      // Special names in any letter case; an instance manager of nothing fails.
      {"Concat($HOST.numPages == xfa.host.numPages, This.name, $FORM.form1.total)", "1btn12.5", {}},
      {"_nothing.count", std::nullopt, {}, "form1[0].btn[0]", "unknown instance manager _nothing"},
      // Properties of the special objects and all methods are named in any letter case.
      {"Concat(table._row.COUNT, $Event.SHIFT, xfa.HOST.numpages == $host.numPages)", "101", {}},
      {"xfa.host.MessageBox(\"hi\")", "1", {fx::Message{.text = "hi", .title = std::nullopt, .icon = 0, .type = 0}}},
      // Properties and methods of no object, a number or a text fail.
      {"total.nothing.name", std::nullopt, {}, "form1[0].btn[0]", "no object to take name from"},
      {"total.nothing.recalculate()", std::nullopt, {}, "form1[0].btn[0]", "no object to call recalculate on"},
      {"total.rawValue.name", std::nullopt, {}, "form1[0].btn[0]", "12.5 has no property name"},
      {"\"ab\".upper()", std::nullopt, {}, "form1[0].btn[0]", "ab has no method upper"},
      // Index expressions are truncated; negative ones, -0.5 too, name nothing.
      {"table._row.count = 3\ntable.row[2.9].somExpression", "form1[0].table[0].row[2]",
       {fx::AddInstance{rows + "[1]"}, fx::AddInstance{rows + "[2]"}}},
      {"table.row[-0.5] == null & table.row[-0] == table.row[0]", "1", {}},
      {"var i = -0.5\ntable.row[i].name", std::nullopt, {}, "form1[0].btn[0]", "no object to take name from"},
      {"table.row[(-0.5)].name", std::nullopt, {}, "form1[0].btn[0]", "no object to take name from"},
      {"var z = -0\ntable.row[z].somExpression", "form1[0].table[0].row[0]", {}},
      // A signed number written in the brackets is an offset, its fraction dropped.
      {"table.row[-0.5].somExpression", "form1[0].table[0].row[0]", {}},
      {"Exists(nothing[*])", "0", {}},
      // No child named so: the property's own nodes are indexed.
      {"$.parent.nodes[0].name", "total", {}},
      // The root has no parent: "all" is the root itself, it has no manager.
      {"Concat($form.all.className, $form.instanceManager == null)", "form1", {}},
      // A property of a list: nulls left out, one result is that result.
      {"table.row[*].nothing == null & table.row[*].cell.name == \"cell\"", "1", {}},
      {"table._nothing.count", std::nullopt, {}, "form1[0].btn[0]", "no object to take count from"},
      {"empty.formattedValue == null & total.formattedValue == 12.5", "1", {}},
      // Unknown methods evaluate none of their arguments.
      {"total.frob($host.beep())\n$host.frob($host.beep())\n1", "1", {}},
      {"$host.messageBox(\"hi\", \"t\", 2.5, 7)", "1",
       {fx::Message{.text = "hi", .title = "t", .icon = 0, .type = 0}}},
      {"xfa.host.setFocus(table.row[*])", "", {fx::SetFocus{rows + "[0]"}}},
      {"table._row.count = -1\n1", "1", {}},
  };
  for (const Case& c : cases) {
    // The tree is made again for each case, while the target may differ from row to row.
    Script s = script(c.source, order_form(), c.target);
    // Without this the source would be run as JavaScript.
    s.formcalc = true;
    // The JavaScript tests leave loops and depth alone. They are set here with plenty of room, as
    // the foreach row goes round once.
    s.loops = 1000;
    s.depth = 64;
    const XfaOutcome outcome = session().run(std::move(s));
    // The optionals are compared as they are, so a row without an error also fails when the script
    // reports one.
    EXPECT_EQ(outcome.error, c.error) << c.source;
    EXPECT_EQ(outcome.value, c.value) << c.source;
    // Effects are checked for failing scripts too: a refused assignment must not have been
    // recorded.
    EXPECT_EQ(outcome.effects, c.want) << c.source;
  }
}

// Checks which children become globals under their own names, and which node wins when a name
// occurs twice.
TEST_F(XfaObjects, NamedGlobals) {
  // The script node's children win over its siblings; a child named x is
  // still no property (x reads as a sink).
  // form1 > event, Math, "a b", Имя, var, A (repeatable), A, x "outer", btn > x "inner"
  XfaNode form1{.name = "form1", .som = "form1[0]"};
  // None of these fields may become a global. event and Math would hide something that scripts
  // need, and the other three are not plain ASCII identifiers or are a reserved word.
  for (const char* name : {"event", "Math", "a b", "Имя", "var"}) {
    form1.children.push_back(field(name, std::string("form1[0].") + name + "[0]", "v"));
  }
  // Two nodes of one name make one global each way: A is the first of them, with index 0, and _A
  // is a manager that counts both.
  form1.children.push_back(XfaNode{.name = "A", .som = "form1[0].A[0]", .repeatable = true});
  form1.children.push_back(XfaNode{.name = "A", .som = "form1[0].A[1]", .instance_index = 1, .repeatable = true});
  form1.children.push_back(field("x", "form1[0].x[0]", "outer"));
  // The button is the script's node, so the x below it is nearer than the one beside it.
  XfaNode btn = field("btn", "form1[0].btn[0]", "");
  btn.children.push_back(field("x", "form1[0].btn[0].x[0]", "inner"));
  form1.children.push_back(std::move(btn));

  // Names such as "a b" and var can't be written as plain identifiers, so they are looked up on
  // globalThis, where a missing one reads as undefined and does not throw.
  const XfaOutcome outcome = session().run(script(
      "[event.name, Math.abs(-1), typeof globalThis['a b'], typeof globalThis['\\u0418\\u043c\\u044f'],"
      " typeof globalThis['var'], A.index, _A.count, _A.className, x.rawValue, btn.resolveNode('x').rawValue, typeof btn.x.rawValue, form1.name].join()",
      std::move(form1)));
  EXPECT_EQ(outcome.error, std::nullopt);
  // "click" shows that event is still the event object, as the field of that name has the value
  // "v". The first "inner" is the global x and the second comes from resolveNode, while btn.x
  // gives an object and not the child's value.
  EXPECT_EQ(outcome.value, "click,1,undefined,undefined,undefined,0,2,instanceManager,inner,inner,object,form1");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
