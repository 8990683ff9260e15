// The OCR editor without a window: lines from words, what areas keep, how a
// reading's result lands (cancelled, failed, a region), apply's words, the
// area history, the project file's bytes and its reader, and the document
// a project binds to.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include <imgui.h>

#include "app_harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "ocr_fake_reader.hpp"
#include "quarn_desktop/workflows/ocr_editor.hpp"
#include "quarn_desktop/workflows/ocr_editor/editor.hpp"
#include "quarn_desktop/workflows/ocr_editor_ui.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/paths.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

namespace oe = quarn_desktop::workflows::ocr_editor;
namespace ocr = quarn_engine::ocr;
using quarn_engine::doc_state::DocId;

namespace {

quarn_ocr::PlacedWord word(std::string text, double x, double y, double w = 30, double h = 4,
                           std::optional<float> confidence = 95.0f) {
  return {std::move(text), "lumo", confidence, {x, y}, {w, 0}, {0, h}};
}

ocr::OcrPage page(std::size_t index, std::vector<quarn_ocr::PlacedWord> words) {
  ocr::OcrPage p;
  p.page = index;
  p.words = std::move(words);
  return p;
}

std::vector<std::string> texts(const oe::OcrEditor& e) {
  std::vector<std::string> out;
  for (const auto& l : e.lines) out.push_back(l.text);
  return out;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

oe::Area area(std::uint64_t p, oe::Rect r, oe::AreaKind kind = oe::AreaKind::Text) {
  return {p, r, {0, 0}, kind};
}

bool have(const char* tool) {
  return quarn_testkit::command_run(std::string("command -v ") + tool + " >/dev/null").status == 0;
}

}  // namespace

TEST(OcrEditorLines, RowsFollowTheToleranceAndReadTopDownLeftToRight) {
  struct Case {
    const char* name;
    std::vector<quarn_ocr::PlacedWord> words;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // 0.8 × max(4, 6) = 4.8: 4.5 apart is one row, 5 apart two (the higher first).
      {"within the tolerance", {word("b", 100, 700), word("a", 50, 704.5)}, {"a b"}},
      {"past the tolerance", {word("low", 50, 700), word("high", 50, 705)}, {"high", "low"}},
      // Equally near both rows: the row made first takes it.
      {"a tie", {word("one", 10, 700), word("two", 10, 708), word("mid", 60, 704)}, {"two", "one mid"}},
      {"blank words",
       {word("   ", 10, 700), word("", 20, 700), word("\u00a0\u3000", 25, 700), word("x", 30, 700)},
       {"x"}},
      {"tall words widen the band", {word("a", 10, 700, 30, 20), word("b", 50, 715, 30, 20)}, {"a b"}},
  };
  for (const auto& c : cases) {
    oe::OcrEditor e;
    e.load({page(0, c.words)});
    EXPECT_EQ(texts(e), c.lines) << c.name;
    EXPECT_EQ(e.edited.size(), e.lines.size()) << c.name;
    EXPECT_EQ(e.state, oe::State::Read);
  }

  // The box holds every corner; a known doubtful word marks the line.
  const float nan = std::nanf("");
  oe::OcrEditor e;
  e.load({page(2, {word("a", 10, 700, 30, 10, 69.0f), word("b", 50, 701, 20, 10, std::nullopt)}),
          page(3, {word("c", 10, 500, 30, 10, nan)}), page(4, {word("d", 10, 500)})});
  ASSERT_EQ(e.lines.size(), 3u);
  EXPECT_EQ(e.lines[0].bbox, (oe::Rect{10, 700, 70, 711}));
  EXPECT_TRUE(e.lines[0].uncertain);
  EXPECT_TRUE(e.lines[1].uncertain);  // not a number
  EXPECT_FALSE(e.lines[2].uncertain);
  EXPECT_EQ(e.lines_on(3), (std::vector<std::size_t>{1}));
  EXPECT_EQ(e.uncertain_lines(), (std::vector<std::size_t>{0, 1}));
  e.lines[0].verified = true;
  EXPECT_EQ(e.uncertain_lines(), (std::vector<std::size_t>{1}));
}

TEST(OcrEditorReading, AreasRegionsAndPagesDecideWhatIsKept) {
  oe::OcrEditor e;
  const auto inside = word("in", 100, 700), outside = word("out", 300, 300), other = word("pic", 120, 400);
  // A picture area alone drops only what it covers.
  e.areas = {area(0, {90, 390, 200, 420}, oe::AreaKind::Picture)};
  EXPECT_EQ(e.filter_words(0, {inside, outside, other}).size(), 2u);
  // A text area keeps only what lies in it; a table area counts as text.
  e.areas.push_back(area(0, {90, 690, 200, 720}));
  auto kept = e.filter_words(0, {inside, outside, other});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].text, "in");
  e.areas.push_back(area(0, {290, 290, 340, 310}, oe::AreaKind::Table));
  EXPECT_EQ(e.filter_words(0, {inside, outside, other}).size(), 2u);
  EXPECT_EQ(e.filter_words(1, {inside, outside, other}).size(), 3u);  // no areas on page 1

  // A whole-page reading of page 4 after page 3 keeps page 4 alone.
  e.areas.clear();
  e.load({page(3, {word("three", 10, 10)})});
  e.read_scope = {4, std::nullopt};
  e.load(e.merge_or_filter({page(4, {word("four", 10, 10)})}));
  EXPECT_EQ(texts(e), (std::vector<std::string>{"four"}));

  // A region read replaces exactly the words whose centres lie inside it.
  e.read_scope = {4, oe::Rect{0, 600, 200, 800}};
  e.load({page(4, {word("keep", 300, 300), word("old", 100, 700)})});
  e.load(e.merge_or_filter({page(4, {word("new", 110, 702), word("stray", 400, 100)})}));
  EXPECT_EQ(texts(e), (std::vector<std::string>{"new", "keep"}));
  // On a page the last reading did not cover, the region's words as read.
  e.read_scope = {5, oe::Rect{0, 0, 10, 10}};
  const auto fresh = e.merge_or_filter({page(5, {word("far", 400, 400)})});
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0].words.size(), 1u);
}

