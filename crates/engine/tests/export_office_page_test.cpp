// What the office export reads of a page before a writer lays it out: the
// weight and slant of a paragraph come from its font's name.
#include <gtest/gtest.h>

#include <string>

#include "helpers.hpp"
#include "quarn_engine/export.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "../../export/tests/unzip.hpp"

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

TEST(OfficeExportPage, StickyNotesOfTheChosenPagesBecomeComments) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  auto note = [](const std::string& entries) {
    return "<< /Type /Annot /Subtype /Text /Rect [72 700 90 718] " + entries + " >>";
  };
  const auto first = b.add(note("/T (   ) /Contents (  First note  )"));
  const auto blank = b.add(note("/T (Ann) /Contents (   )"));
  const auto reply = b.add(note("/T (Bob) /Contents (Reply text) /IRT " + std::to_string(first) + " 0 R"));
  const auto skipped = b.add(note("/T (Cy) /Contents (On a page not chosen)"));
  const auto third = b.add(note("/T (\\351lodie martin) /Contents (Third)"));
  auto annots = [](std::initializer_list<std::uint32_t> refs) {
    std::string out = "/Annots [";
    for (auto r : refs) out += std::to_string(r) + " 0 R ";
    return out + "]";
  };
  const std::string text = "BT /F1 12 Tf 72 600 Td (Body text on the page) Tj ET";
  b.add_page(text, 612, 792, annots({first, blank, reply}));
  b.add_page(text, 612, 792, annots({skipped}));
  b.add_page(text, 612, 792, annots({third}));
  quarn_engine::session::Session s;
  auto id = s.open("notes.pdf", std::nullopt, engine_test::shared(b.build()));
  ASSERT_TRUE(id.has_value());
  const exports::Exporter exporter(*s.get(*id));
  exports::OfficeOptions options;
  options.pages = {2, 0};
  options.comments = true;
  const auto out = exporter.office(exports::OfficeFormat::Docx, options);
  std::string comments, document;
  for (const auto& entry : quarn_export::testing::unzip(out.bytes)) {
    if (entry.name == "word/comments.xml") comments = entry.data;
    if (entry.name == "word/document.xml") document = entry.data;
  }
  // Pages 0 and 2, each its own section.
  std::size_t sections = 0;
  for (std::size_t at = document.find("<w:sectPr>"); at != std::string::npos; at = document.find("<w:sectPr>", at + 1))
    ++sections;
  EXPECT_EQ(sections, 2u);
  EXPECT_NE(comments.find("w:author=\"QUARN\""), std::string::npos) << comments;
  EXPECT_NE(comments.find("w:initials=\"Q\"><w:p><w:r><w:t xml:space=\"preserve\">First note</w:t>"),
            std::string::npos)
      << comments;
  EXPECT_NE(comments.find("w:author=\"\u00e9lodie martin\""), std::string::npos) << comments;
  EXPECT_NE(comments.find("w:initials=\"\u00c9M\"><w:p><w:r><w:t xml:space=\"preserve\">Third</w:t>"),
            std::string::npos)
      << comments;
  for (const char* absent : {"Ann", "Reply text", "On a page not chosen"})
    EXPECT_EQ(comments.find(absent), std::string::npos) << absent;
  EXPECT_TRUE(out.truncated_pages.empty());
}

// Only a limit marks a page as cut: a picture that can't be read for any
// other reason (a colour space the decoder can't convert, damaged data) is
// left out with no mark, also where the failure is remembered from an
// earlier page.
TEST(OfficeExportPage, APictureThatCannotBeReadIsLeftOutWithoutAMark) {
  struct Case {
    const char* name;
    std::string dict;
    std::string data;
  } cases[] = {
      {"a colour space the decoder can't convert",
       "/ColorSpace [/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
       "/C1 [0 0.2 1 0] /N 1 >>]",
       std::string(4, '\x80')},
      {"damaged data", "/ColorSpace /DeviceGray /Filter /FlateDecode", "not a deflate stream at all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quarn_testkit::PdfBuilder b;
    const auto rgb = b.add_stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                                  "/BitsPerComponent 8",
                                  std::string(12, '\x7f'));
    const auto bad =
        b.add_stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 " + c.dict, c.data);
    b.add_resources_entry("/XObject << /Im1 " + std::to_string(rgb) + " 0 R /Im2 " + std::to_string(bad) +
                          " 0 R >>");
    const std::string both = "q 100 0 0 100 72 600 cm /Im1 Do Q q 100 0 0 100 300 600 cm /Im2 Do Q";
    b.add_page("q 100 0 0 100 72 600 cm /Im1 Do Q", 612, 792);
    b.add_page(both, 612, 792);
    b.add_page(both, 612, 792);
    quarn_engine::session::Session s;
    auto id = s.open("bad.pdf", std::nullopt, engine_test::shared(b.build()));
    ASSERT_TRUE(id.has_value());
    const exports::Exporter exporter(*s.get(*id));
    for (const auto format : {exports::OfficeFormat::Docx, exports::OfficeFormat::Odt, exports::OfficeFormat::Html})
      EXPECT_TRUE(exporter.office(format, exports::OfficeOptions{}).truncated_pages.empty())
          << static_cast<int>(format);
    // The picture that converts is kept on every page, the other on none.
    const auto docx = exporter.office(exports::OfficeFormat::Docx, exports::OfficeOptions{});
    std::size_t media = 0;
    for (const auto& entry : quarn_export::testing::unzip(docx.bytes))
      if (entry.name.starts_with("word/media/")) ++media;
    EXPECT_EQ(media, 3u);
  }
}

}  // namespace QUARN_TEST_FILE

namespace QUARN_TEST_FILE {

// A page whose text cannot be read (here a line-break mark asks for more
// than a reading's whole text budget) is exported without its text, and
// listed with the pages that were cut, never as a page that had none.
TEST(OfficeExportPage, APageWhoseTextIsTooLargeToReadIsReportedCut) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_page("BT /F1 12 Tf 72 600 Td (Kept words) Tj ET", 612, 792);
  b.add_page("/TQSoft <</N 16777217>> BDC EMC BT /F1 12 Tf 72 600 Td (Lost words) Tj ET", 612, 792);
  quarn_engine::session::Session s;
  auto id = s.open("big.pdf", std::nullopt, engine_test::shared(b.build()));
  ASSERT_TRUE(id.has_value());
  const exports::Exporter exporter(*s.get(*id));
  struct Case {
    bool text;
    std::vector<std::size_t> truncated;
  };
  // Without the text layer nothing of the page is lost.
  for (const Case& c : {Case{true, {1}}, Case{false, {}}}) {
    SCOPED_TRACE(c.text);
    exports::OfficeOptions options;
    options.text = c.text;
    const auto out = exporter.office(exports::OfficeFormat::Markdown, options);
    const std::string md(out.bytes.begin(), out.bytes.end());
    EXPECT_EQ(out.truncated_pages, c.truncated);
    EXPECT_EQ(md.find("Kept words") != std::string::npos, c.text) << md;
    EXPECT_EQ(md.find("Lost words"), std::string::npos) << md;
  }
}

}  // namespace QUARN_TEST_FILE
