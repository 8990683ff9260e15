// The Inspector's field list, attachments and option menus drawn headless
// over a small form with embedded files, and the page properties dialog
// driven through the application's frames; the results are read back from
// the document's bytes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "app_harness.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_desktop/dialogs/page_props.hpp"
#include "quarn_desktop/dialogs/page_props_dialog.hpp"
#include "quarn_desktop/open/attachments.hpp"
#include "quarn_desktop/panels/right/parts.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_platform/process.hpp"
#include "quarn_render/inspect/resources.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace qd = quarn_desktop;
namespace right = quarn_desktop::panels::right;
namespace pp = quarn_desktop::dialogs::page_props;
namespace edit = quarn_engine::edit;
namespace model = quarn_render::inspect::model;
namespace tk = weft_ui::tk;
using quarn_forms::tab_order::TabOrder;
using weft_ui::testing::Harness;

const std::string kReport = "hello, embedded world\n";

// Three text fields: "first" on page 1, "lower" and "upper" on page 2 with
// the lower one first in the page's annotation list; /Fields lists them in
// reverse. An embedded file named "report.PDF", a file attachment "a.pdf.txt"
// on page 2 and one layer.
std::vector<std::uint8_t> form_pdf() {
  quarn_testkit::PdfBuilder b;
  // The report is stored compressed, so a save that copied the raw stream would not match kReport.
  const auto ef = b.add_flate_stream("/Type /EmbeddedFile /Params << /Size " + std::to_string(kReport.size()) + " >>",
                                     kReport);
  // The name tree further down points at this file specification, which makes the report an
  // attachment of the document rather than of a page.
  const auto fs1 = b.add("<< /Type /Filespec /F (report.PDF) /UF (report.PDF) /EF << /F " + std::to_string(ef) +
                         " 0 R >> >>");
  const auto ef2 = b.add_stream("/Type /EmbeddedFile", "page note");
  const auto fs2 = b.add("<< /Type /Filespec /F (a.pdf.txt) /EF << /F " + std::to_string(ef2) + " 0 R >> >>");
  // The numbers are reserved before the objects exist, because the pages' /Annots arrays are
  // written first and already refer to them. Each b.set below fills one in.
  const auto first = b.reserve(), lower = b.reserve(), upper = b.reserve(), clip = b.reserve();
  auto ref = [](std::uint32_t n) { return std::to_string(n) + " 0 R"; };
  b.add_page("", 612, 792, "/Annots [" + ref(first) + "]");
  b.add_page("", 612, 792, "/Annots [" + ref(lower) + " " + ref(upper) + " " + ref(clip) + "]");
  // Field and widget share one dictionary, so the same object can stand in /Fields and in a page's
  // /Annots.
  auto text_field = [&](std::uint32_t n, std::string name, std::string rect, std::string extra = {}) {
    b.set(n, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + name + ") /Rect [" + rect + "] /F 4 " + extra + " >>");
  };
  text_field(first, "first", "72 700 272 720", "/V (exactly eighteen chr)");
  text_field(lower, "lower", "72 100 272 120", "/TU (The lower one)");
  text_field(upper, "upper", "72 700 272 720");
  // This attachment is reachable only through its annotation on page 2; the name tree doesn't list
  // it.
  b.set(clip, "<< /Type /Annot /Subtype /FileAttachment /FS " + ref(fs2) + " /Rect [300 300 320 320] >>");
  const auto ocg = b.add("<< /Type /OCG /Name (Notes) >>");
  b.add_catalog_entry("/AcroForm << /Fields [" + ref(upper) + " " + ref(lower) + " " + ref(first) + "] >>");
  b.add_catalog_entry("/Names << /EmbeddedFiles << /Names [(report.PDF) " + ref(fs1) + "] >> >>");
  b.add_catalog_entry("/OCProperties << /OCGs [" + ref(ocg) + "] /D << /Order [" + ref(ocg) + "] >> >>");
  return b.build();
}

std::vector<std::uint8_t> plain_pdf() { return open_support::pdf_bytes(2); }

// Returns the first match in the order of the access tree, or null. The pointer leads into the
// context's node list, so take what you need from it before drawing another frame.
const tk::AccessNode* node(const tk::Context& ctx, tk::Role role, std::string_view label) {
  for (const auto& n : ctx.access().nodes())
    if (n.role == role && n.label == label) return &n;
  return nullptr;
}
// Keeps the order of the access tree, which the tests compare with the order of the rows on
// screen.
std::vector<std::string> labels(const tk::Context& ctx, tk::Role role) {
  std::vector<std::string> out;
  for (const auto& n : ctx.access().nodes())
    if (n.role == role) out.push_back(n.label);
  return out;
}
// Each comparison adds 0 or 1. Use this rather than node() where the number of equal buttons
// matters.
std::size_t count(const tk::Context& ctx, tk::Role role, std::string_view label) {
  std::size_t n = 0;
  for (const auto& a : ctx.access().nodes()) n += a.role == role && a.label == label;
  return n;
}

