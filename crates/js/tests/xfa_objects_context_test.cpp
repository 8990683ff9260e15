// XFA script objects in a context of the test's own: without a host, and
// made directly for cases a form can't reach from a script.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.hpp"
#include "globals/xfa_globals.hpp"
#include "globals/xfa_objects.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_js;
using xfa::model::NodeKind;
using xfa::model::XfaNode;

struct Fixture {
  std::unique_ptr<engine::Context> context;
  // Borrowed from context, and valid as long as that is held.
  JSContext* cx = nullptr;

  Fixture() {
    auto made = engine::Context::create(engine::Options{});
    EXPECT_TRUE(made.has_value());
    context = std::move(*made);
    cx = context->cx();
  }

  // Takes the result of a maker function as it is, so a failed maker stops here and not at a later
  // script.
  void define(const char* name, host::Js<JSObject*> object) {
    ASSERT_TRUE(object.has_value());
    // Defining a property can allocate and so collect garbage; the root keeps the new object alive
    // until the global holds it.
    JS::RootedObject held(cx, *object);
    ASSERT_TRUE(JS_DefineProperty(cx, context->global(), name, held, 0));
  }

  // A script that fails gives "error: " and the reason, while a value that can't be turned into
  // text gives a bare "error".
  std::string eval(std::string_view source) {
    JS::RootedValue result(cx);
    if (!engine::evaluate(cx, source, "test", &result)) return "error: " + engine::failure_text(cx);
    auto text = host::text(result, cx);
    return text ? *text : "error";
  }
};

// A node object and a resolver can be made without a host, since they look for it when they are
// used. Reading, writing, converting and calling then each throw an error that the script can
// catch.
TEST(XfaObjectsContext, WithoutAHostEveryAccessFails) {
  Fixture f;
  f.define("n", xfa::nodes::node_object(f.cx, 0));
  EXPECT_EQ(f.eval("try { n.name } catch (e) { e.message }"), "the XFA script host is not set up");
  EXPECT_EQ(f.eval("try { n.rawValue = 1 } catch (e) { e.message }"), "the XFA script host is not set up");
  EXPECT_EQ(f.eval("try { String(n) } catch (e) { e.message }"), "the XFA script host is not set up");
  f.define("r", xfa::nodes::resolver(f.cx, 0, false));
  EXPECT_EQ(f.eval("try { r('x') } catch (e) { e.message }"), "the XFA script host is not set up");
  // Unlike those two, the instance manager needs the host when it is made, so the maker itself
  // fails.
  EXPECT_FALSE(xfa::instances::instance_manager(f.cx, 0, "x").has_value());
  EXPECT_EQ(f.eval("0"), "0");  // the failure left no exception behind that breaks the next call
}

// toString finds its node through __xfaNode on whatever it is called on. An object without it, a
// negative number and a plain 5 are refused, while 1.9 is taken although it is not whole.
TEST(XfaObjectsContext, NotANode) {
  Fixture f;
  xfa::host::XHostCell cell(xfa::host::XHost(XfaNode{.name = "form1"}, "", {}));
  engine::attach(f.cx, &cell);
  f.define("n", xfa::nodes::node_object(f.cx, 0));
  EXPECT_EQ(f.eval("try { n.toString.call({}) } catch (e) { e.message }"), "not an XFA node");
  EXPECT_EQ(f.eval("try { n.toString.call({__xfaNode: -1}) } catch (e) { e.message }"), "not an XFA node");
  EXPECT_EQ(f.eval("try { n.toString.call(5) } catch (e) { e.message }"), "not an XFA node");
  EXPECT_EQ(f.eval("n.toString.call({__xfaNode: 1.9})"), "");
  // The cell is declared after the fixture and so destroyed before it. Detaching first keeps the
  // context from holding a pointer to a dead cell.
  engine::attach<xfa::host::XHostCell>(f.cx, nullptr);
}

TEST(XfaObjectsContext, ManagerOfANameWithoutInstances) {
  Fixture f;
  XfaNode tree{.name = "form1", .som = "form1[0]"};
  tree.children.push_back(XfaNode{.name = "f", .som = "form1[0].f[0]", .kind = NodeKind::Field});
  xfa::host::XHostCell cell(xfa::host::XHost(std::move(tree), "", {}));
  engine::attach(f.cx, &cell);
  // A manager can be made for a name that no child has. It reports no instances, and addInstance
  // gives null as there is nothing to copy.
  f.define("m", xfa::instances::instance_manager(f.cx, 1, "nope"));
  EXPECT_EQ(f.eval("[m.min, m.max, m.count, m.addInstance() === null, m.className].join()"),
            "0,-1,0,true,instanceManager");
  // A node index past the list reads as undefined and takes writes quietly.
  f.define("far", xfa::nodes::node_object(f.cx, 99));
  EXPECT_EQ(f.eval("far.rawValue = 3; [far.name === undefined, far.toString === undefined, far.__xfaNode].join()"),
            "true,true,99");
  engine::attach<xfa::host::XHostCell>(f.cx, nullptr);
  // Neither the failed addInstance nor the write to the far node may be recorded as an effect.
  EXPECT_TRUE(cell.take().effects.empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
