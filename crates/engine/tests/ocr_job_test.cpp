#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <condition_variable>
#include <fmt/format.h>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

#include "helpers.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_engine/ocr/tables.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_ocr/preprocess.hpp"
#include "quarn_ocr/runtime.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_testkit/paths.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine;
using engine_test::simple_pdf;

namespace {

ocr::OcrJob job_with(float dpi, bool scanned, float image_scale, float upscale = 1, bool lift = false,
                     float width = 595, float height = 842) {
  ocr::OcrJob job;
  quarn_render::inspect::model::PageInfo info;
  info.size = {width, height};
  info.bbox = {0, 0, width, height};
  job.page_info.push_back(info);
  job.scans.push_back({scanned, image_scale});
  job.settings.dpi = dpi;
  job.settings.upscale = upscale;
  job.settings.lift_low_res_scans = lift;
  return job;
}

}  // namespace

// A page's text is its words in stored order with one space between
// neighbours, whatever their places; an empty word keeps its place.
TEST(OcrJob, PageTextJoinsTheStoredWords) {
  auto page = [](std::vector<std::string> texts) {
    ocr::OcrPage p;
    double y = 0;
    for (auto& t : texts) p.words.push_back({std::move(t), "lumo", std::nullopt, {10, y += 20}, {5, 0}, {0, 8}});
    return p.text();
  };
  EXPECT_EQ(page({}), "");
  EXPECT_EQ(page({"one"}), "one");
  EXPECT_EQ(page({"a", "", "b"}), "a  b");
  EXPECT_EQ(page({"", "a"}), " a");
  EXPECT_EQ(page({"New York", "later"}), "New York later");
}

// Suspects are judged against a fixed 70; low-confidence pages against the
// caller's threshold, from 0 up to and including it.
TEST(OcrJob, ConfidenceSummaries) {
  auto page = [](std::size_t index, std::vector<std::optional<float>> confidences) {
    ocr::OcrPage p;
    p.page = index;
    for (auto c : confidences) p.words.push_back({"w", "lumo", c, {10, 10}, {5, 0}, {0, 8}});
    return p;
  };
  const ocr::OcrPage mixed = page(0, {69.9f, 70, std::nullopt, 12, std::nanf("")});
  EXPECT_EQ(mixed.suspects(), (std::vector<std::size_t>{0, 3, 4}));
  EXPECT_FALSE(page(0, {std::nullopt, std::nullopt}).mean_confidence());
  EXPECT_NEAR(*page(0, {50, std::nullopt, 70}).mean_confidence(), 60, 1e-6);

  const std::vector<ocr::OcrPage> pages = {page(3, {60, -1, std::nullopt}), page(0, {61}), page(1, {0, 59})};
  const auto low = ocr::low_confidence_pages(pages, 60);
  ASSERT_TRUE(low);
  EXPECT_EQ(low->count, 3u);
  EXPECT_EQ(low->pages, (std::vector<std::size_t>{2, 4}));
  EXPECT_FALSE(ocr::low_confidence_pages(std::vector<ocr::OcrPage>{page(0, {61, -1})}, 60));
  // A page read twice (a job may list it twice) counts once per reading.
  const std::vector<ocr::OcrPage> repeated = {page(4, {10}), page(0, {20}), page(4, {30})};
  const auto twice = ocr::low_confidence_pages(repeated, 60);
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->count, 3u);
  EXPECT_EQ(twice->pages, (std::vector<std::size_t>{1, 5, 5}));
}

// A rectangle is copied as given, row by row at the picture's stride, and
// refused when a row would run past the pixels or the result is no picture;
// it is never cut to the picture.
TEST(OcrJob, CropCopiesTheRectangleAsGiven) {
  const auto picture = [](std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = static_cast<std::uint8_t>(i / 4);  // red = index
    return quarn_ocr::OcrImage::make(w, h, std::move(rgba)).value();
  };
  const auto small = picture(4, 4), wide = picture(10000, 2);
  struct Case {
    const char* what;
    const quarn_ocr::OcrImage& image;
    std::array<std::uint32_t, 4> rect;
    std::vector<std::uint8_t> reds;  // the red of each pixel copied; empty: none
  };
  const Case cases[] = {
      {"inside", small, {1, 1, 3, 3}, {5, 6, 9, 10}},
      {"the whole picture's last row", small, {0, 3, 4, 4}, {12, 13, 14, 15}},
      {"a row running on into the next", small, {2, 0, 5, 1}, {2, 3, 4}},
      {"the last row running past the pixels", small, {2, 2, 5, 4}, {}},
      {"rows below the picture", small, {0, 3, 4, 5}, {}},
      {"zero width", small, {2, 0, 2, 4}, {}},
      {"zero height", small, {0, 2, 4, 2}, {}},
      {"right before left", small, {3, 0, 1, 4}, {}},
      {"10001 x 1 in pixels that hold it", wide, {0, 0, 10001, 1}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [l, t, r, b] = c.rect;
    const auto got = ocr::tables::crop(c.image, l, t, r, b);
    if (c.reds.empty()) {
      EXPECT_FALSE(got);
      continue;
    }
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->width(), r - l);
    EXPECT_EQ(got->height(), b - t);
    std::vector<std::uint8_t> reds;
    for (std::size_t i = 0; i < got->rgba().size(); i += 4) reds.push_back(got->rgba()[i]);
    EXPECT_EQ(reds, c.reds);
  }
  // One side short of the 10001 x 1 above: the widest picture there may be.
  const auto widest = ocr::tables::crop(wide, 0, 0, 10000, 1);
  ASSERT_TRUE(widest) << widest.error();
  EXPECT_EQ(widest->width(), 10000u);
}

