// Comment and form data files and the office export through the real
// window, with a scripted file dialog: comments go out to XFDF and into a
// copy without them, form values make the round trip through each exchange
// format, data files merge into one CSV, a damaged file changes nothing,
// and a Word export holds the pages' text. Results are checked with qpdf and
// Python's zipfile.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "quarn_testkit/command.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"
#include "quarn_desktop/tools/redact_ui/redaction.hpp"
#include "quarn_desktop/workflows/office_export_dialog.hpp"
#include "../scripted_dialogs.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace pk = quarn_desktop::platform::pickers;
namespace edit = quarn_engine::edit;

namespace {

using desktop_test::ScriptedDialogs;

// The stream is a temporary, so its destructor has flushed and closed the file by the time the
// function returns and the application can read it. Binary mode writes the bytes as given, and a
// file already there is emptied first.
void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
// Binary mode brings line ends and leading bytes to the comparison unchanged. A file that can't be
// opened gives an empty string, so a check on its contents fails instead of throwing.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// Single quotes keep the shell from splitting or expanding the path when it goes into a command
// line.
std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

// One page with a sticky note and a square, or none.
std::string annotated_pdf(bool with_comments) {
  quarn_testkit::PdfBuilder b;
  std::string annots;
  if (with_comments) {
    // The /Annots array below refers to these two objects as 1 and 2, so they must stay the first
    // things added to the builder, in this order.
    b.add("<< /Type /Annot /Subtype /Text /Rect [100 700 120 720] /Contents (First note) /T (Ann) /NM (note-1) >>");
    b.add("<< /Type /Annot /Subtype /Square /Rect [200 500 300 600] /Contents (A box) /T (Ann) /NM (box-1) /C [1 0 0] "
          ">>");
    annots = "/Annots [1 0 R 2 0 R]";
  }
  b.add_page("", 612, 792, annots);
  const auto bytes = b.build();
  return std::string(bytes.begin(), bytes.end());
}

// The subtypes of the saved file's annotations, as qpdf reads them.
std::vector<std::string> saved_subtypes(const fs::path& file) {
  // With exceptions turned off, output that isn't JSON comes back as a discarded value. The result
  // is then an empty list, which the caller's comparison reports as a mismatch.
  const auto json = nlohmann::json::parse(
      quarn_testkit::command_output("qpdf --json=2 --json-key=pages --json-key=qpdf " + quote(file)), nullptr, false);
  std::vector<std::string> out;
  if (json.is_discarded() || !json.contains("qpdf")) return out;
  // In qpdf's second JSON format the "qpdf" entry is an array of two: facts about the file first,
  // then the map of objects.
  const auto& objects = json["qpdf"][1];
  for (const auto& [key, obj] : objects.items()) {
    // Streams carry "stream" in place of "value", and a plain value may be a number or an array.
    // Both are passed over, because the lookup by key below throws on anything but an object.
    if (!obj.contains("value") || !obj["value"].is_object()) continue;
    const auto& v = obj["value"];
    if (v.value("/Type", "") == "/Annot") out.push_back(v.value("/Subtype", ""));
  }
  // Sorting frees the expected list from the object numbers that the save happened to hand out.
  std::sort(out.begin(), out.end());
  return out;
}

// The saved file's field values by name, as qpdf reads them.
std::map<std::string, std::string> saved_values(const fs::path& file) {
  const auto json = nlohmann::json::parse(
      quarn_testkit::command_output("qpdf --json=2 --json-key=acroform " + quote(file)), nullptr, false);
  std::map<std::string, std::string> out;
  if (json.is_discarded()) return out;
  // Fields without a string value are left out. A text string carries qpdf's "u:" prefix, so a
  // field holding Smith is stored here as "u:Smith".
  for (const auto& f : json["acroform"]["fields"])
    if (f["value"].is_string()) out[f["fullname"]] = f["value"];
  return out;
}

// A test writes its files into dir_ first and then calls open(), since the application, its window
// and the scripted dialogs exist from that call on. The helpers below all work on the state that
// open() leaves in w_ and dialogs_.
class WorkflowsDataWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves dir_ empty and no application running, yet GoogleTest still calls
    // TearDown, which is why TearDown tests both before using them.
    if (!ws::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    dir_ = ws::temp_dir("quarn-data");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    // The order matters: the application shuts down while its window still exists, then both are
    // released, and the folder they worked in is removed last.
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  void open(std::vector<std::string> files) {
    // The count is taken before the list is moved from on the next line, after which its size
    // could no longer be relied on.
    const std::size_t want = files.size();
    w_ = ws::open_app(dir_, std::move(files), {}, std::array<int, 2>{1200, 800});
    ASSERT_TRUE(w_.window) << w_.error;
    // The scripted dialogs replace the application's own before a test runs its first command, so
    // that a command meets a queued answer and not a dialog waiting for a person.
    dialogs_ = std::make_shared<ScriptedDialogs>();
    w_.app->pickers.dialogs = dialogs_;
    // The files may need several frames to open. With an empty list the wanted count is 0 and the
    // wait ends as soon as there are no tabs.
    ASSERT_TRUE(w_.frames_until([&] { return w_.app->docs.tabs.size() == want; }));
  }
  // Makes tab `i` the active one.
  void activate(std::size_t i) {
    w_.app->docs.active = i;
    // One frame lets the window take in the new active tab before a command acts on it.
    w_.frame();
  }
  // Tab `i` must exist and its document must still be in the session, as the pointer is followed
  // unchecked. The lookup is made anew on each call, so a waiting condition that calls it sees the
  // current state.
  const quarn_engine::document::Document& doc(std::size_t i) {
    return *w_.app->docs.session.get(w_.app->docs.tabs[i].doc);
  }
  // Without a notice the text is empty, so a wait for a given beginning goes on instead of failing
  // on a missing value.
  std::string toast() { return w_.app->docs.notices.toast ? w_.app->docs.notices.toast->text : std::string(); }
  // The next file dialogs answer these, in turn.
  void answer(std::vector<pk::Paths> answers) {
    std::lock_guard lock(dialogs_->mutex);
    // Each inner list answers one dialog. For a merge, {{a, b}, {report}} gives the first dialog
    // two files and the second dialog one name.
    for (auto& a : answers) dialogs_->answers.push_back(std::move(a));
  }
  // Runs the command with the dialogs answering `answers`, and frames until
  // a notice starting with `notice` shows.
  bool run(std::string_view id, std::vector<pk::Paths> answers, std::string_view notice) {
    // A notice left from an earlier command could begin with the same words and end the wait at
    // once, so it is cleared before the command starts.
    w_.app->docs.notices.toast.reset();
    answer(std::move(answers));
    if (!w_.app->execute(id)) return false;
    // The wait has a limit of 600. When the notice hasn't appeared by then the result is false,
    // and callers print the notice that did show.
    return w_.frames_until([&] { return toast().starts_with(notice); }, 600);
  }
  // The shown node with the label (and the role, when one is given).
  const tk::AccessNode* node(std::string_view label, std::optional<tk::Role> role = std::nullopt) {
    // The first match with a visible area wins. The result points into the window's own list of
    // nodes, so callers look the node up again after further frames instead of keeping the
    // pointer.
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == label && (!role || n.role == *role) && n.bounds.is_positive()) return &n;
    return nullptr;
  }

