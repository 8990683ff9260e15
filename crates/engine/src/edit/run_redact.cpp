#include "run_redact.hpp"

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
