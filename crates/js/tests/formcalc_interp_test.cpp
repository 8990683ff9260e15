#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "formcalc_tree.hpp"
#include "quarn_js/formcalc/interp.hpp"
#include "quarn_js/xfa/host.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace fc_tree;
using quarn_js::formcalc::Completion;
using quarn_js::formcalc::Flow;
using quarn_js::formcalc::Interp;
using quarn_js::formcalc::Res;
using quarn_js::formcalc::value::Val;
namespace v = quarn_js::formcalc::value;
using quarn_js::xfa::host::HNode;
using quarn_js::xfa::host::XHost;

// A host with a root, a numeric field holding 007, a text field holding 007,
// an empty field and a removed field.
HNode node(std::string name, std::string value, bool numeric, bool removed) {
  HNode n;
  n.name = std::move(name);
  n.value = std::move(value);
  n.numeric = numeric;
  n.removed = removed;
  return n;
}

// A flat node list set by hand: the evaluator reads only names, values and
// the removed flag here, so the tree the host is built from does not matter.
XHost sample_host() {
  XHost h(quarn_js::xfa::model::XfaNode{}, "", {});
  h.nodes = {node("form", "", false, false), node("num", "007", true, false),
             node("txt", "007", false, false), node("empty", "", true, false), node("gone", "5", true, true)};
  h.current = 1;
  return h;
}

struct FormcalcInterp : ::testing::Test {
  XHost host = sample_host();

  Interp make(std::uint64_t loops = 100'000, std::uint64_t depth = 64) {
    Interp::Limits l;
    l.loops = loops;
    l.depth = depth;
    return Interp(host, {"calculate", "", ""}, l);
  }

  // The value of a one-expression script, or its error.
  Res<Val> value(Expr e) {
    Interp in = make();
    auto r = in.block(block(expr(std::move(e))));
    if (!r) return std::unexpected(r.error());
    return r->value;
  }

  std::string error(Block b, std::uint64_t loops = 100'000, std::uint64_t depth = 64) {
    Interp in = make(loops, depth);
    auto r = in.block(b);
    return r ? std::string("(no error)") : r.error();
  }
};

Val N(double x) {
  return Val::num(x);
}
Val S(std::string s) {
  return Val::str(std::move(s));
}

TEST_F(FormcalcInterp, ArithmeticAndComparisonTable) {
  const struct {
    const char* op;
    Expr (*l)();
    Expr (*r)();
    Val want;
  } cases[] = {
      {"+", [] { return null(); }, [] { return null(); }, Val()},
      {"+", [] { return null(); }, [] { return num(1); }, N(1)},
      {"+", [] { return str(""); }, [] { return num(2); }, N(2)},
      {"*", [] { return str("12abc"); }, [] { return num(2); }, N(24)},
      {"*", [] { return str("abc"); }, [] { return num(2); }, N(0)},
      {"-", [] { return num(5); }, [] { return str(" 2 "); }, N(3)},
      {"/", [] { return num(1); }, [] { return num(4); }, N(0.25)},
      {"==", [] { return null(); }, [] { return null(); }, N(1)},
      {"==", [] { return null(); }, [] { return num(0); }, N(0)},
      {"<>", [] { return null(); }, [] { return num(0); }, N(1)},
      {"<", [] { return null(); }, [] { return num(1); }, N(0)},
      {">=", [] { return null(); }, [] { return null(); }, N(1)},
      {"<", [] { return str("10"); }, [] { return str("9"); }, N(0)},
      {"<", [] { return str("10"); }, [] { return str("9a"); }, N(1)},
      {"==", [] { return str(" 5 "); }, [] { return num(5); }, N(1)},
      {"==", [] { return str("5 apples"); }, [] { return num(5); }, N(0)},
      {">", [] { return str("5 apples"); }, [] { return num(5); }, N(1)},
      {"<", [] { return num(5); }, [] { return str("5 apples"); }, N(1)},
      {"<", [] { return str("ab"); }, [] { return str("abc"); }, N(1)},
      {"<=", [] { return str("abc"); }, [] { return str("abc"); }, N(1)},
      {"==", [] { return num(std::nan("")); }, [] { return num(std::nan("")); }, N(0)},
      {"<>", [] { return num(std::nan("")); }, [] { return num(1); }, N(1)},
      {"|", [] { return num(0); }, [] { return str("2"); }, N(1)},
      {"&", [] { return num(1); }, [] { return str("0"); }, N(0)},
      {"%", [] { return num(1); }, [] { return num(1); }, N(0)},
  };
  for (const auto& c : cases) {
    auto r = value(bin(c.op, c.l(), c.r()));
    ASSERT_TRUE(r) << c.op << ": " << r.error();
    EXPECT_EQ(*r, c.want) << c.op;
  }
}

