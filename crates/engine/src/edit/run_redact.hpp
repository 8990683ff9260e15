#pragma once
// The runner's redaction rows that need no applying of marks: clearing
// marks, removing chosen kinds of hidden information and sanitising.

#include <expected>

#include "quarn_cos/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/error.hpp"

namespace quarn_engine::edit::run {

std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const RemoveRedactionMarks& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const RemoveHidden& edit,
                                               EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const Sanitize& edit,
                                               EditCtx& ctx);

}  // namespace quarn_engine::edit::run
