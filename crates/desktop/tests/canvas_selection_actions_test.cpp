// The view's text selection read against the view (Select All, the copied
// text, the markup quadrilaterals, Ctrl+A), and copying a page's picture as
// a file: the name it gets, the copy folder holding only the latest copy,
// and the file list put on the clipboard.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "../src/app/image_keys.hpp"
#include "app_harness.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/canvas/image_pick.hpp"
#include "quarn_desktop/canvas/keys.hpp"
#include "quarn_desktop/canvas/selection_bar.hpp"
#include "quarn_desktop/canvas/selection_view.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/state/comment_tool.hpp"
#include "quarn_desktop/tools/over_pages/over_pages.hpp"
#include "quarn_desktop/tools/images/images.hpp"
#include "quarn_desktop/tools/text_copy/text_copy.hpp"
#include "quarn_platform/os_clipboard.hpp"
#include "quarn_render/raster/pool.hpp"
#include "quarn_testkit/env.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace qd = quarn_desktop;
namespace sel = quarn_desktop::canvas::selection;
namespace pick = quarn_desktop::canvas::image_pick;
namespace tk = weft_ui::tk;
namespace fs = std::filesystem;
using quarn_render::inspect::model::PageInfo;
using quarn_render::text::PageText;

// Lays out two columns at x 72 and 300 and two rows at y 700 and 680. That gives the tests a
// selection that spans rows and one that spans columns.
std::vector<std::uint8_t> text_pdf() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_page(
      "BT /F1 12 Tf 72 700 Td (Alpha Beta) Tj ET\n"
      "BT /F1 12 Tf 300 700 Td (Gamma) Tj ET\n"
      "BT /F1 12 Tf 72 680 Td (Delta) Tj ET\n"
      "BT /F1 12 Tf 300 680 Td (Omega) Tj ET\n");
  return b.build();
}

// Returns the first page's text, or null when the page could not be read. The result is fetched
// right after queueing, without waiting, which relies on the pool working inline and not on other
// threads.
std::shared_ptr<const PageText> extract(const std::vector<std::uint8_t>& bytes) {
  auto pool = quarn_render::raster::pool::RenderPool::new_inline(
      std::make_shared<const quarn_cos::Contents>(bytes), quarn_render::raster::RenderConfig{});
  quarn_render::raster::RenderRequest request;
  request.kind = quarn_render::raster::RequestKind::Text;
  pool.set_queue({request});
  auto page = pool.try_recv();
  // A page can come back with an error or without text, so all three conditions are checked before
  // the text is handed out; SetUp then stops the test on null.
  if (!page || page->error || !page->text) return nullptr;
  return page->text;
}

// US Letter in points: 8.5 by 11 inches at 72 points an inch gives 612 by 792.
PageInfo letter() {
  PageInfo p;
  p.bbox = {0, 0, 612, 792};
  p.size = {612, 792};
  return p;
}

struct ViewText : testing::Test {
  std::shared_ptr<const PageText> text = extract(text_pdf());
  qd::canvas::DocView view = [] {
    // Three pages are described, but none has its text in the cache yet. Each test adds the text
    // to the page it needs, which also lets it check pages whose text was not read.
    std::vector<PageInfo> pages(3, letter());
    return qd::canvas::DocView::create(qd::DocId{1}, pages, {});
  }();

  void SetUp() override {
    ASSERT_TRUE(text);
    ASSERT_FALSE(text->glyphs.empty());
  }
  // Gives the first and last glyph of the word, both included. The search result ends one past the
  // match, hence the minus one: a five-glyph word found at 0 to 5 becomes 0 and 4. A miss fails
  // the test and returns {0, 0}, so the caller carries on with usable indexes.
  std::pair<std::size_t, std::size_t> word(std::string_view w) const {
    auto hits = text->find_opts(w, true, false);
    EXPECT_FALSE(hits.empty()) << w;
    return hits.empty() ? std::pair<std::size_t, std::size_t>{0, 0} : std::pair{hits[0].first, hits[0].second - 1};
  }
};

