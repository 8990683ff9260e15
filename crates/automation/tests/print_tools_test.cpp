// The printing tools: argument vocabulary, print-ready PDFs written to a
// path, jobs sent to a scripted service, and, where the test daemons run,
// jobs through cupsd to its cups-pdf queue and to the ippeveprinter recorder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "quarn_automation/printing.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/corpus.hpp"
#include "tool_fixture.hpp"
#include "weft_print/print.hpp"
#include "weft_print/ticket.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
namespace pr = quarn_automation::printing;
using nlohmann::json;
using quarn_automation_test::run_command;
using quarn_automation_test::ToolFixture;

namespace {

// The path is built without looking at the disk; corpus_doc() tests whether the file is there.
const fs::path kCorpus004 = quarn_testkit::corpus_dir() / "004-pdflatex-4-pages" / "pdflatex-4-pages.pdf";

// Binary mode keeps the bytes as they are, which the comparisons of whole PDFs need. A file that
// can't be opened gives an empty vector and no error.
std::vector<std::uint8_t> read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The scheduler must answer and the queue must exist. Error output is dropped, so a machine
// without lpstat gives empty text and false, and the test that asked is skipped.
bool cups_queue(const std::string& name) {
  return run_command("lpstat -r 2>/dev/null").find("is running") != std::string::npos &&
         run_command("lpstat -p " + name + " 2>/dev/null").find("printer " + name) != std::string::npos;
}

// A Letter and A4 printer that collates, for the scripted service.
std::string caps() {
  // Sizes are in thousandths of a millimetre: 215900 by 279400 is 215.9 by 279.4 mm, or 8.5 by 11
  // inches.
  std::string paper;
  for (auto [w, h, n] : {std::tuple{215900, 279400, "NorthAmericaLetter"}, std::tuple{210000, 297000, "ISOA4"}})
    paper += std::string("<psf:Option name=\"psk:") + n + "\"><psf:ScoredProperty name=\"psk:MediaSizeWidth\"><psf:Value>" +
             std::to_string(w) + "</psf:Value></psf:ScoredProperty><psf:ScoredProperty name=\"psk:MediaSizeHeight\">"
             "<psf:Value>" + std::to_string(h) + "</psf:Value></psf:ScoredProperty></psf:Option>";
  // Just two features are offered, paper size and collation. No two-sided feature is named, and
  // the printers test expects two_sided to be false.
  return std::string("<psf:PrintCapabilities version=\"1\" xmlns:psf=\"") + std::string(weft_print::ticket::kPsf) +
         "\" xmlns:psk=\"" + std::string(weft_print::ticket::kPsk) + "\"><psf:Feature name=\"psk:PageMediaSize\">" +
         paper + "</psf:Feature><psf:Feature name=\"psk:DocumentCollate\"><psf:Option name=\"psk:Collated\"/>"
         "</psf:Feature></psf:PrintCapabilities>";
}

class PrintTools : public ToolFixture {
 protected:
  // The service is set through a free function and not on the fixture's automation object, so it
  // would outlast the test. Clearing it after each test keeps a scripted printer out of the tests
  // that need the real queues.
  void TearDown() override { pr::use_service(nullptr); }

  int pages_doc(int n) {
    quarn_testkit::PdfBuilder b;
    for (int i = 0; i < n; ++i) b.add_page("");
    write("pages.pdf", b.build());
    return open_doc("pages.pdf");
  }
  // Returns 0 when the file is absent, and callers skip on that value. The copy keeps the original
  // file name because the cups-pdf test finds its output by it.
  int corpus_doc() {
    if (!fs::exists(kCorpus004)) return 0;
    write("pdflatex-4-pages.pdf", read_all(kCorpus004));
    return open_doc("pdflatex-4-pages.pdf");
  }
  // The returned pointer shares the object now in use, so a test can read what was sent and change
  // the printer list or its error between calls. The one printer, Office, is also the default.
  std::shared_ptr<weft_print::platform::Fake> fake() {
    auto f = std::make_shared<weft_print::platform::Fake>();
    f->printers = weft_print::platform::Listed{{"Office"}, std::string("Office")};
    f->caps = {{"Office", caps()}};
    pr::use_service(f);
    return f;
  }
};

}  // namespace