// A two-page document read through the program's page worker with a
// scripted reader.
struct EditorDoc : ::testing::Test {
  quarn_engine::session::Session session;
  DocId id{};
  oe::OcrEditor e;
  quarn_testkit::TempDir dir;
  std::filesystem::path pdf;

  void SetUp() override {
    quarn_testkit::PdfBuilder b;
    b.add_page("", 612, 792);
    b.add_page("", 612, 792);
    const auto bytes = b.build();
    pdf = dir.path() / "scan.final.pdf";
    std::ofstream(pdf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto opened = session.open("scan.final.pdf", pdf.string(),
                               std::make_shared<const quarn_cos::Contents>(bytes));
    ASSERT_TRUE(opened);
    id = *opened;
    e.open_document(id, 0);
    e.language = "en";
  }

  // Runs the prepared reading to its end on this thread, as the worker does.
  void run(const ocr_fake::FakeReader& reader, std::optional<oe::Rect> region = std::nullopt) {
    auto job = e.begin_read(session, ocr::OcrSettings{}, region);
    ASSERT_TRUE(job);
    ASSERT_EQ(e.state, oe::State::Reading);
    auto progress = e.progress;
    EXPECT_TRUE(e.poll());  // nothing yet: no page finished of the one page
    EXPECT_EQ(e.status, "Recognizing text\u2026 page 0/1");
    auto pages = quarn_desktop::workflows::ocr_ui::run_pages(*job, reader, *progress);
    std::lock_guard lock(progress->mutex);
    progress->result = std::move(pages);
  }

  std::string saved_bbox() {
    auto bytes = session.save_bytes(id);
    EXPECT_TRUE(bytes);
    if (!bytes) return {};
    const auto path = dir.path() / "out.pdf";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size());
    return quarn_testkit::command_output("pdftotext -bbox '" + path.string() + "' - 2>/dev/null");
  }
};

// A region is handed to the job in pixels of the page it reads, at that
// page's own render scale: here a born-digital first page (300 dpi) and a
// second page holding a low-resolution scan (rendered at 72 dpi).
TEST(OcrEditorReading, ARegionIsInPixelsOfItsOwnPage) {
  quarn_testkit::PdfBuilder b;
  const auto scan = b.add_flate_stream(
      "/Type /XObject /Subtype /Image /BitsPerComponent 8 /Width 10 /Height 10 /ColorSpace /DeviceGray",
      std::string(100, '\xff'));
  b.add_resources_entry("/XObject << /Scan " + std::to_string(scan) + " 0 R >>");
  b.add_page("", 612, 792);
  b.add_page("q 612 0 0 792 0 0 cm /Scan Do Q", 612, 792);
  const auto bytes = b.build();
  quarn_engine::session::Session session;
  const DocId id = *session.open("mixed.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(bytes));
  for (const auto& [at, scale] : {std::pair{std::uint64_t{0}, 300.0f / 72.0f}, std::pair{std::uint64_t{1}, 1.0f}}) {
    oe::OcrEditor e;
    e.open_document(id, at);
    // User space (100, 592)-(300, 692) is (100, 100)-(300, 200) on the page as shown.
    auto job = e.begin_read(session, ocr::OcrSettings{}, oe::Rect{100, 592, 300, 692});
    ASSERT_TRUE(job);
    ASSERT_TRUE(job->settings.region);
    const auto& r = *job->settings.region;
    EXPECT_NEAR(r[0], 100 * scale, 0.01) << at;
    EXPECT_NEAR(r[1], 100 * scale, 0.01) << at;
    EXPECT_NEAR(r[2], 300 * scale, 0.01) << at;
    EXPECT_NEAR(r[3], 200 * scale, 0.01) << at;
  }
}

// A read is forced, and carries the editor's "Ignore text layer" switch.
TEST(OcrEditorReading, AReadCarriesTheIgnoreTextLayerSwitch) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 612, 792);
  const auto bytes = b.build();
  quarn_engine::session::Session session;
  const DocId id = *session.open("one.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(bytes));
  for (const bool ignore : {true, false}) {
    oe::OcrEditor e;
    e.open_document(id, 0);
    e.ignore_text_layer = ignore;
    auto job = e.begin_read(session, ocr::OcrSettings{}, std::nullopt);
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->settings.force_ocr);
    EXPECT_FALSE(job->settings.skip_text_pages);
    EXPECT_EQ(job->settings.keep_covered_words, ignore);
  }
}

// A changed line over a box 100 wide is cut at Unicode white space, each
// piece as wide as its share of the characters; a zero-width space or a
// stray byte is not white space.
TEST(OcrEditorApply, PiecesArePartedByUnicodeWhiteSpace) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, double>> words;  // text and width
  } cases[] = {
      {"a space", "ab cde", {{"ab", 40}, {"cde", 60}}},
      {"a no-break space", "gh\u00a0ijk", {{"gh", 40}, {"ijk", 60}}},
      {"an ideographic space", "gh\u3000ijk", {{"gh", 40}, {"ijk", 60}}},
      {"mixed runs at both ends", "\u2003 gh\t\u00a0\u202fijk\u3000\n", {{"gh", 40}, {"ijk", 60}}},
      {"characters, not bytes", "\u00e9\u00a0abcd", {{"\u00e9", 20}, {"abcd", 80}}},
      {"a zero-width space", "a\u200bbcd", {{"a\u200bbcd", 100}}},
      {"an ill-formed byte", "ab\xa0" "cd", {{"ab\xa0" "cd", 100}}},
      {"white space only", "\u00a0\u3000\u2028", {}},
  };
  for (const auto& c : cases) {
    oe::OcrEditor e;
    e.load({page(0, {word("old", 110, 605, 10, 4)})});
    ASSERT_EQ(e.lines.size(), 1u);
    e.lines[0].text = c.text;
    e.lines[0].bbox = {100, 600, 200, 620};
    e.edited[0] = true;
    const auto out = e.pages_to_write();
    ASSERT_EQ(out.size(), 1u);
    std::vector<std::pair<std::string, double>> made;
    double x = 100;
    for (const auto& w : out[0].words) {
      EXPECT_EQ(w.source, "review") << c.name;
      EXPECT_DOUBLE_EQ(w.origin.x, x) << c.name;
      x += w.along.x;
      made.emplace_back(w.text, w.along.x);
    }
    EXPECT_EQ(made, c.words) << c.name;
  }
}

