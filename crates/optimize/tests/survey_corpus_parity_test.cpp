// The placement survey and the strip groups of every file of the sample
// collection, held against a recorded expectation: per file the counts and
// every resolution (three decimals), held image, place and page-tree node,
// and per page the q cm… Do Q groups found and what strip joining replaced,
// so that an image placed differently, a form walked differently or a group
// missed shows up here.
// QUARN_WRITE_PARITY=1 rewrites the expectation from the current code;
// QUARN_PARITY_DUMP=<folder> writes each file's answers there
// (quarn_testkit/parity.hpp).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "quarn_content/ops.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_optimize/fragments.hpp"
#include "quarn_optimize/survey.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/parity.hpp"
#include "quarn_testkit/paths.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::ObjRef;
namespace images = quarn_optimize::images;
namespace fragments = quarn_optimize::fragments;

std::string fixed3(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return std::string(buf) == "-0.000" ? "0.000" : buf;
}

std::string survey_text(const images::Survey& s) {
  std::string text = "resolutions=" + std::to_string(s.resolutions.size()) + " held=" + std::to_string(s.held.size()) +
                     " places=" + std::to_string(s.read.places.size()) +
                     " nodes=" + std::to_string(s.read.nodes.size()) + "\n";
  for (const auto& [ref, r] : s.resolutions)
    text += "r " + std::to_string(ref.num) + " " + std::to_string(ref.generation) + " " + fixed3(r) + "\n";
  for (auto n : s.held) text += "h " + std::to_string(n) + "\n";
  for (const auto& [n, holder, e] : s.read.places)
    text += "p " + std::to_string(n) + " " + std::to_string(holder) + " " + std::to_string(int(e.kind)) + " " +
            e.name + "\n";
  for (auto n : s.read.nodes) text += "n " + std::to_string(n) + "\n";
  return text;
}

std::string groups_text(const Document& doc, ObjRef page) {
  auto pobj = doc.get(page);
  const auto* pd = pobj->dict_or_stream_dict();
  const auto* contents = pd ? pd->get("Contents") : nullptr;
  if (!contents) return "no content\n";
  auto budget = quarn_cos::budget::DecodeBudget::page();
  auto bytes = images::content_bytes(doc, *contents, budget);
  if (!bytes) return "unreadable\n";
  auto parsed = quarn_content::parse_pieces(*bytes, {});
  std::string text;
  std::size_t found = 0;
  for (std::size_t i = 0; i < parsed.ops.size(); ++i) {
    auto g = fragments::group_at(parsed.ops, i);
    if (!g) continue;
    ++found;
    text += std::to_string(i) + " " + std::to_string(g->next) + " " + g->name;
    for (double v : g->matrix) text += " " + fixed3(v);
    text += "\n";
  }
  return "ops=" + std::to_string(parsed.ops.size()) + " groups=" + std::to_string(found) + "\n" + text;
}

}  // namespace

TEST(SurveyCorpusParity, SurveyAndGroupsMatchTheRecord) {
  quarn_testkit::ParityAnswers found;
  for (const auto& file : quarn_testkit::corpus_files()) {
    if (file.encrypted) continue;
    const auto bytes = quarn_testkit::read_file(file.path);
    const auto buffer = std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end());
    auto doc = Document::open(buffer);
    if (!doc) {
      found[file.name] = "unopened\n";
      continue;
    }
    std::vector<ObjRef> refs;
    for (const auto& p : quarn_model::pages(*doc)) refs.push_back(p.id);
    std::string actual = "survey " + survey_text(images::walk_pages(*doc, refs));
    for (std::size_t i = 0; i < refs.size(); ++i)
      actual += "#" + std::to_string(i) + " alone " + survey_text(images::walk_pages(*doc, std::span(refs).subspan(i, 1)));
    for (std::size_t i = 0; i < refs.size(); ++i)
      actual += "#" + std::to_string(i) + " groups " + groups_text(*doc, refs[i]);
    // Strip joining on a fresh copy: what each page had replaced.
    auto copy = Document::open(buffer);
    ASSERT_TRUE(copy);
    quarn_optimize::OptimizeReport report;
    auto image_budget = quarn_cos::budget::ImageBudget::new_(*copy);
    quarn_optimize::Progress go_on = [](const quarn_optimize::Stage&) { return true; };
    std::string merged;
    for (const auto& ref : refs) {
      auto n = fragments::merge_page(*copy, ref, report, go_on, image_budget);
      merged += n ? std::to_string(*n) : "error " + n.error().message();
      merged += " ";
    }
    actual += "merged " + merged + "\n";
    found[file.name] = actual;
  }
  quarn_testkit::check_parity("survey", std::filesystem::path(quarn_testkit::paths::test_data_dir()) / "data" / "survey_corpus_parity.txt",
                              found);
}

}  // namespace QUARN_TEST_FILE
