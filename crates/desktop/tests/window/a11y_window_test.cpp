// The accessibility screens in the real window: the checker's options and
// results view on an untagged file, the HTML report written over an
// older one, automatic tagging as one undo step saved with a structure
// tree, and alternate text typed for a figure and saved into its element.
// Saved files are read back with qpdf.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "quarn_a11y/rules.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/tools/tags_ui.hpp"
#include "quarn_desktop/workflows/a11y_ui/accessibility.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"
#include "../scripted_dialogs.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace pk = quarn_desktop::platform::pickers;
using nlohmann::json;

namespace {

using desktop_test::ScriptedDialogs;

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two pages of plain text and no structure at all.
std::vector<std::uint8_t> untagged() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 18 Tf 72 700 Td (A heading) Tj ET BT /F1 12 Tf 72 660 Td (Some words) Tj ET");
  b.add_page("BT /F1 12 Tf 72 700 Td (More words) Tj ET");
  return b.build();
}

// A tagged page with two figures: the first has no alternate text, the
// second says "Old".
std::vector<std::uint8_t> figures() {
  quarn_testkit::PdfBuilder b;
  const auto page = b.add_page(
      "/Figure << /MCID 0 >> BDC 1 0 0 rg 100 500 120 80 re f EMC "
      "/Figure << /MCID 1 >> BDC 0 0 1 rg 300 300 60 60 re f EMC");
  const auto root = b.reserve();
  const auto ref = [](std::uint32_t n) { return std::to_string(n) + " 0 R"; };
  const auto first = b.add("<< /S /Figure /P " + ref(root) + " /Pg " + ref(page) + " /K 0 >>");
  const auto second = b.add("<< /S /Figure /P " + ref(root) + " /Pg " + ref(page) + " /K 1 /Alt (Old) >>");
  const auto tree = b.add("<< /Nums [0 [" + ref(first) + " " + ref(second) + "]] >>");
  b.set(root, "<< /Type /StructTreeRoot /K [" + ref(first) + " " + ref(second) + "] /ParentTree " + ref(tree) +
                  " /ParentTreeNextKey 1 >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root) + " /MarkInfo << /Marked true >>");
  return b.build();
}

// qpdf's objects of a file, keyed "obj:N G R", and the trailer.
json qpdf_objects(const fs::path& file) {
  const json j = json::parse(quarn_testkit::command_output("qpdf --json '" + file.string() + "' 2>/dev/null"), nullptr,
                             false);
  if (!j.is_object() || !j.contains("qpdf")) return json::object();
  return j["qpdf"][1];
}

json value_of(const json& objects, const std::string& key) {
  const auto it = objects.find(key);
  if (it == objects.end() || !it->is_object() || !it->contains("value")) return json::object();
  return (*it)["value"];
}

// A text as qpdf writes it, without the marker of its encoding.
std::string text_of(const json& v) {
  if (!v.is_string()) return {};
  std::string s = v.get<std::string>();
  return s.starts_with("u:") ? s.substr(2) : s;
}

class A11yWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ws::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    dir_ = ws::temp_dir("quarn-a11y");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  bool open(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    file_ = dir_ / name;
    write(file_, bytes);
    w_ = ws::open_app(dir_, {file_.string()}, {}, std::array<int, 2>{1280, 860});
    if (!w_.window) return false;
    dialogs_ = std::make_shared<ScriptedDialogs>();
    w_.app->pickers.dialogs = dialogs_;
    return w_.frames_until([&] { return w_.app->docs.tabs.size() == 1 && w_.app->docs.pending.empty(); });
  }
  const tk::AccessNode* node(std::string_view label, std::optional<tk::Role> role = std::nullopt) {
    return ws::node_labelled(w_, label, {.role = role});
  }
  bool shown(std::string_view label, std::optional<tk::Role> role = std::nullopt) {
    return w_.frames_until([&] { return node(label, role) != nullptr; }, 600);
  }
  bool click(std::string_view label, std::optional<tk::Role> role = std::nullopt) {
    return ws::click_labelled(w_, label, {.role = role}, 600);
  }
  std::string toast() { return w_.app->docs.notices.toast ? w_.app->docs.notices.toast->text : ""; }
  // The check started from its options dialog.
  bool check() {
    if (!w_.app->execute("a11y.check") || !click("Start Checking")) return false;
    return w_.frames_until([&] { return !w_.app->dialog_state.dialog; }, 600);
  }
  const quarn_engine::document::Document& doc() { return *w_.app->docs.session.get(w_.app->docs.tabs[0].doc); }
  bool save() {
    w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
    return w_.frames_until([&] { return !doc().is_modified(); }, 600);
  }

  fs::path dir_, file_;
  ws::AppWindow w_;
  std::shared_ptr<ScriptedDialogs> dialogs_;
};

}  // namespace