TEST_F(EditorDoc, AChangedLineIsWrittenAsItsPiecesInOneStep) {
  const ocr_fake::FakeReader reader(
      {{"Hello", {40, 40, 200, 90}, 95.0f, "lumo"}, {"world", {220, 40, 400, 90}, 60.0f, "lumo"}});
  run(reader);
  EXPECT_FALSE(e.poll());
  ASSERT_EQ(e.state, oe::State::Read) << e.status;
  ASSERT_EQ(texts(e), (std::vector<std::string>{"Hello world"}));
  EXPECT_TRUE(e.lines[0].uncertain);

  // "ab cde" over a box 100 wide and 20 high: 40 and 60 wide, 14 high, on a
  // baseline 4 above the bottom; the words under the box go.
  e.lines[0].text = "ab cde";
  e.lines[0].bbox = {100, 600, 200, 620};
  e.pages[0].words.push_back(word("neighbour", 150, 605, 10, 4));  // its centre lies in the box
  e.edited[0] = true;
  const auto out = e.pages_to_write();
  ASSERT_EQ(out.size(), 1u);
  std::vector<quarn_ocr::PlacedWord> made;
  for (const auto& w : out[0].words)
    if (w.source == "review") made.push_back(w);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].text, "ab");
  EXPECT_DOUBLE_EQ(made[0].along.x, 40);
  EXPECT_DOUBLE_EQ(made[1].along.x, 60);
  EXPECT_DOUBLE_EQ(made[1].origin.x, 140);
  EXPECT_DOUBLE_EQ(made[0].origin.y, 604);
  EXPECT_DOUBLE_EQ(made[0].up.y, 14);
  EXPECT_EQ(made[0].confidence, 100.0f);
  for (const auto& w : out[0].words) EXPECT_NE(w.text, "neighbour");
  EXPECT_EQ(e.pages[0].words.size(), 3u);  // the editor's own pages are untouched

  auto written = e.apply(session);
  ASSERT_TRUE(written) << e.status;
  EXPECT_EQ(e.state, oe::State::Applied);
  EXPECT_EQ(e.status, "Applied the recognized text as one undoable step: " + std::to_string(*written) +
                          "; the text is an invisible searchable layer: select or search it");
  EXPECT_FALSE(e.apply(session));  // applied already
  if (have("pdftotext")) {
    const std::string xml = saved_bbox();
    // pdftotext's x of a word; the two pieces touch, so poppler may read
    // them as one word from 100 to 200.
    auto box = [&](std::string_view text) -> std::optional<std::pair<double, double>> {
      const auto at = xml.find(std::string(">") + std::string(text) + "</word>");
      if (at == std::string::npos) return std::nullopt;
      const auto start = xml.rfind("<word", at);
      std::istringstream in(xml.substr(start, at - start));
      double x0 = 0, x1 = 0;
      for (std::string part; in >> part;) {
        if (part.starts_with("xMin=")) x0 = std::stod(part.substr(6));
        if (part.starts_with("xMax=")) x1 = std::stod(part.substr(6));
      }
      return std::pair{x0, x1};
    };
    if (const auto whole = box("abcde")) {
      EXPECT_NEAR(whole->first, 100, 1.0);
      EXPECT_NEAR(whole->second, 200, 1.0);
    } else {
      const auto a = box("ab"), c = box("cde");
      ASSERT_TRUE(a && c) << xml;
      EXPECT_NEAR(a->first, 100, 1.0);
      EXPECT_NEAR(a->second - a->first, 40, 1.0);
      EXPECT_NEAR(c->first, 140, 1.0);
      EXPECT_NEAR(c->second - c->first, 60, 1.0);
    }
    EXPECT_NE(xml.find(">Hello</word>"), std::string::npos) << "an unchanged line keeps its words";
    EXPECT_EQ(xml.find("neighbour"), std::string::npos);
  }
  // One step: one undo takes it all back, a second finds nothing of it.
  auto undone = session.undo(id);
  ASSERT_TRUE(undone);
  EXPECT_FALSE(session.undo(id));
}

TEST_F(EditorDoc, EmptiedLinesWriteNothingYetApplyZeroWords) {
  run(ocr_fake::FakeReader());
  e.poll();
  ASSERT_EQ(e.lines.size(), 1u);
  e.lines[0].text = "  ";
  e.edited[0] = true;
  const auto bytes = session.get(id)->current_bytes();
  EXPECT_EQ(e.apply(session), std::optional<std::size_t>(0));
  EXPECT_EQ(e.status,
            "Applied the recognized text as one undoable step: 0; the text is an invisible searchable layer: "
            "select or search it");
  EXPECT_EQ(e.state, oe::State::Applied);
  EXPECT_EQ(session.get(id)->current_bytes(), bytes);
  EXPECT_FALSE(session.undo(id));  // no step was made
  EXPECT_FALSE(e.apply(session));  // applied once, until a new reading
}

