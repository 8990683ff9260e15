// The file workflows: the names given to outputs, reading picked files, and
// the executors run through the application with a scripted file dialog:
// creating PDFs from files, writing several files, extracting and splitting.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <system_error>

#include "app_harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/dialogs/page_ops.hpp"
#include "quarn_desktop/tools/redact_ui/redaction.hpp"
#include "quarn_desktop/tools/edit_text_ui/line_editor.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_desktop/workflows/file_work/file_work.hpp"
#include "quarn_filters/flate.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/command.hpp"
#include "scripted_dialogs.hpp"

namespace QUARN_TEST_FILE {

using namespace app_test;
namespace qd = quarn_desktop;
namespace wf = quarn_desktop::files;
namespace pk = quarn_desktop::platform::pickers;
namespace fs = std::filesystem;

namespace {

using desktop_test::ScriptedDialogs;

// Gives an empty string when no notice is up, so a test can compare with "" to check that nothing
// was said.
std::string toast(const QuarnApp& app) { return app.docs.notices.toast ? app.docs.notices.toast->text : std::string(); }

// Opening the stream for output empties an existing file, so writing to the same path again
// replaces its content.
void write(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
void write(const fs::path& path, std::string_view text) {
  // The vector converts to a span, so this goes to the overload above and does not call itself.
  write(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string run(const std::string& command) { return quarn_testkit::command_output(command); }

// The page count pdfinfo reads.
std::string page_count(const fs::path& file) {
  // The path is in single quotes because output names hold spaces and parentheses. If pdfinfo
  // cannot read the file, the result is an empty string, which matches no expected count.
  std::string out = run("pdfinfo '" + file.string() + "' 2>/dev/null | awk '/^Pages:/ {print $2}'");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// qpdf exits with 0 only when it has neither errors nor warnings. A missing file fails too, so the
// tests also use this to show that an output exists.
bool qpdf_clean(const fs::path& file) {
  return std::system(("qpdf --check '" + file.string() + "' >/dev/null 2>&1").c_str()) == 0;
}

// A PDF whose page i reads "Page i+1".
std::vector<std::uint8_t> numbered_pdf(int pages) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  for (int i = 1; i <= pages; ++i) b.add_page("BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i) + ") Tj ET");
  return b.build();
}

// Most significant byte first, as PNG wants its numbers: 2 becomes 0, 0, 0, 2.
void be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // One round per bit. 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so
    // the polynomial is mixed in only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}
void chunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data) {
  be32(out, static_cast<std::uint32_t>(data.size()));
  // Taken after the length is written: a PNG chunk's checksum covers its type and data but not its
  // length, and the length counts the data alone.
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  be32(out, crc32(out.data() + start, out.size() - start));
}
// A 2 x 2 grey PNG.
std::vector<std::uint8_t> png() {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> ihdr;
  be32(ihdr, 2);
  be32(ihdr, 2);
  // Eight bits per sample and colour type 0, which is grey; the three zeros are the standard
  // compression, filter and no interlacing.
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  // Each row of a PNG starts with a filter byte, here 0 for none, so the two rows are 0, 10, 20
  // and 0, 30, 40: six bytes for four pixels.
  chunk(out, "IDAT", quarn_filters::flate::encode(std::vector<std::uint8_t>{0, 10, 20, 0, 30, 40}));
  chunk(out, "IEND", {});
  return out;
}

// A started application in its own temporary folder, with scripted answers in place of file
// dialogs. Members are destroyed in reverse order, so the folder, declared first, outlives the
// application that works in it.
struct Fixture {
  TempDir dir;
  std::unique_ptr<QuarnApp> app = started(dir);
  std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
  Frames frames;
  Fixture() {
    // Set before the first frame, so that a command run by a test asks the script and not the
    // desktop's own dialog.
    app->pickers.dialogs = dialogs;
    frames.run(*app);
  }
  ~Fixture() { app->shutdown(); }
  // Frames until every scripted answer was taken and handled.
  void answer_all() {
    // An empty answer queue only shows that the last answer was taken; the picker must have closed
    // as well. The queue is read under the dialogs' mutex. If nothing was asked and nothing is
    // queued, the wait ends at once.
    frames_until(frames, *app, [&] {
      std::lock_guard lock(dialogs->mutex);
      return dialogs->answers.empty() && !app->pickers.open();
    });
    frames.run(*app);
  }
  // Opens a document from memory without a dialog; with no path given, the tab has no file behind
  // it. The frame at the end lets the application run once with the new tab before a test touches
  // its view. A failed open is reported, and a default id is returned.
  qd::DocId open_tab(const std::vector<std::uint8_t>& bytes, const std::string& name, std::optional<std::string> path = {}) {
    auto doc = qd::open::try_open(app->docs, name, std::move(path),
                                  std::make_shared<const quarn_cos::Contents>(bytes), true);
    EXPECT_TRUE(doc.has_value());
    frames.run(*app);
    return doc.value_or(qd::DocId{});
  }
  // An unknown document counts as 0 pages, so a comparison fails where it stands and no null
  // pointer is followed.
  std::size_t pages(qd::DocId id) const {
    const auto* doc = app->docs.session.get(id);
    return doc ? doc->info().pages.size() : 0;
  }
  // Writes the active document's full bytes to the test folder without going through the
  // application's own save command or a dialog. A tab must be active, since the index is used
  // unchecked.
  fs::path save_active(const std::string& name) {
    const qd::DocId id = app->docs.tabs.at(*app->docs.active).doc;
    auto bytes = app->docs.session.save_full_bytes(id);
    EXPECT_TRUE(bytes.has_value());
    fs::path out = dir.path() / name;
    if (bytes) write(out, **bytes);
    return out;
  }
};

}  // namespace

// ---- Names ----

TEST(WorkflowNames, PlainFileNames) {
  struct Case {
    std::string name;
    bool plain;
  };
  // Refused are an empty name, a dot or space at the end, both slashes, a colon and a NUL. Other
  // control characters, wildcards and reserved names such as CON pass this check. The NUL case
  // gives its length of 3, because a plain literal would end at the NUL.
  const Case cases[] = {
      {"", false},          {"a.", false},
      {"a ", false},        {"a/b", false},
      {"a\\b", false},      {"C:x", false},
      {"a:b.pdf", false},   {std::string("a\0b", 3), false},
      {"a\x01.pdf", true},  {"a\tb.pdf", true},
      {"a*b?.pdf", true},   {"CON.txt", true},
      {"report.pdf", true}, {"r\u00e9sum\u00e9.pdf", true},
  };
  for (const auto& c : cases) EXPECT_EQ(wf::is_plain_file_name(c.name), c.plain) << c.name;
}

TEST(WorkflowNames, StemsFromTypedNames) {
  const std::string two_byte(150 * 2, '\0');
  std::string cyrillic;
  // 150 letters of two bytes each make 300 bytes; the limit of 200 bytes keeps 100 whole letters.
  for (int i = 0; i < 150; ++i) cyrillic += "\u0436";
  std::string three = std::string(199, 'a') + "\u20ac";  // byte 200 falls inside the euro sign
  // Outer spaces go first, then a single .pdf ending in either case, so x.pdf.pdf keeps x.pdf.
  // Reserved device names get an underscore even with an extension; COM0 and COM10 are not among
  // them. In the last row the euro sign is dropped whole, which leaves 199 bytes and not a broken
  // character.
  const std::pair<std::string, std::string> cases[] = {
      {"  Report.PDF  ", "Report"},
      {".pdf", ""},
      {"a:b?c", "a_b_c"},
      {"name. . .", "name"},
      {"x.pdf.pdf", "x.pdf"},
      {"nul", "_nul"},
      {"nul.txt", "_nul.txt"},
      {"COM1.txt", "_COM1.txt"},
      {"COM0", "COM0"},
      {"COM10", "COM10"},
      {std::string(300, 'a'), std::string(200, 'a')},
      {cyrillic, cyrillic.substr(0, 200)},
      {three, std::string(199, 'a')},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(wf::file_stem_from_user(in), out) << in;
}

TEST(WorkflowNames, AttachmentNames) {
  // Names with nothing left fall back to "attachment". Invisible characters such as NUL and the
  // text-direction override are removed, while a visible one like | becomes an underscore. A
  // superscript one counts as a device digit, and a space before the extension does not hide CON.
  const std::pair<std::string, std::string> cases[] = {
      {"", "attachment"},
      {"...", "attachment"},
      {"ab\u202Ecd.txt", "abcd.txt"},
      {"a|b.txt", "a_b.txt"},
      {"LPT\u00B9.txt", "_LPT\u00B9.txt"},
      {"notes.txt ", "notes.txt"},
      {"CON .txt", "_CON .txt"},
      {std::string("a\0b.txt", 7), "ab.txt"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(wf::attachment_file_name(in), out) << in;
  // A name past 255 bytes gives way before its extension.
  const std::string long_name = wf::attachment_file_name(std::string(300, 'x') + ".pdf");
  // 300 + 4 = 304 bytes have to shrink to 255, so 251 letters stay in front of the four bytes of
  // .pdf.
  EXPECT_EQ(long_name.size(), 255u);
  EXPECT_TRUE(long_name.ends_with(".pdf"));
}

TEST(WorkflowNames, ExtractAndSplitNames) {
  // A typed name equal to the document's stem counts as the untouched proposal and gets the
  // (extract) ending; so does an empty one. Report.Pdf keeps its ending because only .pdf and .PDF
  // are taken off.
  EXPECT_EQ(wf::extract_document_name("Report.pdf", "Report"), "Report (extract).pdf");
  EXPECT_EQ(wf::extract_document_name("Report.pdf", "Summary"), "Summary.pdf");
  EXPECT_EQ(wf::extract_document_name("Report.Pdf", ""), "Report.Pdf (extract).pdf");
  EXPECT_EQ(wf::extract_file_names("Report.pdf", "Mine", {4}), std::vector<std::string>{"Mine.pdf"});
  // With no typed name each file is named after its page, counted from one, in the order asked
  // for: index 4 gives page 5, index 0 page 1.
  EXPECT_EQ(wf::extract_file_names("Report.pdf", "", {4, 0}),
            (std::vector<std::string>{"Report (page 5).pdf", "Report (page 1).pdf"}));

  // A title takes the place of the page range in the name. The colon and the snowman become
  // underscores, while Cyrillic and Greek letters are kept.
  std::vector<std::string> names = {wf::split_part_name("Report", 1, 3, "Intro"),
                                    wf::split_part_name("Report", 4, 7, "Part: One"),
                                    wf::split_part_name("Report", 8, 10, "Part: One"),
                                    wf::split_part_name("Report", 10, 10, std::nullopt),
                                    wf::split_part_name("R", 1, 1, "\u0416\u03b1 \u2603"),
                                    "Summary.pdf", "SUMMARY.pdf"};
  // Duplicates are found without regard to case, as some file systems would see them: SUMMARY.pdf
  // clashes with Summary.pdf. The first of the two keeps its name and the later one gets the
  // number.
  wf::make_unique_names(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Report - Intro.pdf", "Report - Part_ One.pdf",
                                             "Report - Part_ One (2).pdf", "Report (page 10).pdf",
                                             "R - \u0416\u03b1 _.pdf", "Summary.pdf", "SUMMARY (2).pdf"}));
}

TEST(WorkflowNames, PagesToExtract) {
  // Indexes counted from zero, while the ranges below and the error texts count from one.
  const std::vector<std::size_t> selected = {1, 4, 8};
  struct Case {
    const char* ranges;
    std::vector<std::size_t> pages;
    const char* error;
  };
  // A blank text means the selection. "5-3, 1, 3" runs backwards through 5, 4, 3, then takes 1,
  // and drops the second 3. A text of separators alone is an error and does not fall back to the
  // selection.
  const Case cases[] = {
      {"", {1, 4, 8}, ""},
      {"   ", {1, 4, 8}, ""},
      {"5-3, 1, 3", {4, 3, 2, 0}, ""},
      {",;", {}, "No pages selected"},
      {"0", {}, "page 0 is out of range (1\u201310)"},
      {"11", {}, "page 11 is out of range (1\u201310)"},
  };
  for (const auto& c : cases) {
    wf::ExtractDraft draft;
    draft.ranges = c.ranges;
    auto got = draft.pages_to_extract(selected, 10);
    // An empty error text marks the rows that should succeed.
    if (*c.error) {
      ASSERT_FALSE(got.has_value()) << c.ranges;
      EXPECT_EQ(got.error(), c.error) << c.ranges;
    } else {
      ASSERT_TRUE(got.has_value()) << c.ranges << ": " << got.error();
      EXPECT_EQ(*got, c.pages) << c.ranges;
    }
  }
  // The parser's sentence in the interface language.
  const auto ru = quarn_desktop::i18n::Lang::from_code("ru");
  ASSERT_TRUE(ru);
  wf::ExtractDraft draft;
  draft.ranges = "11";
  quarn_desktop::i18n::set_current(*ru);
  const auto russian = draft.pages_to_extract(selected, 10);
  // The language is shared by the whole process. It is put back before the next ASSERT, which
  // could leave the test early and let the Russian texts leak into later tests.
  quarn_desktop::i18n::set_current({});
  ASSERT_FALSE(russian.has_value());
  EXPECT_EQ(russian.error(), "страница 11 вне диапазона (1–10)");
}

// ---- Picking and reading ----

TEST(WorkflowFonts, InstalledFontsAreScannedByOneThreadHoweverOftenTheyAreAskedFor) {
  weft_ui::tk::Context ctx;
  auto scanners = [] {
    std::size_t n = 0;
    std::error_code ec;
    // With an error code passed in, a system without this folder gives an empty loop and a count
    // of 0, not an exception.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      n += name == "document-font-d";  // the kernel keeps 15 bytes of the name
    }
    return n;
  };
  std::optional<std::vector<quarn_engine::text_fonts::FontFile>> first;
  // A call gives nothing while the scan still runs, so it is repeated up to 200 times without
  // waiting. The scan may outlast that on a slow machine, which is why the comparison below
  // depends on a list having arrived.
  for (int i = 0; i < 200 && !first; ++i) {
    first = wf::installed_font_files(ctx);
    EXPECT_LE(scanners(), 1u);
  }
  // Once the list is there, every call hands out its own copy of it.
  if (first) {
    auto second = wf::installed_font_files(ctx);
    ASSERT_TRUE(second);
    EXPECT_TRUE(*second == *first);
  }
}

TEST(WorkflowPicking, FiltersByPurpose) {
  using K = wf::FilePurpose::Kind;
  const auto all = wf::files_picker(wf::FilePurpose::of(K::CreateCombined));
  ASSERT_EQ(all.filters.size(), 2u);
  EXPECT_EQ(all.filters[0].name, "PDF, images and text");
  EXPECT_EQ(all.filters[1].name, "PDF");
  EXPECT_TRUE(all.title.empty());
  EXPECT_FALSE(all.start_folder.has_value());
  // These two purposes work on PDF pages only, so the wide filter that the combined picker puts
  // first is not offered.
  for (K only_pdf : {K::ReplacePages, K::RecognizeText}) {
    const auto d = wf::files_picker(wf::FilePurpose::of(only_pdf));
    ASSERT_EQ(d.filters.size(), 1u);
    EXPECT_EQ(d.filters[0].name, "PDF");
  }
}

TEST(WorkflowPicking, ReadingRefusesWhatCannotBeRead) {
  TempDir dir;
  write(dir.path() / "a.txt", "hello");
  auto ok = wf::read_named(dir.path() / "a.txt");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->name, "a.txt");
  EXPECT_EQ(ok->bytes.size(), 5u);
  // The second argument is a limit in bytes: the five bytes of the file are refused at 4.
  EXPECT_FALSE(wf::read_named(dir.path() / "a.txt", 4).has_value());
  // The reason is the system's alone: the notice names the file already.
  auto missing = wf::read_named(dir.path() / "missing.pdf");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().name, "missing.pdf");
  EXPECT_EQ(missing.error().error, std::system_category().message(ENOENT));
  auto folder = wf::read_named(dir.path());
  ASSERT_FALSE(folder.has_value());
  // Only the absence of the path is checked here, not the wording.
  EXPECT_EQ(folder.error().error.find(dir.path().string()), std::string::npos) << folder.error().error;
  // A font file is read only as far as one byte over what the font check
  // takes; a shorter one whole.
  write(dir.path() / "huge.ttf", std::vector<std::uint8_t>(20'000'000, 7));
  auto head = wf::read_named_head(dir.path() / "huge.ttf", wf::kFontHeadBytes);
  ASSERT_TRUE(head.has_value());
  // 16 x 1024 x 1024 + 1. The one extra byte is enough for the font check to see that the file is
  // too large, without reading all 20 million.
  EXPECT_EQ(head->bytes.size(), 16'777'217u);
  auto whole = wf::read_named_head(dir.path() / "a.txt", wf::kFontHeadBytes);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->bytes.size(), 5u);
  // A pipe that nobody writes to: an ordinary blocking open for reading would wait here until a
  // writer came.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  auto fifo = wf::read_named(dir.path() / "pipe");  // refused, never blocks
  ASSERT_FALSE(fifo.has_value());
  EXPECT_EQ(fifo.error().name, "pipe");
  EXPECT_FALSE(fifo.error().error.empty());
}

