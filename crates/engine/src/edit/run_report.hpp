#pragma once
// What a run did to the page list and to the pages' annotation lists, taken
// around each kind that changes them, for the report of the edit.

#include <cstddef>
#include <optional>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/edit/run.hpp"

namespace quarn_engine::edit::run {

// The page objects in page order, or none when the page tree can't be read.
using PageObjects = std::optional<std::vector<quarn_cos::object::ObjRef>>;
PageObjects page_objects(const quarn_cos::document::Document& document);

// Where each page of `before` went in `after`, composed with what the run
// did to the pages already.
void follow_pages(EditCtx& ctx, const PageObjects& before, const PageObjects& after);

// The kinds that add, remove or reorder pages.
template <typename Kind>
inline constexpr bool kMovesPages =
    std::is_same_v<Kind, DeletePages> || std::is_same_v<Kind, MovePages> || std::is_same_v<Kind, ReversePages> ||
    std::is_same_v<Kind, InsertBlankPage> || std::is_same_v<Kind, DuplicatePages> ||
    std::is_same_v<Kind, ReplacePages> || std::is_same_v<Kind, InsertPagesFromFile>;

// The annotation lists of the pages a comment edit may change, as the
// identities of their entries; none when the edit changes no comment.
struct CommentLists {
  std::vector<std::size_t> pages;
  std::vector<quarn_cos::object::ObjRef> objects;  // each page's object
  std::vector<std::vector<Identity>> entries;
};
std::optional<CommentLists> comment_lists(const quarn_cos::document::Document& document, const Edit& edit);

// Follows each page's list from `before` to the lists the document holds now.
void follow_comments(EditCtx& ctx, const quarn_cos::document::Document& document, const CommentLists& before);

}  // namespace quarn_engine::edit::run
