// The cleaning filter's worked numbers, and the cleanup of a generated
// scan: which pictures are cleaned, which are left and why, one undo step,
// and a result that lands only on the state it was made from.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_engine/camera_clean.hpp"
#include "quarn_engine/scan_clean.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_optimize/samples.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_engine;
using namespace engine_test;
using camera_clean::Look;
using scan_clean::ScanCleanSettings;
using Samples = std::vector<std::uint8_t>;

Samples filled(std::size_t n, std::uint8_t v) { return Samples(n, v); }

TEST(CameraClean, WorkedNumbers) {
  struct Case {
    const char* what;
    std::uint8_t value;
    ScanCleanSettings settings;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"even grey paper at level 50 turns white", 128, {true, false, 50}, 255},
      {"even grey paper at level 50 without edges", 128, {false, false, 50}, 255},
      {"black stays black at level 100", 0, {true, true, 100}, 0},
      {"black stays black at level 1", 0, {false, false, 1}, 0},
      {"white stays white", 255, {true, true, 100}, 255},
      {"every stage off changes nothing", 77, {false, false, 0}, 77},
  };
  for (const auto& c : cases) {
    for (std::size_t channels : {1u, 3u}) {
      auto in = filled(40 * 30 * channels, c.value);
      auto out = camera_clean::clean_samples(in, channels, 40, 30, c.settings);
      ASSERT_TRUE(out) << c.what;
      EXPECT_TRUE(std::all_of(out->begin(), out->end(), [&](auto v) { return v == c.expected; }))
          << c.what << " with " << channels << " channels: " << int(out->front());
    }
  }
}

TEST(CameraClean, RastersThatDoNotFitGiveNothing) {
  auto six = filled(6, 100);
  const ScanCleanSettings on{true, true, 50};
  EXPECT_FALSE(camera_clean::clean_samples(six, 2, 3, 1, on));
  EXPECT_FALSE(camera_clean::clean_samples(filled(12, 1), 4, 3, 1, on));
  EXPECT_FALSE(camera_clean::clean_samples(six, 1, 0, 6, on));
  EXPECT_FALSE(camera_clean::clean_samples(six, 1, 6, 0, on));
  EXPECT_FALSE(camera_clean::clean_samples(six, 1, 5, 1, on));
  // An overflowing product is a mismatch, not a small raster.
  EXPECT_FALSE(camera_clean::clean_samples(six, 3, 0x80000000u, 0x80000000u, on));
  EXPECT_FALSE(camera_clean::apply(six, 3, 1, Look::Colour, 50));
  EXPECT_FALSE(camera_clean::apply(six, 0, 2, Look::Original, 50));
}

// Paper with a soft stroke and a darker left border.
Samples page(std::uint32_t w, std::uint32_t h, std::size_t channels) {
  Samples s(std::size_t{w} * h * channels);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (std::size_t c = 0; c < channels; ++c) {
        std::uint8_t v = static_cast<std::uint8_t>(170 + (x * 3 + y) % 40);
        if (x < 4) v = static_cast<std::uint8_t>(v / 2);
        if (y > h / 3 && y < h / 3 + 3 && x > 10 && x < w - 10) v = 40;
        s[(std::size_t{y} * w + x) * channels + c] = v;
      }
  return s;
}

TEST(CameraClean, LevelsAboveAHundredActAsAHundred) {
  auto in = page(64, 48, 3);
  EXPECT_EQ(camera_clean::clean_samples(in, 3, 64, 48, {true, false, 255}),
            camera_clean::clean_samples(in, 3, 64, 48, {true, false, 100}));
  EXPECT_NE(camera_clean::clean_samples(in, 3, 64, 48, {true, false, 100}),
            camera_clean::clean_samples(in, 3, 64, 48, {true, false, 50}));
  // The black-and-white threshold caps at 0.85.
  EXPECT_EQ(camera_clean::apply(in, 64, 48, Look::BlackAndWhite, 255),
            camera_clean::apply(in, 64, 48, Look::BlackAndWhite, 100));
  EXPECT_EQ(camera_clean::apply(in, 64, 48, Look::Original, 90), in);
}