TEST(WorkflowPicking, WordListSizeLimit) {
  Fixture f;
  write(f.dir.path() / "words.txt", std::string(wf::kWordListLimit + 1, 'a'));
  // Hands the paths over together with their purpose, so neither a dialog nor a frame is needed.
  // The notice is there as soon as the call returns.
  f.app->parts().file_work().use_paths(wf::FilePurpose::of(wf::FilePurpose::Kind::RedactWordList), {f.dir.path() / "words.txt"});
  EXPECT_EQ(toast(*f.app), "words.txt is too large for a word list (at most 1 MB).");
  // One byte less is read and loaded, without a word.
  write(f.dir.path() / "words.txt", std::string(wf::kWordListLimit, 'a'));
  // Without this the refusal from the first half would still be up, and the check for silence
  // would fail.
  f.app->docs.notices.toast.reset();
  f.app->parts().file_work().use_paths(wf::FilePurpose::of(wf::FilePurpose::Kind::RedactWordList), {f.dir.path() / "words.txt"});
  EXPECT_EQ(toast(*f.app), "");
  EXPECT_FALSE(f.app->parts().redaction().search_draft.words.empty());
}

// ---- Fonts from files ----

namespace {

// A real font from the system's packages. The tests that need one skip themselves where it is not
// installed.
const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

wf::FilePurpose text_box_font() { return wf::FilePurpose::of(wf::FilePurpose::Kind::TextBoxFont); }

}  // namespace