TEST(OcrJob, RenderScaleFollowsTheScanAndTheRequest) {
  struct Case {
    ocr::OcrJob job;
    float want;
  };
  const Case cases[] = {
      {job_with(300, false, 0), 300.0f / 72},
      {job_with(300, true, 200.0f / 72), 200.0f / 72},
      {job_with(300, true, 200.0f / 72, 2), 400.0f / 72},
      {job_with(300, true, 100.0f / 72), 100.0f / 72},
      {job_with(300, true, 100.0f / 72, 1, true), 2.0f},
      {job_with(100, true, 100.0f / 72, 1, true), 100.0f / 72},
      {job_with(300, true, 600.0f / 72, 1, false, 1191, 1684), 300.0f / 72 * 842 / 1684},
      {job_with(50, false, 0), 1.0f},
      {job_with(1000, false, 0), 600.0f / 72},
      // A scan whose own resolution is unknown is read at the floor.
      {job_with(300, true, std::nanf("")), 1.0f},
      {job_with(300, true, std::nanf(""), 1, true), 2.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.job.render_scale(0), c.want, 1e-3) << c.job.settings.dpi;
}

TEST(OcrJob, RegionsCoverageAndModes) {
  EXPECT_EQ(ocr::clamp_region({-5.5f, 10.2f, 100.1f, 50}, 80, 40), (std::array<std::uint32_t, 4>{0, 10, 80, 40}));
  EXPECT_FALSE(ocr::clamp_region({10, 10, 10.0f, 20}, 80, 40));
  EXPECT_FALSE(ocr::clamp_region({std::nanf(""), 0, 10, 10}, 80, 40));
  EXPECT_EQ(ocr::clamp_region({10, 10, 10.4f, 50}, 80, 60), (std::array<std::uint32_t, 4>{10, 10, 11, 50}));
  const std::array<float, 4> half{0, 0, 5, 10}, all{0, 0, 10, 10};
  const std::vector<std::array<float, 4>> both{half, all};
  EXPECT_EQ(ocr::covered({0, 0, 10, 10}, both), 1.0f);
  EXPECT_EQ(ocr::covered({0, 0, 10, 10}, std::vector<std::array<float, 4>>{half}), 0.5f);
  EXPECT_EQ(ocr::covered({0, 0, 0, 10}, both), 0.0f);
  EXPECT_EQ(ocr::parse_output_mode("  Editable_Text "), ocr::OutputMode::Editable);
  for (const char* other : {"edit", "editable text", ""})
    EXPECT_EQ(ocr::parse_output_mode(other), ocr::OutputMode::Searchable) << other;
}

TEST(OcrJob, PagesAreChosenAsListed) {
  session::Session s;
  auto id = s.open("t.pdf", std::nullopt, simple_pdf(6)).value();
  EXPECT_EQ(s.ocr_job(id, {5, 0, 5, 99}, {})->pages, (std::vector<std::size_t>{5, 0, 5}));
  EXPECT_TRUE(s.ocr_job(id, {99}, {})->pages.empty());
  EXPECT_EQ(s.ocr_job(id, {}, {})->pages.size(), 6u);
  EXPECT_FALSE(s.ocr_job(doc_state::DocId{id.value + 100}, {}, {}));
}

// A page is a scan when it places an image more than one pixel each way; its
// scale is the finest of them, in pixels per point along either side.
TEST(OcrJob, ScansAreThePagesImages) {
  struct Case {
    std::string what, content;
    bool scan;
    float scale;
  };
  const Case cases[] = {
      {"none", "", false, 0},
      {"a line of pixels", "q 72 0 0 72 0 0 cm /Thin Do Q", false, 0},
      {"one image", "q 144 0 0 72 0 0 cm /Im1 Do Q", true, 200.0f / 144},
      {"the finer of two", "q 144 0 0 72 0 0 cm /Im1 Do Q q 50 0 0 100 0 0 cm /Im1 Do Q", true, 4},
  };
  for (const auto& c : cases) {
    quarn_testkit::PdfBuilder b;
    auto image = b.add_stream("/Type /XObject /Subtype /Image /Width 200 /Height 100 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8",
                              std::string(200 * 100, '\xff'));
    auto thin = b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1000 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 8",
                             std::string(1000, '\xff'));
    b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R /Thin " + std::to_string(thin) +
                          " 0 R >>");
    b.add_page(c.content, 595, 842);
    session::Session s;
    auto id = s.open("scan.pdf", std::nullopt, engine_test::shared(b.build())).value();
    const auto job = s.ocr_job(id, {}, {});
    ASSERT_TRUE(job) << c.what;
    ASSERT_EQ(job->scans.size(), 1u) << c.what;
    EXPECT_EQ(job->scans[0].has_image, c.scan) << c.what;
    if (c.scan) EXPECT_NEAR(job->scans[0].image_scale, c.scale, 1e-4) << c.what;
  }
}

TEST(OcrJob, AResultIsRefusedOnceTheDocumentChanged) {
  session::Session s;
  auto id = s.open("t.pdf", std::nullopt, simple_pdf(2)).value();
  auto other = s.open("u.pdf", std::nullopt, simple_pdf(2)).value();
  const auto guard = *ocr::ocr_guard(s, id);
  EXPECT_FALSE(ocr::stale_reason(s, guard));
  ocr::OcrPage page;
  page.words.push_back({"word", "lumo", std::nullopt, {72, 600}, {40, 0}, {0, 10}});
  const std::vector<ocr::OcrPage> pages{page};
  EXPECT_EQ(ocr::apply_ocr_checked(s, other, pages, guard, false).error(), "the result belongs to another document");
  ASSERT_TRUE(s.apply(id, engine_test::set_info("Title", "changed")));
  EXPECT_EQ(ocr::apply_ocr_checked(s, id, pages, guard, false).error(),
            "the document changed since recognition started");
  auto fresh = *ocr::ocr_guard(s, id);
  const auto steps = s.get(id)->undo_steps();
  EXPECT_EQ(ocr::apply_ocr_checked(s, id, pages, fresh, false), 1u);
  EXPECT_EQ(s.get(id)->undo_steps(), steps + 1);
  EXPECT_EQ(s.get(id)->undo_label(), "Recognize text");
  s.close(id);
  EXPECT_EQ(ocr::stale_reason(s, fresh), "the document is no longer open");
  // Pages without words make no step at all.
  ocr::OcrPage skipped;
  skipped.error = "the page already contains text";
  EXPECT_EQ(ocr::apply_ocr(s, other, {skipped}, false), 0u);
  EXPECT_EQ(s.get(other)->undo_steps(), 0u);
}