TEST(CameraClean, EdgeShadowsBrightenTheBorderOnlyWhenWideEnough) {
  auto in = page(40, 30, 1);
  auto out = camera_clean::clean_samples(in, 1, 40, 30, {true, false, 0});
  ASSERT_TRUE(out);
  // The halved border columns come back near the paper beside them.
  EXPECT_GT((*out)[5 * 40 + 1], in[5 * 40 + 1] + 60);
  // The middle is left alone.
  EXPECT_EQ((*out)[5 * 40 + 20], in[5 * 40 + 20]);
  // Four columns are too few for a band: the left edge stays as it was.
  Samples narrow(4 * 30, 200);
  for (std::size_t y = 0; y < 30; ++y) narrow[y * 4] = 100;
  auto kept = camera_clean::clean_samples(narrow, 1, 4, 30, {true, false, 0});
  ASSERT_TRUE(kept);
  for (std::size_t y = 0; y < 30; ++y) EXPECT_EQ((*kept)[y * 4], 100);
  // A border more than three times darker than the paper keeps its value.
  Samples deep(40 * 30, 240);
  for (std::size_t y = 0; y < 30; ++y) deep[y * 40] = deep[y * 40 + 1] = deep[y * 40 + 2] = 60;
  auto deep_out = camera_clean::clean_samples(deep, 1, 40, 30, {true, false, 0});
  ASSERT_TRUE(deep_out);
  EXPECT_EQ((*deep_out)[10 * 40], 60);
}

TEST(CameraClean, DespeckleClearsSpecksAndKeepsBlocks) {
  // Each case: ink pixels on a 9 × 9 white field, and those that survive.
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> ink;
    std::vector<std::pair<int, int>> kept;
  };
  const Case cases[] = {
      {"a lone speck", {{4, 4}}, {}},
      {"an isolated pair", {{4, 4}, {5, 4}}, {}},
      {"a run of three keeps its middle", {{3, 4}, {4, 4}, {5, 4}}, {{4, 4}}},
      {"a 2 x 2 block stays whole", {{4, 4}, {5, 4}, {4, 5}, {5, 5}}, {{4, 4}, {5, 4}, {4, 5}, {5, 5}}},
      {"a speck in the corner", {{0, 0}}, {}},
  };
  for (const auto& c : cases) {
    for (std::size_t channels : {1u, 3u}) {
      Samples s(81 * channels, 255);
      for (auto [x, y] : c.ink) std::fill_n(s.begin() + (y * 9 + x) * channels, channels, 0);
      camera_clean::despeckle(s, channels, 9, 9);
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
          const bool kept = std::find(c.kept.begin(), c.kept.end(), std::pair{x, y}) != c.kept.end();
          EXPECT_EQ(s[(y * 9 + x) * channels], kept ? 0 : 255) << c.what << " at " << x << "," << y;
        }
    }
  }
}

TEST(CameraClean, SamplesRoundHalfAwayFromZeroWithinTheRange) {
  const std::pair<float, std::uint8_t> cases[] = {
      {0.49999997f, 0},  {0.5f, 1},     {1.4999999f, 1},   {1.5f, 2},     {2.5f, 3},
      {127.49999f, 127}, {127.5f, 128}, {254.49998f, 254}, {254.5f, 255}, {255.49998f, 255},
      {1e30f, 255},      {-0.5f, 0},    {-0.0f, 0},        {-1e30f, 0},   {std::nanf(""), 0},
      {INFINITY, 255},   {-INFINITY, 0}};
  for (auto [v, expected] : cases) EXPECT_EQ(camera_clean::to_sample(v), expected) << v;
}

// Every stage treats each channel on its own, and despeckling weighs the
// channels to a total of 1: grey paper repeated in three channels cleans
// to the grey result repeated. A page with shadows on all four edges, an
// odd size and text reaching the tiles' borders.
TEST(CameraClean, ThreeEqualChannelsCleanAsGrey) {
  const std::uint32_t w = 203, h = 157;
  Samples grey(std::size_t{w} * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      int v = 200 + static_cast<int>((x * 7 + y * 3) % 11);
      if (x < 12) v -= static_cast<int>(12 - x) * 6;
      if (x > w - 9) v -= 50;
      if (y < 6) v -= static_cast<int>(6 - y) * 9;
      if (y > h - 5) v -= 30;
      if (y % 17 > 11 && x % 23 > 4 && x > 20 && x < w - 20) v = 35;
      if ((x * 5 + y * 11) % 97 == 0) v = 10;
      grey[std::size_t{y} * w + x] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    }
  Samples rgb(grey.size() * 3);
  for (std::size_t i = 0; i < grey.size(); ++i)
    std::fill_n(rgb.begin() + static_cast<std::ptrdiff_t>(3 * i), 3, grey[i]);
  for (const ScanCleanSettings& settings :
       {ScanCleanSettings{true, true, 50}, ScanCleanSettings{true, false, 0},
        ScanCleanSettings{false, true, 100}, ScanCleanSettings{false, false, 20}}) {
    auto g = camera_clean::clean_samples(grey, 1, w, h, settings);
    auto c = camera_clean::clean_samples(rgb, 3, w, h, settings);
    ASSERT_TRUE(g && c);
    EXPECT_NE(*g, grey);
    Samples repeated(g->size() * 3);
    for (std::size_t i = 0; i < g->size(); ++i)
      std::fill_n(repeated.begin() + static_cast<std::ptrdiff_t>(3 * i), 3, (*g)[i]);
    EXPECT_EQ(*c, repeated) << settings.edge_shadows << settings.despeckle << int(settings.level);
  }
}