// Rows are positions in the paper table, so inserting a paper moves the numbers after it. Case is
// ignored, and a name may be given short, with its size, or with or without US.
TEST(PrintArguments, PaperNames) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"letter", 0}, {"LETTER", 0}, {"US Letter", 0}, {"a4", 4}, {"arch e", 12}, {"ARCH E1", 11},
      {"US #10 Envelope", 20}, {"#10 Envelope (4.125 x 9.5 in)", 20}, {"4 x 6 in label", 19}, {"legal", 1},
  };
  for (const auto& [text, row] : cases) {
    auto p = pr::paper_named(text);
    ASSERT_TRUE(p) << text;
    EXPECT_EQ(p->row, row) << text;
  }
  // No name at all means row 0, the same row as letter.
  EXPECT_EQ(pr::paper_named(std::nullopt)->row, 0u);
  auto b5 = pr::paper_named("B5");
  ASSERT_FALSE(b5);
  // The message is checked at its start and its end, so papers may change in the middle of the
  // list without touching this test, while the last entry may not.
  EXPECT_TRUE(b5.error().message().starts_with("unknown paper \"B5\"; choose one of US Letter, US Legal, Tabloid, A3, "));
  EXPECT_TRUE(b5.error().message().ends_with(", US #10 Envelope (4.125 x 9.5 in)"));
}

// The same word gives different codes by layout: long-edge is 1 for kind 0, 2 for kind 2 with byte
// 0, and refused for kind 1 with byte 4.
TEST(PrintArguments, DuplexByLayout) {
  struct Case {
    const char* text;
    std::uint8_t kind, byte;
    int code;  // -1: refused
  };
  const Case cases[] = {
      {"off", 0, 0, 0},     {"long-edge", 0, 0, 1}, {"short-edge", 3, 0, 2}, {"printer", 0, 0, 255},
      {"printer", 1, 4, 0}, {"printer", 1, 0, 255}, {"long-edge", 1, 4, -1}, {"long-edge", 2, 0, 2},
      {"long-edge", 2, 1, 0}, {"printer", 2, 2, 0}, {"Long-Edge", 0, 0, -1}, {"sideways", 2, 0, -1},
  };
  for (const auto& c : cases) {
    auto code = pr::job_duplex(c.text, c.kind, c.byte);
    if (c.code < 0) {
      EXPECT_FALSE(code) << c.text;
    } else {
      ASSERT_TRUE(code) << c.text;
      // The kind is an 8-bit value that a stream would print as a character, hence the conversion
      // to int.
      EXPECT_EQ(*code, c.code) << c.text << " " << int(c.kind);
    }
  }
  // The two refusals have different causes and must stay apart: a word that is known but doesn't
  // suit the layout, and a word that isn't known because its case is wrong.
  EXPECT_EQ(pr::job_duplex("long-edge", 1, 4).error().message(),
            "cut-and-stack printing needs duplex off (single-sided sheets)");
  EXPECT_EQ(pr::job_duplex("Long-Edge", 0, 0).error().message(), "unknown duplex \"Long-Edge\"");
}

