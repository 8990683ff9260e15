// What the office export reads of a page before a writer lays it out: the
// weight and slant of a paragraph come from its font's name.
#include <gtest/gtest.h>

#include <string>

#include "helpers.hpp"
#include "quarn_engine/export.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace exports = quarn_engine::exports;

TEST(OfficeExportPage, WeightAndSlantComeFromTheFontName) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Foo-Semibold");
  b.add_font("F2", "Foo-BlackItalic");
  b.add_font("F3", "Foo-Oblique");
  b.add_font("F4", "Foo-Regular");
  // Paragraphs of body text, two lines each: a short bold line would be
  // laid out as a heading.
  auto para = [](const char* font, int y, const char* words) {
    return std::string("BT /") + font + " 12 Tf 14 TL 72 " + std::to_string(y) + " Td (" + words +
           " run on along a line of body text that is long enough) Tj T* (and go on to a second line) Tj ET ";
  };
  b.add_page(para("F4", 720, "Regular words") + para("F1", 640, "Semibold words") +
                 para("F2", 560, "Black italic words") + para("F3", 480, "Oblique words") +
                 para("F4", 400, "Regular words"),
      612, 792);
  quarn_engine::session::Session s;
  auto id = s.open("fonts.pdf", std::nullopt, engine_test::shared(b.build()));
  ASSERT_TRUE(id.has_value());
  const exports::Exporter exporter(*s.get(*id));
  const auto out = exporter.office(exports::OfficeFormat::Markdown, exports::OfficeOptions{});
  const std::string md(out.bytes.begin(), out.bytes.end());
  EXPECT_NE(md.find("***Black italic words"), std::string::npos) << md;
  EXPECT_NE(md.find("**Semibold words"), std::string::npos) << md;
  EXPECT_EQ(md.find("***Semibold words"), std::string::npos) << md;
  EXPECT_NE(md.find("*Oblique words"), std::string::npos) << md;
  EXPECT_EQ(md.find("**Oblique words"), std::string::npos) << md;
  EXPECT_EQ(md.find("*Regular words"), std::string::npos) << md;
}

}  // namespace QUARN_TEST_FILE
