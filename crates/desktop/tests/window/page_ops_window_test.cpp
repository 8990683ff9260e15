// Split, Extract pages, Number pages, Rotate Pages and Replace Pages in the
// real window: each opened by its command, driven through the dialog's
// widgets as the accessibility tree places them, with a scripted file
// dialog, and checked in the written files with qpdf and pdftotext.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "quarn_testkit/command.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/dialogs/page_ops.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "window_support.hpp"
#include "../scripted_dialogs.hpp"
#include "quarn_desktop/editing/save_flow/save_flow.hpp"

namespace QUARN_TEST_FILE {

namespace ws = window_support;
namespace tk = weft_ui::tk;
namespace fs = std::filesystem;
namespace pk = quarn_desktop::platform::pickers;
using nlohmann::json;

namespace {

std::string run(const std::string& command) { return quarn_testkit::command_output(command); }
// Single quotes keep the spaces and parentheses of names such as "Report (pages 1-2).pdf" from
// being read by the shell. The path itself must hold no single quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

using desktop_test::ScriptedDialogs;

// Pages whose text reads "{word} 1", "{word} 2" ...
std::vector<std::uint8_t> numbered(int pages, const std::string& word = "Page") {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  // The text goes into a PDF literal string without escaping, so word must have no backslash or
  // unbalanced parenthesis. Numbering starts at 1, so the text found on a page tells which source
  // page it came from.
  for (int i = 1; i <= pages; ++i) b.add_page("BT /F1 24 Tf 72 700 Td (" + word + " " + std::to_string(i) + ") Tj ET");
  return b.build();
}

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and
  // another program can read the file straight after. Opening it this way truncates a file that is
  // already there.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string page_text(const fs::path& file, int page) {
  const std::string p = std::to_string(page);
  // The same number as first and last page limits the output to that one page, counted from 1.
  // Error output is dropped, so callers judge by the text alone.
  return run("pdftotext -f " + p + " -l " + p + " " + quoted(file) + " - 2>/dev/null");
}

// Gives each test its own temporary directory with a six-page Report.pdf open in a real window.
// Tests act through commands, clicks and keys, then wait a bounded number of frames for the result
// to show in the accessibility tree or the app's state.
class PageOpsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip comes before anything is created. GoogleTest still calls TearDown after a skip or a
    // failed assertion here, which is why TearDown tests the app and the directory first.
    if (!ws::have_tool("qpdf") || !ws::have_tool("pdftotext")) GTEST_SKIP() << "qpdf or pdftotext is missing";
    dir_ = ws::temp_dir("quarn-pageops");
    ASSERT_FALSE(dir_.empty());
    file_ = dir_ / "Report.pdf";
    write(file_, numbered(6));
    w_ = ws::open_app(dir_, {file_.string()}, {});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
    dialogs_ = std::make_shared<ScriptedDialogs>();
    // The fixture keeps its own shared pointer to the dialogs, so a test can queue the next answer
    // while the app is using the same object.
    w_.app->pickers.dialogs = dialogs_;
  }
  void TearDown() override {
    // The app is shut down and then released with its window before the directory goes, so nothing
    // is still working on the files being deleted.
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // This is the first view, the one on Report.pdf, so doc() and pages() still speak of the source
  // document after an extract has opened a second tab.
  quarn_desktop::canvas::DocView& view() { return w_.app->view_state.views[0]; }
  // Pages chosen in the page grid, as a user picks them there.
  void select(std::vector<std::size_t> pages) {
    view().open_organize();
    // Indexes count from 0 here, while dialogs and file names count from 1: select({1}) picks page
    // 2.
    view().select_pages(pages);
    w_.frames_until([] { return true; }, 3);
  }
  quarn_desktop::DocId doc() { return view().doc; }
  std::size_t pages() { return w_.app->docs.session.get(doc())->info().pages.size(); }

  const tk::AccessNode* node(const std::function<bool(const tk::AccessNode&)>& pick) {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (pick(n) && n.bounds.is_positive()) return &n;
    return nullptr;
  }
  const tk::AccessNode* labelled(tk::Role role, std::string_view label) {
    return node([&](const tk::AccessNode& n) { return n.role == role && n.label == label; });
  }
  // The field a grid label names.
  const tk::AccessNode* field_of(std::string_view label) {
    // Works in two steps: find the visible label, then the text input whose labelled_by holds that
    // label's id. A missing label gives null, which click_node reports together with the tree.
    const tk::AccessNode* l = labelled(tk::Role::Label, label);
    if (!l) return nullptr;
    const tk::Id id = l->id;
    return node([&](const tk::AccessNode& n) { return n.role == tk::Role::TextInput && n.labelled_by == id; });
  }
  bool shows(std::string_view label) {
    return node([&](const tk::AccessNode& n) { return n.label == label; }) != nullptr;
  }
  bool dialog_shown(std::string_view title) { return labelled(tk::Role::Window, title) != nullptr; }
  // Lists every node, including those without area that node() skips, so a failure message can
  // show a widget that exists but was not laid out. Roles print as numbers and disabled nodes end
  // in "(off)".
  std::string dump() {
    std::string out;
    for (const auto& n : w_.window->ctx().access().nodes())
      out += std::to_string(static_cast<int>(n.role)) + " '" + n.label + "'" + (n.enabled ? "" : " (off)") + "\n";
    return out;
  }
  void click_node(const tk::AccessNode* n) {
    // A fatal assertion leaves only this helper. It prevents the null dereference below, but the
    // calling test runs on to its own next check.
    ASSERT_TRUE(n) << dump();
    w_.click(n->bounds.center());
  }
  // Clicks a field, replaces its text and takes it with Enter.
  void type_into(const tk::AccessNode* field, const std::string& text) {
    click_node(field);
    // Selecting everything first makes the text event replace the field's old value instead of
    // adding to it.
    w_.press_key(tk::Key::A, tk::Modifiers::CTRL());
    w_.frame_with({tk::event::Text{text}});
    w_.press_key(tk::Key::Enter);
  }
  // Clicks a field and replaces its text, leaving it being typed into.
  void type_without_enter(const tk::AccessNode* field, const std::string& text) {
    click_node(field);
    w_.frame();
    w_.press_key(tk::Key::A, tk::Modifiers::CTRL());
    w_.frame_with({tk::event::Text{text}});
  }
  // A click whose press and release reach one frame, as the control
  // channel's click brings them: the button acts before the field being
  // typed into hears that the focus went.
  void tap_node(const tk::AccessNode* n) {
    ASSERT_TRUE(n) << dump();
    w_.tap(n->bounds.center());
  }
  // Each page's /Rotate in `file` as qpdf reads it.
  std::vector<int> rotations(const fs::path& file) {
    std::vector<int> out;
    // With exceptions off, bad output gives a discarded value. The empty list returned then
    // differs from the expected one, so the comparison fails instead of the test throwing.
    const json parsed = json::parse(run("qpdf --json " + quoted(file)), nullptr, false);
    if (parsed.is_discarded()) return out;
    // The second element of qpdf's "qpdf" array maps keys such as "obj:5 0 R" to objects, and a
    // page's "object" entry holds the "5 0 R" part.
    const json& objects = parsed["qpdf"][1];
    for (const json& page : parsed["pages"]) {
      const json& dict = objects["obj:" + page["object"].get<std::string>()]["value"];
      // Only the page's own dictionary is read. A page without the key counts as 0.
      out.push_back(dict.contains("/Rotate") ? dict["/Rotate"].get<int>() : 0);
    }
    return out;
  }
  void open_dialog(std::string_view command, std::string_view title) {
    ASSERT_TRUE(w_.app->execute(command));
    ASSERT_TRUE(w_.frames_until([&] { return dialog_shown(title); }, 120)) << dump();
  }
  void pick(std::string_view combo_shows, std::string_view option) {
    // The combo box is found by the value it shows now, so the caller must pass the current
    // choice. Once the option is picked the box carries that option's name, and waiting for this
    // makes sure the choice has landed before the next step.
    click_node(labelled(tk::Role::ComboBox, combo_shows));
    ASSERT_TRUE(w_.frames_until([&] { return labelled(tk::Role::ListBoxOption, option) != nullptr; }, 60));
    click_node(labelled(tk::Role::ListBoxOption, option));
    ASSERT_TRUE(w_.frames_until([&] { return labelled(tk::Role::ComboBox, option) != nullptr; }, 60)) << dump();
  }
  std::string toast() {
    // Without a toast this is an empty string, so a comparison fails with a readable message.
    return w_.app->docs.notices.toast ? w_.app->docs.notices.toast->text : std::string();
  }
  fs::path save_copy(quarn_desktop::DocId id, const std::string& name) {
    const fs::path saved = dir_ / name;
    // A failed save is recorded but does not stop the test. The path is returned either way, and
    // the checks on the file then fail too.
    EXPECT_TRUE(w_.app->parts().save_flow().save_doc_to(id, saved.string(), true));
    return saved;
  }

  fs::path dir_, file_;
  ws::AppWindow w_;
  std::shared_ptr<ScriptedDialogs> dialogs_;
};

}  // namespace