// The same bytes with another page count or revision count: the texts name
// both counts, in the order the checks are made.
TEST(OcrJob, StaleReasonsNameTheCounts) {
  session::Session s;
  auto id = s.open("t.pdf", std::nullopt, simple_pdf(4)).value();
  const auto guard = *ocr::ocr_guard(s, id);
  ASSERT_EQ(guard.page_count, 4u);
  auto pages = guard;
  pages.page_count = 3;
  pages.revisions = guard.revisions + 5;
  EXPECT_EQ(ocr::stale_reason(s, pages), "the page count changed from 3 to 4 since recognition started");
  auto revisions = guard;
  revisions.revisions = guard.revisions + 1;
  EXPECT_EQ(ocr::stale_reason(s, revisions),
            fmt::format("the document gained revisions ({} \u2192 {}) since recognition started", guard.revisions + 1,
                        guard.revisions));
}

// Pages with words become one undo step, and one undo takes back them all.
TEST(OcrJob, AcceptedPagesAreOneUndoStep) {
  session::Session s;
  auto id = s.open("t.pdf", std::nullopt, simple_pdf(6)).value();
  auto read = [&](std::size_t page) {
    auto lines = s.get(id)->text_lines(page);
    EXPECT_TRUE(lines) << "page " << page;
    std::string all;
    if (lines)
      for (const auto& line : *lines) all += line.text + "\n";
    return all;
  };
  std::vector<ocr::OcrPage> pages(3);
  pages[0].page = 2;
  pages[0].words.push_back({"alpha", "lumo", std::nullopt, {72, 600}, {40, 0}, {0, 10}});
  pages[1].page = 3;
  pages[1].error = "the page could not be rendered";
  pages[2].page = 5;
  pages[2].words.push_back({"omega", "lumo", std::nullopt, {72, 600}, {40, 0}, {0, 10}});
  pages[2].words.push_back({"end", "lumo", std::nullopt, {72, 500}, {30, 0}, {0, 10}});
  const auto steps = s.get(id)->undo_steps();
  EXPECT_EQ(ocr::apply_ocr(s, id, pages, false), 3u);
  EXPECT_EQ(s.get(id)->undo_steps(), steps + 1);
  EXPECT_EQ(s.get(id)->undo_label(), "Recognize text");
  EXPECT_NE(read(2).find("alpha"), std::string::npos);
  EXPECT_NE(read(5).find("omega"), std::string::npos);
  EXPECT_EQ(read(3).find("alpha"), std::string::npos);
  ASSERT_TRUE(s.undo(id));
  EXPECT_EQ(read(2).find("alpha"), std::string::npos);
  EXPECT_EQ(read(5).find("omega"), std::string::npos);
}

