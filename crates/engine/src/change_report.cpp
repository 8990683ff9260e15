// The edit-only questions the report of an edit asks (which page it
// changes, whether it is a form edit) and what changed between two readings
// of the fields.

#include "quarn_engine/change_report.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <type_traits>
#include <variant>

namespace quarn_engine::session {

using quarn_forms::Field;

// Visits the edit variant and picks the page at compile time per kind, because each kind keeps it
// in another place: an annotation, a target, a list or a plain member.
std::optional<std::size_t> single_page(const edit::Edit& e) {
  return std::visit(
      [](const auto& k) -> std::optional<std::size_t> {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, edit::AddComment>) {
          return k.annotation.page;
        } else if constexpr (std::is_same_v<K, edit::DeleteComment> || std::is_same_v<K, edit::EditComment> ||
                             std::is_same_v<K, edit::ReplyToComment> || std::is_same_v<K, edit::SetReviewStatus> ||
                             std::is_same_v<K, edit::MoveComment> || std::is_same_v<K, edit::ReshapeComment> ||
                             std::is_same_v<K, edit::ResizeComment> || std::is_same_v<K, edit::SetCommentStyle> ||
                             std::is_same_v<K, edit::SetCommentFill> || std::is_same_v<K, edit::SetCommentOpacity> ||
                             std::is_same_v<K, edit::SetCommentFontSize> ||
                             std::is_same_v<K, edit::SetCommentBorderColour> ||
                             std::is_same_v<K, edit::SetCommentBorderShape> || std::is_same_v<K, edit::SetCommentInfo> ||
                             std::is_same_v<K, edit::SetNoteIcon>) {
          return k.target.page;
        } else if constexpr (std::is_same_v<K, edit::DeleteComments>) {
          // Must come before front() is used below, which is undefined on an empty vector.
          if (k.comments.empty()) return std::nullopt;
          // Targets on pages 2, 2, 2 give 2, while 2, 2, 5 give nullopt.
          for (const auto& t : k.comments)
            if (t.page != k.comments.front().page) return std::nullopt;
          return k.comments.front().page;
        } else if constexpr (std::is_same_v<K, edit::ReplaceLine> || std::is_same_v<K, edit::RewriteParagraph> ||
                             std::is_same_v<K, edit::PageImage> || std::is_same_v<K, edit::ReplaceAddedImage> ||
                             std::is_same_v<K, edit::MoveObjects> || std::is_same_v<K, edit::AddText> ||
                             std::is_same_v<K, edit::AddImage> || std::is_same_v<K, edit::EditAdded> ||
                             std::is_same_v<K, edit::DeleteAdded>) {
          return k.page;
        } else {
          // A kind not listed above lands here without a compile error, so a new single-page edit
          // has to be added to a branch by hand.
          return std::nullopt;
        }
      },
      e.value);
}

// None of these kinds is listed in single_page, so each of them yields nullopt there.
bool form_kind(const edit::Edit& e) {
  return std::holds_alternative<edit::FillField>(e.value) || std::holds_alternative<edit::ClearForm>(e.value) ||
         std::holds_alternative<edit::AddField>(e.value) || std::holds_alternative<edit::SetFieldProps>(e.value) ||
         std::holds_alternative<edit::SetButtonImage>(e.value) ||
         std::holds_alternative<edit::DuplicateField>(e.value) ||
         std::holds_alternative<edit::DeleteField>(e.value) || std::holds_alternative<edit::DeleteWidget>(e.value) ||
         std::holds_alternative<edit::SetFieldScript>(e.value) ||
         std::holds_alternative<edit::ApplyScriptChanges>(e.value) ||
         std::holds_alternative<edit::SetCalculationOrder>(e.value);
}

namespace {

void widget_pages(const Field& field, std::set<std::size_t>& pages) {
  // A widget without a page is skipped, so a field may add nothing.
  for (const auto& w : field.widgets)
    if (w.page) pages.insert(*w.page);
}

// Going through a set gives one pair per page in ascending order: widgets on pages 4, 2, 4 append
// (name, 2) and (name, 4).
void name_pages(const Field& field, std::vector<std::pair<std::string, std::size_t>>& out) {
  std::set<std::size_t> pages;
  widget_pages(field, pages);
  for (std::size_t p : pages) out.emplace_back(field.name, p);
}

// The first field of each name.
std::map<std::string_view, const Field*> by_name(const std::vector<Field>& fields) {
  std::map<std::string_view, const Field*> out;
  // try_emplace leaves an existing entry alone. The map holds pointers into the vector, which must
  // outlive it unchanged.
  for (const Field& f : fields) out.try_emplace(f.name, &f);
  return out;
}

}  // namespace

FieldChanges field_changes(const std::vector<Field>& before, const std::vector<Field>& after) {
  const auto old_names = by_name(before);
  const auto new_names = by_name(after);
  std::set<std::size_t> pages;
  std::set<std::string> names;
  FieldChanges out;
  for (const Field& now : after) {
    auto old = old_names.find(now.name);
    if (old == old_names.end()) {
      // A field with a new name counts as changed on all its pages, and its choices count as new
      // too.
      widget_pages(now, pages);
      name_pages(now, out.new_choices);
      names.insert(now.name);
    } else if (!(*old->second == now)) {
      widget_pages(now, pages);
      // The old pages matter as well: a widget moved from page 1 to page 3 changes both.
      widget_pages(*old->second, pages);
      // Other differences, such as a moved widget, leave new_choices alone.
      if (old->second->options != now.options) name_pages(now, out.new_choices);
      names.insert(now.name);
    }
  }
  // Removed fields can only be found from the old side; they report pages and names but no new
  // choices.
  for (const Field& old : before)
    if (!new_names.contains(old.name)) {
      widget_pages(old, pages);
      names.insert(old.name);
    }
  // The sets have already dropped repeats, so pages and names come out sorted and unique.
  out.pages.assign(pages.begin(), pages.end());
  out.names.assign(names.begin(), names.end());
  return out;
}

}  // namespace quarn_engine::session
