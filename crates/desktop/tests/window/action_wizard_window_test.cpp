// The Action Wizard in the real window: Start leaves the wizard open, asks for
// the files and the folder, shows the run's progress as a toast and ends
// with its summary; each result lands beside what the folder holds, never
// over it; the summary counts what was done and lists every failure; a
// stored action this build cannot run, a file that is no PDF and a FIFO
// each get a clear message.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_desktop/prefs/store.hpp"
#include "quarn_desktop/workflows/action_wizard_app.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"
#include "../scripted_dialogs.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace aw = quarn_desktop::workflows::action_wizard;

namespace {

using desktop_test::ScriptedDialogs;

// The stream is a temporary, so the file is flushed and closed when the statement ends and the
// application can open it right after. A file already at the path is replaced. The parent folder
// must exist, since the stream does not create one.
void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
// For shell command lines: a name such as "x (2).pdf" must reach the tool as one argument, and its
// brackets must not be read by the shell. The path itself must hold no single quote.
std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Two pages of text; with `comment`, a note on the first page.
std::vector<std::uint8_t> two_pages(bool comment = false) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  // Stays empty without a comment, so the page then carries no /Annots key at all, which is what
  // annots_in counts.
  std::string annots;
  if (comment) {
    // Added before the page because the page's /Annots entry needs the note's object number.
    const auto note = b.add("<< /Type /Annot /Subtype /Text /Rect [50 700 70 720] /Contents (Remark) >>");
    annots = "/Annots [" + std::to_string(note) + " 0 R]";
  }
  b.add_page("BT /F1 20 Tf 72 600 Td (Hello one) Tj ET", 612, 792, annots);
  b.add_page("BT /F1 20 Tf 72 600 Td (Hello two) Tj ET");
  return b.build();
}

// The lone dash sends the text to standard output instead of a file beside the PDF. Error messages
// are dropped, so a file that cannot be read shows up as text that is not found.
std::string text_of(const fs::path& file) {
  return quarn_testkit::command_output("pdftotext -layout " + quote(file) + " - 2>/dev/null");
}
// qpdf --check exits with 0 only when it has neither errors nor warnings, so a result that qpdf
// merely has to repair counts as a failure too.
bool qpdf_clean(const fs::path& file) {
  return std::system(("qpdf --check " + quote(file) + " >/dev/null 2>&1").c_str()) == 0;
}
// Counts the pages that have an /Annots key, not the annotations themselves. The QDF form writes
// dictionaries uncompressed with one key to a line, and grep -c counts matching lines:
// two_pages(true) gives 1 and two_pages() gives 0. A file qpdf cannot open also gives 0, so a
// caller expecting 0 must first know that the file exists.
std::size_t annots_in(const fs::path& file) {
  const std::string out = quarn_testkit::command_output("qpdf --qdf --object-streams=disable " + quote(file) +
                                                        " - 2>/dev/null | grep -c /Annots");
  // stoul throws on an empty string, hence the "0". The line break that grep prints after the
  // number ends the parse and does no harm.
  return std::stoul(out.empty() ? "0" : out);
}
// A directory iterator promises no order, so the names are sorted to be compared with a fixed
// list. The order is by character code: a space comes before a full stop, which puts "x (2).pdf"
// ahead of "x.pdf".
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Finds the node with the smallest top edge, as y grows downward, and null if no visible node has
// the label. It serves labels that repeat from row to row, such as the Remove button of each step.
// The pointer leads into the window's access tree, so look the node up again after running frames
// instead of keeping it.
const tk::AccessNode* highest_labelled(ws::AppWindow& w, std::string_view label) {
  const tk::AccessNode* found = nullptr;
  for (const auto& n : w.window->ctx().access().nodes())
    if (n.label == label && n.bounds.is_positive() && (!found || n.bounds.min.y < found->bounds.min.y)) found = &n;
  return found;
}
// The text field labelled `label`, clicked and typed into; with `replace`
// its text is selected first, so the typing replaces it.
bool type_into(ws::AppWindow& w, std::string_view label, const std::string& typed, bool replace = false) {
  // The role test matters because the label beside the field carries the same text. If several
  // inputs share the name, the last one in the tree wins.
  auto find = [&]() -> const tk::AccessNode* {
    const tk::AccessNode* found = nullptr;
    for (const auto& n : w.window->ctx().access().nodes())
      if (n.role == tk::Role::TextInput && n.label == label && n.bounds.is_positive()) found = &n;
    return found;
  };
  // A dialog just opened or a row just added may need some frames before its field exists. The
  // field is then looked up afresh, since the frames may have rebuilt the tree.
  if (!w.frames_until([&] { return find() != nullptr; })) return false;
  const tk::AccessNode* field = find();
  // The field is named by the label beside it.
  const tk::AccessNode* by = field->labelled_by ? w.window->ctx().access().find(*field->labelled_by) : nullptr;
  // A field that merely has the right name is refused: it must point to a label node with that
  // very text. The caller then sees false and nothing is typed.
  if (!by || by->label != label) return false;
  // The click gives the field the keyboard focus, without which the text event below would not
  // reach it.
  w.click(field->bounds.center());
  // Both modifiers are set so that Select All is recognised whether the shortcut is bound to Ctrl
  // or to Command.
  if (replace) w.press_key(tk::Key::A, tk::Modifiers{.ctrl = true, .command = true});
  w.frame_with({tk::event::Text{typed}});
  // One more frame, so that what depends on the new text, such as whether Save is enabled, is
  // rebuilt before the caller looks.
  w.frame();
  return true;
}
// False both for a disabled control and for one that is not there. node_labelled needs no ws::
// prefix here because the namespace of its AppWindow argument is searched as well; the same holds
// for click_labelled and toast_starting below.
bool enabled(ws::AppWindow& w, std::string_view label) {
  const tk::AccessNode* n = node_labelled(w, label, {.pick = ws::Pick::Topmost});
  return n && n->enabled;
}
// Bytes are read unchanged, so the result can be compared exactly with what was written. A file
// that does not exist reads as an empty string, in which no search finds anything.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own temporary folder, with "in" for files to pick, "out" for results and the
// application's settings below it. A test writes its files first, calls open(), queues the answers
// for the file dialogs and then drives the wizard by its labels. The dialogs are scripted, so no
// system dialog waits for a person.
class ActionWizardWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"pdftotext", "qpdf"})
      if (!ws::have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
    // A skip above returns before this, leaving dir_ empty. TearDown still runs after a skip and
    // relies on the empty path to know there is nothing to delete.
    dir_ = ws::temp_dir("quarn-actions");
    ASSERT_FALSE(dir_.empty());
    fs::create_directories(dir_ / "in");
    fs::create_directories(dir_ / "out");
  }
  // The order counts: the application is shut down while its window still exists, then both are
  // released, and only then does the folder go, so nothing still running uses files that have been
  // removed.
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // Opens a file the test has already written below dir_. It returns true once the document has
  // its tab and no load is pending, so a test can act at once. The scripted dialogs replace the
  // application's own before any command is run.
  bool open(const std::string& name) {
    w_ = ws::open_app(dir_, {(dir_ / name).string()}, {}, std::array<int, 2>{1200, 860});
    if (!w_.window) return false;
    dialogs_ = std::make_shared<ScriptedDialogs>();
    w_.app->pickers.dialogs = dialogs_;
    return w_.frames_until([&] { return w_.app->docs.tabs.size() == 1 && w_.app->docs.pending.empty(); });
  }
  // Builds run inputs straight from memory, for tests that call the run functions without a
  // picker. The names need not exist on disk; they name the results and appear in the failure
  // messages.
  std::vector<aw::RunFile> inputs(std::initializer_list<std::pair<const char*, std::vector<std::uint8_t>>> files) {
    std::vector<aw::RunFile> out;
    for (const auto& [name, bytes] : files)
      out.push_back({name, std::make_shared<const quarn_cos::Contents>(bytes)});
    return out;
  }

  fs::path dir_;
  ws::AppWindow w_;
  std::shared_ptr<ScriptedDialogs> dialogs_;
};

}  // namespace