namespace {

constexpr double kDeg = 0.017453292519943295;

// Lines of letter-like marks on paper, one grey byte a pixel: each letter
// fills the lower, x-height part of its line and every third carries a
// thin ascender, as printed Latin text does.
struct Sheet {
  std::uint32_t w = 0, h = 0;
  std::vector<std::uint8_t> px;
  std::vector<std::array<double, 4>> lines;  // ink boxes: left, top, right, bottom
};

Sheet text_sheet(std::uint32_t w, std::uint32_t h) {
  Sheet t{w, h, std::vector<std::uint8_t>(std::size_t{w} * h, 255), {}};
  std::uint32_t seed = 99;
  const auto next = [&](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (std::uint32_t top = 40; top + 24 <= h - 40; top += 36) {
    std::uint32_t x = 40 + next(12), left = x, right = x;
    for (int letter = 0;; ++letter) {
      const std::uint32_t gw = 6 + next(7);
      if (x + gw > w - 40) break;
      for (std::uint32_t y = top + (letter % 3 == 0 ? 0 : 10); y < top + 24; ++y)
        for (std::uint32_t xx = x; xx < x + (y < top + 10 ? 2 : gw); ++xx) t.px[std::size_t{y} * w + xx] = 0;
      right = x + gw;
      x += gw + 3 + next(3) + (next(5) == 0 ? 10 : 0);
    }
    t.lines.push_back({double(left), double(top), double(right), double(top) + 24});
  }
  return t;
}

// How the sheet lies in the scanner: quarter turns clockwise, then lines
// falling to the right by `skew` degrees about the centre.
struct Lie {
  int quarters = 0;
  double skew = 0;
};

struct Scan {
  std::uint32_t w = 0, h = 0;
  std::vector<std::uint8_t> px;
};

Scan lay(const Sheet& sheet, const Lie& lie) {
  Scan s{sheet.w, sheet.h, sheet.px};
  for (int q = 0; q < lie.quarters; ++q) {
    std::vector<std::uint8_t> out(s.px.size());
    for (std::uint32_t y = 0; y < s.h; ++y)
      for (std::uint32_t x = 0; x < s.w; ++x) out[std::size_t{x} * s.h + (s.h - 1 - y)] = s.px[std::size_t{y} * s.w + x];
    s.px = std::move(out);
    std::swap(s.w, s.h);
  }
  if (lie.skew != 0) {
    const double c = std::cos(lie.skew * kDeg), n = std::sin(lie.skew * kDeg), cx = s.w * 0.5, cy = s.h * 0.5;
    std::vector<std::uint8_t> out(s.px.size(), 255);
    for (std::uint32_t y = 0; y < s.h; ++y)
      for (std::uint32_t x = 0; x < s.w; ++x) {
        const double dx = x - cx, dy = y - cy;
        const double sx = std::round(c * dx + n * dy + cx), sy = std::round(-n * dx + c * dy + cy);
        if (sx >= 0 && sy >= 0 && sx < s.w && sy < s.h)
          out[std::size_t{y} * s.w + x] = s.px[static_cast<std::size_t>(sy) * s.w + static_cast<std::size_t>(sx)];
      }
    s.px = std::move(out);
  }
  return s;
}

// Where a point of the upright sheet lies in the scan.
quarn_geom::Point laid(const Sheet& sheet, const Lie& lie, double x, double y) {
  double w = sheet.w, h = sheet.h;
  for (int q = 0; q < lie.quarters; ++q) {
    const double nx = h - y, ny = x;
    x = nx, y = ny;
    std::swap(w, h);
  }
  const double c = std::cos(lie.skew * kDeg), n = std::sin(lie.skew * kDeg), dx = x - w * 0.5, dy = y - h * 0.5;
  return {c * dx - n * dy + w * 0.5, n * dx + c * dy + h * 0.5};
}

// The scan as a one-page PDF at `dpi`.
engine_test::SharedBytes scan_pdf(const Scan& s, double dpi, double* width = nullptr, double* height = nullptr) {
  const double pw = s.w * 72 / dpi, ph = s.h * 72 / dpi;
  if (width) *width = pw;
  if (height) *height = ph;
  quarn_testkit::PdfBuilder b;
  auto image = b.add_stream(fmt::format("/Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceGray "
                                        "/BitsPerComponent 8",
                                        s.w, s.h),
                            std::string(s.px.begin(), s.px.end()));
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  b.add_page(fmt::format("q {} 0 0 {} 0 0 cm /Im1 Do Q", pw, ph), pw, ph);
  return engine_test::shared(b.build());
}

// A stand-in reader that sees only ink: every band of rows holding pixels
// darker than mid-grey is one line, read as one word whose box is the
// band's ink. Uneven paper, specks and skewed lines all show in what it
// returns, as they would in a real reader's.
class InkReader final : public quarn_ocr::Recognizer {
 public:
  std::string_view id() const override { return "ink"; }
  bool available() const override { return true; }
  std::vector<std::pair<std::string, std::string>> languages() const override { return {{"en", "English"}}; }
  std::expected<std::vector<quarn_ocr::Line>, quarn_ocr::OcrError> recognize(
      const quarn_ocr::OcrImage& image, const quarn_ocr::RecognizeOptions&) const override {
    std::vector<quarn_ocr::Line> lines;
    const std::uint32_t w = image.width(), h = image.height();
    float left = 0, right = 0;
    std::int64_t top = -1;  // first row of the band under way
    for (std::uint32_t y = 0; y <= h; ++y) {
      std::int64_t first = -1, last = -1;
      for (std::uint32_t x = 0; y < h && x < w; ++x)
        if (*image.gray(x, y) < 128) {
          if (first < 0) first = x;
          last = x;
        }
      if (first >= 0) {
        if (top < 0) top = y, left = float(first), right = float(last + 1);
        left = std::min(left, float(first)), right = std::max(right, float(last + 1));
      } else if (top >= 0) {
        lines.push_back({{{"L" + std::to_string(lines.size() + 1), {left, float(top), right, float(y)}, 90, "ink"}}});
        top = -1;
      }
    }
    return lines;
  }
  std::optional<std::pair<std::string, float>> read_region(const quarn_ocr::OcrImage&, const quarn_ocr::PixelBox&,
                                                           const quarn_ocr::RecognizeOptions&) const override {
    return std::nullopt;
  }
};

std::array<double, 4> bounds(std::initializer_list<quarn_geom::Point> points) {
  std::array<double, 4> b{1e9, 1e9, -1e9, -1e9};
  for (const auto& p : points) b = {std::min(b[0], p.x), std::min(b[1], p.y), std::max(b[2], p.x), std::max(b[3], p.y)};
  return b;
}

}  // namespace

// A scan fed sideways, upside down or skewed, with specks or uneven
// paper: each switch changes what the reader is given, and the words it
// reads come back on the page where their lines are.
TEST(OcrJob, PreprocessedWordsLandWhereTheTextIs) {
  const Sheet sheet = text_sheet(600, 460);
  struct Case {
    const char* what;
    Lie lie;
    double dpi;
    ocr::OcrSettings settings;
    bool specks = false, shade = false;
  };
  const auto with = [](bool rotate, bool deskew, bool denoise, bool binarize) {
    ocr::OcrSettings s;
    s.language = "en";
    s.auto_rotate = rotate, s.deskew = deskew, s.denoise = denoise, s.binarize = binarize;
    return s;
  };
  const Case cases[] = {
      {"upright", {}, 300, with(false, false, false, false)},
      {"fed clockwise", {1, 0}, 300, with(true, false, false, false)},
      {"upside down", {2, 0}, 300, with(true, false, false, false)},
      {"bottom to top", {3, 0}, 300, with(true, false, false, false)},
      {"bottom to top at 150 dpi", {3, 0}, 150, with(true, false, false, false)},
      {"skewed 3 degrees", {0, 3}, 300, with(false, true, false, false)},
      {"skewed -2 degrees at 200 dpi", {0, -2}, 200, with(false, true, false, false)},
      {"sideways and skewed", {1, 0.75}, 300, with(true, true, false, false)},
      {"specks", {}, 300, with(false, false, true, false), true},
      {"shaded paper", {}, 300, with(false, false, false, true), false, true},
      {"all four", {2, -0.5}, 300, with(true, true, true, true), true},
  };
  const InkReader reader;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scan scan = lay(sheet, c.lie);
    if (c.specks) {
      // Lone dark pixels between the lines and in the margins.
      for (std::uint32_t y = 5; y < scan.h; y += 23)
        for (std::uint32_t x = 7 + y % 13; x < scan.w; x += 41) scan.px[std::size_t{y} * scan.w + x] = 0;
    }
    if (c.shade) {
      // Paper darkening from 240 to 80 across the sheet, ink a quarter of it.
      for (std::uint32_t y = 0; y < scan.h; ++y)
        for (std::uint32_t x = 0; x < scan.w; ++x) {
          auto& v = scan.px[std::size_t{y} * scan.w + x];
          const double paper = 240 - 160.0 * x / scan.w;
          v = static_cast<std::uint8_t>(v == 0 ? paper / 4 : paper);
        }
    }
    double pw = 0, ph = 0;
    session::Session s;
    auto id = s.open("scan.pdf", std::nullopt, scan_pdf(scan, c.dpi, &pw, &ph)).value();
    const double k = 72 / c.dpi;
    // The reading direction in user space: the sheet's x axis as laid.
    const auto o = laid(sheet, c.lie, 0, 0), e = laid(sheet, c.lie, 1, 0);
    const double dx = (e.x - o.x), dy = -(e.y - o.y);
    // How many words are off their line (by more than a point and a half,
    // a pixel or two of resampling at 300 dpi) or read the wrong way; every
    // one when the count is wrong.
    const auto misplaced = [&](const std::vector<quarn_ocr::PlacedWord>& words) {
      if (words.size() != sheet.lines.size()) return std::max(words.size(), sheet.lines.size());
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < words.size(); ++i) {
        const auto& wd = words[i];
        const auto& l = sheet.lines[i];
        std::vector<quarn_geom::Point> corners;
        for (auto [x, y] : {std::pair{l[0], l[1]}, {l[2], l[1]}, {l[0], l[3]}, {l[2], l[3]}}) {
          const auto p = laid(sheet, c.lie, x, y);
          corners.push_back({p.x * k, ph - p.y * k});
        }
        const auto want = bounds({corners[0], corners[1], corners[2], corners[3]});
        const auto& g = wd.origin;
        const quarn_geom::Point r{g.x + wd.along.x, g.y + wd.along.y}, t{g.x + wd.up.x, g.y + wd.up.y},
            rt{r.x + wd.up.x, r.y + wd.up.y};
        const auto got = bounds({g, r, t, rt});
        bool off = wd.text != "L" + std::to_string(i + 1);
        for (int j = 0; j < 4; ++j) off |= !(std::abs(got[j] - want[j]) <= 1.5);
        const double len = std::hypot(wd.along.x, wd.along.y);
        off |= !(len > 0) || !(std::abs(wd.along.x / len - dx) <= 0.01 && std::abs(wd.along.y / len - dy) <= 0.01);
        if (off) ADD_FAILURE_AT(__FILE__, __LINE__) << "word " << i << " at " << got[0] << " " << got[1] << " "
                                                    << got[2] << " " << got[3] << ", line at " << want[0] << " "
                                                    << want[1] << " " << want[2] << " " << want[3];
        wrong += off;
      }
      return wrong;
    };
    auto pages = s.ocr_job(id, {}, c.settings)->run(reader);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_FALSE(pages[0].error) << *pages[0].error;
    EXPECT_EQ(misplaced(pages[0].words), 0u);
    // Without the switches the reader is misled: turned and skewed lines
    // run into each other or read backwards, specks and shade read as lines
    // of their own.
    auto plain = s.ocr_job(id, {}, with(false, false, false, false))->run(reader);
    ASSERT_EQ(plain.size(), 1u);
    if (c.lie.quarters != 0 || c.lie.skew != 0 || c.specks || c.shade) {
      const bool counts_differ = plain[0].words.size() != sheet.lines.size();
      if (counts_differ) {
        EXPECT_GT(misplaced(plain[0].words), 0u);
      } else {
        // Same count (the upside-down sheet): every word reads backwards.
        std::size_t backwards = 0;
        for (const auto& w : plain[0].words) backwards += w.along.x * dx + w.along.y * dy < 0;
        EXPECT_EQ(backwards, sheet.lines.size());
      }
    }
  }
}

