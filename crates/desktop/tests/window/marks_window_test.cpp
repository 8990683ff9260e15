// The marks and PDF/A dialogs in a real window: opened by their commands,
// filled through the window's own events at the bounds the accessibility
// tree reports, saved with Ctrl+S and read back with poppler's tools.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_desktop/editing/save_flow/save_flow.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/dialogs/marks_dialog.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace ws = window_support;
namespace tk = weft_ui::tk;
namespace fs = std::filesystem;

namespace {

std::string run(const std::string& command) { return quarn_testkit::command_output(command); }

// The pages have empty content, so any text pdftotext finds later, and any pixel that is not
// white, comes from the marks a test added.
std::vector<std::uint8_t> blank_pages(int count) {
  quarn_testkit::PdfBuilder builder;
  for (int i = 0; i < count; ++i) builder.add_page("");
  return builder.build();
}

// SetUp only prepares the directory. Each test calls open() first, with the page count it needs,
// and the other helpers rely on that call having returned true, because they dereference the
// window and the first view unchecked.
class MarksWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here returns before dir_ is set. TearDown still runs then, which is why it tests both
    // the app and the directory before using them.
    if (!ws::have_tool("pdftotext") || !ws::have_tool("pdftoppm")) GTEST_SKIP() << "poppler's tools are missing";
    dir_ = ws::temp_dir("quarn-marks");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    // The app is shut down and the window released before the directory goes, since the open
    // document lives in it.
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // False means there is no window or the first page never showed. The tests turn that into a
  // skip, so a machine without a display does not fail them.
  bool open(const std::vector<std::uint8_t>& bytes) {
    file_ = dir_ / "document.pdf";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // open_app reads the file.
    std::ofstream(file_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    w_ = ws::open_app(dir_, {file_.string()}, {});
    return w_.window && w_.show_page(0);
  }
  // Looks the document up in the session on each call, so a condition polled across frames sees
  // its present state.
  const quarn_engine::document::Document& doc() {
    return *w_.app->docs.session.get(w_.app->view_state.views[0].doc);
  }
  // Returns the first node whose role and whole label match, or null. The role matters because a
  // caption and its field can share a label. The node belongs to the context's access tree, so
  // look it up again after running frames rather than keeping the pointer.
  const tk::AccessNode* node(tk::Role role, std::string_view label) {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == role && n.label == label) return &n;
    return nullptr;
  }
  bool shown(std::string_view title) { return node(tk::Role::Window, title) != nullptr; }
  // The ASSERT macros return from the function they stand in, so the helpers that use them return
  // void. A failure ends the helper, not the test that called it.
  void open_dialog(const char* command, std::string_view title) {
    ASSERT_TRUE(w_.app->execute(command)) << command;
    ASSERT_TRUE(w_.frames_until([&] { return shown(title); }, 60)) << title;
  }
  void click(tk::Role role, std::string_view label) {
    const tk::AccessNode* n = node(role, label);
    ASSERT_TRUE(n) << label;
    w_.click(n->bounds.center());
  }
  // Replaces a text field's text by typing, as the user would.
  void type_into(std::string_view field, const std::string& text) {
    click(tk::Role::TextInput, field);
    // The click gives the field the focus and Ctrl+A selects what it holds, so the text event
    // replaces it. Without the selection, text kept from an earlier draft would stay beside the
    // new.
    w_.press_key(tk::Key::A, tk::Modifiers::CTRL());
    w_.frame_with({tk::event::Text{text}});
  }
  // OK closes the dialog and leaves one step; Ctrl+S writes it.
  void ok_and_save(std::string_view title) {
    const tk::AccessNode* ok = node(tk::Role::Button, "OK");
    ASSERT_TRUE(ok);
    ASSERT_TRUE(ok->enabled);
    w_.click(ok->bounds.center());
    ASSERT_TRUE(w_.frames_until([&] { return !shown(title); }, 120));
    // This must hold before the save. On an unmodified document the wait below would succeed at
    // once, with nothing shown to have been written.
    ASSERT_TRUE(doc().is_modified());
    w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
    ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 600));
  }
  // Reads the file on disk, not the open document, so a change shows here only after a save. Pages
  // count from 1, and giving the same number to -f and -l limits the output to that page.
  std::string text_of(int page) {
    return run("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + file_.string() +
               "' -");
  }
  std::string toast() {
    return w_.app->docs.notices.toast ? w_.app->docs.notices.toast->text : std::string();
  }

  fs::path dir_, file_;
  ws::AppWindow w_;
};