TEST(WorkflowFonts, ATextBoxFontTheCheckRefusesChangesNothing) {
  Fixture f;
  // The tag ttcf at the start is what marks a font collection; the padding to 64 bytes holds no
  // font data.
  std::vector<std::uint8_t> ttc = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16};
  ttc.resize(64, 0);
  write(f.dir.path() / "fonts.ttc", ttc);
  write(f.dir.path() / "huge.ttf", std::vector<std::uint8_t>(20'000'000, 0));
  // Held as a shared pointer, and compared as one below: the refused font must leave this same
  // object in place, not an equal copy.
  const auto kept = std::make_shared<const quarn_cos::Contents>(std::vector<std::uint8_t>{1, 2, 3});
  const struct {
    const char* file;
    const char* notice;
  } cases[] = {
      {"fonts.ttc", "That font can't be used: select a standalone TrueType/OpenType font (not a font collection)."},
      {"huge.ttf", "That font can't be used: the selected font exceeds 16 MiB."},
  };
  for (const auto& c : cases) {
    f.app->parts().file_work().text_box_font = kept;
    f.app->docs.notices.toast.reset();
    // Only the first path is judged. If the second one counted, the row for huge.ttf would show
    // the notice about collections.
    f.app->parts().file_work().use_paths(text_box_font(), {f.dir.path() / c.file, f.dir.path() / "fonts.ttc"});
    EXPECT_EQ(toast(*f.app), c.notice) << c.file;
    EXPECT_EQ(f.app->parts().file_work().text_box_font, kept) << c.file << ": the text-box font stays";
    EXPECT_FALSE(f.app->parts().file_work().picked_font_path) << c.file << ": the remembered path is consumed all the same";
    EXPECT_TRUE(f.app->prefs.recent_fonts.empty()) << c.file;
  }
}

TEST(WorkflowFonts, ATextBoxFontBecomesTheBoxesFontAndTheSelectedBoxs) {
  if (!fs::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  Fixture f;
  const fs::path face = f.dir.path() / "Body.ttf";
  write(face, file_bytes(kDejaVu));
  // Nothing open: the font is taken for later boxes, no edit is made.
  f.app->parts().file_work().use_paths(text_box_font(), {face});
  ASSERT_TRUE(f.app->parts().file_work().text_box_font);
  EXPECT_EQ(*f.app->parts().file_work().text_box_font, file_bytes(kDejaVu));
  ASSERT_FALSE(f.app->prefs.recent_fonts.empty());
  EXPECT_EQ(f.app->prefs.recent_fonts.front().path, face.string());
  EXPECT_EQ(f.app->prefs.recent_fonts.front().family, "DejaVu Sans");

  // With a box selected, that box is rewritten in the font as one step.
  const qd::DocId id = f.open_tab(numbered_pdf(1), "boxes.pdf");
  quarn_edit::added::types::AddedText box;
  box.text = "Hello";
  box.rect = {72, 600, 272, 620};
  ASSERT_TRUE(f.app->apply_edit(quarn_engine::edit::Edit(quarn_engine::edit::AddText{box, 0})));
  // Points the selection at the box just added. This is what makes the next font choice edit that
  // box as well as set the font for later ones.
  f.app->view_state.views.at(*f.app->docs.active).content.selected = std::pair<std::size_t, std::size_t>{0, 0};
  const auto before = f.app->parts().file_work().text_box_font;
  f.app->parts().file_work().use_paths(text_box_font(), {face});
  const auto* doc = f.app->docs.session.get(id);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->undo_label(), std::optional<std::string>("Edit content"));
  // Still one item: the box was changed in place, and no second one was laid over it.
  ASSERT_EQ(doc->added().items.size(), 1u);
  const auto* text = std::get_if<quarn_edit::added::types::AddedText>(&doc->added().items[0].content);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "Hello");
  ASSERT_TRUE(text->font);
  EXPECT_EQ(*text->font, file_bytes(kDejaVu));
  EXPECT_NE(f.app->parts().file_work().text_box_font, before) << "each accepted font replaces the last";
  EXPECT_EQ(f.app->prefs.recent_fonts.size(), 1u) << "the same face moves to the front, not in twice";
}