TEST_F(A11yWindow, UntaggedFileFailsUntilTaggedAndTheTagsAreSavedAsOneUndoStep) {
  ASSERT_TRUE(open("plain.pdf", untagged()));

  // The options come first, with the colour-contrast rule left out.
  ASSERT_TRUE(w_.app->execute("a11y.check"));
  ASSERT_TRUE(shown("Checking Options (31 of 32 in all categories)"));
  ASSERT_TRUE(click("Start Checking"));
  ASSERT_TRUE(shown("Tagged PDF - Failed"));
  EXPECT_TRUE(toast().starts_with("The checker found ")) << toast();
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "a11y_results.png"));

  // A rule skipped from its menu stays skipped when checked again; starting
  // from the options gives it back.
  ASSERT_TRUE(shown("Title - Failed"));
  const tk::Vec2 at = node("Title - Failed")->bounds.center();
  w_.frame_with({tk::event::PointerMoved{at}});
  w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, true, {}}});
  w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, false, {}}});
  ASSERT_TRUE(click("Skip Rule", tk::Role::MenuItem));
  ASSERT_TRUE(shown("Title - Skipped"));
  ASSERT_TRUE(click("Check again", tk::Role::Button));
  ASSERT_TRUE(shown("Title - Skipped"));
  ASSERT_TRUE(check());
  ASSERT_TRUE(shown("Title - Failed"));

  // The report goes through the file writer: into the chosen folder, over
  // a report of the same name already there.
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  const fs::path report = out / "plain Accessibility Report.html";
  for (int i = 0; i < 2; ++i) {
    write(report, {'o', 'l', 'd'});
    dialogs_->answers.push_back({out});
    ASSERT_TRUE(w_.app->execute("a11y.report"));
    ASSERT_TRUE(w_.frames_until([&] { return toast() == "Wrote 1 file to " + out.string(); }, 600))
        << toast();
    w_.app->docs.notices.toast.reset();
    const std::string html = read(report);
    EXPECT_NE(html.find("<td>Tagged PDF</td><td class=\"Failed\">"), std::string::npos) << html;
  }
  EXPECT_EQ(dialogs_->asked.at(0).dialog.title, "Save the accessibility report");
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
  // The report is a page any browser reads: tidy finds nothing wrong in it.
  const auto tidy = quarn_testkit::command_run("tidy -errors -quiet '" + report.string() + "' 2>&1");
  EXPECT_EQ(tidy.status, 0) << tidy.out;

  ASSERT_TRUE(w_.app->execute("a11y.find_untagged"));
  EXPECT_TRUE(toast().starts_with("Found ") && toast().ends_with(" untagged content problems.")) << toast();

  ASSERT_TRUE(w_.app->execute("a11y.autotag"));
  ASSERT_TRUE(check());
  ASSERT_TRUE(shown("Tagged PDF - Passed"));

  // One step takes the tags away again, and redo brings them back.
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  EXPECT_EQ(toast(), "Undid Automatically tag text");
  ASSERT_TRUE(check());
  ASSERT_TRUE(shown("Tagged PDF - Failed"));
  w_.press_key(tk::Key::Z, {.ctrl = true, .shift = true, .command = true});
  ASSERT_TRUE(save());

  const json objects = qpdf_objects(file_);
  const json trailer = value_of(objects, "trailer");
  ASSERT_TRUE(trailer.contains("/Root")) << objects.dump().substr(0, 400);
  const json catalog = value_of(objects, "obj:" + trailer["/Root"].get<std::string>());
  EXPECT_TRUE(catalog.contains("/StructTreeRoot")) << catalog.dump();
  EXPECT_TRUE(catalog.contains("/MarkInfo")) << catalog.dump();
  EXPECT_EQ(std::system(("qpdf --check '" + file_.string() + "' >/dev/null 2>&1").c_str()), 0);
}

