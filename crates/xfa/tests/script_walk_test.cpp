// The script walk: the form's objects as scripts see them and the order of
// their events, on small templates.

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/script/form.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace script = quarn_xfa::script;
using script::FormNode;
using script::FormNodeKind;

quarn_xfa::data::DataNode data_of(std::string_view data_xml) {
  auto data = quarn_xfa::data::path::parse_datasets(quarn_testkit::xfa::datasets_packet(data_xml));
  // A failed parse is recorded here, and the caller then gets an empty node instead of a
  // dereferenced error.
  EXPECT_TRUE(data.has_value());
  return data.value_or(quarn_xfa::data::DataNode{});
}

// Parses the body inside the root subform form1 and walks it. The parsed template ends with this
// call while the tests go on reading the result, so a LiveForm must not point back into the
// template.
script::LiveForm walk(std::string_view body, const quarn_xfa::data::DataNode* data = nullptr,
                      const script::Overrides& overrides = {}) {
  auto parsed = xfa_test::parse_root(body);
  return script::form_tree(parsed.form, data, overrides);
}

// Lists the paths of the given nodes only; it does not go down into their children.
std::vector<std::string> soms(const std::vector<FormNode>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(n.som);
  return out;
}

TEST(ScriptWalk, RepeatedSubformWithoutData) {
  // With no data the initial count decides, here three instances. The maximum of -1 means no limit
  // and is shown to scripts as an empty optional.
  auto live = walk(R"(<subform name="sub"><occur initial="3" max="-1"/></subform>)");
  EXPECT_EQ(live.root.name, "form1");
  EXPECT_EQ(live.root.som, "form1[0]");
  ASSERT_EQ(live.root.children.size(), 3u);
  EXPECT_EQ(soms(live.root.children),
            (std::vector<std::string>{"form1[0].sub[0]", "form1[0].sub[1]", "form1[0].sub[2]"}));
  for (std::uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(live.root.children[k].index, k);
    EXPECT_TRUE(live.root.children[k].repeatable);
    EXPECT_EQ(live.root.children[k].max, std::nullopt);
  }
  EXPECT_FALSE(live.capped);
}

TEST(ScriptWalk, InstancesFollowTheData) {
  auto rows = [](int n) {
    std::string out = "<form1>";
    for (int i = 0; i < n; ++i) out += "<row/>";
    return out + "</form1>";
  };
  struct Case {
    std::string occur;
    int data_rows;
    std::size_t nodes;
  };
  // The data rows set the count, held down by the template's maximum and by a ceiling of 50: 120
  // rows give 50 nodes, and 7 rows under a maximum of 3 give 3. One row under a minimum of 2 still
  // gives one node, so the minimum does not add to rows that exist.
  const Case cases[] = {
      {R"(<occur max="-1"/>)", 120, 50},
      {R"(<occur max="3"/>)", 7, 3},
      {R"(<occur max="-1"/>)", 0, 1},
      // No data rows: the instances the form starts with, as the layout
      // shows them.
      {R"(<occur min="2" max="-1"/>)", 0, 2},
      {R"(<occur min="2" max="-1"/>)", 1, 1},
      {"", 7, 1},  // a maximum of exactly 1 ignores the data
  };
  for (const auto& c : cases) {
    const auto data = data_of(rows(c.data_rows));
    // The walk takes the data by pointer, so data is a named local that outlives the call.
    auto live = walk("<subform name=\"row\">" + c.occur + "</subform>", &data);
    EXPECT_EQ(live.root.children.size(), c.nodes) << c.occur << " " << c.data_rows;
  }
}