TEST_F(ActionWizardWindow, StartRunsTheActionOverPickedFilesWithProgressAndNeverWritesOverAFile) {
  write(dir_ / "open.pdf", two_pages());
  write(dir_ / "in" / "x.pdf", two_pages());
  write(dir_ / "in" / "y.pdf", two_pages());
  // The last picked file is the broken one. It can be read from disk, so it gets past picking and
  // fails inside the run, after two good results.
  write(dir_ / "in" / "z.pdf", quarn_testkit::to_bytes("not a PDF at all"));
  // Takes the name the first result would have, which forces that result to become "x (2).pdf".
  write(dir_ / "out" / "x.pdf", quarn_testkit::to_bytes("already here"));
  ASSERT_TRUE(open("open.pdf"));

  // Answers are used in the order they are queued: the files first, then the folder. Both must be
  // in place before Start is clicked.
  dialogs_->answers.push_back({dir_ / "in" / "x.pdf", dir_ / "in" / "y.pdf", dir_ / "in" / "z.pdf"});
  dialogs_->answers.push_back({dir_ / "out"});
  ASSERT_TRUE(w_.app->execute("actions.wizard"));
  ASSERT_TRUE(click_labelled(w_, "Add Page Numbers", {.pick = ws::Pick::Topmost}));
  ASSERT_TRUE(w_.frames_until([&] { return aw::wizard(*w_.app).selected == "Add Page Numbers"; }));
  // The run is offered once, as Start beside Close.
  for (const char* gone : {"Run on Files\u2026", "Run on This Document", "Cancel"})
    EXPECT_FALSE(node_labelled(w_, gone, {.pick = ws::Pick::Topmost})) << gone;
  // New Action…, then Close and Start in the same row, Start rightmost.
  const tk::AccessNode* make = node_labelled(w_, "New Action\u2026", {.pick = ws::Pick::Topmost});
  const tk::AccessNode* close = node_labelled(w_, "Close", {.pick = ws::Pick::Topmost});
  const tk::AccessNode* start = node_labelled(w_, "Start", {.pick = ws::Pick::Topmost});
  ASSERT_TRUE(make && close && start);
  EXPECT_LT(make->bounds.max.x, close->bounds.min.x);
  EXPECT_LT(close->bounds.max.x, start->bounds.min.x);
  // With the next check this says that the two vertical spans overlap, each button beginning above
  // the other's end. That is enough for one row and allows for buttons of different heights.
  EXPECT_GT(start->bounds.max.y, make->bounds.min.y);
  EXPECT_LT(start->bounds.min.y, make->bounds.max.y);
  ASSERT_TRUE(click_labelled(w_, "Start", {.pick = ws::Pick::Topmost}));

  // Until the summary, every toast is the progress, never past file 3, and
  // no progress card with a Cancel appears.
  std::vector<std::string> progress;
  bool card = false;
  std::string said;
  // The condition also keeps a record as frames pass: a progress card seen even once stays noted,
  // and each change of the toast is added to the list. The summary is told from progress by its
  // start, the action's name and a colon, and ends the wait.
  ASSERT_TRUE(w_.frames_until([&] {
    card = card || w_.app->docs.notices.progress.has_value();
    const auto& toast = w_.app->docs.notices.toast;
    if (toast && toast->text.starts_with("Add Page Numbers:"))
      said = toast->text;
    else if (toast && (progress.empty() || progress.back() != toast->text))
      progress.push_back(toast->text);
    return !said.empty();
  }));
  EXPECT_FALSE(card);
  // Checks what each progress toast says, not how many there were. A quick run can finish files
  // between two frames, so some counts may not be seen.
  for (const std::string& p : progress)
    EXPECT_TRUE(p == "Running action\u2026 file 1 of 3" || p == "Running action\u2026 file 2 of 3" ||
                p == "Running action\u2026 file 3 of 3")
        << p;
  EXPECT_TRUE(w_.app->dialog_state.dialog) << "only Close closes the wizard";
  // The comparison stops where the PDF reader's own reason begins, so its wording can change
  // without breaking the test.
  EXPECT_TRUE(said.starts_with("Add Page Numbers: 2 files done; failed: z.pdf: the file is not a readable PDF: "))
      << said;
  ASSERT_EQ(dialogs_->asked.size(), 2u);
  EXPECT_EQ(dialogs_->asked[0].dialog.title, "Files for Add Page Numbers");
  EXPECT_EQ(dialogs_->asked[1].dialog.title, "Choose a folder for the results");
  EXPECT_FALSE(aw::running(*w_.app));

  // Three names for two results: the old x.pdf, its numbered neighbour and y.pdf. Nothing was
  // written for z.pdf.
  EXPECT_EQ(names_in(dir_ / "out"), (std::vector<std::string>{"x (2).pdf", "x.pdf", "y.pdf"}));
  std::ifstream kept(dir_ / "out" / "x.pdf");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "already here");
  // Numbering starts again in each file: both results say "of 2", not "of 4". The search for
  // "Hello two" shows that the pages kept their own text.
  for (const char* name : {"x (2).pdf", "y.pdf"}) {
    const fs::path out = dir_ / "out" / name;
    EXPECT_TRUE(qpdf_clean(out)) << name;
    const std::string text = text_of(out);
    EXPECT_NE(text.find("Page 1 of 2"), std::string::npos) << name << ": " << text;
    EXPECT_NE(text.find("Page 2 of 2"), std::string::npos) << name;
    EXPECT_NE(text.find("Hello two"), std::string::npos) << name;
  }
  EXPECT_EQ(text_of(dir_ / "in" / "x.pdf").find("Page 1"), std::string::npos) << "the input stays as it was";
}

