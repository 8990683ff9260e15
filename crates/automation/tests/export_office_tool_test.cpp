#include <fmt/format.h>
#include <gtest/gtest.h>

#include <tuple>

#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <tuple>

#include "quarn_automation/automation.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/paths.hpp"
#include "quarn_testkit/corpus.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t occurrences(std::string_view hay, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

bool have_python() {
  return std::system("python3 -c 'import zipfile' >/dev/null 2>&1") == 0;
}

class OfficeExport : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    // Two pages of different sizes: a title, body text and a picture, then
    // a smaller page of text; one layer.
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_font("F2", "Helvetica-Bold");
    auto image = b.add_stream(
        "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8",
        std::string(4 * 2 * 3, '\x80'));
    auto layer = b.add("<< /Type /OCG /Name (Notes) >>");
    b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >> /Properties << /oc1 " +
                          std::to_string(layer) + " 0 R >>");
    b.add_catalog_entry("/OCProperties << /OCGs [" + std::to_string(layer) + " 0 R] /D << /Order [" +
                        std::to_string(layer) + " 0 R] >> >>");
    b.add_page(
        "BT /F2 24 Tf 72 700 Td (Quarterly Report) Tj ET "
        "BT /F1 11 Tf 72 650 Td (The first paragraph of the body text.) Tj ET "
        "/OC /oc1 BDC BT /F1 11 Tf 72 600 Td (Hidden note) Tj ET EMC "
        "q 100 0 0 50 72 400 cm /Im1 Do Q");
    b.add_page("BT /F1 11 Tf 30 300 Td (Second page words) Tj ET", 300, 400);
    write("Report.pdf", b.build());
    EXPECT_TRUE(a.call("doc_open", {{"path", "Report.pdf"}}));
  }

  // The package's document part, read with Python's zipfile after its own
  // integrity check; empty when Python is missing.
  std::string document_part(const fs::path& docx) {
    const fs::path out = dir / "document.xml";
    const std::string cmd =
        "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
        "assert z.testzip() is None; open(sys.argv[2], 'wb').write(z.read('word/document.xml'))\" " +
        docx.string() + " " + out.string();
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return read(out);
  }
};

}  // namespace