// A scan too large to lift to 300 dpi fails its page, not the run.
TEST(OcrJob, APreprocessingFailureIsThePagesError) {
  Scan scan{2600, 100, std::vector<std::uint8_t>(2600 * 100, 255)};
  session::Session s;
  auto id = s.open("scan.pdf", std::nullopt, scan_pdf(scan, 72)).value();
  ocr::OcrSettings settings;
  settings.denoise = true;
  auto pages = s.ocr_job(id, {}, settings)->run(InkReader{});
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].error, quarn_ocr::OcrError{quarn_ocr::OcrError::Kind::ImageTooLarge}.message());
  EXPECT_TRUE(pages[0].words.empty());
}

// With the real models: printed text scanned 1.5 degrees askew is
// straightened, cleaned and read, and its words are placed on their lines
// of the scan, along the skew.
TEST(OcrJob, RealReaderReadsASkewedScan) {
  ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
  if (!ocr::available()) {
    ::unsetenv("QUARN_MODELS");
    GTEST_SKIP() << "no models";
  }
  const std::vector<std::string> lines{"Quiet rivers carry bright stones", "Seven wagons passed the old mill",
                                       "Every morning brings fresh bread", "Hold the lantern higher please"};
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  std::string content = "BT /F1 16 Tf";
  for (std::size_t i = 0; i < lines.size(); ++i)
    content += fmt::format(" 1 0 0 1 24 {} Tm ({}) Tj", 160 - 36 * int(i), lines[i]);
  b.add_page(content + " ET", 300, 200);
  const auto vector = engine_test::shared(b.build());
  quarn_render::raster::PageRenderer renderer(vector, quarn_render::raster::RenderConfig{});
  quarn_render::raster::RenderRequest request;
  request.page = 0;
  request.kind = quarn_render::raster::RequestKind::Pixels;
  request.scale = 300.0f / 72;
  const auto picture = renderer.render(request);
  ASSERT_FALSE(picture.error) << *picture.error;
  Sheet sheet{picture.width, picture.height, {}, {}};
  const auto rgba = picture.pixels.bytes();
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    sheet.px.push_back(static_cast<std::uint8_t>((299u * rgba[i] + 587u * rgba[i + 1] + 114u * rgba[i + 2]) / 1000u));
  // Each line's ink box in pixels of the upright sheet.
  request.kind = quarn_render::raster::RequestKind::Text;
  request.scale = 1;
  const auto text = renderer.render(request);
  ASSERT_TRUE(text.text);
  std::vector<std::array<double, 4>> boxes(lines.size(), {1e9, 1e9, -1e9, -1e9});
  const double px = 300.0 / 72;
  for (const auto& g : text.text->glyphs) {
    if (g.text == " ") continue;
    const auto& r = g.rect;  // left, top, right, bottom in points from the top
    const auto line = static_cast<std::size_t>(std::clamp((double(r[1]) + r[3]) / 2 - 20, 0.0, 143.0) / 36);
    auto& box = boxes[line];
    box = {std::min(box[0], r[0] * px), std::min(box[1], r[1] * px), std::max(box[2], r[2] * px),
           std::max(box[3], r[3] * px)};
  }
  const Lie lie{0, 1.5};
  double pw = 0, ph = 0;
  session::Session s;
  auto id = s.open("scan.pdf", std::nullopt, scan_pdf(lay(sheet, lie), 300, &pw, &ph)).value();
  ocr::OcrSettings settings;
  settings.language = "en";
  settings.deskew = settings.denoise = settings.binarize = true;
  auto recognizer = ocr::lumo_recognizer();
  ASSERT_TRUE(recognizer) << recognizer.error();
  auto pages = s.ocr_job(id, {}, settings)->run(**recognizer);
  ::unsetenv("QUARN_MODELS");
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_FALSE(pages[0].error) << *pages[0].error;
  std::size_t read = 0, total = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<quarn_geom::Point> corners;
    const auto& l = boxes[i];
    for (auto [x, y] : {std::pair{l[0], l[1]}, {l[2], l[1]}, {l[0], l[3]}, {l[2], l[3]}}) {
      const auto p = laid(sheet, lie, x, y);
      corners.push_back({p.x * 72 / 300, ph - p.y * 72 / 300});
    }
    const auto area = bounds({corners[0], corners[1], corners[2], corners[3]});
    std::size_t from = 0;
    while (from < lines[i].size()) {
      const auto to = std::min(lines[i].find(' ', from), lines[i].size());
      const std::string word = lines[i].substr(from, to - from);
      from = to + 1;
      ++total;
      // A word read twice on the page ("the") must have one reading on
      // this line.
      bool seen = false, placed = false;
      for (const auto& w : pages[0].words) {
        if (w.text != word) continue;
        seen = true;
        const double cx = w.origin.x + (w.along.x + w.up.x) / 2, cy = w.origin.y + (w.along.y + w.up.y) / 2;
        if (!(cx >= area[0] - 2 && cx <= area[2] + 2 && cy >= area[1] - 2 && cy <= area[3] + 2)) continue;
        placed = true;
        // Along the scan's lines, falling 1.5 degrees to the right.
        EXPECT_NEAR(std::atan2(-w.along.y, w.along.x) / kDeg, 1.5, 0.3) << word;
        break;
      }
      EXPECT_EQ(seen, placed) << word << " is read away from its line " << i + 1;
      read += placed;
    }
  }
  EXPECT_GE(read * 10, total * 8) << read << " of " << total << " words read";
}