TEST_F(ViewText, CopiedTextIsThePageTextsOwnReading) {
  view.cache.page_text[1] = text;
  const auto [a, _] = word("Alpha");
  const auto [o0, o1] = word("Omega");
  // A range reads as text_of, whichever end came first.
  view.selection.text_selection = sel::Selection::characters(1, o1, a);
  EXPECT_EQ(sel::selected_text(view), text->text_of(a, o1 + 1));
  // A column reads as column_text of the glyphs whose centres it holds.
  const auto& g = text->glyphs;
  // The corners lie one unit outside the first and last glyph, so the centres of both fall well
  // inside the column.
  const sel::TextPoint from{g[a].rect[0] - 1, g[a].rect[1] - 1};
  const sel::TextPoint to{g[o1].rect[2] + 1, g[o1].rect[3] + 1};
  view.selection.text_selection = sel::Selection::column(1, from, to);
  const auto inside = text->glyphs_in({from.x, from.y, to.x, to.y});
  EXPECT_EQ(sel::selected_text(view), text->column_text(inside));
  // Glyphs from the left and right columns share a row here, and the column reading puts a tab
  // between them.
  EXPECT_NE(sel::selected_text(view)->find('\t'), std::string::npos);

  // The quads are the rectangles on the selection's page in user space;
  // past the page descriptions there are none.
  view.selection.text_selection = sel::Selection::characters(1, o0, o1);
  const auto quads = sel::selection_quads(view, std::vector<PageInfo>(3, letter()));
  ASSERT_TRUE(quads);
  // The pair starts with the page the selection is on, which is page 1 because the text was cached
  // there.
  EXPECT_EQ(quads->first, 1u);
  ASSERT_EQ(quads->second.size(), 1u);
  // "Omega" was placed at x 300, and the first coordinate of its quad has to agree within one
  // point.
  EXPECT_NEAR(quads->second[0][0], 300, 1.0);
  // A single description covers page 0 alone, while the selection is on page 1.
  EXPECT_FALSE(sel::selection_quads(view, std::vector<PageInfo>(1, letter())));

  // Dropped from the cache, the page's text yields nothing until it is back.
  view.cache.page_text.erase(1);
  EXPECT_FALSE(sel::selected_text(view));
}

TEST_F(ViewText, SelectAllFollowsTheLayout) {
  view.cache.page_text[0] = text;
  view.current_page = 0;
  // Continuous with several pages: the whole document, only the pages
  // whose text was read.
  view.continuous = true;
  EXPECT_TRUE(sel::select_all(view));
  EXPECT_TRUE(view.selection.all_pages_selected);
  EXPECT_TRUE(view.selection.text_selection.is_none());
  // Three pages are selected but only page 0 has its text, so the copy is exactly that page's
  // reading. Here the end is one past the last glyph.
  EXPECT_EQ(sel::selected_text(view), text->text_of(0, text->glyphs.size()));

  // Page by page: the current page as a range.
  view.continuous = false;
  EXPECT_TRUE(sel::select_all(view));
  EXPECT_FALSE(view.selection.all_pages_selected);
  // A character range includes its last glyph, hence size minus one, unlike the call to text_of
  // above.
  EXPECT_EQ(view.selection.text_selection, sel::Selection::characters(0, 0, text->glyphs.size() - 1));

  // A current page without its text selects nothing and keeps the range.
  view.current_page = 2;
  // Page 2 has no text in the cache. The failed call must not disturb the earlier range, which the
  // next line shows by finding it still on page 0.
  EXPECT_FALSE(sel::select_all(view));
  EXPECT_EQ(view.selection.text_selection.page, 0u);

  // Organise mode selects the pages instead.
  view.organize = true;
  EXPECT_TRUE(sel::select_all(view));
  EXPECT_EQ(view.selected_pages, (std::set<std::size_t>{0, 1, 2}));
}

TEST_F(ViewText, CtrlASelectsUnlessATextFieldHasTheKeyboard) {
  view.cache.page_text[0] = text;
  view.continuous = false;
  weft_ui::testing::Harness h;
  // Runs one frame with the shortcuts in it. The optional callback goes first, so a text field can
  // claim the keyboard before the shortcuts look at it.
  auto frame = [&](const std::function<void(tk::Ui&)>& before = {}) {
    h.frame([&](tk::Ui& ui) {
      if (before) before(ui);
      qd::canvas::navigation::shortcuts(view, h.ctx, qd::canvas::scroll_speed::ScrollSpeed::Normal);
    });
  };
  h.key(tk::Key::A, tk::Modifiers::CTRL());
  frame();
  EXPECT_FALSE(view.selection.text_selection.is_none());

  // A text field holding the keyboard keeps Ctrl+A for itself.
  sel::clear(view.selection);
  const tk::Id field = tk::Id::from("a text field");
  auto typing = [&](tk::Ui& ui) {
    ui.ctx().request_focus(field);
    ui.ctx().note_text_input(field);
  };
  // This frame has no key in it and lets the field take the focus, so that the following Ctrl+A
  // arrives when the keyboard is already taken.
  frame(typing);
  h.key(tk::Key::A, tk::Modifiers::CTRL());
  // The field announces itself again in the frame that carries the key, just as a field drawn
  // every frame would.
  frame(typing);
  EXPECT_TRUE(view.selection.text_selection.is_none());
}