// Ten blank pages are enough here, since the checks look at counts, sizes and whole files and not
// at what a page shows.
TEST_F(PrintTools, SavesThePrintReadyPdf) {
  const int doc = pages_doc(10);
  const json out = value("doc_print", {{"doc", doc}, {"pages", "2, 7-10"}, {"subset", "even"}, {"path", "even.pdf"}});
  // The list gives 2, 7, 8, 9 and 10, and the even subset leaves 2, 8 and 10: three pages on three
  // sheets.
  EXPECT_EQ(out["pages"], 3);
  EXPECT_EQ(out["sheets"], 3);
  ASSERT_TRUE(fs::exists(dir / "even.pdf"));
  EXPECT_EQ(out["bytes"], fs::file_size(dir / "even.pdf"));
  EXPECT_NE(run_command("qpdf --check '" + (dir / "even.pdf").string() + "' 2>&1").find("No syntax or stream"),
            std::string::npos);
  const json booklet = value("doc_print", {{"doc", doc}, {"layout", "booklet"}, {"path", "booklet.pdf"}});
  EXPECT_EQ(booklet["pages"], 10);
  // Ten pages are filled up to twelve, a multiple of four, and placed two to a side, which makes
  // six. The pages field still counts the ten that were asked for.
  EXPECT_EQ(booklet["sheets"], 6);
  // Any binding but right binds on the left, without an error.
  value("doc_print", {{"doc", doc}, {"layout", "booklet"}, {"binding", "left"}, {"path", "left.pdf"}});
  value("doc_print", {{"doc", doc}, {"layout", "booklet"}, {"binding", "right"}, {"path", "right.pdf"}});
  const json middle =
      value("doc_print", {{"doc", doc}, {"layout", "booklet"}, {"binding", "middle"}, {"path", "middle.pdf"}});
  EXPECT_EQ(middle["sheets"], 6);
  // Comparing whole files works as long as the output holds nothing that changes between runs,
  // such as a time of writing.
  EXPECT_EQ(read_all(dir / "middle.pdf"), read_all(dir / "left.pdf"));
  // The contrast that gives the equality above its meaning: a binding of right really does change
  // the file.
  EXPECT_NE(read_all(dir / "middle.pdf"), read_all(dir / "right.pdf"));
  const json multiple = value("doc_print", {{"doc", doc}, {"layout", "multiple"}, {"per_sheet", 6}, {"path", "six.pdf"}});
  // Six cells to a sheet: ten pages fill one sheet and four cells of a second.
  EXPECT_EQ(multiple["sheets"], 2);
}

// Checks the drawn sheet and not just the counts, by rendering sheet 1 and looking for dark pixels
// in set columns.
TEST_F(PrintTools, TwoUpSheetsHoldThePagesInTheirCells) {
  const int doc = corpus_doc();
  if (!doc) GTEST_SKIP() << "corpus file 004 is missing";
  if (run_command("command -v pdftoppm").empty()) GTEST_SKIP() << "pdftoppm is not installed";
  const json out = value("doc_print", {{"doc", doc}, {"layout", "multiple"}, {"per_sheet", 2}, {"path", "two.pdf"}});
  EXPECT_EQ(out["sheets"], 2);
  const std::string file = (dir / "two.pdf").string();
  // Two pages side by side turn the Letter sheet to landscape.
  EXPECT_NE(run_command("pdfinfo '" + file + "'").find("792 x 612 pts"), std::string::npos);
  // One point per pixel: ink inside both cells (x 18 and 399, 375 wide),
  // none in the gutter between them.
  run_command("pdftoppm -r 72 -gray -f 1 -l 1 '" + file + "' '" + (dir / "sheet").string() + "'");
  // pdftoppm adds a page number to the name it is given, so the picture is found by its extension.
  // One page was rendered, so there is one to find.
  fs::path pgm;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".pgm") pgm = e.path();
  ASSERT_FALSE(pgm.empty());
  const auto bytes = read_all(pgm);
  // sscanf needs a terminated string, which the raw bytes are not, so the first 64 or fewer are
  // copied; the header fits well within that.
  std::string head(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 64));
  int w = 0, h = 0, max = 0, used = 0;
  // %n stores how many characters were read and doesn't count towards the result, so three numbers
  // mean success.
  ASSERT_EQ(std::sscanf(head.c_str(), "P5 %d %d %d%n", &w, &h, &max, &used), 3);
  ASSERT_EQ(w, 792);
  // One white-space byte separates the header from the pixels. For a header of P5, 792 612 and 255
  // on three lines, used is 14 and the pixels start at 15.
  const std::size_t at = static_cast<std::size_t>(used) + 1;
  // Counts pixels darker than the middle grey over the full height, from column x0 up to but not
  // including x1. There is one byte per pixel, so the row offset is y * w.
  auto ink = [&](int x0, int x1) {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = x0; x < x1; ++x) n += bytes[at + static_cast<std::size_t>(y) * w + x] < 128;
    return n;
  };
  EXPECT_GT(ink(18, 393), 100);
  EXPECT_GT(ink(399, 774), 100);
  // The gutter runs from 18 + 375 = 393 to 399; the columns next to the cells are left out, and
  // 394 to 397 must be blank.
  EXPECT_EQ(ink(394, 398), 0);
  EXPECT_EQ(ink(0, 17), 0);
}

