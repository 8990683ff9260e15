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
#include "quarn_desktop/canvas/view_options.hpp"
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

// The page option reaches page 60 of GeoTopo in the real window, and at
// 150 % the page on screen is `mutool draw -r 144` of page 60 within 1 %
// mean absolute difference.
TEST(CanvasAcceptWindow, PageSixtyThroughThePageOptionMatchesTheReferenceRender) {
  auto file = geotopo();
  if (!file) GTEST_SKIP() << "corpus file 009 not present";
  if (!have("mutool")) GTEST_SKIP() << "mutool not installed";

  std::string tmpl = (std::filesystem::temp_directory_path() / "quarn-accept-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::filesystem::path dir = tmpl;
  const std::filesystem::path reference = dir / "page60.png";
  const std::string draw = "mutool draw -q -r 144 -o '" + reference.string() + "' '" + file->string() + "' 60";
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

  // Frames until `page`'s raster at the frame's scale is on screen.
  auto show = [&](std::size_t page) {
    int after_raster = 0;
    for (int i = 0; i < 3000 && after_raster < 3; ++i) {
      quarn_desktop::app::WindowRequests out;
      (*window)->frame([&](tk::Ui& ui) { app->frame(ui, out); });
      bool shown = false;
      if (!app->views.empty()) {
        const auto& view = app->views[0];
        auto it = view.cache.page_rasters.find(page);
        shown = view.current_page == page && it != view.cache.page_rasters.end() &&
                it->second.key == view.scroll.render_key;
      }
      if (shown)
        ++after_raster;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return after_raster >= 3;
  };
  ASSERT_TRUE(show(0));
  ASSERT_EQ(app->views.size(), 1u);
  auto applied = quarn_desktop::canvas::apply_view_option(app->views[0], "page", "60");
  ASSERT_TRUE(applied && *applied);
  ASSERT_TRUE(show(59)) << "page 60 was never shown";

  const auto& view = app->views[0];
  const quarn_desktop::canvas::PageFrameRect* frame = nullptr;
  for (const auto& f : view.page_frames)
    if (f.page == 59) frame = &f;
  ASSERT_NE(frame, nullptr);
  const tk::Rect page = frame->rect;

  tk::ColorImage shot = (*window)->read_pixels();
  ASSERT_EQ(shot.width, static_cast<std::size_t>(window_options.width)) << "one device pixel per point expected";
  {
    std::vector<std::uint8_t> rgba;
    for (const auto& p : shot.pixels) rgba.insert(rgba.end(), {p.r, p.g, p.b, p.a});
    auto png = quarn_filters::codec::png::encode(static_cast<std::uint32_t>(shot.width),
                                                 static_cast<std::uint32_t>(shot.height), 4, rgba);
    if (png)
      std::ofstream("canvas_accept_page60.png", std::ios::binary)
          .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  }
  auto decoded = quarn_filters::codec::png::decode(read_all(reference), 1ull << 30);
  ASSERT_TRUE(decoded);
  const auto& ref = decoded->pixels;
  ASSERT_GE(ref.channels, 3u);
  EXPECT_NEAR(page.width(), static_cast<float>(ref.width), 2.0f);
  EXPECT_NEAR(page.height(), static_cast<float>(ref.height), 2.0f);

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