  fs::path dir_;
  ws::AppWindow w_;
  std::shared_ptr<ScriptedDialogs> dialogs_;
};

}  // namespace

TEST_F(WorkflowsDataWindow, CommentsGoOutToXfdfAndIntoACopyWithoutThem) {
  write(dir_ / "notes.pdf", annotated_pdf(true));
  write(dir_ / "plain.pdf", annotated_pdf(false));
  // The order of the names gives the tab numbers used below: 0 is the file with comments, 1 the
  // file without.
  open({(dir_ / "notes.pdf").string(), (dir_ / "plain.pdf").string()});
  activate(0);

  // The export opens beside the document, not in the folder a dialog was
  // last answered in.
  fs::create_directory(dir_ / "elsewhere");
  w_.app->pickers.dialog_dir = (dir_ / "elsewhere").string();
  ASSERT_TRUE(run("comment.export", {{dir_ / "notes.xfdf"}}, "Exported to"));
  EXPECT_EQ(toast(), "Exported to " + (dir_ / "notes.xfdf").string());
  {
    // answer() takes the same mutex, so this lock sits in a block of its own and is released
    // before the next command is run.
    std::lock_guard lock(dialogs_->mutex);
    const pk::Dialog& asked = dialogs_->asked.back().dialog;
    EXPECT_EQ(asked.title, "Export comments");
    EXPECT_EQ(asked.file_name, "notes.xfdf");
    ASSERT_EQ(asked.filters.size(), 2u);
    EXPECT_EQ(asked.filters[0].name, "XFDF");
    EXPECT_EQ(asked.start_folder, dir_);
  }
  // A name the save dialog gave back after asking is replaced, in one step
  // and with nothing left beside it.
  const std::string first = slurp(dir_ / "notes.xfdf");
  // Different contents make the second export prove itself: had it written nothing, "old" would
  // still be there and the comparison with the first export would fail.
  write(dir_ / "notes.xfdf", "old");
  ASSERT_TRUE(run("comment.export", {{dir_ / "notes.xfdf"}}, "Exported to"));
  EXPECT_EQ(toast(), "Exported to " + (dir_ / "notes.xfdf").string());
  EXPECT_EQ(slurp(dir_ / "notes.xfdf"), first);
  EXPECT_FALSE(fs::exists(dir_ / "notes (2).xfdf"));

  activate(1);
  // The count is taken before the import, so that two annotations arriving as a single undo step
  // show up as exactly one more.
  const std::size_t steps = doc(1).undo_steps();
  answer({{dir_ / "notes.xfdf"}});
  ASSERT_TRUE(w_.app->execute("comment.import"));
  // The plain file starts with no annotations, so reaching 2 means that the import has been
  // applied.
  ASSERT_TRUE(w_.frames_until([&] { return doc(1).info().annotations.size() == 2; }, 600));
  EXPECT_EQ(doc(1).undo_steps(), steps + 1);
  EXPECT_EQ(doc(1).undo_label(), "Import notes.xfdf");
  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  // The document stops counting as modified when the save is through. Waiting for that keeps qpdf
  // from reading the file too early.
  ASSERT_TRUE(w_.frames_until([&] { return !doc(1).is_modified(); }, 600));
  EXPECT_EQ(saved_subtypes(dir_ / "plain.pdf"), (std::vector<std::string>{"/Square", "/Text"}));
  // qpdf exits with 0 when it finds neither errors nor warnings, so a file it had to repair would
  // fail here too.
  EXPECT_EQ(std::system(("qpdf --check " + quote(dir_ / "plain.pdf") + " >/dev/null 2>&1").c_str()), 0);
}