TEST(CameraClean, Looks) {
  const Samples red{255, 0, 0, 255, 255, 255};
  auto grey = camera_clean::apply(red, 2, 1, Look::Greyscale, 0);
  ASSERT_TRUE(grey);
  EXPECT_EQ(*grey, (Samples{76, 255}));
  auto colour = camera_clean::apply(red, 2, 1, Look::Colour, 0);
  EXPECT_EQ(colour, red);
  // Black and white: a stroke of grey 115 on paper, after the level-50
  // clean, is white at level 0 and black at level 100.
  auto in = page(64, 48, 3);
  auto bw0 = camera_clean::apply(in, 64, 48, Look::BlackAndWhite, 0);
  auto bw100 = camera_clean::apply(in, 64, 48, Look::BlackAndWhite, 100);
  ASSERT_TRUE(bw0 && bw100);
  EXPECT_EQ(bw0->size(), 64u * 48u);
  EXPECT_TRUE(std::all_of(bw0->begin(), bw0->end(), [](auto v) { return v == 0 || v == 255; }));
  EXPECT_GE(std::count(bw100->begin(), bw100->end(), 0), std::count(bw0->begin(), bw0->end(), 0));
  for (auto [name, look] : {std::pair{"original", Look::Original}, {"colour", Look::Colour},
                            {"greyscale", Look::Greyscale}, {"bw", Look::BlackAndWhite}}) {
    EXPECT_EQ(camera_clean::look_from_name(name), look);
    EXPECT_EQ(camera_clean::look_name(look), name);
  }
  EXPECT_FALSE(camera_clean::look_from_name("Colour"));
}

// ---- The cleanup job ----

constexpr std::uint32_t kSide = 32;

// Grey paper with a dark block.
std::string grey_scan() {
  std::string s(kSide * kSide, static_cast<char>(180));
  for (std::uint32_t y = 12; y < 20; ++y)
    for (std::uint32_t x = 12; x < 20; ++x) s[y * kSide + x] = 20;
  return s;
}

// Three 100 × 100 pages: 1 and 3 draw the same scan over the whole page,
// 2 a small picture only; 3 also draws a CMYK and a CCITT picture.
SharedBytes scan_document() {
  quarn_testkit::PdfBuilder b;
  const std::string head = "/Type /XObject /Subtype /Image /BitsPerComponent 8 ";
  auto scan = b.add_flate_stream(head + "/Width 32 /Height 32 /ColorSpace /DeviceGray", grey_scan());
  auto small = b.add_flate_stream(head + "/Width 8 /Height 8 /ColorSpace /DeviceGray", std::string(64, 'x'));
  auto cmyk = b.add_flate_stream(head + "/Width 4 /Height 4 /ColorSpace /DeviceCMYK", std::string(64, 'x'));
  auto fax = b.add_stream(
      "/Type /XObject /Subtype /Image /BitsPerComponent 1 /Width 8 /Height 8 /ColorSpace /DeviceGray "
      "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 8 /Rows 8 >>",
      std::string(16, '\0'));
  b.add_resources_entry(fmt::format("/XObject << /Scan {} 0 R /Small {} 0 R /Cmyk {} 0 R /Fax {} 0 R >>", scan, small,
                                    cmyk, fax));
  b.add_page("q 100 0 0 100 0 0 cm /Scan Do Q", 100, 100);
  b.add_page("q 40 0 0 40 0 0 cm /Small Do Q", 100, 100);
  b.add_page(
      "q 100 0 0 100 0 0 cm /Scan Do Q q 40 0 0 40 0 0 cm /Cmyk Do Q q 40 0 0 40 60 60 cm /Fax Do Q "
      "q 40 0 0 40 60 0 cm BI /W 2 /H 2 /BPC 8 /CS /G ID \x10\x20\x30\x40 EI Q",
      100, 100);
  return shared(b.build());
}