TEST_F(A11yWindow, TheOptionsDialogOrdersItsSectionsAndKeepsWhatCancelLeaves) {
  ASSERT_TRUE(open("plain.pdf", untagged()));
  auto& checker = w_.app->parts().accessibility().checker;
  const auto heading = [](std::size_t on) {
    return "Checking Options (" + std::to_string(on) + " of 32 in all categories)";
  };
  // The rules of the first category, as the dialog lists them.
  std::vector<quarn_a11y::Rule> listed;
  for (auto rule : quarn_a11y::all_rules())
    if (quarn_a11y::category(rule) == checker.category) listed.push_back(rule);
  ASSERT_FALSE(listed.empty());
  const std::set<quarn_a11y::Rule> defaults = checker.rules;

  ASSERT_TRUE(w_.app->execute("a11y.check"));
  ASSERT_TRUE(shown(heading(defaults.size())));
  // Top to bottom: the three sections, the category's drop-down, the two
  // buttons side by side, the category's rules, the start-up switch and the
  // footer.
  const auto top = [&](std::string_view label, std::optional<tk::Role> role = std::nullopt) {
    const tk::AccessNode* n = node(label, role);
    EXPECT_TRUE(n) << label;
    return n ? n->bounds.min.y : 0.0f;
  };
  const std::string first_rule(quarn_a11y::description(listed.front()));
  const std::string last_rule(quarn_a11y::description(listed.back()));
  const std::vector<float> order{top("Report Options"),
                                 top("Page Range"),
                                 top(heading(defaults.size())),
                                 top("Category:"),
                                 top("Select All", tk::Role::Button),
                                 top(first_rule, tk::Role::CheckBox),
                                 top(last_rule, tk::Role::CheckBox),
                                 top("Show this dialog when the Checker starts", tk::Role::CheckBox),
                                 top("Start Checking", tk::Role::Button)};
  for (std::size_t i = 1; i < order.size(); ++i) EXPECT_LT(order[i - 1], order[i]) << "item " << i;
  EXPECT_FLOAT_EQ(top("Clear All", tk::Role::Button), top("Select All", tk::Role::Button));

  // Clear All and Select All act on the category's rules only; a rule's box
  // takes it out again.
  std::set<quarn_a11y::Rule> cleared = defaults, all = defaults;
  for (auto rule : listed) cleared.erase(rule), all.insert(rule);
  ASSERT_TRUE(click("Clear All", tk::Role::Button));
  ASSERT_TRUE(shown(heading(cleared.size())));
  EXPECT_EQ(checker.rules, cleared);
  ASSERT_TRUE(click("Select All", tk::Role::Button));
  ASSERT_TRUE(shown(heading(all.size())));
  ASSERT_TRUE(click(first_rule, tk::Role::CheckBox));
  ASSERT_TRUE(shown(heading(all.size() - 1)));
  EXPECT_FALSE(checker.rules.contains(listed.front()));

  // The report switch and "Pages from" write into the options at once; the
  // range of a first use reads 1 to 1.
  ASSERT_TRUE(click("Create accessibility report", tk::Role::CheckBox));
  ASSERT_TRUE(click("Pages from", tk::Role::RadioButton));
  ASSERT_TRUE(w_.frames_until([&] { return !checker.all_pages; }, 60));
  EXPECT_EQ(checker.from_page, 1u);
  EXPECT_EQ(checker.to_page, 1u);
  EXPECT_TRUE(checker.create_report);

  // Cancel starts nothing and keeps every change.
  ASSERT_TRUE(click("Cancel", tk::Role::Button));
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog; }, 600));
  EXPECT_FALSE(w_.app->parts().accessibility().results.report);
  EXPECT_FALSE(checker.rules.contains(listed.front()));
  EXPECT_FALSE(checker.all_pages);
  EXPECT_TRUE(checker.create_report);

  // Started with the range untouched, the check reads page 1 only; without
  // the start-up switch the command checks at once.
  ASSERT_TRUE(w_.app->execute("a11y.check"));
  ASSERT_TRUE(click("Create accessibility report", tk::Role::CheckBox));
  ASSERT_TRUE(click("Show this dialog when the Checker starts", tk::Role::CheckBox));
  EXPECT_FALSE(checker.show_on_start);
  ASSERT_TRUE(click("Start Checking", tk::Role::Button));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().accessibility().results.last_options.has_value(); }, 600));
  EXPECT_EQ(w_.app->parts().accessibility().results.last_options->pages, (std::vector<std::size_t>{0}));
  w_.app->parts().accessibility().results.last_options.reset();
  ASSERT_TRUE(w_.app->execute("a11y.check"));
  w_.frame();
  EXPECT_FALSE(w_.app->dialog_state.dialog);
  EXPECT_TRUE(w_.app->parts().accessibility().results.last_options.has_value());
}

