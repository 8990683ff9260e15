#pragma once
// The runner's steps for link annotations: adding, changing, deleting and making links from addresses.

#include <expected>

#include "quarn_annot/links.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/error.hpp"

namespace quarn_engine::edit::run {

// The target a link edit carries as the link writer takes it: a page of this
// document or a web address; any other kind is one the writer leaves alone.
quarn_annot::links::LinkAction link_action(const quarn_render::inspect::model::LinkTarget& target);

std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const AddLink& edit,
                                               EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document, const EditLink& edit,
                                               EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const DeleteLinks& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const RemoveAllLinks& edit, EditCtx& ctx);
std::expected<void, error::EditError> run_kind(quarn_cos::document::Document& document,
                                               const CreateLinksFromUrls& edit, EditCtx& ctx);

}  // namespace quarn_engine::edit::run
