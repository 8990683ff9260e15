#pragma once
// The runner's rows for baking comments, form fields and Fill & Sign items
// into page content.

#include <expected>

#include "quarn_cos/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_xfa/xfa.hpp"

namespace quarn_engine::edit::run {

// The notice left when flattening a form's fields keeps its XFA.
inline constexpr std::string_view kXfaKept =
    "The XFA was kept: this dynamic form was not laid out, so its fields were not baked in";

// The notices left when comments stay on their pages because no appearance
// could be drawn for them.
inline constexpr std::string_view kCommentLeft =
    "1 comment has no appearance and none could be drawn for it, so it was left on its page as a comment";
inline constexpr const char* kCommentsLeft =
    "{} comments have no appearance and none could be drawn for them, so they were left on their pages as comments";
// ... and when their appearance has no box with an area on the page.
inline constexpr std::string_view kCommentLeftNoArea =
    "1 comment has an appearance with no area on its page to draw it in, so it was left on its page as a comment";
inline constexpr const char* kCommentsLeftNoArea =
    "{} comments have an appearance with no area on their pages to draw them in, so they were left on their "
    "pages as comments";

// Whether an XFA form of this shape has static pages to keep once its XFA
// is gone: it was laid out, or it has fields and does not ask viewers to
// render it. A dynamic form that was never laid out has nothing but its
// XFA.
bool has_static_pages(const quarn_xfa::pdf::strip::XfaShape& shape);

std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const Flatten& edit,
                                               EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const FlattenFillSign& edit, EditCtx& ctx);

}  // namespace quarn_engine::edit::run