TEST_F(ViewText, TheBarSaysWhyItsMarkupButtonsAreDimmed) {
  const auto [a, b] = word("Alpha");
  sel::SelectionState state;
  state.text_selection = sel::Selection::characters(0, a, b);
  // The facts hold a bare pointer to the text, which the fixture keeps alive for the whole test.
  sel::BarFacts facts;
  facts.text = text.get();
  facts.page = qd::canvas::xform::PageXform::of(tk::Rect::from_min_size({0, 0}, {612, 792}), letter(), 0);
  facts.viewport = tk::Rect::from_min_size({0, 0}, {800, 600});
  struct Case {
    bool object_layer, hidden;
    std::string reason;
  };
  // Two separate causes dim the buttons, and each has its own sentence. In the second case the
  // object layer is there, so only the hidden comments can be the reason.
  const Case cases[] = {
      {false, false, "This document couldn't be read."},
      {true, true, "Comments are hidden."},
  };
  for (const Case& c : cases) {
    facts.object_layer = c.object_layer;
    facts.comments_hidden = c.hidden;
    weft_ui::testing::Harness h;
    h.frame([&](tk::Ui& ui) { sel::selection_actions(ui.ctx(), state, facts); });
    const tk::AccessNode* highlight = nullptr;
    const tk::AccessNode* copy = nullptr;
    // The buttons are found by label in the accessibility nodes, so the test sees the same enabled
    // state and description that a screen reader would be given.
    for (const auto& n : h.ctx.access().nodes()) {
      if (n.label == "Highlight") highlight = &n;
      if (n.label == "Copy") copy = &n;
    }
    ASSERT_TRUE(highlight && copy);
    EXPECT_FALSE(highlight->enabled);
    EXPECT_EQ(highlight->description, c.reason);
    // Copying changes nothing in the document, so neither cause may disable it.
    EXPECT_TRUE(copy->enabled);
  }
}

// The bar over the page area takes the document's own state: while the
// session hides the document's comments, only "Copy" acts.
TEST_F(ViewText, TheBarOverThePagesFollowsHiddenComments) {
  auto app = qd::QuarnApp::create();
  auto id = qd::open::open_bytes_with_focus(app->docs, "text.pdf", std::nullopt, text_pdf(), true);
  ASSERT_TRUE(id) << id.error();
  auto& shown = app->view_state.views.at(0);
  const auto [a, b] = word("Alpha");
  struct Case {
    bool hidden, marks;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    app->docs.session.set_hide_comments(shown.doc, c.hidden);
    const auto* doc = app->docs.session.get(shown.doc);
    // The object layer has to be present, otherwise the buttons would be dimmed for that reason
    // and the hidden flag would prove nothing.
    ASSERT_TRUE(doc && doc->has_object_layer());
    shown.cache.page_text[0] = text;
    // No page view is drawn in this test, so the page's place on screen is filled in by hand: 612
    // by 792 for a page of that size, which is a scale of one.
    shown.pages_on_screen = {qd::canvas::PageOnScreen{0, tk::Rect::from_min_size({0, 0}, {612, 792}), {612, 792}, 0}};
    shown.selection.popup.reset();
    shown.selection.text_selection = sel::Selection::characters(0, a, b);
    weft_ui::testing::Harness h;
    h.frame([&](tk::Ui& ui) {
      qd::tools::over_pages::selection_bar(shown, *doc, qd::state::tool::Select{}, ui,
                                           tk::Rect::from_min_size({0, 0}, {800, 600}), true, nullptr);
    });
    std::map<std::string, bool> enabled;
    for (const auto& n : h.ctx.access().nodes()) enabled[n.label] = n.enabled;
    for (const char* label : {"Add comment", "Highlight", "Underline", "Strikethrough", "Replace text"}) {
      // Indexing a map adds a missing label as false, which would pass for a disabled button in
      // the hidden case. The presence check rules that out first.
      ASSERT_TRUE(enabled.contains(label)) << label;
      EXPECT_EQ(enabled[label], c.marks) << label << " hidden=" << c.hidden;
    }
    // No such check is needed here, since a missing "Copy" would read as false and fail.
    EXPECT_TRUE(enabled["Copy"]) << "hidden=" << c.hidden;
  }
}