// Each case aims at x.pdf or a printer, and the single look at the folder after the loop covers
// them together.
TEST_F(PrintTools, RefusalsWriteNothing) {
  const int doc = pages_doc(2);
  // An empty message means that the refusal matters but its text is not compared here; the text
  // for B5 is checked with the paper names.
  struct Case {
    json args;
    std::string message;
  };
  const Case cases[] = {
      {{{"path", "x.pdf"}, {"printer", "default"}},
       "pass either path (save the print-ready PDF) or printer (a name from printers, or \"default\")"},
      {json::object(), "pass either path (save the print-ready PDF) or printer (a name from printers, or \"default\")"},
      {{{"layout", "custom"}, {"path", "x.pdf"}}, "custom needs scale (percent)"},
      {{{"order", "cut-stack"}, {"path", "x.pdf"}}, "cut-stack order needs layout multiple"},
      {{{"layout", "multiple"}, {"order", "cut-stack"}, {"duplex", "long-edge"}, {"path", "x.pdf"}},
       "cut-and-stack printing needs duplex off (single-sided sheets)"},
      {{{"pages", "abc"}, {"path", "x.pdf"}}, "\"abc\" is not a page number or label"},
      {{{"paper", "B5"}, {"path", "x.pdf"}}, ""},
      {{{"printer", "Office"}, {"copies", 2.5}}, "copies must be an integer"},
      {{{"printer", "Office"}, {"options", {{"tray", 2}}}},
       "options.tray must be a string (a choice from printer_options)"},
  };
  // Taken by value because the table is const and each set of arguments still needs the document's
  // id, which is known only at run time.
  for (auto c : cases) {
    c.args["doc"] = doc;
    const std::string message = refused("doc_print", c.args);
    if (!c.message.empty()) {
      EXPECT_EQ(message, c.message) << c.args.dump();
    }
  }
  EXPECT_FALSE(fs::exists(dir / "x.pdf"));
  // An order other than cut-stack is not looked at outside multiple.
  EXPECT_TRUE(value("doc_print", {{"doc", doc}, {"order", "vertical"}, {"path", "y.pdf"}}).is_object());
}