TEST(WorkflowFonts, AParagraphFontIsEmbeddedAsOneStep) {
  if (!fs::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  Fixture f;
  const fs::path face = f.dir.path() / "Body.ttf";
  write(face, file_bytes(kDejaVu));
  write(f.dir.path() / "notes.ttf", "not a font at all\n");
  const qd::DocId id = f.open_tab(numbered_pdf(2), "para.pdf");
  auto& view = f.app->view_state.views.at(*f.app->docs.active);
  // An editor on another page is left alone.
  quarn_desktop::tools::edit_text_ui::LineEditor editor;
  // Index 1 is the second page, while the font below is asked for on page 0, so this editor must
  // keep its page and get no chosen font.
  editor.page = 1;
  editor.text = editor.applied_text = "Page 2";
  view.line_editor = editor;

  // A file the embedding refuses: the edit's own failure, nothing recorded.
  f.app->docs.notices.toast.reset();
  f.app->parts().file_work().use_paths(wf::FilePurpose::paragraph_font(0), {f.dir.path() / "notes.ttf"});
  // Only the start of the notice is fixed, since the rest is the embedding's own reason. rfind
  // with position 0 looks at the beginning alone.
  EXPECT_EQ(toast(*f.app).rfind("Load document font failed: ", 0), 0u) << toast(*f.app);
  EXPECT_FALSE(f.app->parts().file_work().picked_font_path);
  EXPECT_TRUE(f.app->prefs.recent_fonts.empty());
  EXPECT_EQ(f.app->docs.session.get(id)->undo_steps(), 0u);

  f.app->docs.notices.toast.reset();
  f.app->parts().file_work().use_paths(wf::FilePurpose::paragraph_font(0), {face});
  const auto* doc = f.app->docs.session.get(id);
  // The refused file recorded no step, so the count goes from 0 to 1 for this font.
  EXPECT_EQ(doc->undo_steps(), 1u);
  EXPECT_EQ(doc->undo_label(), std::optional<std::string>("Load document font"));
  ASSERT_FALSE(f.app->prefs.recent_fonts.empty());
  EXPECT_EQ(f.app->prefs.recent_fonts.front().path, face.string());
  // With the open editor on another page there is no paragraph here to switch, so the notice about
  // a failed switch must stay away.
  EXPECT_NE(toast(*f.app), "That font was added to the document, but this paragraph couldn't switch to it.");
  ASSERT_TRUE(view.line_editor);
  EXPECT_EQ(view.line_editor->page, 1u);
  EXPECT_FALSE(view.line_editor->chosen_font);
  EXPECT_FALSE(view.requests.edit_waiting());
  EXPECT_FALSE(f.app->parts().file_work().text_box_font) << "a paragraph font is not the text boxes' font";
}

// ---- Creating PDFs from files ----

TEST(WorkflowCreate, CancelledPickerDoesNothing) {
  Fixture f;
  // An empty answer stands for a cancelled dialog.
  f.dialogs->answers.push_back({});
  f.app->docs.notices.toast.reset();
  ASSERT_TRUE(f.app->execute("create.multiple"));
  f.answer_all();
  EXPECT_EQ(f.dialogs->asks(), 1u);
  EXPECT_EQ(f.dialogs->asked[0].kind, pk::Ask::Kind::Files);
  EXPECT_TRUE(f.app->docs.tabs.empty());
  EXPECT_EQ(toast(*f.app), "");
}

TEST(WorkflowCreate, CombinedFromPictureTextAndPdf) {
  Fixture f;
  write(f.dir.path() / "a.png", png());
  write(f.dir.path() / "b.txt", "Hello from a text file\n");
  write(f.dir.path() / "c.pdf", numbered_pdf(2));
  // The order of the paths is the order of the pages in the result.
  f.dialogs->answers.push_back({f.dir.path() / "a.png", f.dir.path() / "b.txt", f.dir.path() / "c.pdf"});
  ASSERT_TRUE(f.app->execute("create.multiple"));
  f.answer_all();
  ASSERT_EQ(f.app->docs.tabs.size(), 1u);
  EXPECT_EQ(f.app->docs.tabs[0].name, "Combined.pdf");
  EXPECT_EQ(toast(*f.app), "Created a PDF from 3 files");
  const qd::DocId id = f.app->docs.tabs[0].doc;
  // One page for the picture, one for the text and two from the PDF.
  EXPECT_EQ(f.pages(id), 4u);
  EXPECT_TRUE(f.app->has_unsaved_work(0));
  EXPECT_TRUE(f.app->view_state.views.at(0).organize);
  const fs::path saved = f.save_active("combined-out.pdf");
  EXPECT_TRUE(qpdf_clean(saved));
  // Picture first, then the text, then the PDF's two pages.
  EXPECT_NE(run("pdftotext -f 2 -l 2 '" + saved.string() + "' -").find("Hello from a text file"), std::string::npos);
  EXPECT_NE(run("pdftotext -f 4 -l 4 '" + saved.string() + "' -").find("Page 2"), std::string::npos);
}

TEST(WorkflowCreate, CombinedReportsWhatItLeftOutOrCouldNotRead) {
  Fixture f;
  write(f.dir.path() / "c.pdf", numbered_pdf(1));
  write(f.dir.path() / "d.docx", "PK not a pdf");
  // The .docx is refused for its type, so it is left out and named while the other file still
  // becomes a PDF.
  f.app->parts().file_work().create_combined({f.dir.path() / "c.pdf", f.dir.path() / "d.docx"});
  EXPECT_EQ(toast(*f.app), "Created a PDF from 1 files; left out: d.docx");
  f.app->parts().file_work().create_combined({f.dir.path() / "d.docx"});
  EXPECT_EQ(toast(*f.app), "None of those files can be made into a PDF; use PDFs, images or .txt files");
  const std::size_t tabs = f.app->docs.tabs.size();
  // A usable type that cannot be read stops the whole run, unlike the .docx above: c.pdf is fine,
  // yet no tab is opened.
  f.app->parts().file_work().create_combined({f.dir.path() / "c.pdf", f.dir.path() / "gone.pdf"});
  EXPECT_EQ(toast(*f.app), "Couldn't read gone.pdf: " + std::system_category().message(ENOENT));
  EXPECT_EQ(f.app->docs.tabs.size(), tabs);
}

TEST(WorkflowCreate, SeparatePdfsNeverReplaceAFile) {
  Fixture f;
  const fs::path in = f.dir.path() / "in";
  const fs::path out = f.dir.path() / "out";
  fs::create_directories(in);
  fs::create_directories(out);
  write(in / "a.png", png());
  write(in / "a.txt", "text\n");
  write(in / "c.pdf", numbered_pdf(1));
  // Differs from a.pdf only in case, and still takes that name. So a.png gets the number 2 and
  // a.txt, which has the same stem, the number 3.
  write(out / "A.PDF", "keep me");
  write(in / "w.docx", "PK not a pdf");
  f.dialogs->answers.push_back({in / "a.png", in / "a.txt", in / "c.pdf", in / "w.docx", in / "gone.png"});
  // Answers are taken in the order of the questions: first the files, then the folder to write to.
  f.dialogs->answers.push_back({out});
  ASSERT_TRUE(f.app->execute("create.multiple_separate"));
  f.answer_all();
  ASSERT_EQ(f.dialogs->asks(), 2u);
  EXPECT_EQ(f.dialogs->asked[1].kind, pk::Ask::Kind::Folder);
  EXPECT_EQ(f.dialogs->asked[1].dialog.title, "Choose a folder for the exported files");
  EXPECT_TRUE(qpdf_clean(out / "a (2).pdf"));
  EXPECT_TRUE(qpdf_clean(out / "a (3).pdf"));
  EXPECT_FALSE(fs::exists(out / "a.pdf"));
  EXPECT_FALSE(fs::exists(out / "c.pdf"));
  std::ifstream kept(out / "A.PDF");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
  // The conversion's own sentence names the file, and is shown as it is.
  EXPECT_EQ(toast(*f.app), "Left out: c.pdf (already a PDF), w.docx (w.docx: this file type can't be converted; use a "
                           "PDF, an image or a .txt file), gone.png (" +
                               std::system_category().message(ENOENT) + ")");

  // A folder the names can't be looked up in: the write's own error, not a
  // run out of names.
  f.app->parts().file_work().write_separate_pdfs({in / "a.png"}, in / "a.txt");
  const std::string notice = toast(*f.app);
  EXPECT_EQ(notice.rfind("Left out: a.png (", 0), 0u) << notice;
  EXPECT_NE(notice.find(std::system_category().message(ENOTDIR)), std::string::npos) << notice;
}

TEST(WorkflowCreate, OpeningAPictureGivesAnUnsavedPdf) {
  Fixture f;
  write(f.dir.path() / "a.png", png());
  auto opened = qd::open::open_path(f.app->docs, f.dir.path() / "a.png");
  EXPECT_NE(opened, qd::OpenOutcome::Failed) << toast(*f.app);
  // The outcome above is only checked for not being a failure, because the converted document may
  // take some frames to appear as a tab.
  frames_until(f.frames, *f.app, [&] { return !f.app->docs.tabs.empty(); });
  ASSERT_EQ(f.app->docs.tabs.size(), 1u);
  EXPECT_EQ(f.app->docs.tabs[0].name, "a.pdf");
  EXPECT_TRUE(f.app->has_unsaved_work(0));
  EXPECT_EQ(f.pages(f.app->docs.tabs[0].doc), 1u);
}

// ---- Writing several files ----

TEST(WorkflowWrite, StopsAtTheFirstFailureAndKeepsWhatWasWritten) {
  Fixture f;
  const fs::path out = f.dir.path() / "out";
  fs::create_directories(out);
  // A name longer than the file system takes: the second write fails.
  const std::string too_long = std::string(300, 'b') + ".pdf";
  auto bytes = std::make_shared<const quarn_cos::Contents>(numbered_pdf(1));
  f.dialogs->answers.push_back({out});
  f.app->parts().file_work().write_files({{"a.pdf", bytes}, {too_long, bytes}, {"c.pdf", bytes}}, "Title");
  f.answer_all();
  // Files are written in the order given and nothing is taken back: a.pdf stays although the
  // second file failed, and c.pdf after it is not written.
  EXPECT_TRUE(fs::is_regular_file(out / "a.pdf"));
  EXPECT_FALSE(fs::exists(out / "c.pdf"));
  EXPECT_TRUE(toast(*f.app).starts_with("Couldn't write " + too_long + ": ")) << toast(*f.app);

  // A file already there is replaced without asking, and a later file of
  // the same name replaces the earlier one; the notice counts both.
  write(out / "c (2).pdf", numbered_pdf(1));
  auto other = std::make_shared<const quarn_cos::Contents>(numbered_pdf(3));
  f.dialogs->answers.push_back({out});
  // a.pdf goes from one page to three. c.pdf is written with one page and then again with three,
  // so the later content wins and the count in the notice is 3.
  f.app->parts().file_work().write_files({{"a.pdf", other}, {"c.pdf", bytes}, {"c.pdf", other}}, "Title");
  f.answer_all();
  EXPECT_EQ(page_count(out / "a.pdf"), "3");
  EXPECT_EQ(page_count(out / "c.pdf"), "3");
  EXPECT_FALSE(fs::exists(out / "a (2).pdf"));
  EXPECT_EQ(page_count(out / "c (2).pdf"), "1");
  EXPECT_EQ(toast(*f.app), "Wrote 3 files to " + out.string());

  // A read-only file of that name is refused and kept.
  fs::permissions(out / "a.pdf", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  f.dialogs->answers.push_back({out});
  f.app->parts().file_work().write_files({{"a.pdf", bytes}}, "Title");
  f.answer_all();
  // The refused bytes hold one page, so three pages show that the earlier file was not touched.
  EXPECT_EQ(page_count(out / "a.pdf"), "3");
  EXPECT_EQ(toast(*f.app), "Couldn't write a.pdf: the file is read-only; save a copy with Save As");

  // A name that is not plain asks nothing.
  const std::size_t asks = f.dialogs->asks();
  f.app->parts().file_work().write_files({{"x/y.pdf", bytes}}, "Title");
  f.answer_all();
  EXPECT_EQ(f.dialogs->asks(), asks);
  EXPECT_EQ(toast(*f.app), "Couldn't write x/y.pdf: the name is not a plain file name");

  // A cancelled folder dialog writes nothing and says nothing.
  f.app->docs.notices.toast.reset();
  f.dialogs->answers.push_back({});
  f.app->parts().file_work().write_files({{"d.pdf", bytes}}, "Title");
  f.answer_all();
  EXPECT_FALSE(fs::exists(out / "d.pdf"));
  EXPECT_EQ(toast(*f.app), "");
}

// ---- Extracting and splitting a ten-page report ----

TEST(WorkflowPages, ExtractRangesThenDeleteInOneStep) {
  Fixture f;
  const qd::DocId source = f.open_tab(numbered_pdf(10), "Report.pdf");
  f.app->parts().page_dialogs().open_extract();
  // The draft starts with the document's stem. Left as it is, it leads to the "(extract)" name
  // checked below.
  EXPECT_EQ(f.app->parts().page_dialogs().extract_draft.file_name, "Report");
  f.app->parts().page_dialogs().extract_draft.ranges = "5-3, 1, 3";
  f.app->parts().page_dialogs().extract_draft.delete_after = true;
  f.app->parts().file_work().extract_selection();
  ASSERT_EQ(f.app->docs.tabs.size(), 2u);
  EXPECT_EQ(f.app->docs.tabs[1].name, "Report (extract).pdf");
  EXPECT_EQ(toast(*f.app), "Extracted 4 pages");
  // The copy holds 5, 4, 3, 1 in that order.
  f.app->docs.active = 1;
  const fs::path copy = f.save_active("extract.pdf");
  EXPECT_TRUE(qpdf_clean(copy));
  // Pages come in the order typed: 5-3 gives 5, 4, 3, then 1 follows, and the repeated 3 adds
  // nothing.
  const char* expected[] = {"Page 5", "Page 4", "Page 3", "Page 1"};
  for (int i = 0; i < 4; ++i)
    EXPECT_NE(run("pdftotext -f " + std::to_string(i + 1) + " -l " + std::to_string(i + 1) + " '" + copy.string() +
                  "' -")
                  .find(expected[i]),
              std::string::npos)
        << i;
  // The source lost those four pages in one undo step.
  EXPECT_EQ(f.pages(source), 6u);
  // Undo works on the active document, so the source has to be active again. One undo must bring
  // back all four pages, 6 + 4 = 10.
  f.app->docs.active = 0;
  ASSERT_TRUE(f.app->undo());
  EXPECT_EQ(f.pages(source), 10u);
}

TEST(WorkflowPages, ExtractRefusesRangesThatGiveNoPages) {
  Fixture f;
  const qd::DocId source = f.open_tab(numbered_pdf(10), "Report.pdf");
  const std::pair<const char*, const char*> cases[] = {
      {"0", "Couldn't extract pages: page 0 is out of range (1\u201310)"},
      {"2-11", "Couldn't extract pages: page 11 is out of range (1\u201310)"},
      {",;,", "Couldn't extract pages: No pages selected"},
  };
  for (const auto& [ranges, notice] : cases) {
    f.app->parts().page_dialogs().open_extract();
    f.app->parts().page_dialogs().extract_draft.ranges = ranges;
    // Deletion is asked for on purpose: a refused range must leave all ten pages of the source in
    // place.
    f.app->parts().page_dialogs().extract_draft.delete_after = true;
    f.app->parts().file_work().extract_selection();
    EXPECT_EQ(toast(*f.app), notice) << ranges;
    EXPECT_EQ(f.app->docs.tabs.size(), 1u) << ranges;
    EXPECT_EQ(f.pages(source), 10u) << ranges;
  }
}

TEST(WorkflowPages, ExtractSeparateFilesKeepsTheOpenReport) {
  Fixture f;
  const fs::path folder = f.dir.path() / "out";
  fs::create_directories(folder);
  write(folder / "report.pdf", numbered_pdf(10));
  // The tab is tied to the file that lies in the folder about to be written to, so an output of
  // that name would hit the open document.
  const qd::DocId source = f.open_tab(numbered_pdf(10), "report.pdf", (folder / "report.pdf").string());
  f.app->parts().page_dialogs().open_extract();
  // The same as the stem, so it counts as no name of its own, and the file is named after its
  // page.
  f.app->parts().page_dialogs().extract_draft.file_name = "report";
  f.app->parts().page_dialogs().extract_draft.ranges = "2";
  f.app->parts().page_dialogs().extract_draft.separate_files = true;
  f.app->parts().page_dialogs().extract_draft.delete_after = false;
  f.dialogs->answers.push_back({folder});
  f.app->parts().file_work().extract_selection();
  f.answer_all();
  // "report (page 2).pdf": the default naming, never the open file itself.
  EXPECT_TRUE(qpdf_clean(folder / "report (page 2).pdf")) << toast(*f.app);
  EXPECT_EQ(page_count(folder / "report.pdf"), "10");
  EXPECT_EQ(f.pages(source), 10u);
  EXPECT_EQ(toast(*f.app), "Wrote 1 file to " + folder.string());

  // A typed name that is the open file's takes the next free number.
  f.dialogs->answers.push_back({folder});
  // write_files otherwise replaces a file of the same name. A file that is open in a tab is the
  // exception, and the output takes a number instead.
  f.app->parts().file_work().write_files({{"report.pdf", std::make_shared<const quarn_cos::Contents>(numbered_pdf(1))}}, "T");
  f.answer_all();
  EXPECT_TRUE(qpdf_clean(folder / "report (2).pdf"));
  EXPECT_EQ(page_count(folder / "report.pdf"), "10");
}

TEST(WorkflowPages, SplitEveryThreePages) {
  Fixture f;
  const fs::path folder = f.dir.path() / "parts";
  fs::create_directories(folder);
  f.open_tab(numbered_pdf(10), "Report.pdf");
  f.dialogs->answers.push_back({folder});
  f.app->parts().file_work().split_active(wf::SplitPlan{wf::SplitPlan::Pages{std::size_t{3}}});
  f.answer_all();
  ASSERT_GE(f.dialogs->asks(), 1u);
  EXPECT_EQ(f.dialogs->asked.back().dialog.title, "Choose a folder for the split files");
  // Ten pages in threes leave one over, and a part with a single page is named "page", not
  // "pages". Without titles the parts are named by their ranges.
  for (const char* name : {"Report (pages 1-3).pdf", "Report (pages 4-6).pdf", "Report (pages 7-9).pdf",
                           "Report (page 10).pdf"})
    EXPECT_TRUE(qpdf_clean(folder / name)) << name;
  EXPECT_EQ(toast(*f.app), "Wrote 4 files to " + folder.string());
  EXPECT_NE(run("pdftotext '" + (folder / "Report (page 10).pdf").string() + "' -").find("Page 10"), std::string::npos);
}

// ---- Comment summaries ----

TEST(WorkflowSummary, NamedAfterTheDocumentsStem) {
  Fixture f;
  // A .PDF ending is taken off, but only the last part goes, so Report.final stays. The name .pdf
  // is all stem, and therefore gets a second ending.
  const std::pair<const char*, const char*> cases[] = {
      {"Scan.PDF", "Summary of comments on Scan.pdf"},
      {"Report.final.pdf", "Summary of comments on Report.final.pdf"},
      {".pdf", "Summary of comments on .pdf.pdf"},
      {"Notes", "Summary of comments on Notes.pdf"},
  };
  for (const auto& [name, summary] : cases) {
    f.open_tab(numbered_pdf(1), name);
    // Tabs pile up in the one fixture, so the count is taken anew in each round. It is also the
    // index that the summary's tab will get, as checked against the active tab below.
    const std::size_t tabs = f.app->docs.tabs.size();
    f.app->parts().file_work().summarize_comments(quarn_engine::comments::SummarySort::Page);
    ASSERT_EQ(f.app->docs.tabs.size(), tabs + 1) << name << ": " << toast(*f.app);
    EXPECT_EQ(f.app->docs.tabs.back().name, summary);
    EXPECT_EQ(*f.app->docs.active, tabs);
    EXPECT_TRUE(f.app->has_unsaved_work(tabs));
    EXPECT_EQ(toast(*f.app), "Created a comment summary");
  }
}

// ---- Inserting, replacing and rotating pages ----

namespace {

// A PDF whose page i reads "{prefix} i+1".
std::vector<std::uint8_t> labelled_pdf(const std::string& prefix, int pages) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  for (int i = 1; i <= pages; ++i)
    b.add_page("BT /F1 24 Tf 72 700 Td (" + prefix + " " + std::to_string(i) + ") Tj ET");
  return b.build();
}

wf::PickedFile picked(std::string name, std::vector<std::uint8_t> bytes) { return {std::move(name), std::move(bytes)}; }

// Reads the selection of the active tab as a list that can be compared; a tab must be active.
std::vector<std::size_t> selection(const QuarnApp& app) {
  const auto& pages = app.view_state.views.at(*app.docs.active).selected_pages;
  return {pages.begin(), pages.end()};
}

// The end is not included: run_of(2, 5) is 2, 3, 4.
std::vector<std::size_t> run_of(std::size_t first, std::size_t end) {
  std::vector<std::size_t> out;
  for (std::size_t p = first; p < end; ++p) out.push_back(p);
  return out;
}

// Each page's text as pdftotext reads it, one entry per page.
std::vector<std::string> page_texts(const fs::path& file, std::size_t pages) {
  std::vector<std::string> out;
  for (std::size_t p = 1; p <= pages; ++p) {
    // pdftotext counts pages from one and ends each with a form feed, which is stripped below
    // along with the newlines. A page without text, such as a picture's, gives an empty string.
    std::string text = run("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" + file.string() +
                           "' - 2>/dev/null");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\f')) text.pop_back();
    out.push_back(text);
  }
  return out;
}

}  // namespace

TEST(WorkflowInsert, AfterTheSelectionEachFileItsOwnStep) {
  Fixture f;
  const qd::DocId id = f.open_tab(labelled_pdf("Old", 5), "Doc.pdf");
  // Index 1 is the second page, so the new pages start at index 2.
  f.app->view_state.views[0].select_pages(std::vector<std::size_t>{1});
  // A file no converter takes sits between two good ones: it is reported
  // and the others go in next to each other.
  std::vector<wf::PickedFile> files;
  files.push_back(picked("a.pdf", labelled_pdf("Ant", 2)));
  files.push_back(picked("junk.xyz", {'n', 'o', 'p', 'e'}));
  files.push_back(picked("b.png", png()));
  f.app->parts().file_work().insert_files(std::move(files));
  EXPECT_FALSE(toast(*f.app).empty());
  EXPECT_EQ(f.pages(id), 8u);
  // All three inserted pages end up selected, across both files: two from a.pdf and one from the
  // picture.
  EXPECT_EQ(selection(*f.app), run_of(2, 5));
  EXPECT_FALSE(f.app->view_state.views[0].pending_insert);
  const fs::path saved = f.save_active("inserted.pdf");
  EXPECT_TRUE(qpdf_clean(saved));
  // The empty entry is the picture's page, right after the pages of a.pdf: the refused file
  // between them leaves no gap.
  const std::vector<std::string> want = {"Old 1", "Old 2", "Ant 1", "Ant 2", "", "Old 3", "Old 4", "Old 5"};
  EXPECT_EQ(page_texts(saved, 8), want);
  // One undo step per file, the last file first.
  auto undone = f.app->docs.session.undo(id);
  ASSERT_TRUE(undone.has_value());
  EXPECT_EQ(undone->said(undone->key), "Insert pages from b.png");
  EXPECT_EQ(f.pages(id), 7u);
  undone = f.app->docs.session.undo(id);
  ASSERT_TRUE(undone.has_value());
  EXPECT_EQ(undone->said(undone->key), "Insert pages from a.pdf");
  EXPECT_EQ(f.pages(id), 5u);
}

TEST(WorkflowInsert, WhereThePagesGo) {
  struct Case {
    const char* what;
    std::optional<std::size_t> pending;
    std::vector<std::size_t> selected;
    std::size_t current;
    std::size_t first;  // where the inserted pages start
  };
  // A chosen gap wins over everything else and is cut to the page count, so 99 becomes 5. Next
  // comes the place after the highest selected page, 3 + 1 = 4, whatever lies between. Only
  // without a selection does the current page decide, 0 + 1 = 1.
  const Case cases[] = {
      {"a gap before the first page", 0, {1}, 3, 0},
      {"a gap past the end", 99, {}, 0, 5},
      {"after the last selected page", std::nullopt, {1, 3}, 0, 4},
      {"after the current page", std::nullopt, {}, 0, 1},
      {"after the last page", std::nullopt, {4}, 0, 5},
  };
  for (const Case& c : cases) {
    Fixture f;
    const qd::DocId id = f.open_tab(labelled_pdf("Old", 5), "Doc.pdf");
    auto& view = f.app->view_state.views[0];
    view.select_pages(c.selected);
    view.current_page = c.current;
    view.pending_insert = c.pending;
    std::vector<wf::PickedFile> files;
    files.push_back(picked("a.pdf", labelled_pdf("Ant", 2)));
    files.push_back(picked("b.pdf", labelled_pdf("Bee", 1)));
    f.app->parts().file_work().insert_files(std::move(files));
    EXPECT_EQ(f.pages(id), 8u) << c.what;
    EXPECT_EQ(selection(*f.app), run_of(c.first, c.first + 3)) << c.what;
    const auto texts = page_texts(f.save_active("out.pdf"), 8);
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[c.first], "Ant 1") << c.what;
    // Ant fills two places, so the second file has to start at first + 2. Each file goes in after
    // the one before it, not at the same gap.
    EXPECT_EQ(texts[c.first + 2], "Bee 1") << c.what;
  }
}

