// The Tags view in the real window: an automatically tagged file lists its
// tags, two properties typed and saved are one undo step that qpdf finds in
// the saved structure tree, and a hostile tree (hundreds of levels deep and
// pointing back at its own top) is listed once per tag with a warning.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The stream is a temporary, so it is flushed and closed when the statement ends; the bytes are on
// disk before `open` hands the path to the app.
void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Writes an indirect reference of generation 0, for instance 12 gives "12 0 R". The same text, put
// after "obj:", is the key under which qpdf's JSON lists that object.
std::string ref(std::uint32_t n) { return std::to_string(n) + " 0 R"; }

// Three paragraphs of plain text, no structure.
std::vector<std::uint8_t> untagged() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page(
      "BT /F1 18 Tf 72 700 Td (A heading) Tj ET BT /F1 12 Tf 72 660 Td (Some words) Tj ET "
      "BT /F1 12 Tf 72 600 Td (More words further down) Tj ET");
  return b.build();
}

// A chain of `depth` nested tags; the deepest is titled "bottom" and lists
// the top tag again as its kid, closing a cycle.
std::vector<std::uint8_t> hostile(std::uint32_t depth) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  const auto page = b.add_page("/P << /MCID 0 >> BDC BT /F1 12 Tf 72 700 Td (Deep) Tj ET EMC");
  const auto root = b.reserve();
  std::vector<std::uint32_t> tags;
  // All the numbers are reserved before any tag is written, because each tag names its parent and
  // its kid, and the kid comes later in the chain.
  for (std::uint32_t i = 0; i < depth; ++i) tags.push_back(b.reserve());
  for (std::uint32_t i = 0; i < depth; ++i) {
    // With a depth of 300, tag 0 has the structure tree root as its parent and tag 299 has tag
    // 298. Only tag 299 takes the else branch, where /K holds the page's marked content 0 and then
    // tag 0 again.
    const std::string parent = ref(i == 0 ? root : tags[i - 1]);
    if (i + 1 < depth)
      b.set(tags[i], "<< /S /Div /P " + parent + " /Pg " + ref(page) + " /K " + ref(tags[i + 1]) + " >>");
    else
      b.set(tags[i], "<< /S /P /T (bottom) /P " + parent + " /Pg " + ref(page) + " /K [0 " + ref(tags[0]) + "] >>");
  }
  b.set(root, "<< /Type /StructTreeRoot /K " + ref(tags[0]) + " >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root) + " /MarkInfo << /Marked true >>");
  return b.build();
}

// Returns qpdf's map of objects, which is the second element of the "qpdf" array; the first holds
// data about the output itself. Parsing is told not to throw, so failed or empty output gives an
// empty object and the test fails at its own checks.
json qpdf_objects(const fs::path& file) {
  const json j = json::parse(quarn_testkit::command_output("qpdf --json '" + file.string() + "' 2>/dev/null"), nullptr,
                             false);
  if (!j.is_object() || !j.contains("qpdf")) return json::object();
  return j["qpdf"][1];
}

// qpdf marks text strings with a "u:" prefix, so "u:Intro" gives "Intro". A value that is no
// string, such as the null used for a missing key, gives an empty string.
std::string text_of(const json& v) {
  if (!v.is_string()) return {};
  std::string s = v.get<std::string>();
  return s.starts_with("u:") ? s.substr(2) : s;
}

class TagsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ws::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    dir_ = ws::temp_dir("quarn-tags");
    ASSERT_FALSE(dir_.empty());
  }
  // Also runs after a skipped SetUp, when there is neither an app nor a directory, hence both
  // checks. The app is shut down and let go before the directory holding its files is removed.
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // True once the file is the only tab and nothing is still pending, so the tests can use `doc()`,
  // which reads tab 0 without a check.
  bool open(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    file_ = dir_ / name;
    write(file_, bytes);
    w_ = ws::open_app(dir_, {file_.string()}, {}, std::array<int, 2>{1280, 1000});
    if (!w_.window) return false;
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
  // The click gives the field the keyboard before the text is sent. Nothing here clears what the
  // field already holds.
  bool type_into(std::string_view field, const std::string& text) {
    if (!click(field, tk::Role::TextInput)) return false;
    w_.frame_with({tk::event::Text{text}});
    w_.frame();
    return true;
  }
  std::string toast() { return w_.app->docs.notices.toast ? w_.app->docs.notices.toast->text : ""; }
  const quarn_engine::document::Document& doc() { return *w_.app->docs.session.get(w_.app->docs.tabs[0].doc); }
  // A tree that can't be read counts as no tags, so callers check the size before they index.
  std::vector<quarn_a11y::tags::TagInfo> tags() { return doc().tags().value_or(std::vector<quarn_a11y::tags::TagInfo>{}); }
  // The label the view gives a tag: its title, or its type when it has none, then its object
  // number, as in "Intro · 12".
  static std::string row(const quarn_a11y::tags::TagInfo& t) {
    return (t.title ? *t.title : t.tag_type) + " \u00b7 " + std::to_string(t.reference.num);
  }

  fs::path dir_, file_;
  ws::AppWindow w_;
};

}  // namespace

