// Walks every page of a PDF with the content interpreter and a device that
// only counts what it is shown: the interpreter's own cost, for comparison
// as a whole process with other tools' content tracing.
//   bench_content_walk FILE.pdf

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "quarn_content/interpret.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_model/page_tree.hpp"

namespace {
struct Counting : quarn_content::Device {
  std::uint64_t glyphs = 0, paths = 0, images = 0;
  void text(const quarn_content::TextRun& run) override { glyphs += run.glyphs.size(); }
  void path(const quarn_content::PathPaint&) override { ++paths; }
  void image(const quarn_content::ImageDraw&) override { ++images; }
};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_content_walk FILE.pdf\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "could not read %s\n", argv[1]);
    return 1;
  }
  auto doc = quarn_cos::document::Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
  if (!doc) {
    std::fprintf(stderr, "could not open %s: %s\n", argv[1], doc.error().message().c_str());
    return 1;
  }
  Counting device;
  for (const auto& page : quarn_model::pages(*doc)) {
    auto budget = quarn_cos::budget::DecodeBudget::page();
    quarn_content::Interpreter interpreter(*doc, device, budget);
    interpreter.run_page(page.dict);
  }
  std::printf("%llu glyphs, %llu paths, %llu images\n", static_cast<unsigned long long>(device.glyphs),
              static_cast<unsigned long long>(device.paths), static_cast<unsigned long long>(device.images));
  return 0;
}