TEST_F(WorkflowsDataWindow, ADamagedOrUnreadableFileChangesNothing) {
  write(dir_ / "plain.pdf", annotated_pdf(false));
  write(dir_ / "bad.xfdf", "<?xml version=\"1.0\"?><xfdf><annots><text page=\"0\" rect=");
  write(dir_ / "bad.fdf", "%FDF-1.2\n1 0 obj << /FDF << /Fields [ << /T (a) /V");
  // A folder with a data file's name fails at reading, while the two files above can be read and
  // fail at parsing. That is why its expected notice is worded differently.
  fs::create_directory(dir_ / "folder.xfdf");
  open({(dir_ / "plain.pdf").string()});
  // The bytes are copied, so the later comparisons run against a snapshot and not against whatever
  // the document holds by then.
  const auto before = doc(0).current_bytes()->copy();
  struct Case {
    const char* file;
    std::string notice;
  };
  const Case cases[] = {
      {"bad.xfdf", "Import bad.xfdf failed: "},
      {"bad.fdf", "Import bad.fdf failed: "},
      {"folder.xfdf", "Couldn't read " + (dir_ / "folder.xfdf").string() + ": "},
  };
  // The cases share one window, so each import also starts from the state that the failed one
  // before it left behind.
  for (const Case& c : cases) {
    ASSERT_TRUE(run("comment.import", {{dir_ / c.file}}, c.notice)) << c.file << ": " << toast();
    // The expected notice is just the beginning and ends in a colon and a space. A longer text
    // means that a reason follows it.
    EXPECT_GT(toast().size(), c.notice.size()) << "the reason is given";
    EXPECT_EQ(*doc(0).current_bytes(), before) << c.file;
    EXPECT_EQ(doc(0).undo_steps(), 0u) << c.file;
    EXPECT_FALSE(doc(0).is_modified()) << c.file;
  }
}

