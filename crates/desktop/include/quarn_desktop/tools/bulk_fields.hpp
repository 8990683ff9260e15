#pragma once
// Shared properties of several selected fields: one value per property,
// "Mixed" where the fields disagree, and a tick per property so that only
// the ticked ones change, on every selected field at once.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_engine/edit.hpp"
#include "quarn_forms/author/look.hpp"
#include "quarn_forms/field.hpp"
#include "weft_ui/grid.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::tools::bulk_fields {

template <typename T>
struct Change {
  T value{};
  bool mixed = false;
  bool apply = false;
  // The first value, mixed when a later one differs; none without values.
  static std::optional<Change> from_values(const std::vector<T>& values) {
    if (values.empty()) return std::nullopt;
    Change c;
    c.value = values.front();
    for (const T& v : values) c.mixed |= !(v == values.front());
    return c;
  }
};

struct FlagRow {
  std::string_view label;  // English
  std::uint32_t bit = 0;
  bool inverted = false;
  bool value = false;
  bool mixed = false;
  bool apply = false;
};

// The font row: the family to set, and what the unticked row shows of the
// fields' fonts: the family's name, "Custom font" or "Mixed".
struct FontValue {
  std::string text;
  quarn_forms::author::look::FieldFont family = quarn_forms::author::look::FieldFont::Helvetica;
  bool operator==(const FontValue&) const = default;
};

struct Draft {
  std::vector<std::string> names;
  std::uint64_t document = 0;  // the document's identifier
  std::uint64_t revision = 0;
  std::optional<std::string> error;  // English
  std::uint8_t tab = 0;              // 0 General, 1 Appearance, 2 Options

  Change<std::string> tooltip;
  Change<bool> read_only, required, locked;
  std::optional<Change<FontValue>> font;  // when every field bears text
  std::optional<Change<double>> font_size;
  std::optional<Change<quarn_forms::author::look::Rgb>> text_color;
  Change<std::optional<quarn_forms::author::look::Rgb>> border_color, fill_color;
  Change<double> border_width;
  Change<quarn_forms::author::look::BorderStyle> border_style;
  std::optional<Change<std::uint32_t>> alignment;   // all text or all choice fields
  std::optional<Change<bool>> multiline;            // all text fields
  std::optional<Change<std::uint32_t>> max_length;  // all text fields; 0 removes
  std::optional<Change<quarn_forms::author::look::CheckStyle>> button_style;  // all toggles
  std::vector<FlagRow> flags;

  // The draft of the named fields of the document, or why there is none.
  static std::expected<Draft, std::string> make(const quarn_engine::document::Document& doc,
                                                const std::vector<std::string>& names);
  // One "Change field properties" edit per field the ticked rows change,
  // in the order of `names`; or why none can be made.
  std::expected<std::vector<quarn_engine::edit::Edit>, std::string> edits(
      const quarn_engine::document::Document& doc) const;

 private:
  static std::string fmt_field_gone(const std::string& name);
};

struct BodyResult {
  bool ok = false;
  bool cancel = false;
};
// A grid row of a yes/no property: the tick, "Yes" or "No", and "Mixed".
void bool_row(weft_ui::grid::Grid& grid, std::string_view label, Change<bool>& change);

// One frame of the dialog.
BodyResult body(weft_ui::tk::Ui& ui, Draft& draft);

}  // namespace quarn_desktop::tools::bulk_fields
