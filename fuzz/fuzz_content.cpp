// Page content fed to the content interpreter with a device that records
// every report: nothing may crash, hang or grow without bound. The input is
// the content of a page whose resources hold a simple font, a vertical
// composite font, an ExtGState with a soft mask, a layer, an image, a
// shading, and forms whose content is the input again (so descent, its
// cycle guard and the depth limit all run on mutated content).
//
// With QUARN_CONTENT_SEEDS=DIR set and PDF files or folders of them as
// arguments, the program writes the decoded content of each file's first
// pages to DIR instead, as seeds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quarn_content/interpret.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_model/page_tree.hpp"

namespace {

struct Recording : quarn_content::Device {
  std::uint64_t events = 0;
  double sum = 0;
  void before(std::size_t, const quarn_content::Op&, const quarn_content::GraphicsState& gs) override {
    ++events;
    sum += gs.ctm.e;
  }
  void text(const quarn_content::TextRun& run) override {
    for (const auto& g : run.glyphs) sum += g.x + g.dy;
    sum += run.end_matrix.e;
  }
  void path(const quarn_content::PathPaint& p) override { sum += static_cast<double>(p.path.points().size()); }
  void image(const quarn_content::ImageDraw& d) override { sum += d.inline_data.size(); }
  void shading(const quarn_content::ShadingDraw&) override { ++events; }
  bool enter_form(const quarn_content::FormDraw& f) override { return f.depth < 6; }
  void begin_marked(const quarn_content::Marked& m) override { sum += static_cast<double>(m.tag.size()); }
  bool hidden(const quarn_cos::object::Object& oc) override { return oc.is_ref(); }
  void fault(const quarn_content::Fault& f) override { sum += static_cast<double>(f.message.size()); }
};

std::string document_for(std::string_view content) {
  std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources 5 0 R >>",
      "",  // 4: the content
      "<< /Font << /F1 6 0 R /V 7 0 R >> /ExtGState << /G 9 0 R >> /Properties << /L 10 0 R >> "
      "/XObject << /Fm 11 0 R /Fn 12 0 R /Im 13 0 R >> /Shading << /Sh 14 0 R >> >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-V /DescendantFonts [8 0 R] >>",
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /DW2 [880 -1000] /W [1 [500 600] 10 20 700] >>",
      "<< /Type /ExtGState /ca 0.5 /BM /Multiply /SMask << /S /Luminosity /G 11 0 R >> /D [[3 1] 0] >>",
      "<< /Type /OCG /Name (L) >>",
      "",  // 11: a form drawing the content again, with no resources of its own
      "",  // 12: the same with a matrix and resources
      "",  // 13: an image
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] "
      "/C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>",
  };
  auto stream = [&](std::string dict, std::string_view data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + std::string(data) +
           "\nendstream";
  };
  objects[3] = stream("", content);
  objects[10] = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", content);
  objects[11] = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [0 1 -1 0 5 5] /Resources 5 0 R",
                       content);
  objects[12] = stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace "
                       "/DeviceGray /OC 10 0 R",
                       std::string(1, '\x80'));
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < std::size(objects); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (auto o : offsets) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  std::string pdf = document_for(std::string_view(reinterpret_cast<const char*>(data), size));
  auto doc = quarn_cos::document::Document::open(std::make_shared<const quarn_cos::Contents>(pdf.begin(), pdf.end()));
  if (!doc) return 0;
  auto pages = quarn_model::pages(*doc);
  if (pages.empty()) return 0;
  Recording device;
  // A small budget and form limits keep each input cheap.
  auto budget = quarn_cos::budget::DecodeBudget::new_(8u << 20, 64);
  quarn_content::Options options;
  options.max_form_depth = 8;
  options.max_forms = 64;
  options.skip_hidden = size % 2 == 0;
  quarn_content::Interpreter interpreter(*doc, device, budget, options);
  interpreter.run_page(pages[0].dict);
  return device.sum == 12345.678 ? 1 : 0;
}

// Seed extraction: called once after start-up (the parser's tables are
// filled by then), before the first input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const char* dir = std::getenv("QUARN_CONTENT_SEEDS");
  if (!dir) return 0;
  std::size_t written = 0, files = 0;
  std::vector<std::filesystem::path> paths;
  for (int i = 1; i < *argc; ++i) {
    const std::filesystem::path arg = (*argv)[i];
    if (arg.string().starts_with("-")) continue;
    if (!std::filesystem::is_directory(arg)) {
      paths.push_back(arg);
      continue;
    }
    for (const auto& e : std::filesystem::directory_iterator(arg))
      if (e.is_regular_file()) paths.push_back(e.path());
  }
  std::sort(paths.begin(), paths.end());
  for (const auto& file : paths) {
    const std::string path = file.string();
    ++files;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto doc = quarn_cos::document::Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
    if (!doc) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), doc.error().message().c_str());
      continue;
    }
    std::size_t n = 0;
    for (const auto& page : quarn_model::pages(*doc)) {
      if (++n > 4) break;
      const auto* contents = page.dict.get("Contents");
      if (!contents) continue;
      auto budget = quarn_cos::budget::DecodeBudget::page();
      std::string joined;
      for (auto& piece : budget.decode_contents(*doc, *contents))
        if (piece && piece->size() < (256u << 10)) joined.append(piece->begin(), piece->end()).push_back(' ');
      if (joined.empty() || joined.size() > (64u << 10)) continue;
      std::ofstream(std::filesystem::path(dir) / ("seed-" + std::to_string(written++)), std::ios::binary) << joined;
    }
  }
  std::fprintf(stderr, "wrote %zu seeds from %zu files to %s\n", written, files, dir);
  // Content seeds from real files are the point: none is a failure.
  std::exit(written > 0 ? 0 : 1);
}