TEST_F(A11yWindow, ATagChosenInTheResultsIsTheOneTheTagsViewSelects) {
  ASSERT_TRUE(open("figures.pdf", figures()));
  auto& tags = w_.app->parts().tags_view();
  const auto list = tags.tags(doc());
  ASSERT_TRUE(list);
  std::vector<quarn_cos::object::ObjRef> figures;
  for (const auto& t : *list)
    if (t.tag_type == "Figure") figures.push_back(t.reference);
  ASSERT_EQ(figures.size(), 2u);
  namespace au = quarn_desktop::workflows::a11y_ui;
  auto& part = w_.app->parts().accessibility();

  // The second figure, not the first tag of the list.
  part.act(au::action::ShowTag{0, std::nullopt, figures[1]});
  w_.frame();
  EXPECT_EQ(tags.selection, figures[1]);
  EXPECT_EQ(tags.document, w_.app->docs.tabs[0].doc);
  EXPECT_EQ(w_.app->right_panel(), quarn_desktop::state::RightPanel::Tags);
  EXPECT_EQ(tags.draft.texts[0], "Figure");

  // Unsaved changes of the selected tag keep it selected.
  tags.draft.texts[0] = "Changed";
  part.act(au::action::ShowTag{0, std::nullopt, figures[0]});
  EXPECT_EQ(toast(), "Save or revert changes before selecting another tag.");
  EXPECT_EQ(tags.selection, figures[1]);

  // A tag the document does not have selects nothing.
  for (const auto& t : *list)
    if (t.reference == figures[1]) tags.draft = quarn_desktop::tools::tags_ui::Draft::from_tag(t);
  part.act(au::action::ShowTag{0, std::nullopt, quarn_cos::object::ObjRef{999, 0}});
  EXPECT_EQ(tags.selection, figures[1]);
  part.act(au::action::ShowTag{0, std::nullopt, figures[0]});
  EXPECT_EQ(tags.selection, figures[0]);
}

TEST_F(A11yWindow, AlternateTextTypedForAFigureIsSavedInItsElement) {
  ASSERT_TRUE(open("figures.pdf", figures()));
  ASSERT_TRUE(w_.app->execute("a11y.alt_text"));
  ASSERT_TRUE(shown("Figure 1 of 2 on page 1"));
  ASSERT_TRUE(shown("Previous figure"));
  EXPECT_FALSE(node("Previous figure")->enabled);

  ASSERT_TRUE(click("Alternate text", tk::Role::TextInput));
  w_.frame_with({tk::event::Text{"A red block"}});
  ASSERT_TRUE(click("Next figure"));
  ASSERT_TRUE(shown("Figure 2 of 2 on page 1"));
  EXPECT_FALSE(node("Next figure")->enabled);
  // The second figure's own text is shown, and left as it was.
  ASSERT_TRUE(shown("Alternate text", tk::Role::TextInput));
  EXPECT_EQ(node("Alternate text", tk::Role::TextInput)->value, "Old");
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "a11y_alt_text.png"));
  ASSERT_TRUE(click("Save & Close"));
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog; }, 600));

  auto alts = [&] {
    std::vector<std::string> out;
    if (auto listed = doc().figures())
      for (const auto& f : *listed) out.push_back(f.alt.value_or(""));
    return out;
  };
  EXPECT_EQ(alts(), (std::vector<std::string>{"A red block", "Old"}));
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  EXPECT_EQ(toast(), "Undid Set alternate text");
  EXPECT_EQ(alts(), (std::vector<std::string>{"", "Old"}));
  w_.press_key(tk::Key::Z, {.ctrl = true, .shift = true, .command = true});
  ASSERT_TRUE(save());

  std::multiset<std::string> saved;
  const json objects = qpdf_objects(file_);
  for (const auto& [key, obj] : objects.items()) {
    const json v = obj.is_object() && obj.contains("value") ? obj["value"] : json();
    if (v.is_object() && v.value("/S", "") == "/Figure") saved.insert(text_of(v.value("/Alt", json())));
  }
  EXPECT_EQ(saved, (std::multiset<std::string>{"A red block", "Old"}));
}

}  // namespace QUARN_TEST_FILE