// The service must be in place before the first print call. The later part changes the same object
// to play a failing service, so the order of the checks matters.
TEST_F(PrintTools, SendsToTheScriptedService) {
  const int doc = pages_doc(1);
  auto service = fake();
  const json out = value("doc_print", {{"doc", doc}, {"printer", "default"}, {"copies", 5000}, {"grayscale", false}});
  EXPECT_EQ(out["job"], "spooled 1 sheet(s)");
  // Fatal, because the next line reads the first job sent.
  ASSERT_EQ(service->sent.size(), 1u);
  auto t = weft_print::ticket::parse(service->sent[0].ticket);
  ASSERT_TRUE(t);
  // The 5000 copies asked for reach the ticket as 999: a large count is cut down, not refused.
  EXPECT_EQ(weft_print::ticket::integer(*t->root, "ParameterInit", "JobCopiesAllDocuments"), 999u);
  // An explicit name has to be in the service's list, whereas default was turned into Office
  // above.
  EXPECT_EQ(refused("doc_print", {{"doc", doc}, {"printer", "Gone"}}),
            "the printer is not available: Gone (reopen Print to refresh the list)");
  EXPECT_EQ(value("printers", json::object()),
            (json{{"count", 1}, {"printers", {{{"default", true}, {"name", "Office"}, {"two_sided", false}}}}}));
  // A service that cannot list its printers is a failure with its reason,
  // never a system without printers.
  service->printers.reset();
  // With neither a list nor a reason, the message is the bare failure; with a reason set, the same
  // words are followed by it, and a reason that already starts with them is not given the prefix
  // twice.
  EXPECT_EQ(refused("printers", json::object()), "Failed to enum printer device");
  service->list_error = {"Failed to enum printer device: Connection refused"};
  EXPECT_EQ(refused("printers", json::object()), "Failed to enum printer device: Connection refused");
  // No scheduler at all: the agent is told how to start one.
  service->list_error = weft_print::platform::list_failure(weft_print::platform::kNoService);
  EXPECT_EQ(refused("printers", json::object()),
            "Failed to enum printer device: no print service answers; start the CUPS scheduler as root with cupsd "
            "(see Printing in docs/tools.md)");
  service->list_error = {"printing is not available: libcups.so.2 could not be loaded (gone)"};
  EXPECT_EQ(refused("printers", json::object()),
            "Failed to enum printer device: printing is not available: libcups.so.2 could not be loaded (gone)");
  // An unknown printer has no options, which is an answer with a count of 0 and not a refusal,
  // even while the list of printers itself fails.
  EXPECT_EQ(value("printer_options", {{"printer", "Nowhere"}}),
            (json{{"count", 0}, {"options", json::array()}, {"printer", "Nowhere"}}));
}

