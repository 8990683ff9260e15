#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "helpers.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/paths.hpp"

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

}  // namespace QUARN_TEST_FILE