TEST_F(FormcalcInterp, DivisionByZeroFails) {
  for (Expr (*right)() : {+[] { return num(0); }, +[] { return neg(num(0)); }, +[] { return str("x"); }}) {
    auto r = value(bin("/", num(1), right()));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "division by zero");
  }
  EXPECT_EQ(value(bin("/", num(0), num(0))).error(), "division by zero");
  // A NaN divisor divides normally.
  auto nan = value(bin("/", num(1), num(std::nan(""))));
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(nan->get<v::Num>()->value));
}

TEST_F(FormcalcInterp, ShortCircuitSkipsTheRightSide) {
  // The right side would fail if it were evaluated: no such function.
  EXPECT_EQ(value(bin("|", num(1), call("nosuch"))), N(1));
  EXPECT_EQ(value(bin("&", num(0), call("nosuch"))), N(0));
  EXPECT_EQ(value(bin("|", num(0), call("nosuch"))).error(), "unknown function nosuch");
}

TEST_F(FormcalcInterp, NotAndNegation) {
  EXPECT_EQ(value(not_(str("0"))), N(1));
  EXPECT_EQ(value(not_(str("abc"))), N(1));
  EXPECT_EQ(value(not_(str("0.5"))), N(0));
  EXPECT_EQ(value(not_(null())), N(1));
  EXPECT_EQ(value(neg(null())), Val());
  auto z = value(neg(num(0)));
  ASSERT_TRUE(z);
  EXPECT_TRUE(std::signbit(z->get<v::Num>()->value));
  EXPECT_EQ(value(neg(str("3x"))), N(-3));
}

TEST_F(FormcalcInterp, ChainsEvaluateLeftToRightWithoutNesting) {
  // 200 operators under the smallest nesting limit: the chain is walked, not
  // recursed into.
  Expr e = num(1);
  for (int i = 0; i < 200; ++i) e = bin(i % 2 ? "+" : "-", std::move(e), num(i % 2 ? 3 : 1));
  Interp in = make(100'000, 8);
  auto r = in.block(block(expr(std::move(e))));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->value, N(1 + 100 * 2));
  EXPECT_EQ(value(bin("-", bin("-", num(10), num(3)), num(2))), N(5));
}

TEST_F(FormcalcInterp, NumbersBecomeTextByTheNumberFormatter) {
  Interp in = make();
  EXPECT_EQ(in.to_str(*value(bin("/", num(1), num(3)))), "0.333333333333");
  EXPECT_EQ(in.to_str(*value(bin("+", num(0.1), num(0.2)))), "0.3");
  EXPECT_EQ(in.to_str(N(1e20)), "100000000000000000000");
}