TEST(ScriptWalk, EventsInDepthFirstOrder) {
  auto live = walk(R"(
    <event activity="initialize"><script>1</script></event>
    <subform name="a">
      <event activity="enter"><script contentType="application/x-javascript">a</script></event>
      <field name="x">
        <event activity="click"><script>x1</script></event>
        <event activity="exit"><script>x2</script></event>
        <calculate><script>x3</script></calculate>
        <validate><script>x4</script><message><text>too big</text></message></validate>
      </field>
    </subform>
    <exclGroup name="g">
      <event activity="change"><script>g1</script></event>
      <field name="r"><event activity="click"><script>r1</script></event></field>
    </exclGroup>
    <field name="y"><calculate><script>  </script></calculate></field>)");
  std::vector<std::string> got;
  for (const auto& e : live.events) got.push_back(e.som + " " + e.activity + " " + e.source);
  // An object's own events come before those of its children. Within a field the event elements
  // come first in template order, then calculate, then validate. The field y has a script of
  // spaces only and adds nothing.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "form1[0] initialize 1",
                     "form1[0].a[0] enter a",
                     "form1[0].a[0].x[0] click x1",
                     "form1[0].a[0].x[0] exit x2",
                     "form1[0].a[0].x[0] calculate x3",
                     "form1[0].a[0].x[0] validate x4",
                     "form1[0].g[0] change g1",
                     "form1[0].g[0].r[0] click r1",
                 }));
  // A script with a JavaScript content type is not FormCalc; one that names no content type is.
  EXPECT_FALSE(live.events[1].formcalc);
  EXPECT_TRUE(live.events[2].formcalc);
  // Only the validate event carries the message.
  EXPECT_EQ(live.events[5].message, std::optional<std::string>("too big"));
  EXPECT_EQ(live.events[4].message, std::nullopt);
  // has_scripts agrees with the walk about blank scripts: a calculate of one space does not count
  // as a script.
  EXPECT_TRUE(script::has_scripts(xfa_test::parse_root("<field name=\"a\"><calculate><script>1</script></calculate></field>").form.root));
  EXPECT_FALSE(script::has_scripts(xfa_test::parse_root("<field name=\"a\"><calculate><script> </script></calculate></field>").form.root));
}

TEST(ScriptWalk, NamesAndPaths) {
  auto live = walk(R"(<subform><field/><field/><draw><value><text>Hi </text></value></draw></subform>)");
  // The unnamed subform adds no step; unnamed fields all take index 0.
  ASSERT_EQ(live.root.children.size(), 1u);
  const FormNode& sub = live.root.children[0];
  EXPECT_EQ(sub.name, "#subform");
  EXPECT_EQ(sub.som, "form1[0]");
  // The two unnamed fields share one path, so a path alone does not always tell nodes apart. The
  // unnamed draw adds no step and shows the path of its parent.
  EXPECT_EQ(soms(sub.children), (std::vector<std::string>{"form1[0].field[0]", "form1[0].field[0]", "form1[0]"}));
  EXPECT_EQ(sub.children[2].kind, FormNodeKind::Draw);
  EXPECT_EQ(sub.children[2].name, "draw");
  // Template text keeps its trailing space, whereas values from the data are trimmed.
  EXPECT_EQ(sub.children[2].value, "Hi ");
}

TEST(ScriptWalk, ValuesFromDataAndTemplate) {
  const auto data = data_of("<form1><a>  </a><b> 7 </b><g>2</g></form1>");
  auto live = walk(R"(
    <field name="a"><value><text>dflt</text></value></field>
    <field name="b"><value><text>dflt</text></value></field>
    <exclGroup name="g">
      <field name="one"><items><text>2</text><text>0</text></items></field>
      <field name="two"><items><text>1</text><text>0</text></items></field>
    </exclGroup>)",
                   &data);
  ASSERT_EQ(live.root.children.size(), 3u);
  EXPECT_EQ(live.root.children[0].value, "dflt");  // data of spaces only
  // The data holds " 7 "; it is trimmed and wins over the template's default.
  EXPECT_EQ(live.root.children[1].value, "7");
  const FormNode& g = live.root.children[2];
  // The group takes its value from the data, and each member compares that with its first item.
  // Member one has "2" there and shows it; member two has "1" and stays empty.
  EXPECT_EQ(g.value, "2");
  ASSERT_EQ(g.children.size(), 2u);
  EXPECT_EQ(g.children[0].value, "2");
  EXPECT_EQ(g.children[1].value, "");
}

TEST(ScriptWalk, OverridesShownToScripts) {
  script::Overrides overrides;
  // Scripts see the stored word as it was written, even this spelling, which apply_overrides does
  // not take as hidden.
  overrides.presence["form1[0]"] = "Hidden";
  overrides.presence["form1[0].f[0]"] = "invisible";
  overrides.access["form1[0].f[0]"] = "readOnly";
  auto live = walk(R"(<field name="f" access="protected"/><draw presence="invisible"/>)", nullptr, overrides);
  EXPECT_EQ(live.root.presence, "Hidden");
  ASSERT_EQ(live.root.children.size(), 2u);
  EXPECT_EQ(live.root.children[0].presence, "invisible");
  // The override wins over the template's "protected".
  EXPECT_EQ(live.root.children[0].access, "readOnly");
  // An unnamed draw shares its parent's path but always shows its own presence.
  EXPECT_EQ(live.root.children[1].som, "form1[0]");
  EXPECT_EQ(live.root.children[1].presence, "invisible");
}

