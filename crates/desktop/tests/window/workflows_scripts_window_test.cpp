// The JavaScript console and Document JavaScripts in the real window: typed
// input, Ctrl+Enter and the buttons; a saved script is checked with qpdf.
// What a script asks of the window acts only for the document in front.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../src/app/canvas_services.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_desktop/workflows/js_ui/scripts.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace model = quarn_js::model;

namespace {



std::vector<std::uint8_t> pages(int count) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  for (int i = 1; i <= count; ++i) b.add_page("BT /F1 18 Tf 20 40 Td (Page " + std::to_string(i) + ") Tj ET");
  return b.build();
}

class ScriptsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ws::temp_dir("quarn-scripts");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  bool open(std::vector<std::string> names) {
    std::vector<std::string> files;
    for (const auto& n : names) {
      const auto bytes = pages(3);
      std::ofstream((dir_ / n), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      files.push_back((dir_ / n).string());
    }
    w_ = ws::open_app(dir_, files, {}, std::array<int, 2>{1200, 800});
    if (!w_.window) return false;
    return w_.frames_until([&] { return w_.app->docs.tabs.size() == names.size() && w_.app->docs.pending.empty(); });
  }
  const std::vector<std::string>& output() { return w_.app->parts().scripts().console.output; }
  fs::path dir_;
  ws::AppWindow w_;
};

}  // namespace

TEST_F(ScriptsWindow, TheConsoleEchoesTheInputPrintsItsValueAndShowsErrors) {
  ASSERT_TRUE(open({"a.pdf"}));
  ASSERT_TRUE(w_.app->execute("tools.js_console"));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "JavaScript Console") != nullptr; }));
  EXPECT_NE(node_labelled(w_, "Output appears here."), nullptr);

  ASSERT_TRUE(click_labelled(w_, "JavaScript, e.g. getField(\"total\").value"));
  w_.frame_with({tk::event::Text{"1+1"}});
  w_.press_key(tk::Key::Enter, tk::Modifiers::CTRL());
  EXPECT_EQ(w_.app->parts().scripts().console.input.substr(0, 3), "1+1");
  ASSERT_TRUE(w_.frames_until([&] { return output().size() >= 2; }, 200));
  ASSERT_EQ(output().size(), 2u);
  EXPECT_EQ(output()[0], "> 1+1");
  EXPECT_EQ(output()[1], "2");
  EXPECT_TRUE(w_.frames_until([&] { return node_labelled(w_, "2") != nullptr; }));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "workflows_js_console.png"));

  // Blank input runs nothing; the echo is trimmed but the script runs as typed.
  w_.app->parts().scripts().console.input = "  \n ";
  ASSERT_TRUE(click_labelled(w_, "Run"));
  w_.frame();
  EXPECT_EQ(output().size(), 2u);
  w_.app->parts().scripts().console.input = "  console.println('hi'); throw new Error('boom')\n";
  ASSERT_TRUE(click_labelled(w_, "Run"));
  ASSERT_TRUE(w_.frames_until([&] { return output().size() >= 5; }));
  EXPECT_EQ(output()[2], "> console.println('hi'); throw new Error('boom')");
  EXPECT_EQ(output()[3], "hi");
  EXPECT_TRUE(output()[4].starts_with("Error: ") && output()[4].find("boom") != std::string::npos) << output()[4];

  // Scripts switched off: the refusal is an error line, nothing else.
  w_.app->docs.session.scripts_off = true;
  w_.app->parts().scripts().console.input = "1+1";
  ASSERT_TRUE(click_labelled(w_, "Run"));
  ASSERT_TRUE(w_.frames_until([&] { return output().size() >= 7; }));
  EXPECT_EQ(output()[5], "> 1+1");
  EXPECT_EQ(output()[6], "Error: JavaScript is turned off (Preferences \u25b8 JavaScript)");
  EXPECT_NE(node_labelled(w_, "JavaScript is turned off (Preferences \u25b8 JavaScript)."), nullptr);

  ASSERT_TRUE(click_labelled(w_, "Clear"));
  w_.frame();
  EXPECT_TRUE(output().empty());
  EXPECT_EQ(w_.app->parts().scripts().console.input, "1+1");

  // At its end the output follows what a run adds: the newest line shows
  // inside the frame, between the title and the editor. Scrolled up, a
  // later run leaves the view where it was.
  w_.app->docs.session.scripts_off = false;
  const auto top = [&](std::string_view label) {
    const tk::AccessNode* n = node_labelled(w_, label);
    return n ? std::optional<float>(n->bounds.min.y) : std::nullopt;
  };
  const auto in_frame = [&](std::string_view label) {
    const tk::AccessNode* n = node_labelled(w_, label);
    const tk::AccessNode* title = node_labelled(w_, "JavaScript Console", {.pick = ws::Pick::Topmost});
    const tk::AccessNode* editor = node_labelled(w_, "JavaScript, e.g. getField(\"total\").value");
    return n && title && editor && n->bounds.min.y >= title->bounds.max.y && n->bounds.max.y <= editor->bounds.min.y;
  };
  w_.app->parts().scripts().console.input = "for (var i=0;i<30;i++) console.println(\"line \"+i); \"done\"";
  ASSERT_TRUE(click_labelled(w_, "Run"));
  ASSERT_TRUE(w_.frames_until([&] { return output().size() == 32u && in_frame("done"); })) << "the newest line is out of view";
  EXPECT_FALSE(in_frame("line 0"));
  w_.wheel(node_labelled(w_, "done")->bounds.center(), 3);
  for (int i = 0; i < 10; ++i) w_.frame();
  EXPECT_FALSE(in_frame("done")) << "the wheel scrolls the output up";
  const std::optional<float> shown = top("line 20");
  ASSERT_TRUE(shown);
  w_.app->parts().scripts().console.input = "for (var i=0;i<30;i++) console.println(\"more \"+i); \"again\"";
  ASSERT_TRUE(click_labelled(w_, "Run"));
  ASSERT_TRUE(w_.frames_until([&] { return output().size() == 64u; }));
  for (int i = 0; i < 10; ++i) w_.frame();
  EXPECT_EQ(top("line 20"), shown);
  EXPECT_FALSE(in_frame("again"));
  ASSERT_TRUE(click_labelled(w_, "Close"));
  EXPECT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog.has_value(); }));
}

