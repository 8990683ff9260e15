// The script hosts: a trivial form-script run (a fresh worker thread, script
// context and globals each time) and the FormCalc evaluator's step rate on
// a counting loop.
#include <benchmark/benchmark.h>

#include "quarn_js/formcalc/ast.hpp"
#include "quarn_js/formcalc/interp.hpp"
#include "quarn_js/run.hpp"
#include "quarn_js/xfa/host.hpp"

namespace {

namespace ast = quarn_js::formcalc::ast;

void BM_TrivialScriptRun(benchmark::State& state) {
  // The event and document info are made once and reused, so the loop times the run alone.
  const auto event = quarn_js::model::Event::doc("exec");
  const quarn_js::model::DocInfo doc;
  for (auto _ : state) {
    auto outcome = quarn_js::run::run("event.rc = true;", event, doc, {}, {}, 100'000, 256);
    if (outcome.error) {
      state.SkipWithError(outcome.error->c_str());
      // SkipWithError does not leave the loop by itself.
      break;
    }
  }
}
// The script runs on a worker thread, whose work this thread's CPU time would miss, so wall time
// is measured.
BENCHMARK(BM_TrivialScriptRun)->Unit(benchmark::kMillisecond)->UseRealTime();

ast::Expr num(double v) { return ast::Expr{ast::Expr::Num{v}}; }
ast::Expr ident(std::string name) { return ast::Expr{ast::Expr::Ident{std::move(name)}}; }
// The operands are moved to the heap because an expression cannot hold another by value.
ast::Expr infix(std::string op, ast::Expr l, ast::Expr r) {
  return ast::Expr{ast::Expr::Infix{std::move(op), std::make_unique<ast::Expr>(std::move(l)),
                                    std::make_unique<ast::Expr>(std::move(r))}};
}

// var i = 0; var s = 0; while (i < n) do s = s + i * 2; i = i + 1 endwhile
ast::Block counting_loop(double n) {
  ast::Block body;
  // The sum is updated before i moves on, so n = 3 adds 0, 2 and 4 and leaves s at 6.
  body.push_back(ast::Stmt{ast::Stmt::Assign{ident("s"), infix("+", ident("s"), infix("*", ident("i"), num(2)))}});
  body.push_back(ast::Stmt{ast::Stmt::Assign{ident("i"), infix("+", ident("i"), num(1))}});
  ast::Block script;
  script.push_back(ast::Stmt{ast::Stmt::Var{"i", num(0)}});
  script.push_back(ast::Stmt{ast::Stmt::Var{"s", num(0)}});
  script.push_back(ast::Stmt{ast::Stmt::While{infix("<", ident("i"), num(n)), std::move(body)}});
  return script;
}

void BM_FormcalcStepRate(benchmark::State& state) {
  const auto script = counting_loop(100'000);
  quarn_js::xfa::host::XHost host(quarn_js::xfa::model::XfaNode{}, "", {});
  std::uint64_t steps = 0;
  for (auto _ : state) {
    quarn_js::formcalc::Interp::Limits limits;
    // The script takes 100,000 turns, so this limit leaves tenfold room.
    limits.loops = 1'000'000;
    // A new interpreter each round starts its step count afresh, so the counts can simply be added
    // up.
    quarn_js::formcalc::Interp interp(host, {"calculate", "", ""}, limits);
    auto done = interp.block(script);
    if (!done) {
      state.SkipWithError(done.error().c_str());
      break;
    }
    steps += interp.steps();
  }
  // kIsRate divides the total of all rounds by the elapsed time.
  state.counters["steps_per_s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FormcalcStepRate)->Unit(benchmark::kMillisecond);

}  // namespace
