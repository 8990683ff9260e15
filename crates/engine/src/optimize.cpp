#include "quarn_optimize/optimize.hpp"

#include <algorithm>

#include "quarn_engine/optimizer.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_organize/dedup.hpp"
#include "quarn_redact/sanitize.hpp"

namespace quarn_engine::optimizer {

namespace {

constexpr std::size_t kJobCacheObjects = 1048576;
constexpr std::size_t kJobCacheBytes = 134217728;

}  // namespace

float OptimizeStage::fraction() const {
  struct Share {
    float operator()(const RemovingUserData&) const { return 0.0f; }
    float operator()(const MergingFragments&) const { return 0.03f; }
    float operator()(const Image& i) const {
      if (i.total == 0) return 0.80f;
      return 0.05f + 0.75f * static_cast<float>(std::min(i.done, i.total)) / static_cast<float>(i.total);
    }
    float operator()(const CleaningUp&) const { return 0.80f; }
    float operator()(const MergingObjects&) const { return 0.85f; }
    float operator()(const Writing&) const { return 0.90f; }
  };
  return std::visit(Share{}, value);
}

OptimizeStage OptimizeStage::from(const quarn_optimize::Stage& stage) {
  if (const auto* i = std::get_if<quarn_optimize::Stage::Image>(&stage.value))
    return Image{i->done, i->total};
  if (std::holds_alternative<quarn_optimize::Stage::Fragments>(stage.value)) return MergingFragments{};
  return CleaningUp{};
}

std::expected<OptimizeOutcome, error::EditError> OptimizeJob::work(const StageCallback& go_on) && {
  using error::EditError;
  quarn_cos::document::Document working = std::move(document_);
  // Every pass below (the merge, the survey, the clean-ups, the merge of
  // equal objects, the writer) reads the whole document again: the copy
  // keeps what it parsed for all of them, within a budget of its own,
  // instead of the editor's cache, which holds a working set.
  working.own_object_cache(kJobCacheObjects, kJobCacheBytes);
  // Typed passwords never travel in a copy, neither in the AcroForm nor in
  // the XFA data.
  if (auto cleared = doc_state::clear_passwords(working); !cleared) return std::unexpected(cleared.error());

  if (!go_on(OptimizeStage::RemovingUserData{})) return std::unexpected(EditError::cancelled());
  OptimizeOutcome outcome;
  if (!hidden_.empty()) {
    // The removal changes the copy step by step; when it finds nothing it may
    // still have touched the copy, so the backup goes back.
    auto backup = working.clone();
    auto removed = quarn_redact::sanitize::remove_hidden(working, hidden_);
    if (removed) {
      outcome.discarded = std::move(*removed);
    } else if (removed.error().kind() == quarn_redact::RedactError::Kind::NoMarks) {
      working = std::move(backup);
    } else {
      return std::unexpected(EditError::redact(removed.error()));
    }
  }

  auto report = quarn_optimize::optimize_with_progress(
      working, options_,
      [&](const quarn_optimize::Stage& stage) { return go_on(OptimizeStage::from(stage)); });
  if (!report) {
    if (report.error().kind() == quarn_optimize::OptimizeError::Kind::Cancelled)
      return std::unexpected(EditError::cancelled());
    return std::unexpected(EditError::optimize(report.error()));
  }
  outcome.report = *report;

  if (!go_on(OptimizeStage::MergingObjects{})) return std::unexpected(EditError::cancelled());
  std::vector<quarn_cos::object::ObjRef> refs;
  for (std::uint32_t num : working.object_numbers()) refs.push_back({num, working.generation(num)});
  outcome.merged_objects = quarn_organize::dedupe::dedupe_resources(working, refs, false);

  if (!go_on(OptimizeStage::Writing{})) return std::unexpected(EditError::cancelled());
  auto bytes = quarn_cos::writer::write_full(working, write_options_);
  if (!bytes) return std::unexpected(EditError::write_failed(bytes.error().message()));
  outcome.bytes = std::make_shared<const quarn_cos::Contents>(std::move(*bytes));
  return outcome;
}

}  // namespace quarn_engine::optimizer

namespace quarn_engine::session {

std::expected<optimizer::OptimizeJob, EditError> Session::optimize_job(
    DocId id, const quarn_optimize::OptimizeOptions& options,
    std::vector<quarn_redact::sanitize::Hidden> hidden) const {
  const auto* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  // An optimised copy is a full rewrite, which would invalidate signatures.
  if (doc->is_signed_) return std::unexpected(EditError::signed_document());
  if (!doc->editor_) return std::unexpected(EditError::read_only(doc->read_only_reason_.value_or("")));
  quarn_cos::writer::WriteOptions write;
  write.mod_date = now_date();
  write.id_seed = optimizer::kOptimizeIdSeed;
  write.object_streams =
      options.object_streams && options.compatibility != quarn_optimize::Compatibility::V1_4;
  return optimizer::OptimizeJob(doc->editor_->doc, std::move(hidden), std::move(write), options);
}

std::expected<std::pair<SharedBytes, doc_state::OptimizeReport>, EditError> Session::optimized_bytes(
    DocId id, const quarn_optimize::OptimizeOptions& options,
    std::vector<quarn_redact::sanitize::Hidden> hidden) const {
  auto job = optimize_job(id, options, std::move(hidden));
  if (!job) return std::unexpected(job.error());
  // Exhausted memory or a fault inside the optimiser fails this copy only.
  auto done = doc_state::guard(
      [&] { return std::move(*job).work([](const optimizer::OptimizeStage&) { return true; }); });
  if (!done) return std::unexpected(EditError::optimize_failed(done.error()));
  if (!*done) return std::unexpected(done->error());
  return std::make_pair(std::move((*done)->bytes), (*done)->report);
}

}  // namespace quarn_engine::session