// One document in an application, and a view body drawn headless with the
// frame's loan built over it.
struct Inspect : testing::Test {
  std::unique_ptr<qd::QuarnApp> app = qd::QuarnApp::create();
  qd::DocId doc;
  Harness h;
  // The slots a body fills with what the user asked for. They stay filled over later frames, so a
  // test clears them with out = {} before it checks that something was not requested.
  qd::panels::InspectorRequests out;
  std::optional<qd::editing::bookmarks::Renaming> renaming;
  bool editable = true;
  // Set while form fields are being prepared; the field list then shows its tab order arrows.
  bool forms = false;
  bool clipboard = false;

  // ASSERT_TRUE works only in a function that returns void, so the new id is handed over through
  // the member doc. A second call makes the newer document the one that is drawn.
  void open(const std::vector<std::uint8_t>& bytes) {
    auto id = qd::open::open_bytes_with_focus(app->docs, "form.pdf", std::nullopt, bytes, true);
    ASSERT_TRUE(id) << id.error();
    doc = *id;
  }
  // Needs a successful open() first, since the session's result is dereferenced unchecked.
  const quarn_engine::document::Document& document() const { return *app->docs.session.get(doc); }

  void draw(void (*body)(tk::Ui&, qd::panels::InspectorContext&)) {
    h.frame([&](tk::Ui& ui) {
      const qd::theme::Tokens tokens = qd::theme::Tokens::light();
      // The context borrows the document, the view and the slots for one frame and is built anew
      // on each draw, so an edit made in between shows up. It is filled by position with four
      // bools in a row: swapping two of them would still compile and change the meaning.
      qd::panels::InspectorContext ctx{qd::state::RightPanel::Fields,
                                       document().info(),
                                       document(),
                                       app->view_state.views[0],
                                       tokens,
                                       clipboard,
                                       editable,
                                       false,
                                       forms,
                                       renaming,
                                       out};
      body(ui, ctx);
    });
  }
  // Press and release on a node, drawing the body each frame.
  void click(void (*body)(tk::Ui&, qd::panels::InspectorContext&), const tk::AccessNode* n) {
    ASSERT_NE(n, nullptr);
    // The centre is copied before the next draw, which renews the access nodes that n points into.
    const tk::Vec2 at = n->bounds.center();
    h.press(at);
    draw(body);
    h.release(at);
    draw(body);
  }
};

// ---- Attachments ----

TEST(InspectAttachmentText, PdfNamesSizesAndDetailLines) {
  // Only the last extension counts, in either letter case. A bare ".pdf" passes, while "pdf"
  // without a dot and "a.pdf.txt" don't.
  const std::pair<std::string_view, bool> names[] = {
      {"report.PDF", true}, {"a.pdf", true}, {".pdf", true}, {"a.pdf.txt", false}, {"pdf", false}, {"", false}};
  for (const auto& [name, pdf] : names) EXPECT_EQ(right::opens_as_pdf(name), pdf) << name;

  // The unit changes at exactly 1048576 bytes. One byte less is 1023.999 KB, which rounds to
  // "1024.0 KB" and not to "1.0 MB".
  const std::pair<std::uint64_t, std::string> sizes[] = {
      {1024, "1.0 KB"}, {2048, "2.0 KB"}, {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}};
  for (const auto& [n, text] : sizes) EXPECT_EQ(right::size_text(n), text) << n;
  // Below 1024 the text is the one byte_count gives, and an unknown size gives an empty text.
  EXPECT_EQ(right::size_text(1023), qd::panels::byte_count(1023));
  EXPECT_EQ(right::size_text(std::nullopt), "");

  // The page is named by its label and not by its number: index 2 reads "iii". Index 9 lies beyond
  // the four pages and reads "?".
  std::vector<model::PageInfo> pages(4);
  pages[2].label = "iii";
  model::Attachment a;
  a.name = "x";
  a.source.value = model::AttachmentSource::Annotation{2, 0};
  EXPECT_EQ(right::attachment_detail(a, pages), "  \xC2\xB7  on page iii") << "no size: the separator leads";
  a.size = 2048;
  a.description = "minutes";
  EXPECT_EQ(right::attachment_detail(a, pages), "2.0 KB  \xC2\xB7  on page iii  \xC2\xB7  minutes");
  a.source.value = model::AttachmentSource::Annotation{9, 0};
  a.description.reset();
  EXPECT_EQ(right::attachment_detail(a, pages), "2.0 KB  \xC2\xB7  on page ?");
  // An attachment from the name tree belongs to no page, so the page part goes away and only the
  // size is left.
  a.source.value = model::AttachmentSource::Named{"x"};
  EXPECT_EQ(right::attachment_detail(a, pages), "2.0 KB");
}