TEST_F(FormcalcInterp, NodeAndListConversions) {
  Interp in = make();
  // A numeric field holding 007 reads as 7; a text field keeps its text.
  EXPECT_EQ(in.deref(Val(v::Node{1})), N(7));
  EXPECT_EQ(in.to_str(Val(v::Node{1})), "7");
  EXPECT_EQ(in.deref(Val(v::Node{2})), S("007"));
  // Empty, removed and out-of-range nodes are null.
  for (std::size_t i : {3u, 4u, 99u}) {
    EXPECT_EQ(in.deref(Val(v::Node{i})), Val()) << i;
    EXPECT_TRUE(in.is_null(Val(v::Node{i}))) << i;
    EXPECT_FALSE(in.truthy(Val(v::Node{i}))) << i;
    EXPECT_EQ(in.to_num(Val(v::Node{i})), 0) << i;
  }
  const Val empty{v::List{}};
  EXPECT_EQ(in.to_str(empty), "");
  EXPECT_EQ(in.to_num(empty), 0);
  EXPECT_TRUE(in.is_null(empty));
  EXPECT_FALSE(in.truthy(empty));
  const Val list{v::List{{Val(v::Node{1}), S("x")}}};
  EXPECT_EQ(in.to_num(list), 7);
  EXPECT_EQ(in.to_str(list), "7");
  EXPECT_EQ(in.deref(list), Val(v::List{{N(7), S("x")}}));
  EXPECT_EQ(in.to_str(Val(v::InstanceManager{"row", 1})), "instanceManager");
  EXPECT_TRUE(in.truthy(Val(v::Opaque{})));
  EXPECT_EQ(in.to_str(Val(v::Opaque{})), "");
  // Null and an empty node add to nothing; an empty node and a number add.
  EXPECT_EQ(*in.binary("+", Val(v::Node{3}), Val()), Val());
  EXPECT_EQ(*in.binary("+", Val(v::Node{3}), Val(v::Node{1})), N(7));
  EXPECT_EQ(*in.binary("==", Val(v::Node{2}), S("007")), N(1));
}

TEST_F(FormcalcInterp, CostCountsTextBytesAndListElements) {
  host.nodes[2].value = std::string(600, 'a');
  Interp in = make();
  EXPECT_EQ(in.cost(N(1)), 0u);
  EXPECT_EQ(in.cost(S(std::string(511, 'x'))), 1u);
  EXPECT_EQ(in.cost(S(std::string(512, 'x'))), 2u);
  EXPECT_EQ(in.cost(Val(v::Node{2})), 2u);
  EXPECT_EQ(in.cost(Val(v::Node{4})), 0u);  // removed: absent
  // 16 per element at every level: 16 lists of 1 inside one of 16.
  v::List outer;
  for (int i = 0; i < 16; ++i) outer.items.push_back(Val(v::List{{N(1)}}));
  EXPECT_EQ(in.cost(Val(std::move(outer))), 2u);
}

TEST_F(FormcalcInterp, StepBudgetAndItsCharges) {
  Interp in = make();
  // One statement: 1, the chain 1, its left 1, the operator 1, its right 1.
  ASSERT_TRUE(in.block(block(expr(bin("+", num(1), num(2))))));
  EXPECT_EQ(in.steps(), 5u);
  ASSERT_TRUE(in.charge(quarn_js::formcalc::kStepLimit - 5));
  EXPECT_EQ(in.steps(), quarn_js::formcalc::kStepLimit);
  auto over = in.charge(1);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "the script ran too long");
  // A script past the budget stops with the same text.
  EXPECT_EQ(error(block(while_(num(1), block()))), "the script looped too many times");
  EXPECT_EQ(error(block(while_(num(1), block())), 10'000'000), "the script ran too long");
}

Interp::Clock::time_point fake_now;
Interp::Clock::time_point read_fake() {
  return fake_now;
}

TEST_F(FormcalcInterp, DeadlineIsNoticedAtTheNextBlockOf256Steps) {
  fake_now = Interp::Clock::time_point(std::chrono::seconds(100));
  Interp::Limits l;
  l.deadline = Interp::Clock::time_point(std::chrono::seconds(101));
  l.now = &read_fake;
  Interp in(host, {}, l);
  ASSERT_TRUE(in.charge(300));  // crossed 256 before the deadline
  fake_now += std::chrono::seconds(2);
  ASSERT_TRUE(in.charge(211));  // 511: still inside the block from 256
  auto r = in.charge(1);        // 512 enters a new block: the clock is read
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the script ran too long");

  const auto start = Interp::Clock::time_point(std::chrono::seconds(5));
  EXPECT_EQ(Interp::deadline_after(start, std::chrono::seconds(3)), start + std::chrono::seconds(3));
  EXPECT_EQ(Interp::deadline_after(Interp::Clock::time_point::max() - std::chrono::seconds(1),
                                   std::chrono::seconds(3)),
            std::nullopt);
}