TEST_F(ActionWizardWindow, PrepareForDistributionOpensChosenAndRunsOverPickedFiles) {
  write(dir_ / "open.pdf", two_pages());
  write(dir_ / "in" / "noted.pdf", two_pages(true));
  ASSERT_TRUE(open("open.pdf"));
  // Fixes the starting point: the count of 0 expected in the result means something only if the
  // input really has 1.
  ASSERT_EQ(annots_in(dir_ / "in" / "noted.pdf"), 1u);

  dialogs_->answers.push_back({dir_ / "in" / "noted.pdf"});
  dialogs_->answers.push_back({dir_ / "out"});
  // The command opens the wizard with the action chosen; it runs from there.
  ASSERT_TRUE(w_.app->execute("actions.distribution"));
  w_.frame();
  EXPECT_EQ(aw::wizard(*w_.app).selected, "Prepare for Distribution");
  EXPECT_TRUE(dialogs_->asked.empty()) << "nothing runs before the user asks";
  EXPECT_FALSE(aw::running(*w_.app));
  ASSERT_TRUE(click_labelled(w_, "Start", {.pick = ws::Pick::Topmost}));
  EXPECT_EQ(toast_starting(w_, "Prepare for Distribution:"), "Prepare for Distribution: 1 file done");
  ASSERT_EQ(dialogs_->asked.size(), 2u);
  EXPECT_EQ(dialogs_->asked[0].dialog.title, "Files for Prepare for Distribution");
  const fs::path out = dir_ / "out" / "noted.pdf";
  // Must stop the test here if there is no result, because annots_in gives 0 for an absent file
  // and the flattening check would then pass.
  ASSERT_TRUE(fs::exists(out));
  EXPECT_TRUE(qpdf_clean(out));
  EXPECT_EQ(annots_in(out), 0u) << "the note is flattened into the page";
  EXPECT_NE(text_of(out).find("Hello one"), std::string::npos);
  EXPECT_EQ(annots_in(dir_ / "in" / "noted.pdf"), 1u) << "the input is left alone";
}