TEST_F(EditorDoc, ACancelledReadingThatReadNothingChangesNothing) {
  run(ocr_fake::FakeReader());
  e.poll();
  ASSERT_EQ(texts(e), (std::vector<std::string>{"Hello"}));
  const auto lines = e.lines;
  for (std::optional<oe::Rect> region :
       {std::optional<oe::Rect>{}, std::optional<oe::Rect>{oe::Rect{0, 0, 612, 792}}}) {
    auto job = e.begin_read(session, ocr::OcrSettings{}, region);
    ASSERT_TRUE(job);
    auto progress = e.progress;
    progress->cancel = true;
    ocr_fake::FakeReader reader;
    auto pages = quarn_desktop::workflows::ocr_ui::run_pages(*job, reader, *progress);
    EXPECT_TRUE(pages.empty());
    EXPECT_EQ(reader.calls, 0u);
    {
      std::lock_guard lock(progress->mutex);
      progress->result = std::move(pages);
    }
    EXPECT_FALSE(e.poll());
    EXPECT_EQ(e.state, oe::State::Read);
    EXPECT_EQ(e.lines, lines);
    EXPECT_EQ(e.pages.size(), 1u);
    EXPECT_EQ(e.status, "Recognition cancelled; nothing changed");
  }
}

// A reading in which a page failed says why and keeps what was read
// before it: the lines stay, and the editor is back to Read, where Apply
// writes them (a first reading that failed leaves nothing to write).
TEST_F(EditorDoc, AReadingWhosePageFailedKeepsTheLinesItHad) {
  const oe::Rect outside{5000, 5000, 5100, 5100};
  struct Case {
    const char* what;
    bool read_before;
  } cases[] = {{"after a reading", true}, {"as the first reading", false}};
  for (const Case& c : cases) {
    e.open_document(id, 0);
    if (c.read_before) {
      run(ocr_fake::FakeReader());
      e.poll();
      ASSERT_EQ(texts(e), (std::vector<std::string>{"Hello"})) << c.what;
    }
    const auto lines = e.lines;
    const auto pages = e.pages;
    ocr_fake::FakeReader reader;
    run(reader, outside);
    EXPECT_FALSE(e.poll()) << c.what;
    EXPECT_EQ(reader.calls, 0u) << c.what;
    EXPECT_EQ(e.state, oe::State::Read) << c.what;
    EXPECT_EQ(e.status, "the selected region is outside the page") << c.what;
    EXPECT_EQ(e.lines, lines) << c.what;
    EXPECT_EQ(e.pages.size(), pages.size()) << c.what;
    EXPECT_FALSE(e.progress) << c.what;
  }
}

TEST_F(EditorDoc, AWorkerThatNeverAnswersOrNeverStartsEndsTheReading) {
  // The worker let go of its record without a result (it died).
  ASSERT_TRUE(e.begin_read(session, ocr::OcrSettings{}, std::nullopt));
  EXPECT_FALSE(e.poll());
  EXPECT_EQ(e.state, oe::State::Idle);
  EXPECT_EQ(e.status, "the recognition stopped without a result");
  EXPECT_FALSE(e.progress);
  // No thread could be started.
  ASSERT_TRUE(e.begin_read(session, ocr::OcrSettings{}, std::nullopt));
  e.read_failed("could not start a thread");
  EXPECT_EQ(e.state, oe::State::Idle);
  EXPECT_EQ(e.status, "could not start a thread");
  // The worker's own message (no models, say) ends it too.
  ASSERT_TRUE(e.begin_read(session, ocr::OcrSettings{}, std::nullopt));
  auto keep = e.progress;
  keep->result = std::unexpected(std::string("text recognition is not installed"));
  EXPECT_FALSE(e.poll());
  EXPECT_EQ(e.status, "text recognition is not installed");
  EXPECT_EQ(e.state, oe::State::Idle);
  // A second reading while one runs is ignored; a page beyond the document is refused.
  ASSERT_TRUE(e.begin_read(session, ocr::OcrSettings{}, std::nullopt));
  EXPECT_FALSE(e.begin_read(session, ocr::OcrSettings{}, std::nullopt));
  e.read_failed("x");
  e.page = 9;
  EXPECT_FALSE(e.begin_read(session, ocr::OcrSettings{}, std::nullopt));
  EXPECT_EQ(e.status, "The document has no page 10");
  EXPECT_EQ(e.state, oe::State::Idle);
}