TEST_F(PageOpsWindow, SplitEveryTwoPagesWritesThreeFilesReplacingOneOfTheSameName) {
  const fs::path out = dir_ / "parts";
  fs::create_directories(out);
  // A file of the first part's name is already there: the part replaces it.
  write(out / "Report (pages 1-2).pdf", numbered(1, "Old"));
  open_dialog("page.split", "Split document");
  type_into(field_of("Pages per file"), "2");
  ASSERT_TRUE(w_.frames_until([&] { return shows("Creates 3 files from 6 pages."); }, 60)) << dump();
  // The folder answer must be queued before the click, because pressing Split is what asks for it.
  dialogs_->answers.push_back({out});
  click_node(labelled(tk::Role::Button, "Split"));
  ASSERT_TRUE(w_.frames_until([&] { return toast().starts_with("Wrote 3 files"); }, 600)) << toast();
  for (const char* name : {"Report (pages 1-2).pdf", "Report (pages 3-4).pdf", "Report (pages 5-6).pdf"}) {
    EXPECT_EQ(run("qpdf --show-npages " + quoted(out / name)), "2\n") << name;
    EXPECT_EQ(std::system(("qpdf --check " + quoted(out / name) + " >/dev/null 2>&1").c_str()), 0) << name;
  }
  // Page 2 of the third part is source page 6: two parts of two pages come before it.
  EXPECT_NE(page_text(out / "Report (pages 5-6).pdf", 2).find("Page 6"), std::string::npos);
  EXPECT_EQ(page_text(out / "Report (pages 1-2).pdf", 1).find("Old 1"), std::string::npos);
  // A numbered sibling would mean the clash was settled by renaming instead of replacing.
  EXPECT_FALSE(fs::exists(out / "Report (pages 1-2) (2).pdf"));

  // One page per file of a one-page split would be a single file: Split is
  // offered only while it makes two or more.
  open_dialog("page.split", "Split document");
  type_into(field_of("Pages per file"), "6");
  ASSERT_TRUE(w_.frames_until([&] { return shows("Creates 1 file from 6 pages."); }, 60)) << dump();
  const tk::AccessNode* split = labelled(tk::Role::Button, "Split");
  ASSERT_TRUE(split);
  EXPECT_FALSE(split->enabled);
}

