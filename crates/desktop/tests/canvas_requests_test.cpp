/*
 * Checks how requests gathered while a page view is drawn are carried out afterwards, and how
 * Escape and Delete act on the canvas. The first tests fill a FrameRequests value, or the slots
 * kept in the view's own requests, and pass them to apply_frame_requests through a recording host,
 * whose log and toasts then show what was done and in which order. Edits are not run here: they
 * wait in the view's pending_edit, where a test reads them by key and type. The key tests call
 * canvas_keys::handle with a KeyFrame and inspect the tool, the selections and the pending edit it
 * leaves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_desktop/canvas/canvas_keys.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/testing.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

namespace canvas = quarn_desktop::canvas;
namespace edit = quarn_engine::edit;
namespace state = quarn_desktop::state;
using canvas::PageMenuKind;

namespace {

// Records every call in order; the operations it provides are chosen per test.
struct Host : canvas::RequestHost {
  canvas::DocView tab_view;
  // Stays null until add_document runs, which is how a test stands for a tab whose document is
  // gone.
  std::unique_ptr<quarn_engine::document::Document> doc;
  // The transparent comparator lets command_enabled look up a string_view without building a
  // string first.
  std::set<std::string, std::less<>> enabled;
  bool provides = true;  // the app operations answer done
  bool selected_text = false;
  bool confirmation_waiting = false;
  std::vector<std::string> log;
  std::vector<std::string> toasts;

  // The id has to be fixed here because add_document copies it into the document; the two must
  // match for document() to find it.
  Host() { tab_view.doc = quarn_desktop::DocId{7}; }

    // Tab 0 is the one tab this host has; another index gets null.
    canvas::DocView* view(std::size_t tab) override { return tab == 0 ? &tab_view : nullptr; }
  // Answers null both when no document was added and when the id belongs to another one, so a
  // request carrying a stale id finds nothing.
  const quarn_engine::document::Document* document(quarn_desktop::DocId id) const override {
    return doc && doc->id() == id ? doc.get() : nullptr;
  }
  void notify(std::string text) override {
    // The bare word marks the toast's place among the other calls, while its text goes to a
    // separate list. A test can thus check order and wording independently.
    log.push_back("toast");
    toasts.push_back(std::move(text));
  }
  bool command_enabled(std::string_view id) const override { return enabled.contains(id); }
  void execute(std::string_view id) override { log.push_back("run " + std::string(id)); }
  bool has_selected_text(std::size_t) const override { return selected_text; }
  bool set_quick_tool(const state::QuickTool& tool) override {
    // Tells the hand tool from the rest and no more; a test that cares about another tool has to
    // extend this.
    log.push_back(std::holds_alternative<state::tool::Hand>(tool) ? "tool hand" : "tool other");
    return provides;
  }
  bool select_tool(std::string_view tool) override {
    log.push_back("side " + std::string(tool));
    // A false answer here means the operation is not provided, and the code under test then turns
    // it into a "not available yet" toast.
    return provides;
  }
  bool open_dialog(state::Dialog dialog) override {
    log.push_back(dialog.kind == state::DialogKind::Properties ? "dialog properties" : "dialog other");
    return provides;
  }
  bool rotate_view(std::size_t, bool clockwise) override {
    log.push_back(clockwise ? "rotate cw" : "rotate ccw");
    return provides;
  }
  bool open_field_table(canvas::FieldTableDraft draft) override {
    log.push_back("table " + draft.name + " " + draft.column_pattern);
    return provides;
  }
  bool open_link_properties(std::size_t page, std::size_t annotation) override {
    log.push_back("link " + std::to_string(page) + " " + std::to_string(annotation));
    return provides;
  }
  bool press_button(std::size_t, const canvas::ButtonPressRequest& press) override {
    log.push_back("button " + press.field);
    return provides;
  }
  bool link_confirmation_waiting() const override { return confirmation_waiting; }
  bool hold_remote_link(quarn_desktop::open::PendingRemoteLink link) override {
    // Logs the file name alone, so the folder a link was resolved to is not covered by these
    // tests. The different verbs, "hold" here and "open" below, show which route a link took.
    log.push_back("hold " + link.path.filename().string());
    // Ignores provides: a test that clears that flag still sees remote links accepted.
    return true;
  }
  bool open_resolved_remote_link(const std::filesystem::path& path, const quarn_desktop::RemoteDestination&) override {
    log.push_back("open " + path.filename().string());
    return true;
  }

  // Works on tab 0, the tab view() knows. The requests are moved in, but the slots inside
  // tab_view.requests are reached through the host, so a call with an empty value still carries
  // those out.
  void apply(canvas::FrameRequests requests) { canvas::apply_frame_requests(*this, 0, std::move(requests)); }
  // Builds a document without any file bytes, then sets its id and path through the test hook.
  // Pass nullopt for a document that has no path; the remote link test needs a real one.
  void add_document(std::optional<std::string> path) {
    doc = std::make_unique<quarn_engine::document::Document>(
        quarn_render::raster::pool::RenderPool::new_inline(nullptr, {}));
    TestHook::id(*doc) = tab_view.doc;
    TestHook::path(*doc) = std::move(path);
  }
};

// The two trailing members stay zero, as no test here depends on them; the page is zero-based.
canvas::PageMenuAction menu(PageMenuKind kind, std::size_t page = 0) { return {kind, page, 0, 0}; }

// Fills in the name and leaves the rest of each field at its defaults, which is enough for
// next_table_number.
std::vector<quarn_forms::Field> named(std::initializer_list<const char*> names) {
  std::vector<quarn_forms::Field> out;
  for (const char* name : names) {
    quarn_forms::Field f;
    f.name = name;
    out.push_back(std::move(f));
  }
  return out;
}

TEST(FrameRequests, StepsRunInTheirFixedOrder) {
  Host host;
  host.add_document(std::nullopt);
  // Both copy commands must be enabled for their steps to show up in the log as "run" lines.
  host.enabled = {"edit.copy", "comment.copy"};
  canvas::FrameRequests r;
  // Filled in reverse of the order they are carried out in.
  r.notice = "Comment pasted";
  r.copy_comments = true;
  r.copy_text = true;
  r.field_notice = canvas::FieldNotice{true, "Submit"};
  r.new_field_table = canvas::NewFieldTableRequest{0, {0, 0, 10, 10}};
  r.error = "the page input failed";
  r.page_menu = menu(PageMenuKind::HandTool);
  // The page menu's hand tool belongs to the same set of enabled commands, so its id is added
  // before the requests are applied.
  host.enabled.insert("view.hand_tool");
  host.apply(std::move(r));
  // Read against the slots above: the page menu comes first, then the error, the new table, the
  // field notice, the text copy, the comment copy and last the notice. The table is named Table1
  // because the document has no fields yet.
  EXPECT_EQ(host.log, (std::vector<std::string>{"tool hand", "toast", "table Table1 Table1_N", "toast", "run edit.copy",
                                                "run comment.copy", "toast"}));
  EXPECT_EQ(host.toasts, (std::vector<std::string>{"the page input failed", "Submit has no action", "Comment pasted"}));
}

TEST(FrameRequests, LinkPropertiesOpenTheDialogForThePagesNthLink) {
  Host host;
  host.add_document(std::nullopt);
  // Both links are on page 1 but have annotation indexes 2 and 6, so position among the links and
  // index within the page's annotations cannot be confused.
  quarn_annot::links::LinkItem a, b;
  a.page = 1;
  a.index = 2;
  b.page = 1;
  b.index = 6;
  TestHook::link_items(*host.doc) = std::vector<quarn_annot::links::LinkItem>{a, b};
  // The second number counts the links of the page from zero: {1, 1} is the second link of page 1,
  // whose annotation index is 6. The host is given that index, not the position.
  host.tab_view.requests.link_properties = canvas::LinkRef{1, 1};
  host.apply({});
  EXPECT_EQ(host.log, (std::vector<std::string>{"link 1 6"}));
  // A link the document no longer has is said so, not offered.
  host.log.clear();
  // Position 2 would be a third link, and the page has two.
  host.tab_view.requests.link_properties = canvas::LinkRef{1, 2};
  host.apply({});
  EXPECT_EQ(host.toasts, (std::vector<std::string>{"The link is no longer in the document."}));
}

TEST(FrameRequests, APressedButtonIsCarriedOut) {
  Host host;
  // The press sits in the view's slot and not in the frame's requests, so this also covers the
  // path by which slots are picked up.
  host.tab_view.requests.button_press = canvas::ButtonPressRequest{"Next", {quarn_forms::af::ButtonAction::Named{"NextPage"}}};
  host.apply({});
  EXPECT_EQ(host.log, (std::vector<std::string>{"button Next"}));
  EXPECT_TRUE(host.toasts.empty());
  // A press left in its slot would be carried out again on the next frame.
  EXPECT_FALSE(host.tab_view.requests.button_press);
}

TEST(FrameRequests, SlotsAreEmptiedWhenTaken) {
  // No document is added, so most of these requests cannot succeed. The slots must be emptied all
  // the same, or each failure would be reported on every later frame.
  Host host;
  auto& slots = host.tab_view.requests;
  slots.attach_file_comment = canvas::PagePoint{1, 2, 3};
  slots.make_comment_default = canvas::CommentRef{0, 1};
  slots.new_link = canvas::NewLinkRequest{0, {0, 0, 1, 1}};
  slots.link_properties = canvas::LinkRef{0, 0};
  slots.text_mark = canvas::TextMarkRequest{.page = 0, .quads = {{0, 0, 1, 0, 0, 1, 1, 1}}};
  slots.button_press = canvas::ButtonPressRequest{"OK", {quarn_forms::af::ButtonAction::Named{"Print"}}};
  slots.field_notice = canvas::FieldNotice{false, "Name"};
  slots.error = "left by a workflow";
  host.apply({});
  EXPECT_FALSE(slots.attach_file_comment || slots.make_comment_default || slots.new_link || slots.link_properties ||
               slots.text_mark || slots.button_press || slots.field_notice || slots.error);
  const auto toasts = host.toasts.size();
  // Eight slots were filled. The button press is accepted by the host without a toast, as in the
  // test above, which leaves seven others to be spoken for.
  EXPECT_GE(toasts, 7u);
  host.apply({});  // nothing left to do a second time
  EXPECT_EQ(host.toasts.size(), toasts);
}

// Both places hold an error in the same frame. The view's own one is shown and the one from the
// pages does not add a second toast.
TEST(FrameRequests, TheViewsErrorComesBeforeThePageDrawings) {
  Host host;
  host.tab_view.requests.error = "from the view";
  canvas::FrameRequests r;
  r.error = "from the pages";
  host.apply(std::move(r));
  EXPECT_EQ(host.toasts, std::vector<std::string>{"from the view"});
}

TEST(FrameRequests, ALaterEditReplacesOneStillWaiting) {
  Host host;
  host.add_document(std::nullopt);
  // This edit is waiting before the frame's requests are applied, as if an earlier action had
  // queued it.
  host.tab_view.requests.queue_edit(edit::Flatten{.comments = true});
  canvas::FrameRequests r;
  r.page_menu = menu(PageMenuKind::DeletePage, 2);
  host.apply(std::move(r));
  ASSERT_TRUE(host.tab_view.requests.pending_edit);
  // get_if gives null when the variant holds another type, so a flatten edit that had survived
  // would be caught by the next check rather than throw.
  const auto* del = std::get_if<edit::DeletePages>(&host.tab_view.requests.pending_edit->value);
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(del->pages, std::vector<std::size_t>{2});
  EXPECT_EQ(host.tab_view.requests.pending_edit->key(), "Delete page");
  // take_edit hands the edit over and empties the slot in one step, so the same edit cannot be
  // taken twice.
  auto taken = host.tab_view.requests.take_edit();
  EXPECT_TRUE(taken);
  EXPECT_FALSE(host.tab_view.requests.pending_edit);
}

// Without a document the edit is dropped silently: nothing is queued for a tab that is gone, and
// the user is not bothered with a message about it.
TEST(FrameRequests, EditsNeedTheDocument) {
  Host host;  // the tab's document was closed in this frame
  canvas::FrameRequests r;
  r.page_menu = menu(PageMenuKind::FlattenComments);
  host.apply(std::move(r));
  EXPECT_FALSE(host.tab_view.requests.pending_edit);
  EXPECT_TRUE(host.toasts.empty());
}

// A refusal has to be spoken once per request and must not be accompanied by any real action. The
// enabled set stays empty throughout, so what depends on a command id is refused even where
// provides is true.
TEST(FrameRequests, WhatThisBuildLacksIsRefusedNeverDone) {
  struct Case {
    PageMenuKind kind;
    bool provides;
    std::string toast;
  };
  const std::vector<Case> cases = {
      // A host that can't paste images says so by the command's label.
      {PageMenuKind::PasteImage, true, "`edit.paste` is not available yet"},
      {PageMenuKind::AddNote, true, "\u201cAdd a sticky note\u201d is not available yet"},
      {PageMenuKind::Print, true, "\u201cPrint\u201d is not available yet"},
      {PageMenuKind::SnapshotTool, true, "\u201cTake a snapshot\u201d is not available yet"},
      {PageMenuKind::Export, false, "\u201cExport to Word\u201d is not available yet"},
  };
  // A fresh host per case keeps the toasts apart, so the comparison below also proves that exactly
  // one was shown.
  for (const Case& c : cases) {
    Host host;
    host.provides = c.provides;
    canvas::FrameRequests r;
    r.page_menu = menu(c.kind);
    host.apply(std::move(r));
    EXPECT_EQ(host.toasts, std::vector<std::string>{c.toast}) << static_cast<int>(c.kind);
    // A "side" line is allowed because Export is refused by the host's own answer: select_tool is
    // asked, logs the call and returns false, and the toast follows.
    for (const auto& line : host.log) EXPECT_TRUE(line == "toast" || line.starts_with("side")) << line;
  }
  Host host;
  canvas::FrameRequests r;
  // An image action has its own slot and refusal text, so it is checked apart from the page menu
  // kinds.
  r.image = canvas::ImageAction{canvas::ImageKind::Save, 0, 1};
  host.apply(std::move(r));
  EXPECT_EQ(host.toasts, std::vector<std::string>{"\u201cSave as\u201d is not available yet"});
}

TEST(FrameRequests, EnabledKindsAreCarriedOut) {
  Host host;
  // Two of the four kinds below need a command id. The view rotation and the export are carried
  // out without one, on the strength of the host's true answer.
  host.enabled = {"print.dialog", "file.properties"};
  for (PageMenuKind kind : {PageMenuKind::Print, PageMenuKind::RotateViewCw, PageMenuKind::Properties,
                            PageMenuKind::Export}) {
    canvas::FrameRequests r;
    r.page_menu = menu(kind);
    host.apply(std::move(r));
  }
  // One log across four frames: print runs a command, while the other three go to a dedicated host
  // operation each.
  EXPECT_EQ(host.log,
            (std::vector<std::string>{"run print.dialog", "rotate cw", "dialog properties", "side export"}));
  EXPECT_TRUE(host.toasts.empty());
}

TEST(FrameRequests, CopyTakesTheSelectedTextWhenNoPictureIsSelected) {
  Host host;
  host.enabled = {"edit.copy"};
  host.selected_text = true;
  canvas::FrameRequests r;
  r.page_menu = menu(PageMenuKind::Copy);
  host.apply(std::move(r));
  EXPECT_EQ(host.log, std::vector<std::string>{"run edit.copy"});

  Host nothing;  // no selection, no right-click point: nothing happens
  nothing.enabled = {"edit.copy"};
  canvas::FrameRequests again;
  again.page_menu = menu(PageMenuKind::Copy);
  nothing.apply(std::move(again));
  EXPECT_TRUE(nothing.log.empty());
}

TEST(FrameRequests, NewTableTakesTheFirstFreeNumber) {
  // Numbers 1, 2 and 4 are taken, so 3 is the first gap. "Table2_N3" counts as table 2, since a
  // column name carries its table's number in front of the suffix.
  EXPECT_EQ(canvas::next_table_number(named({"Table1", "Table2_N3", "Table4"})), 3u);
  // None of these counts as a numbered table: there is no digit, a letter or a sign follows the
  // word, or the case differs. The result is therefore 1.
  EXPECT_EQ(canvas::next_table_number(named({"Table", "Tablet", "Table+7", "table1"})), 1u);
  // A number too large to hold is passed over instead of wrapping round to some small value, which
  // leaves 1 taken and 2 free.
  EXPECT_EQ(canvas::next_table_number(named({"Table99999999999999999999999", "Table1"})), 2u);
  EXPECT_EQ(canvas::next_table_number({}), 1u);
}

TEST(FrameRequests, FieldNoticeTexts) {
  Host host;
  canvas::FrameRequests r;
  // The false flag gives the read-only wording; the true flag in the first test of this group
  // gives "has no action".
  r.field_notice = canvas::FieldNotice{false, "Name"};
  host.apply(std::move(r));
  EXPECT_EQ(host.toasts, std::vector<std::string>{"Name is read-only"});
}

TEST(FrameRequests, RemoteLinks) {
  // Runs one link in a host of its own and returns the log, so an earlier link cannot leave
  // anything waiting for the next.
  const auto run = [](std::string spec, bool waiting) {
    Host host;
    host.add_document(std::string("/tmp/quarn-links/source.pdf"));
    host.confirmation_waiting = waiting;
    canvas::FrameRequests r;
    r.remote_link = canvas::RemoteLinkRequest{host.tab_view.doc, std::move(spec), {}};
    host.apply(std::move(r));
    return host.log;
  };
  // A spec relative to the source document is opened at once, whereas the absolute one on the next
  // line is held for confirmation, although both name a file in the source's folder.
  EXPECT_EQ(run("other.pdf", false), std::vector<std::string>{"open other.pdf"});
  EXPECT_EQ(run("/tmp/quarn-links/other.pdf", false), std::vector<std::string>{"hold other.pdf"});
  // While a confirmation is already waiting, a further link is ignored altogether: no second
  // question and no toast.
  EXPECT_TRUE(run("other.pdf", true).empty());
  // An empty spec names no file and is refused with a message.
  const auto refused = run("", false);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], "toast");
}

TEST(FrameRequests, LinksClickedOnAPage) {
  using Target = quarn_render::inspect::model::LinkTarget;
  // Adds the two operations that layer links need and the plain host does not record.
  struct LinkHost : Host {
    std::optional<bool> layers_changed;
    bool invalidated = false;
    // The optional has three readings: true for layers changed, false for nothing changed, and no
    // value for an operation that is not provided. The test uses the first and the last.
    std::optional<bool> set_layer_state(quarn_desktop::DocId, const Target::Layers&) override {
      return layers_changed;
    }
    void invalidate_content(std::size_t) override { invalidated = true; }
  };
  LinkHost host;
  canvas::FrameRequests r;
  // Unlike the tests above, this calls activate_link directly. An unsupported action is reported
  // at once through the host, leaving the frame's requests out of it.
  canvas::activate_link(host, 0, {host.tab_view.doc, Target{Target::Action{"Launch"}}}, r);
  EXPECT_EQ(host.toasts, std::vector<std::string>{"This PDF uses the unsupported Launch action."});

  host.layers_changed = true;
  canvas::activate_link(host, 0, {host.tab_view.doc, Target{Target::Layers{}}}, r);
  // Changed layers alter what the page shows, so its content must be invalidated to be drawn
  // again.
  EXPECT_TRUE(host.invalidated);
  host.layers_changed = std::nullopt;
  canvas::activate_link(host, 0, {host.tab_view.doc, Target{Target::Layers{}}}, r);
  EXPECT_EQ(host.toasts.back(), "`link.layers` is not available yet");

  // A link to another file is not opened here. It is put into the frame's requests, to be handled
  // with the rest when they are applied.
  canvas::activate_link(host, 0, {host.tab_view.doc, Target{Target::Remote{.file = "other.pdf"}}}, r);
  ASSERT_TRUE(r.remote_link);
  EXPECT_EQ(r.remote_link->file_spec, "other.pdf");
}

TEST(FrameRequests, CommentMenuActions) {
  Host host;
  canvas::FrameRequests r;
  auto& view = host.tab_view.requests;
  // Image actions go into the frame's requests, whereas an edit goes straight to the view's
  // pending slot; the function needs both targets for that reason.
  canvas::take_canvas_action(host, view, {canvas::CanvasAction::CopyImage{1, 2}}, r);
  EXPECT_EQ(r.image, (canvas::ImageAction{canvas::ImageKind::Copy, 1, 2, std::nullopt, std::nullopt}));
  // The later action replaces the image request of the earlier one, as there is a single slot for
  // it.
  canvas::take_canvas_action(host, view, {canvas::CanvasAction::CopyImageAsFile{1, 3}}, r);
  EXPECT_EQ(r.image->kind, canvas::ImageKind::CopyAsFile);
  canvas::take_canvas_action(
      host, view, {canvas::CanvasAction::ApplyEdit{std::make_shared<edit::Edit>(edit::Flatten{.comments = true})}}, r);
  ASSERT_TRUE(view.pending_edit);
  EXPECT_EQ(view.pending_edit->key(), "Flatten comments");
}

// ---- Delete and cancel keys ----

TEST(CanvasKeys, EscapeGivesTheCommentToolBackOnce) {
  canvas::ViewRequests view;
  canvas::canvas_keys::KeyFrame frame;
  frame.tool = state::tool::Comment{quarn_desktop::state::comments::CommentTool::Note};
  canvas::canvas_keys::handle({.escape = true}, false, view, frame);
  EXPECT_TRUE(std::holds_alternative<state::tool::Select>(frame.tool));
  // A second press on the Select tool has nothing left to give back and must leave it as it is.
  canvas::canvas_keys::handle({.escape = true}, false, view, frame);
  EXPECT_TRUE(std::holds_alternative<state::tool::Select>(frame.tool));
}

// The Escape that leaves full screen gives back the tool full screen kept
// aside; the page view then sees the same press and must not drop it.
TEST(CanvasKeys, TheEscapeThatLeftFullScreenKeepsTheToolItGaveBack) {
  canvas::ViewRequests view;
  // Two unlike tools are tried, so the exemption is shown not to depend on the comment tool alone.
  for (const state::QuickTool& tool :
       {state::QuickTool{state::tool::Comment{quarn_desktop::state::comments::CommentTool::Highlight}},
        state::QuickTool{state::tool::Fill{"text"}}}) {
    canvas::canvas_keys::KeyFrame frame;
    frame.tool = tool;
    frame.escape_left_full_screen = true;
    canvas::canvas_keys::handle({.escape = true}, false, view, frame);
    EXPECT_EQ(frame.tool, tool);
    // The flag speaks for one press only. Cleared here by hand, it stands for a later frame in
    // which Escape acts as usual.
    frame.escape_left_full_screen = false;
    canvas::canvas_keys::handle({.escape = true}, false, view, frame);
    EXPECT_TRUE(std::holds_alternative<state::tool::Select>(frame.tool)) << "a later Escape still gives it back";
  }
}

// Escape peels off one layer per press: first the selected comment, then a drawing in progress,
// and the tool last. Three presses are needed here because the drawing is begun after the first.
TEST(CanvasKeys, EscapeEndsACommentSelectionBeforeTheTool) {
  namespace cs = quarn_desktop::tools::comments::state;
  canvas::ViewRequests view;
  cs::CommentView comments;
  comments.selected = cs::CommentKey{0, 2};
  canvas::canvas_keys::KeyFrame frame;
  frame.tool = state::tool::Comment{quarn_desktop::state::comments::CommentTool::Note};
  frame.comments = &comments;
  canvas::canvas_keys::handle({.escape = true}, false, view, frame);
  EXPECT_FALSE(comments.selected);
  EXPECT_TRUE(std::holds_alternative<state::tool::Comment>(frame.tool)) << "the first Escape only deselects";
  comments.gesture = cs::gesture::Draw{{{1, 1}}, 0};
  canvas::canvas_keys::handle({.escape = true}, false, view, frame);
  EXPECT_FALSE(comments.gesture);
  EXPECT_TRUE(std::holds_alternative<state::tool::Comment>(frame.tool)) << "a drawing is cancelled, the tool stays";
  canvas::canvas_keys::handle({.escape = true}, false, view, frame);
  EXPECT_TRUE(std::holds_alternative<state::tool::Select>(frame.tool));
}

// The second argument of handle is true while text is being typed; Escape and Delete then belong
// to the text field. Both keys are sent at once, against a selected link first and against
// selected added content after that.
TEST(CanvasKeys, TypingNeverActsOnTheCanvas) {
  canvas::ViewRequests view;
  view.selected_link = canvas::LinkRef{0, 0};
  quarn_desktop::tool_states::content::ContentView content;
  content.selected = std::pair<std::size_t, std::size_t>{0, 0};
  canvas::canvas_keys::KeyFrame frame;
  frame.tool = state::tool::Link{};
  frame.content = &content;
  canvas::canvas_keys::handle({.escape = true, .erase = true}, true, view, frame);
  EXPECT_TRUE(view.selected_link);
  EXPECT_FALSE(view.pending_edit);
  EXPECT_TRUE(std::holds_alternative<state::tool::Link>(frame.tool));
  frame.tool = state::tool::AddText{};
  frame.content_editing = true;
  canvas::canvas_keys::handle({.escape = true, .erase = true}, true, view, frame);
  EXPECT_TRUE(content.selected);
  EXPECT_FALSE(view.pending_edit);
}

TEST(CanvasKeys, DeleteQueuesTheSelectedLinksRemoval) {
  Host host;
  host.add_document(std::nullopt);
  quarn_annot::links::LinkItem first, second;
  first.page = 1;
  first.index = 4;
  second.page = 1;
  second.index = 9;
  TestHook::link_items(*host.doc) = std::vector{first, second};
  canvas::ViewRequests view;
  // Position 1 on page 1 is the second link, so the queued removal must carry annotation index 9
  // and not 4.
  view.selected_link = canvas::LinkRef{1, 1};
  canvas::canvas_keys::KeyFrame frame;
  frame.tool = state::tool::Link{};
  // The link is looked up through the document, since the selection holds a position and the edit
  // needs the whole item.
  frame.document = host.doc.get();
  canvas::canvas_keys::handle({.erase = true}, false, view, frame);
  ASSERT_TRUE(view.pending_edit);
  EXPECT_EQ(view.pending_edit->key(), "Delete link");
  const auto& removed = std::get<edit::DeleteLinks>(view.pending_edit->value).links;
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].index, 9u);
  // The selection goes as soon as the removal is queued; kept, its position could point at a
  // different link afterwards.
  EXPECT_FALSE(view.selected_link);
}

// A selected added text box or picture: Delete queues its removal and
// Escape lets it go, while content is edited and no text draft is open;
// under the edit text tool a picked page image keeps the keys.
TEST(CanvasKeys, DeleteAndEscapeActOnTheSelectedAddedItem) {
  namespace tc = quarn_desktop::tool_states::content;
  // The last member is the expected result: whether the keys reach the selected item under these
  // conditions.
  struct Case {
    const char* what;
    state::QuickTool tool;
    bool content_editing, draft, image_picked, acts;
  };
  const Case cases[] = {
      {"add text", state::tool::AddText{}, true, false, false, true},
      {"edit text", state::tool::EditText{}, true, false, false, true},
      {"the edit tool shown", state::tool::Select{}, true, false, false, true},
      {"a text draft open", state::tool::AddText{}, true, true, false, false},
      {"a page image picked", state::tool::EditText{}, true, false, true, false},
      {"content not edited", state::tool::Select{}, false, false, false, false},
  };
  for (const Case& c : cases)
    for (const bool erase : {true, false}) {
      canvas::ViewRequests view;
      if (c.image_picked) view.image_selection = canvas::ImageSelection{1, 0, false};
      tc::ContentView content;
      content.selected = std::pair<std::size_t, std::size_t>{1, 3};
      if (c.draft) content.draft = tc::TextDraft{};
      canvas::canvas_keys::KeyFrame frame;
      frame.tool = c.tool;
      frame.content_editing = c.content_editing;
      frame.content = &content;
      // Exactly one key is down in each run: Delete when erase is true, Escape when it is false.
      canvas::canvas_keys::handle({.escape = !erase, .erase = erase}, false, view, frame);
      EXPECT_EQ(content.selected.has_value(), !c.acts) << c.what << (erase ? ", Delete" : ", Escape");
      // An edit is expected only from Delete in a case that acts. Escape deselects without
      // queueing, and a case that does not act leaves both things alone.
      if (!(erase && c.acts)) {
        EXPECT_FALSE(view.pending_edit) << c.what;
        continue;
      }
      ASSERT_TRUE(view.pending_edit) << c.what;
      EXPECT_EQ(view.pending_edit->key(), "Delete content");
      const auto& removed = std::get<edit::DeleteAdded>(view.pending_edit->value);
      EXPECT_EQ(removed.page, 1u) << c.what;
      EXPECT_EQ(removed.item, 3u) << c.what;
    }

  // An image edit already waiting is not displaced.
  canvas::ViewRequests view;
  // Here the waiting edit wins, the opposite of a page menu edit, which replaces the one still
  // waiting.
  view.queue_edit(edit::PageImage{quarn_engine::doc_state::ImageEdit{quarn_engine::doc_state::ImageEdit::Delete{}}, 1, 0});
  tc::ContentView content;
  content.selected = std::pair<std::size_t, std::size_t>{1, 3};
  canvas::canvas_keys::KeyFrame frame;
  frame.tool = state::tool::AddText{};
  frame.content_editing = true;
  frame.content = &content;
  canvas::canvas_keys::handle({.erase = true}, false, view, frame);
  EXPECT_TRUE(std::holds_alternative<edit::PageImage>(view.pending_edit->value));

  // A selection the document no longer holds (its addition undone) is let
  // go by Delete, with nothing queued; one it holds is deleted.
  Host host;
  host.add_document(std::nullopt);
  quarn_edit::added::types::MarkerScan scan;
  // Page 1 gets a single added item, so on that page unit 0 exists and unit 1 does not.
  scan.items.push_back(quarn_edit::added::types::Added{.page = 1});
  TestHook::added_scan(*host.doc) = scan;
  for (const std::size_t unit : {std::size_t{1}, std::size_t{0}}) {
    canvas::ViewRequests here;
    tc::ContentView chosen;
    chosen.selected = std::pair<std::size_t, std::size_t>{1, unit};
    canvas::canvas_keys::KeyFrame on;
    on.tool = state::tool::AddText{};
    on.content_editing = true;
    on.content = &chosen;
    // The frames above had no document and Delete queued its edit unchecked; with one set, the
    // selection is compared with what the document holds.
    on.document = host.doc.get();
    canvas::canvas_keys::handle({.erase = true}, false, here, on);
    EXPECT_FALSE(chosen.selected) << unit;
    EXPECT_EQ(here.pending_edit.has_value(), unit == 0) << unit;
  }
}

// A selected link survives only under a tool that can work with it. Escape clears it under the
// link tool, the hand tool drops it with no key pressed, and content editing keeps it.
TEST(CanvasKeys, LinkSelectionUnderOtherToolsIsDropped) {
  canvas::ViewRequests view;
  view.selected_link = canvas::LinkRef{0, 0};
  canvas::canvas_keys::KeyFrame frame;
  frame.tool = state::tool::Link{};
  canvas::canvas_keys::handle({.escape = true}, false, view, frame);
  EXPECT_FALSE(view.selected_link);

  view.selected_link = canvas::LinkRef{0, 0};
  frame.tool = state::tool::Hand{};
  canvas::canvas_keys::handle({}, false, view, frame);
  EXPECT_FALSE(view.selected_link);

  view.selected_link = canvas::LinkRef{0, 0};
  frame.tool = state::tool::EditText{};
  frame.content_editing = true;
  canvas::canvas_keys::handle({}, false, view, frame);
  EXPECT_TRUE(view.selected_link);
}

TEST(CanvasKeys, AQueuedCropGivesTheToolBack) {
  canvas::ViewRequests view;
  view.queue_edit(edit::SetPageBox{.geometry = {}, .pages = {0}});
  canvas::canvas_keys::KeyFrame frame;
  frame.tool = state::tool::Crop{};
  // Either wording is accepted, since only the link between a crop edit and the tool matters here.
  const std::string key(view.pending_edit->key());
  ASSERT_TRUE(key == "Crop page" || key == "Crop pages") << key;
  // No key is down: the waiting crop edit alone is enough to return to Select, so handle has to
  // run on frames without input too.
  canvas::canvas_keys::handle({}, false, view, frame);
  EXPECT_TRUE(std::holds_alternative<state::tool::Select>(frame.tool));

  frame.tool = state::tool::AddText{};
  // Finished text gives the tool back in the same way, this time through a flag in the frame
  // instead of the pending edit.
  frame.added_text_finished = true;
  canvas::canvas_keys::handle({}, false, view, frame);
  EXPECT_TRUE(std::holds_alternative<state::tool::Select>(frame.tool));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