TEST_F(ScriptsWindow, SavingAndDeletingADocumentScriptAreOneUndoEachAndReachTheFile) {
  if (!ws::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  ASSERT_TRUE(open({"a.pdf", "b.pdf"}));
  w_.app->docs.active = 0;
  w_.frame();
  const auto doc = w_.app->docs.tabs[0].doc;
  ASSERT_TRUE(w_.app->execute("tools.document_js"));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "This document has no document-level scripts.") != nullptr; }));

  // A name of spaces saves nothing; spaces around a name are dropped.
  w_.app->parts().scripts().draft = {"   ", "x"};
  ASSERT_TRUE(click_labelled(w_, "Save"));
  w_.frame();
  EXPECT_FALSE(w_.app->docs.session.get(doc)->undo_label().has_value());
  w_.app->parts().scripts().draft = {"  init ", "var answer = 42;"};
  ASSERT_TRUE(click_labelled(w_, "Save"));
  ASSERT_TRUE(w_.frames_until([&] { return node_labelled(w_, "init") != nullptr; }));
  EXPECT_EQ(w_.app->docs.session.get(doc)->undo_label(), "Edit document JavaScript");

  const auto saved = w_.app->docs.session.save_bytes(doc);
  ASSERT_TRUE(saved);
  const fs::path file = dir_ / "saved.pdf";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>((*saved)->data()), (*saved)->size());
  const std::string json = quarn_testkit::command_output("qpdf --json --json-stream-data=inline '" + file.string() + "'");
  EXPECT_NE(json.find("\"/JavaScript\""), std::string::npos);
  EXPECT_NE(json.find("init"), std::string::npos);

  // Deleting a name no script has does nothing; the listed one goes.
  w_.app->parts().scripts().draft = {"other", "kept"};
  ASSERT_TRUE(click_labelled(w_, "Delete"));
  w_.frame();
  EXPECT_EQ(w_.app->parts().scripts().draft.source, "kept");
  ASSERT_TRUE(click_labelled(w_, "init"));
  w_.frame();
  EXPECT_EQ(w_.app->parts().scripts().draft.source, "var answer = 42;");
  ASSERT_TRUE(click_labelled(w_, "Delete"));
  ASSERT_TRUE(w_.frames_until([&] {
    return node_labelled(w_, "This document has no document-level scripts.") != nullptr;
  }));
  EXPECT_TRUE(w_.app->parts().scripts().draft.name.empty() && w_.app->parts().scripts().draft.source.empty());
  EXPECT_EQ(w_.app->docs.session.get(doc)->undo_label(), "Delete document JavaScript");

  // A draft left unsaved survives closing, another document in front and
  // reopening; nothing is saved until Save is pressed.
  const tk::AccessNode* by = node_labelled(w_, "Script Name:");
  ASSERT_NE(by, nullptr);
  const tk::AccessNode* name_field = nullptr;
  for (const auto& n : w_.window->ctx().access().nodes())
    if (n.labelled_by == by->id) name_field = &n;
  ASSERT_NE(name_field, nullptr);
  w_.click(name_field->bounds.center());
  w_.frame_with({tk::event::Text{"keepme"}});
  w_.app->parts().scripts().draft.source = "var kept = 1;";
  ASSERT_TRUE(click_labelled(w_, "Close"));
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog.has_value(); }));
  w_.app->docs.active = 1;
  ASSERT_TRUE(w_.app->execute("tools.document_js"));
  const auto shows_draft = [&] {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.value == "keepme" && n.bounds.is_positive()) return true;
    return false;
  };
  ASSERT_TRUE(w_.frames_until(shows_draft));
  EXPECT_EQ(w_.app->parts().scripts().draft.name, "keepme");
  EXPECT_EQ(w_.app->parts().scripts().draft.source, "var kept = 1;");
  EXPECT_FALSE(w_.app->docs.session.get(w_.app->docs.tabs[1].doc)->undo_label().has_value());
}

