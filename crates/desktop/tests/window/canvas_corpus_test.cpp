#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "quarn_desktop/app/app.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_testkit/corpus.hpp"

namespace tk = weft_ui::tk;

namespace {

std::optional<std::filesystem::path> geotopo() {
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.starts_with("009-")) return f.path;
  return std::nullopt;
}

bool have(const char* tool) {
  const std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

// GeoTopo at 150 % (two device pixels per page point under Xvfb) shows page
// 1 as `mutool draw -r 144` renders it: the visible part of the page differs
// by at most 1 % mean absolute difference.
TEST(CanvasCorpusWindow, GeoTopoAt150PercentMatchesTheReferenceRender) {
  auto file = geotopo();
  if (!file) GTEST_SKIP() << "corpus file 009 not present";
  if (!have("mutool")) GTEST_SKIP() << "mutool not installed";

  std::string tmpl = (std::filesystem::temp_directory_path() / "quarn-geotopo-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::filesystem::path dir = tmpl;
  const std::filesystem::path reference = dir / "page1.png";
  const std::string draw = "mutool draw -q -r 144 -o '" + reference.string() + "' '" + file->string() + "' 1";
  ASSERT_EQ(std::system(draw.c_str()), 0) << draw;

  quarn_desktop::app::StartOptions options;
  options.arguments.launch.files = {file->string()};
  options.arguments.launch.options = {{"zoom", "150"}};
  options.settings_folder = dir / "settings";
  options.recovery_folder = dir / "recovery";
  auto app = quarn_desktop::app::start(std::move(options));
  auto window_options = quarn_desktop::app::window_options(*app);
  auto window = weft_ui::shell::Window::open(window_options);
  ASSERT_TRUE(window) << window.error();

  // Frames until page 1's raster at the frame's scale is on screen.
  int after_raster = 0;
  for (int i = 0; i < 3000 && after_raster < 3; ++i) {
    quarn_desktop::app::WindowRequests out;
    (*window)->frame([&](tk::Ui& ui) { app->frame(ui, out); });
    bool shown = false;
    if (!app->views.empty()) {
      const auto& view = app->views[0];
      auto it = view.cache.page_rasters.find(0);
      shown = it != view.cache.page_rasters.end() && it->second.key == view.scroll.render_key;
    }
    if (shown)
      ++after_raster;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(app->views.size(), 1u);
  const auto& view = app->views[0];
  ASSERT_NEAR(view.zoom, 1.5f, 1e-6);
  ASSERT_FALSE(view.page_frames.empty());
  ASSERT_EQ(view.page_frames.front().page, 0u);
  const tk::Rect page = view.page_frames.front().rect;

  tk::ColorImage shot = (*window)->read_pixels();
  ASSERT_EQ(shot.width, static_cast<std::size_t>(window_options.width)) << "one device pixel per point expected";
  auto decoded = quarn_filters::codec::png::decode(read_all(reference), 1ull << 30);
  ASSERT_TRUE(decoded);
  const auto& ref = decoded->pixels;
  ASSERT_GE(ref.channels, 3u);
  // The page at 150 % is the reference's size, give or take rounding.
  EXPECT_NEAR(page.width(), static_cast<float>(ref.width), 2.0f);
  EXPECT_NEAR(page.height(), static_cast<float>(ref.height), 2.0f);

  // The visible part of the page, compared pixel by pixel.
  const int x0 = std::max(0, static_cast<int>(std::ceil(page.min.x)));
  const int y0 = std::max(0, static_cast<int>(std::ceil(page.min.y)));
  const int x1 = std::min<int>(static_cast<int>(shot.width), static_cast<int>(std::floor(page.max.x)));
  // Leave the bottom rows alone: a horizontal scroll bar may cover them.
  const int y1 = std::min<int>(static_cast<int>(shot.height) - 16, static_cast<int>(std::floor(page.max.y)));
  ASSERT_GT(x1 - x0, 500);
  ASSERT_GT(y1 - y0, 400);
  double total = 0;
  std::uint64_t samples = 0;
  for (int y = y0; y < y1; ++y) {
    const int ry = y - static_cast<int>(std::round(page.min.y));
    if (ry < 0 || ry >= static_cast<int>(ref.height)) continue;
    for (int x = x0; x < x1; ++x) {
      const int rx = x - static_cast<int>(std::round(page.min.x));
      if (rx < 0 || rx >= static_cast<int>(ref.width)) continue;
      const tk::Color32 c = shot.pixels[static_cast<std::size_t>(y) * shot.width + x];
      const std::uint8_t* r = ref.data.data() + (static_cast<std::size_t>(ry) * ref.width + rx) * ref.channels;
      total += std::abs(int(c.r) - int(r[0])) + std::abs(int(c.g) - int(r[1])) + std::abs(int(c.b) - int(r[2]));
      samples += 3;
    }
  }
  ASSERT_GT(samples, 0u);
  const double mean = total / samples / 255.0;
  EXPECT_LE(mean, 0.01) << "mean absolute difference " << mean * 100 << " %";

  app->shutdown();
  std::filesystem::remove_all(dir);
}