// The bar's markup takes the markup tool's style from the preferences; a
// settings record holds one for every comment tool from the start (the
// highlight's yellow 1, 0.94, 0), and only without any preferences does the
// mark fall back to 1, 0.82, 0.
TEST_F(ViewText, TheBarsMarkupTakesTheToolsSavedStyle) {
  auto app = qd::QuarnApp::create();
  auto id = qd::open::open_bytes_with_focus(app->docs, "text.pdf", std::nullopt, text_pdf(), true);
  ASSERT_TRUE(id) << id.error();
  auto& shown = app->view_state.views.at(0);
  const auto* doc = app->docs.session.get(shown.doc);
  ASSERT_TRUE(doc && doc->has_object_layer());
  const auto [a, b] = word("Alpha");
  qd::prefs::Preferences fresh = qd::prefs::Preferences::defaults(qd::prefs::Unit::Points);
  // A copy of the defaults with a single style changed, so the underline case can only get its
  // blue from the saved preferences.
  qd::prefs::Preferences blue_underline = fresh;
  blue_underline.comment_styles[static_cast<std::size_t>(qd::state::comments::CommentTool::Underline)].color = {
      0.0f, 0.0f, 1.0f};
  // A null prefs pointer stands for having no preferences at all.
  struct Case {
    const qd::prefs::Preferences* prefs;
    const char* button;
    std::uint8_t kind;
    quarn_annot::types::Colour colour;
  };
  // The highlight appears twice to separate the two yellows: 0.94 green comes from the default
  // record and 0.82 from the fallback used without preferences.
  const Case cases[] = {
      {&fresh, "Highlight", 0, {1.0, 0.94, 0.0}},
      {&fresh, "Strikethrough", 2, {0.89, 0.13, 0.13}},
      {&blue_underline, "Underline", 1, {0.0, 0.0, 1.0}},
      {nullptr, "Highlight", 0, {1.0, 0.82, 0.0}},
  };
  for (const Case& c : cases) {
    shown.cache.page_text[0] = text;
    shown.pages_on_screen = {qd::canvas::PageOnScreen{0, tk::Rect::from_min_size({0, 0}, {612, 792}), {612, 792}, 0}};
    shown.selection.popup.reset();
    shown.selection.text_selection = sel::Selection::characters(0, a, b);
    (void)shown.requests.take_edit();
    // A new harness for every case keeps the pointer state of the previous click out of the next
    // one.
    weft_ui::testing::Harness h;
    auto draw = [&](tk::Ui& ui) {
      qd::tools::over_pages::selection_bar(shown, *doc, qd::state::tool::Select{}, ui,
                                           tk::Rect::from_min_size({0, 0}, {800, 600}), true, c.prefs);
    };
    // The first frame only lays out the bar, as the button's position is not known before it has
    // been drawn.
    h.frame(draw);
    const tk::AccessNode* button = nullptr;
    for (const auto& n : h.ctx.access().nodes())
      if (n.label == c.button) button = &n;
    ASSERT_TRUE(button) << c.button;
    const tk::Vec2 at = button->bounds.center();
    // Press and release are queued together at the button's centre, and the frame after them turns
    // the pair into a click.
    h.press(at);
    h.release(at);
    h.frame(draw);
    // The click does not change the document itself: it leaves an edit in the view's requests,
    // from where the test takes it.
    auto edit = shown.requests.take_edit();
    ASSERT_TRUE(edit) << c.button;
    const auto* add = std::get_if<quarn_engine::edit::AddComment>(&edit->value);
    ASSERT_TRUE(add) << c.button;
    const auto* markup = std::get_if<quarn_annot::types::shapes::Markup>(&add->annotation.shape.value);
    ASSERT_TRUE(markup) << c.button;
    // Going by the cases above, 0 is a highlight, 1 an underline and 2 a strikethrough.
    EXPECT_EQ(markup->kind, c.kind) << c.button;
    EXPECT_EQ(add->annotation.style.color, c.colour) << c.button << (c.prefs ? "" : " without preferences");
    // The selection is let go once its mark has been queued.
    EXPECT_TRUE(shown.selection.text_selection.is_none()) << c.button;
  }
}

// ---- Copied picture files ----