// The stages build on one another in a single document: the update needs the footer saved before
// it, and the removal needs the updated footer that the redo puts back after the undo.
TEST_F(MarksWindow, AFooterIsAddedUpdatedAndRemovedEachAsOneStep) {
  if (!open(blank_pages(3))) GTEST_SKIP() << "no window";
  open_dialog("edit.header_footer", "Add Header and Footer");
  // Nothing to draw yet: OK waits for a band with text.
  ASSERT_TRUE(node(tk::Role::Button, "OK"));
  EXPECT_FALSE(node(tk::Role::Button, "OK")->enabled);
  type_into("Center Footer Text", "Page <<1>>");
  EXPECT_EQ(w_.app->parts().marks().draft().header_footer.footer_center, "Page <<1>>");
  EXPECT_EQ(w_.app->parts().marks().draft().insert_band, 4u);
  EXPECT_TRUE(node(tk::Role::Label, "Applies to 3 pages")) << "the range covers the document";
  // The preview steps with square icon buttons, each named by its tooltip,
  // enabled only when there is a page that way.
  const tk::AccessNode* dialog = node(tk::Role::Window, "Add Header and Footer");
  ASSERT_TRUE(dialog);
  // Accepts a button only if its centre lies inside the dialog, so one with the same label
  // elsewhere in the window is passed over.
  auto in_dialog = [&](std::string_view label) -> const tk::AccessNode* {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == tk::Role::Button && n.label == label && dialog->bounds.contains(n.bounds.center())) return &n;
    return nullptr;
  };
  const tk::AccessNode* previous = in_dialog("Previous page");
  const tk::AccessNode* next = in_dialog("Next page");
  ASSERT_TRUE(previous && next);
  // The preview starts on the first of three pages, so there is a page ahead but none behind.
  EXPECT_FALSE(previous->enabled);
  EXPECT_TRUE(next->enabled);
  EXPECT_FLOAT_EQ(next->bounds.width(), next->bounds.height());
  // The pointer rests on the button without a click, and the frames that follow give the tooltip
  // time to appear.
  w_.frame_with({tk::event::PointerMoved{next->bounds.center()}});
  EXPECT_TRUE(w_.frames_until([&] { return node(tk::Role::Tooltip, "Next page") != nullptr; }, 240));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "marks_header_footer.png"));
  ok_and_save("Add Header and Footer");
  // The <<1>> in the typed text is replaced by each page's own number, so page 2 must read "Page
  // 2".
  for (int page = 1; page <= 3; ++page)
    EXPECT_NE(text_of(page).find("Page " + std::to_string(page)), std::string::npos) << text_of(page);

  // Updating replaces the footer on every page instead of adding a second.
  open_dialog("edit.header_footer.update", "Update Header and Footer");
  EXPECT_TRUE(node(tk::Role::Label, "Replaces the existing one on those pages."));
  type_into("Center Footer Text", "Sheet <<1>>");
  ok_and_save("Update Header and Footer");
  for (int page = 1; page <= 3; ++page) {
    const std::string text = text_of(page);
    EXPECT_NE(text.find("Sheet " + std::to_string(page)), std::string::npos) << text;
    EXPECT_EQ(text.find("Page "), std::string::npos) << text;
  }
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  EXPECT_TRUE(w_.frames_until([&] { return toast() == "Undid Update header & footer"; }, 600)) << toast();
  w_.press_key(tk::Key::Z, {.ctrl = true, .shift = true, .command = true});
  ASSERT_TRUE(w_.frames_until([&] { return toast() == "Redid Update header & footer"; }, 600)) << toast();

  // Removing is a command of its own, no dialog.
  ASSERT_TRUE(w_.app->execute("edit.header_footer.remove"));
  EXPECT_FALSE(shown("Update Header and Footer"));
  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 600));
  for (int page = 1; page <= 3; ++page) EXPECT_EQ(text_of(page).find("Sheet"), std::string::npos) << page;
  // qpdf exits with 0 only when it finds neither errors nor warnings, so a mere warning about the
  // saved file fails this too.
  EXPECT_EQ(std::system(("qpdf --check '" + file_.string() + "' >/dev/null 2>&1").c_str()), 0);
  // With nothing left to change, updating is refused by name.
  EXPECT_FALSE(w_.app->execute("edit.header_footer.update"));
  EXPECT_EQ(toast(), "This document has no header or footer to change");
}