TEST_F(Inspect, AttachmentsOfferTheirActionsAndFillTheSlots) {
  open(form_pdf());
  const auto& list = document().info().attachments;
  ASSERT_EQ(list.size(), 2u);
  // The position of report.PDF in the list is looked up rather than assumed, because the open
  // request below is compared with that index.
  std::size_t named = 0;
  while (named < list.size() && list[named].name != "report.PDF") ++named;
  ASSERT_LT(named, list.size());

  draw(right::attachments);
  draw(right::attachments);
  EXPECT_NE(node(h.ctx, tk::Role::Button, "Attach a file…"), nullptr);
  EXPECT_EQ(count(h.ctx, tk::Role::Button, "Save attachment…"), 2u);
  EXPECT_EQ(count(h.ctx, tk::Role::Button, "Open in a new tab"), 1u) << "only report.PDF opens as a PDF";
  EXPECT_EQ(count(h.ctx, tk::Role::Button, "Delete attachment"), 1u) << "a page attachment is never deleted here";

  click(right::attachments, node(h.ctx, tk::Role::Button, "Delete attachment"));
  ASSERT_TRUE(out.edit);
  ASSERT_TRUE(std::holds_alternative<edit::DeleteAttachment>(out.edit->value));
  // A deletion names the attachment by its key in the name tree, whereas opening it passes an
  // index into the document's list.
  EXPECT_EQ(std::get<edit::DeleteAttachment>(out.edit->value).key, "report.PDF");
  click(right::attachments, node(h.ctx, tk::Role::Button, "Open in a new tab"));
  ASSERT_TRUE(out.attachment);
  EXPECT_EQ(out.attachment->index, named);
  EXPECT_EQ(out.attachment->kind, qd::panels::AttachmentKind::Open);
  click(right::attachments, node(h.ctx, tk::Role::Button, "Attach a file…"));
  EXPECT_EQ(out.command, "edit.attach");

  // Read only: save and open stay, attaching and deleting go.
  editable = false;
  // Clears the requests left by the clicks above before the read-only list is drawn.
  out = {};
  draw(right::attachments);
  EXPECT_EQ(node(h.ctx, tk::Role::Button, "Attach a file…"), nullptr);
  EXPECT_EQ(count(h.ctx, tk::Role::Button, "Delete attachment"), 0u);
  EXPECT_EQ(count(h.ctx, tk::Role::Button, "Save attachment…"), 2u);
  EXPECT_EQ(count(h.ctx, tk::Role::Button, "Open in a new tab"), 1u);
}

TEST_F(Inspect, EmptyListsShowTheirMessage) {
  open(plain_pdf());
  draw(right::attachments);
  EXPECT_NE(node(h.ctx, tk::Role::Label, "This document has no attachments."), nullptr);
  draw(right::fields);
  EXPECT_NE(node(h.ctx, tk::Role::Label, "This document has no form fields."), nullptr);
  // Preparing the form must not bring up controls for a list that has no rows.
  forms = true;
  draw(right::fields);
  EXPECT_NE(node(h.ctx, tk::Role::Label, "This document has no form fields."), nullptr);
  EXPECT_TRUE(labels(h.ctx, tk::Role::Button).empty()) << "no rows, no arrows, even while preparing";
}

// A file picker that answers with a fixed path.
struct FixedPath : qd::platform::pickers::NativeDialogs {
  std::filesystem::path path;
  qd::platform::pickers::Shown show(const qd::platform::pickers::Ask&) override {
    return qd::platform::pickers::Paths{path};
  }
};

std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // The stream iterators copy the bytes unchanged, white space included, and the empty braces are
  // the end iterator. A file that can't be opened gives an empty vector, so a comparison fails
  // instead of the read.
  return {std::istreambuf_iterator<char>(in), {}};
}

