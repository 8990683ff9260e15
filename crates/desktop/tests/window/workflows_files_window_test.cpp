// Creating a PDF from several files through the real window: the File
// menu's Create submenu is clicked, a scripted file dialog answers with a
// picture, a text file and a PDF, and the new unsaved tab opens in the page
// grid; its pages are checked with qpdf.

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"
#include "../scripted_dialogs.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace pk = quarn_desktop::platform::pickers;

namespace {

using desktop_test::ScriptedDialogs;

// The temporary stream closes the file at the end of the statement, before the application is told
// to read it. Binary mode keeps the picture's bytes intact.
void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A 2 x 2 grey PNG.
const char kPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08"
    "\x00\x00\x00\x00\x57\xdd\x52\xf8\x00\x00\x00\x0e\x49\x44\x41\x54\x78\x9c\x63\xe0\x12\x61\x90\xd3\x00"
    "\x00\x00\xec\x00\x65\xe0\xf8\x5c\xd3\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";


}  // namespace

TEST(WorkflowsFilesWindow, CreatePdfFromMultipleFilesThroughTheMenu) {
  if (!ws::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const fs::path dir = ws::temp_dir("quarn-create");
  ASSERT_FALSE(dir.empty());
  // The length is given because the PNG holds zero bytes: read as a C string it would end after
  // the first eight. The 1 taken off is the terminating zero of the literal.
  write(dir / "a.png", std::string(kPng, sizeof kPng - 1));
  write(dir / "b.txt", "A line of text\n");
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  const auto pdf = b.build();
  write(dir / "c.pdf", std::string(pdf.begin(), pdf.end()));

  ws::AppWindow w = ws::open_app(dir, {}, {}, std::array<int, 2>{1200, 800});
  ASSERT_TRUE(w.window) << w.error;
  auto dialogs = std::make_shared<ScriptedDialogs>();
  // The three paths form one answer to one dialog. They are queued before the dialogs are handed
  // to the application, so nothing else uses the queue yet.
  dialogs->answers.push_back({dir / "a.png", dir / "b.txt", dir / "c.pdf"});
  w.app->pickers.dialogs = dialogs;
  w.frame();

  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "File") != nullptr; }));
  w.click(node_labelled(w, "File")->bounds.center());
  // A submenu appears some frames after the click that opens it. Each step therefore waits for the
  // next label and looks the node up again before clicking.
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Create") != nullptr; }));
  w.click(node_labelled(w, "Create")->bounds.center());
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Create PDF from multiple files\u2026") != nullptr; }));
  w.click(node_labelled(w, "Create PDF from multiple files\u2026")->bounds.center());

  // The window started without files, so the first tab to appear is the created document.
  ASSERT_TRUE(w.frames_until([&] { return w.app->docs.tabs.size() == 1; }));
  EXPECT_EQ(w.app->docs.tabs[0].name, "Combined.pdf");
  ASSERT_EQ(w.app->view_state.views.size(), 1u);
  EXPECT_TRUE(w.app->view_state.views[0].organize);
  EXPECT_EQ(w.app->docs.notices.toast ? w.app->docs.notices.toast->text : "", "Created a PDF from 3 files");
  EXPECT_TRUE(ws::save_png(w.window->read_pixels(), "workflows_create_combined.png"));

  // The new document has no file yet. Its bytes are taken from the session and written out for
  // qpdf to check.
  const auto bytes = w.app->docs.session.save_full_bytes(w.app->docs.tabs[0].doc);
  ASSERT_TRUE(bytes.has_value());
  write(dir / "combined.pdf", std::string((*bytes)->begin(), (*bytes)->end()));
  EXPECT_EQ(std::system(("qpdf --check '" + (dir / "combined.pdf").string() + "' >/dev/null 2>&1").c_str()), 0);
  // The application shuts down before its window is released, and the folder goes last.
  w.app->shutdown();
  w = {};
  fs::remove_all(dir);
}

}  // namespace QUARN_TEST_FILE