TEST_F(ActionWizardWindow, TheSummaryCountsWhatWasDoneAndListsEveryFailureInOrder) {
  // Chosen by position in the built-in list. The expected summaries below begin with this action's
  // name, so reordering that list breaks them.
  const auto action = quarn_engine::actions::builtin()[3];  // the watermark
  const auto bad = quarn_testkit::to_bytes("no PDF");
  const std::string unreadable = ": the file is not a readable PDF: ";
  // One run and what must come of it: the summary's beginning, the failures in the order of the
  // input files, and the exact contents of the output folder.
  struct Case {
    std::vector<aw::RunFile> files;
    std::string starts;                // the summary up to the first failure's reason
    std::vector<std::string> failed;  // the failure entries' beginnings, in this order
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {inputs({{"a.pdf", two_pages()}}), "Mark as Confidential: 1 file done", {}, {"a.pdf"}},
      {inputs({{"a.pdf", bad}, {"b.pdf", two_pages()}, {"c.pdf", bad}}),
       "Mark as Confidential: 1 file done; failed: a.pdf" + unreadable,
       {"; failed: a.pdf" + unreadable, "; c.pdf" + unreadable},
       {"b.pdf"}},
      {inputs({{"a.pdf", bad}, {"b.pdf", bad}}), "Mark as Confidential: 0 files done; failed: a.pdf" + unreadable,
       {"; failed: a.pdf" + unreadable, "; b.pdf" + unreadable}, {}},
      // A name without a file-name part fails once its result is ready.
      {inputs({{"..", two_pages()}}), "Mark as Confidential: 0 files done; failed: ..: invalid input parameter",
       {"; failed: ..: invalid input parameter"}, {}},
  };
  for (const Case& c : cases) {
    // Each case gets a folder named by its index in the array, for instance out/2 for the third.
    // The cases reuse names such as a.pdf, so in a shared folder one case's results would change
    // the names and listing of the next.
    const fs::path out = dir_ / "out" / std::to_string(&c - cases);
    fs::create_directories(out);
    aw::RunProgress progress;
    // The caller states the total before the run. Afterwards current must equal it even when files
    // failed, since a failed file is finished too, and message must hold the same text that is
    // returned.
    progress.total = c.files.size();
    const std::string said = aw::run_files(action, c.files, out, progress);
    EXPECT_TRUE(said.starts_with(c.starts)) << said;
    EXPECT_EQ(progress.message, said);
    EXPECT_EQ(progress.current, c.files.size());
    // Each search starts where the previous entry was found, so the entries must appear in input
    // order. In the second case "; failed: a.pdf" is found first and "; c.pdf" must follow it;
    // b.pdf succeeded and is not listed.
    std::size_t at = 0;
    for (const std::string& entry : c.failed) {
      at = said.find(entry, at);
      ASSERT_NE(at, std::string::npos) << entry << " in order in " << said;
    }
    // An empty failure list would pass the loop above unchecked, so the absence of the failed part
    // is tested here.
    if (c.failed.empty()) {
      EXPECT_EQ(said.find("; failed: "), std::string::npos) << said;
    }
    EXPECT_EQ(names_in(out), c.written) << said;
  }

  // The counts and the failed part in the UI language; the action's stored
  // name and the reasons stay as they are.
  const auto spanish = quarn_desktop::i18n::Lang::from_code("es");
  ASSERT_TRUE(spanish);
  // The language is not part of the fixture and would carry over into later tests. It is put back
  // before the result is checked, and nothing between the two calls may return early, which an
  // ASSERT would do.
  const auto was = quarn_desktop::i18n::current();
  quarn_desktop::i18n::set_current(*spanish);
  aw::RunProgress progress;
  progress.total = 2;
  fs::create_directories(dir_ / "out" / "es");
  const std::string said =
      aw::run_files(action, inputs({{"a.pdf", two_pages()}, {"..", two_pages()}}), dir_ / "out" / "es", progress);
  quarn_desktop::i18n::set_current(was);
  // One good file and one failure give the singular "1 archivo listo". The reason after the colon
  // is still in English.
  EXPECT_EQ(said, "Mark as Confidential: 1 archivo listo; fallaron: ..: invalid input parameter");
}