TEST_F(TagsWindow, AutotaggedFileListsItsTagsAndTwoPropertiesSaveAsOneUndoStep) {
  ASSERT_TRUE(open("plain.pdf", untagged()));
  ASSERT_TRUE(w_.app->execute("a11y.tags"));
  ASSERT_TRUE(shown("This document has no editable structure tags."));

  ASSERT_TRUE(w_.app->execute("a11y.autotag"));
  const auto listed = tags();
  ASSERT_GE(listed.size(), 2u);
  ASSERT_TRUE(shown(std::to_string(listed.size()) + " tags"));
  // The first tag is selected and its type fills the field.
  ASSERT_TRUE(shown(row(listed[0])));
  ASSERT_TRUE(shown("Tag type", tk::Role::TextInput));
  EXPECT_EQ(node("Tag type", tk::Role::TextInput)->value, listed[0].tag_type);
  EXPECT_TRUE(node(row(listed[1]))->enabled);
  EXPECT_FALSE(node("Save tag properties")->enabled);
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "tags_listed.png"));

  // Unsaved texts hold the other rows and the move buttons until saved.
  ASSERT_TRUE(type_into("Title", "Intro"));
  ASSERT_TRUE(type_into("Language", "en-GB"));
  ASSERT_TRUE(shown("Save tag properties"));
  EXPECT_TRUE(node("Save tag properties")->enabled);
  EXPECT_TRUE(node("Revert changes")->enabled);
  EXPECT_FALSE(node(row(listed[1]))->enabled);
  EXPECT_FALSE(node("Mark as artifact")->enabled);

  // Tagging the file may have left undo steps of its own, so the save is measured against this
  // count: exactly one more for two changed properties.
  const std::size_t steps = doc().undo_steps();
  ASSERT_TRUE(click("Save tag properties"));
  ASSERT_TRUE(w_.frames_until([&] { return doc().undo_steps() == steps + 1; }, 600)) << toast();
  EXPECT_EQ(doc().undo_label(), "Change tag properties");
  ASSERT_TRUE(shown("Intro \u00b7 " + std::to_string(listed[0].reference.num)));
  // Saved, the draft matches the tag again and the rows are free.
  EXPECT_FALSE(node("Save tag properties")->enabled);
  EXPECT_TRUE(node(row(listed[1]))->enabled);

  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  // The file is read from disk next, so the save has to be finished first.
  ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 600));
  const json objects = qpdf_objects(file_);
  const json trailer = objects.value("trailer", json::object()).value("value", json::object());
  ASSERT_TRUE(trailer.contains("/Root"));
  // Follows the trailer's /Root reference to the catalog: "5 0 R" is looked up as "obj:5 0 R", and
  // the dictionary lies under "value".
  const json catalog = objects.value("obj:" + trailer["/Root"].get<std::string>(), json::object()).value("value", json::object());
  ASSERT_TRUE(catalog.contains("/StructTreeRoot")) << catalog.dump();
  // Found by the number noted before the edit, so this also relies on the save keeping the tag's
  // object number.
  const json tag = objects.value("obj:" + ref(listed[0].reference.num), json::object()).value("value", json::object());
  EXPECT_EQ(text_of(tag.value("/T", json())), "Intro") << tag.dump();
  EXPECT_EQ(text_of(tag.value("/Lang", json())), "en-GB") << tag.dump();
  EXPECT_EQ(std::system(("qpdf --check '" + file_.string() + "' >/dev/null 2>&1").c_str()), 0);

  // One undo takes both texts back.
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  EXPECT_EQ(toast(), "Undid Change tag properties");
  const auto undone = tags();
  ASSERT_FALSE(undone.empty());
  // The properties must be absent again, not left behind as empty strings.
  EXPECT_EQ(undone[0].title, std::nullopt);
  EXPECT_EQ(undone[0].language, std::nullopt);
  ASSERT_TRUE(shown(row(listed[0])));
}

TEST_F(TagsWindow, DeepCyclicTreeIsListedOnceWithAWarningAndSearchKeepsBoundedAncestors) {
  ASSERT_TRUE(open("deep.pdf", hostile(300)));
  ASSERT_TRUE(w_.app->execute("a11y.tags"));
  // Each tag once, though the deepest lists the top one again.
  ASSERT_TRUE(shown("300 tags"));
  ASSERT_TRUE(w_.frames_until([&] {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label.starts_with("This structure tree is 300 levels deep")) return true;
    return false;
  }, 600));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "tags_deep.png"));

  // A match 299 levels down keeps itself and 256 ancestors above it.
  ASSERT_TRUE(type_into("Find a tag", "BOTTOM"));
  ASSERT_TRUE(shown("257 tags"));
  // No tag's type or title contains an "x", so the list is empty whether this replaces the earlier
  // search text or is added to it.
  ASSERT_TRUE(type_into("Find a tag", "x"));
  ASSERT_TRUE(shown("0 tags"));
}

}  // namespace QUARN_TEST_FILE