TEST(ImageCopyNames, RecognisesOnlyTheNamesItWrites) {
  // A match needs a base name that is not empty, then " p" and digits, " img" and digits, and a
  // lower-case png or jpg ending. This decides which files may be deleted later, so near misses
  // such as "Report p3a img2.png" have to be rejected.
  const std::pair<const char*, bool> names[] = {
      {"Report 2024 p3 img2.png", true}, {"a p1 img1.jpg", true},   {"x p10 img200.png", true},
      {"Report p3 img2.PNG", false},     {"Report p3 img2.jpeg", false}, {"notes.png", false},
      {" p3 img2.png", false},           {"Report p img2.png", false},   {"Report p3 img.png", false},
      {"Report p3a img2.png", false},    {"Report p3 img2x.png", false}, {"Report p3 img2.pngx", false},
  };
  for (const auto& [name, ok] : names) EXPECT_EQ(pick::is_copied_image_name(name), ok) << name;

  // The extension is removed, characters unfit for a file name become underscores, and dots and
  // spaces are trimmed from both ends. "....pdf" has nothing left after trimming and falls back to
  // a fixed name; 200 letters are cut to 80; accented letters stay as they are.
  const std::pair<std::string, std::string> bases[] = {
      {"Report 2024.pdf", "Report 2024"},
      {"a:b?c.pdf", "a_b_c"},
      {"....pdf", "QUARN"},
      {"  .draft. .pdf", "draft"},
      {"no extension", "no extension"},
      {std::string(200, 'x') + ".pdf", std::string(80, 'x')},
      {"\xc3\xa9t\xc3\xa9|\x01.pdf", "\xc3\xa9t\xc3\xa9__"},
  };
  for (const auto& [name, base] : bases) EXPECT_EQ(pick::copied_base_name(name), base) << name;
  // Page and image are counted from zero in the call and from one in the name, so 2 and 1 give p3
  // and img2.
  EXPECT_EQ(pick::copied_file_name("Report 2024", 2, 1, "png"), "Report 2024 p3 img2.png");
}

// Records the clipboard tool runs instead of starting them.
struct Recorder : quarn_platform::process::Runner {
  std::vector<quarn_platform::process::ToolRun> runs;
  // The exit status each run reports. A test sets it to 1 to play a clipboard tool that started
  // but failed.
  int status = 0;
  // Reports failure through the status and not through the error side of the result, so the caller
  // has to look at the exit status to notice it.
  std::expected<quarn_platform::process::ToolOutput, std::string> run(
      const quarn_platform::process::ToolRun& r) override {
    runs.push_back(r);
    return quarn_platform::process::ToolOutput{status, {}, false};
  }
};

struct ImageCopy : testing::Test {
  app_test::TempDir dir;
  quarn_testkit::Env env;
  // Shared with the app's image clipboard, so the test can read the runs and change the status
  // while the app is using it.
  std::shared_ptr<Recorder> clipboard = std::make_shared<Recorder>();
  std::unique_ptr<qd::QuarnApp> app = qd::QuarnApp::create();
  fs::path folder;