TEST_F(WorkflowsDataWindow, FormValuesMakeTheRoundTripThroughEachFormat) {
  const auto form = ws::corpus_file("012");
  if (!form) GTEST_SKIP() << "corpus form 012 is not available";
  fs::copy_file(*form, dir_ / "filled.pdf");
  struct Case {
    const char* target;
    std::string_view starts;  // the written file's first bytes
  };
  // The ending of the name picks the format. The capitals in data.TSV check that case doesn't
  // matter, and that file starts with its header row, names parted by tabs.
  const Case cases[] = {
      {"data.xfdf", "<?xml"},
      {"data.fdf", "%FDF"},
      {"data.TSV", "First Name\tLast Name\t"},
  };
  // Every format gets its own fresh copy of the form, so values brought in through one format
  // can't make another one pass.
  for (const Case& c : cases) fs::copy_file(*form, dir_ / (std::string("fresh-") + c.target + ".pdf"));
  std::vector<std::string> files{(dir_ / "filled.pdf").string()};
  // The filled form comes first, so case `i` imports into tab i + 1: the TSV case has index 2 and
  // uses tab 3.
  for (const Case& c : cases) files.push_back((dir_ / (std::string("fresh-") + c.target + ".pdf")).string());
  open(files);
  activate(0);
  const auto filled = w_.app->docs.tabs[0].doc;
  // Two fields are filled through the session directly. "First Name" is not set here, so the Alice
  // expected below comes from the form itself.
  ASSERT_TRUE(w_.app->docs.session.apply(filled, edit::Edit(edit::FillField{"Last Name", quarn_forms::FieldValue::text("Smith")})));
  ASSERT_TRUE(
      w_.app->docs.session.apply(filled, edit::Edit(edit::FillField{"Birthday", quarn_forms::FieldValue::text("1990-01-02")})));

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Export works on the active document, and the previous round left a fresh copy active.
    activate(0);
    ASSERT_TRUE(run("form.export_data", {{dir_ / c.target}}, "Exported to")) << c.target << ": " << toast();
    EXPECT_TRUE(slurp(dir_ / c.target).starts_with(c.starts)) << c.target << ":\n" << slurp(dir_ / c.target);

    activate(i + 1);
    answer({{dir_ / c.target}});
    ASSERT_TRUE(w_.app->execute("form.import_data"));
    // A fresh copy starts with no undo steps. Waiting for exactly 1 shows both that the import is
    // done and that its fields went in as one step.
    ASSERT_TRUE(w_.frames_until([&] { return doc(i + 1).undo_steps() == 1; }, 600)) << c.target << ": " << toast();
    const fs::path saved = dir_ / (std::string("saved-") + c.target + ".pdf");
    const auto bytes = w_.app->docs.session.save_full_bytes(w_.app->docs.tabs[i + 1].doc);
    ASSERT_TRUE(bytes.has_value()) << c.target;
    write(saved, std::string((*bytes)->begin(), (*bytes)->end()));
    const auto values = saved_values(saved);
    // The count guards the lookup: a missing field compares as an empty string and fails the
    // check, where at() alone would throw and end the test.
    EXPECT_EQ(values.count("Last Name") ? values.at("Last Name") : "", "u:Smith") << c.target;
    EXPECT_EQ(values.count("Birthday") ? values.at("Birthday") : "", "u:1990-01-02") << c.target;
    EXPECT_EQ(values.count("First Name") ? values.at("First Name") : "", "u:Alice") << c.target;
  }
  // A name the exchange doesn't know is written as XFDF; the import dialog
  // of form data offers no PDF files.
  activate(0);
  ASSERT_TRUE(run("form.export_data", {{dir_ / "data.json"}}, "Exported to"));
  EXPECT_NE(slurp(dir_ / "data.json").find("<xfdf"), std::string::npos);
  // The lambda is called on the spot so that its lock is gone before the command runs and the
  // dialog records its question.
  const std::size_t asked = [&] {
    std::lock_guard lock(dialogs_->mutex);
    return dialogs_->asked.size();
  }();
  ASSERT_TRUE(w_.app->execute("form.import_data"));
  ASSERT_TRUE(w_.frames_until([&] {
    std::lock_guard lock(dialogs_->mutex);
    // No answer is queued for this dialog. The test needs its question alone, which shows as one
    // more entry than before.
    return dialogs_->asked.size() > asked;
  }));
  std::lock_guard lock(dialogs_->mutex);
  const auto& filter = dialogs_->asked.back().dialog.filters.at(0);
  EXPECT_EQ(filter.name, "Comment and form data");
  EXPECT_EQ(std::count(filter.extensions.begin(), filter.extensions.end(), "pdf"), 0);
}