// The first number is how many files are finished, so the one shown is one higher, held to the
// total: 0 of 3 reads "file 1", 2 of 3 reads "file 3", and 3 of 3 stays at "file 3" instead of
// reaching 4. A total of 0 reads as 1 of 1.
TEST_F(ActionWizardWindow, ProgressNamesTheFileBeingWorkedOnAndNeverOneBeyondTheLast) {
  for (const auto& [current, total, shown] :
       {std::tuple{0u, 3u, "Running action\u2026 file 1 of 3"}, std::tuple{2u, 3u, "Running action\u2026 file 3 of 3"},
        std::tuple{3u, 3u, "Running action\u2026 file 3 of 3"}, std::tuple{0u, 0u, "Running action\u2026 file 1 of 1"}})
    EXPECT_EQ(aw::progress_text(current, total), shown) << current << " of " << total;
}

TEST_F(ActionWizardWindow, WhatCannotRunIsSaidAtOnce) {
  write(dir_ / "open.pdf", two_pages());
  ASSERT_TRUE(open("open.pdf"));
  // A stored entry naming a step this build does not know loses that step
  // when read; left with no steps, it keeps its place and is said, not run.
  const std::optional<quarn_engine::actions::Action> read = quarn_desktop::prefs::action_from_json(
      nlohmann::json::parse(R"({"name": "Old tricks", "steps": [["teleport", ""]]})"));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->steps.empty());
  // Put straight into the loaded preferences, so the wizard lists it as it would an entry read
  // from the settings file.
  w_.app->prefs.actions.push_back(*read);
  const std::string refused = "The action \u201cOld tricks\u201d has no steps this program knows, so it cannot run";

  ASSERT_TRUE(w_.app->execute("actions.wizard"));
  ASSERT_TRUE(click_labelled(w_, "Old tricks", {.pick = ws::Pick::Topmost}));
  EXPECT_TRUE(w_.frames_until([&] { return node_labelled(w_, refused, {.pick = ws::Pick::Topmost}) != nullptr; }));
  // Goes past the wizard and its buttons, to show that the run itself refuses an action without
  // steps and gives the same sentence as the dialog. The toast is checked with no frame in
  // between, so the refusal must be immediate.
  aw::run_into(*w_.app, *read, inputs({{"a.pdf", two_pages()}}), dir_ / "out");
  EXPECT_EQ(toast(w_), refused);
  EXPECT_FALSE(aw::running(*w_.app));

  // A FIFO among the picked files stops the run before a folder is asked.
  ASSERT_EQ(::mkfifo((dir_ / "in" / "pipe.pdf").c_str(), 0600), 0);
  // Opening a FIFO that nobody writes to normally blocks, so an ordinary read would hang here.
  // Only one answer is queued, and asks() must be 1 afterwards: the folder question is never
  // reached.
  dialogs_->answers.push_back({dir_ / "in" / "pipe.pdf"});
  aw::start_on_files(*w_.app, quarn_engine::actions::builtin()[2]);
  EXPECT_TRUE(toast_starting(w_, "Couldn't read pipe.pdf: ").starts_with("Couldn't read pipe.pdf: "));
  EXPECT_EQ(dialogs_->asks(), 1u);
  EXPECT_FALSE(aw::running(*w_.app));
  EXPECT_TRUE(names_in(dir_ / "out").empty());
}