  void SetUp() override {
    // The local folder has a space and a non-ASCII letter, as user folders do.
    const fs::path local = dir.path() / "Local Data \xc3\xa9";
    // Points the local data folder into the temporary directory, so the copies stay out of the
    // user's own folders.
    env.set("LOCALAPPDATA", local.string());
    folder = local / "QUARN" / "Clipboard";
    // Names the X11 backend outright, so the tool and its arguments do not depend on the desktop
    // the tests run on.
    app->parts().images().image_clipboard = {clipboard, quarn_platform::os_clipboard::Backend::X11};
    quarn_testkit::PdfBuilder b;
    // Two by two pixels with three bytes each make the 12 bytes of data that follow.
    const std::uint32_t image = b.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
        std::string(12, '\x80'));
    b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
    // Draws the same image object twice, each 50 by 50, at 10,10 and at 100,100. The page thus has
    // two images, index 0 and index 1, although the file stores one.
    b.add_page("q 50 0 0 50 10 10 cm /Im1 Do Q\nq 50 0 0 50 100 100 cm /Im1 Do Q\n");
    auto id = qd::open::open_bytes_with_focus(app->docs, "Report 2024.pdf", std::nullopt, b.build(), true);
    ASSERT_TRUE(id) << id.error();
  }
  std::string toast() const { return app->docs.notices.toast ? app->docs.notices.toast->text : std::string(); }
  // Directory order is not specified, so the names are sorted before comparison. The folder must
  // exist, or the iterator throws.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ImageCopy, WritesThePictureAndPutsItsFileOnTheClipboard) {
  // An earlier copy of pixels gives way to the file.
  app->parts().images().last_image = qd::tools::images::LastImage{1, 1, {0, 0, 0, 255}};
  // Page 0 and image 1, which appear as "p1 img2" in the file name.
  app->parts().images().copy_page_image_file(0, 1);
  EXPECT_FALSE(app->parts().images().last_image);
  EXPECT_EQ(toast(), "The image has been copied as a PNG file");
  EXPECT_EQ(files(), (std::vector<std::string>{"Report 2024 p1 img2.png"}));
  std::ifstream in(folder / "Report 2024 p1 img2.png", std::ios::binary);
  std::string got(8, '\0');
  in.read(got.data(), 8);
  // The eight bytes every PNG file starts with, which shows that a real picture was written and
  // not raw pixels.
  EXPECT_EQ(got, "\x89PNG\r\n\x1a\n");

  ASSERT_EQ(clipboard->runs.size(), 1u);
  const auto& run = clipboard->runs[0];
  EXPECT_EQ(run.argv, (std::vector<std::string>{"xclip", "-selection", "clipboard", "-t", "text/uri-list", "-i"}));
  // The list holds a file URI, so spaces become %20 and the accented letter its two UTF-8 bytes,
  // %C3%A9; the line ends with CR LF. The temporary path is made canonical first, as it may run
  // through a symbolic link.
  const std::string expected = "file://" + fs::weakly_canonical(dir.path()).string() +
                               "/Local%20Data%20%C3%A9/QUARN/Clipboard/Report%202024%20p1%20img2.png\r\n";
  EXPECT_EQ(std::string(run.input->begin(), run.input->end()), expected);
  ASSERT_TRUE(app->parts().images().image_clip);
  EXPECT_EQ(app->parts().images().image_clip->name, "Report 2024 p1 img2.png");
  // The app also keeps the copied picture in memory, and its size has to equal that of the file on
  // disk.
  EXPECT_EQ(app->parts().images().image_clip->bytes.size(), fs::file_size(folder / "Report 2024 p1 img2.png"));
}

// A picture copied while the document's text is still being gathered ends
// that copy first, so the text never replaces it, whatever becomes of the
// picture's own copy.
TEST_F(ImageCopy, PictureCopiesEndTheDocumentsTextCopy) {
  namespace cw = qd::tools::text_copy::copy_worker;
  for (const bool as_file : {false, true}) {
    // The failing tool is tried as well as the working one, because the text copy must end even
    // when the picture does not reach the clipboard.
    for (const int status : {1, 0}) {
      SCOPED_TRACE(testing::Message() << (as_file ? "as a file" : "as a picture") << ", tool status " << status);
      // Holds the text extraction back until the test lets go, so the text copy is surely
      // unfinished when the picture is copied.
      auto release = std::make_shared<std::promise<void>>();
      // The future is shared because the callback may be copied, and every copy must be able to
      // wait on it.
      cw::ExtractPage extract = [gate = release->get_future().share()](
                                    std::size_t) -> std::expected<cw::ReadPage, std::string> {
        gate.wait();
        return cw::ReadPage("late text");
      };
      auto& copier = app->parts().text_copy().copier();
      copier.start({cw::PageText{cw::PageText::Unread{}}}, std::move(extract), nullptr, qd::DocId{1});
      clipboard->status = status;
      if (as_file)
        app->parts().images().copy_page_image_file(0, 0);
      else
        app->parts().images().copy_page_image(0, 0);
      // Checked while the extraction is still held back, so the copy cannot have finished by
      // itself: it was ended by the picture.
      EXPECT_FALSE(copier.running());
      copier.cancel();
      // Lets an extraction that is still waiting return. It has to come after the check above, or
      // the late text could complete normally and hide the result.
      release->set_value();
    }
  }
}

TEST_F(ImageCopy, OnlyTheLatestCopyStays) {
  fs::create_directories(folder);
  // The name lacks the page and image parts, so the file counts as the user's own and is kept.
  std::ofstream(folder / "notes.png") << "mine";
  fs::create_directories(folder / "old p1 img1.png");  // a folder is never deleted
  app->parts().images().copy_page_image_file(0, 0);
  // The second copy removes the file of the first, leaving img2 as the only copied picture.
  app->parts().images().copy_page_image_file(0, 1);
  EXPECT_EQ(files(), (std::vector<std::string>{"Report 2024 p1 img2.png", "notes.png", "old p1 img1.png"}));
}