bool installed(const std::string& tool) {
  // The shell's own lookup decides: "command -v" ends with 0 only if the tool is found. Tests use
  // it to leave out a cross-check where the tool is absent.
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Saves attachment `index` of `bytes` through the application's save
// dialog; the file written.
std::vector<std::uint8_t> saved_through_app(const std::vector<std::uint8_t>& bytes, std::size_t index,
                                            const app_test::TempDir& dir) {
  auto app = app_test::started(dir);
  auto picker = std::make_shared<FixedPath>();
  picker->path = dir.path() / "saved.bin";
  // The picker must be in place before the action below, which asks it for the target path.
  app->pickers.dialogs = picker;
  app_test::Frames frames;
  auto id = qd::open::open_bytes_with_focus(app->docs, "doc.pdf", std::nullopt, bytes, true);
  // A function that returns a value can't use ASSERT_TRUE, so the failure is recorded here and the
  // next line returns early.
  EXPECT_TRUE(id);
  if (!id) return {};
  frames.run(*app);
  qd::open::attachment_action(app->docs, *id, index, false);
  // The file is written in the course of later frames, so frames are run until it exists and only
  // then is it read.
  EXPECT_TRUE(app_test::frames_until(frames, *app, [&] { return std::filesystem::exists(picker->path); }));
  return read_all(picker->path);
}

// What pdfdetach saves of the document's first embedded file.
std::optional<std::vector<std::uint8_t>> pdfdetach_first(const std::filesystem::path& pdf,
                                                         const app_test::TempDir& dir) {
  const auto target = dir.path() / "detached.bin";
  // pdfdetach counts embedded files from 1, so this is its first one. Any exit status other than 0
  // becomes nullopt, which the callers report as a failure.
  const std::string cmd = "pdfdetach -save 1 -o '" + target.string() + "' '" + pdf.string() + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  return read_all(target);
}

TEST(InspectAttachmentSave, WritesExactlyTheEmbeddedBytes) {
  app_test::TempDir dir;
  const auto bytes = form_pdf();
  // This application serves only to find the index of report.PDF. saved_through_app opens the same
  // bytes in an application of its own, where the list has the same order.
  auto app = qd::QuarnApp::create();
  auto id = qd::open::open_bytes_with_focus(app->docs, "doc.pdf", std::nullopt, bytes, true);
  ASSERT_TRUE(id);
  const auto& atts = app->docs.session.get(*id)->info().attachments;
  std::size_t named = 0;
  while (named < atts.size() && atts[named].name != "report.PDF") ++named;
  ASSERT_LT(named, atts.size());

  const auto saved = saved_through_app(bytes, named, dir);
  EXPECT_EQ(std::string(saved.begin(), saved.end()), kReport) << "the decoded file, not its stream";
  // The comparison with kReport holds without the tool; pdfdetach adds a second opinion where it
  // is installed.
  if (installed("pdfdetach")) {
    auto detached = pdfdetach_first(dir.write("form.pdf", bytes), dir);
    ASSERT_TRUE(detached);
    EXPECT_EQ(saved, *detached);
  }
}

// A saved attachment says where it went; one that can't be written says
// why, and nothing is left behind.
TEST(InspectAttachmentSave, SavingTellsWhereOrWhyNot) {
  app_test::TempDir dir;
  const auto bytes = form_pdf();
  for (const bool writable : {true, false}) {
    auto app = app_test::started(dir);
    auto picker = std::make_shared<FixedPath>();
    // The folder "missing" is never created, so writing into it fails. The check on the parent
    // path below then shows that the save didn't create it either.
    picker->path = writable ? dir.path() / "told.bin" : dir.path() / "missing" / "told.bin";
    app->pickers.dialogs = picker;
    app_test::Frames frames;
    auto id = qd::open::open_bytes_with_focus(app->docs, "doc.pdf", std::nullopt, bytes, true);
    ASSERT_TRUE(id);
    frames.run(*app);
    // Clears whatever opening the document may have reported, so the first text seen afterwards
    // belongs to the save.
    app->docs.notices.toast.reset();
    qd::open::attachment_action(app->docs, *id, 0, false);
    // Gives an empty string when there is no toast, so the wait below can simply test for text.
    auto toast = [&] { return app->docs.notices.toast ? app->docs.notices.toast->text : std::string(); };
    ASSERT_TRUE(app_test::frames_until(frames, *app, [&] { return !toast().empty(); })) << writable;
    if (writable) {
      EXPECT_EQ(toast(), "Saved " + picker->path.string());
      EXPECT_TRUE(std::filesystem::exists(picker->path));
    } else {
      EXPECT_TRUE(toast().starts_with("Couldn't save: ")) << toast();
      EXPECT_FALSE(std::filesystem::exists(picker->path.parent_path()));
    }
    // Both rounds use the same temporary directory, so the first application is shut down before
    // the next one starts in it.
    app->shutdown();
  }
}

// A chosen file is embedded as one undoable step and the right panel shows
// Attachments; a file that can't be read says so and changes nothing.
TEST(InspectAttachFile, EmbedsAsOneStepOrSaysWhyNot) {
  app_test::TempDir dir;
  const auto present = dir.write("notes.txt", std::vector<std::uint8_t>{'h', 'i'});
  for (const bool readable : {true, false}) {
    auto app = app_test::started(dir);
    auto picker = std::make_shared<FixedPath>();
    // The second round names a file that was never written, which makes the read fail after the
    // picker has answered normally.
    picker->path = readable ? present : dir.path() / "gone.txt";
    app->pickers.dialogs = picker;
    app_test::Frames frames;
    auto id = qd::open::open_bytes_with_focus(app->docs, "doc.pdf", std::nullopt, plain_pdf(), true);
    ASSERT_TRUE(id);
    frames.run(*app);
    // The panel starts closed and without a choice, so finding Attachments open later proves that
    // attaching the file opened it.
    app->tools.right_panel_closed = true;
    app->tools.right_panel.reset();
    app->docs.notices.toast.reset();
    app->attach_file_dialog();
    auto toast = [&] { return app->docs.notices.toast ? app->docs.notices.toast->text : std::string(); };
    auto doc = [&] { return app->docs.session.get(*id); };
    // Waits for either outcome. A failure then ends the wait through its toast instead of using up
    // the frames, and the checks below tell which one came.
    ASSERT_TRUE(app_test::frames_until(frames, *app, [&] {
      return !toast().empty() || !doc()->info().attachments.empty();
    })) << readable;
    if (readable) {
      ASSERT_EQ(doc()->info().attachments.size(), 1u);
      EXPECT_EQ(doc()->info().attachments[0].name, "notes.txt");
      EXPECT_TRUE(doc()->undo_label()) << "one undoable step";
      EXPECT_EQ(app->tools.right_panel, qd::state::RightPanel::Attachments);
      EXPECT_FALSE(app->tools.right_panel_closed);
    } else {
      // The message holds the file name alone, without its directory.
      EXPECT_TRUE(toast().starts_with("Couldn't read gone.txt: ")) << toast();
      EXPECT_TRUE(doc()->info().attachments.empty());
      EXPECT_FALSE(doc()->undo_label());
      EXPECT_TRUE(app->tools.right_panel_closed);
    }
    app->shutdown();
  }
}

TEST(InspectAttachmentSave, MatchesPdfdetachOnTheCorpusFile) {
  std::optional<std::filesystem::path> file;
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.starts_with("025-")) file = f.path;
  // Without the corpus file or the tool there is nothing to compare with, so the test is skipped
  // rather than passed.
  if (!file || !installed("pdfdetach")) GTEST_SKIP() << "corpus file 025 or pdfdetach is missing";
  app_test::TempDir dir;
  const auto bytes = read_all(*file);
  auto detached = pdfdetach_first(*file, dir);
  ASSERT_TRUE(detached);
  // Index 0 of the document's list has to be the same file that pdfdetach numbers 1.
  EXPECT_EQ(saved_through_app(bytes, 0, dir), *detached);
}

