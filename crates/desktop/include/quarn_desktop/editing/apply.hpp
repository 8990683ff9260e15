#pragma once
// What applying one edit from the desktop decides from the edit alone: where
// the page selection goes, which sentence a
// refusal shows, which toast a notice gives, and how an image selection
// follows its image when the page's images are rearranged.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_edit/images.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::editing {

using quarn_engine::edit::Edit;

// The page selection an applied page edit leaves, given the page count
// after it; none when the selection stays as it was.
std::optional<std::vector<std::size_t>> pages_selected_after(const Edit& edit, std::size_t page_count);

// The image edits, and among them the four that change the drawing order.
bool image_operation(const Edit& edit);
bool arrangement(const Edit& edit);

// The {e} of the "{label} failed: {e}" toast: the engine's sentence, except
// for moved objects and automatic tagging, whose refusals are told in the
// interface language.
std::string refusal_reason(const Edit& edit, const quarn_engine::error::EditError& error);

// The toast of a notice an applied edit left, in the interface language.
std::string notice_toast(const quarn_engine::document::EditNotice& notice);

// "U+2192": the code point in upper-case hexadecimal, at least four digits.
std::string code_point(char32_t c);
// 0-based pages, in order, as 1-based numbers with runs joined: "2, 4-6".
std::string page_list(const std::vector<std::size_t>& pages);

// Two page images are the same image when their resource names and object
// references are equal and their boxes agree to within 0.001.
bool same_image(const quarn_edit::images::PageImage& a, const quarn_edit::images::PageImage& b);

// The image a selection names before an edit, and whether another image of
// the page looks exactly like it.
struct ImageSnapshot {
  quarn_edit::images::PageImage image;
  bool ambiguous = false;
};
std::optional<ImageSnapshot> image_snapshot(const std::vector<quarn_edit::images::PageImage>& images,
                                            std::size_t index);

// Points the view's image selection on `page` at the image the edit or the
// history step moved, or clears it when that image can't be told apart.
void re_resolve_image_selection(canvas::DocView& view, std::size_t page,
                                const quarn_edit::images::PageImage& previous, bool ambiguous,
                                const std::vector<quarn_edit::images::PageImage>& after);

// The newest top-level comment of `page` (replies and pop-ups left out):
// the one a comment just added on that page is.
std::optional<std::size_t> newest_comment(const quarn_render::inspect::DocInfo& info, std::size_t page);

// The top-level comments of `page` that a paste added, in the summary's
// order, told by their names: a comment counts as pasted when no comment
// of the page had its name before (`before`: the page's comments then); one
// without a name only when none before lacked one; every one when the page
// had no comments.
std::vector<std::size_t> pasted_comments(const std::vector<quarn_render::inspect::model::Annotation>& before,
                                         const quarn_render::inspect::DocInfo& after, std::size_t page);

}  // namespace quarn_desktop::editing