TEST_F(PageOpsWindow, ExtractPagesTwoToThreeIntoANewDocument) {
  open_dialog("page.extract", "Extract pages");
  type_into(labelled(tk::Role::TextInput, "Pages"), "2-3");
  ASSERT_TRUE(w_.frames_until([&] { return shows("2 pages selected."); }, 60)) << dump();
  click_node(labelled(tk::Role::Button, "Extract"));
  // The extracted pages open as a second tab, and the source at index 0 must keep its six pages.
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->docs.tabs.size() == 2; }, 120));
  EXPECT_EQ(w_.app->docs.tabs[1].name, "Report (extract).pdf");
  EXPECT_EQ(toast(), "Extracted 2 pages");
  const fs::path copy = save_copy(w_.app->docs.tabs[1].doc, "extract.pdf");
  EXPECT_EQ(run("qpdf --show-npages " + quoted(copy)), "2\n");
  EXPECT_NE(page_text(copy, 1).find("Page 2"), std::string::npos);
  EXPECT_NE(page_text(copy, 2).find("Page 3"), std::string::npos);
  EXPECT_EQ(pages(), 6u);
}

TEST_F(PageOpsWindow, ABadPageRangeSaysWhyAndChangesNothing) {
  // "9" lies beyond the six pages, while ",;" holds separators alone and so selects nothing.
  const struct {
    const char* typed;
    const char* shown;
  } cases[] = {
      {"9", "page 9 is out of range (1\u20136)"},
      {",;", "No pages selected"},
  };
  for (const auto& c : cases) {
    open_dialog("page.extract", "Extract pages");
    type_into(labelled(tk::Role::TextInput, "Pages"), c.typed);
    ASSERT_TRUE(w_.frames_until([&] { return shows(c.shown); }, 60)) << c.typed << "\n" << dump();
    const tk::AccessNode* extract = labelled(tk::Role::Button, "Extract");
    ASSERT_TRUE(extract);
    EXPECT_FALSE(extract->enabled) << c.typed;
    // Clicking the disabled button must leave the dialog open. Escape then closes it, so the next
    // case starts from a newly opened one.
    click_node(extract);
    w_.frames_until([] { return true; }, 5);
    EXPECT_TRUE(dialog_shown("Extract pages")) << c.typed;
    w_.press_key(tk::Key::Escape);
    ASSERT_TRUE(w_.frames_until([&] { return !dialog_shown("Extract pages"); }, 60));
  }
  EXPECT_EQ(w_.app->docs.tabs.size(), 1u);
  EXPECT_EQ(pages(), 6u);
  EXPECT_FALSE(w_.app->docs.session.get(doc())->is_modified());
}