TEST(OcrEditorAreas, UndoRedoDeleteAndRebinding) {
  oe::OcrEditor e;
  e.open_document(DocId{}, 0);
  e.snapshot_areas();
  e.areas.push_back(area(0, {0, 0, 10, 10}));
  e.selected_area = 0;
  ASSERT_TRUE(e.undo_areas());
  EXPECT_TRUE(e.areas.empty());
  EXPECT_FALSE(e.selected_area);
  ASSERT_TRUE(e.redo_areas());
  EXPECT_EQ(e.areas.size(), 1u);
  EXPECT_FALSE(e.redo_areas());
  ASSERT_TRUE(e.delete_area(0));
  EXPECT_TRUE(e.areas.empty());
  ASSERT_TRUE(e.undo_areas());  // the menu's deletion is undoable
  EXPECT_EQ(e.areas.size(), 1u);
  EXPECT_FALSE(e.delete_area(3));
  // The header's deletion is not: undo goes back past it.
  const auto undo_depth = e.area_undo.size();
  e.selected_area = 0;
  ASSERT_TRUE(e.delete_area(0, false));
  EXPECT_TRUE(e.areas.empty());
  EXPECT_FALSE(e.selected_area);
  EXPECT_EQ(e.area_undo.size(), undo_depth);

  // Opening on the same document again keeps the history; another forgets
  // it with the selection and any drag.
  e.open_document(DocId{}, 1);
  EXPECT_FALSE(e.area_undo.empty());
  EXPECT_TRUE(e.areas.empty());
  e.selected_area = 0;
  e.drag = oe::Drag{0, 3};
  e.drag_snapshot = e.areas;
  e.draw_start = std::array<float, 2>{1, 2};
  quarn_engine::session::Session session;
  quarn_testkit::PdfBuilder b;
  b.add_page("", 100, 100);
  auto other =
      session.open("o.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(b.build()));
  ASSERT_TRUE(other);
  e.areas = {area(0, {1, 1, 20, 20})};
  e.bind(*other);
  EXPECT_EQ(e.areas.size(), 1u);  // a bound project keeps its areas
  EXPECT_TRUE(e.area_undo.empty());
  EXPECT_TRUE(e.area_redo.empty());
  EXPECT_FALSE(e.selected_area);
  EXPECT_FALSE(e.drag);
  EXPECT_FALSE(e.drag_snapshot);
  EXPECT_FALSE(e.draw_start);
  EXPECT_TRUE(e.open);
}

// The editor's keys take a press only when their history has something to
// give back; otherwise the press stays for the program's own shortcuts.
TEST(OcrEditorAreas, UndoAndRedoKeysTakeAPressOnlyWhenTheyAct) {
  namespace tk = weft_ui::tk;
  struct Case {
    const char* what;
    tk::Key key;
    tk::Modifiers mods;
    bool history;                // the undo (Z) or redo (Shift+Z, Y) list holds a step
    std::size_t areas_after;     // one area drawn, then undone (redo history) or not
    bool press_left;
  };
  const tk::Modifiers ctrl = tk::Modifiers::CTRL();
  const tk::Modifiers ctrl_shift{.ctrl = true, .shift = true, .command = true};
  const Case cases[] = {
      {"undo, nothing to undo", tk::Key::Z, ctrl, false, 1, true},
      {"undo", tk::Key::Z, ctrl, true, 0, false},
      {"redo by Shift, nothing to redo", tk::Key::Z, ctrl_shift, false, 0, true},
      {"redo by Shift", tk::Key::Z, ctrl_shift, true, 1, false},
      {"redo by Y, nothing to redo", tk::Key::Y, ctrl, false, 0, true},
      {"redo by Y", tk::Key::Y, ctrl, true, 1, false},
  };
  for (const Case& c : cases) {
    oe::OcrEditor e;
    e.open_document(DocId{}, 0);
    const bool redo = c.key == tk::Key::Y || c.mods.shift;
    if (redo) {
      // No area, and the redo list holds the one that was undone (or none).
      if (c.history) {
        e.snapshot_areas();
        e.areas.push_back(area(0, {0, 0, 10, 10}));
        ASSERT_TRUE(e.undo_areas());
        e.area_undo.clear();
      }
    } else {
      e.areas.push_back(area(0, {0, 0, 10, 10}));
      if (c.history) {
        e.areas.clear();
        e.snapshot_areas();
        e.areas.push_back(area(0, {0, 0, 10, 10}));
      }
    }
    tk::Context ctx;
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {800, 600});
    raw.events = {tk::event::Key{c.key, true, false, c.mods}};
    ctx.begin_frame(std::move(raw));
    oe::area_keys(ctx, e);
    EXPECT_EQ(e.areas.size(), c.areas_after) << c.what;
    EXPECT_EQ(ctx.input().consume_key(c.mods, c.key) > 0, c.press_left) << c.what;
    ctx.end_frame();
  }
}

TEST(OcrEditorLinks, TheFirstAddressOfALine) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"see https://example.org).", "https://example.org"},
      {"a http://one.test, http://two.test", "http://one.test"},
      {"www.example.org).", "https://www.example.org)."},
      {"HTTPS://shout.test", std::nullopt},
      {"http://", "http://"},
      {"plain words", std::nullopt},
      {"x https://a.test;;,", "https://a.test"},
      {"see\u00a0https://nbsp.test\u3000now", "https://nbsp.test"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(oe::link_address(text), want) << text;
}

TEST(OcrEditorProject, DefaultNames) {
  auto [folder, name] = oe::document_dir_name(std::string("/scans/scan.final.pdf"));
  EXPECT_EQ(folder, std::filesystem::path("/scans"));
  EXPECT_EQ(name, "scan.final.quarnocr");
  EXPECT_EQ(oe::document_dir_name(std::string("/scans/.hidden")).second, ".hidden.quarnocr");
  EXPECT_EQ(oe::document_dir_name(std::string("/scans/README")).second, "README.quarnocr");
  EXPECT_EQ(oe::document_dir_name(std::string("/scans/")).second, "project.quarnocr");
  auto none = oe::document_dir_name(std::nullopt);
  EXPECT_FALSE(none.first);
  EXPECT_EQ(none.second, "project.quarnocr");
}

TEST_F(EditorDoc, SavingTwiceGivesTheSameBytesAndTheGoldenFileRoundTrips) {
  e.page = 1;
  e.areas = {area(1, {72, 100.5, 300, 400}), area(1, {10, 20, 30, 40}, oe::AreaKind::Picture),
             area(0, {0.1, 0.2, 1e20, 5}, oe::AreaKind::Table)};
  e.areas[1].offset = {3.5f, -0.1f};
  e.lines = {
      oe::Line{
          "Résumé \"quoted\"\ttab", 1, {72, 700, 144.25, 712}, true, true, false, true, false, false, false},
      oe::Line{"plain", 1, {0, 0, 0, 0}, false, false, true, false, true, true, true}};
  e.edited = {true};  // shorter than the lines: the rest count as not edited
  const auto a = dir.path() / "a.quarnocr", b = dir.path() / "b.quarnocr";
  ASSERT_TRUE(e.save_project(session, a));
  EXPECT_EQ(e.status, "OCR project saved: " + a.string());
  ASSERT_TRUE(e.save_project(session, b));
  const std::string text = read_text(a);
  EXPECT_EQ(text, read_text(b));

  // The golden file names its document by a placeholder.
  const auto golden_path =
      std::filesystem::path(quarn_testkit::paths::test_data_dir()) / "data/ocr_editor/project.quarnocr";
  std::string golden = read_text(golden_path);
  ASSERT_FALSE(golden.empty());
  const std::string placeholder = "@DOCUMENT@";
  std::string expected = golden;
  expected.replace(expected.find(placeholder), placeholder.size(), pdf.string());
  EXPECT_EQ(text, expected);

  // Read back: the same work; saved again, the same bytes.
  oe::OcrEditor back;
  back.open_document(id, 0);
  auto doc = back.restore_project(a);
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(*doc, pdf.string());
  EXPECT_EQ(back.areas, e.areas);
  EXPECT_EQ(back.page, 1u);
  EXPECT_EQ(back.edited, (std::vector<bool>{true, false}));
  ASSERT_EQ(back.lines.size(), 2u);
  EXPECT_FALSE(back.lines[0].uncertain);  // not stored
  auto expected_line = e.lines[0];
  expected_line.uncertain = false;
  EXPECT_EQ(back.lines[0], expected_line);
  EXPECT_EQ(back.lines[1], e.lines[1]);
  ASSERT_TRUE(back.save_project(session, b));
  EXPECT_EQ(read_text(b), text);

  // The golden bytes read back to the same records.
  auto parsed = oe::read_project(golden);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(oe::write_project(*parsed), golden);

  // A float that is not finite is written as null and refused on reading.
  e.areas[0].offset[0] = std::numeric_limits<float>::infinity();
  ASSERT_TRUE(e.save_project(session, b));
  const std::string with_null = read_text(b);
  EXPECT_NE(with_null.find("null"), std::string::npos);
  EXPECT_FALSE(oe::read_project(with_null));

  // Without a document path, or a document, nothing is written.
  oe::OcrEditor lost;
  EXPECT_EQ(lost.save_project(session, b).error(), "the editor has no document");
  auto unsaved = session.open_new("new.pdf", session.save_bytes(id).value());
  ASSERT_TRUE(unsaved);
  lost.open_document(*unsaved, 0);
  EXPECT_EQ(lost.save_project(session, b).error(), "save the PDF first: the project refers to its path");
}