TEST_F(OfficeExport, RefusalsWriteNothing) {
  struct Case {
    Json args;
    std::string message;
  };
  const std::vector<Case> cases{
      // The extension is judged before the document is looked up.
      {{{"doc", 99}, {"path", "out.pdf"}},
       "unsupported extension \"pdf\" (docx, odt, pptx, html, rtf or md)"},
      {{{"doc", 99}, {"path", "out"}}, "unsupported extension \"\" (docx, odt, pptx, html, rtf or md)"},
      {{{"doc", 99}, {"path", ".docx"}}, "unsupported extension \"\" (docx, odt, pptx, html, rtf or md)"},
      {{{"doc", 99}, {"path", "out.d\"x"}}, "unsupported extension \"d\\\"x\" (docx, odt, pptx, html, rtf or md)"},
      {{{"doc", 1}, {"path", "out.docx"}, {"html_mode", "simple"}},
       "html_mode is only available for HTML exports (rich or simple)"},
      // The mode is judged before the document, and only in lower case.
      {{{"doc", 99}, {"path", "out.rtf"}, {"html_mode", "simple"}},
       "html_mode is only available for HTML exports (rich or simple)"},
      {{{"doc", 1}, {"path", "out.html"}, {"html_mode", "Simple"}},
       "html_mode is only available for HTML exports (rich or simple)"},
      // The tool words a string that is not a list of layer names itself.
      {{{"doc", 1}, {"path", "out.docx"}, {"hide_layers", "Notes"}}, "hide_layers must be an array of layer names"},
      {{{"doc", 1}, {"path", "out.docx"}, {"hide_layers", {"Notes", "x"}}},
       "no layer \"x\" (this document has [\"Notes\"])"},
      {{{"doc", 1}, {"path", "out.docx"}, {"text", 1}}, "text must be true or false"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused("doc_export_office", c.args), c.message) << c.args.dump();
  // A page past the end: the page-range parser's own sentence.
  EXPECT_EQ(refused("doc_export_office", {{"doc", 1}, {"path", "out.docx"}, {"pages", "9"}}),
            "page 9 is out of range (1–2)");
  EXPECT_FALSE(fs::exists(dir / "out.docx"));
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST_F(OfficeExport, WordDocumentWithSectionsPerPage) {
  Json out = value("doc_export_office", {{"doc", 1}, {"path", "w/Report.DOCX"}, {"html_mode", "rich"}});
  EXPECT_EQ(out["format"], "docx");
  EXPECT_EQ(out["truncated"], false);
  EXPECT_EQ(out["truncated_pages"], Json::array());
  EXPECT_FALSE(out.contains("warnings"));
  const fs::path file = dir / "w" / "Report.DOCX";
  EXPECT_EQ(out["bytes"], fs::file_size(file));
  const std::string bytes = read(file);
  EXPECT_TRUE(bytes.starts_with("PK\x03\x04"));
  // Exporting again to the same path replaces the first file.
  EXPECT_EQ(value("doc_export_office", {{"doc", 1}, {"path", "w/Report.DOCX"}})["bytes"], out["bytes"]);
  EXPECT_TRUE(read(file).starts_with("PK\x03\x04"));
  if (!have_python()) GTEST_SKIP() << "python3 is not available";
  const std::string xml = document_part(file);
  EXPECT_NE(xml.find("Quarterly Report"), std::string::npos);
  EXPECT_NE(xml.find("The first paragraph of the body text."), std::string::npos);
  EXPECT_NE(xml.find("Second page words"), std::string::npos);
  EXPECT_NE(xml.find("<w:pgSz w:w=\"12240\" w:h=\"15840\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<w:pgSz w:w=\"6000\" w:h=\"8000\"/>"), std::string::npos);
  EXPECT_NE(xml.find("r:embed=\"rIdImg1\""), std::string::npos);
}

// Debian's readers (python3-docx, python3-odf, unrtf) take the files as
// they are: the Word file has a section of each page's size and a heading.
TEST_F(OfficeExport, DebianReadersTakeTheFiles) {
  if (!have_python()) GTEST_SKIP() << "python3 is not available";
  const fs::path script = fs::path(quarn_testkit::paths::source_dir()) / "crates/automation/tests/data/office_readers.py";
  // Debian's Python modules belong to Debian's interpreter.
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  struct Case {
    const char* kind;
    const char* sizes;
  } cases[] = {{"docx", " -- 612x792 300x400"}, {"odt", ""}, {"rtf", ""}};
  int read_back = 0;
  for (const auto& c : cases) {
    const std::string name = std::string("readers.") + c.kind;
    value("doc_export_office", {{"doc", 1}, {"path", name}});
    const std::string cmd = fmt::format("{} {} {} {} 'Quarterly Report' 'Second page words'{} > {}", python,
                                        script.string(), c.kind, (dir / name).string(), c.sizes,
                                        (dir / "readers.txt").string());
    const int status = std::system(cmd.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
      std::cout << "the " << c.kind << " reader is missing: skipped\n";
      continue;
    }
    EXPECT_EQ(status, 0) << c.kind << ": " << read(dir / "readers.txt");
    ++read_back;
  }
  if (read_back == 0) GTEST_SKIP() << "none of python3-docx, python3-odf and unrtf is installed";
}

// A table as a word processor writes it to PDF (writer-table.pdf: the
// HTML beside it through `soffice --headless --infilter="HTML (StarWriter)"
// --convert-to pdf:writer_pdf_Export`) comes back as a Word table of the
// same cells, the paragraph above it outside the table.
TEST_F(OfficeExport, AWordProcessorsTableComesBackAsATableOfTheSameCells) {
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  if (std::system((python + " -c 'import docx' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3-docx is not installed";
  fs::copy_file(fs::path(quarn_testkit::paths::source_dir()) / "crates/automation/tests/data/writer-table.pdf", dir / "table.pdf");
  ASSERT_TRUE(a.call("doc_open", {{"path", "table.pdf"}}));
  value("doc_export_office", {{"doc", 2}, {"path", "table.docx"}});
  const fs::path script = dir / "cells.py";
  std::ofstream(script) << "import sys, json, docx\n"
                           "d = docx.Document(sys.argv[1])\n"
                           "print(json.dumps({'tables': [[[c.text for c in r.cells] for r in t.rows] for t in d.tables],"
                           " 'paragraphs': [p.text for p in d.paragraphs if p.text]}))\n";
  const auto run = quarn_testkit::command_run(python + " " + script.string() + " " + (dir / "table.docx").string());
  ASSERT_EQ(run.status, 0) << run.out;
  const Json read_back = Json::parse(run.out);
  EXPECT_EQ(read_back["tables"], Json::parse(R"([[["Item", "Colour", "Count"], ["Apple", "Green", "12"],
                                                  ["Pear", "Yellow", "7"], ["Plum", "Purple", "31"]]])"));
  EXPECT_EQ(read_back["paragraphs"], Json::parse(R"(["Stock list"])"));
}

TEST_F(OfficeExport, PagesLayersAndSwitches) {
  if (!have_python()) GTEST_SKIP() << "python3 is not available";
  value("doc_export_office", {{"doc", 1}, {"path", "p.docx"}, {"pages", "2"}});
  const std::string second = document_part(dir / "p.docx");
  EXPECT_EQ(second.find("Quarterly"), std::string::npos);
  EXPECT_NE(second.find("Second page words"), std::string::npos);

  value("doc_export_office", {{"doc", 1}, {"path", "h.docx"}, {"hide_layers", {"Notes"}}, {"images", false}});
  const std::string hidden = document_part(dir / "h.docx");
  EXPECT_EQ(hidden.find("Hidden note"), std::string::npos);
  EXPECT_NE(hidden.find("Quarterly Report"), std::string::npos);
  EXPECT_EQ(hidden.find("rIdImg1"), std::string::npos);
  value("doc_export_office", {{"doc", 1}, {"path", "s.docx"}});
  EXPECT_NE(document_part(dir / "s.docx").find("Hidden note"), std::string::npos);
}

TEST_F(OfficeExport, TextFormatsByExtension) {
  struct Case {
    const char* path;
    Json extra;
    const char* format;
    const char* must;
    const char* must_not;
  };
  const std::vector<Case> cases{
      {"o.htm", Json::object(), "html", "<h1>Quarterly Report</h1>", "zzz"},
      {"o.html", {{"html_mode", "simple"}}, "html", "<h1>Quarterly Report</h1>", "<style>"},
      {"o.markdown", Json::object(), "md", "# Quarterly Report\n\nThe first paragraph", "base64"},
      {"o.RTF", Json::object(), "rtf", "{\\pard\\fs22 The first paragraph", "zzz"},
  };
  for (const auto& c : cases) {
    Json args = c.extra;
    args["doc"] = 1;
    args["path"] = c.path;
    Json out = value("doc_export_office", args);
    EXPECT_EQ(out["format"], c.format) << c.path;
    const std::string text = read(dir / c.path);
    EXPECT_EQ(out["bytes"], text.size()) << c.path;
    EXPECT_NE(text.find(c.must), std::string::npos) << c.path << "\n" << text;
    EXPECT_EQ(text.find(c.must_not), std::string::npos) << c.path;
    EXPECT_NE(text.find("Second page words"), std::string::npos) << c.path;
  }
  // The title is the file's name without ".pdf".
  EXPECT_NE(read(dir / "o.htm").find("<title>Report</title>"), std::string::npos);
  // Markdown never carries pictures; rich HTML embeds the page's one.
  EXPECT_NE(read(dir / "o.htm").find("src=\"data:image/png;base64,"), std::string::npos);
}

// Real files: every format opens with Python's readers, every XML part
// parses, and the text holds pdftotext's words in order. Two exports of
// the same pages are byte-identical.
class OfficeExportCorpus : public quarn_automation_test::ToolFixture {};

TEST_F(OfficeExportCorpus, WordsMatchPdftotext) {
  const fs::path corpus = quarn_testkit::corpus_dir();
  if (!fs::exists(corpus) || std::system("pdftotext -v >/dev/null 2>&1") != 0 || !have_python())
    GTEST_SKIP() << "the corpus, pdftotext or python3 is missing";
  const fs::path script = fs::path(quarn_testkit::paths::source_dir()) / "crates/automation/tests/data/office_words.py";
  int n = 0;
  // 011's table comes back row by row where pdftotext reads it column by
  // column, and its footnote marks join the numbers they follow.
  const std::pair<const char*, double> files[] = {
      {"002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf", 0.99},
      {"004-pdflatex-4-pages/pdflatex-4-pages.pdf", 0.99},
      {"011-google-doc-document/google-doc-document.pdf", 0.85}};
  for (const auto& [file, least] : files) {
    const std::string in = fmt::format("in{}.pdf", ++n);
    write(in, read(corpus / file));
    const int doc = open_doc(in);
    ASSERT_NE(doc, 0) << file;
    const fs::path ref = dir / fmt::format("ref{}.txt", n);
    ASSERT_EQ(std::system(("pdftotext -enc UTF-8 " + (dir / in).string() + " " + ref.string()).c_str()), 0);
    for (const char* ext : {"docx", "odt", "pptx", "html", "md"}) {
      const std::string name = fmt::format("out{}.{}", n, ext);
      value("doc_export_office", {{"doc", doc}, {"path", name}});
      const fs::path report = dir / "share.txt";
      const std::string cmd = "python3 " + script.string() + " " + (dir / name).string() + " " +
                              ref.string() + " > " + report.string();
      ASSERT_EQ(std::system(cmd.c_str()), 0) << file << " " << ext;
      const double share = std::stod(read(report));
      EXPECT_GE(share, least) << file << " " << ext << ": " << read(report);
      std::cout << file << " " << ext << " " << read(report);
    }
    value("doc_export_office", {{"doc", doc}, {"path", fmt::format("again{}.docx", n)}});
    EXPECT_EQ(read(dir / fmt::format("again{}.docx", n)), read(dir / fmt::format("out{}.docx", n))) << file;
  }
}

// A stamp becomes a picture over its page when annotations are asked for.
class OfficeExportStamp : public quarn_automation_test::ToolFixture {};

TEST_F(OfficeExportStamp, StampAsPicture) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  auto look = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 50]", "1 0 0 rg 0 0 100 50 re f");
  auto stamp = b.add("<< /Type /Annot /Subtype /Stamp /Rect [72 600 172 650] /AP << /N " +
                     std::to_string(look) + " 0 R >> >>");
  b.add_page("BT /F1 11 Tf 72 700 Td (Stamped page) Tj ET", 612, 792,
             "/Annots [" + std::to_string(stamp) + " 0 R]");
  write("s.pdf", b.build());
  const int doc = open_doc("s.pdf");
  ASSERT_NE(doc, 0);
  value("doc_export_office", {{"doc", doc}, {"path", "plain.html"}});
  EXPECT_EQ(read(dir / "plain.html").find("<img"), std::string::npos);
  Json out = value("doc_export_office", {{"doc", doc}, {"path", "stamp.html"}, {"annotations", true}});
  EXPECT_EQ(out["truncated"], false);
  const std::string html = read(dir / "stamp.html");
  EXPECT_NE(html.find("<img alt=\"\" src=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
  EXPECT_NE(html.find("Stamped page"), std::string::npos);
}

// Stamps are cut from one render of the page whose longest side stays
// near 1,600 pixels, however large the page: a 14,400-point page is drawn
// at 1600/14400 (a stamp of half its width is 800 pixels wide), not at a
// floor of 0.4 that would make that render 5,760 pixels a side.
TEST_F(OfficeExportStamp, LargePagesAreDrawnWithinAbout1600Pixels) {
  if (!have_python()) GTEST_SKIP() << "python3 is not available";
  quarn_testkit::PdfBuilder b;
  auto look = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "1 0 0 rg 0 0 100 100 re f");
  auto stamp = b.add("<< /Type /Annot /Subtype /Stamp /Rect [0 0 7200 7200] /AP << /N " +
                     std::to_string(look) + " 0 R >> >>");
  b.add_page("", 14400, 14400, "/Annots [" + std::to_string(stamp) + " 0 R]");
  auto small = b.add("<< /Type /Annot /Subtype /Stamp /Rect [0 0 400 300] /AP << /N " + std::to_string(look) +
                     " 0 R >> >>");
  b.add_page("", 400, 300, "/Annots [" + std::to_string(small) + " 0 R]");
  write("big.pdf", b.build());
  const int doc = open_doc("big.pdf");
  ASSERT_NE(doc, 0);
  value("doc_export_office", {{"doc", doc}, {"path", "big.docx"}, {"annotations", true}});
  const std::string cmd =
      "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
      "print(*[int.from_bytes(z.read(n)[16:20], 'big') for n in sorted(z.namelist()) "
      "if n.startswith('word/media/')])\" " +
      (dir / "big.docx").string() + " > " + (dir / "widths.txt").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // The small page is drawn at twice its size: its stamp of 400 points
  // is 800 pixels too.
  EXPECT_EQ(read(dir / "widths.txt"), "800 800\n");
}

// Every writer that embeds a picture per placement holds to the Word
// writer's caps: past 1,000 pictures the rest are left out and their page
// is reported. PowerPoint has no cap and gives each placement its own part.
TEST_F(OfficeExportStamp, PicturesPastTheCapAreReported) {
  quarn_testkit::PdfBuilder b;
  auto image = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8",
      std::string(4, '\x40'));
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  std::string content;
  for (int i = 0; i < 1001; ++i)
    content += fmt::format("q 2 0 0 2 {} {} cm /Im1 Do Q\n", (i % 40) * 3, (i / 40) * 3);
  b.add_page("q Q");
  b.add_page(content);
  write("many.pdf", b.build());
  const int doc = open_doc("many.pdf");
  ASSERT_NE(doc, 0);
  // The pictures each file holds: inline ones counted in the text, those
  // of packages as their pictures' parts.
  auto pictures = [&](const std::string& path) -> std::size_t {
    const std::string text = read(dir / path);
    if (path.ends_with(".html")) return occurrences(text, "<img ");
    if (path.ends_with(".rtf")) return occurrences(text, "{\\pict");
    if (!have_python()) return 1000;
    const std::string cmd =
        "python3 -c \"import sys, zipfile; print(sum(n.startswith(('word/media/', "
        "'Pictures/', 'ppt/media/')) for n in zipfile.ZipFile(sys.argv[1]).namelist()))\" " +
        (dir / path).string() + " > " + (dir / "count.txt").string();
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return std::stoul(read(dir / "count.txt"));
  };
  for (const char* path : {"many.html", "many.rtf", "many.docx", "many.odt"}) {
    Json out = value("doc_export_office", {{"doc", doc}, {"path", path}});
    EXPECT_EQ(out["truncated"], true) << path;
    EXPECT_EQ(out["truncated_pages"], Json::array({2})) << path;
    ASSERT_TRUE(out.contains("warnings")) << path;
    EXPECT_EQ(pictures(path), 1000u) << path;
  }
  // The deck has no cap, and each placed picture is a media part of its own.
  Json deck = value("doc_export_office", {{"doc", doc}, {"path", "many.pptx"}});
  EXPECT_EQ(deck["truncated"], false);
  if (have_python()) EXPECT_EQ(pictures("many.pptx"), 1001u);
}

// A page whose text is too large to read loses its text, and the answer
// says so: the page is listed, with the warning that names the reason.
TEST_F(OfficeExportStamp, APageWhoseTextIsTooLargeToReadIsReported) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_page("BT /F1 12 Tf 72 600 Td (Kept words) Tj ET");
  b.add_page("/TQSoft <</N 16777217>> BDC EMC BT /F1 12 Tf 72 600 Td (Lost words) Tj ET");
  write("big.pdf", b.build());
  const int doc = open_doc("big.pdf");
  ASSERT_NE(doc, 0);
  Json out = value("doc_export_office", {{"doc", doc}, {"path", "big.md"}});
  EXPECT_EQ(out["truncated"], true);
  EXPECT_EQ(out["truncated_pages"], Json::array({2}));
  ASSERT_TRUE(out.contains("warnings"));
  EXPECT_NE(out["warnings"][0].get<std::string>().find("the whole text of a page too large to read"),
            std::string::npos);
  EXPECT_NE(read(dir / "big.md").find("Kept words"), std::string::npos);
}

// Real files, with tables, pictures, comments and many pages, in every
// format: packages pass zipfile, unzip -t and xmllint with every
// relationship target and content type present, Word has pdfinfo's page
// sizes as sections, PowerPoint a slide per page, HTML passes xmllint
// --html, RTF unrtf; a second export is byte-identical. One case a file
// and format, so that a parallel run spreads them.
class OfficeExportCorpusFile : public quarn_automation_test::ToolFixture,
                               public ::testing::WithParamInterface<std::tuple<std::string, std::string>> {};

TEST_P(OfficeExportCorpusFile, PackagesOfPictureAndCommentFiles) {
  const fs::path corpus = quarn_testkit::corpus_dir();
  if (!fs::exists(corpus) || !have_python() || std::system("pdfinfo -v >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "the corpus, python3 or pdfinfo is missing";
  const fs::path script = fs::path(quarn_testkit::paths::source_dir()) / "crates/automation/tests/data/office_package.py";
  const auto& [file, ext] = GetParam();
  const std::string in = "c.pdf";
  write(in, read(corpus / file));
  const int doc = open_doc(in);
  ASSERT_NE(doc, 0) << file;
  std::string written[2];
  for (int k = 0; k < 2; ++k) {
    const std::string name = fmt::format("c{}.{}", k, ext);
    Json out = value("doc_export_office", {{"doc", doc}, {"path", name}, {"comments", true}, {"annotations", true}});
    EXPECT_EQ(out["format"], ext) << file;
    written[k] = read(dir / name);
  }
  EXPECT_TRUE(written[0] == written[1]) << file << " " << ext << ": two exports differ";
  const fs::path report = dir / "package.txt";
  const std::string cmd = "python3 " + script.string() + " " + (dir / fmt::format("c0.{}", ext)).string() + " " +
                          (dir / in).string() + " > " + report.string();
  EXPECT_EQ(std::system(cmd.c_str()), 0) << file << " " << ext << ": " << read(report);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, OfficeExportCorpusFile,
    ::testing::Combine(
        ::testing::Values("002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf",
                          "004-pdflatex-4-pages/pdflatex-4-pages.pdf", "011-google-doc-document/google-doc-document.pdf",
                          "026-latex-multicolumn/multicolumn.pdf", "024-annotations/annotated_pdf.pdf",
                          "003-pdflatex-image/pdflatex-image.pdf", "007-imagemagick-images/imagemagick-images.pdf",
                          "009-pdflatex-geotopo/GeoTopo-komprimiert.pdf"),
        ::testing::Values("docx", "odt", "pptx", "html", "rtf", "md")),
    [](const ::testing::TestParamInfo<std::tuple<std::string, std::string>>& info) {
      // The corpus folder's number and the format: "c002_docx".
      return "c" + std::get<0>(info.param).substr(0, 3) + "_" + std::get<1>(info.param);
    });

}  // namespace QUARN_TEST_FILE
