// The office export reads its pages on several workers and lays them out
// one after another: whatever the workers, the pages come out in page order
// and the file is the one a single worker makes.
#include <gtest/gtest.h>
#include <sched.h>

#include <string>
#include <vector>

#include "helpers.hpp"
#include "quarn_engine/export.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace exports = quarn_engine::exports;

namespace {

// The calling thread, and the threads it starts, held to one processor
// while the object lives.
class OneProcessor {
 public:
  OneProcessor() {
    held_ = sched_getaffinity(0, sizeof before_, &before_) == 0;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &one);
        break;
      }
    if (held_) held_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OneProcessor() {
    if (held_) sched_setaffinity(0, sizeof before_, &before_);
  }
  bool held() const { return held_; }

 private:
  cpu_set_t before_{};
  bool held_ = false;
};

std::string text_of(const exports::OfficeExport& out) { return std::string(out.bytes.begin(), out.bytes.end()); }

}  // namespace

TEST(OfficeExportOrder, PagesComeOutInPageOrderWhateverTheWorkers) {
  // Many more pages than are read ahead of the one laid out, so the
  // readers wait for the layout and it for them, all on one font store.
  constexpr int kPages = 70;
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  // Pages 5, 6 and 40 carry content large enough to be read alone (160 KB
  // of empty saves), so the workers wait for them and they for the others.
  std::string large;
  for (int i = 0; i < 40000; ++i) large += "q Q ";
  for (int i = 1; i <= kPages; ++i) {
    const bool alone = i == 5 || i == 6 || i == 40;
    b.add_page((alone ? large : std::string()) + "BT /F1 12 Tf 72 700 Td (Page " + std::to_string(i) +
                   " of seventy) Tj ET",
               612, 792);
  }
  quarn_engine::session::Session s;
  auto id = s.open("seventy.pdf", std::nullopt, engine_test::shared(b.build()));
  ASSERT_TRUE(id.has_value());
  const exports::Exporter exporter(*s.get(*id));
  auto marker = [](int page) { return "Page " + std::to_string(page) + " of seventy"; };

  struct Case {
    exports::OfficeFormat format;
    std::vector<std::size_t> pages;  // 0-based; empty: all
    std::vector<int> expected;       // 1-based, in the order written
  } cases[] = {
      {exports::OfficeFormat::Html, {}, {}},
      {exports::OfficeFormat::Markdown, {66, 1, 65}, {2, 66, 67}},
      {exports::OfficeFormat::Docx, {}, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.format.name());
    if (c.pages.empty())
      for (int i = 1; i <= kPages; ++i) c.expected.push_back(i);
    exports::OfficeOptions options;
    options.pages = c.pages;
    const auto many = exporter.office(c.format, options);
    ASSERT_FALSE(many.bytes.empty());
    if (c.format != exports::OfficeFormat::Docx) {
      const std::string text = text_of(many);
      std::size_t at = 0;
      for (int page : c.expected) {
        const auto found = text.find(marker(page), at);
        ASSERT_NE(found, std::string::npos) << "page " << page << " missing or out of order";
        at = found;
      }
      if (!c.pages.empty()) EXPECT_EQ(text.find(marker(3)), std::string::npos);
    }
    OneProcessor one;
    if (!one.held()) GTEST_SKIP() << "the processors cannot be narrowed here";
    const auto alone = exporter.office(c.format, options);
    EXPECT_TRUE(alone.bytes == many.bytes);
    EXPECT_EQ(alone.truncated_pages, many.truncated_pages);
  }
}

}  // namespace QUARN_TEST_FILE