TEST_F(ScriptsWindow, PrintAndSaveActOnlyForTheDocumentInFrontPagesTurnInTheScriptsOwnView) {
  ASSERT_TRUE(open({"front.pdf", "back.pdf"}));
  w_.app->docs.active = 0;
  w_.frame();
  const auto front = w_.app->docs.tabs[0].doc;
  const auto back = w_.app->docs.tabs[1].doc;
  const auto asking = [](std::vector<model::Request> requests) {
    quarn_engine::js::JsOutput out;
    out.requests = std::move(requests);
    out.console = {"asked"};
    return out;
  };

  // The tab behind: print and save as are dropped, its lines kept, and its
  // own view turns to the page while the front one stays.
  w_.app->parts().scripts().handle_js(back, asking({model::request::GoToPage{2}, model::request::Print{}, model::request::SaveAs{}}));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->view_state.views[1].current_page == 2; }));
  EXPECT_EQ(w_.app->view_state.views[0].current_page, 0u);
  EXPECT_EQ(w_.app->docs.active, std::optional<std::size_t>(0));
  EXPECT_FALSE(w_.app->dialog_state.dialog.has_value());
  EXPECT_EQ(output(), std::vector<std::string>{"asked"});

  // The tab in front: a page beyond the last lands on the last one.
  w_.app->parts().scripts().handle_js(front, asking({model::request::GoToPage{40}}));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->view_state.views[0].current_page == 2; }));
  w_.app->parts().scripts().handle_js(front, asking({model::request::Print{}}));
  ASSERT_TRUE(w_.frames_until([&] {
    return w_.app->dialog_state.dialog && w_.app->dialog_state.dialog->kind == quarn_desktop::state::DialogKind::Print;
  }));
}

TEST_F(ScriptsWindow, AButtonsScriptPrintsRaisesAndSpeaksThroughTheConsoleAndTheToast) {
  ASSERT_TRUE(open({"a.pdf"}));
  const auto doc = w_.app->docs.tabs[0].doc;
  namespace services = quarn_desktop::app::canvas_services;

  // What the script printed and raised goes to the console; its message is
  // the toast, and the button is not named as if the run had failed.
  w_.app->docs.notices.toast.reset();
  services::run_button_script(*w_.app, doc, "Go", "console.println('pressed'); app.alert('Hello'); throw new Error('late');");
  ASSERT_EQ(output().size(), 2u);
  EXPECT_EQ(output()[0], "pressed");
  EXPECT_TRUE(output()[1].starts_with("Error: ") && output()[1].find("late") != std::string::npos) << output()[1];
  ASSERT_TRUE(w_.app->docs.notices.toast.has_value());
  EXPECT_EQ(w_.app->docs.notices.toast->text, "Hello");
  EXPECT_TRUE(w_.app->docs.notices.toast->script.has_value());

  // A run the engine refuses names the button in the toast.
  w_.app->docs.session.scripts_off = true;
  services::run_button_script(*w_.app, doc, "Go", "1");
  ASSERT_TRUE(w_.app->docs.notices.toast.has_value());
  EXPECT_EQ(w_.app->docs.notices.toast->text, "Go: JavaScript is turned off (Preferences \u25b8 JavaScript)");
  EXPECT_EQ(output().size(), 2u);
}