// The Open dialog offers PDFs, and pictures and text files, which open
// converted to PDF. Asking for it is the user's own act, even if the dialog
// is then cancelled.
TEST(WorkflowPicking, TheOpenDialogOffersPdfsAndWhatConvertsToPdf) {
  Fixture f;
  ASSERT_FALSE(f.app->docs.user_engaged);
  ASSERT_TRUE(f.app->execute("file.open"));
  EXPECT_TRUE(f.app->docs.user_engaged);
  // No answer was queued for this dialog; the wait ends once the picker has closed.
  f.answer_all();
  ASSERT_EQ(f.dialogs->asks(), 1u);
  const auto& filters = f.dialogs->asked[0].dialog.filters;
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].name, "PDF");
  EXPECT_EQ(filters[1].name, "Images and text (converted to PDF)");
  EXPECT_EQ(f.dialogs->asked[0].kind, pk::Ask::Kind::Files);
}

TEST(WorkflowInsert, FromTheCommandAndFromDroppedPaths) {
  Fixture f;
  const qd::DocId id = f.open_tab(labelled_pdf("Old", 3), "Doc.pdf");
  write(f.dir.path() / "two.pdf", labelled_pdf("T", 2));
  f.dialogs->answers.push_back({f.dir.path() / "two.pdf"});
  f.app->view_state.views[0].pending_insert = 0;  // a plain command forgets an earlier gap
  ASSERT_TRUE(f.app->execute("page.insert"));
  f.answer_all();
  ASSERT_EQ(f.dialogs->asks(), 1u);
  EXPECT_EQ(f.dialogs->asked[0].kind, pk::Ask::Kind::Files);
  ASSERT_EQ(f.dialogs->asked[0].dialog.filters.size(), 2u);
  EXPECT_EQ(f.pages(id), 5u);
  // The pages go in after the current page 0, at 1 and 2. Had the old gap at 0 still counted, they
  // would be at 0 and 1.
  EXPECT_EQ(selection(*f.app), run_of(1, 3));

  // Dropped on the grid: a path that can no longer be read is told, the
  // bytes still go in at the gap the drop chose.
  f.app->view_state.views[0].pending_insert = 5;
  std::vector<qd::drops::InsertItem> items;
  // An item carries either the bytes themselves or a path that is read only when the insertion
  // runs, which is why just the second one can fail to be read.
  items.push_back({"one.pdf", labelled_pdf("O", 1)});
  items.push_back({"gone.pdf", f.dir.path() / "gone.pdf"});
  f.app->parts().file_work().insert_each(std::move(items));
  EXPECT_EQ(f.pages(id), 6u);
  EXPECT_EQ(selection(*f.app), run_of(5, 6));
  EXPECT_TRUE(toast(*f.app).starts_with("Couldn't read gone.pdf: ")) << toast(*f.app);
  // Read, then failed: nothing inserted, nothing selected anew.
  std::vector<qd::drops::InsertItem> gone;
  gone.push_back({"gone.pdf", f.dir.path() / "gone.pdf"});
  f.app->parts().file_work().insert_each(std::move(gone));
  EXPECT_EQ(f.pages(id), 6u);
}

