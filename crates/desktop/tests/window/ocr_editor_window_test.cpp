// The OCR editor in the real window with a scripted reader: a drag marks an
// area only when it covers more than 36 square points, Ctrl+Z and Ctrl+Y
// step the area list (not while a line's field has the keyboard), a
// corrected line is applied as one step, and "Add link" puts its link on
// the editor's document although another tab is in front. A first
// reading that failed leaves Apply disabled.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "../ocr_fake_reader.hpp"
#include "../scripted_dialogs.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/workflows/ocr_editor.hpp"
#include "quarn_desktop/workflows/ocr_editor/editor.hpp"
#include "quarn_desktop/workflows/ocr_editor_ui.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"
#include "quarn_desktop/workflows/ocr_ui/recognition.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace oe = quarn_desktop::workflows::ocr_editor;

namespace {

void write_pdf(const fs::path& path, const std::string& line) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 24 Tf 72 700 Td (" + line + ") Tj ET", 612, 792);
  const auto bytes = b.build();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A reader that fails on every page, as one whose models cannot read.
struct FailingReader : ocr_fake::FakeReader {
  std::expected<std::vector<quarn_ocr::Line>, quarn_ocr::OcrError> recognize(
      const quarn_ocr::OcrImage&, const quarn_ocr::RecognizeOptions&) const override {
    ++calls;
    return std::unexpected(quarn_ocr::OcrError::recognition("the page could not be read"));
  }
};

class OcrEditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"pdftotext", "qpdf"})
      if (!ws::have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
    dir_ = ws::temp_dir("quarn-ocr-editor");
    ASSERT_FALSE(dir_.empty());
    write_pdf(dir_ / "scan.pdf", "Scanned page");
    write_pdf(dir_ / "other.pdf", "Another file");
    w_ = ws::open_app(dir_, {(dir_ / "scan.pdf").string(), (dir_ / "other.pdf").string()}, {},
                      std::array<int, 2>{1400, 900});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(
        w_.frames_until([&] { return w_.app->docs.tabs.size() == 2 && w_.app->docs.pending.empty(); }));
    // 300 dpi: 25/6 pixels a point.
    w_.app->parts().recognition().recognizer = std::make_shared<ocr_fake::FakeReader>(
        std::vector<quarn_ocr::Word>{{"see", {300, 300, 420, 360}, 95.0f, "lumo"},
                                     {"https://example.org).", {440, 300, 1200, 360}, 95.0f, "lumo"}});
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  const quarn_engine::document::Document& doc(std::size_t tab) {
    return *w_.app->docs.session.get(w_.app->docs.tabs.at(tab).doc);
  }
  oe::OcrEditor& editor() { return w_.app->parts().ocr_editor().editor; }
  fs::path saved(std::size_t tab, const std::string& name) {
    auto bytes = w_.app->docs.session.save_bytes(w_.app->docs.tabs.at(tab).doc);
    EXPECT_TRUE(bytes);
    const fs::path out = dir_ / name;
    if (bytes)
      std::ofstream(out, std::ios::binary)
          .write(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size());
    return out;
  }
  // The addresses of the saved file's link annotations, as qpdf reads them.
  std::vector<std::string> uris(const fs::path& file) {
    EXPECT_EQ(std::system(("qpdf --check '" + file.string() + "' >/dev/null 2>&1").c_str()), 0);
    auto json = nlohmann::json::parse(
        quarn_testkit::command_output("qpdf --json=2 --json-key=qpdf '" + file.string() + "'"), nullptr,
        false);
    std::vector<std::string> out;
    if (json.is_discarded() || !json.contains("qpdf")) return out;
    const auto& objects = json["qpdf"][1];
    for (const auto& [key, obj] : objects.items()) {
      if (!obj.contains("value") || !obj["value"].is_object() ||
          obj["value"].value("/Subtype", "") != "/Link")
        continue;
      nlohmann::json action = obj["value"].value("/A", nlohmann::json());
      if (action.is_string()) {  // "12 0 R"
        const std::string ref = action.get<std::string>();
        action = objects.value("obj:" + ref, nlohmann::json()).value("value", nlohmann::json());
      }
      if (action.is_object() && action.contains("/URI")) {
        std::string uri = action["/URI"].get<std::string>();
        if (uri.starts_with("u:")) uri.erase(0, 2);
        out.push_back(uri);
      }
    }
    return out;
  }

  fs::path dir_;
  ws::AppWindow w_;
};

}  // namespace

