/*
 * Carries out comment payloads by handing them to the annotation library and returning its
 * refusals as EditError. A payload with a target goes through place first, and the index from
 * there, not target.index, reaches the library, since earlier edits may have shifted the page's
 * list. That index holds only until the list changes again. Payloads that add a stamp or a text
 * replacement name a page instead and skip place.
 */
#pragma once
// The runner's steps for changes to existing comments: deleting, editing, replies, review states, locks,
// moving, reshaping and restyling.

#include <expected>

#include "quarn_cos/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/error.hpp"

namespace quarn_engine::edit::run {

// The comment's place on its page now: the target's index, or, when the
// target has an identity, wherever that comment now is; refused when it is
// no longer on the page.
std::expected<std::size_t, error::EditError> place(const quarn_cos::document::Document& document,
                                                   const Target& target);
// Targets that resolve to the same page and index are deleted once, and an empty list succeeds
// without change. Indexes can't be reused between deletions: with 1 and 3 chosen, removing 1 alone
// moves the other to 2.
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const DeleteComments& edit, EditCtx& ctx);
// Only the date half of ctx.meta() is passed on; the name half is dropped.
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const SetNoteIcon& edit, EditCtx& ctx);

// A 400 × 100 picture given a point is scaled by 0.5 to a 200 × 50 box, or 50 × 200 on a
// quarter-turned page. Sides under 1 count as 1, which keeps the scale's division from zero.
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const AddPictureStamp& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const DeleteComment& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const EditComment& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const ReplyToComment& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const SetReviewStatus& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const EraseInk& edit,
                                               EditCtx& ctx);
// Corner i of a quad fills slots 2i and 2i + 1, so corner 2 lands in 4 and 5 and the corner order
// is kept.
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const AddTextReplacement& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const SetCheckmark& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const SetCommentLock& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const MoveComment& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const ReshapeComment& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const ResizeComment& edit, EditCtx& ctx);
// The target is resolved before the dash and cloud check, so a vanished comment is reported first;
// both come before any restyling.
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const SetCommentStyle& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const SetCommentFill& edit, EditCtx& ctx);
// Both opacities go in one call, under a single metadata stamp.
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const SetCommentOpacity& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const SetCommentFontSize& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const SetCommentBorderColour& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const SetCommentBorderShape& edit, EditCtx& ctx);

}  // namespace quarn_engine::edit::run
