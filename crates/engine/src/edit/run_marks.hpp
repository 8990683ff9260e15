/*
 * Declares the overloads of run_kind for page marks, told apart by the type of the edit, so a
 * caller holding a concrete kind reaches its step by overload resolution. Each works on the
 * document it is given and returns nothing or an EditError. Only the header and footer step reads
 * the context.
 */
#pragma once
// The runner's steps for page marks: headers and footers, watermarks,
// backgrounds, and their removal.

#include <expected>

#include "quarn_cos/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/error.hpp"

namespace quarn_engine::edit::run {

std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const SetHeaderFooter& edit,
                                               EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const SetWatermark& edit,
                                               EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const SetBackground& edit,
                                               EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const RemoveMarks& edit,
                                               EditCtx& ctx);

}  // namespace quarn_engine::edit::run
