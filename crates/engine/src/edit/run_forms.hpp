/*
 * Declares one overload of run_kind per form edit, so the type of the edit argument alone decides
 * which step is run. Every overload has the same shape: the document is taken by mutable reference
 * and changed in place, the edit is read only, and the context is passed along by reference.
 * Success carries no value, so a caller learns of a refusal only by testing the returned expected
 * for its EditError. A further kind of form edit needs its own overload here to be callable
 * through the same name.
 */
#pragma once
// The runner's steps for interactive forms, XFA forms and imported form
// data.

#include <expected>

#include "quarn_cos/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/error.hpp"

namespace quarn_engine::edit::run {

// The edit is taken by const reference, so a step can't use it to hand results back; what changes
// shows up in the document or the context.
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const FillField& edit,
                                               EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const ClearForm& edit,
                                               EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const ImportData& edit,
                                               EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const AddField& edit,
                                               EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const SetFieldProps& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const DeleteField& edit,
                                               EditCtx& ctx);
// Deleting a widget and deleting a field are separate edit types rather than one type with a flag,
// so the caller settles which is meant when it builds the edit.
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const DeleteWidget& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const DuplicateField& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const SetButtonImage& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const RunFormScript& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const MakeStaticForm& edit, EditCtx& ctx);

// The remaining overloads cover scripts, tab order and calculation order, with the same calling
// convention as the field edits above.
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const SetDocumentScript& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const SetFieldScript& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const MoveInTabOrder& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const SetCalculationOrder& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const ApplyScriptChanges& edit, EditCtx& ctx);

}  // namespace quarn_engine::edit::run