struct Opened {
  session::Session s;
  doc_state::DocId id;
};

std::unique_ptr<Opened> open_scan() {
  auto o = std::make_unique<Opened>();
  o->id = o->s.open("scan.pdf", std::nullopt, scan_document()).value();
  return o;
}

// The samples of image object 1 as the document now holds them.
Samples scan_samples(const session::Session& s, doc_state::DocId id) {
  const auto& doc = document::TestHook::editor(*s.get(id))->doc;
  auto object = doc.get(1, 0);
  auto budget = quarn_cos::budget::ImageBudget::new_(doc);
  auto decoded = quarn_optimize::samples::decode_samples(doc, *object->as_stream(), budget);
  auto* samples = std::get_if<quarn_optimize::samples::Samples>(&decoded);
  return samples ? samples->data : Samples{};
}

const char* kCmykReason =
    "its colour space is not grey or RGB (CMYK, indexed and special colours are not supported yet)";
const char* kFaxReason = "it is compressed in a format QUARN cannot read back yet (JPEG 2000, JBIG2 or CCITT fax)";

TEST(ScanClean, CleansTheScanOnceAsOneUndoStep) {
  auto o = open_scan();
  auto before = o->s.get(o->id)->current_bytes();
  auto report = scan_clean::enhance_scanned_pages(o->s, o->id, {}, ScanCleanSettings{});
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->pages_cleaned, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(report->images, 1u);
  EXPECT_EQ(report->not_scanned, (std::vector<std::size_t>{1}));
  // Equal first pages keep the order the pictures were met in. The inline
  // picture is not one of the page's listed pictures: it is not reported.
  ASSERT_EQ(report->skipped.size(), 2u);
  EXPECT_EQ(report->skipped[0], (scan_clean::SkippedImage{{2}, "Cmyk", kCmykReason}));
  EXPECT_EQ(report->skipped[1], (scan_clean::SkippedImage{{2}, "Fax", kFaxReason}));

  EXPECT_EQ(o->s.get(o->id)->undo_steps(), 1u);
  EXPECT_EQ(o->s.get(o->id)->undo_label(), "Enhance scanned file");
  auto cleaned = scan_samples(o->s, o->id);
  ASSERT_EQ(cleaned.size(), kSide * kSide);
  EXPECT_EQ(cleaned[0], 255);            // the paper is white
  EXPECT_LT(cleaned[16 * kSide + 16], 40);  // the ink stays dark

  // Public tools read the same picture: size, colour and depth kept.
  if (installed("qpdf") && installed("pdfimages")) {
    quarn_testkit::TempDir tmp;
    auto path = tmp.write("cleaned.pdf", *o->s.get(o->id)->current_bytes());
    EXPECT_EQ(shell_output("qpdf --check '" + path.string() + "' >/dev/null 2>&1; echo $?"), "0\n");
    auto list = shell_output("pdfimages -list '" + path.string() + "' | awk 'NR>2 && $4==32 {print $1, $4, $5, $6, $7, $8}'");
    EXPECT_EQ(list, "1 32 32 gray 1 8\n3 32 32 gray 1 8\n");
  }

  ASSERT_TRUE(o->s.undo(o->id));
  EXPECT_EQ(*o->s.get(o->id)->current_bytes(), *before);
}

TEST(ScanClean, NothingToChangeAddsNoUndoStep) {
  auto o = open_scan();
  auto report = scan_clean::enhance_scanned_pages(o->s, o->id, {2, 0, 0}, {false, false, 0});
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_TRUE(report->pages_cleaned.empty());
  EXPECT_EQ(report->images, 0u);
  ASSERT_FALSE(report->skipped.empty());
  EXPECT_EQ(report->skipped[0], (scan_clean::SkippedImage{{0, 2}, "Scan",
                                                          "it is already clean: nothing changes at these settings"}));
  EXPECT_EQ(o->s.get(o->id)->undo_steps(), 0u);
}

