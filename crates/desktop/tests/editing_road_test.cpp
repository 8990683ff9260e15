// The edit road of the application: queued edits applied each frame, typed
// values never displaced, commands run after the typing is committed,
// undo and redo with their toasts, and the unsaved-work test.

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "app_harness.hpp"
#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/canvas/page_command.hpp"
#include "quarn_desktop/editing/apply.hpp"
#include "quarn_desktop/editing/save_flow/save_flow.hpp"
#include "quarn_desktop/editing/typing.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/pages.hpp"
#include "quarn_desktop/tools/content_ui/content_ui.hpp"
#include "quarn_desktop/tools/edit_text_ui/line_editor.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_testkit/form.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace app_test;
namespace edit = quarn_engine::edit;
namespace editing = quarn_desktop::editing;
using quarn_desktop::DocId;
using quarn_forms::Field;

namespace {

// Hands back the session id, which several tests keep because a document stays reachable by id
// whichever tab is in front. Tabs line up in the order of the calls, so with two documents open
// the first is tab and view 0 and the second is 1.
DocId open_pages(QuarnApp& app, int pages, const char* name = "a.pdf") {
  auto id = quarn_desktop::open::open_bytes_with_focus(app.docs, name, std::nullopt,
                                                       open_support::pdf_bytes(pages), true);
  EXPECT_TRUE(id);
  return *id;
}

// No toast and a toast with empty text both read as "", so comparing with "" is how these tests
// say that nothing was shown.
std::string toast(const QuarnApp& app) { return app.docs.notices.toast ? app.docs.notices.toast->text : ""; }

const tk::Modifiers kCtrl = tk::Modifiers::CTRL();
const tk::Modifiers kCtrlShift{.ctrl = true, .shift = true, .command = true};

// One text field whose value is "old", standing in for the document's form.
void give_text_field(QuarnApp& app, DocId id, const std::string& name) {
  Field field;
  field.name = name;
  field.kind = quarn_forms::FieldKind::Text;
  // The unsaved-work test measures typed drafts against this value: a draft of "new" is unsaved
  // and a draft of "old" is not.
  field.values = {"old"};
  quarn_forms::Widget widget;
  widget.page = 0;
  field.widgets = {widget};
  // The hook swaps the document's list of fields and leaves its bytes alone. The interface then
  // finds a field to type into, while a fill of it still goes to a document without that field and
  // is refused.
  TestHook::fields(*app.docs.session.get_mut(id)) = std::make_shared<const std::vector<Field>>(std::vector<Field>{field});
}

// Builds the state of a field being typed in directly, without key events. request_focus is left
// at its default, so a test that later finds it set knows that the commit code set it.
quarn_desktop::canvas::field_editors::Focus typing(const std::string& field, const std::string& draft) {
  quarn_desktop::canvas::field_editors::Focus focus;
  focus.field_name = field;
  focus.draft = draft;
  return focus;
}

// Keeps the warnings logged while it lives.
struct Warnings {
  // Each message is copied into a string of its own, so the list does not depend on how long a log
  // record lives.
  std::vector<std::string> seen;
  Warnings() {
    // The sink captures this, so the object has to stay where it was built for as long as the sink
    // is installed.
    quarn_platform::log::set_sink([this](const quarn_platform::log::Record& r) {
      if (r.level == quarn_platform::log::Level::Warn) seen.emplace_back(r.message);
    });
  }
  // An empty sink takes the place of the lambda before the object goes, otherwise the next warning
  // would write into a destroyed vector. A sink that was set earlier is not put back.
  ~Warnings() { quarn_platform::log::set_sink({}); }
};

}  // namespace

// ---- Undo and redo ----

TEST(EditingRoad, UndoAndRedoOfAMovedPageToastItsLabelByShortcutAndCommand) {
  auto app = QuarnApp::create();
  const DocId id = open_pages(*app, 3);
  Frames frames;
  frames.run(*app);
  ASSERT_EQ(app->view_state.views.size(), 1u);

  // Drawing code queues; the next frame applies.
  app->view_state.views[0].requests.queue_edit(edit::MovePages{{0}, 2});
  // The frame takes the edit out of the queue and applies it. Checking edit_waiting right after
  // shows that it will not be applied a second time by the next frame.
  frames.run(*app);
  EXPECT_FALSE(app->view_state.views[0].requests.edit_waiting());
  EXPECT_TRUE(app->docs.session.get(id)->is_modified());
  // The selection follows the page: page 0 of three moved to position 2 ends up last, so the set
  // holds 2 and no longer the old index.
  EXPECT_EQ(app->view_state.views[0].selected_pages, (std::set<std::size_t>{2}));

  frames.key(tk::Key::Z, kCtrl);
  frames.run(*app);
  EXPECT_EQ(toast(*app), "Undid Move page");
  // Undoing the one edit returns the document to its opened state, and that counts as unmodified
  // instead of as a further change.
  EXPECT_FALSE(app->docs.session.get(id)->is_modified());

  frames.key(tk::Key::Z, kCtrlShift);
  frames.run(*app);
  EXPECT_EQ(toast(*app), "Redid Move page");

  // The command does its work inside execute, so unlike the key presses above it needs no frame
  // before the toast is read.
  EXPECT_TRUE(app->execute("edit.undo"));
  EXPECT_EQ(toast(*app), "Undid Move page");
  EXPECT_TRUE(app->execute("edit.redo"));
  EXPECT_EQ(toast(*app), "Redid Move page");
  EXPECT_TRUE(app->docs.session.get(id)->is_modified());
}

// Bytes made here that do not open say why: a caller that words the
// failure itself (a new blank, clipboard or image PDF: "Couldn't create a
// PDF: {e}") gets the reason alone, the others toast "Couldn't open the
// result"; neither opens a tab.
TEST(EditingRoad, CreatedBytesThatDoNotOpenSayWhy) {
  auto app = QuarnApp::create();
  const std::string junk = "not a PDF at all";
  // Both calls below share this one buffer, so their failures have the same cause and the two
  // wordings can be compared with each other.
  auto bytes = std::make_shared<const quarn_cos::Contents>(std::vector<std::uint8_t>(junk.begin(), junk.end()));
  const auto opened = app->open_created_bytes("Clipboard.pdf", bytes);
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().starts_with("the file is not a readable PDF: ")) << opened.error();
  // The failure travels in the returned error alone. A toast here as well would make a caller that
  // words the failure itself report it twice.
  EXPECT_TRUE(toast(*app).empty()) << toast(*app);
  EXPECT_FALSE(app->open_created("Combined.pdf", bytes, ""));
  // The expected toast is put together from the first call's error, which pins the shared reason
  // without spelling out the parser's own message.
  EXPECT_EQ(toast(*app), "Couldn't open the result: " + opened.error());
  EXPECT_TRUE(app->docs.tabs.empty());
}

// With a document open but no edits made, undo and redo return false and still say why. Without a
// tab they return false in silence, which WithoutAnActiveTabNothingIsAppliedOrShown checks.
TEST(EditingRoad, UndoWithTheEngineHistoryEmptyShowsTheEngineSentence) {
  auto app = QuarnApp::create();
  open_pages(*app, 1);
  Frames frames;
  frames.run(*app);
  EXPECT_FALSE(app->undo());
  EXPECT_EQ(toast(*app), "nothing to undo");
  EXPECT_FALSE(app->redo());
  EXPECT_EQ(toast(*app), "nothing to redo");
}