TEST_F(ScriptsWindow, MessagesPastAHundredAreCountedOnceAndPanelRequestsToggle) {
  ASSERT_TRUE(open({"a.pdf"}));
  const auto doc = w_.app->docs.tabs[0].doc;
  auto& scripts = w_.app->parts().scripts();
  auto& notices = w_.app->docs.notices;
  const auto said = [](std::size_t n, std::string_view tag) {
    quarn_engine::js::JsOutput out;
    for (std::size_t i = 0; i < n; ++i) out.messages.push_back(model::Message{std::string(tag) + std::to_string(i)});
    return out;
  };

  // With 30 waiting behind a toast, 80 more fill the queue to 100 and 10
  // are counted as left out; the summary comes once the queue is shown.
  notices.notify("busy");
  scripts.messages.clear();
  notices.script_left_out = 0;
  for (std::size_t i = 0; i < 30; ++i) scripts.messages.push_back(model::Message{"old"});
  scripts.handle_js(doc, said(80, "new"));
  EXPECT_EQ(scripts.messages.size(), 100u);
  EXPECT_EQ(scripts.messages.back().text, "new69");
  EXPECT_EQ(notices.script_left_out, 10u);
  EXPECT_EQ(notices.toast->text, "busy");
  for (int i = 0; i < 100; ++i) {
    notices.script_messages = 0;  // each message ran its time
    ASSERT_TRUE(scripts.next_message());
  }
  notices.script_messages = 0;
  ASSERT_TRUE(scripts.next_message());
  EXPECT_EQ(notices.toast->text, "10 more messages from the form's scripts were left out.");
  notices.script_messages = 0;
  EXPECT_FALSE(scripts.next_message());

  // A panel asked for twice in one output opens and closes again.
  using quarn_desktop::state::RightPanel;
  w_.app->choose_right_panel(std::nullopt);
  quarn_engine::js::JsOutput twice;
  twice.requests = {model::request::ShowPanel{model::request::Panel::Layers},
                    model::request::ShowPanel{model::request::Panel::Layers}};
  scripts.handle_js(doc, twice);
  EXPECT_EQ(w_.app->right_panel(), std::nullopt);
  quarn_engine::js::JsOutput once;
  once.requests = {model::request::ShowPanel{model::request::Panel::Thumbnails}};
  scripts.handle_js(doc, once);
  EXPECT_EQ(w_.app->right_panel(), std::optional<RightPanel>(RightPanel::Pages));
}

// A toast that replaces a button's script message before it is read counts
// it as left out, and the summary follows once that toast has run its time:
// a bare alert (which the button runs without the engine) and a script alike.
TEST_F(ScriptsWindow, AToastOverAButtonsMessageIsReportedAsLeftOut) {
  for (const char* script : {"app.alert('second message');", "var said = 'second message'; app.alert(said);"}) {
    SCOPED_TRACE(script);
    quarn_testkit::FormBuilder form;
    form.raw("/T (b1) /FT /Btn /Ff 65536 /F 4 /Rect [100 600 300 700] /A << /S /JavaScript /JS " +
             quarn_testkit::hex_string(script) + " >>");
    ASSERT_TRUE(ws::write_bytes(dir_ / "press.pdf", form.bytes()));
    w_ = ws::open_app(dir_, {(dir_ / "press.pdf").string()}, {}, std::array<int, 2>{1200, 800});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
    const tk::Rect page = w_.app->view_state.views.at(0).pages_on_screen.at(0).rect;
    w_.click({page.min.x + float(200.0 / 612 * page.width()), page.min.y + float((792 - 650.0) / 792 * page.height())});
    ASSERT_EQ(ws::toast_starting(w_, "second"), "second message");
    w_.app->run_command("bogus.v");
    EXPECT_EQ(ws::toast(w_), "`bogus.v` is not available yet");
    EXPECT_EQ(ws::toast_starting(w_, "1 more"), "1 more message from the form's scripts was left out.");
    w_.app->shutdown();
    w_ = {};
  }
}

}  // namespace QUARN_TEST_FILE