TEST_F(PageOpsWindow, RotateEvenPagesThenSaveWithCtrlS) {
  open_dialog("page.rotate_dialog", "Rotate Pages");
  pick("Even and Odd Pages", "Even Pages Only");
  click_node(labelled(tk::Role::Button, "OK"));
  ASSERT_TRUE(w_.frames_until([&] { return !dialog_shown("Rotate Pages"); }, 60));
  // Checked before saving, because the wait after Ctrl+S would otherwise be met at once by a
  // document that was never changed.
  ASSERT_TRUE(w_.app->docs.session.get(doc())->is_modified());
  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->docs.session.get(doc())->is_modified(); }, 600)) << toast();

  // Each page's /Rotate as qpdf reads the saved file.
  const json parsed = json::parse(run("qpdf --json " + quoted(file_)), nullptr, false);
  ASSERT_FALSE(parsed.is_discarded());
  const json& objects = parsed["qpdf"][1];
  ASSERT_EQ(parsed["pages"].size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const json& page = objects["obj:" + parsed["pages"][i]["object"].get<std::string>()]["value"];
    const int rotate = page.contains("/Rotate") ? page["/Rotate"].get<int>() : 0;
    // i counts from 0, so odd indexes are the even pages: i = 1 is page 2 and expects 90.
    EXPECT_EQ(rotate, i % 2 == 1 ? 90 : 0) << "page " << i + 1;
  }
  // One step, with its label.
  ASSERT_TRUE(w_.app->undo());
  EXPECT_EQ(toast(), "Undid Rotate pages");
}

TEST_F(PageOpsWindow, ReplacePageTwoWithTheFirstPageOfAnotherFile) {
  write(dir_ / "Other.pdf", numbered(2, "Other"));
  select({1});
  // Queued before the command, which asks for the file first and opens the dialog only once it has
  // one.
  dialogs_->answers.push_back({dir_ / "Other.pdf"});
  ASSERT_TRUE(w_.app->execute("page.replace"));
  ASSERT_TRUE(w_.frames_until([&] { return dialog_shown("Replace Pages"); }, 600)) << toast();
  EXPECT_TRUE(shows("Replacement: pages of Other.pdf"));
  EXPECT_TRUE(shows("to 1"));
  click_node(labelled(tk::Role::Button, "OK"));
  ASSERT_TRUE(w_.frames_until([&] { return !dialog_shown("Replace Pages"); }, 60));
  EXPECT_EQ(pages(), 6u);
  const fs::path copy = save_copy(doc(), "replaced.pdf");
  EXPECT_NE(page_text(copy, 2).find("Other 1"), std::string::npos) << page_text(copy, 2);
  EXPECT_NE(page_text(copy, 1).find("Page 1"), std::string::npos);
  EXPECT_NE(page_text(copy, 3).find("Page 3"), std::string::npos);

  // A draft made before the document changed applies nothing.
  dialogs_->answers.push_back({dir_ / "Other.pdf"});
  ASSERT_TRUE(w_.app->execute("page.replace"));
  ASSERT_TRUE(w_.frames_until([&] { return dialog_shown("Replace Pages"); }, 600)) << toast();
  ASSERT_TRUE(w_.app->execute("page.rotate"));
  // Taken after the rotation and before OK, so an equal count afterwards shows that OK added no
  // change of its own.
  const auto changes = w_.app->docs.session.get(doc())->changes();
  click_node(labelled(tk::Role::Button, "OK"));
  ASSERT_TRUE(w_.frames_until([&] { return !dialog_shown("Replace Pages"); }, 60));
  EXPECT_EQ(toast(), "The document changed while you were choosing a file, so nothing was changed.");
  EXPECT_EQ(w_.app->docs.session.get(doc())->changes(), changes);

  // Three pages from a two-page file: the dialog says so and offers no OK.
  select({0, 1, 2});
  dialogs_->answers.push_back({dir_ / "Other.pdf"});
  ASSERT_TRUE(w_.app->execute("page.replace"));
  ASSERT_TRUE(w_.frames_until([&] { return shows("The replacement file doesn't have that many pages."); }, 600))
      << dump();
  EXPECT_TRUE(shows("to 3"));
  const tk::AccessNode* ok = labelled(tk::Role::Button, "OK");
  ASSERT_TRUE(ok);
  EXPECT_FALSE(ok->enabled);
}

