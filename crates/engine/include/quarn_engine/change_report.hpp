#pragma once
// What one applied edit changed, told by the engine that carried it out:
// the step's label, where the pages went, the comments that went and came,
// the fields that changed and the pages to draw again. A caller brings its
// views up to date from it without comparing the document before with after.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_engine/history.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_engine::session {

// For each page the document had before the edit, its place after it; none
// for a page the edit removed.
using PageMap = std::vector<std::optional<std::size_t>>;

// The entries of one page's annotation list (comments, their pop-ups and
// replies) that an edit removed and added. `removed` counts places in the
// list as it was, `added` places in the list as it is; both ascending. When
// the list changed in a way places can't tell (an entry rewritten where it
// stood), `followed` is false and the places say nothing about that page.
struct PageComments {
  std::size_t page = 0;
  std::vector<std::size_t> removed;
  std::vector<std::size_t> added;
  bool followed = true;
  bool operator==(const PageComments&) const = default;
};

// The form fields an edit changed: their full names (added, removed or with
// anything of theirs changed; a widget that only went with its page is no
// change), the pages their widgets are on before and after, numbered as
// after the edit, and the (name, page) pairs of the new fields and of those
// whose choices changed. Names and pages ascending.
struct FieldChanges {
  std::vector<std::string> names;
  std::vector<std::size_t> pages;
  std::vector<std::pair<std::string, std::size_t>> new_choices;
  bool operator==(const FieldChanges&) const = default;
};

struct ChangeReport {
  // The step's label, as the undo list names it (renamed fields may have
  // renamed it), and the derived state the step may have changed.
  history::Label label;
  history::Scope scope = history::Scope::Whole;
  // False when the edit found nothing to do: no undo step was added and
  // nothing else in this report applies.
  bool changed = true;
  // Where the pages went; none when every page kept its place.
  std::optional<PageMap> page_map;
  std::size_t pages_before = 0;
  std::size_t pages_after = 0;
  // The pages whose annotation lists changed, ascending by page. The pages
  // are numbered as the comment edit found them (comment edits move no page).
  std::vector<PageComments> comments;
  FieldChanges fields;
  // The pages to draw again, ascending; none when every page is.
  std::optional<std::vector<std::size_t>> redraw;
  // The notices the edit left, as the document holds them too.
  std::vector<document::EditNotice> notices;
};

// Whether an edit was applied, for a caller that needs nothing of its report.
inline std::expected<void, error::EditError> applied(std::expected<ChangeReport, error::EditError> outcome) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return {};
}

// The page of an edit that changes one page only (a comment, a paragraph,
// an image, a group of objects, an added item); none for every other kind.
std::optional<std::size_t> single_page(const edit::Edit& edit);

// The kinds whose change can be narrowed to the pages of the fields it
// changed.
bool form_kind(const edit::Edit& edit);

// What changed between two readings of a document's fields.
FieldChanges field_changes(const std::vector<quarn_forms::Field>& before,
                           const std::vector<quarn_forms::Field>& after);

}  // namespace quarn_engine::session