TEST(WorkflowReplace, DraftFromTheSelectionOrCurrentPage) {
  Fixture f;
  const qd::DocId id = f.open_tab(labelled_pdf("Old", 8), "Doc.pdf");
  auto& view = f.app->view_state.views[0];
  view.select_pages(std::vector<std::size_t>{2, 3, 6});
  f.app->parts().file_work().start_replace("new.pdf", labelled_pdf("N", 4));
  ASSERT_TRUE(f.app->parts().page_dialogs().replace_draft);
  {
    // The reference is kept to this block, because the next start_replace puts another draft in
    // its place.
    const wf::ReplaceDraft& d = *f.app->parts().page_dialogs().replace_draft;
    // Targets are indexes from zero, while the two range fields count from one and span them: 2 to
    // 6 becomes 3 to 7. That span also covers pages that are not targets, and the draft starts
    // with the range switched off.
    EXPECT_EQ(d.targets, (std::vector<std::size_t>{2, 3, 6}));
    EXPECT_EQ(d.from_page, 3u);
    EXPECT_EQ(d.to_page, 7u);
    EXPECT_EQ(d.file_pages, 4u);
    EXPECT_EQ(d.source_first, 1u);
    EXPECT_FALSE(d.use_range);
    EXPECT_EQ(d.file_name, "new.pdf");
    EXPECT_EQ(d.document_id, id.value);
    // The draft notes the document's change count as it was made; nothing was edited since, so the
    // two are equal.
    EXPECT_EQ(d.expected_change, f.app->docs.session.get(id)->changes());
  }
  view.select_pages(std::vector<std::size_t>{});
  view.current_page = 4;
  f.app->parts().file_work().start_replace("new.pdf", labelled_pdf("N", 1));
  ASSERT_TRUE(f.app->parts().page_dialogs().replace_draft);
  // With nothing selected the current page is the only target: index 4, shown as page 5 at both
  // ends of the range.
  EXPECT_EQ(f.app->parts().page_dialogs().replace_draft->targets, (std::vector<std::size_t>{4}));
  EXPECT_EQ(f.app->parts().page_dialogs().replace_draft->from_page, 5u);
  EXPECT_EQ(f.app->parts().page_dialogs().replace_draft->to_page, 5u);
  // Neither a picture nor a damaged PDF is a replacement, nor one cut off
  // inside its first page (its pages can't be counted); the draft before
  // stays, and the reason names the file once.
  const std::string unread_tree =
      "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R] "
      "/Count 2 >>\nendobj\n3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Reso";
  const std::pair<std::string, std::vector<std::uint8_t>> refused[] = {
      {"a.png", png()},
      {"bad.pdf", {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'x'}},
      {"tree.pdf", std::vector<std::uint8_t>(unread_tree.begin(), unread_tree.end())}};
  for (const auto& [name, bytes] : refused) {
    f.app->parts().file_work().start_replace(name, bytes);
    EXPECT_TRUE(toast(*f.app).starts_with("Couldn't use " + name + ": ")) << toast(*f.app);
    // "Couldn't use " is 13 characters long, so the search begins just after the first mention of
    // the name and must find no second one.
    EXPECT_EQ(toast(*f.app).find(name, 13 + name.size()), std::string::npos) << toast(*f.app);
    ASSERT_TRUE(f.app->parts().page_dialogs().replace_draft);
    // One page is the size of the last accepted file, so this shows that the refused file did not
    // replace that draft.
    EXPECT_EQ(f.app->parts().page_dialogs().replace_draft->file_pages, 1u);
  }
}

