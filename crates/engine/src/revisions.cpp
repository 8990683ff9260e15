// Documents the user did not open from a file: bytes made in the program,
// earlier saved revisions of an open file, and smaller copies for sharing.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quarn_engine/session.hpp"
#include "quarn_optimize/options.hpp"

namespace quarn_engine::session {

namespace {

// The name without its ".pdf" endings; only the exact lower-case ending is
// taken off, so "x.PDF" keeps its own.
std::string stem_of(std::string name) {
  constexpr std::string_view kPdf = ".pdf";
  while (name.ends_with(kPdf)) name.resize(name.size() - kPdf.size());
  return name;
}

}  // namespace

std::expected<DocId, OpenError> Session::open_new(std::string name, SharedBytes bytes) {
  auto opened = open(name, std::nullopt, std::move(bytes));
  if (!opened) return std::unexpected(opened.error());
  // Nothing of it is on disk yet: it stays unsaved even when every later
  // edit is undone, and its first state is offered for a recovery snapshot.
  if (auto* doc = get_mut(*opened)) {
    doc->modified_ = true;
    if (doc->editor_) doc->editor_->forced_modified = true;
    doc->changes_ += 1;
  }
  return *opened;
}

std::expected<DocId, std::string> Session::open_revision(DocId id, std::size_t revision) {
  const auto* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document().message());
  // The ends are offsets into the bytes the object layer read, so the cut
  // is taken from those same bytes; edits made since are not in them.
  std::vector<std::uint64_t> ends;
  quarn_cos::SharedBuffer source;
  if (doc->editor_) {
    ends = doc->editor_->doc.revision_ends();
    source = doc->editor_->doc.source;
  }
  if (revision == 0 || revision > ends.size() || !source) {
    return std::unexpected(fmt::format("the document has {} revision(s)", ends.size()));
  }
  auto name = fmt::format("{} (revision {}).pdf", stem_of(doc->name_), revision);
  auto end = std::min<std::uint64_t>(ends[revision - 1], source->size());
  auto cut = std::make_shared<const quarn_cos::Contents>(source->begin(),
                                                               source->begin() + static_cast<std::ptrdiff_t>(end));
  auto opened = open(name, std::nullopt, std::move(cut));
  if (!opened) return std::unexpected(opened.error().message());
  return *opened;
}

std::expected<ReducedCopy, EditError> Session::reduced_bytes(DocId id) const {
  // optimized_bytes drops the merged-object count, so the job is run here.
  auto job = optimize_job(id, quarn_optimize::Preset::options(quarn_optimize::Preset::Standard), {});
  if (!job) return std::unexpected(job.error());
  auto done = doc_state::guard(
      [&] { return std::move(*job).work([](const optimizer::OptimizeStage&) { return true; }); });
  if (!done) return std::unexpected(EditError::optimize_failed(done.error()));
  if (!*done) return std::unexpected(done->error());
  auto& outcome = **done;
  return ReducedCopy{std::move(outcome.bytes), outcome.report.images_refused, outcome.merged_objects};
}

}  // namespace quarn_engine::session