// ---- Form fields ----

TEST(InspectFieldText, ValuesAndHoverTexts) {
  // Up to 18 characters stay as they are. From 19 on, the first 17 and an ellipsis are shown, so
  // the result is again 18 long.
  EXPECT_EQ(right::short_value("exactly eighteen c"), "exactly eighteen c");
  EXPECT_EQ(right::short_value("exactly nineteen ch"), "exactly nineteen \xE2\x80\xA6");
  EXPECT_EQ(right::short_value("ééééééééééééééééééé"), "ééééééééééééééééé\xE2\x80\xA6") << "characters, not bytes";
  // A password's value shows masked, a bullet a character as on the page,
  // and is shortened as any other; other values show as they are.
  auto bullets = [](int n) {
    std::string out;
    while (n-- > 0) out += "\u2022";
    return out;
  };
  EXPECT_EQ(right::shown_value("hunter2secret", true), bullets(13));
  // The value has 19 characters, so it shows 17 bullets and the ellipsis. The é counts as one
  // bullet although it takes two bytes.
  EXPECT_EQ(right::shown_value("hunter2 secret é19c", true), bullets(17) + "\xE2\x80\xA6");
  EXPECT_EQ(right::shown_value("hunter2secret", false), "hunter2secret");
  model::Field f;
  f.kind = model::FieldKind::CheckBox;
  // The kind always leads. A tooltip follows after a dash, and scripts add a line of their own.
  EXPECT_EQ(right::field_hover(f), "CheckBox field");
  f.tooltip = "Agree";
  f.has_actions = true;
  EXPECT_EQ(right::field_hover(f), "CheckBox field \xE2\x80\x94 Agree\nHas JavaScript actions (run in M6)");
  std::vector<model::PageInfo> pages(2);
  pages[1].label = "ii";
  EXPECT_EQ(right::group_heading(1, pages), "Page ii");
  // Index 2 is past the two pages and is treated like a field that has no page at all.
  EXPECT_EQ(right::group_heading(2, pages), "Unplaced");
  EXPECT_EQ(right::group_heading(std::nullopt, pages), "Unplaced");
}

TEST(InspectFieldOrder, ByPageThenTabRankThenSummaryOrder) {
  // Makes an entry of the document summary, which knows a field's name and page but not its tab
  // rank.
  auto record = [](std::string name, std::optional<std::size_t> page) {
    model::Field f;
    f.name = std::move(name);
    f.page = page;
    return f;
  };
  // Makes the matching form field, with one widget for each pair of page and tab rank.
  // field_groups joins the two lists by name.
  auto form_field = [](std::string name, std::vector<std::pair<std::optional<std::size_t>, std::uint64_t>> ws) {
    quarn_forms::Field f;
    f.name = std::move(name);
    for (auto [page, rank] : ws) {
      quarn_forms::Widget w;
      w.page = page;
      w.tab_index = rank;
      f.widgets.push_back(w);
    }
    return f;
  };
  // The form has two fields named "b", with ranks 5 and 0. Since the first counts, "a" with rank 1
  // comes before "b"; taking the second would turn them round. "stray" and "far" have no form
  // field, so they have no rank.
  const std::vector<model::Field> records{record("b", 0),        record("stray", 0), record("a", 0),
                                          record("loose", std::nullopt), record("far", 7), record("two", 1)};
  const std::vector<quarn_forms::Field> form{form_field("a", {{0, 1}}), form_field("b", {{0, 5}}),
                                             form_field("loose", {{std::nullopt, quarn_forms::kNoTabIndex}}),
                                             form_field("two", {{0, 0}, {1, 9}}), form_field("b", {{0, 0}})};
  const auto groups = right::field_groups(records, form);
  std::vector<quarn_forms::Field> with_password = form;
  // Turns the first form field, "a", into a password field. Both the kind and the flag are set on
  // a copy, so the plain groups stay available for comparison.
  with_password[0].kind = quarn_forms::FieldKind::Text;
  with_password[0].flags = quarn_forms::kFlagPassword;
  // Flattens the groups into names by following each row's index into records. The group without a
  // page comes first, then the pages in rising order.
  std::vector<std::pair<std::optional<std::size_t>, std::vector<std::string>>> got;
  for (const auto& g : groups) {
    got.push_back({g.page, {}});
    for (const auto& r : g.rows) got.back().second.push_back(records[r.record].name);
  }
  using Want = decltype(got);
  EXPECT_EQ(got, (Want{{std::nullopt, {"loose"}}, {0, {"a", "b", "stray"}}, {1, {"two"}}, {7, {"far"}}}))
      << "the first field of a name counts; an unknown field comes last on its page";
  // The row's widget is the first on the record's page.
  EXPECT_EQ(groups[2].rows[0].widget, 1u);
  EXPECT_EQ(groups[0].rows[0].widget, 0u);
  // "stray" has no form field, so its row has no widget to point at.
  EXPECT_FALSE(groups[1].rows[2].widget);
  // Only the row of a password field hides its value.
  EXPECT_TRUE(right::field_groups(records, with_password)[1].rows[0].password);
  EXPECT_FALSE(groups[1].rows[0].password);
  EXPECT_FALSE(right::field_groups(records, with_password)[1].rows[1].password);
}

