#include "quarn_engine/optimizer.hpp"
#include "quarn_engine/session.hpp"

namespace quarn_engine::optimizer {

std::expected<std::pair<doc_state::SharedBytes, doc_state::OptimizeReport>, std::string> OptimizeJob::work(
    const std::function<bool()>& go_on) {
  (void)go_on;
  (void)settings_;
  return std::unexpected(std::string(kUnavailable));
}

}  // namespace quarn_engine::optimizer

namespace quarn_engine::session {

std::expected<optimizer::OptimizeJob, EditError> Session::optimize_job(DocId id, optimizer::OptimizeSettings settings,
                                                                       std::string text) const {
  const auto* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  // An optimised copy is a full rewrite, which would invalidate signatures.
  if (doc->is_signed) return std::unexpected(EditError::signed_document());
  if (!doc->editor) return std::unexpected(EditError::read_only(doc->read_only_reason.value_or("")));
  return optimizer::OptimizeJob(doc->editor->doc, settings, std::move(text));
}

std::expected<std::pair<SharedBytes, doc_state::OptimizeReport>, EditError> Session::optimized_bytes(
    DocId id, optimizer::OptimizeSettings settings, std::string text) const {
  auto job = optimize_job(id, settings, std::move(text));
  if (!job) return std::unexpected(job.error());
  auto done = job->work([] { return true; });
  if (!done) return std::unexpected(EditError::with_text(EditError::Kind::Optimize, done.error()));
  return std::move(*done);
}

}  // namespace quarn_engine::session
