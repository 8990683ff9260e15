// What the comparison view's buttons do with the last comparison: its
// differences become comments on the new document, or its report opens as
// a document of its own.

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_engine/compare.hpp"

namespace quarn_desktop {

namespace cu = workflows::compare_ui;

void QuarnApp::compare_command(cu::CompareCommand command) {
  if (!compare_state) return;
  const DocId older = compare_state->old_doc;
  const DocId newer = compare_state->new_doc;
  const std::vector<std::size_t> pages = compare_state->pages;
  if (command == cu::CompareCommand::Report) {
    auto report = quarn_engine::compare::compare_report_of(docs.session, older, newer, pages);
    if (!report) {
      notify(report.error().message());
      return;
    }
    open_created(std::string(cu::kReportName), std::move(*report), "");
    return;
  }
  // Typing under way in the new document lands first, as its own step.
  sync_views();
  auto added = quarn_engine::compare::mark_differences_of(docs.session, older, newer, pages);
  if (!added) {
    notify(added.error().message());
    return;
  }
  if (const auto* doc = docs.session.get(newer); doc && *added > 0) {
    for (auto& view : view_state.views)
      if (view.doc == newer) canvas::cache::document_changed(view, doc->info());
    if (frame_ctx_ != nullptr) frame_ctx_->request_repaint();
  }
  notify(i18n::trn(i18n::current(), *added, "Added {n} comment", "Added {n} comments"));
}

}  // namespace quarn_desktop
