#pragma once
// The pieces of the Inspector's field and attachment lists that are worked
// out before anything is drawn: which rows go where and what they say.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/i18n/sizes.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_render/inspect.hpp"

namespace quarn_desktop::panels::right {

// ---- Attachments ----

// Whether the embedded file opens as a document of its own: its name ends
// in ".pdf" in any letter case.
bool opens_as_pdf(std::string_view name);
// "2.0 KB", "1.0 MB", or the byte count (i18n/sizes.hpp).
using i18n::size_text;
// The line under an attachment's name: its size, its page and its
// description, joined by a middle dot.
std::string attachment_detail(const quarn_render::inspect::model::Attachment& attachment,
                              const std::vector<quarn_render::inspect::model::PageInfo>& pages);

// ---- Form fields ----

inline constexpr std::uint64_t kNoRank = std::numeric_limits<std::uint64_t>::max();

// One row of the field list.
struct FieldRow {
  std::size_t record = 0;                 // into the summary's field list
  std::optional<std::size_t> widget;      // the row's widget of its form field
  std::uint64_t rank = kNoRank;           // the field's lowest tab rank
  bool password = false;                  // its form field keeps its value hidden
};

// One page's rows; none for the fields on no page.
struct FieldGroup {
  std::optional<std::size_t> page;
  std::vector<FieldRow> rows;
};

// The summary's fields by page (those on no page first), each page's in tab
// order: the lowest rank of the matching form field's widgets, fields the
// form does not know last, ties in summary order.
std::vector<FieldGroup> field_groups(const std::vector<quarn_render::inspect::model::Field>& records,
                                     const std::vector<quarn_forms::Field>& fields);

// "Page {label}", or "Unplaced" for no page or a page past the list.
std::string group_heading(std::optional<std::size_t> page,
                          const std::vector<quarn_render::inspect::model::PageInfo>& pages);
// The value as the row shows it: whole up to 18 characters, else the first
// 17 and "…".
std::string short_value(std::string_view value);
// The value a row shows: a password's masked as its field on the page is,
// then shortened as any other.
std::string shown_value(std::string_view value, bool password);
// The row's hover text.
std::string field_hover(const quarn_render::inspect::model::Field& record);

}  // namespace quarn_desktop::panels::right