TEST(OcrEditorProject, TheReaderTakesWhatTheFormatAllowsAndSaysWhereItFails) {
  const std::string base_start =
      "{\"version\": 7, \"document\": \"/d.pdf\", \"language\": \"en\", \"page\": 2, ";
  struct Good {
    const char* name;
    std::string text;
    std::function<void(const oe::ProjectFile&)> check;
  };
  const Good good[] = {
      {"defaults",
       base_start +
           "\"areas\": [{\"page\": 0, \"rect\": [1, 2, 3, 4], \"picture\": false, \"offset\": [0, 0]}], "
           "\"lines\": [{\"page\": 0, \"bbox\": [1,2,3,4], \"text\": \"t\", \"edited\": true, \"verified\": "
           "false}]}",
       [](const oe::ProjectFile& f) {
         EXPECT_EQ(f.version, 7u);
         EXPECT_TRUE(f.ignore_text_layer);
         EXPECT_FALSE(f.areas.at(0).table);
         EXPECT_FALSE(f.lines.at(0).bold);
         EXPECT_TRUE(f.lines.at(0).edited);
       }},
      {"picture wins over table, unknown keys skipped, arrays for records",
       base_start +
           "\"x\": {\"deep\": [1, {\"a\": null}]}, \"areas\": [[0, [1, 2, 3, 4], true, true, [0.5, 1]]], "
           "\"lines\": [[1, [0, 0, 1, 1], \"u\\u00e9\\ud83d\\ude00\", false, true]], \"ignore_text_layer\": "
           "false}  \n",
       [](const oe::ProjectFile& f) {
         EXPECT_TRUE(f.areas.at(0).picture);
         EXPECT_EQ(f.areas.at(0).offset, (std::array<float, 2>{0.5f, 1.0f}));
         EXPECT_EQ(f.lines.at(0).text, "u\xc3\xa9\xf0\x9f\x98\x80");
         EXPECT_TRUE(f.lines.at(0).verified);
         EXPECT_FALSE(f.ignore_text_layer);
       }},
  };
  for (const auto& g : good) {
    auto f = oe::read_project(g.text);
    ASSERT_TRUE(f) << g.name << ": " << f.error();
    g.check(*f);
  }
  const std::pair<std::string, std::string> bad[] = {
      {"{\n  \"version\": 1,\n  \"document\": \"d\",\n  \"language\": \"en\",\n  \"areas\": [],\n  "
       "\"lines\": []\n}",
       "missing field `page` at line 7 column 1"},
      {base_start + "\"page\": 3, \"areas\": [], \"lines\": []}",
       "duplicate field `page` at line 1 column 75"},
      {base_start + "\"areas\": [], \"lines\": []} x", "trailing characters at line 1 column 93"},
      {base_start + "\"areas\": [{\"page\": 0, \"rect\": [1, 2, 3], \"picture\": false, \"offset\": [0, "
                    "0]}], \"lines\": []}",
       "invalid length 3, expected an array of 4 numbers at line 1 column 97"},
      {base_start + "\"areas\": [{\"page\": -1, \"rect\": [1, 2, 3, 4], \"picture\": false, \"offset\": [0, "
                    "0]}], \"lines\": []}",
       "invalid value: number `-1`, expected an unsigned integer in range at line 1 column 86"},
      {base_start + "\"areas\": [{\"page\": 0, \"rect\": [1, 2, 3, 4], \"picture\": null, \"offset\": [0, "
                    "0]}], \"lines\": []}",
       "invalid type: null, expected a boolean at line 1 column 122"},
      // A thumbnail offset is kept as floats: 1e39 would turn infinite and be
      // written as null.
      {base_start + "\"areas\": [{\"page\": 0, \"rect\": [1, 2, 3, 4], \"picture\": false, \"offset\": [0, "
                    "1e39]}], \"lines\": []}",
       "number out of range at line 1 column 143"},
      {"{\"version\": 1,", "EOF while parsing an object at line 1 column 15"},
      {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
       "recursion limit exceeded at line 1 column 66"},
  };
  for (const auto& [text, message] : bad) {
    auto f = oe::read_project(text);
    ASSERT_FALSE(f) << text;
    EXPECT_EQ(f.error(), message) << text;
  }
}