TEST_F(ActionWizardWindow, AnActionIsMadeRunEditedAndDeletedAndKeptWithTheNextPreferenceSave) {
  write(dir_ / "open.pdf", two_pages());
  write(dir_ / "in" / "a.pdf", two_pages());
  ASSERT_TRUE(open("open.pdf"));
  const fs::path stored = dir_ / "settings" / quarn_desktop::prefs::kStoreFile;
  // A reference to the wizard's live state, read again after each click below to follow the
  // selection, the open editor and the step choice.
  auto& wizard = aw::wizard(*w_.app);

  ASSERT_TRUE(w_.app->execute("actions.wizard"));
  ASSERT_TRUE(click_labelled(w_, "New Action\u2026", {.pick = ws::Pick::Topmost}));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Add the steps this action runs, in order.", {.pick = ws::Pick::Topmost}) != nullptr; }));
  // The outer spaces are there for the later check that the stored name is trimmed.
  ASSERT_TRUE(type_into(w_, "Action name:", "  Stamp and head  "));
  EXPECT_FALSE(enabled(w_, "Save")) << "a name without steps cannot be saved";
  // Two steps from the catalogue, each with its own text.
  for (const auto& [step, label, typed] : {std::tuple{"Add watermark", "1. Add watermark", "DRAFT"},
                                           std::tuple{"Add header", "2. Add header", "Quarterly figures"}}) {
    // The drop-down carries the label of the step now chosen, so that label is worked out before
    // each click: in the second round it is the "Add watermark" picked in the first. The index is
    // held to at most 11 before it is used.
    const std::string shown(quarn_engine::actions::Step::all()[std::min<std::size_t>(wizard.step_choice, 11)].label());
    ASSERT_TRUE(click_labelled(w_, shown, {.pick = ws::Pick::Topmost}));
    ASSERT_TRUE(click_labelled(w_, step, {.pick = ws::Pick::Topmost}));
    // Adds a row at the end whose text field is named by its number and step, such as "2. Add
    // header". The next line types into that field, so the two texts cannot be mixed up.
    ASSERT_TRUE(click_labelled(w_, "Add Step", {.pick = ws::Pick::Topmost}));
    ASSERT_TRUE(type_into(w_, label, typed)) << label;
  }
  ASSERT_TRUE(w_.frames_until([&] { return enabled(w_, "Save"); }));
  {
    // The steps stand in a filled box as wide as the dialog: its margin
    // before the rows, its fill from the rows' left to the buttons' right end.
    const ws::Look label{.role = tk::Role::Label, .pick = ws::Pick::Topmost};
    // The role is needed because the text field is also named "Action name:", and the measurements
    // below are taken from the label.
    const tk::AccessNode* name = node_labelled(w_, "Action name:", label);
    const tk::AccessNode* first = node_labelled(w_, "1. Add watermark", label);
    const tk::AccessNode* save = node_labelled(w_, "Save", {.pick = ws::Pick::Topmost});
    ASSERT_TRUE(name && first && save);
    EXPECT_FLOAT_EQ(first->bounds.min.x, name->bounds.min.x + 8.0f);
    const tk::ColorImage shot = w_.window->read_pixels();
    // Bounds are in window points and the picture is in pixels. On a display with a scale of 2 the
    // 1200-point window gives 2400 pixels, so sx is 2 and a point at x = 10 is read at pixel 20.
    const float sx = static_cast<float>(shot.width) / static_cast<float>(w_.options.width);
    const float sy = static_cast<float>(shot.height) / static_cast<float>(w_.options.height);
    auto at = [&](float x, float y) {
      return shot.pixels[static_cast<std::uint64_t>(y * sy) * shot.width + static_cast<std::uint64_t>(x * sx)];
    };
    const tk::Color32 fill = quarn_desktop::dialogs::Tokens::get(w_.window->ctx()).panel_fill;
    const float y = first->bounds.center().y;
    // Two points in from the left lies within the 8-point margin, where no text can cover the
    // fill. The right-hand probe below sits two points inside Save's right edge for the same row.
    EXPECT_EQ(at(name->bounds.min.x + 2.0f, y), fill);
    EXPECT_EQ(at(save->bounds.max.x - 2.0f, y), fill);
    EXPECT_NE(at(name->bounds.min.x + 2.0f, name->bounds.center().y), fill)
        << "the name row is outside the box";
  }
  {
    // Save, the primary button, stands rightmost, Cancel beside it.
    const tk::AccessNode* save = node_labelled(w_, "Save", {.pick = ws::Pick::Topmost});
    const tk::AccessNode* cancel = node_labelled(w_, "Cancel", {.pick = ws::Pick::Topmost});
    ASSERT_TRUE(save && cancel);
    EXPECT_LT(cancel->bounds.max.x, save->bounds.min.x);
  }
  ASSERT_TRUE(click_labelled(w_, "Save", {.pick = ws::Pick::Topmost}));
  ASSERT_TRUE(w_.frames_until([&] { return !wizard.editing; }));
  ASSERT_EQ(w_.app->prefs.actions.size(), 1u);
  // Refers into the preferences' list, so it may be used only until an action is added or removed.
  const auto& made = w_.app->prefs.actions[0];
  EXPECT_EQ(made.name, "Stamp and head") << "the name is kept trimmed";
  ASSERT_EQ(made.steps.size(), 2u);
  EXPECT_EQ(made.steps[0].text, "DRAFT");
  EXPECT_EQ(made.steps[1].text, "Quarterly figures");
  EXPECT_EQ(wizard.selected, "Stamp and head");
  // Another new action offers the catalogue's first step again.
  ASSERT_NE(wizard.step_choice, 0u);
  // The loop left the choice on "Add header". A fresh editor must start from 0 again, and Cancel
  // then closes it without adding a second action.
  ASSERT_TRUE(click_labelled(w_, "New Action\u2026", {.pick = ws::Pick::Topmost}));
  ASSERT_TRUE(w_.frames_until([&] { return wizard.editing.has_value(); }));
  EXPECT_EQ(wizard.step_choice, 0u);
  ASSERT_TRUE(click_labelled(w_, "Cancel", {.pick = ws::Pick::Topmost}));
  ASSERT_TRUE(w_.frames_until([&] { return !wizard.editing; }));
  // The preferences take it with the application's next save, not at once.
  EXPECT_EQ(read_text(stored).find("add_header"), std::string::npos);
  // "add_header" is how the header step appears in the stored file, so finding it shows that the
  // action arrived with its steps. Before this save the search finds nothing, whether or not the
  // file exists yet.
  w_.app->save();
  EXPECT_NE(read_text(stored).find("add_header"), std::string::npos);
  EXPECT_TRUE(w_.frames_until([&] { return node_labelled(w_, "2. Add header: Quarterly figures", {.pick = ws::Pick::Topmost}) != nullptr; }));

  dialogs_->answers.push_back({dir_ / "in" / "a.pdf"});
  dialogs_->answers.push_back({dir_ / "out"});
  ASSERT_TRUE(click_labelled(w_, "Start", {.pick = ws::Pick::Topmost}));
  EXPECT_EQ(toast_starting(w_, "Stamp and head:"), "Stamp and head: 1 file done");
  const fs::path out = dir_ / "out" / "a.pdf";
  EXPECT_TRUE(qpdf_clean(out));
  const std::string text = text_of(out);
  for (const char* seen : {"Quarterly figures", "Hello one", "Hello two"})
    EXPECT_NE(text.find(seen), std::string::npos) << seen << " in " << text;
  // The diagonal watermark comes out of pdftotext letter by letter; its
  // string is in each page's content.
  EXPECT_EQ(quarn_testkit::command_output("qpdf --qdf --object-streams=disable " + quote(out) +
                                          " - 2>/dev/null | grep -c '(DRAFT) Tj'"),
            "2\n");

  // Edit: the first step goes, the name changes; a built-in's name is refused.
  ASSERT_TRUE(w_.app->execute("actions.wizard"));
  ASSERT_TRUE(click_labelled(w_, "Edit\u2026", {.pick = ws::Pick::Topmost}));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Edit Action", {.pick = ws::Pick::Topmost}) != nullptr; }));
  // The editor opens with the old name filled in, so the text must be replaced and not added to.
  ASSERT_TRUE(type_into(w_, "Action name:", "Add Page Numbers", true));
  EXPECT_TRUE(w_.frames_until([&] { return node_labelled(w_, "An action with this name already exists.", {.pick = ws::Pick::Topmost}) != nullptr; }));
  EXPECT_FALSE(enabled(w_, "Save"));
  ASSERT_TRUE(type_into(w_, "Action name:", "Head only", true));
  ASSERT_TRUE(w_.frames_until([&] { return highest_labelled(w_, "Remove") != nullptr; }));
  // The topmost Remove belongs to step 1, the watermark. With it gone the header moves from 2 to
  // 1, which the next line waits for before saving.
  w_.click(highest_labelled(w_, "Remove")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "1. Add header", {.pick = ws::Pick::Topmost}) != nullptr; })) << "the rows renumber";
  ASSERT_TRUE(click_labelled(w_, "Save", {.pick = ws::Pick::Topmost}));
  ASSERT_TRUE(w_.frames_until([&] { return !wizard.editing; }));
  // Editing changes the name, so an entry looked up by its new name would be added as a second
  // one. The count of 1 rules that out.
  ASSERT_EQ(w_.app->prefs.actions.size(), 1u) << "saved in place of the one edited";
  EXPECT_EQ(w_.app->prefs.actions[0].name, "Head only");
  EXPECT_EQ(w_.app->prefs.actions[0].steps.size(), 1u);
  EXPECT_NE(read_text(stored).find("Stamp and head"), std::string::npos) << "not written before the next save";
  w_.app->save();
  EXPECT_EQ(read_text(stored).find("Stamp and head"), std::string::npos);

  // Built-in actions offer neither Edit nor Delete.
  ASSERT_TRUE(click_labelled(w_, "Delete", {.pick = ws::Pick::Topmost}));
  EXPECT_TRUE(w_.app->prefs.actions.empty());
  // Deleting the chosen action leaves the selection without a target, so it falls back to a
  // built-in one. The wait lets the wizard redraw before the absent buttons are looked for.
  EXPECT_TRUE(w_.frames_until([&] { return wizard.selected == "Prepare for Distribution"; }));
  EXPECT_FALSE(node_labelled(w_, "Edit\u2026", {.pick = ws::Pick::Topmost}));
  EXPECT_FALSE(node_labelled(w_, "Delete", {.pick = ws::Pick::Topmost}));
  EXPECT_NE(read_text(stored).find("Head only"), std::string::npos) << "not written before the next save";
  w_.app->save();
  EXPECT_EQ(read_text(stored).find("Head only"), std::string::npos);
}