namespace {

// A stand-in reader that reads the same words on every page, one line each.
class FixedReader final : public quarn_ocr::Recognizer {
 public:
  explicit FixedReader(std::vector<std::string> words) : words_(std::move(words)) {}
  std::string_view id() const override { return "fixed"; }
  bool available() const override { return true; }
  std::vector<std::pair<std::string, std::string>> languages() const override { return {{"en", "English"}}; }
  std::expected<std::vector<quarn_ocr::Line>, quarn_ocr::OcrError> recognize(
      const quarn_ocr::OcrImage&, const quarn_ocr::RecognizeOptions&) const override {
    std::vector<quarn_ocr::Line> lines;
    float top = 20;
    for (const auto& w : words_) {
      lines.push_back({{{w, {20, top, 120, top + 20}, std::nullopt, "lumo"}}});
      top += 30;
    }
    return lines;
  }
  std::optional<std::pair<std::string, float>> read_region(const quarn_ocr::OcrImage&, const quarn_ocr::PixelBox&,
                                                           const quarn_ocr::RecognizeOptions&) const override {
    return std::nullopt;
  }

 private:
  std::vector<std::string> words_;
};

}  // namespace

// Editable output says how many characters no document face can show: each
// occurrence counts, a word no face covers counts every such character, and
// text the standard fonts show counts nothing.
TEST(OcrJob, EditableRunsCountTheCharactersNoFontShows) {
  if (!engine_test::document_face_shows("\u0416\u0443\u043a")) GTEST_SKIP() << "no document face of this build shows Cyrillic";
  quarn_testkit::PdfBuilder b;
  b.add_page("", 200, 200);
  session::Session s;
  auto id = s.open("t.pdf", std::nullopt, engine_test::shared(b.build())).value();
  const std::string note = " characters had no font that could show them and appear as ? in the output";
  struct Case {
    std::vector<std::string> words;
    ocr::OutputMode mode;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {{"\u0416\u0443\u043a", "a\U0001F600\U0001F600", "\U0001F600\U0001F601"}, ocr::OutputMode::Editable, {"4" + note}},
      {{"\u0416\u0443\u043a", "a\U0001F600\U0001F600"}, ocr::OutputMode::Searchable, {}},
      {{"Caf\u00e9", "\u20ac5", "tab\there"}, ocr::OutputMode::Editable, {}},
      {{"\u0416\u0443\u043a", "\u0436\u0443\u043a"}, ocr::OutputMode::Editable, {}},
  };
  for (const auto& c : cases) {
    ocr::OcrSettings settings;
    settings.language = "en";
    settings.dpi = 72;
    settings.output_mode = c.mode;
    auto job = s.ocr_job(id, {}, settings);
    ASSERT_TRUE(job);
    const auto pages = job->run(FixedReader(c.words));
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_FALSE(pages[0].error) << *pages[0].error;
    EXPECT_EQ(pages[0].words.size(), c.words.size());
    EXPECT_EQ(pages[0].notes, c.notes) << c.words.front();
  }
}

