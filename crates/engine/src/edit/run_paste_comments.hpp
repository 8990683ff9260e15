#pragma once
// The runner's step for pasting copied comments (XFDF text) onto a page.

#include <expected>

#include "quarn_cos/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/error.hpp"

namespace quarn_engine::edit::run {

std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const PasteComments& edit,
                                               EditCtx& ctx);

}  // namespace quarn_engine::edit::run