TEST_F(ActionWizardWindow, ASettingsFileThatCannotBeReadIsNeverWrittenOver) {
  write(dir_ / "open.pdf", two_pages());
  const fs::path stored = dir_ / "settings" / quarn_desktop::prefs::kStoreFile;
  // The settings must be in place before open(), because the application reads them as it starts.
  // The folder is made by hand since write() does not create it.
  fs::create_directories(stored.parent_path());
  // Cut off in the middle of a word, inside a string inside an object, so the text cannot be
  // parsed as JSON.
  const std::string damaged = "{\"quarn\": \"{\\\"actions\\\": [tor";
  write(stored, quarn_testkit::to_bytes(damaged));
  ASSERT_TRUE(open("open.pdf"));

  ASSERT_TRUE(w_.app->execute("actions.wizard"));
  ASSERT_TRUE(click_labelled(w_, "New Action\u2026", {.pick = ws::Pick::Topmost}));
  ASSERT_TRUE(type_into(w_, "Action name:", "Flatten all"));
  // No step is chosen first: the catalogue's first one is taken as offered. Save needs at least
  // one step besides the name.
  ASSERT_TRUE(click_labelled(w_, "Add Step", {.pick = ws::Pick::Topmost}));
  ASSERT_TRUE(click_labelled(w_, "Save", {.pick = ws::Pick::Topmost}));
  ASSERT_TRUE(w_.frames_until([&] { return !aw::wizard(*w_.app).editing; }));
  EXPECT_EQ(w_.app->prefs.actions.size(), 1u) << "the action still serves this session";
  w_.app->save();
  // The whole text is compared, so even a rewrite that kept the damaged part would fail.
  EXPECT_EQ(read_text(stored), damaged);
}

