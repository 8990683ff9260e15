// Deleting comments through the application's edit road: the selection
// never ends up naming another comment than the user picked.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app_harness.hpp"
#include "open_support.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_desktop/tools/comments/paint.hpp"

namespace QUARN_TEST_FILE {
namespace {

using namespace app_test;
namespace qd = quarn_desktop;
namespace cm = quarn_desktop::tools::comments;
namespace edit = quarn_engine::edit;

TEST(CommentDelete, TheSelectionFollowsItsCommentOrLetsGo) {
  // Declared before the app, so the directory is destroyed after it.
  TempDir dir;
  auto app = started(dir);
  auto shared = std::make_shared<const quarn_cos::Contents>(open_support::pdf_bytes(1));
  auto id = qd::open::try_open(app->docs, "a.pdf", std::nullopt, shared, true);
  ASSERT_TRUE(id.has_value());
  app->docs.active = 0;
  app->process_pending_edits();  // brings the views up to date
  ASSERT_EQ(app->view_state.views.size(), 1u);
  // Three drawings at different x positions get different rectangles, which lets the test
  // recognise one of them after its index has changed. Each is applied before the next is queued.
  for (double x : {100.0, 200.0, 300.0}) {
    const auto shape = cm::paint::drawn_shape(cm::CommentTool::Ink, std::vector<cm::state::UserPoint>{{x, 100}, {x + 20, 140}});
    app->view_state.views.at(0).requests.queue_edit(cm::paint::new_comment(0, &app->prefs, cm::CommentTool::Ink, *shape));
    ASSERT_TRUE(app->process_pending_edits());
  }
  // A function rather than a stored reference, so that rect_of reads the records as they are after
  // the deletion and not those from before it.
  const auto& info = [&]() -> const auto& { return app->docs.session.get(*id)->info(); };
  std::optional<std::size_t> last;
  for (const auto& a : info().annotations)
    if (a.subtype == "Ink") last = a.index;
  ASSERT_TRUE(last);
  const auto rect_of = [&](std::size_t index) {
    for (const auto& a : info().annotations)
      if (a.page == 0 && a.index == index) return std::optional(a.rect);
    // The type is spelled out because both returns of the lambda must deduce the same optional.
    // decltype does not evaluate its operand, so an empty list does no harm here.
    return std::optional<decltype(info().annotations[0].rect)>();
  };
  const auto picked = rect_of(*last);
  auto& comments = app->view_state.views.at(0).comments;
  // The main selection names the last drawing and the second one the comment about to go. Removing
  // entry 0 shifts the entries after it, so the old index no longer finds the same drawing.
  comments.selected = cm::state::CommentKey{0, *last};
  comments.also_selected = {{0, 0}};

  app->view_state.views.at(0).requests.queue_edit(edit::DeleteComment{{0, 0}});
  ASSERT_TRUE(app->process_pending_edits());
  EXPECT_TRUE(comments.also_selected.empty()) << "the deleted comment is no longer selected";
  // Letting go of the selection is accepted as well; what must not happen is a key that now leads
  // to another rectangle.
  if (comments.selected) {
    EXPECT_EQ(rect_of(comments.selected->second), picked) << "still the same comment";
  }
  app->shutdown();
}

// A note's pop-up goes with it from the page's list, so the comments after
// it move up by two places.
TEST(CommentDelete, TheSelectionFollowsItsCommentPastADeletedNotesPopUp) {
  TempDir dir;
  auto app = started(dir);
  quarn_testkit::PdfBuilder b;
  // Both numbers are reserved before any object is written, because the page's list, the note and
  // the pop-up refer to one another.
  const auto note = b.reserve(), popup = b.reserve();
  const auto n = std::to_string(note) + " 0 R", p = std::to_string(popup) + " 0 R";
  b.add_page("", 612, 792,
             "/Annots [" + n + " " + p + " << /Type /Annot /Subtype /Square /Rect [300 300 400 400] >>]");
  b.set(note, "<< /Type /Annot /Subtype /Text /Rect [72 700 92 720] /Contents (Look) /Popup " + p + " >>");
  b.set(popup, "<< /Type /Annot /Subtype /Popup /Rect [100 600 300 700] /Parent " + n + " >>");
  auto id = qd::open::try_open(app->docs, "a.pdf", std::nullopt,
                               std::make_shared<const quarn_cos::Contents>(b.build()), true);
  ASSERT_TRUE(id.has_value());
  app->docs.active = 0;
  app->process_pending_edits();
  ASSERT_EQ(app->view_state.views.size(), 1u);
  auto& comments = app->view_state.views.at(0).comments;
  // Places in the page's list: 0 is the note, 1 its pop-up and 2 the square, which is written
  // directly into the list.
  comments.selected = cm::state::CommentKey{0, 2};

  app->view_state.views.at(0).requests.queue_edit(edit::DeleteComment{{0, 0}});
  ASSERT_TRUE(app->process_pending_edits());
  const auto& records = app->docs.session.get(*id)->info().annotations;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].subtype, "Square");
  // Compared with the index the remaining record reports, so the test follows the summary's own
  // numbering instead of assuming it.
  EXPECT_EQ(comments.selected, (cm::state::CommentKey{0, records[0].index})) << "still the square";
  app->shutdown();
}

}  // namespace
}  // namespace QUARN_TEST_FILE