TEST_F(FormcalcInterp, NestingLimit) {
  // Under the smallest limit (8): the top block takes one level, so an
  // expression may nest seven deep.
  const auto negs = [](int n) {
    Expr e = num(1);
    for (int i = 0; i < n; ++i) e = neg(std::move(e));
    return e;
  };
  EXPECT_EQ(error(block(expr(negs(6))), 100'000, 1), "(no error)");
  EXPECT_EQ(error(block(expr(negs(7))), 100'000, 1), "the script is nested too deeply");
  Interp in = make(100'000, 1000);
  EXPECT_EQ(in.max_depth(), 128u);
  auto r = in.block(block(expr(negs(200))));
  ASSERT_FALSE(r);
  EXPECT_EQ(in.depth(), 0u);
}

TEST_F(FormcalcInterp, RecursionStopsCleanly) {
  // func f(n) do f(n + 1) endfunc  f(0)
  Block b =
      block(func("f", {"n"}, block(expr(call("f", bin("+", id("n"), num(1)))))), expr(call("F", num(0))));
  Interp in = make(100'000, 128);
  auto r = in.block(b);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error() == "the script is nested too deeply" ||
              r.error() == "functions are nested too deeply")
      << r.error();
  EXPECT_EQ(in.depth(), 0u);
  EXPECT_EQ(in.scope_count(), 1u);
}

TEST_F(FormcalcInterp, NestedLoopsShareOneBudget) {
  // for i = 1 upto 400 do for j = 1 upto 300 do endfor endfor
  Block b = block(for_("i", num(1), true, num(400), block(for_("j", num(1), true, num(300), block()))));
  Interp in = make(100'000);
  auto r = in.block(b);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the script looped too many times");
  EXPECT_EQ(in.lookup("i"), N(333));
  EXPECT_EQ(in.loops_left(), 0u);
}

TEST_F(FormcalcInterp, ForLoopBounds) {
  {
    // for i = 1 upto 0 do endfor: no iteration, i declared as 1.
    Interp in = make();
    ASSERT_TRUE(in.block(block(var("n", num(0)), for_("i", num(1), true, num(0), block(set("n", num(99)))))));
    EXPECT_EQ(in.lookup("i"), N(1));
    EXPECT_EQ(in.lookup("n"), N(0));
  }
  {
    // s = s * 10 + i for i = 5 downto 1 step -2: 5, 3, 1.
    Interp in = make();
    ASSERT_TRUE(in.block(
        block(var("s", num(0)), for_step("i", num(5), false, num(1), num(-2),
                                         block(set("s", bin("+", bin("*", id("s"), num(10)), id("i"))))))));
    EXPECT_EQ(in.lookup("s"), N(531));
    EXPECT_EQ(in.lookup("i"), N(1));
  }
  {
    // Assigning the variable does not change the count of iterations.
    Interp in = make();
    ASSERT_TRUE(in.block(block(
        var("k", num(0)),
        for_("i", num(1), true, num(3), block(set("i", num(100)), set("k", bin("+", id("k"), num(1))))))));
    EXPECT_EQ(in.lookup("k"), N(3));
    EXPECT_EQ(in.lookup("i"), N(100));
  }
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(error(block(for_step("i", num(1), true, num(5), num(0), block()))), "bad for loop bounds");
  EXPECT_EQ(error(block(for_step("i", num(1), true, num(5), num(std::nan("")), block()))),
            "bad for loop bounds");
  EXPECT_EQ(error(block(for_("i", num(1), true, num(inf), block()))), "bad for loop bounds");
  EXPECT_EQ(error(block(for_("i", num(-inf), true, num(1), block()))), "bad for loop bounds");
}

TEST_F(FormcalcInterp, WhileBreakContinueAndForeach) {
  Interp in = make();
  // var i = 0  var seen = 0
  // while (i < 10) do i = i + 1  if (i > 7) then break endif
  //   if (i == 3) then continue endif  seen = seen + 1 endwhile
  Block b = block(var("i", num(0)), var("seen", num(0)),
                  while_(bin("<", id("i"), num(10)), block(set("i", bin("+", id("i"), num(1))),
                                                           if_(bin(">", id("i"), num(7)), block(brk())),
                                                           if_(bin("==", id("i"), num(3)), block(cont())),
                                                           set("seen", bin("+", id("seen"), num(1))))));
  ASSERT_TRUE(in.block(b));
  EXPECT_EQ(in.lookup("i"), N(8));
  EXPECT_EQ(in.lookup("seen"), N(6));

  // foreach x in (1, null, list) sums; the list's nulls are skipped and its
  // elements counted one by one.
  in.declare("l", Val(v::List{{N(10), Val(), N(100)}}));
  Block f = block(
      var("sum", num(0)), var("count", num(0)),
      foreach_("x", exprs(num(1), null(), id("l")),
               block(set("sum", bin("+", id("sum"), id("x"))), set("count", bin("+", id("count"), num(1))))));
  ASSERT_TRUE(in.block(f));
  EXPECT_EQ(in.lookup("sum"), N(111));
  EXPECT_EQ(in.lookup("count"), N(3));
}

TEST_F(FormcalcInterp, BlockValuesAndFlows) {
  {
    // 1  2  break  3: the script ends normally with 2.
    Interp in = make();
    auto r = in.block(block(expr(num(1)), expr(num(2)), brk(), expr(num(3))));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->flow.is<Flow::Break>());
    EXPECT_EQ(r->value, N(2));
  }
  {
    // func f() do 7 break 8 endfunc  var r = f(): break ends the call with 7.
    Interp in = make();
    ASSERT_TRUE(
        in.block(block(func("f", {}, block(expr(num(7)), brk(), expr(num(8)))), var("r", call("f")))));
    EXPECT_EQ(in.lookup("r"), N(7));
  }
  {
    // return carries its value; a missing argument is null.
    Interp in = make();
    ASSERT_TRUE(in.block(block(func("add", {"a", "b"}, block(ret(bin("+", id("a"), id("b"))), expr(num(0)))),
                               var("x", call("ADD", num(2), num(3))), var("y", call("add", num(4))))));
    EXPECT_EQ(in.lookup("x"), N(5));
    EXPECT_EQ(in.lookup("y"), N(4));
  }
  {
    // An if whose branch runs gives the branch's value; a loop gives none.
    Interp in = make();
    auto r =
        in.block(block(if_else(num(0), block(expr(num(1))), block(expr(num(2)))), while_(num(0), block())));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value, N(2));
  }
}

TEST_F(FormcalcInterp, ExitInAFunctionEndsTheWholeScript) {
  // func f() do 5 exit endfunc
  // var n = 0  while (1) do n = n + 1  f()  n = 100 endwhile  n = 200
  Interp in = make();
  auto r = in.block(
      block(func("f", {}, block(expr(num(5)), exit_())), var("n", num(0)),
            while_(num(1), block(set("n", bin("+", id("n"), num(1))), expr(call("f")), set("n", num(100)))),
            set("n", num(200))));
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->flow.is<Flow::Exit>());
  EXPECT_TRUE(in.exit_requested());
  EXPECT_EQ(in.lookup("n"), N(1));
  EXPECT_EQ(r->value, N(0));  // the top level's value before the loop
}

TEST_F(FormcalcInterp, FunctionsSeeCallersVariablesAndNamesFoldCase) {
  Interp in = make();
  // var total = 1  func Bump() do total = total + 1 endfunc  bump()  BUMP()
  ASSERT_TRUE(in.block(block(var("total", num(1)),
                             func("Bump", {}, block(set("total", bin("+", id("total"), num(1))))),
                             expr(call("bump")), expr(call("BUMP")), var("Total", num(50)))));
  EXPECT_EQ(in.lookup("total"), N(3));
  EXPECT_EQ(in.lookup("Total"), N(50));
  // Parameters hide the caller's variables for the call only.
  ASSERT_TRUE(in.block(block(func("g", {"total"}, block(set("total", num(-1)))), expr(call("g", num(0))))));
  EXPECT_EQ(in.lookup("total"), N(3));
}

TEST_F(FormcalcInterp, ErrorsOfStatementsAndCalls) {
  EXPECT_EQ(error(block(expr(call("NoSuchFunction", num(1))))), "unknown function NoSuchFunction");
  EXPECT_EQ(error(block(expr(Expr{Expr::Call{box(num(1)), {}}}))), "not a function");
  EXPECT_EQ(error(block(assign(num(1), num(2)))), "cannot assign to that");
  EXPECT_EQ(error(block(throw_(str("bad input")))), "bad input");
  EXPECT_EQ(error(block(throw_(bin("+", num(1), num(2))))), "3");
  EXPECT_EQ(error(block(throw_(str(std::string(5000, 'x'))))), std::string(4096, 'x') + "\u2026");
  // A name that is neither a variable nor a form object is refused, never
  // read as a silent null.
  EXPECT_EQ(error(block(set("field1", num(1)))), "unknown name field1");
}

TEST_F(FormcalcInterp, ArgumentHelpers) {
  Interp in = make();
  in.declare("big", Val(v::List{std::vector<Val>(100'000, N(1))}));
  in.declare("bigger", Val(v::List{std::vector<Val>(100'001, N(1))}));
  in.declare("node", Val(v::Node{1}));
  const auto args = exprs(num(1), null(), id("node"));
  auto kept = in.arg_values_keeping(args, true);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, (std::vector<Val>{N(1), Val(v::Node{1})}));
  auto plain = in.arg_values_keeping(args, false);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, (std::vector<Val>{N(1), N(7)}));
  EXPECT_TRUE(in.arg_values_keeping(exprs(id("big")), true));
  auto over = in.arg_values_keeping(exprs(id("bigger")), true);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "a list is too long");
  EXPECT_EQ(in.arg(args, 2), N(7));
  EXPECT_EQ(in.arg(args, 3), Val());
  EXPECT_EQ(in.arg_num(args, 3), 0);
  EXPECT_EQ(in.arg_str(args, 2), "7");
}

TEST(FormcalcHelpers, ConversionsForBuiltins) {
  const struct {
    std::optional<std::string_view> part;
    std::uint64_t want;
  } times[] = {
      {std::nullopt, 0},
      {"", 0},
      {" 12 ", 12},
      {"+5", 5},
      {"+", 0},
      {"-", 0},
      {"-5", 0},
      {"1a", 0},
      {"99999999999999999999999", 0},
      {"2000000", 1'000'000},
  };
  for (const auto& t : times) EXPECT_EQ(Interp::time_part(t.part), t.want) << t.part.value_or("(none)");
  EXPECT_EQ(Interp::seconds_part(" 12.5 "), 12.5);
  EXPECT_EQ(Interp::seconds_part("12.5s"), std::nullopt);
  EXPECT_EQ(Interp::unit_factor(" MM "), 25.4);
  EXPECT_EQ(Interp::unit_factor("centimeters"), 2.54);
  EXPECT_EQ(Interp::unit_factor("Points"), 72);
  EXPECT_EQ(Interp::unit_factor("pica"), 6);
  EXPECT_EQ(Interp::unit_factor("in"), 1);
  EXPECT_EQ(Interp::unit_factor(""), 1);
  EXPECT_EQ(Interp::hex_pair("4f"), 0x4F);
  EXPECT_EQ(Interp::hex_pair("FF"), 0xFF);
  EXPECT_EQ(Interp::hex_pair("+F"), 0x0F);
  EXPECT_EQ(Interp::hex_pair("G1"), std::nullopt);
  EXPECT_EQ(Interp::hex_pair("\xC3\xA9"), std::nullopt);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