// Strings take JSON's escapes and keep every other character as it is; a
// byte that is no UTF-8 is written as U+FFFD. What is written reads back.
TEST(OcrEditorProject, StringsAreWrittenWithJsonEscapesAndReadBack) {
  struct Case {
    std::string text;
    std::string written;  // between the quotes
    std::string read;
  };
  const std::string replaced = "bad \xEF\xBF\xBD byte";
  const Case cases[] = {
      {"a\"b\\c/d", "a\\\"b\\\\c/d", "a\"b\\c/d"},
      {"\n\r\t\b\f", "\\n\\r\\t\\b\\f", "\n\r\t\b\f"},
      {std::string("\0\x01\x1F\x7F", 4), "\\u0000\\u0001\\u001f\x7F", std::string("\0\x01\x1F\x7F", 4)},
      {"R\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "R\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "R\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"bad \xFF byte", replaced, replaced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    oe::ProjectFile file;
    file.document = c.text;
    file.language = "en";
    const std::string text = oe::write_project(file);
    EXPECT_NE(text.find("\"document\": \"" + c.written + "\",\n"), std::string::npos) << text;
    auto back = oe::read_project(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->document, c.read);
  }
}

TEST_F(EditorDoc, RestoringKeepsTheHistoryAbandonsAReadingAndEditedLinesOutliveTheNextReading) {
  // The work as saved: one corrected line over where the reader finds "Hello".
  run(ocr_fake::FakeReader());
  e.poll();
  ASSERT_EQ(e.lines.size(), 1u);
  const oe::Rect hello = e.lines[0].bbox;
  e.lines[0].text = "Hallo";
  e.lines[0].bold = true;
  e.edited[0] = true;
  e.areas = {area(0, {0, 0, 612, 792})};
  const auto path = dir.path() / "work.quarnocr";
  ASSERT_TRUE(e.save_project(session, path));

  oe::OcrEditor fresh;
  fresh.open_document(id, 0);
  fresh.snapshot_areas();  // an earlier area list
  fresh.areas = {area(0, {5, 5, 50, 50})};
  ASSERT_TRUE(fresh.begin_read(session, ocr::OcrSettings{}, std::nullopt));
  auto abandoned = fresh.progress;
  auto doc = fresh.restore_project(path);
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(fresh.state, oe::State::Idle);
  EXPECT_EQ(fresh.progress, abandoned);  // kept, but no longer looked at
  EXPECT_EQ(fresh.status, "OCR project restored; run Recognize to write the text layer");
  abandoned->result = std::vector<ocr::OcrPage>{};
  EXPECT_FALSE(fresh.poll());  // never collected
  EXPECT_EQ(fresh.lines.size(), 1u);
  ASSERT_TRUE(fresh.undo_areas());  // the list from before the restore
  EXPECT_TRUE(fresh.areas.empty());
  ASSERT_TRUE(fresh.redo_areas());

  // The next reading finds "Hello" again under the corrected line's box.
  e = std::move(fresh);
  run(ocr_fake::FakeReader(
      {{"Hello", {40, 40, 200, 90}, 95.0f, "lumo"}, {"below", {40, 400, 200, 450}, 95.0f, "lumo"}}));
  e.poll();
  ASSERT_EQ(e.state, oe::State::Read) << e.status;
  ASSERT_EQ(texts(e), (std::vector<std::string>{"Hallo", "below"}));
  EXPECT_EQ(e.edited, (std::vector<bool>{true, false}));
  EXPECT_TRUE(e.lines[0].bold);
  EXPECT_EQ(e.lines[0].bbox, hello);

  // Unreadable or oversized files leave the editor as it was.
  write_text(dir.path() / "bad.quarnocr", "{\"version\": 1}");
  EXPECT_EQ(e.restore_project(dir.path() / "bad.quarnocr").error(),
            "missing field `document` at line 1 column 14");
  {
    std::ofstream big(dir.path() / "big.quarnocr", std::ios::binary);
    big << std::string(oe::kProjectMaxBytes + 1, ' ');
  }
  EXPECT_FALSE(e.restore_project(dir.path() / "big.quarnocr"));
  // A file that can't be read or written is named as chosen, with the
  // system's reason, not a folder on the way.
  const auto missing = dir.path() / "missing.quarnocr";
  EXPECT_EQ(e.restore_project(missing).error(), missing.string() + ": No such file or directory");
  const auto nowhere = dir.path() / "no folder" / "work.quarnocr";
  EXPECT_EQ(e.save_project(session, nowhere).error(), nowhere.string() + ": No such file or directory");
  EXPECT_EQ(texts(e), (std::vector<std::string>{"Hallo", "below"}));
  EXPECT_EQ(e.state, oe::State::Read);
}

TEST(OcrEditorApp, TheCommandAndTheSentPagesOpenTheEditorOnTheirPage) {
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  auto shared = std::make_shared<const quarn_cos::Contents>(open_support::pdf_bytes(3));
  auto doc = quarn_desktop::open::try_open(app->docs, "a.pdf", std::nullopt, shared, true);
  ASSERT_TRUE(doc) << doc.error();
  auto& view = app->view_state.views.at(0);
  view.current_page = 1;
  ASSERT_TRUE(app->execute("ocr.editor"));
  auto& e = app->parts().ocr_editor().editor;
  EXPECT_TRUE(e.open);
  EXPECT_EQ(e.document, *doc);
  EXPECT_EQ(e.page, 1u);
  EXPECT_TRUE(e.guard);
  // From the pages panel: the first page sent.
  e.open = false;
  view.selected_pages = {2, 0};
  view.page_command =
      quarn_desktop::canvas::PageCommand::of(quarn_desktop::canvas::PageCommand::Kind::SendToOcrEditor);
  EXPECT_TRUE(app->run_page_command(view));
  EXPECT_TRUE(e.open);
  EXPECT_EQ(e.page, 0u);
  // Opening again, on the same page, lets go of the page image it showed.
  e.preview = quarn_desktop::workflows::ocr_verify::Preview{{}, *doc, 0, 1, 1, 1};
  view.current_page = 0;
  ASSERT_TRUE(app->execute("ocr.editor"));
  EXPECT_FALSE(e.preview);
  app->shutdown();
}

// The header's groups are parted by divider lines: after the title, after
// "Ignore text layer" and after the page arrows; its labels sit on the
// middle of its buttons.
TEST(OcrEditorScreen, TheHeaderIsOneCentredRowPartedByDividerLines) {
  namespace tk = weft_ui::tk;
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  auto shared = std::make_shared<const quarn_cos::Contents>(open_support::pdf_bytes(3));
  ASSERT_TRUE(quarn_desktop::open::try_open(app->docs, "a.pdf", std::nullopt, shared, true));
  ASSERT_TRUE(app->execute("ocr.editor"));
  app_test::Frames frames;
  for (int i = 0; i < 3; ++i) frames.run(*app);
  auto bounds = [&](std::string_view label) {
    for (const auto& n : frames.ctx.access().nodes())
      if (n.label == label) return n.bounds;
    ADD_FAILURE() << "no " << label;
    return tk::Rect{};
  };
  const tk::Rect open = bounds("Open");
  const std::uint32_t divider = quarn_desktop::theme::Tokens::get(frames.ctx).divider.to_imgui();
  // The x of every divider-coloured vertex level with the header's buttons.
  std::set<int> xs;
  const ImDrawData* data = frames.last.draw_data;
  ASSERT_NE(data, nullptr);
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
      if ((v.col & 0x00FFFFFF) == (divider & 0x00FFFFFF) && (v.col >> 24) != 0 && v.pos.y > open.min.y &&
          v.pos.y < open.max.y)
        xs.insert(static_cast<int>(std::lround(v.pos.x)));
  auto line_between = [&](const tk::Rect& before, const tk::Rect& after) {
    return std::any_of(xs.begin(), xs.end(), [&](int x) { return x >= before.max.x && x <= after.min.x; });
  };
  EXPECT_TRUE(line_between(bounds("OCR editor"), open));
  EXPECT_TRUE(line_between(bounds("Ignore text layer"), bounds("\u25c0")));
  EXPECT_TRUE(line_between(bounds("\u25b6"), bounds("Apply")));
  for (const char* label : {"Document language", "1 / 3"})
    EXPECT_NEAR(bounds(label).center().y, open.center().y, 1.0f) << label;
  app->shutdown();
}

TEST(OcrEditorScreen, FitThumbnailsAndPageRows) {
  namespace tk = weft_ui::tk;
  // 300 by 600 in 800 by 600: zoom 1, 250 points either side.
  const oe::Fit f = oe::fit(tk::Rect::from_min_size({10, 20}, {800, 600}), 300, 600);
  EXPECT_FLOAT_EQ(f.zoom, 1);
  EXPECT_EQ(f.image, tk::Rect::from_min_size({260, 20}, {300, 600}));
  EXPECT_FLOAT_EQ(oe::fit(tk::Rect::from_min_size({0, 0}, {0, 0}), 300, 600).zoom, 0.01f);
  // A picture of no width is as tall as allowed; a flat wide one as low.
  EXPECT_FLOAT_EQ(oe::thumbnail_height({10, 10, 10, 60}, 200), 240);
  EXPECT_FLOAT_EQ(oe::thumbnail_height({0, 0, 500, 1}, 200), 40);
  EXPECT_FLOAT_EQ(oe::thumbnail_height({0, 0, 200, 100}, 200), 100);

  oe::OcrEditor e;
  auto skipped = page(1, {});
  skipped.error = "the page already contains text";
  e.pages = {page(0, {word("a", 1, 1), word("  ", 2, 2)}), skipped};
  EXPECT_EQ(oe::page_row(e, 0), "Page 1 \u00b7 1");
  EXPECT_EQ(oe::page_row(e, 1), "Page 2 \u00b7 skipped");
  EXPECT_EQ(oe::page_row(e, 2), "Page 3 \u00b7 not recognized");
}


// Undo and redo take their key only when their stack has a step; a key
// without one stays in the frame's input for others.
TEST(OcrEditorScreen, UndoAndRedoKeysAreTakenOnlyWithAStep) {
  namespace tk = weft_ui::tk;
  const tk::Modifiers ctrl = tk::Modifiers::CTRL();
  const tk::Modifiers ctrl_shift{.ctrl = true, .shift = true, .command = true};
  struct Case {
    const char* what;
    tk::Modifiers mods;
    tk::Key key;
    bool with_undo, with_redo;
    bool taken;
    std::size_t areas_after;
  } cases[] = {
      {"Ctrl+Z, nothing to undo", ctrl, tk::Key::Z, false, false, false, 1},
      {"Ctrl+Z undoes", ctrl, tk::Key::Z, true, false, true, 0},
      {"Ctrl+Y, nothing to redo", ctrl, tk::Key::Y, true, false, false, 1},
      {"Ctrl+Y redoes", ctrl, tk::Key::Y, false, true, true, 2},
      {"Ctrl+Shift+Z redoes", ctrl_shift, tk::Key::Z, false, true, true, 2},
  };
  for (const auto& c : cases) {
    oe::OcrEditor e;
    e.open_document(DocId{}, 0);
    e.areas.push_back(area(0, {0, 0, 10, 10}));
    if (c.with_undo) e.area_undo.push_back({});
    if (c.with_redo) e.area_redo.push_back({area(0, {0, 0, 10, 10}), area(0, {20, 20, 30, 30})});
    tk::Context ctx;
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {800, 600});
    raw.events = {tk::event::Key{c.key, true, false, c.mods}};
    ctx.begin_frame(std::move(raw));
    oe::area_keys(ctx, e);
    EXPECT_EQ(ctx.input().count_presses(c.key) == 0, c.taken) << c.what;
    EXPECT_EQ(e.areas.size(), c.areas_after) << c.what;
    (void)ctx.end_frame();
  }
}

}  // namespace QUARN_TEST_FILE