TEST_F(MarksWindow, CancelAndEscapeChangeNothing) {
  if (!open(blank_pages(2))) GTEST_SKIP() << "no window";
  open_dialog("edit.header_footer", "Add Header and Footer");
  // Each band's text field is 220 by 40 points.
  for (std::string_view band : {"Left Header Text", "Center Header Text", "Right Footer Text"}) {
    const tk::AccessNode* field = node(tk::Role::TextInput, band);
    ASSERT_TRUE(field) << band;
    EXPECT_FLOAT_EQ(field->bounds.width(), 220.0f) << band;
    EXPECT_FLOAT_EQ(field->bounds.height(), 40.0f) << band;
  }
  type_into("Left Header Text", "Draft");
  click(tk::Role::Button, "Cancel");
  ASSERT_TRUE(w_.frames_until([&] { return !shown("Add Header and Footer"); }, 60));
  open_dialog("edit.watermark", "Add Watermark");
  type_into("Watermark text", "DRAFT");
  // The text field still has the focus from typing, and a single Escape must close the dialog all
  // the same.
  w_.press_key(tk::Key::Escape);
  ASSERT_TRUE(w_.frames_until([&] { return !shown("Add Watermark"); }, 60));
  EXPECT_FALSE(doc().is_modified());
  EXPECT_EQ(doc().undo_steps(), 0u);
  // The draft is kept for the next opening, also for another kind.
  EXPECT_EQ(w_.app->parts().marks().draft().header_footer.header_left, "Draft");
}

TEST_F(MarksWindow, AHalfOpaqueWatermarkShowsInTheMiddleOfThePage) {
  if (!open(blank_pages(1))) GTEST_SKIP() << "no window";
  open_dialog("edit.watermark", "Add Watermark");
  type_into("Watermark text", "CONFIDENTIAL COPY");
  EXPECT_DOUBLE_EQ(w_.app->parts().marks().draft().watermark.opacity, 0.5);
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "marks_watermark.png"));
  ok_and_save("Add Watermark");

  const fs::path stem = dir_ / "page";
  // With -singlefile pdftoppm adds no page number to the name, so the picture is page.png. At 36
  // dpi one pixel covers two points.
  ASSERT_EQ(std::system(("pdftoppm -r 36 -gray -png -singlefile '" + file_.string() + "' '" + stem.string() + "'").c_str()), 0);
  auto decoded = quarn_filters::codec::png::decode(quarn_testkit::read_file(dir_ / "page.png"), 1ull << 28);
  ASSERT_TRUE(decoded);
  const auto& px = decoded->pixels;
  // In the middle fifth of the page: the grey text at half strength, never
  // the full grey of an opaque mark.
  int marked = 0, darkest = 255;
  // Integer arithmetic picks the rows and columns from two fifths to three fifths: of 400 rows,
  // 160 to 239.
  for (std::uint32_t y = px.height * 2 / 5; y < px.height * 3 / 5; ++y)
    for (std::uint32_t x = px.width * 2 / 5; x < px.width * 3 / 5; ++x) {
      // Steps by the channel count and reads the first channel, which is enough for a grey picture
      // however many channels the decoder returns.
      const int v = px.data[(static_cast<std::size_t>(y) * px.width + x) * px.channels];
      if (v < 250) ++marked;
      darkest = std::min(darkest, v);
    }
  // Needed beside the next check: on a page with no mark darkest stays at 255 and would pass it.
  EXPECT_GT(marked, 0);
  // 0.6 grey is 153, and half of it over white gives (153 + 255) / 2 = 204. An opaque mark would
  // leave 153, so the limit of 180 tells the two apart.
  EXPECT_GT(darkest, 180) << "0.6 grey at half opacity is about 204";
}

TEST_F(MarksWindow, BatesNumbersCountThePages) {
  if (!open(blank_pages(3))) GTEST_SKIP() << "no window";
  open_dialog("edit.bates", "Add Header and Footer");
  EXPECT_EQ(w_.app->parts().marks().draft().header_footer.footer_right, "<<Bates Number#6#1##>>");
  // The command has already filled the right footer, so OK is enabled without any typing.
  ok_and_save("Add Header and Footer");
  // The numbers have six digits and start at 1, so page 3 carries 000003. The fixed five zeros fit
  // only single-digit pages.
  for (int page = 1; page <= 3; ++page)
    EXPECT_NE(text_of(page).find("00000" + std::to_string(page)), std::string::npos) << text_of(page);
}