TEST_F(Inspect, FieldsListByTabOrderAndMoveThroughTheEdit) {
  open(form_pdf());
  draw(right::fields);
  draw(right::fields);
  EXPECT_EQ(labels(h.ctx, tk::Role::Button), (std::vector<std::string>{"first", "lower", "upper"}))
      << "page 2 in annotation order, whatever /Fields says";
  EXPECT_EQ(node(h.ctx, tk::Role::Button, "Earlier in tab order"), nullptr) << "arrows only while preparing";

  // A row click brings the field into view.
  click(right::fields, node(h.ctx, tk::Role::Button, "upper"));
  ASSERT_TRUE(out.jump);
  ASSERT_TRUE(std::holds_alternative<qd::panels::jump::Rect>(*out.jump));
  const auto& shown = std::get<qd::panels::jump::Rect>(*out.jump);
  // "first" has the same rectangle on page 1, so only the page index tells that the right field
  // was brought into view.
  EXPECT_EQ(shown.page, 1u);
  EXPECT_EQ(shown.rect, (std::array<double, 4>{72, 700, 272, 720}));
  // A click on a row must only move the view; it never asks for an edit.
  EXPECT_FALSE(out.edit);

  forms = true;
  out = {};
  draw(right::fields);
  draw(right::fields);
  // The arrows of all rows carry the same label, so the label alone doesn't say which row one
  // belongs to. The right arrow is the one whose centre lies within the row's bounds.
  auto arrow_of = [&](const char* row, const char* hover) -> const tk::AccessNode* {
    const tk::AccessNode* at = node(h.ctx, tk::Role::Button, row);
    if (!at) return nullptr;
    for (const auto& n : h.ctx.access().nodes())
      if (n.label == hover && at->bounds.contains(n.bounds.center())) return &n;
    return nullptr;
  };
  // The first field of its page moved earlier, or the last moved later,
  // changes nothing: no error, no undo step, the document stays clean.
  for (auto [row, hover] : {std::pair{"first", "Earlier in tab order"}, std::pair{"upper", "Later in tab order"}}) {
    SCOPED_TRACE(row);
    out = {};
    click(right::fields, arrow_of(row, hover));
    ASSERT_TRUE(out.edit);
    // The request is made and accepted even at the end of the list; that nothing happened shows
    // only in the undo count and the modified flag.
    EXPECT_TRUE(app->apply_edit(std::move(*out.edit)));
    EXPECT_EQ(document().undo_steps(), 0u);
    EXPECT_FALSE(document().is_modified());
    EXPECT_FALSE(app->docs.notices.toast) << app->docs.notices.toast->text;
    draw(right::fields);
  }

  out = {};
  click(right::fields, arrow_of("upper", "Earlier in tab order"));
  ASSERT_TRUE(out.edit);
  ASSERT_TRUE(std::holds_alternative<edit::MoveInTabOrder>(out.edit->value));
  // This refers into out.edit, so it has to be read before the edit is moved into the session
  // below.
  const auto& move = std::get<edit::MoveInTabOrder>(out.edit->value);
  EXPECT_EQ(move.widget, "upper");
  EXPECT_EQ(move.direction, edit::TabDirection::Earlier);
  EXPECT_EQ(out.edit->label().text, "Set tab order");
  EXPECT_FALSE(out.jump) << "a click on an arrow is not a click on the row";

  // Carried out, the list follows the new order.
  ASSERT_TRUE(app->docs.session.apply(doc, std::move(*out.edit)));
  draw(right::fields);
  const auto rows = labels(h.ctx, tk::Role::Button);
  std::vector<std::string> names;
  // While preparing, the arrows are buttons too, so only the labels that are field names are kept.
  for (const auto& l : rows)
    if (l == "first" || l == "lower" || l == "upper") names.push_back(l);
  EXPECT_EQ(names, (std::vector<std::string>{"first", "upper", "lower"}));
}

// ---- Option menus ----

