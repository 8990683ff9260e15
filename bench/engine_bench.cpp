// Session operations against the jobs public tools do:
//  - splitting a generated 1,000-page file into single pages, next to
//    `qpdf --split-pages` (run as a child process, so its time includes
//    process start and writing 1,000 files; ours keeps the parts in memory
//    but reopens every one as a check);
//  - counting the words of the corpus's largest text file (page texts without
//    the excluded tagged content, counted by Counts::of), next to
//    `pdftotext` extracting the same text;
//  - testing every command's availability rule once, as a menu bar does
//    each frame (goal: under 50 µs for the whole table);
//  - opening a dynamic XFA form, laid out at open, whose form also lists
//    2,000 or 30,000 text fields of its own (goal: 30,000 within 2 s; each
//    field is redrawn after the layout from one read of the form).
//   build/<dir>/bench/bench_engine

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "quarn_engine/commands.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/word_count.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/xfa.hpp"

namespace {

using quarn_engine::doc_state::SharedBytes;
using quarn_engine::session::Session;
using quarn_engine::session::SplitRule;

SharedBytes shared(quarn_testkit::Bytes bytes) {
  return std::make_shared<const quarn_cos::Contents>(std::move(bytes));
}

// 1,000 pages, each with a line of text in one shared font.
const SharedBytes& thousand_pages() {
  static const SharedBytes bytes = [] {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    for (int i = 1; i <= 1000; ++i)
      b.add_page("BT /F1 12 Tf 72 720 Td (Page " + std::to_string(i) + " of the split benchmark) Tj ET");
    return shared(b.build());
  }();
  return bytes;
}

std::filesystem::path scratch(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("quarn-bench-" + std::to_string(::getpid()) + "-" + name);
}

void write_file(const std::filesystem::path& path, const SharedBytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

// Runs a command in a shell; false unless it exits 0 (or 3 for qpdf's
// warnings, with the output still written).
bool run(const std::string& command) {
  int rc = std::system(command.c_str());
  return WIFEXITED(rc) && (WEXITSTATUS(rc) == 0 || WEXITSTATUS(rc) == 3);
}

void BM_SplitThousandPagesIntoSingles(benchmark::State& state) {
  Session session;
  auto id = session.open("thousand.pdf", std::nullopt, thousand_pages());
  if (!id) {
    state.SkipWithError(id.error().message().c_str());
    return;
  }
  std::size_t parts = 0;
  for (auto _ : state) {
    auto split = session.split(*id, SplitRule{SplitRule::Every{1}});
    if (!split) {
      state.SkipWithError(split.error().message().c_str());
      return;
    }
    parts = split->size();
    benchmark::DoNotOptimize(split);
  }
  state.counters["parts"] = static_cast<double>(parts);
}

void BM_QpdfSplitPages(benchmark::State& state) {
  const auto dir = scratch("split");
  std::filesystem::create_directories(dir);
  const auto input = dir / "thousand.pdf";
  write_file(input, thousand_pages());
  const std::string command =
      "qpdf --split-pages '" + input.string() + "' '" + (dir / "part-%d.pdf").string() + "' 2>/dev/null";
  for (auto _ : state) {
    if (!run(command)) {
      state.SkipWithError("qpdf failed");
      break;
    }
  }
  std::filesystem::remove_all(dir);
}

struct Corpus {
  std::filesystem::path path;
  SharedBytes bytes;
  std::vector<std::size_t> pages;
};

// The 117-page file, the largest with text to count. The two files larger
// in bytes are a damaged file whose pages no reader finds (the count fails
// with "the page could not be read"; pdftotext prints nothing) and one page
// holding one image.
const Corpus& largest() {
  static const Corpus corpus = [] {
    Corpus c;
    for (const auto& f : quarn_testkit::corpus_files()) {
      if (f.name.find("GeoTopo") == std::string::npos) continue;
      c.path = f.path;
      c.bytes = shared(quarn_testkit::read_file(f.path));
      c.pages.resize(static_cast<std::size_t>(f.pages));
      std::iota(c.pages.begin(), c.pages.end(), std::size_t{0});
    }
    return c;
  }();
  return corpus;
}

void BM_WordCountLargestCorpusFile(benchmark::State& state) {
  const auto& corpus = largest();
  if (corpus.path.empty()) {
    state.SkipWithError("corpus not present");
    return;
  }
  namespace wc = quarn_engine::word_count;
  // 0: the switches as they start (all off); 1: every kind left out.
  const bool all = state.range(0) != 0;
  const wc::ExclusionOptions options{.tables = all, .code = all, .figures = all};
  std::uint64_t words = 0;
  for (auto _ : state) {
    auto excluded = wc::exclusions(corpus.bytes, options);
    if (!excluded) {
      state.SkipWithError(excluded.error().c_str());
      return;
    }
    auto counts = wc::page_counts(corpus.bytes, corpus.pages, *excluded, options);
    if (!counts) {
      state.SkipWithError(counts.error().c_str());
      return;
    }
    words = 0;
    for (const auto& c : *counts) words += c.words;
  }
  state.counters["pages"] = static_cast<double>(corpus.pages.size());
  state.counters["words"] = static_cast<double>(words);
}

void BM_PdftotextLargestCorpusFile(benchmark::State& state) {
  const auto& corpus = largest();
  if (corpus.path.empty()) {
    state.SkipWithError("corpus not present");
    return;
  }
  const auto out = scratch("text.txt");
  const std::string command = "pdftotext -q '" + corpus.path.string() + "' '" + out.string() + "'";
  for (auto _ : state) {
    if (!run(command)) {
      state.SkipWithError("pdftotext failed");
      break;
    }
  }
  std::filesystem::remove(out);
}

void BM_IsEnabledEveryCommand(benchmark::State& state) {
  namespace cmd = quarn_engine::commands;
  Session session;
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  auto note = b.add("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (note) >>");
  for (int i = 0; i < 20; ++i)
    b.add_page("BT /F1 12 Tf 72 720 Td (Hello) Tj ET", 612, 792, "/Annots [" + std::to_string(note) + " 0 R]");
  const auto bytes = shared(b.build());
  std::optional<quarn_engine::doc_state::DocId> active;
  for (int i = 0; i < 5; ++i) {
    auto id = session.open("doc" + std::to_string(i) + ".pdf", std::nullopt, bytes);
    if (!id) {
      state.SkipWithError(id.error().message().c_str());
      return;
    }
    active = *id;
  }
  std::size_t enabled = 0;
  for (auto _ : state) {
    enabled = 0;
    for (const auto& spec : cmd::COMMANDS) enabled += cmd::is_enabled(spec, session, active) ? 1 : 0;
    benchmark::DoNotOptimize(enabled);
  }
  state.counters["enabled"] = static_cast<double>(enabled);
}

// A one-field dynamic form beside `own` static text fields.
SharedBytes xfa_with_own_fields(std::size_t own) {
  quarn_testkit::xfa::Form form;
  form.packets = {
      {"template", quarn_testkit::xfa::template_packet(
                       R"(<subform name="form1" layout="tb" w="190mm"><field name="t" w="90mm" h="10mm">)"
                       R"(<ui><textEdit/></ui></field></subform>)")},
      {"datasets", quarn_testkit::xfa::datasets_packet("<form1><t>v</t></form1>")}};
  form.needs_rendering = true;
  for (std::size_t i = 0; i < own; ++i) form.fields.push_back("own" + std::to_string(i));
  return shared(quarn_testkit::xfa::build(form));
}

void BM_OpenXfaFormWithOwnFields(benchmark::State& state) {
  const auto bytes = xfa_with_own_fields(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Session session;
    auto id = session.open("xfa.pdf", std::nullopt, bytes);
    if (!id || !session.get(*id)->xfa_report()) {
      state.SkipWithError(id ? "the form was not laid out" : id.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(id);
  }
}

}  // namespace

BENCHMARK(BM_SplitThousandPagesIntoSingles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfSplitPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordCountLargestCorpusFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdftotextLargestCorpusFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsEnabledEveryCommand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenXfaFormWithOwnFields)->Arg(2000)->Arg(30000)->Unit(benchmark::kMillisecond);
