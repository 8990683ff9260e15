#pragma once
// The runner's step for loading a font file into a page for text editing.

#include <expected>

#include "quarn_cos/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/error.hpp"

namespace quarn_engine::edit::run {

std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const LoadDocumentFont& edit,
                                               EditCtx& ctx);

}  // namespace quarn_engine::edit::run