// Undo looks at a figure being clicked out before it turns to the document's history. Each step
// removes the last point, and the engine is reached only when no figure is left.
TEST(EditingRoad, UndoTakesBackAClickedFiguresPointsBeforeTheDocument) {
  namespace cs = quarn_desktop::tools::comments::state;
  auto app = QuarnApp::create();
  const DocId id = open_pages(*app, 1);
  Frames frames;
  frames.run(*app);
  ASSERT_TRUE(app->execute("comment.polygon"));
  frames.run(*app);
  // A document without edits: the figure's points are the only steps, and
  // Ctrl+Z is offered for them.
  auto& gesture = app->view_state.views[0].comments.gesture;
  // The gesture is set directly instead of being clicked. The reference stays usable over the
  // frames below because no tab is opened or closed in this test.
  gesture = cs::gesture::Draw{{{1, 1}, {50, 1}, {50, 50}, {1, 50}}, 0, quarn_desktop::state::comments::CommentTool::Polygon};
  // Starting from four points, three undos leave 3, 2 and 1, with the figure still alive after
  // each of them.
  for (std::size_t left : {3u, 2u, 1u}) {
    EXPECT_TRUE(app->command_enabled("edit.undo"));
    frames.key(tk::Key::Z, kCtrl);
    frames.run(*app);
    // An ASSERT, because the next line reads through the optional and must not run once the figure
    // is gone.
    ASSERT_TRUE(gesture) << left;
    EXPECT_EQ(std::get<cs::gesture::Draw>(*gesture).points.size(), left);
  }
  frames.key(tk::Key::Z, kCtrl);
  frames.run(*app);
  EXPECT_FALSE(gesture) << "the last point takes the figure with it";
  EXPECT_EQ(toast(*app), "") << "no document step was taken";
  EXPECT_FALSE(app->docs.session.get(id)->is_modified());
  EXPECT_FALSE(app->command_enabled("edit.undo")) << "no figure and no history: nothing is offered";

  // Two points need two undos: the first leaves one point, the second takes the figure away. The
  // third finds no figure, falls through to the document and gets its "nothing to undo".
  gesture = cs::gesture::Draw{{{1, 1}, {50, 1}}, 0, quarn_desktop::state::comments::CommentTool::PolyLine};
  EXPECT_TRUE(app->undo());
  EXPECT_TRUE(app->undo());
  EXPECT_FALSE(gesture);
  EXPECT_FALSE(app->undo());
  EXPECT_EQ(toast(*app), "nothing to undo");
}

// ---- Applying and refusing ----

TEST(EditingRoad, ARefusedQueuedEditToastsItsLabelAndDropsTheCommandsBehindIt) {
  auto app = QuarnApp::create();
  const DocId id = open_pages(*app, 1);
  Frames frames;
  frames.run(*app);
  // Page indices count from 0, so index 7 does not exist in a document of one page and the engine
  // refuses the deletion.
  app->view_state.views[0].requests.queue_edit(edit::DeletePages{{7}});
  // Stands for a command issued while the edit was still waiting. It was meant to run on the
  // edited document, so the refusal discards it.
  app->deferred.push_back({"view.next_tab", id});
  EXPECT_FALSE(app->process_pending_edits());
  EXPECT_TRUE(toast(*app).starts_with("Delete page failed: ")) << toast(*app);
  // starts_with alone would also accept a toast that ends after the colon. The length check
  // demands that a reason follows the label.
  EXPECT_GT(toast(*app).size(), std::string("Delete page failed: ").size());
  EXPECT_TRUE(app->deferred.empty());
  EXPECT_FALSE(app->view_state.views[0].requests.edit_waiting()) << "not retried";
  EXPECT_FALSE(app->docs.session.get(id)->is_modified());

  // Drawings whose comment never arrived go with a refusal of any edit; the
  // ones already in the document stay until the page shows them.
  auto& recent = app->view_state.views[0].comments.recent;
  // Two drawings are waiting to be shown and only the first is marked committed, so the refusal
  // below has one to drop and one to keep.
  recent.resize(2);
  recent[0].committed = true;
  // Goes straight to apply_edit instead of the queue, which shows that the clean-up belongs to
  // applying and not to the per-frame step.
  EXPECT_FALSE(app->apply_edit(edit::DeletePages{{7}}));
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_TRUE(recent[0].committed);
}

// The step answers for the queued edit alone: a page command that fails
// after an applied edit does not hold back the commands issued behind it.
TEST(EditingRoad, APageCommandThatFailsAfterAnAppliedEditKeepsTheCommandsBehindIt) {
  auto app = QuarnApp::create();
  const DocId id = open_pages(*app, 2);
  Frames frames;
  frames.run(*app);
  // Deletes the second of two pages, which succeeds, so the later failure can come only from the
  // page command.
  app->view_state.views[0].requests.queue_edit(edit::DeletePages{{1}});
  app->view_state.views[0].page_command = quarn_desktop::canvas::PageCommand::run_command("help.app_page");
  app->deferred.push_back({"view.next_tab", id});
  EXPECT_TRUE(app->process_pending_edits());
  EXPECT_TRUE(toast(*app).ends_with(" is not available yet")) << "the command says why it did not run: " << toast(*app);
  // process_pending_edits does not run the deferred command itself. It is still queued after the
  // call, where a refused edit would have emptied the list.
  EXPECT_EQ(app->deferred.size(), 1u);
  EXPECT_FALSE(app->view_state.views[0].page_command) << "not retried";
  EXPECT_EQ(app->docs.session.get(id)->info().pages.size(), 1u);
}

// Deleting pages from the page list leaves the page after the deleted block
// current, in every layout: a scrolling view goes there rather than keeping
// its old place.
TEST(EditingRoad, DeletedPagesLeaveThePageAfterThemShownInEveryLayout) {
  using quarn_desktop::canvas::PageLayout;
  // The rows vary layout and scrolling separately, because a scrolling view holds a scroll offset
  // that could pull it back to its old place, while a single-page view has the page itself to
  // follow.
  struct Case {
    PageLayout layout;
    bool continuous;
  } cases[] = {{PageLayout::Single, true}, {PageLayout::TwoUp, true}, {PageLayout::Single, false}};
  for (const Case& c : cases) {
    auto app = QuarnApp::create();
    open_pages(*app, 7);
    Frames frames;
    frames.run(*app);
    auto& view = app->view_state.views[0];
    view.set_display(c.layout, c.continuous);
    frames.run(*app);
    view.go_to_page(3);
    // Several frames let the scroll take effect before current_page is read. The ASSERT after them
    // makes sure the deletion really starts from page 3.
    for (int i = 0; i < 4; ++i) frames.run(*app);
    ASSERT_EQ(view.current_page, 3u);
    // The selection is set by hand and differs from the current page: pages 0 and 1 go while page
    // 3 is being shown.
    view.selected_pages = {0, 1};
    quarn_desktop::panels::pages::delete_pages(view, 7);
    for (int i = 0; i < 4; ++i) frames.run(*app);
    EXPECT_EQ(app->view_state.views[0].page_count, 5u);
    // Two pages before it are gone, so the page that had index 3 now has index 3 - 2 = 1. A view
    // that kept its old number would report 3.
    EXPECT_EQ(app->view_state.views[0].current_page, 1u)
        << "two-up " << (c.layout == PageLayout::TwoUp) << ", continuous " << c.continuous;
  }
}