// Needs a live scheduler and the corpus file, and is skipped when either is missing. It follows
// the job to the file the queue writes.
TEST_F(PrintTools, TwoUpCopiesThroughTheCupsPdfQueue) {
  if (!cups_queue("PDF")) GTEST_SKIP() << "cupsd with the cups-pdf queue PDF is not running (./dev test starts it)";
  const int doc = corpus_doc();
  if (!doc) GTEST_SKIP() << "corpus file 004 is missing";
  // Taken before the job is sent and on the clock that file times use, so files left in the spool
  // folder by earlier runs are passed over.
  const auto started = fs::file_time_type::clock::now();
  const json out = value("doc_print", {{"doc", doc}, {"layout", "multiple"}, {"per_sheet", 2}, {"copies", 3},
                                       {"collate", true}, {"printer", "PDF"}});
  EXPECT_EQ(out["job"], "spooled 2 sheet(s)");
  // Copies are not part of the sheet count: four pages, two to a sheet, make 2, whatever number of
  // copies is asked for.
  EXPECT_EQ(out["sheets"], 2);
  // cups-pdf writes the file a moment after the job was accepted.
  fs::path written;
  // Up to 120 tries with 250 ms between them, so about 30 seconds before the test gives up.
  for (int i = 0; i < 120 && written.empty(); ++i) {
    // With an error code, a spool folder that is missing or can't be read gives an empty walk
    // instead of an exception, and the loop tries again.
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator("/var/spool/cups-pdf", ec))
      if (e.is_regular_file() && e.path().extension() == ".pdf" && e.last_write_time() >= started &&
          e.path().string().find("pdflatex-4-pages") != std::string::npos)
        written = e.path();
    if (written.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_FALSE(written.empty()) << "cups-pdf wrote no file";
  // It goes on writing the file after making it: read it once it is whole.
  std::string info;
  for (int i = 0; i < 120; ++i) {
    info = run_command("pdfinfo '" + written.string() + "' 2>/dev/null");
    // pdfinfo prints this line once it can open the file, so its presence marks the file as
    // complete enough to read.
    if (info.find("Pages:") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  // Two sheets times three copies: the copies arrive as pages of one file.
  EXPECT_NE(info.find("Pages:           6"), std::string::npos) << info;
  // Landscape Letter as shown: cups-pdf writes the sheets as portrait
  // pages turned a quarter.
  const bool landscape = info.find("792 x 612 pts") != std::string::npos ||
                         (info.find("612 x 792 pts") != std::string::npos &&
                          (info.find("Page rot:        90") != std::string::npos ||
                           info.find("Page rot:        270") != std::string::npos));
  EXPECT_TRUE(landscape) << info;
  // The first 20 bytes of a source page's text serve as its fingerprint, so the corpus pages have
  // to begin differently for the check to tell them apart.
  auto starts = [&](int page) {
    std::string t = run_command("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                                kCorpus004.string() + "' -");
    return t.substr(0, 20);
  };
  for (int sheet = 1; sheet <= 6; ++sheet) {
    const std::string text = run_command("pdftotext -f " + std::to_string(sheet) + " -l " + std::to_string(sheet) +
                                         " '" + written.string() + "' -");
    // Collated copies repeat the pair of sheets: sheets 1, 3 and 5 start at page 1, and sheets 2,
    // 4 and 6 at page 3. For sheet 4, 3 % 2 * 2 + 1 is 3, so pages 3 and 4 are looked for.
    // Uncollated output would put page 1 on sheet 2 and fail.
    const int first = (sheet - 1) % 2 * 2 + 1;
    EXPECT_NE(text.find(starts(first)), std::string::npos) << "sheet " << sheet;
    EXPECT_NE(text.find(starts(first + 1)), std::string::npos) << "sheet " << sheet;
  }
}

TEST_F(PrintTools, RecorderReceivesTheJobPdfAsSent) {
  if (!cups_queue("Recorder")) GTEST_SKIP() << "the recorder queue (ippeveprinter behind cupsd) is not running";
  const int doc = corpus_doc();
  if (!doc) GTEST_SKIP() << "corpus file 004 is missing";
  // The settings shared by both calls. The same paper and duplex must go to the file and to the
  // printer, or the bytes compared below would differ for that reason alone.
  const json args{{"doc", doc}, {"paper", "A4"}, {"duplex", "long-edge"}};
  json to_path = args;
  to_path["path"] = "sent.pdf";
  value("doc_print", to_path);
  const auto expected = read_all(dir / "sent.pdf");
  const fs::path recorded = "/var/spool/quarn-ippeve/recorded";
  json to_printer = args;
  to_printer["printer"] = "Recorder";
  // Set for the printer alone: the copies travel as a job attribute, so the PDF sent is still
  // equal to the one saved without them.
  to_printer["copies"] = 2;
  const json out = value("doc_print", to_printer);
  // Four pages count as 4 even with two-sided printing, as the count is of sides.
  EXPECT_EQ(out["job"], "spooled 4 sheet(s)");
  fs::path found;
  // Waits up to about 30 seconds for a recording whose bytes equal the saved PDF. The .env file
  // beside it must exist too, since the job's attributes are read from it next.
  for (int i = 0; i < 120 && found.empty(); ++i) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(recorded, ec))
      if (e.path().extension() == ".pdf" && fs::exists(fs::path(e.path()).replace_extension(".env")) &&
          read_all(e.path()) == expected)
        found = e.path();
    if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_FALSE(found.empty()) << "the recorder holds no job with the print-ready PDF's bytes";
  const auto env = read_all(fs::path(found).replace_extension(".env"));
  const std::string attrs(env.begin(), env.end());
  // The line break in the search text ends the value, so 20 copies would not pass for 2.
  EXPECT_NE(attrs.find("IPP_COPIES=2\n"), std::string::npos) << attrs;
  EXPECT_NE(attrs.find("IPP_SIDES=two-sided-long-edge\n"), std::string::npos) << attrs;
  // The queue hands the paper on as a media collection of its size.
  const bool media = attrs.find("IPP_MEDIA=iso_a4_210x297mm\n") != std::string::npos ||
                     attrs.find("IPP_MEDIA_COL={media-size={x-dimension=21000 y-dimension=29700}") != std::string::npos;
  EXPECT_TRUE(media) << attrs;
}

}  // namespace QUARN_TEST_FILE
