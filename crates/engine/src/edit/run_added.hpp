/*
 * Declares one overload of run_kind for each payload type, so the static type of the edit picks
 * the step at compile time. A step changes the document through its mutable reference and reads
 * the edit as const. Success carries no value; a refusal comes back as an EditError, which the
 * caller has to test for before going on.
 */
#pragma once
// The runner's steps for content added to pages: text boxes and pictures
// that stay editable.

#include <expected>

#include "quarn_cos/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/error.hpp"

namespace quarn_engine::edit::run {

std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const AddText& edit,
                                               EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const AddImage& edit,
                                               EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const EditAdded& edit,
                                               EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const DeleteAdded& edit,
                                               EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const ReplaceAddedImage& edit, EditCtx& ctx);

}  // namespace quarn_engine::edit::run