TEST(ScanClean, AResultLandsOnlyOnTheStateItWasMadeFrom) {
  const std::string changed =
      "the document changed while its scans were being cleaned up; nothing was changed, try again";
  // What happens before the job is made, and between making it and applying
  // its result. An edit undone again brings back the very bytes the job
  // read, an undo or a redo alone a state with the same pictures: each
  // still moves the document on.
  using Step = void (*)(Opened&);
  const Step edit = [](Opened& o) { ASSERT_TRUE(o.s.apply(o.id, set_info("Title", "Moved"))); };
  const Step undo = [](Opened& o) { ASSERT_TRUE(o.s.undo(o.id)); };
  const Step redo = [](Opened& o) { ASSERT_TRUE(o.s.redo(o.id)); };
  struct Case {
    const char* what;
    std::vector<Step> before, between;
  };
  const Case cases[] = {
      {"an edit", {}, {edit}},
      {"an edit undone", {}, {edit, undo}},
      {"an undo", {edit}, {undo}},
      {"a redo", {edit, undo}, {redo}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto o = open_scan();
    for (auto step : c.before) step(*o);
    auto job = scan_clean::scan_clean_job(o->s, o->id, {}, ScanCleanSettings{});
    ASSERT_TRUE(job);
    auto cleaned = std::move(*job).work([](std::size_t, std::size_t) { return true; });
    ASSERT_TRUE(cleaned);
    ASSERT_EQ(cleaned->report.images, 1u);
    for (auto step : c.between) step(*o);
    auto bytes = o->s.get(o->id)->current_bytes();
    auto steps = o->s.get(o->id)->undo_steps();
    auto applied = scan_clean::apply_scan_clean(o->s, o->id, std::move(*cleaned));
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().message(), changed);
    EXPECT_EQ(*o->s.get(o->id)->current_bytes(), *bytes);
    EXPECT_EQ(o->s.get(o->id)->undo_steps(), steps);
  }
}

// The worker reads its own copy while the session goes on reading the
// document (run under ThreadSanitizer to check the shared source).
TEST(ScanClean, TheWorkRunsBesideTheSessionsReads) {
  auto o = open_scan();
  auto job = scan_clean::scan_clean_job(o->s, o->id, {}, ScanCleanSettings{});
  ASSERT_TRUE(job);
  std::expected<scan_clean::ScanCleaned, error::EditError> cleaned = std::unexpected(error::EditError::cancelled());
  std::thread worker([&] { cleaned = std::move(*job).work([](std::size_t, std::size_t) { return true; }); });
  for (int i = 0; i < 20; ++i) EXPECT_EQ(scan_samples(o->s, o->id).size(), kSide * kSide);
  worker.join();
  ASSERT_TRUE(cleaned);
  auto report = scan_clean::apply_scan_clean(o->s, o->id, std::move(*cleaned));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->images, 1u);
}