TEST_F(Inspect, BookmarkAndLayerMenusFillTheirSlots) {
  open(form_pdf());
  const tk::Id menu = tk::Id::from("options-menu");
  // A menu body is drawn only while its popup is open, and choosing an entry closes it. So the
  // popup is opened again before each use.
  auto in_menu = [&](void (*body)(tk::Ui&, qd::panels::InspectorContext&)) {
    h.ctx.open_popup(menu);
    draw(body);
  };
  in_menu(right::bookmark_options);
  // An editable document without bookmarks offers the three creation
  // entries only, the structure one even without a structure tree.
  ASSERT_TRUE(document().info().outline.empty());
  EXPECT_EQ(labels(h.ctx, tk::Role::MenuItem),
            (std::vector<std::string>{"New bookmarks from structure", "New bookmarks from text styles…",
                                      "Paste bookmarks"}));
  EXPECT_FALSE(node(h.ctx, tk::Role::MenuItem, "Paste bookmarks")->enabled) << "the clipboard is empty";
  // A click on the disabled entry must leave the slot empty; being drawn grey would not be enough.
  click(right::bookmark_options, node(h.ctx, tk::Role::MenuItem, "Paste bookmarks"));
  EXPECT_FALSE(out.bookmark);

  clipboard = true;
  {
    // The second document has an empty structure tree and replaces the first as the one drawn.
    quarn_testkit::PdfBuilder b;
    b.add_page("");
    const auto tree = b.add("<< /Type /StructTreeRoot /K [] >>");
    b.add_catalog_entry("/StructTreeRoot " + std::to_string(tree) + " 0 R");
    open(b.build());
  }
  using Want = std::pair<std::string_view, std::function<bool()>>;
  namespace act = qd::editing::bookmarks::action;
  // Each check reads the shared slots through a reference when it is called, after the click, not
  // when the table is built.
  const Want cases[] = {
      {"New bookmarks from structure", [&] { return out.bookmark && std::holds_alternative<act::FromStructure>(*out.bookmark); }},
      {"New bookmarks from text styles…", [&] { return out.bookmark && std::holds_alternative<act::FromTextStyles>(*out.bookmark); }},
      {"Paste bookmarks", [&] { return out.bookmark && std::holds_alternative<act::Paste>(*out.bookmark); }},
  };
  for (const auto& [label, filled] : cases) {
    out = {};
    in_menu(right::bookmark_options);
    click(right::bookmark_options, node(h.ctx, tk::Role::MenuItem, label));
    EXPECT_TRUE(filled()) << label;
    EXPECT_FALSE(h.ctx.is_popup_open(menu)) << label << " closes the menu";
  }

  // The document open by now has no layers, and the reset entry still fills its slot and closes
  // the menu.
  out = {};
  in_menu(right::layer_options);
  click(right::layer_options, node(h.ctx, tk::Role::MenuItem, "Reset to Initial Visibility"));
  EXPECT_TRUE(out.reset_layers);
  EXPECT_FALSE(h.ctx.is_popup_open(menu));
}

// ---- Page properties ----

