// Redaction:
//  - applying one mark over the middle of every page of GeoTopo and writing
//    the whole file (goal: within 3× `pdftoppm -r 72` over the same file;
//    time that with bench/compare);
//  - a 300-dpi letter page of CCITT G4 with one text line marked: the image
//    is decoded, cleared and stored again (goal: under 200 ms);
//  - the hidden-information scan of GeoTopo (goal: under 1 s).
//   build/<dir>/bench/bench_redact_apply

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_filters/ccitt.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_redact/apply.hpp"
#include "quarn_redact/sanitize.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

std::filesystem::path geotopo() {
  auto p = quarn_testkit::corpus_dir() / "009-pdflatex-geotopo/GeoTopo-komprimiert.pdf";
  return std::filesystem::exists(p) ? p : quarn_testkit::largest_corpus_file();
}

Document open(const quarn_cos::Buffer& bytes) {
  auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes));
  if (!doc) std::abort();
  return std::move(*doc);
}

// A Redact annotation over the middle quarter of every page.
void mark_every_page(Document& doc) {
  for (const auto& page : quarn_model::pages(doc)) {
    const auto crop = page.crop(doc);
    const double w = crop.x1 - crop.x0, h = crop.y1 - crop.y0;
    Dict annot;
    annot.set("Type", Object::name("Annot"));
    annot.set("Subtype", Object::name("Redact"));
    annot.set("Rect", Object(Array{Object(crop.x0 + w / 4), Object(crop.y0 + h * 0.45), Object(crop.x1 - w / 4),
                                   Object(crop.y0 + h * 0.55)}));
    annot.set("IC", Object(Array{Object(0.0), Object(0.0), Object(0.0)}));
    const auto ref = doc.add(Object(std::move(annot)));
    Array list;
    if (const Object* existing = page.dict.get("Annots")) {
      const auto held = doc.resolve(*existing);
      if (const auto* arr = held->as_array()) list = *arr;
    }
    list.push_back(Object(ref));
    if (!doc.update_dict(page.id.num, page.id.generation, [&](Dict& d) { d.set("Annots", Object(list)); }))
      std::abort();
  }
}

void BM_ApplyEveryPageAndSave(benchmark::State& state) {
  const auto bytes = quarn_testkit::read_file(geotopo());
  Document marked = open(quarn_cos::Buffer(bytes.begin(), bytes.end()));
  mark_every_page(marked);
  for (auto _ : state) {
    Document doc = marked.clone();
    auto applied = quarn_redact::apply(doc, std::nullopt);
    if (!applied) {
      state.SkipWithError(applied.error().message().c_str());
      return;
    }
    auto written = quarn_cos::writer::write_full(doc, {});
    if (!written) {
      state.SkipWithError(written.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(written->size());
  }
}
BENCHMARK(BM_ApplyEveryPageAndSave)->Unit(benchmark::kMillisecond);

// 2550 × 3300 bilevel, a band of black "text" lines, one of them marked.
void BM_FaxPageOneLine(benchmark::State& state) {
  const std::uint32_t w = 2550, h = 3300, row = (w + 7) / 8;
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(row) * h, 0xFF);
  for (std::uint32_t y = 300; y < 3000; y += 60)
    for (std::uint32_t dy = 0; dy < 30; ++dy)
      for (std::uint32_t x = 300 / 8; x < 2250 / 8; x += 2) bits[(y + dy) * row + x] = 0x0F;
  auto g4 = quarn_filters::ccitt::encode_g4(bits, w, h);
  if (!g4) std::abort();
  quarn_testkit::PdfBuilder b;
  const auto image = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 2550 /Height 3300 /BitsPerComponent 1 /ColorSpace /DeviceGray "
      "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 2550 /Rows 3300 >>",
      std::string(g4->begin(), g4->end()));
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  // One point is 300/72 pixels; the line at rows 300-330 from the top.
  const double top = 792 - 300 * 72.0 / 300, bottom = 792 - 330 * 72.0 / 300;
  const auto mark = b.add("<< /Type /Annot /Subtype /Redact /Rect [60 " + std::to_string(bottom) + " 560 " +
                          std::to_string(top) + "] >>");
  b.add_page("q 612 0 0 792 0 0 cm /Im1 Do Q", 612, 792, "/Annots [" + std::to_string(mark) + " 0 R]");
  const auto file = b.build();
  const Document base = open(quarn_cos::Buffer(file.begin(), file.end()));
  for (auto _ : state) {
    Document doc = base.clone();
    auto applied = quarn_redact::apply(doc, std::nullopt);
    if (!applied) {
      state.SkipWithError(applied.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(applied->size());
  }
}
BENCHMARK(BM_FaxPageOneLine)->Unit(benchmark::kMillisecond);

void BM_ScanGeoTopo(benchmark::State& state) {
  const auto bytes = quarn_testkit::read_file(geotopo());
  const Document doc = open(quarn_cos::Buffer(bytes.begin(), bytes.end()));
  for (auto _ : state) benchmark::DoNotOptimize(quarn_redact::sanitize::scan(doc));
}
BENCHMARK(BM_ScanGeoTopo)->Unit(benchmark::kMillisecond);

}  // namespace