// With no tab there is nothing that could be refused, so the two commit steps answer true and
// would not hold up a caller. Undo took no step and answers false, without a toast.
TEST(EditingRoad, WithoutAnActiveTabNothingIsAppliedOrShown) {
  auto app = QuarnApp::create();
  EXPECT_TRUE(app->process_pending_edits());
  EXPECT_TRUE(app->commit_form_typing());
  EXPECT_FALSE(app->undo());
  EXPECT_EQ(toast(*app), "");
}

// Checks the rule as a plain function of the edit and the page count, with no application or
// document behind it.
TEST(EditingRoad, PageSelectionFollowsThePageEdits) {
  struct Case {
    const char* name;
    edit::Edit change;
    // The count after the edit, not before it. The highest index that a clamped selection can take
    // is therefore pages_after - 1.
    std::size_t pages_after;
    // No value and an empty list are different answers: a rotation or a duplicate after each page
    // gives no new selection, while a deletion gives one that is empty.
    std::optional<std::vector<std::size_t>> selected;
  };
  // Moving 3 and 5 to the front makes them 0 and 1. Page 1 named twice counts once, and position
  // 40 in ten pages is cut back to the last index, 9. A blank page asked for at 12 lands at 10 of
  // 11. Copies of 0 and 4 put at gap 2 become 2 and 3.
  const Case cases[] = {
      {"move 3 and 5 to the front", edit::MovePages{{3, 5}, 0}, 10, std::vector<std::size_t>{0, 1}},
      {"move past the end", edit::MovePages{{1, 1}, 40}, 10, std::vector<std::size_t>{9}},
      {"blank past the end", edit::InsertBlankPage{12, 100, 100}, 11, std::vector<std::size_t>{10}},
      {"duplicate at a gap", edit::DuplicatePages{2, {0, 4}}, 12, std::vector<std::size_t>{2, 3}},
      {"duplicate after each", edit::DuplicatePages{std::nullopt, {0}}, 11, std::nullopt},
      {"delete", edit::DeletePages{{0}}, 9, std::vector<std::size_t>{}},
      {"rotate", edit::RotatePages{{0}, 90}, 10, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(editing::pages_selected_after(c.change, c.pages_after), c.selected) << c.name;
}

// The engine's sentence is the key to the one that is shown. For a move of objects, a sentence
// without an entry of its own falls back to general advice, as the third row shows.
TEST(EditingRoad, MovedObjectsExplainTheirRefusal) {
  struct Case {
    const char* engine;
    const char* shown;
  };
  for (const Case& c : {Case{"vertical text cannot be moved in a group", "Vertical text cannot be moved with this selection."},
                        Case{"text used as a clipping path cannot be moved in a group",
                             "Text used as a clipping path cannot be moved with this selection."},
                        Case{"the page no longer exists",
                             "These objects could not be moved. Select them again and try a smaller move."}}) {
    const auto error = quarn_engine::error::EditError::edit(quarn_edit::EditError(c.engine));
    // The same error is worded twice below. Only the kind of edit differs between the two calls,
    // so the kind decides whether the engine's sentence is replaced.
    EXPECT_EQ(editing::refusal_reason(edit::MoveObjects{{}, 0, {}}, error), c.shown);
    EXPECT_EQ(editing::refusal_reason(edit::DeletePages{{0}}, error), std::string(error.message()))
        << "other kinds show the engine's sentence";
  }
}

// The tagger's refusals are whole sentences; they are said in the
// interface language with their page, operator or count filled in.
TEST(EditingRoad, TaggingRefusalsAreSaidInTheInterfaceLanguage) {
  namespace i18n = quarn_desktop::i18n;
  // The engine text is what gets recognised. Page number, operator and reason are cut out of it
  // and put into the translated sentence, so a change to the engine's wording would also stop the
  // translation.
  struct Case {
    const char* code;
    const char* engine;
    const char* shown;
  };
  // In the row for page 12, both "12" and "re" reappear in the Spanish sentence. In the zlib row
  // only the frame is translated: the detail after the last colon comes from a lower layer and
  // stays in English.
  const Case cases[] = {
      {"en", "page 1: unsupported or painted operator Do", "page 1: unsupported or painted operator Do"},
      {"ru", "page 1: unsupported or painted operator Do", "страница 1: неподдерживаемый или рисующий оператор Do"},
      {"es", "page 12: unsupported or painted operator re",
       "página 12: operador no admitido o de dibujo re"},
      {"ru", "page 3: annotations need separate structure tags",
       "страница 3: для комментариев нужны отдельные теги структуры"},
      {"es", "the document has no text objects to tag", "el documento no tiene objetos de texto que etiquetar"},
      {"ru", "the document has too many pages to auto-tag in one edit (maximum 1000)",
       "в документе слишком много страниц для автоматической разметки за одно изменение (не более 1000)"},
      {"es", "page 2: too many text objects (maximum 4096)", "página 2: demasiados objetos de texto (máximo 4096)"},
      {"ru", "page 1: content cannot be decoded strictly: bad zlib header",
       "страница 1: содержимое нельзя строго декодировать: bad zlib header"},
      // An object-layer error is shown as it came.
      {"ru", "object 7 0 is not a dictionary", "object 7 0 is not a dictionary"},
  };
  for (const Case& c : cases) {
    // An unknown language code makes value() throw, so a misspelt row fails the test instead of
    // running in whatever language was set before.
    i18n::set_current(i18n::Lang::from_code(c.code).value());
    const auto error = quarn_engine::error::EditError::failed(c.engine);
    EXPECT_EQ(editing::refusal_reason(edit::AutoTagText{}, error), c.shown) << c.code << ": " << c.engine;
  }
  // The language outlives this test. Left at the last row's setting, it would change the toasts
  // that other tests compare in English.
  i18n::set_current(i18n::Lang{});
}

// Turns each notice into its full sentence. A character is named twice, once drawn and once as its
// code point, so the toast still tells the reader which one is meant when it can't be displayed.
TEST(EditingRoad, NoticesBecomeTheirToasts) {
  using quarn_engine::document::BackdropsLeftOff;
  using quarn_engine::document::EditNotice;
  using quarn_engine::document::TextNotice;
  EXPECT_EQ(editing::notice_toast(EditNotice{TextNotice{std::nullopt, 0, U'→', false}}),
            "The fonts QUARN writes with can't draw “→” (U+2192), so it shows as ? in every PDF viewer. The text "
            "is saved.");
  EXPECT_EQ(editing::notice_toast(EditNotice{TextNotice{"Name", 0, U'→', true}}),
            "This field's font can't draw “→” (U+2192), so QUARN shows ? in its place. The value is saved, and "
            "other PDF viewers redraw the field from it.");
  // Page indices become page numbers by adding 1, and neighbours are joined into a range: 1, 2, 3
  // and 6 read "2-4, 7". A single page takes the singular.
  EXPECT_TRUE(editing::notice_toast(EditNotice{BackdropsLeftOff{{1, 2, 3, 6}}}).starts_with("Pages 2-4, 7 changed"));
  EXPECT_TRUE(editing::notice_toast(EditNotice{BackdropsLeftOff{{0}}}).starts_with("Page 1 changed"));
  // The hexadecimal number is padded to at least four digits, so 61 becomes 0061, and grows beyond
  // four when the value needs it.
  EXPECT_EQ(editing::code_point(U'a'), "U+0061");
  EXPECT_EQ(editing::code_point(U'\U0001F600'), "U+1F600");
}

// An edit can reorder a page's images, so the selected index is looked up again afterwards. When
// more than one image could be the right one, the selection is dropped, because a guess might let
// the next action hit the wrong picture.
TEST(EditingRoad, TheImageSelectionFollowsItsImageOrIsClearedWhenItCantBeToldApart) {
  // Builds a 10 by 10 image at the given x, so name and position are the two things by which these
  // images can differ.
  auto image = [](std::string name, double x) {
    quarn_edit::images::PageImage i;
    i.name = std::move(name);
    i.bbox = {x, 0, x + 10, 10};
    return i;
  };
  const auto a = image("Im1", 0), b = image("Im2", 20), a_moved = image("Im1", 50);
  // ambiguous says that the selected image already had a double before the edit. selected is an
  // index into after, and no value means that the selection was cleared.
  struct Case {
    const char* name;
    std::vector<quarn_edit::images::PageImage> after;
    bool ambiguous;
    std::optional<std::size_t> selected;
  };
  // In the first row image a is found again at index 1. In the second its box has moved from x 0
  // to x 50 and the name still finds it. The fourth has just one match afterwards and is cleared
  // all the same, because it was unclear beforehand which image had been selected.
  const Case cases[] = {
      {"same image, new place in the order", {b, a}, false, 1},
      {"moved, found by name", {b, a_moved}, false, 1},
      {"two alike after", {a, a}, false, std::nullopt},
      {"alike before", {b, a}, true, std::nullopt},
      {"gone", {b}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    quarn_desktop::canvas::DocView view;
    view.requests.image_selection = quarn_desktop::canvas::ImageSelection{2, 0, false};
    editing::re_resolve_image_selection(view, 2, a, c.ambiguous, c.after);
    std::optional<std::size_t> got;
    if (view.requests.image_selection) got = view.requests.image_selection->image;
    EXPECT_EQ(got, c.selected) << c.name;
  }
  // A selection on another page is not this edit's business.
  quarn_desktop::canvas::DocView view;
  // The arguments below, ambiguous and with no images left, would clear a selection on page 2.
  // This one is on page 1 and has to survive them.
  view.requests.image_selection = quarn_desktop::canvas::ImageSelection{1, 0, false};
  editing::re_resolve_image_selection(view, 2, a, true, {});
  EXPECT_TRUE(view.requests.image_selection);

  // The image at index 2 equals the one at index 0, so the snapshot is marked ambiguous. Index 1
  // of {a, b} is unique, and index 1 of {a} is past the end, so there is no snapshot.
  const auto snapshot = editing::image_snapshot({a, b, a}, 2);
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(snapshot->ambiguous);
  EXPECT_FALSE(editing::image_snapshot({a, b}, 1)->ambiguous);
  EXPECT_FALSE(editing::image_snapshot({a}, 1));
}

// ---- Queued edits ----

TEST(EditingRoad, ALaterQueuedEditNeverDisplacesATypedValueAndLogsWhatItDisplaces) {
  Warnings warnings;
  quarn_desktop::canvas::ViewRequests requests;
  requests.pending_edit = edit::Edit(edit::FillField{"name", {}});  // as the field editors leave it
  requests.queue_edit(edit::RotatePages{{0}, 90});
  // The typed value was moved to its own list instead of being overwritten. Nothing was lost, so
  // nothing is logged.
  ASSERT_EQ(requests.typed_edits.size(), 1u);
  EXPECT_EQ(requests.typed_edits[0].kind(), edit::Kind::FillField);
  EXPECT_TRUE(warnings.seen.empty());

  // The waiting rotation was not typed, so the deletion replaces it. The one warning names the
  // edit that was lost, not the one that took its place.
  requests.queue_edit(edit::DeletePages{{0}});
  EXPECT_EQ(requests.pending_edit->kind(), edit::Kind::DeletePages);
  ASSERT_EQ(warnings.seen.size(), 1u);
  EXPECT_NE(warnings.seen[0].find("Rotate page"), std::string::npos) << warnings.seen[0];
}

// The list an edit waits in decides the order, not its kind: a rotation put in through
// queue_typing goes ahead of the queued move.
TEST(EditingRoad, TypedEditsAreAppliedBeforeTheQueuedEditOfTheSameFrame) {
  auto app = QuarnApp::create();
  const DocId id = open_pages(*app, 2);
  Frames frames;
  frames.run(*app);
  auto& requests = app->view_state.views[0].requests;
  requests.queue_typing(edit::RotatePages{{0}, 90});
  // The order matters for the result. Were this move applied first, index 0 would name the former
  // second page and the rotation would turn the wrong one.
  requests.queue_edit(edit::MovePages{{0}, 1});
  EXPECT_TRUE(app->process_pending_edits());
  // Reads the engine's undo stack through the test hook. The oldest step is at index 0, so the
  // stack lists the edits in the order in which they were applied.
  const auto& undo = TestHook::editor(*app->docs.session.get(id))->undo;
  ASSERT_EQ(undo.size(), 2u);
  EXPECT_EQ(undo[0].label.text, "Rotate page");
  EXPECT_EQ(undo[1].label.text, "Move page");
}

TEST(EditingRoad, ARefusedFieldValuePutsTheUserBackInTheField) {
  auto app = QuarnApp::create();
  const DocId id = open_pages(*app, 1);
  Frames frames;
  frames.run(*app);
  give_text_field(*app, id, "name");  // the engine's document has no such field: the value is refused
  auto& view = app->view_state.views[0];
  // The copy of the editor as it was when its value was handed over. After a refusal focus is
  // filled from it, so the typed text is not lost.
  view.field_editors.last_committed = typing("name", "typed");
  view.requests.pending_edit = edit::Edit(edit::FillField{"name", quarn_forms::FieldValue::text("typed")});
  EXPECT_FALSE(app->process_pending_edits());
  ASSERT_TRUE(app->view_state.views[0].field_editors.focus);
  EXPECT_EQ(app->view_state.views[0].field_editors.focus->draft, "typed");
  // Restoring the draft alone would leave the keyboard elsewhere. This flag asks for the focus to
  // go back to the field.
  EXPECT_TRUE(app->view_state.views[0].field_editors.focus->request_focus);
  EXPECT_TRUE(toast(*app).starts_with("Fill in name failed: ")) << toast(*app);
}

// ---- Committing typing ----

TEST(EditingRoad, ACommandRunsOnlyAfterTheTypingIsCommitted) {
  auto app = QuarnApp::create();
  const DocId first = open_pages(*app, 1, "a.pdf");
  open_pages(*app, 1, "b.pdf");
  Frames frames;
  frames.run(*app);
  // The document opened last is in front, so the first tab is activated by hand. view.next_tab
  // then has a visible effect, from 0 to 1.
  app->docs.active = 0;
  ASSERT_EQ(app->view_state.views.size(), 2u);

  // A typed value the engine refuses stops the command; the text stays.
  give_text_field(*app, first, "name");
  // The form only pretends to have this field, so committing the draft fails. That failure, and
  // not the command, is what makes execute return false.
  app->view_state.views[0].field_editors.focus = typing("name", "typed");
  EXPECT_FALSE(app->execute("view.next_tab"));
  EXPECT_EQ(app->docs.active, 0u);
  ASSERT_TRUE(app->view_state.views[0].field_editors.focus);
  EXPECT_EQ(app->view_state.views[0].field_editors.focus->draft, "typed");
  EXPECT_TRUE(app->view_state.views[0].field_editors.focus->request_focus);

  // A queued edit that applies lets it run, the edit applied first.
  app->view_state.views[0].field_editors.focus.reset();
  app->view_state.views[0].requests.queue_edit(edit::RotatePages{{0}, 90});
  EXPECT_TRUE(app->execute("view.next_tab"));
  EXPECT_EQ(app->docs.active, 1u);
  // The edit went into the document whose view had queued it, although another tab is in front by
  // now. Had the command run first, the edit would have been left behind in a hidden tab.
  EXPECT_TRUE(app->docs.session.get(first)->is_modified());
}

TEST(EditingRoad, CommittingADocumentsTypingBringsItsTabForwardOnlyWhenThereIsSomething) {
  auto app = QuarnApp::create();
  const DocId first = open_pages(*app, 1, "a.pdf");
  const DocId second = open_pages(*app, 1, "b.pdf");
  Frames frames;
  frames.run(*app);
  app->docs.active = 1;

  // True means that nothing stands in the way, not that something was committed. The tab in front
  // changes only when there is typing to put in.
  EXPECT_TRUE(app->commit_typing_in(first));
  EXPECT_EQ(app->docs.active, 1u) << "nothing to commit";

  app->view_state.views[0].requests.queue_edit(edit::RotatePages{{0}, 90});
  EXPECT_TRUE(app->commit_typing_in(first));
  // The commit works on the active tab, so the document that owns the waiting edit is brought
  // forward first and stays in front.
  EXPECT_EQ(app->docs.active, 0u);
  EXPECT_TRUE(app->docs.session.get(first)->is_modified());
  EXPECT_FALSE(app->docs.session.get(second)->is_modified());
  // An id without a tab has nothing that could be refused, so this too answers true.
  EXPECT_TRUE(app->commit_typing_in(DocId{999}));
}

// The form-typing commit takes the queued edit and the field's value only;
// the text box being typed goes in when the document's typing is
// committed, or before any command, and comes back as typed when refused.
TEST(EditingRoad, TheTextBoxGoesInWithTheDocumentsTypingAndBeforeACommand) {
  auto app = QuarnApp::create();
  const DocId id = open_pages(*app, 1, "a.pdf");
  open_pages(*app, 1, "b.pdf");
  Frames frames;
  frames.run(*app);
  app->docs.active = 0;
  // Looks the box up again on each use and returns a reference, so the checks see the view's
  // present draft, including one that the application has put back after a refusal.
  auto draft = [&]() -> auto& { return app->view_state.views[0].content.draft; };
  namespace content_ui = quarn_desktop::tools::content_ui;

  draft() = content_ui::TextDraft::at(0, 72, 72, {}, 612);
  draft()->text = "Hello";
  EXPECT_TRUE(app->commit_form_typing());
  ASSERT_TRUE(draft()) << "the form-typing commit leaves the box";
  EXPECT_FALSE(app->docs.session.get(id)->is_modified());

  EXPECT_TRUE(app->commit_typing_in(id));
  EXPECT_FALSE(draft());
  // One added item shows that the box went in once, and that the earlier form-typing commit had
  // not already added it.
  EXPECT_EQ(app->docs.session.get(id)->added().items.size(), 1u);

  // A box the document refuses (its page is gone) is back with its text.
  draft() = content_ui::TextDraft::at(7, 72, 72, {}, 612);
  // The box names page index 7 in a document of one page, so adding it is refused.
  draft()->text = "Lost?";
  EXPECT_FALSE(app->commit_typing_in(id));
  ASSERT_TRUE(draft());
  EXPECT_EQ(draft()->text, "Lost?");
  EXPECT_EQ(draft()->page, 7u);

  // A command puts the box in before it runs.
  draft()->page = 0;
  draft()->text = "Again";
  EXPECT_TRUE(app->execute("view.next_tab"));
  EXPECT_FALSE(app->view_state.views[0].content.draft);
  // The items are "Hello" and "Again". The refused box added nothing, and giving it an existing
  // page was enough to make the same draft acceptable.
  EXPECT_EQ(app->docs.session.get(id)->added().items.size(), 2u);
  EXPECT_EQ(app->docs.active, 1u);
}

// An added item being edited is no unsaved work by itself, but closing
// the window puts its text into the document first, so the save prompt
// asks about it instead of the text going unasked.
TEST(EditingRoad, ClosingTheWindowPutsAnEditedItemsTextInBeforeItAsks) {
  auto app = QuarnApp::create();
  const DocId id = open_pages(*app, 1, "a.pdf");
  open_pages(*app, 1, "b.pdf");
  Frames frames;
  frames.run(*app);
  app->docs.active = 0;
  namespace content_ui = quarn_desktop::tools::content_ui;
  auto& first = app->view_state.views[0];
  first.content.draft = content_ui::TextDraft::at(0, 72, 72, {}, 612);
  first.content.draft->text = "Hello";
  ASSERT_TRUE(app->commit_typing_in(id));
  // Marking the document saved with its own current bytes clears the modified flag and keeps the
  // added item. Whatever is modified later must come from the close request.
  auto bytes = app->docs.session.save_bytes(id);
  ASSERT_TRUE(bytes);
  ASSERT_TRUE(app->docs.session.mark_saved(id, *bytes, std::nullopt));
  ASSERT_EQ(app->docs.session.get(id)->added().items.size(), 1u);

  // The reference points into the document's own list of items, so it is used only to build the
  // draft, before anything edits that list.
  const auto& box = std::get<quarn_edit::added::types::AddedText>(app->docs.session.get(id)->added().items[0].content);
  app->view_state.views[0].content.draft = content_ui::TextDraft::of(0, 0, box);
  app->view_state.views[0].content.draft->text = "Hello there";
  app->docs.active = 1;
  // Editing an item that already exists does not count as unsaved work, so a close request that
  // asked only this question would find nothing to prompt for.
  ASSERT_FALSE(app->has_unsaved_work(0));

  // False means that the window does not close yet. The draft has been committed by now, which
  // made the document modified and raised the prompt.
  EXPECT_FALSE(app->close_requested());
  EXPECT_FALSE(app->view_state.views[0].content.draft);
  EXPECT_TRUE(app->docs.session.get(id)->is_modified());
  EXPECT_TRUE(app->parts().save_flow().close_flow.pending) << "the save prompt asks";
  EXPECT_EQ(app->docs.active, 1u) << "the tab in front stays in front";

  // Text the fonts can't draw stays in its box, and the prompt asks.
  app->parts().save_flow().close_flow.pending.reset();
  // Saved again, so the second round also starts from an unmodified document and only the new box
  // can bring up the prompt.
  ASSERT_TRUE(app->docs.session.mark_saved(id, *app->docs.session.save_bytes(id), std::nullopt));
  app->view_state.views[0].content.draft = content_ui::TextDraft::at(0, 72, 300, {}, 612);
  // The arrow U+2192 is the character that the fonts can't draw. The commit therefore fails and
  // the box remains open.
  app->view_state.views[0].content.draft->text = "a \u2192 b";
  EXPECT_FALSE(app->close_requested());
  EXPECT_TRUE(app->view_state.views[0].content.draft);
  EXPECT_TRUE(app->parts().save_flow().close_flow.pending);
}

// A placement is recognised by select_newest standing next to the queued edit, not by the kind of
// edit. Applying the edit consumes that request, selects the newest comment on the page and
// switches the tool back.
TEST(EditingRoad, AnAppliedSignaturePlacementGivesTheToolBackToSelect) {
  namespace tool = quarn_desktop::state::tool;
  auto app = QuarnApp::create();
  const DocId id = open_pages(*app, 1);
  Frames frames;
  frames.run(*app);
  auto& view = app->view_state.views[0];

  app->tools.quick_tool = tool::Fill{"signature"};
  view.requests.queue_edit(edit::RotatePages{{0}, 90});
  EXPECT_TRUE(app->process_pending_edits());
  EXPECT_TRUE(std::holds_alternative<tool::Fill>(app->tools.quick_tool)) << "an edit of its own keeps the tool";

  // A page without comments leaves no primary selection.
  view.comments.selected = quarn_desktop::tools::comments::state::CommentKey{0, 3};
  // The request carries the page and the document's change count at the moment it was made.
  view.requests.select_newest =
      quarn_desktop::canvas::ViewRequests::NewestComment{0, app->docs.session.get(id)->changes()};
  view.requests.queue_edit(edit::RotatePages{{0}, 90});
  EXPECT_TRUE(app->process_pending_edits());
  EXPECT_TRUE(std::holds_alternative<tool::Select>(app->tools.quick_tool));
  EXPECT_FALSE(view.requests.select_newest);
  EXPECT_FALSE(view.comments.selected);

  // The placed comment is the primary selection as soon as the edit is
  // applied, before any frame draws the page.
  quarn_annot::types::NewAnnotation a;
  a.page = 0;
  a.shape.value = quarn_annot::types::Shape::Square{quarn_geom::Rect{100, 100, 200, 150}};
  // Puts an older comment on the page first, so selecting the newest one is a real choice between
  // two equal squares.
  ASSERT_TRUE(app->apply_edit(edit::AddComment{a}));
  app->tools.quick_tool = tool::Fill{"signature"};
  // Adding a comment directly also selects it. Both values are cleared so that the checks below
  // see only what the queued placement did.
  view.comments.selected.reset();
  view.comments.scroll_to_selected = false;
  view.requests.select_newest =
      quarn_desktop::canvas::ViewRequests::NewestComment{0, app->docs.session.get(id)->changes()};
  view.requests.queue_edit(edit::AddComment{a});
  EXPECT_TRUE(app->process_pending_edits());
  // Works out the expected comment independently: the highest index on the page, leaving out
  // replies and popups, since those are not comments in their own right.
  std::size_t newest = 0;
  for (const auto& c : app->docs.session.get(id)->info().annotations)
    if (!c.in_reply_to && c.subtype != "Popup") newest = std::max(newest, c.index);
  ASSERT_TRUE(view.comments.selected);
  EXPECT_EQ(*view.comments.selected, (std::pair<std::size_t, std::size_t>{0, newest}));
  EXPECT_TRUE(view.comments.scroll_to_selected);
  EXPECT_TRUE(std::holds_alternative<tool::Select>(app->tools.quick_tool));
}

// An added comment becomes the selected one and the comments panel is asked
// to show it; strokes drawn one after another with the ink tool select
// nothing; a highlight without a note opens the panel's editor on it; a paste
// selects the comments it brought, the first of them the primary.
TEST(EditingRoad, AddedAndPastedCommentsBecomeTheSelection) {
  namespace tool = quarn_desktop::state::tool;
  namespace types = quarn_annot::types;
  using quarn_desktop::state::comments::CommentTool;
  auto app = QuarnApp::create();
  open_pages(*app, 1);
  Frames frames;
  frames.run(*app);
  auto& view = app->view_state.views[0];
  auto& comments = view.comments;
  // Applies at once instead of queueing, so the selection can be read straight after the call with
  // no frame in between.
  auto add = [&](types::Shape::Value shape, std::string note = {}) {
    types::NewAnnotation a;
    a.page = 0;
    a.shape.value = std::move(shape);
    a.contents = std::move(note);
    return app->apply_edit(edit::AddComment{std::move(a)});
  };
  // Highest index among comments that are neither replies nor popups. It has to be called after
  // the edit, because it reads the document as it is now.
  auto newest = [&]() -> std::size_t {
    std::size_t n = 0;
    for (const auto& a : app->docs.session.get(view.doc)->info().annotations)
      if (!a.in_reply_to && a.subtype != "Popup") n = std::max(n, a.index);
    return n;
  };

  // A leftover further selection, planted so that the check for an empty list proves that adding a
  // comment clears it.
  comments.also_selected = {{0, 7}};
  ASSERT_TRUE(add(types::Shape::Square{quarn_geom::Rect{100, 100, 200, 150}}));
  ASSERT_TRUE(comments.selected);
  EXPECT_EQ(*comments.selected, (std::pair<std::size_t, std::size_t>{0, newest()}));
  EXPECT_TRUE(comments.also_selected.empty());
  EXPECT_TRUE(comments.scroll_to_selected);
  EXPECT_FALSE(comments.editing);

  app->tools.quick_tool = tool::Comment{CommentTool::Ink};
  // The square from above was still selected. The stroke does more than not select itself: it
  // empties the selection that was there.
  ASSERT_TRUE(add(types::Shape::Pencil{{{{10, 10}, {40, 40}, {60, 20}}}}));
  EXPECT_FALSE(comments.selected) << "the next stroke is drawn without a selection";

  app->tools.quick_tool = tool::Select{};
  const types::Quad quad{100, 300, 200, 300, 100, 280, 200, 280};
  ASSERT_TRUE(add(types::Shape::Markup{0, {quad}}));
  ASSERT_TRUE(comments.editing);
  EXPECT_EQ(comments.editing->first, (std::pair<std::size_t, std::size_t>{0, newest()}));
  // The editor opens on the new highlight with empty text, ready for its note.
  EXPECT_EQ(comments.editing->second, "");
  // Closed by hand, otherwise the next check would find this editor still open and fail for the
  // wrong reason.
  comments.editing.reset();
  ASSERT_TRUE(add(types::Shape::Markup{0, {quad}}, "noted"));
  EXPECT_FALSE(comments.editing) << "a highlight with its note opens no editor";
  ASSERT_TRUE(add(types::Shape::Markup{1, {quad}}));
  EXPECT_FALSE(comments.editing) << "only a highlight asks for its note";

  // Taken before the paste. Comments that it brings get higher indices, and that is how the checks
  // below tell them from the older ones.
  const std::size_t last = newest();
  const std::string two =
      "<?xml version=\"1.0\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>"
      "<square page=\"0\" rect=\"300,300,350,350\" name=\"one\"/>"
      "<circle page=\"0\" rect=\"400,300,450,350\" name=\"two\"/></annots></xfdf>\n";
  comments.scroll_to_selected = false;
  ASSERT_TRUE(app->apply_edit(edit::PasteComments{{0, 0}, two, 0}));
  ASSERT_TRUE(comments.selected);
  // Both pasted comments lie above last, and the primary has the lower index of the two, so the
  // first one pasted leads.
  EXPECT_GT(comments.selected->second, last);
  ASSERT_EQ(comments.also_selected.size(), 1u);
  EXPECT_GT(comments.also_selected[0].second, comments.selected->second);
  EXPECT_TRUE(comments.scroll_to_selected);
}

// A batch of comment moves keeps the comment selection; a batch of any
// other edits empties it, primary and further.
TEST(EditingRoad, OnlyABatchOfCommentMovesKeepsTheCommentSelection) {
  namespace types = quarn_annot::types;
  auto app = QuarnApp::create();
  open_pages(*app, 1);
  Frames frames;
  frames.run(*app);
  auto& comments = app->view_state.views[0].comments;
  for (const double x : {100.0, 300.0}) {
    types::NewAnnotation a;
    a.page = 0;
    a.shape.value = types::Shape::Square{quarn_geom::Rect{x, 100, x + 100, 150}};
    ASSERT_TRUE(app->apply_edit(edit::AddComment{std::move(a)}));
  }
  // The indices are read from the document by subtype instead of being assumed, since a page's
  // annotation list may hold more than the two squares.
  std::vector<std::size_t> squares;
  for (const auto& a : app->docs.session.get(app->view_state.views[0].doc)->info().annotations)
    if (a.subtype == "Square") squares.push_back(a.index);
  ASSERT_EQ(squares.size(), 2u);
  using quarn_desktop::tools::comments::state::CommentKey;
  const CommentKey first{0, squares[0]}, second{0, squares[1]};
  // Called before each batch, because adding comments and applying the first batch both touch the
  // selection. Without it the second half would not start from two selected comments.
  auto select_both = [&] {
    comments.selected = first;
    comments.also_selected = {second};
  };
  auto move = [](std::size_t index) { return edit::Edit(edit::MoveComment{{0, index}, {10, 0}}); };

  select_both();
  std::vector<edit::Edit> moves;
  moves.push_back(move(squares[0]));
  moves.push_back(move(squares[1]));
  ASSERT_TRUE(app->apply_edit(edit::Batch{"Move comments", std::move(moves)}));
  EXPECT_EQ(comments.selected, first);
  EXPECT_EQ(comments.also_selected, (std::vector<CommentKey>{second}));

  select_both();
  // One move and one deletion: a single edit that is not a move is enough to lose the selection,
  // even for the comment that was only moved.
  std::vector<edit::Edit> mixed;
  mixed.push_back(move(squares[0]));
  mixed.push_back(edit::Edit(edit::DeleteComment{{0, squares[1]}}));
  ASSERT_TRUE(app->apply_edit(edit::Batch{"Tidy comments", std::move(mixed)}));
  EXPECT_FALSE(comments.selected);
  EXPECT_TRUE(comments.also_selected.empty());
}

// The comments a paste brought are told by their names: on a page without
// comments every one; a nameless one only when none before lacked a name.
TEST(EditingRoad, PastedCommentsAreToldByTheirNames) {
  using Annotation = quarn_render::inspect::model::Annotation;
  // Makes an annotation with only the parts that the comparison looks at: page, index, subtype and
  // a name that may be missing.
  auto note = [](std::size_t page, std::size_t index, std::optional<std::string> name) {
    Annotation a;
    a.page = page;
    a.index = index;
    a.subtype = "Square";
    a.name = std::move(name);
    return a;
  };
  quarn_render::inspect::DocInfo after;
  after.annotations = {note(0, 0, "old"), note(0, 1, std::nullopt), note(0, 2, "new"), note(0, 3, std::nullopt),
                       note(1, 0, "elsewhere")};
  // The reply has the highest index on page 0. It appears in none of the expected lists, and the
  // newest comment is 3 and not 4, so replies are passed over.
  Annotation reply = note(0, 4, "reply");
  reply.in_reply_to = quarn_render::inspect::model::AnnotKey{};
  after.annotations.push_back(reply);
  struct Case {
    std::vector<Annotation> before;
    std::vector<std::size_t> pasted;
  };
  // The second row knows "old" and no nameless comment, so 1 and 3 count as pasted along with
  // "new". In the third row one nameless comment existed before, so neither 1 nor 3 can be told
  // apart and only 2 is left. The fourth has a comment on page 1 alone, so page 0 counts as empty.
  const Case cases[] = {
      {{}, {0, 1, 2, 3}},
      {{note(0, 0, "old")}, {1, 2, 3}},
      {{note(0, 0, "old"), note(0, 1, std::nullopt)}, {2}},
      {{note(1, 0, "elsewhere")}, {0, 1, 2, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(editing::pasted_comments(c.before, after, 0), c.pasted);
  EXPECT_EQ(editing::newest_comment(after, 0), std::optional<std::size_t>(3));
  EXPECT_EQ(editing::newest_comment(after, 2), std::nullopt);
}

// The text is checked before anything is applied. On failure the document's tab comes forward, its
// view goes to the page with the box, and the box is marked blocked so the user can see what needs
// changing.
TEST(EditingRoad, TextTheFontsCantDrawStopsASaveAndTakesTheUserToItsBox) {
  auto app = QuarnApp::create();
  const DocId first = open_pages(*app, 3, "a.pdf");
  open_pages(*app, 1, "b.pdf");
  Frames frames;
  frames.run(*app);
  app->docs.active = 1;
  auto& view = app->view_state.views[0];
  // The box is on the last of three pages of the tab behind, so both the tab and the page have to
  // change to reach it.
  view.content.draft = quarn_desktop::tools::content_ui::TextDraft::at(2, 72, 72, {}, 612);
  view.content.draft->text = "a \u2192 b";

  EXPECT_FALSE(app->commit_typing_in(first));
  EXPECT_EQ(app->docs.active, 0u);
  EXPECT_EQ(app->view_state.views[0].current_page, 2u);
  ASSERT_TRUE(app->view_state.views[0].content.draft);
  EXPECT_TRUE(app->view_state.views[0].content.draft->blocked);
  EXPECT_EQ(toast(*app), "The PDF text fonts can't draw \u201c\u2192\u201d (U+2192). Choose supported text.");
  EXPECT_FALSE(app->docs.session.get(first)->is_modified()) << "nothing was applied";
}

// ---- Unsaved work ----

// Only typed text counts: an existing item being edited and a paragraph
// whose look alone changed are not unsaved work.
TEST(EditingRoad, UnsavedWorkCountsWhatWasTyped) {
  using editing::AddedTextFacts;
  using editing::LineEditorFacts;
  using editing::UnsavedFacts;
  // Each row sets just the facts it is about and leaves the rest at their defaults, so a true
  // result can be traced to that one fact.
  struct Case {
    const char* name;
    UnsavedFacts facts;
    bool unsaved;
  };
  // The facts of a text box are, in order, whether it is new, its text, and whether the fonts fail
  // to draw it. A new box counts once it holds more than blanks, an existing one does not, and
  // text that can't be drawn counts in both, because a commit could not put it into the document.
  const Case cases[] = {
      {"clean", {}, false},
      {"modified", {.modified = true}, true},
      {"queued edit", {.queued_edit = true}, true},
      {"form typing", {.form_typing = true}, true},
      {"fill & sign spaces", {.fill_sign_text = "  \t "}, false},
      {"fill & sign text", {.fill_sign_text = " Jo "}, true},
      {"new box blank", {.added_text = AddedTextFacts{true, " ", false}}, false},
      {"new box text", {.added_text = AddedTextFacts{true, "Hi", false}}, true},
      {"undrawable", {.added_text = AddedTextFacts{true, "", true}}, true},
      {"undrawable in an existing item", {.added_text = AddedTextFacts{false, "Hi", true}}, true},
      {"existing item with text", {.added_text = AddedTextFacts{false, "Hi", false}}, false},
      {"line editor unchanged", {.line_editor = LineEditorFacts{false}}, false},
      {"line editor text", {.line_editor = LineEditorFacts{true}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(editing::unsaved_work(c.facts), c.unsaved) << c.name;
}

TEST(EditingRoad, UnsavedWorkOfAViewFollowsItsQueuedEditAndFieldTyping) {
  auto app = QuarnApp::create();
  const DocId id = open_pages(*app, 1);
  Frames frames;
  frames.run(*app);
  EXPECT_FALSE(app->has_unsaved_work(0));
  // An index without a tab is answered with false instead of being an error.
  EXPECT_FALSE(app->has_unsaved_work(5));

  give_text_field(*app, id, "name");
  // The draft is compared with the field's stored value, "old". Being in the field is not enough
  // to count as unsaved, so typing the old value again makes the view clean.
  app->view_state.views[0].field_editors.focus = typing("name", "new");
  EXPECT_TRUE(app->has_unsaved_work(0));
  app->view_state.views[0].field_editors.focus->draft = "old";
  EXPECT_FALSE(app->has_unsaved_work(0)) << "the text equals the value again";
  EXPECT_TRUE(app->view_state.views[0].field_editors.focus) << "asking commits nothing";

  app->view_state.views[0].requests.queue_typing(edit::RotatePages{{0}, 90});
  EXPECT_TRUE(app->has_unsaved_work(0));
}

// Goes through the kinds of typing one at a time and removes each before the next, since a single
// leftover would make the whole view unsaved.
TEST(EditingRoad, UnsavedWorkOfAViewCountsTheTextBoxAndParagraphBeingTyped) {
  auto app = QuarnApp::create();
  open_pages(*app, 1);
  Frames frames;
  frames.run(*app);
  auto& view = app->view_state.views[0];

  view.content.draft = quarn_desktop::tools::content_ui::TextDraft::at(0, 72, 72, {}, 612);
  view.content.draft->text = "  ";
  EXPECT_FALSE(app->has_unsaved_work(0)) << "a blank new box";
  view.content.draft->text = "Hello";
  EXPECT_TRUE(app->has_unsaved_work(0)) << "a new box with text";
  EXPECT_TRUE(view.content.draft) << "asking commits nothing";
  view.content.draft = quarn_desktop::tools::content_ui::TextDraft::of(0, 0, {});
  view.content.draft->text = "Edited";
  EXPECT_FALSE(app->has_unsaved_work(0)) << "an existing item being edited";
  view.content.draft.reset();

  view.line_editor.emplace();
  // Equal texts mean that nothing has been typed since the paragraph was last applied.
  view.line_editor->text = view.line_editor->applied_text = "Line";
  EXPECT_FALSE(app->has_unsaved_work(0)) << "an unchanged paragraph";
  view.line_editor->look.size = view.line_editor->applied_look.size + 4;
  // The editor itself calls this a change, as unchanged() also looks at the size. The unsaved-work
  // question compares the text alone, so the two answers differ here on purpose of the check.
  ASSERT_FALSE(view.line_editor->unchanged());
  EXPECT_FALSE(app->has_unsaved_work(0)) << "only the paragraph's text counts, not its look";
  view.line_editor->text = "Line two";
  EXPECT_TRUE(app->has_unsaved_work(0)) << "a paragraph with typed text";

  view.line_editor.reset();
  view.type_box.emplace();
  view.type_box->text = " \t";
  EXPECT_FALSE(app->has_unsaved_work(0)) << "a blank Fill & Sign box";
  view.type_box->text = "Jo";
  EXPECT_TRUE(app->has_unsaved_work(0));
}

}  // namespace QUARN_TEST_FILE

namespace QUARN_TEST_FILE {
namespace {

// A field added to a form page shows over that page's old render until
// the new render comes; filling a value in adds nothing to wait for.
TEST(EditingRoad, ANewFieldWaitsForItsPagesRender) {
  auto app = QuarnApp::create();
  quarn_testkit::FormBuilder b;
  b.text("name", "Ann");
  auto id = quarn_desktop::open::open_bytes_with_focus(app->docs, "form.pdf", std::nullopt, b.bytes(), true);
  ASSERT_TRUE(id);
  Frames frames;
  // Settles instead of running a single frame, so the page's first render is in and the empty
  // overlay list below is a true starting point.
  frames.settle(*app);
  auto& view = app->view_state.views.at(0);
  ASSERT_TRUE(view.cache.pending_form_overlays.empty());

  ASSERT_TRUE(app->apply_edit(edit::Edit(edit::FillField{"name", quarn_forms::FieldValue::text("Bo")})));
  EXPECT_TRUE(view.cache.pending_form_overlays.empty()) << "a filled value is no new field";

  ASSERT_TRUE(app->apply_edit(
      edit::Edit(edit::AddField{std::string("added"), {quarn_forms::author::NewField::Text{}}, 0, edit::Rect(100, 300, 200, 320)})));
  // Checked before another frame runs: the entry is made when the edit is applied, so the new
  // field can be drawn while the page image is still the old one.
  EXPECT_TRUE(view.cache.pending_form_overlays.contains({"added", 0}));
  frames.settle(*app);
  EXPECT_TRUE(view.cache.pending_form_overlays.empty()) << "the page's render came";
}

}  // namespace
}  // namespace QUARN_TEST_FILE
