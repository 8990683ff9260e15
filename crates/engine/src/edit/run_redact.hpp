#pragma once
// The runner's redaction rows: applying and clearing marks, removing chosen
// kinds of hidden information and sanitising.

#include <expected>

#include "quarn_cos/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/error.hpp"

namespace quarn_engine::edit::run {

std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const ApplyRedactions& edit,
                                               EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const RemoveRedactionMarks& edit, EditCtx& ctx);
// The pages an ApplyRedactions names (from 0, ascending, once each); none
// for every page.
std::optional<std::vector<std::size_t>> redaction_pages(const ApplyRedactions& edit);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const RemoveHidden& edit,
                                               EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const Sanitize& edit,
                                               EditCtx& ctx);

}  // namespace quarn_engine::edit::run