TEST_F(WorkflowsDataWindow, MergingMakesOneRowPerFileUnderTheUnionOfNames) {
  const auto xfdf = [](std::string fields) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><fields>" + fields +
           "</fields></xfdf>\n";
  };
  write(dir_ / "a.xfdf", xfdf("<field name=\"A\"><value>1</value></field><field name=\"B\"><value>2</value></field>"));
  write(dir_ / "b.xfdf", xfdf("<field name=\"B\"><value>3</value></field><field name=\"C\"><value>4</value></field>"));
  // Merging works from files on disk, so no document has to be open.
  open({});
  ASSERT_TRUE(run("form.merge_data", {{dir_ / "a.xfdf", dir_ / "b.xfdf"}, {dir_ / "report.csv"}}, "Merged"));
  EXPECT_EQ(toast(), "Merged 2 files into " + (dir_ / "report.csv").string());
  std::istringstream csv(slurp(dir_ / "report.csv"));
  std::vector<std::string> rows;
  // One trailing carriage return is cut off, so rows compare the same whether the CSV ends its
  // lines with CRLF or LF.
  for (std::string line; std::getline(csv, line);) rows.push_back(line.ends_with('\r') ? line.substr(0, line.size() - 1) : line);
  // The header is the union of both files' names. a.xfdf has no C, so its row ends in an empty
  // cell, and b.xfdf has no A, so its row starts with one.
  EXPECT_EQ(rows, (std::vector<std::string>{"A,B,C", "1,2,", ",3,4"}));

  // One file alone says so in the singular; a file that is no data file
  // names itself and nothing is written.
  ASSERT_TRUE(run("form.merge_data", {{dir_ / "a.xfdf"}, {dir_ / "one.csv"}}, "Merged"));
  EXPECT_EQ(toast(), "Merged 1 file into " + (dir_ / "one.csv").string());
  write(dir_ / "junk.fdf", "not a data file");
  // One answer is queued here, for the dialog that picks the files: the merge stops at the damaged
  // file before a target name is needed.
  ASSERT_TRUE(run("form.merge_data", {{dir_ / "a.xfdf", dir_ / "junk.fdf"}}, "junk.fdf: "));
  EXPECT_FALSE(fs::exists(dir_ / "report (2).csv"));
}

