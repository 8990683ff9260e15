// Review tools over the server's line handling on the corpus's 117-page
// file: marking a common word for redaction (every page's text is read
// once), and adding one comment, whose round trip is compared with the
// engine's own apply of the same edit to show the tool layer's share.
// Compare the first with `pdftotext` on the same file (bench/review_tools.sh).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "quarn_annot/create.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/mcp.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/corpus.hpp"

namespace {

using Json = nlohmann::json;

std::string call(int id, const std::string& name, const Json& args) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
              {"params", {{"name", name}, {"arguments", args}}}}
      .dump();
}

// The reply's structured content; empty when the call failed.
Json reply(quarn_automation::mcp::McpServer& server, const std::string& line) {
  auto out = server.handle_line(line);
  if (!out) return {};
  auto r = Json::parse(*out);
  const auto& result = r["result"];
  if (!result.is_object() || result.value("isError", false)) return {};
  return result.value("structuredContent", Json::object());
}

std::string geotopo() {
  return (quarn_testkit::corpus_dir() / "009-pdflatex-geotopo" / "GeoTopo-komprimiert.pdf").string();
}

void BM_RedactMarkCommonWord(benchmark::State& state) {
  quarn_automation::mcp::McpServer server(quarn_automation::Automation(), false);
  if (reply(server, call(1, "doc_open", {{"path", geotopo()}})).empty()) {
    state.SkipWithError("GeoTopo could not be opened");
    return;
  }
  std::size_t marks = 0;
  for (auto _ : state) {
    auto out = reply(server, call(2, "redact_mark", {{"doc", 1}, {"find", "und"}}));
    if (out.empty()) {
      state.SkipWithError("redact_mark failed");
      break;
    }
    marks = out.value("marked", std::size_t{0});
    state.PauseTiming();
    reply(server, call(3, "edit_undo", {{"doc", 1}}));
    state.ResumeTiming();
  }
  state.counters["marks"] = static_cast<double>(marks);
}
BENCHMARK(BM_RedactMarkCommonWord)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CommentAddRoundTrip(benchmark::State& state) {
  quarn_automation::mcp::McpServer server(quarn_automation::Automation(), false);
  if (reply(server, call(1, "doc_open", {{"path", geotopo()}})).empty()) {
    state.SkipWithError("GeoTopo could not be opened");
    return;
  }
  const auto line = call(2, "comment_add", {{"doc", 1}, {"page", 1}, {"type", "note"}, {"at", {72, 72}},
                                            {"contents", "a note"}});
  for (auto _ : state) {
    if (reply(server, line).empty()) {
      state.SkipWithError("comment_add failed");
      break;
    }
    state.PauseTiming();
    reply(server, call(3, "edit_undo", {{"doc", 1}}));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CommentAddRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine's share of the round trip above: the same note applied to the
// session directly. The tool layer's share is the difference.
void BM_CommentAddSessionApply(benchmark::State& state) {
  using namespace quarn_annot::types;
  quarn_engine::session::Session session;
  auto bytes = quarn_testkit::read_file(geotopo());
  auto id = session.open("GeoTopo-komprimiert.pdf", geotopo(),
                         std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
  if (!id) {
    state.SkipWithError("GeoTopo could not be opened");
    return;
  }
  for (auto _ : state) {
    Shape::Note note;
    note.at = {72, 720};
    NewAnnotation annotation{0, Shape{note}, Style{}, BorderShape::Rectangle, "a note", "Quarn"};
    if (!session.apply(*id, quarn_engine::edit::AddComment{std::move(annotation)})) {
      state.SkipWithError("the note could not be added");
      break;
    }
    state.PauseTiming();
    (void)session.undo(*id);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CommentAddSessionApply)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
