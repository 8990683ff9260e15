// A tools/call round trip over the server's line handling: parse the request
// line, check the arguments, run a trivial tool and write the reply line.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "quarn_automation/cli.hpp"
#include "quarn_automation/mcp.hpp"

namespace {

// One request line per call: a tool that fails at once on an unknown
// document, so the measure is the server's own work.
constexpr const char* kCall =
    R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"view_hide_text","arguments":{"doc":1}}})";

void BM_ToolCallLine(benchmark::State& state) {
  quarn_automation::mcp::McpServer server(quarn_automation::Automation(), false);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(server.handle_line(kCall));
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ToolCallLine)->Unit(benchmark::kMillisecond);

// The same 1,000 calls through the stdio loop with its framing.
void BM_ToolCallLoop(benchmark::State& state) {
  std::string input;
  for (int i = 0; i < 1000; ++i) input += std::string(kCall) + "\n";
  for (auto _ : state) {
    std::istringstream in(input);
    std::ostringstream out, err;
    benchmark::DoNotOptimize(quarn_automation::cli::mcp({}, in, out, err));
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ToolCallLoop)->Unit(benchmark::kMillisecond);

}  // namespace