TEST(InspectPageProps, InitialChoiceAndWhatOkLeaves) {
  using C = pp::TabChoice;
  // Four pages: the first two share row order, the third has no entry and the last follows the
  // structure.
  const std::vector<std::optional<TabOrder>> rules{TabOrder::Rows, TabOrder::Rows, std::nullopt, TabOrder::Structure};
  // Unspecified means that the chosen pages all lack an entry, None that they share no common
  // choice. Pages 1 and 2 differ and so start with None, as does an empty selection.
  const std::pair<std::vector<std::size_t>, C> initial[] = {
      {{0, 1}, C::Rows}, {{2}, C::Unspecified}, {{1, 2}, C::None}, {{3}, C::Structure}, {{}, C::None}};
  for (const auto& [pages, want] : initial) EXPECT_EQ(pp::initial_choice(rules, pages), want);

  pp::PagePropsState s = pp::open_state(rules, {0, 1}, {});
  // OK returns an edit only if the current choice differs from the one the dialog opened with.
  EXPECT_FALSE(pp::on_ok(s)) << "the pages' own choice";
  s.current = C::Columns;
  auto ok = pp::on_ok(s);
  ASSERT_TRUE(ok);
  const auto& set = std::get<edit::SetTabOrder>(ok->edit.value);
  EXPECT_EQ(set.pages, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(set.order, TabOrder::Columns);
  s.current = C::Unspecified;
  EXPECT_EQ(std::get<edit::SetTabOrder>(pp::on_ok(s)->edit.value).order, std::nullopt) << "removes /Tabs";

  // Pages that differ: any choice is a change, none is nothing.
  s = pp::open_state(rules, {1, 2}, {});
  // With nothing chosen for pages that differ, there is no order to write, so OK makes no edit.
  EXPECT_FALSE(pp::on_ok(s));
  s.current = C::Rows;
  EXPECT_TRUE(pp::on_ok(s));
}

// The /Tabs entry of each page as qpdf reads the bytes ("" for none).
std::vector<std::string> tabs_of(std::span<const std::uint8_t> bytes) {
  app_test::TempDir dir;
  const auto file = dir.write("doc.pdf", bytes);
  quarn_platform::process::ToolRun run;
  run.argv = {"qpdf", "--json", file.string()};
  run.capture = true;
  // Room for 4194304 units of output, as the JSON describes each object of the file and is far
  // longer than the page list alone.
  run.max_output = 1 << 22;
  auto out = quarn_platform::process::system_runner()->run(run);
  // The function returns a value, so a failed run is recorded here and answered with an empty
  // list, which no expected list matches.
  EXPECT_TRUE(out && out->status == 0);
  if (!out || out->status != 0) return {};
  const auto json = nlohmann::json::parse(std::string(out->out.begin(), out->out.end()));
  std::vector<std::string> tabs;
  for (const auto& page : json["pages"]) {
    // The page list gives a reference such as "3 0 R", and the object table in the second element
    // of "qpdf" has it under "obj:3 0 R". The page's dictionary is that entry's value.
    const auto& dict = json["qpdf"][1]["obj:" + page["object"].get<std::string>()]["value"];
    tabs.push_back(dict.contains("/Tabs") ? dict["/Tabs"].get<std::string>() : "");
  }
  return tabs;
}

// Runs a whole application with the form open. Members are destroyed in reverse order, so the
// application goes before the temporary directory it was started in.
struct PageProps : testing::Test {
  app_test::TempDir dir;
  std::unique_ptr<qd::QuarnApp> app = app_test::started(dir);
  app_test::Frames frames;
  qd::DocId doc;

  void SetUp() override {
    auto id = qd::open::open_bytes_with_focus(app->docs, "form.pdf", std::nullopt, form_pdf(), true);
    ASSERT_TRUE(id);
    doc = *id;
    frames.run(*app);
    frames.run(*app);
  }
  const quarn_engine::document::Document& document() const { return *app->docs.session.get(doc); }
  void click(tk::Role role, std::string_view label) {
    const tk::AccessNode* n = node(frames.ctx, role, label);
    ASSERT_NE(n, nullptr) << label;
    // A disabled button would swallow the click, and the test would then fail further on without
    // saying why.
    ASSERT_TRUE(n->enabled) << label;
    const tk::Vec2 at = n->bounds.center();
    frames.pending.push_back(tk::event::PointerMoved{at});
    // Press and release go into separate frames, so the dialog sees the button held down before it
    // sees it let go.
    frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
    frames.run(*app);
    frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
    frames.run(*app);
  }
  void open_dialog() {
    // The dialog works on the current page. Index 1 is the second page, which has two text fields
    // and no /Tabs entry.
    app->view_state.views[0].current_page = 1;
    ASSERT_TRUE(app->execute("page.properties"));
    frames.run(*app);
    frames.run(*app);
    ASSERT_TRUE(app->dialog_state.dialog);
  }
  std::string toast() const { return app->docs.notices.toast ? app->docs.notices.toast->text : std::string(); }
};

TEST_F(PageProps, RowOrderIsWrittenAsOneStepAndAnUnchangedOkAddsNone) {
  open_dialog();
  ASSERT_EQ(app->parts().page_props().state->pages, (std::vector<std::size_t>{1}));
  EXPECT_EQ(app->parts().page_props().state->initial, pp::TabChoice::Unspecified) << "a page without /Tabs";
  // The change count is the yardstick for the whole test: an unchanged OK and a Cancel must leave
  // it alone, and the row order adds exactly one.
  const std::uint64_t before = document().changes();

  // OK on the pages' own choice: closed, nothing changed.
  click(tk::Role::Button, "OK");
  EXPECT_FALSE(app->dialog_state.dialog);
  EXPECT_EQ(document().changes(), before);

  open_dialog();
  click(tk::Role::RadioButton, "Use Row Order");
  EXPECT_EQ(app->parts().page_props().state->current, pp::TabChoice::Rows);
  click(tk::Role::Button, "OK");
  EXPECT_FALSE(app->dialog_state.dialog);
  EXPECT_EQ(document().changes(), before + 1) << "one undo step";
  if (installed("qpdf")) {
    // qpdf reads the written bytes independently of the engine. Only the second page gains /R, the
    // PDF name for row order, and the first stays without an entry.
    EXPECT_EQ(tabs_of(*document().current_bytes()), (std::vector<std::string>{"", "/R"}));
  }
  auto rules = document().tab_orders();
  ASSERT_TRUE(rules);
  EXPECT_EQ((*rules)[1], TabOrder::Rows);

  // Cancel leaves the document alone whatever was chosen.
  open_dialog();
  click(tk::Role::RadioButton, "Use Column Order");
  click(tk::Role::Button, "Cancel");
  EXPECT_FALSE(app->dialog_state.dialog);
  EXPECT_EQ(document().changes(), before + 1);

  EXPECT_TRUE(app->execute("edit.undo"));
  // One undo takes the page back to having no entry, so the cancelled dialog left no step of its
  // own on top.
  EXPECT_EQ((*document().tab_orders())[1], std::nullopt);
}

TEST_F(PageProps, AChangeMeanwhileDropsTheEditWithANotice) {
  open_dialog();
  click(tk::Role::RadioButton, "Use Document Structure");
  // Changes the document behind the open dialog. The count is taken only after this, so any
  // difference later would come from the OK.
  app_test::touch_document(*app, doc);
  const std::uint64_t before = document().changes();
  click(tk::Role::Button, "OK");
  EXPECT_FALSE(app->dialog_state.dialog);
  EXPECT_EQ(document().changes(), before);
  // The chosen structure order was not written either: the page still has no entry.
  EXPECT_EQ((*document().tab_orders())[1], std::nullopt);
  EXPECT_EQ(toast(),
            "The document changed while the dialog was open, so nothing was changed. Open Page properties again to "
            "set the tab order.");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
