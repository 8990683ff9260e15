// One headless toolkit frame drawing 500 labels in six scripts, with every
// glyph already in the atlas: the per-frame cost of shaping, bidi and
// laying out rows that a busy window pays on each repaint.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "weft_ui/tk.hpp"

namespace tk = weft_ui::tk;

namespace {

const char* const kTexts[] = {
    "Open recent file", "Открыть недавний файл", "فتح ملف حديث",
    "פתח קובץ אחרון",   "हाल की फ़ाइल खोलें",       "打开最近的文件",
};

struct Frames {
  tk::Context ctx;
  double time = 0.0;
  std::vector<std::string> labels;

  Frames() {
    for (int i = 0; i < 500; ++i) labels.push_back(std::string(kTexts[i % 6]) + " " + std::to_string(i));
  }
  void frame() {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {1920, 1080});
    raw.time = (time += 1.0 / 60.0);
    raw.dt = 1.0f / 60.0f;
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    for (const auto& l : labels) ui.label(l);
    benchmark::DoNotOptimize(ctx.end_frame());
  }
};

void BM_MixedScriptLabels(benchmark::State& state) {
  Frames f;
  for (int i = 0; i < 3; ++i) f.frame();  // glyphs rasterised, atlas warm
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_MixedScriptLabels)->Unit(benchmark::kMillisecond);

}  // namespace