TEST_F(ImageCopy, FailuresLeaveTheFolderAndTheImageClipboardAlone) {
  app->parts().images().copy_page_image_file(0, 0);
  ASSERT_TRUE(app->parts().images().image_clip);
  // Remembered by name, so that the later checks can tell an untouched clip from one replaced by a
  // failed copy.
  const std::string kept = app->parts().images().image_clip->name;

  // An image the page does not have: the engine's sentence.
  app->parts().images().copy_page_image_file(0, 5);
  EXPECT_EQ(toast(), "Couldn't copy the image: page 1 has no image 6");
  // The clipboard tool refusing.
  clipboard->status = 1;
  app->parts().images().copy_page_image_file(0, 1);
  EXPECT_EQ(toast(), "Couldn't copy the image: xclip couldn't put the data on the clipboard (exit status 1)");
  // The picture was read without trouble, but the clip still changes only after the clipboard tool
  // has succeeded.
  EXPECT_EQ(app->parts().images().image_clip->name, kept);
  clipboard->status = 0;

  // No local folder at all.
  env.set("LOCALAPPDATA", std::nullopt);
  // All three variables have to go, as each can lead to a local folder. The earlier copy worked in
  // this same app, so the folder is looked up anew for each copy.
  env.set("XDG_DATA_HOME", std::nullopt);
  env.set("HOME", std::nullopt);
  app->parts().images().copy_page_image_file(0, 1);
  EXPECT_EQ(toast(), "Couldn't copy the image: there is no folder for the copied file");
  EXPECT_EQ(app->parts().images().image_clip->name, kept);
}

// Ctrl+C on a picked image copies it as a file only while the image stands
// where it was picked; otherwise the pick ends with a word of why. Escape
// ends the pick; selected text keeps the copy for itself.
TEST_F(ImageCopy, APickedImageIsCopiedOnlyWhereItWasPicked) {
  auto& view = app->view_state.views.at(0);
  const auto* doc = app->docs.session.get(view.doc);
  ASSERT_TRUE(doc);
  const auto second = pick::image_rect(0, 1, *doc);
  ASSERT_TRUE(second);
  // Follows from the matrix in SetUp: a unit square scaled by 50 and moved to 100,100 reaches
  // 150,150.
  EXPECT_EQ(*second, (std::array<double, 4>{100, 100, 150, 150}));
  weft_ui::testing::Harness h;
  // Puts a single event into the frame and runs the image pick keys alone, without the rest of the
  // app's input handling.
  auto keys = [&](tk::Event event) {
    h.pending.push_back(std::move(event));
    h.frame([&](tk::Ui& ui) { qd::tools::image_pick_keys(*app, ui.ctx(), true); });
  };
  struct Case {
    const char* what;
    std::size_t image;
    std::array<double, 4> rect;
    std::string toast;
    bool picked_after;
  };
  // The second case is off by one unit at the top edge, and the third names an image index the
  // page does not have. Both end with the same message and lose the pick.
  const Case cases[] = {
      {"as picked", 1, {100, 100, 150, 150}, "The image has been copied as a PNG file", true},
      {"moved since", 1, {100, 100, 150, 151}, "The page has changed; select the image again", false},
      {"gone since", 7, {100, 100, 150, 150}, "The page has changed; select the image again", false},
  };
  for (const auto& c : cases) {
    app->docs.notices.toast.reset();
    // The change count is the current one in each case, so the outcome rests on the index and the
    // rectangle.
    view.picked_image = pick::PickedImage{0, c.image, c.rect, doc->changes()};
    keys(tk::event::Copy{});
    EXPECT_EQ(toast(), c.toast) << c.what;
    EXPECT_EQ(view.picked_image.has_value(), c.picked_after) << c.what;
  }
  // Only the first case wrote a file; the two that failed added nothing.
  EXPECT_EQ(files(), (std::vector<std::string>{"Report 2024 p1 img2.png"}));

  view.picked_image = pick::PickedImage{0, 1, *second, doc->changes()};
  keys(tk::event::Key{tk::Key::Escape, true, false, {}});
  EXPECT_FALSE(view.picked_image) << "Escape ends the pick";

  app->docs.notices.toast.reset();
  // The rectangle is wrong on purpose. Had the pick handled this copy, it would have shown the
  // "page has changed" message and been dropped.
  view.picked_image = pick::PickedImage{0, 1, {0, 0, 1, 1}, doc->changes()};
  view.selection.all_pages_selected = true;
  keys(tk::event::Copy{});
  EXPECT_EQ(toast(), "") << "selected text has the copy";
  EXPECT_TRUE(view.picked_image);
}