namespace {

// A reader that holds every read until it is let go, counting the reads
// begun; told to, it says at once that a page has been searched. Each
// page's one word is its read's number.
class HeldReader final : public quarn_ocr::Recognizer {
 public:
  explicit HeldReader(bool tells_searched = false) : tells_searched_(tells_searched) {}
  std::string_view id() const override { return "held"; }
  bool available() const override { return true; }
  std::vector<std::pair<std::string, std::string>> languages() const override { return {{"en", "English"}}; }
  std::expected<std::vector<quarn_ocr::Line>, quarn_ocr::OcrError> recognize(
      const quarn_ocr::OcrImage&, const quarn_ocr::RecognizeOptions& options) const override {
    std::unique_lock lock(mutex_);
    const int n = ++begun_;
    changed_.notify_all();
    if (tells_searched_ && options.searched) {
      lock.unlock();
      options.searched();
      lock.lock();
    }
    changed_.wait(lock, [&] { return released_; });
    return std::vector<quarn_ocr::Line>{{{{"r" + std::to_string(n), {20, 20, 120, 40}, std::nullopt, "lumo"}}}};
  }
  std::optional<std::pair<std::string, float>> read_region(const quarn_ocr::OcrImage&, const quarn_ocr::PixelBox&,
                                                           const quarn_ocr::RecognizeOptions&) const override {
    return std::nullopt;
  }
  bool wait_begun(int n) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(2), [&] { return begun_ >= n; });
  }
  int begun() const {
    std::lock_guard lock(mutex_);
    return begun_;
  }
  void release() const {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  const bool tells_searched_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable int begun_ = 0;
  mutable bool released_ = false;
};

}  // namespace

// A run told to stop while a page is being read returns without waiting
// for that read and reads no further page: it answers none of the pages
// whose words it did not have, and the read it left ends on its own.
TEST(OcrJob, AStoppedRunLeavesThePageBeingReadAndReadsNoMore) {
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 4; ++i) b.add_page("0 0 1 rg 10 10 50 50 re f", 200, 200);
  session::Session s;
  auto id = s.open("t.pdf", std::nullopt, engine_test::shared(b.build())).value();
  ocr::OcrSettings settings;
  settings.language = "en";
  settings.dpi = 72;
  auto job = s.ocr_job(id, {}, settings);
  ASSERT_TRUE(job);
  // The reads it leaves may end after the test: the reader outlives them.
  static const HeldReader reader;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  std::promise<std::vector<ocr::OcrPage>> answered;
  auto pages = answered.get_future();
  std::thread run([&] { answered.set_value(job->run(reader, {}, cancel)); });
  ASSERT_TRUE(reader.wait_begun(1));
  cancel->store(true);
  const bool returned = pages.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
  reader.release();
  run.join();
  ASSERT_TRUE(returned) << "the run waited for the read it was told to leave";
  EXPECT_TRUE(pages.get().empty());
  // The first page's read, and at most the next one's, begun while the
  // first was read: none after the stop.
  EXPECT_LE(reader.begun(), 2);
}

// Where the processors allow two recognitions' threads at once, the next
// page is read once the page before has been searched, its lines still
// being read; a third waits until the first is done, and the pages come
// out in their order.
TEST(OcrJob, TheNextPageIsReadOnceThePageBeforeIsSearched) {
  if (quarn_platform::thread::usable_cpus() <= 2 * static_cast<unsigned>(quarn_ocr::runtime::pool_size()))
    GTEST_SKIP() << "too few processors for two recognitions at once";
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 3; ++i) b.add_page("0 0 1 rg 10 10 50 50 re f", 200, 200);
  session::Session s;
  auto id = s.open("t.pdf", std::nullopt, engine_test::shared(b.build())).value();
  ocr::OcrSettings settings;
  settings.language = "en";
  settings.dpi = 72;
  auto job = s.ocr_job(id, {}, settings);
  ASSERT_TRUE(job);
  static const HeldReader reader(true);
  std::promise<std::vector<ocr::OcrPage>> answered;
  auto pages = answered.get_future();
  std::thread run([&] { answered.set_value(job->run(reader)); });
  const bool second = reader.wait_begun(2);
  const int begun = reader.begun();
  reader.release();
  run.join();
  ASSERT_TRUE(second) << "the second page waited for the first page's lines";
  EXPECT_EQ(begun, 2) << "a third page was read while the first was in hand";
  const auto got = pages.get();
  ASSERT_EQ(got.size(), 3u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].page, i);
    ASSERT_EQ(got[i].words.size(), 1u) << i;
    EXPECT_EQ(got[i].words[0].text, "r" + std::to_string(i + 1));
  }
}

// Progress is heard before every listed page, one the document lacks
// included, and once more at the end; that page gives no result.
TEST(OcrJob, ProgressHearsEveryListedPage) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 200, 200);
  b.add_page("", 200, 200);
  session::Session s;
  auto id = s.open("t.pdf", std::nullopt, engine_test::shared(b.build())).value();
  ocr::OcrSettings settings;
  settings.language = "en";
  settings.dpi = 72;
  auto job = s.ocr_job(id, {}, settings);
  ASSERT_TRUE(job);
  job->pages = {1, 7, 0};
  std::vector<std::pair<std::size_t, std::size_t>> heard;
  const auto pages =
      job->run(FixedReader({"one"}), [&](std::size_t done, std::size_t total) { heard.emplace_back(done, total); });
  EXPECT_EQ(heard, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].page, 1u);
  EXPECT_EQ(pages[1].page, 0u);
}

