#pragma once
// The runner's steps for editing existing page text: replacing one line's
// text and rewriting a paragraph.

#include <expected>

#include "quarn_cos/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/error.hpp"

namespace quarn_engine::edit::run {

std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const ReplaceLine& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const RewriteParagraph& edit, EditCtx& ctx);

}  // namespace quarn_engine::edit::run