// Which pages are scans and which of their pictures are cleaned: coverage
// adds up to half the page; on a scan, pictures under a tenth of the page
// are left alone unreported; a picture one pixel wide never counts; a scan
// drawn inside a form makes a scan of every page the form is drawn on, once
// its picture has a quarter of a pixel per square point it covers.
TEST(ScanClean, PagesAndPicturesChosenByCoverage) {
  quarn_testkit::PdfBuilder b;
  const std::string head = "/Type /XObject /Subtype /Image /BitsPerComponent 8 /ColorSpace /DeviceGray ";
  std::string xobjects;
  for (const char* name : {"A", "B", "C", "D", "E", "F", "G"})
    xobjects += fmt::format("/{} {} 0 R ", name, b.add_flate_stream(head + "/Width 8 /Height 8", std::string(64, 'x')));
  xobjects += fmt::format("/H {} 0 R ", b.add_flate_stream(head + "/Width 1 /Height 8", std::string(8, 'x')));
  // A 100 × 100 page asks 2500 pixels of a picture that covers it: 50 × 50
  // gives them, 49 × 50 does not.
  for (auto [name, width] : {std::pair{"Fm", 50}, std::pair{"Thin", 49}}) {
    auto image = b.add_flate_stream(head + fmt::format("/Width {} /Height 50", width),
                                    std::string(static_cast<std::size_t>(width) * 50, 'x'));
    auto form = b.add_flate_stream(
        fmt::format("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im {} 0 R >> >>", image),
        "q 1 0 0 1 0 0 cm /Im Do Q");
    xobjects += fmt::format("/{} {} 0 R ", name, form);
  }
  b.add_resources_entry("/XObject << " + xobjects + " >>");
  b.add_page("q 49 0 0 100 0 0 cm /A Do Q", 100, 100);
  b.add_page("q 50 0 0 100 0 0 cm /B Do Q", 100, 100);
  b.add_page("q 30 0 0 100 0 0 cm /C Do Q q 30 0 0 100 50 0 cm /D Do Q", 100, 100);
  b.add_page("q 100 0 0 100 0 0 cm /E Do Q q 30 0 0 30 0 0 cm /F Do Q q 10 0 0 100 90 0 cm /G Do Q", 100, 100);
  b.add_page("q 100 0 0 100 0 0 cm /H Do Q", 100, 100);
  b.add_page("q 100 0 0 100 0 0 cm /Fm Do Q", 100, 100);
  b.add_page("q 100 0 0 100 0 0 cm /Thin Do Q", 100, 100);
  b.add_page("q 100 0 0 100 0 0 cm /Fm Do Q", 100, 100);
  session::Session s;
  auto id = s.open("pages.pdf", std::nullopt, shared(b.build())).value();
  auto job = scan_clean::scan_clean_job(s, id, {4, 3, 2, 1, 0, 2, 7, 6, 5}, ScanCleanSettings{});
  ASSERT_TRUE(job) << job.error().message();
  std::vector<std::pair<std::string, std::vector<std::size_t>>> targets;
  for (const auto& t : job->targets) targets.emplace_back(t.name, t.pages);
  using T = std::pair<std::string, std::vector<std::size_t>>;
  EXPECT_EQ(targets, (std::vector<T>{{"B", {1}}, {"C", {2}}, {"D", {2}}, {"E", {3}}, {"G", {3}}}));
  EXPECT_EQ(job->report.not_scanned, (std::vector<std::size_t>{0, 4, 6}));
  EXPECT_EQ(job->report.skipped,
            (std::vector<scan_clean::SkippedImage>{
                {{5, 7}, "Fm", "it is drawn inside grouped artwork (a form XObject), which can't be cleaned up yet"}}));
}

TEST(ScanClean, SettingsFromALevel) {
  EXPECT_EQ(ScanCleanSettings::at(0), (ScanCleanSettings{false, false, 0}));
  EXPECT_EQ(ScanCleanSettings::at(59), (ScanCleanSettings{true, false, 59}));
  EXPECT_EQ(ScanCleanSettings::at(60), (ScanCleanSettings{true, true, 60}));
  EXPECT_EQ(ScanCleanSettings::at(200), (ScanCleanSettings{true, true, 100}));
  EXPECT_EQ(ScanCleanSettings{}, (ScanCleanSettings{true, false, 50}));
}

TEST(ScanClean, RunsThatStopBeforeTheWork) {
  auto o = open_scan();
  auto far = scan_clean::scan_clean_job(o->s, o->id, {0, 3}, ScanCleanSettings{});
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error().message(), "there is no page 4: the document has 3");
  auto none = scan_clean::scan_clean_job(o->s, doc_state::DocId{9999}, {}, ScanCleanSettings{});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "no such document");
  auto job = scan_clean::scan_clean_job(o->s, o->id, {}, ScanCleanSettings{});
  ASSERT_TRUE(job);
  auto stopped = std::move(*job).work([](std::size_t, std::size_t) { return false; });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message(), "cancelled");
  EXPECT_EQ(o->s.get(o->id)->undo_steps(), 0u);
}

// The runner's half refuses an object that is no longer a picture.
TEST(ScanClean, WriteBackRefusesWhatIsNoLongerAnImage) {
  auto o = open_scan();
  auto job = scan_clean::scan_clean_job(o->s, o->id, {}, ScanCleanSettings{});
  ASSERT_TRUE(job);
  auto cleaned = std::move(*job).work([](std::size_t, std::size_t) { return true; });
  ASSERT_TRUE(cleaned);
  auto doc = document::TestHook::editor(*o->s.get(o->id))->doc.clone();
  auto replacements = cleaned->replacements;
  replacements[0].image = {9999, 0};
  auto r = scan_clean::write_back(doc, replacements);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "object 9999 is no longer an image; the scan was not changed");
  EXPECT_TRUE(scan_clean::write_back(doc, {}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
