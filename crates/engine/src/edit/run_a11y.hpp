#pragma once
// The runner's steps for the accessibility edits: automatic text tags,
// alternate text, form-field tags, tag properties and moves, decorative
// figures and artifacts. Each refusal carries the library's own sentence.

#include <expected>

#include "quarn_cos/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/error.hpp"

namespace quarn_engine::edit::run {

using A11yDone = std::expected<void, error::EditError>;

A11yDone run_kind(quarn_cos::document::Document& document, const AutoTagText& edit, EditCtx& ctx);
A11yDone run_kind(quarn_cos::document::Document& document, const SetAltText& edit, EditCtx& ctx);
A11yDone run_kind(quarn_cos::document::Document& document, const TagFormFields& edit, EditCtx& ctx);
A11yDone run_kind(quarn_cos::document::Document& document, const SetTagProperty& edit, EditCtx& ctx);
A11yDone run_kind(quarn_cos::document::Document& document, const MoveTag& edit, EditCtx& ctx);
A11yDone run_kind(quarn_cos::document::Document& document, const MarkDecorative& edit, EditCtx& ctx);
A11yDone run_kind(quarn_cos::document::Document& document, const MarkArtifact& edit, EditCtx& ctx);

}  // namespace quarn_engine::edit::run