TEST_F(WorkflowsDataWindow, WordExportFromTheFileMenuHoldsThePagesText) {
  if (!ws::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 14 Tf 72 700 Td (Alpha page words) Tj ET");
  b.add_page("BT /F1 14 Tf 72 700 Td (Omega page words) Tj ET");
  const auto pdf = b.build();
  // The ending is in capitals on purpose: the name suggested for the export must still be
  // Minutes.docx and not carry the old ending along.
  write(dir_ / "Minutes.PDF", std::string(pdf.begin(), pdf.end()));
  open({(dir_ / "Minutes.PDF").string()});

  auto click = [&](std::string_view label) {
    // Menus open over some frames, so the entry is waited for and then looked up again for its
    // current position.
    if (!w_.frames_until([&] { return node(label) != nullptr; }, 600)) return false;
    w_.click(node(label)->bounds.center());
    return true;
  };
  ASSERT_TRUE(click("File"));
  ASSERT_TRUE(click("Export"));
  ASSERT_TRUE(click("Export to Word\u2026"));
  // The dialog's own "Export" button: the one under its heading.
  auto export_button = [&]() -> const tk::AccessNode* {
    // The role tells the heading apart from other nodes with this text. While the dialog isn't
    // shown there is no heading, and the result is null.
    const tk::AccessNode* heading = node("Export to Word", tk::Role::Label);
    if (!heading) return nullptr;
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == "Export" && n.role == tk::Role::Button && n.bounds.is_positive() &&
          n.bounds.min.y > heading->bounds.max.y)
        return &n;
    return nullptr;
  };
  // GoogleTest evaluates the streamed lambda when the assertion fails, so the list of nodes with
  // "Export" in their label costs nothing on a passing run.
  ASSERT_TRUE(w_.frames_until([&] { return export_button() != nullptr; }, 600)) << [&] {
    std::string shown;
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label.find("Export") != std::string::npos)
        shown += "\n  " + std::string(tk::role_name(n.role)) + " \"" + n.label + "\" y " + std::to_string(n.bounds.min.y);
    return shown;
  }();
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "workflows_office_export_dialog.png"));
  EXPECT_NE(node("Stamps and signatures (0)"), nullptr);
  fs::create_directory(dir_ / "elsewhere");
  w_.app->pickers.dialog_dir = (dir_ / "elsewhere").string();
  answer({{dir_ / "Minutes.docx"}});
  w_.click(export_button()->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return toast().starts_with("Exported to"); }, 600)) << toast();
  EXPECT_EQ(toast(), "Exported to " + (dir_ / "Minutes.docx").string());
  {
    std::lock_guard lock(dialogs_->mutex);
    const pk::Dialog& asked = dialogs_->asked.back().dialog;
    EXPECT_EQ(asked.file_name, "Minutes.docx");
    EXPECT_EQ(asked.start_folder, dir_) << "beside the document, not where the last dialog was";
    ASSERT_EQ(asked.filters.size(), 1u);
    EXPECT_EQ(asked.filters[0].name, "DOCX");
  }
  EXPECT_FALSE(w_.app->parts().office_export().draft.has_value()) << "the draft is used up";
  // A .docx file is a zip archive with its main text in word/document.xml. The script stands in
  // single quotes for the shell, so it uses double quotes inside and takes the path as an
  // argument.
  const std::string xml = quarn_testkit::command_output(
      "python3 -c 'import sys,zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(\"word/document.xml\")"
      ".decode())' " +
      quote(dir_ / "Minutes.docx"));
  const auto alpha = xml.find("Alpha page words");
  const auto omega = xml.find("Omega page words");
  ASSERT_NE(alpha, std::string::npos) << xml.substr(0, 400);
  ASSERT_NE(omega, std::string::npos);
  // The position of each text in the XML shows that the first page's words come before the
  // second's.
  EXPECT_LT(alpha, omega);

  // Closing the dialog without exporting drops its draft as well.
  ASSERT_TRUE(click("File"));
  ASSERT_TRUE(click("Export"));
  ASSERT_TRUE(click("Export to Word\u2026"));
  ASSERT_TRUE(w_.frames_until([&] { return export_button() != nullptr; }, 600));
  // The draft must exist while the dialog is open, or its absence after Escape would prove
  // nothing.
  ASSERT_TRUE(w_.app->parts().office_export().draft.has_value());
  w_.press_key(tk::Key::Escape);
  EXPECT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog; }, 60));
  EXPECT_FALSE(w_.app->parts().office_export().draft.has_value());
}

TEST_F(WorkflowsDataWindow, FindAndRedactImportsItsWordListFromATextFile) {
  write(dir_ / "plain.pdf", annotated_pdf(false));
  // The list holds a byte order mark, an empty line, trailing spaces and a repeated word. What
  // must remain is "secret" and "plan", one of each, without the mark or the spaces.
  write(dir_ / "words.txt", "\xEF\xBB\xBFsecret\n\nplan  \nsecret\n");
  open({(dir_ / "plain.pdf").string()});
  // The mode is set before the dialog opens, so that the word list and its import button are there
  // without further clicks.
  w_.app->parts().redaction().search_draft.mode = quarn_desktop::tools::redact_ui::SearchMode::Multiple;
  ASSERT_TRUE(w_.app->execute("redact.search"));
  ASSERT_TRUE(w_.frames_until([&] { return node("Import list\u2026", tk::Role::Button) != nullptr; }, 600));
  answer({{dir_ / "words.txt"}});
  w_.click(node("Import list\u2026", tk::Role::Button)->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().redaction().search_draft.words == "secret\nplan"; }, 600))
      << w_.app->parts().redaction().search_draft.words;
  // This lock may last to the end of the test, since no command or answer follows that would need
  // the mutex.
  std::lock_guard lock(dialogs_->mutex);
  ASSERT_FALSE(dialogs_->asked.empty());
  EXPECT_EQ(dialogs_->asked.back().dialog.filters.at(0).extensions, std::vector<std::string>{"txt"});
}

}  // namespace QUARN_TEST_FILE
