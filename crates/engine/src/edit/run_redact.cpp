/*
 * Hands each redaction edit to the redaction component and turns that component's error into an
 * EditError. Applying marks first reduces the edit to a list of pages, then leaves the stamped
 * overlay streams in the context for the render check. The other steps leave the context alone and
 * return just success or failure.
 */
#include "run_redact.hpp"

#include <algorithm>

#include "quarn_redact/apply.hpp"

#include "quarn_redact/redact.hpp"
#include "quarn_redact/sanitize.hpp"

namespace quarn_engine::edit::run {

namespace {

template <typename T>
std::expected<void, error::EditError> redact(const std::expected<T, quarn_redact::RedactError>& r) {
  if (!r) return std::unexpected(error::EditError::redact(r.error()));
  return {};
}

}  // namespace

// No marks at all gives none, which stands for every page; a list that is present but empty gives
// an empty vector, so the two must not be merged.
std::optional<std::vector<std::size_t>> redaction_pages(const ApplyRedactions& edit) {
  if (!edit.marks) return std::nullopt;
  std::vector<std::size_t> pages;
  for (const auto& target : *edit.marks) pages.push_back(target.page);
  // Sorting comes first because std::unique drops only neighbouring repeats: marks on pages 4, 1,
  // 4 become 1, 4.
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  return pages;
}

std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const ApplyRedactions& edit,
                                               EditCtx& ctx) {
  auto stamped = quarn_redact::apply(document, redaction_pages(edit));
  if (!stamped) return std::unexpected(error::EditError::redact(stamped.error()));
  // The render check leaves the overlays out: their text lies over the marks.
  ctx.overlay_streams = std::move(*stamped);
  return {};
}

std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const RemoveRedactionMarks&,
                                               EditCtx&) {
  return redact(quarn_redact::clear_marks(document));
}

std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const RemoveHidden& edit,
                                               EditCtx&) {
  return redact(quarn_redact::sanitize::remove_hidden(document, edit.kinds));
}

std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const Sanitize&, EditCtx&) {
  return redact(quarn_redact::sanitize::sanitize(document));
}

}  // namespace quarn_engine::edit::run