// In Edit mode the copy key copies the image selected there; an image
// picked earlier with the Select tool does not take the same key as well.
TEST_F(ImageCopy, EditModesSelectedImageHasTheCopyBeforeAPick) {
  auto& view = app->view_state.views.at(0);
  const auto* doc = app->docs.session.get(view.doc);
  ASSERT_TRUE(doc);
  const auto second = pick::image_rect(0, 1, *doc);
  ASSERT_TRUE(second);
  view.picked_image = pick::PickedImage{0, 1, *second, doc->changes()};
  app->tools.quick_tool = qd::state::tool::EditText{};
  // Selects image 0 while the pick holds image 1, so the file name tells which of them was copied.
  view.requests.image_selection = qd::canvas::ImageSelection{0, 0, false};
  app_test::Frames frames;
  frames.pending.push_back(tk::event::Copy{});
  // Runs a whole app frame instead of the pick keys alone, because the question is which of two
  // handlers gets the same event.
  frames.run(*app);
  EXPECT_FALSE(fs::exists(folder / "Report 2024 p1 img2.png")) << "the picked image was copied as well";
  EXPECT_NE(toast(), "The image has been copied as a PNG file");
}

// The rectangle an image is picked by: its box cut to its own crop, else
// its visible part, else its box.
TEST(ImagePickRect, CropThenVisibleThenBox) {
  using quarn_edit::images::ClipPath;
  using quarn_edit::images::PageImage;
  namespace path = quarn_edit::images::path;
  // Builds a rectangular clip from its four corners and marks it as the editor's own crop, which
  // sets it apart from other clips on the image.
  auto crop = [](double x0, double y0, double x1, double y1) {
    ClipPath c;
    c.editor_crop = true;
    c.path = std::make_shared<const quarn_edit::images::Path>(quarn_edit::images::Path{
        path::MoveTo{{x0, y0}}, path::LineTo{{x1, y0}}, path::LineTo{{x1, y1}}, path::LineTo{{x0, y1}}});
    return c;
  };
  struct Case {
    const char* what;
    std::optional<quarn_edit::images::Rect> visible;
    std::vector<ClipPath> clips;
    std::array<double, 4> rect;
  };
  // In "own crop" the box 10,20 to 110,220 is cut by the crop 30,40 to 500,80, giving 30,40 to
  // 110,80; the visible part is not used. A crop that misses the box leaves nothing to pick, so
  // the visible part is taken instead.
  const Case cases[] = {
      {"box alone", std::nullopt, {}, {10, 20, 110, 220}},
      {"visible part", quarn_edit::images::Rect{10, 20, 60, 120}, {}, {10, 20, 60, 120}},
      {"own crop", quarn_edit::images::Rect{10, 20, 60, 120}, {crop(30, 40, 500, 80)}, {30, 40, 110, 80}},
      {"crop beside the box", quarn_edit::images::Rect{10, 20, 60, 120}, {crop(300, 300, 400, 400)}, {10, 20, 60, 120}},
  };
  for (const auto& c : cases) {
    PageImage image;
    image.bbox = quarn_edit::images::Rect{10, 20, 110, 220};
    image.visible = c.visible;
    image.clips = c.clips;
    EXPECT_EQ(pick::picked_rect(image), c.rect) << c.what;
  }
}

TEST(ImageCopyFolder, AFileInPlaceOfTheFolderIsRefused) {
  app_test::TempDir dir;
  // A plain file takes the very name the folder should have, so the folder cannot be created.
  std::ofstream(dir.path() / "Clipboard") << "x";
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  auto written = pick::write_copy(dir.path() / "Clipboard", "a p1 img1.png", bytes);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), (dir.path() / "Clipboard").string() + " is not a folder");
  // "a.png" lacks the page and image parts. Writing it would leave a file that the later clean-up
  // does not recognise as a copy, so it is refused.
  auto bad = pick::write_copy(dir.path() / "new", "a.png", bytes);
  EXPECT_EQ(bad.error(), "the file name is not valid");
  // A relative path is not accepted as a base, and with no other candidate there is no folder.
  // When both are given, as on the next line, the first one is used.
  EXPECT_FALSE(pick::copy_folder(std::nullopt, fs::path("relative")));
  EXPECT_EQ(pick::copy_folder(fs::path("/p"), fs::path("/l")), fs::path("/p/Clipboard"));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