TEST(WorkflowRotate, ChoicesPickThePages) {
  using C = wf::RotateChoices;
  struct Case {
    const char* what;
    C choices;
    std::vector<std::size_t> selected;
    std::size_t pages;
    std::vector<std::size_t> turned;  // empty: "No pages match those choices"
  };
  auto choices = [](C::Scope scope, std::size_t from, std::size_t to, C::Parity parity,
                    C::Orientation orientation = C::Orientation::Any) {
    C c;
    c.scope = scope;
    c.from = from;
    c.to = to;
    c.parity = parity;
    c.orientation = orientation;
    return c;
  };
  // Parity goes by page numbers from one: odd pages are indexes 0, 2, 4, and of the selected 1 and
  // 2 only index 1, page 2, is even. A backwards range matches nothing here, unlike in the extract
  // dialog. An end of 99 is cut to the last page, and a start of 0 works like 1.
  const Case cases[] = {
      {"odd pages of all", choices(C::Scope::All, 1, 1, C::Parity::Odd), {}, 5, {0, 2, 4}},
      {"even pages of the selection", choices(C::Scope::Selection, 1, 1, C::Parity::Even), {1, 2}, 5, {1}},
      {"a range backwards", choices(C::Scope::Range, 4, 2, C::Parity::Both), {}, 5, {}},
      {"a range past the end", choices(C::Scope::Range, 3, 99, C::Parity::Both), {}, 10, run_of(2, 10)},
      {"a range from 0", choices(C::Scope::Range, 0, 2, C::Parity::Both), {}, 5, {0, 1}},
      {"landscape among portraits", choices(C::Scope::All, 1, 1, C::Parity::Both, C::Orientation::Landscape), {}, 5, {}},
      {"a square page is portrait", choices(C::Scope::All, 1, 1, C::Parity::Both, C::Orientation::Portrait), {}, 5,
       run_of(0, 5)},
  };
  for (const Case& c : cases) {
    Fixture f;
    quarn_testkit::PdfBuilder b;
    // The first page is 500 by 500 and the rest are 500 by 700, so no page is landscape and the
    // square one has to be counted with the portraits.
    for (std::size_t i = 0; i < c.pages; ++i) b.add_page("", 500, i == 0 ? 500 : 700);
    const qd::DocId id = f.open_tab(b.build(), "Doc.pdf");
    f.app->view_state.views[0].select_pages(c.selected);
    f.app->parts().page_dialogs().rotate_choices = c.choices;
    // Set after the assignment above, which replaces the whole set of choices, the angle included.
    f.app->parts().page_dialogs().rotate_choices.angle = 90;
    f.app->docs.notices.toast.reset();
    f.app->parts().file_work().rotate_with_draft();
    const auto& pages = f.app->docs.session.get(id)->info().pages;
    // The pages start without a rotation, so those now at 90 are the ones that the choices picked.
    std::vector<std::size_t> turned;
    for (std::size_t i = 0; i < pages.size(); ++i)
      if (pages[i].rotation == 90) turned.push_back(i);
    EXPECT_EQ(turned, c.turned) << c.what;
    // When nothing matches, the user must be told; a silent run would look like success.
    if (c.turned.empty()) {
      EXPECT_EQ(toast(*f.app), "No pages match those choices") << c.what;
    }
  }
}