TEST_F(OcrEditorWindow, AreasLinesLinksAndTheLayer) {
  w_.app->docs.active = 0;
  ASSERT_TRUE(w_.app->execute("ocr.editor"));
  ASSERT_TRUE(w_.frames_until([&] { return ws::node_labelled(w_, "Page image") != nullptr; }));
  EXPECT_EQ(editor().document, w_.app->docs.tabs[0].doc);
  const tk::Rect pane = ws::node_labelled(w_, "Page image")->bounds;
  const oe::Fit fit = oe::fit(pane, 612, 792);
  const tk::Vec2 from = fit.image.center();

  // 6 by 6 is 36 square points: nothing; 6 by 6.01 is an area.
  w_.drag(from, from + tk::Vec2{6, 6});
  w_.frames_until([] { return true; }, 3);
  EXPECT_TRUE(editor().areas.empty());
  EXPECT_TRUE(editor().area_undo.empty()) << "a discarded rectangle leaves no step";
  w_.drag(from, from + tk::Vec2{6, 6.01f});
  ASSERT_TRUE(w_.frames_until([&] { return editor().areas.size() == 1; }, 30));
  EXPECT_EQ(editor().selected_area, 0u);
  EXPECT_NEAR(editor().areas[0].rect[2] - editor().areas[0].rect[0], 6 / fit.zoom, 0.05);

  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return editor().areas.empty(); }, 30));
  w_.press_key(tk::Key::Y, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return editor().areas.size() == 1; }, 30));
  EXPECT_FALSE(editor().selected_area) << "undo and redo leave no area selected";
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return editor().areas.empty(); }, 30));

  // The image menu acts on the area under the pointer in each frame, also
  // while the pointer is over the menu, and its deletion is a step of the
  // area history.
  w_.drag(from, from + tk::Vec2{40, 40});
  w_.drag(from + tk::Vec2{100, 0}, from + tk::Vec2{320, 160});
  ASSERT_TRUE(w_.frames_until([&] { return editor().areas.size() == 2; }, 30));
  const oe::Rect kept = editor().areas[0].rect;
  const tk::Vec2 first = from + tk::Vec2{20, 20};
  const auto right_click = [&](tk::Vec2 at) {
    w_.frame_with({tk::event::PointerMoved{at}});
    w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, true, {}}});
    w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, false, {}}});
  };
  right_click(first);
  w_.frame_with({tk::event::PointerMoved{from + tk::Vec2{120, 20}}});
  ASSERT_TRUE(ws::click_labelled(w_, "Delete area", ws::Look{std::nullopt, ws::Pick::Topmost}));
  ASSERT_TRUE(w_.frames_until([&] { return editor().areas.size() == 1; }, 30));
  EXPECT_EQ(editor().areas[0].rect, kept) << "the area under the item goes, not the one right-clicked";
  // Nothing selected: once the pointer leaves the right-clicked area for
  // the menu, the menu shows no items.
  ASSERT_FALSE(editor().selected_area);
  right_click(first);
  const auto menu_items = [&] {
    return ws::node_labelled(w_, "Clear selection") || ws::node_labelled(w_, "Make a picture block");
  };
  EXPECT_TRUE(menu_items()) << "the area under the pointer";
  w_.frame_with({tk::event::PointerMoved{from + tk::Vec2{150, 60}}});
  w_.frames_until([] { return true; }, 3);
  EXPECT_FALSE(menu_items());
  w_.press_key(tk::Key::Escape);
  for (int i = 0; i < 3; ++i) w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return editor().areas.empty() && editor().area_undo.empty(); }, 30));

  // A first reading whose page failed says why and leaves nothing to apply.
  auto& recognition = w_.app->parts().recognition();
  const auto reader = recognition.recognizer;
  recognition.recognizer = std::make_shared<FailingReader>();
  ASSERT_TRUE(ws::click_labelled(w_, "Recognize"));
  ASSERT_TRUE(w_.frames_until([&] { return editor().state == oe::State::Read; }, 3000)) << editor().status;
  EXPECT_NE(editor().status.find("the page could not be read"), std::string::npos) << editor().status;
  EXPECT_TRUE(editor().lines.empty());
  w_.frames_until([] { return false; }, 3);
  ASSERT_TRUE(ws::node_labelled(w_, "Apply"));
  EXPECT_FALSE(ws::node_labelled(w_, "Apply")->enabled) << "Apply with nothing recognised";
  recognition.recognizer = reader;

  // The page read; one field per line.
  ASSERT_TRUE(ws::click_labelled(w_, "Recognize"));
  ASSERT_TRUE(w_.frames_until([&] { return editor().state == oe::State::Read; }, 3000)) << editor().status;
  ASSERT_EQ(editor().lines.size(), 1u);
  EXPECT_EQ(editor().lines[0].text, "see https://example.org).");

  // Typing into the field: Ctrl+Y there is the field's, not the areas'.
  ASSERT_TRUE(ws::click_labelled(w_, "Line 1"));
  ASSERT_TRUE(
      w_.frames_until([&] { return editor().selected_line == 0u && editor().highlighted_line == 0u; }, 30));
  const std::size_t redo = editor().area_redo.size();
  w_.press_key(tk::Key::Y, tk::Modifiers::CTRL());
  w_.frames_until([] { return true; }, 3);
  EXPECT_TRUE(editor().areas.empty());
  EXPECT_EQ(editor().area_redo.size(), redo);
  w_.press_key(tk::Key::End);
  w_.frame_with({tk::event::Text{" now"}});
  ASSERT_TRUE(w_.frames_until([&] { return editor().lines[0].text == "see https://example.org). now"; }, 60))
      << editor().lines[0].text;
  EXPECT_TRUE(editor().edited.at(0));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "ocr_editor_screen.png"));

  ASSERT_TRUE(ws::click_labelled(w_, "Apply"));
  ASSERT_TRUE(w_.frames_until([&] { return editor().state == oe::State::Applied; }, 60)) << editor().status;
  EXPECT_TRUE(editor().status.starts_with("Applied the recognized text as one undoable step: 3;"))
      << editor().status;
  const std::string layer =
      quarn_testkit::command_output("pdftotext '" + saved(0, "applied.pdf").string() + "' - 2>/dev/null");
  EXPECT_NE(layer.find("now"), std::string::npos) << layer;

  // The link goes on the editor's document, not the tab in front.
  w_.app->docs.active = 1;
  w_.frames_until([] { return true; }, 3);
  ASSERT_TRUE(ws::click_labelled(w_, "Add link"));
  ASSERT_TRUE(w_.frames_until([&] { return editor().status == "Link added over the line"; }, 60))
      << editor().status;
  EXPECT_EQ(w_.app->docs.active, 1u);
  EXPECT_FALSE(doc(1).is_modified());
  EXPECT_EQ(uris(saved(0, "linked.pdf")), (std::vector<std::string>{"https://example.org"}));
  EXPECT_TRUE(uris(saved(1, "other-saved.pdf")).empty());

  // The work kept in a project; restored while the editor is on the other
  // document, it goes back to its own once that is found open.
  // Its dialog opens beside the document, not where the last one was.
  {
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directories(elsewhere);
    w_.app->pickers.dialog_dir = elsewhere.string();
    auto dialogs = std::make_shared<desktop_test::ScriptedDialogs>();
    w_.app->pickers.dialogs = dialogs;
    w_.app->parts().ocr_editor().pick_project(true);
    ASSERT_TRUE(w_.frames_until([&] { return dialogs->asks() == 1; }, 300));
    EXPECT_EQ(dialogs->asked[0].dialog.start_folder, std::optional<fs::path>(fs::path(*doc(0).path()).parent_path()));
    ASSERT_TRUE(w_.frames_until([&] { return !w_.app->pickers.is_open->load(); }, 300));
  }
  const fs::path project = dir_ / "work.quarnocr";
  w_.app->parts().ocr_editor().save_project(project);
  ASSERT_TRUE(fs::exists(project)) << editor().status;
  EXPECT_EQ(editor().status, "OCR project saved: " + project.string());
  w_.app->parts().ocr_editor().open();  // the tab in front: other.pdf
  ASSERT_EQ(editor().document, w_.app->docs.tabs[1].doc);
  EXPECT_TRUE(editor().lines.empty());
  editor().snapshot_areas();
  w_.app->parts().ocr_editor().open_project(project);
  ASSERT_TRUE(w_.frames_until([&] { return editor().document == w_.app->docs.tabs[0].doc; }, 300))
      << editor().status;
  EXPECT_TRUE(editor().open);
  EXPECT_TRUE(editor().area_undo.empty()) << "the other document's area history goes";
  ASSERT_EQ(editor().lines.size(), 1u);
  EXPECT_EQ(editor().lines[0].text, "see https://example.org). now");
  EXPECT_TRUE(editor().edited.at(0));

  ASSERT_TRUE(ws::click_labelled(w_, "Close"));
  ASSERT_TRUE(w_.frames_until([&] { return !editor().open; }, 30));
}

}  // namespace QUARN_TEST_FILE