// The list stands in a column 220 points wide with the chosen action's
// details beside it, not under it.
TEST_F(ActionWizardWindow, TheListAndTheDetailsStandSideBySide) {
  write(dir_ / "open.pdf", two_pages());
  ASSERT_TRUE(open("open.pdf"));
  ASSERT_TRUE(w_.app->execute("actions.wizard"));
  const auto builtin = quarn_engine::actions::builtin();
  ASSERT_FALSE(builtin.empty());
  // The list shows built-in names in the UI language, so the labels are translated the same way
  // before the search.
  const std::string first = quarn_desktop::i18n::t(builtin.front().name);
  const std::string last = quarn_desktop::i18n::t(builtin.back().name);
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Steps", {.pick = ws::Pick::Topmost}) != nullptr; }));
  // The first entry is the leftmost node of its name; the details repeat it.
  const tk::AccessNode* top_entry = nullptr;
  const tk::AccessNode* last_entry = nullptr;
  for (const auto& n : w_.window->ctx().access().nodes()) {
    // Nodes without a visible area are passed over. Among those that share a name the smallest
    // left edge wins, which picks the list's entry over the heading in the details.
    if (!n.bounds.is_positive()) continue;
    if (n.label == first && (!top_entry || n.bounds.min.x < top_entry->bounds.min.x)) top_entry = &n;
    if (n.label == last && (!last_entry || n.bounds.min.x < last_entry->bounds.min.x)) last_entry = &n;
  }
  const tk::AccessNode* steps = node_labelled(w_, "Steps", {.pick = ws::Pick::Topmost});
  ASSERT_TRUE(top_entry && last_entry && steps);
  EXPECT_LE(top_entry->bounds.max.x, top_entry->bounds.min.x + 208.5f) << "the list is 208 points inside its frame";
  EXPECT_GE(steps->bounds.min.x, top_entry->bounds.min.x + 214.0f) << "the details stand right of the 220-point column";
  // As y grows downward, "Steps" beginning above the last entry's lower edge means the details
  // overlap the list in height. Details placed under the list would begin below that edge.
  EXPECT_LT(steps->bounds.min.y, last_entry->bounds.max.y) << "the details start beside the list, not under it";
}

TEST_F(ActionWizardWindow, ANameWiderThanTheListStaysInsideItsBox) {
  write(dir_ / "open.pdf", two_pages());
  ASSERT_TRUE(open("open.pdf"));
  quarn_engine::actions::Action wide;
  wide.name = "Prepare every scanned contract for the archive and the auditors";
  // One step makes this an ordinary action that can run, so the details show steps for it and not
  // the refusal given to an empty one.
  wide.steps.push_back(quarn_engine::actions::Step::all().front());
  w_.app->prefs.actions.push_back(wide);
  ASSERT_TRUE(w_.app->execute("actions.wizard"));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "Steps", {.pick = ws::Pick::Topmost}) != nullptr; }));
  // The entry keeps the whole name for assistive technology; the first
  // built-in entry gives the box's left edge.
  const std::string first = quarn_desktop::i18n::t(quarn_engine::actions::builtin().front().name);
  const tk::AccessNode* entry = nullptr;
  const tk::AccessNode* top_entry = nullptr;
  for (const auto& n : w_.window->ctx().access().nodes()) {
    // Only list entries count here. The details beside the list repeat the chosen action's name,
    // and that node would give the wrong edges.
    if (!n.bounds.is_positive() || n.role != tk::Role::ListBoxOption) continue;
    if (n.label == wide.name) entry = &n;
    if (n.label == first) top_entry = &n;
  }
  ASSERT_TRUE(entry && top_entry);
  // Both edges are needed: an entry that is narrow enough but shifted, as a centred or scrolled
  // name could be, would fail this check, while one that grows with its text would fail the next.
  EXPECT_NEAR(entry->bounds.min.x, top_entry->bounds.min.x, 0.5f);
  EXPECT_LE(entry->bounds.max.x, top_entry->bounds.min.x + 208.5f) << "the entry stays in the list's 208 points";
  // Chosen, it is the one shown in full beside the list.
  w_.click(entry->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return aw::wizard(*w_.app).selected == wide.name; }));
}

}  // namespace QUARN_TEST_FILE