TEST_F(MarksWindow, StandardsListFindingsAndTheConvertedFilePassesTheCheck) {
  if (!open(blank_pages(1))) GTEST_SKIP() << "no window";
  open_dialog("standards.pdfa", "PDF/A");
  EXPECT_TRUE(node(tk::Role::Label, "Declared conformance: none"));
  // The findings are optional: no value means no check has been made, while an empty list means a
  // check found nothing.
  EXPECT_FALSE(w_.app->parts().standards().state().issues);
  click(tk::Role::Button, "Verify");
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().standards().state().issues.has_value(); }, 60));
  // A copy, so the findings stay at hand whatever later frames do to the dialog's state.
  const auto issues = *w_.app->parts().standards().state().issues;
  ASSERT_FALSE(issues.empty()) << "a plain file declares no PDF/A level";
  // Each finding is listed with its clause.
  const std::string clause = "ISO 19005 " + std::string(issues.front().clause);
  EXPECT_TRUE(w_.frames_until(
      [&] {
        for (const auto& n : w_.window->ctx().access().nodes())
          if (n.label.starts_with(clause)) return true;
        return false;
      },
      30));
  // That check was at PDF/A-3b, the first level offered; choosing PDF/A-2b
  // forgets its findings until the next check.
  EXPECT_EQ(w_.app->parts().standards().state().level, quarn_preflight::Level::A3b);
  // The box is labelled with its current choice, so it is found by the old level here and by the
  // new one after the option is picked.
  click(tk::Role::ComboBox, "PDF/A-3b");
  ASSERT_TRUE(w_.frames_until([&] { return node(tk::Role::ListBoxOption, "PDF/A-2b") != nullptr; }, 30));
  std::vector<std::string> offered;
  for (const auto& n : w_.window->ctx().access().nodes())
    if (n.role == tk::Role::ListBoxOption) offered.push_back(n.label);
  EXPECT_EQ(offered, (std::vector<std::string>{"PDF/A-3b", "PDF/A-2b"}));
  click(tk::Role::ListBoxOption, "PDF/A-2b");
  ASSERT_TRUE(w_.frames_until([&] { return node(tk::Role::ComboBox, "PDF/A-2b") != nullptr; }, 30));
  EXPECT_FALSE(w_.app->parts().standards().state().issues);
  click(tk::Role::Button, "Verify");
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().standards().state().issues.has_value(); }, 60));

  // Despite its label the button converts the open document and leaves it modified; the message it
  // shows asks for a save.
  click(tk::Role::Button, "Save as PDF/A");
  ASSERT_TRUE(w_.frames_until([&] { return doc().is_modified(); }, 120));
  ASSERT_TRUE(w_.app->parts().standards().state().issues);
  // The streamed message is evaluated only when the expectation fails, so front() is never called
  // on an empty list.
  EXPECT_TRUE(w_.app->parts().standards().state().issues->empty()) << w_.app->parts().standards().state().issues->front().message;
  EXPECT_EQ(toast(),
            "QUARN's checks now find no problems for PDF/A-2b. This is not a validator result. Save to keep the "
            "changes.");
  click(tk::Role::Button, "Close");
  ASSERT_TRUE(w_.frames_until([&] { return !shown("PDF/A"); }, 60));

  // The converted copy, opened afresh, passes the same check and says so.
  const fs::path converted = dir_ / "converted.pdf";
  ASSERT_TRUE(w_.app->parts().save_flow().save_doc_to(w_.app->view_state.views[0].doc, converted.string(), true));
  // A separate session shares nothing with the running app, so what follows depends only on the
  // bytes written to disk.
  quarn_engine::session::Session session;
  auto reopened = session.open("converted.pdf", std::nullopt,
                               std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(converted)));
  ASSERT_TRUE(reopened);
  const auto* again = session.get(*reopened);
  ASSERT_TRUE(again && again->has_object_layer());
  EXPECT_TRUE(again->pdfa_verify(quarn_preflight::Level::A2b).empty());
  ASSERT_TRUE(again->standards().pdfa);
  EXPECT_EQ(again->standards().pdfa->part, 2);
  EXPECT_EQ(std::system(("qpdf --check '" + converted.string() + "' >/dev/null 2>&1").c_str()), 0);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