TEST_F(PageOpsWindow, NumberPagesThreeToSixWithAPrefix) {
  // Indexes 2 to 5 are pages 3 to 6, four pages, hence the labels A-1 to A-4.
  select({2, 3, 4, 5});
  open_dialog("page.number", "Number pages");
  type_into(labelled(tk::Role::TextInput, "Prefix"), "A-");
  ASSERT_TRUE(w_.frames_until([&] { return shows("Labels: A-1, A-2 \u2026 A-4. Later pages keep their labels."); }, 60))
      << dump();
  click_node(labelled(tk::Role::Button, "OK"));
  ASSERT_TRUE(w_.frames_until([&] { return !dialog_shown("Number pages"); }, 60));

  const fs::path copy = save_copy(doc(), "numbered.pdf");
  const json parsed = json::parse(run("qpdf --json --json-key=pagelabels " + quoted(copy)), nullptr, false);
  ASSERT_FALSE(parsed.is_discarded());
  bool found = false;
  // A range's index counts from 0, so the one starting at page 3 has index 2. In qpdf's output
  // "u:" marks a text string, and the style /D means decimal numbers.
  for (const json& range : parsed["pagelabels"])
    if (range["index"] == 2) {
      found = true;
      EXPECT_EQ(range["label"]["/P"], "u:A-") << range.dump();
      EXPECT_EQ(range["label"]["/S"], "/D") << range.dump();
    }
  EXPECT_TRUE(found) << parsed.dump();
  ASSERT_TRUE(w_.app->undo());
  EXPECT_EQ(toast(), "Undid Number pages");
}

// A "to" typed below "from" and OK clicked at once: the typed page counts,
// is raised to "from", and only that page changes.
TEST_F(PageOpsWindow, AToTypedBelowFromThenOkAtOnceChangesTheFromPageAlone) {
  // Rotate: from 5, "to" typed 3.
  open_dialog("page.rotate_dialog", "Rotate Pages");
  click_node(labelled(tk::Role::RadioButton, "From"));
  w_.frame();
  // This field is labelled by the radio button and not by a plain label, so field_of cannot find
  // it.
  const tk::AccessNode* from = node([&](const tk::AccessNode& n) {
    const tk::AccessNode* radio = labelled(tk::Role::RadioButton, "From");
    return radio && n.role == tk::Role::TextInput && n.labelled_by == radio->id;
  });
  type_into(from, "5");
  // The 5 must have reached the dialog's choices before "to" is typed, since the outcome rests on
  // 3 being below it.
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().page_dialogs().rotate_choices.from == 5; }, 30)) << dump();
  type_without_enter(field_of("to"), "3");
  tap_node(labelled(tk::Role::Button, "OK"));
  ASSERT_TRUE(w_.frames_until([&] { return !dialog_shown("Rotate Pages"); }, 60));
  const fs::path rotated = save_copy(doc(), "rotated.pdf");
  // "to" 3 is raised to 5, so the range is 5 to 5 and only the fifth entry turns.
  EXPECT_EQ(rotations(rotated), (std::vector<int>{0, 0, 0, 0, 90, 0}));

  // Number pages: pages 3 to 4 chosen, "to" typed 2.
  select({2, 3});
  open_dialog("page.number", "Number pages");
  type_without_enter(field_of("to"), "2");
  w_.frame();
  // While it is typed, 2 stays and the preview names the one page.
  EXPECT_TRUE(shows("Labels: 1. Later pages keep their labels.")) << dump();
  tap_node(labelled(tk::Role::Button, "OK"));
  ASSERT_TRUE(w_.frames_until([&] { return !dialog_shown("Number pages"); }, 60));
  const fs::path copy = save_copy(doc(), "numbered-one.pdf");
  const json parsed = json::parse(run("qpdf --json --json-key=pagelabels " + quoted(copy)), nullptr, false);
  ASSERT_FALSE(parsed.is_discarded());
  std::vector<int> starts;
  for (const json& range : parsed["pagelabels"]) starts.push_back(range["index"].get<int>());
  // Page 3 starts a range and page 4 goes back to the labels it had.
  EXPECT_NE(std::find(starts.begin(), starts.end(), 2), starts.end()) << parsed.dump();
  // A label range runs until the next one starts. An entry at index 3 right after the one at index
  // 2 therefore proves that the new numbering covers page 3 alone.
  EXPECT_NE(std::find(starts.begin(), starts.end(), 3), starts.end()) << parsed.dump();
}

}  // namespace QUARN_TEST_FILE