// The text of a comment that is hidden from recognition is no reason to
// pass its page over as one that already shows text.
TEST(OcrJob, HiddenCommentsAreNoTextOfThePage) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  const auto look = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /F1 " +
                                     std::to_string(b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")) +
                                     " 0 R >> >>",
                                 "BT /F1 12 Tf 2 5 Td (Comment text) Tj ET");
  const auto note = b.add("<< /Type /Annot /Subtype /FreeText /Rect [20 20 120 40] /DA (/F1 12 Tf 0 g) "
                          "/Contents (Comment text) /AP << /N " +
                          std::to_string(look) + " 0 R >> >>");
  b.add_page("", 200, 200, "/Annots [" + std::to_string(note) + " 0 R]");
  session::Session s;
  auto id = s.open("t.pdf", std::nullopt, engine_test::shared(b.build())).value();
  for (bool hide : {false, true}) {
    ocr::OcrSettings settings;
    settings.language = "en";
    settings.dpi = 72;
    settings.hide_comments = hide;
    auto job = s.ocr_job(id, {}, settings);
    ASSERT_TRUE(job);
    const auto pages = job->run(FixedReader({"one"}));
    ASSERT_EQ(pages.size(), 1u);
    if (hide) {
      EXPECT_FALSE(pages[0].error) << *pages[0].error;
      EXPECT_EQ(pages[0].words.size(), 1u);
    } else {
      EXPECT_EQ(pages[0].error, std::optional<std::string>(ocr::kPageHasText));
    }
  }
}

namespace {

// A stand-in reader that reads a picture as its width, and fails one width.
class WidthReader final : public quarn_ocr::Recognizer {
 public:
  explicit WidthReader(std::uint32_t failing) : failing_(failing) {}
  std::string_view id() const override { return "width"; }
  bool available() const override { return true; }
  std::vector<std::pair<std::string, std::string>> languages() const override { return {{"en", "English"}}; }
  std::expected<std::vector<quarn_ocr::Line>, quarn_ocr::OcrError> recognize(
      const quarn_ocr::OcrImage& image, const quarn_ocr::RecognizeOptions&) const override {
    if (image.width() == failing_) return std::unexpected(quarn_ocr::OcrError::recognition("unreadable"));
    return std::vector<quarn_ocr::Line>{{{{std::to_string(image.width()), {10, 10, 60, 30}, std::nullopt, "lumo"}}}};
  }
  std::optional<std::pair<std::string, float>> read_region(const quarn_ocr::OcrImage&, const quarn_ocr::PixelBox&,
                                                           const quarn_ocr::RecognizeOptions&) const override {
    return std::nullopt;
  }

 private:
  std::uint32_t failing_;
};

}  // namespace

// Pages come out in the order listed, each with its own words, whether it
// was read, failed to be read or was passed over before it was read; a page
// is read while the next one is made ready.
TEST(OcrJob, PagesComeOutInTheirOrderWithTheirOwnWords) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("", 200, 200);
  b.add_page("BT /F1 12 Tf 20 20 Td (Shown text) Tj ET", 220, 200);
  b.add_page("", 240, 200);
  b.add_page("", 260, 200);
  session::Session s;
  auto id = s.open("t.pdf", std::nullopt, engine_test::shared(b.build())).value();
  ocr::OcrSettings settings;
  settings.language = "en";
  settings.dpi = 72;
  auto job = s.ocr_job(id, {}, settings);
  ASSERT_TRUE(job);
  job->pages = {2, 1, 0, 3, 2, 9, 0};
  const auto pages = job->run(WidthReader(260));
  struct Expected {
    std::size_t page;
    std::string words;
    bool failed;
  };
  const Expected expected[] = {{2, "240", false}, {1, "", true}, {0, "200", false}, {3, "", true},
                               {2, "240", false}, {0, "200", false}};
  ASSERT_EQ(pages.size(), std::size(expected));
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].page, expected[i].page) << i;
    EXPECT_EQ(pages[i].error.has_value(), expected[i].failed) << i;
    EXPECT_EQ(pages[i].text(), expected[i].words) << i;
  }
  EXPECT_EQ(pages[1].error, std::optional<std::string>(ocr::kPageHasText));
  ASSERT_TRUE(pages[3].error);
  EXPECT_NE(pages[3].error->find("unreadable"), std::string::npos) << *pages[3].error;
}

TEST(OcrRecognizer, ThreadsAskingAtOnceShareOneLoad) {
  ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
  if (!ocr::available()) {
    ::unsetenv("QUARN_MODELS");
    GTEST_SKIP() << "no models";
  }
  std::expected<std::shared_ptr<const quarn_ocr::Recognizer>, std::string> a, b;
  std::thread one([&] { a = ocr::lumo_recognizer(); });
  std::thread two([&] { b = ocr::lumo_recognizer(); });
  one.join();
  two.join();
  ::unsetenv("QUARN_MODELS");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->get(), b->get());
  EXPECT_EQ((*a)->id(), "lumo");
}

// Once a recogniser is held it is handed out again without a look at the
// disk: its files going away, or another (damaged) pair turning up first,
// changes nothing, while `available` answers what the disk holds now.
TEST(OcrRecognizer, AHeldRecogniserIsKeptWhateverTheDiskHoldsLater) {
  const std::filesystem::path models = quarn_testkit::paths::models_dir();
  ::setenv("QUARN_MODELS", models.c_str(), 1);
  if (!ocr::available()) {
    ::unsetenv("QUARN_MODELS");
    GTEST_SKIP() << "no models";
  }
  quarn_testkit::TempDir dir;
  for (const char* name : {"text-detection.onnx", "text-recognition.onnx"})
    std::filesystem::copy_file(models / name, dir / name);
  ::setenv("QUARN_MODELS", dir.path().c_str(), 1);
  const auto first = ocr::lumo_recognizer();
  ASSERT_TRUE(first) << first.error();
  std::filesystem::remove(dir / "text-detection.onnx");
  std::filesystem::remove(dir / "text-recognition.onnx");
  const auto gone = ocr::lumo_recognizer();
  dir.write("text-detection.onnx", std::string_view("not a model"));
  dir.write("text-recognition.onnx", std::string_view("not a model"));
  const bool damaged_found = ocr::available();
  const auto damaged = ocr::lumo_recognizer();
  ::unsetenv("QUARN_MODELS");
  ASSERT_TRUE(gone) << gone.error();
  EXPECT_EQ(gone->get(), first->get());
  EXPECT_TRUE(damaged_found);
  ASSERT_TRUE(damaged) << damaged.error();
  EXPECT_EQ(damaged->get(), first->get());
}

}  // namespace QUARN_TEST_FILE