TEST(ScriptWalk, PageAreas) {
  auto live = walk(R"(<pageSet><pageArea name="empty"/><pageArea><field name="n"/></pageArea></pageSet>
                      <field name="body"/>)");
  ASSERT_EQ(live.root.children.size(), 2u);
  // Page areas are listed after the body objects, although the page set comes first in the
  // template.
  EXPECT_EQ(live.root.children[0].som, "form1[0].body[0]");
  const FormNode& area = live.root.children[1];
  EXPECT_EQ(area.kind, FormNodeKind::Area);
  EXPECT_EQ(area.name, "#pageArea");
  // The page area with nothing in it gets no node but still counts, so the second one has index 1.
  // Paths in a page area start at the area itself, without form1[0] in front.
  EXPECT_EQ(area.som, "#pageArea[1]");
  ASSERT_EQ(area.children.size(), 1u);
  EXPECT_EQ(area.children[0].som, "#pageArea[1].n[0]");
}

TEST(ScriptWalk, DeepSubtreesAreLeftOutUnmarked) {
  namespace model = quarn_xfa::model;
  // A scripted field below `depth` nested subforms of the root.
  auto nested = [](int depth) {
    // The field carries a script so that both has_scripts and the event list show whether the walk
    // got down to it.
    model::Field f;
    f.common.name = "deep";
    f.calculate = model::Script{.activity = "calculate", .source = "1"};
    model::Node node = model::Box<model::Field>(f);
    // Each pass wraps the node built so far in one more subform, so the field ends up innermost.
    for (int i = 0; i < depth; ++i) {
      model::Subform s;
      s.common.name = "s";
      s.children.push_back(std::move(node));
      node = model::Box<model::Subform>(std::move(s));
    }
    model::Template form;
    form.root.common.name = "form1";
    form.root.children.push_back(std::move(node));
    return form;
  };
  // Under 63 nested subforms the field is still found; one more level and it is not. Both
  // has_scripts and form_tree must stop at the same depth, or one would report scripts that the
  // other never lists.
  const model::Template shallow = nested(63);
  EXPECT_TRUE(script::has_scripts(shallow.root));
  EXPECT_EQ(script::form_tree(shallow, nullptr, {}).events.size(), 1u);
  const model::Template deep = nested(64);
  EXPECT_FALSE(script::has_scripts(deep.root));
  auto live = script::form_tree(deep, nullptr, {});
  EXPECT_TRUE(live.events.empty());
  // Leaving out a deep subtree does not set capped, so that flag says nothing about depth.
  EXPECT_FALSE(live.capped);
}

TEST(ScriptWalk, EventCapIsTestedOncePerNode) {
  quarn_xfa::model::Template form;
  script::Overrides none;
  script::Walker walker(form, none, nullptr);
  // Filler events bring the list to just below the limit, so that the next field crosses it.
  walker.events.resize(19999);
  quarn_xfa::model::Field f;
  f.common.name = "f";
  f.events.push_back({.activity = "click", .source = "a"});
  f.calculate = quarn_xfa::model::Script{.activity = "calculate", .source = "b"};
  f.validate = quarn_xfa::model::Script{.activity = "validate", .source = "c"};
  walker.field(f, "form1[0]", 0, std::nullopt);
  // The count is tested before a field's events are added, not between them: 19999 plus click,
  // calculate and validate gives 20002, and capped is still false.
  EXPECT_EQ(walker.events.size(), 20002u);
  EXPECT_FALSE(walker.capped);
  quarn_xfa::model::Field bare;
  // The next node finds the list over the limit and sets capped, even though it has no script of
  // its own.
  walker.field(bare, "form1[0]", 0, std::nullopt);
  EXPECT_EQ(walker.events.size(), 20002u);
  EXPECT_TRUE(walker.capped);
}

TEST(ScriptWalk, BlankScriptCostsNothing) {
  quarn_xfa::model::Template form;
  script::Overrides none;
  script::Walker walker(form, none, nullptr);
  // A script of white space only is dropped before it is counted, so it adds neither an event nor
  // any bytes.
  walker.push_events("x[0]", {}, quarn_xfa::model::Script{.activity = "calculate", .source = " \n\t "}, std::nullopt,
                     std::nullopt);
  EXPECT_TRUE(walker.events.empty());
  EXPECT_EQ(walker.script_bytes, 0u);
  // One byte of the allowance is left and the script "ab" needs two. It is refused whole: no event
  // is added, capped is set, and the byte count stays where it was.
  walker.script_bytes = script::kMaxScriptBytes - 1;
  walker.push_events("x[0]", {{.activity = "click", .source = "ab"}}, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_TRUE(walker.events.empty());
  EXPECT_TRUE(walker.capped);
  EXPECT_EQ(walker.script_bytes, script::kMaxScriptBytes - 1);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