TEST(WorkflowRotate, OddPagesTurnAsOneStep) {
  Fixture f;
  const qd::DocId id = f.open_tab(labelled_pdf("P", 5), "Doc.pdf");
  f.app->parts().page_dialogs().rotate_choices.parity = wf::RotateChoices::Parity::Odd;
  f.app->parts().page_dialogs().rotate_choices.angle = 270;
  f.app->parts().file_work().rotate_with_draft();
  const fs::path saved = f.save_active("turned.pdf");
  EXPECT_TRUE(qpdf_clean(saved));
  // pdfinfo reports each page's effective rotation, in page order.
  const std::string info = run("pdfinfo -f 1 -l 5 '" + saved.string() + "' 2>/dev/null | awk '/ rot:/ {print $NF}'");
  std::vector<std::string> rotations;
  // Splits the output at its newlines. start moves past each one before the next is looked for,
  // and awk ends every line with a newline, so the last page is not lost.
  std::size_t start = 0;
  for (std::size_t nl = info.find('\n'); nl != std::string::npos; start = nl + 1, nl = info.find('\n', start))
    rotations.push_back(info.substr(start, nl - start));
  EXPECT_EQ(rotations, (std::vector<std::string>{"270", "0", "270", "0", "270"}));
  auto undone = f.app->docs.session.undo(id);
  ASSERT_TRUE(undone.has_value());
  EXPECT_EQ(undone->said(undone->key), "Rotate pages");
  // Three pages were turned, and the single undo above has to bring all of them back to 0.
  for (const auto& page : f.app->docs.session.get(id)->info().pages) EXPECT_EQ(page.rotation, 0);
}

}  // namespace QUARN_TEST_FILE
