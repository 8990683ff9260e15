// The AcroForm side of a laid-out XFA form kept in step with its data: the
// fields as the data layer sees them, values both ways, redrawn widgets,
// undrawable characters, and the document's own record of its XFA.

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "quarn_engine/doc_state.hpp"
#include "../document_access.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/xfa_form.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_forms/appearances.hpp"
#include "quarn_forms/appearances/redraw.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_xfa/data/write.hpp"
#include "quarn_xfa/script/bridge.hpp"
#include "text_util.hpp"

namespace quarn_engine::xfa_form {

using quarn_forms::FieldKind;
using quarn_forms::FieldValue;
using quarn_xfa::data::values::FieldData;
using quarn_xfa::data::values::FieldDatum;
namespace field_data = quarn_xfa::data::values::field_data;

namespace {

// This is 1 << 21, bit position 22 when a field's flags are counted from 1 as PDF does.
constexpr std::uint32_t kFlagMultiSelect = 0x200000;

// No values and one empty value both give an empty string, so comparisons made on the joined text
// treat them alike. For multiple selections change_for splits at the same line break.
std::string joined(const std::vector<std::string>& values) {
  return fmt::format("{}", fmt::join(values, "\n"));
}

// The export value of the first option whose export value or display text
// is `text`; the text itself when none is.
std::string option_for(const quarn_forms::Field& field, std::string_view text) {
  // The order of the options decides, not export value before display text. With options (a, b)
  // and (b, c), the text "b" gives "a", because the first option's display text matches before the
  // second option is reached.
  for (const auto& [export_value, display] : field.options) {
    if (export_value == text || display == text) return export_value;
  }
  return std::string(text);
}

// The forms layer's value that brings `field` to the data's value, or none
// when the field already shows it.
std::optional<FieldValue> change_for(const quarn_forms::Field& field, const FieldData& data) {
  // Each case first asks for the kind of data that suits the field. Data of another kind gives no
  // change instead of an error, so a mismatch leaves the field as it is.
  switch (field.kind) {
    case FieldKind::CheckBox: {
      const auto* checked = std::get_if<field_data::Checked>(&data);
      // A check box counts as on when it has a value, whatever that value is. With values {"Yes"},
      // on = true gives no change and on = false gives check(false).
      if (!checked || checked->on == !field.values.empty()) return std::nullopt;
      return FieldValue::check(checked->on);
    }
    case FieldKind::Radio: {
      const auto* choice = std::get_if<field_data::Choice>(&data);
      if (!choice) return std::nullopt;
      // Data without a choice means that no button is on, which is a change only if one is on now.
      if (!choice->choice) {
        if (field.values.empty()) return std::nullopt;
        return FieldValue::radio(std::nullopt);
      }
      if (!field.values.empty() && field.values.front() == *choice->choice) return std::nullopt;
      return FieldValue::radio(*choice->choice);
    }
    case FieldKind::Combo:
    case FieldKind::List: {
      const auto* text = std::get_if<field_data::Text>(&data);
      if (!text) return std::nullopt;
      if (field.flags & kFlagMultiSelect) {
        std::vector<std::string> picked;
        std::string_view rest = text->text;
        // The exit sits in the middle so that the last line, which has no line break after it, is
        // still picked up. "Red\n\n Blue " gives Red and Blue: the blank line is dropped and the
        // spaces are trimmed.
        while (true) {
          const auto end = rest.find('\n');
          auto line = detail::trim(rest.substr(0, end));
          if (!line.empty()) picked.push_back(option_for(field, line));
          if (end == std::string_view::npos) break;
          rest.remove_prefix(end + 1);
        }
        if (picked.empty()) {
          if (field.values.empty()) return std::nullopt;
          return FieldValue::choice({});
        }
        // The order counts here: the same options listed in another order are a change.
        if (picked == field.values) return std::nullopt;
        return FieldValue::choice(std::move(picked));
      }
      auto picked = option_for(field, detail::trim(text->text));
      if (field.values.size() == 1 && field.values.front() == picked) return std::nullopt;
      return FieldValue::choice({std::move(picked)});
    }
    case FieldKind::Text: {
      const auto* text = std::get_if<field_data::Text>(&data);
      // The field's values are joined before comparing, so the test is on the whole text, and
      // unlike the choice fields nothing is trimmed.
      if (!text || joined(field.values) == text->text) return std::nullopt;
      return FieldValue::text(text->text);
    }
    case FieldKind::PushButton:
    case FieldKind::Signature:
      return std::nullopt;
  }
  return std::nullopt;
}

// A field name in double quotes with the escapes of the character it holds,
// so that a combining mark or an unprintable character in the name shows as
// its code rather than joining the quote or vanishing. Only the apostrophe
// stays as it is: the name is in double quotes.
std::string quoted_name(std::string_view name) {
  std::string out = "\"";
  for (std::size_t i = 0; i < name.size();) {
    // The loop has no step of its own: next_lossy moves i past the character it reads.
    const char32_t ch = quarn_platform::utf8::next_lossy(name, i);
    if (ch == U'\'') out += '\'';
    else out += quarn_fonts::escaped_char(ch);
  }
  out += '"';
  return out;
}

}  // namespace

void note_warnings(std::vector<std::string>& warnings, const std::vector<std::string>& texts) {
  for (const auto& t : texts) {
    // A text already in the list is skipped, so calling this again with the same warnings adds
    // nothing.
    if (std::find(warnings.begin(), warnings.end(), t) != warnings.end()) continue;
    // Once the list holds kMaxWarnings entries, further texts are dropped without a sign. The
    // earliest ones are those kept.
    if (warnings.size() < kMaxWarnings) warnings.push_back(t);
  }
}

// Brings the report, template and warnings kept beside the document into line with the XFA its
// editor's document holds now. The presence of a report serves as the memory of whether there was
// XFA at the last call.
void sync_xfa_state(document::Document& document) {
  if (!DocumentAccess::editor(document)) return;
  auto layout = quarn_xfa::pdf::strip::existing_layout(DocumentAccess::editor(document)->doc);
  // Warnings with this prefix tell that the XFA has gone. They are the ones to keep while there is
  // none and the ones to drop when it is there again.
  auto removed = [](const std::string& w) { return w.starts_with("XFA removed: "); };
  if (!layout) {
    // Clearing the report also makes the next call that finds a layout take the branch for newly
    // present XFA.
    DocumentAccess::xfa_report(document).reset();
    DocumentAccess::xfa_template(document).reset();
    std::erase_if(DocumentAccess::xfa_warnings(document), [&](const std::string& w) { return !removed(w); });
    return;
  }
  // This must be asked before the report is assigned at the end. Set earlier, the report would
  // hide that the XFA is new, and stale removal warnings would stay.
  if (!document.xfa_report()) {
    std::erase_if(DocumentAccess::xfa_warnings(document), removed);
    // The template is read when none is held yet and the scripts have not been stopped. An
    // existing one is left in place.
    if (!document.xfa_template() && !document.scripts_stopped())
      DocumentAccess::xfa_template(document) = xfa::template_(DocumentAccess::editor(document)->doc);
  }
  DocumentAccess::xfa_report(document) = std::move(*layout);
}

// Gives one entry for each field, in the order the forms layer lists them. Fields that can't be
// read give an empty list, which a caller can't tell from a document without fields.
std::vector<FieldDatum> xfa_field_data(const quarn_cos::document::Document& document) {
  std::vector<FieldDatum> out;
  auto read = quarn_forms::read::enumerate(document);
  if (!read) return out;
  for (const auto& field : read->fields) {
    FieldDatum datum;
    datum.name = field.name;
    datum.widget = field.object;
    switch (field.kind) {
      case FieldKind::Text:
      case FieldKind::Combo:
      case FieldKind::List:
        datum.kind = FieldDatum::Kind::Text;
        // Several selected options travel as one text with a line break between them, the form
        // that change_for takes apart again.
        datum.value = joined(field.values);
        break;
      case FieldKind::CheckBox:
        datum.kind = FieldDatum::Kind::CheckBox;
        datum.checked = !field.values.empty();
        break;
      case FieldKind::Radio:
        datum.kind = FieldDatum::Kind::Radio;
        if (!field.values.empty()) datum.value = field.values.front();
        break;
      case FieldKind::PushButton:
      case FieldKind::Signature:
        // Buttons and signatures are still listed, with their name and widget, but marked as
        // holding no data.
        datum.kind = FieldDatum::Kind::None;
        break;
    }
    out.push_back(std::move(datum));
  }
  return out;
}

FieldData xfa_data_as_shown(const quarn_cos::document::Document& document, const quarn_forms::Field& field,
                            const FieldData& data) {
  const auto* choice = std::get_if<field_data::Choice>(&data);
  // Only a radio field with a chosen value needs translating. An empty choice has no button to
  // look up and passes through like the other kinds.
  if (field.kind != FieldKind::Radio || !choice || !choice->choice) return data;
  // The data holds the button's value; the field shows the state of the
  // kid that stands for it, as filling writes that kid's value.
  return field_data::Choice{quarn_xfa::data::values::radio_state(document, field.object, *choice->choice)};
}

// Moves values from the data into the fields and returns the names of those that took a new value.
// A failure to read the fields or to set the values gives an empty list, the same as when nothing
// differs.
std::vector<std::string> xfa_values_from_datasets(quarn_cos::document::Document& document) {
  auto read = quarn_forms::read::enumerate(document);
  if (!read) return {};
  // The map points into read->fields, so `read` must outlive it and its list must not change
  // meanwhile.
  std::map<std::string, const quarn_forms::Field*, std::less<>> by_name;
  // emplace keeps the first entry, so where two fields share a name the first one stands for it.
  for (const auto& field : read->fields) by_name.emplace(field.name, &field);
  const auto data = quarn_xfa::data::values::read_values_with(document, nullptr, xfa_field_data(document));
  std::vector<std::pair<std::string, FieldValue>> changes;
  for (const auto& [name, value] : data) {
    auto found = by_name.find(name);
    if (found == by_name.end()) continue;
    // The data is turned into the field's terms before comparing. Without that, a radio field
    // whose data value differs from its state name would look changed though it shows the right
    // button.
    if (auto change = change_for(*found->second, xfa_data_as_shown(document, *found->second, value)))
      changes.emplace_back(name, std::move(*change));
  }
  // Returning here leaves the document untouched when all fields already agree with the data.
  if (changes.empty()) return {};
  auto set = quarn_forms::values::set_values(document, changes);
  if (!set) return {};
  std::vector<std::string> names;
  // Results are matched to changes by position. A name is reported only if its own result
  // succeeded, so one refused value does not hide the others.
  for (std::size_t i = 0; i < changes.size() && i < set->size(); ++i) {
    if ((*set)[i]) names.push_back(changes[i].first);
  }
  return names;
}

// Moves values the other way, from the fields into the data, and returns the writer's warnings on
// success. `written` is handed to the writer and updated from its result, so a caller should pass
// the same variable on each call.
std::expected<std::vector<std::string>, std::string> xfa_sync_datasets(
    quarn_cos::document::Document& document, const quarn_xfa::model::Template* form,
    std::optional<quarn_cos::object::ObjRef>& written) {
  auto wrote = quarn_xfa::data::write::write_datasets_with(document, form, xfa_field_data(document), written);
  if (!wrote) return std::unexpected(wrote.error().message());
  // When the writer reports no object, the reference from an earlier call is kept rather than
  // cleared.
  if (wrote->written) written = wrote->written;
  return std::move(wrote->warnings);
}

// Same work with the reference kept in the data state, so that it lasts from one sync to the next.
std::expected<std::vector<std::string>, std::string> xfa_sync_datasets(
    quarn_cos::document::Document& document, const quarn_xfa::model::Template* form, xfa::DataState& state) {
  return xfa_sync_datasets(document, form, state.written_datasets);
}

std::vector<std::string> undrawn_field_warnings(const quarn_cos::document::Document& document) {
  std::vector<std::string> out;
  for (const auto& [name, ch] : quarn_forms::appearances::undrawn_fields(document)) {
    // The code is padded to at least four hexadecimal digits: U+0416, but U+1F600 in full.
    out.push_back(fmt::format(
        "form field {} holds \"{}\" (U+{:04X}), which its font can't draw: it shows ? in its place",
        quoted_name(name), quarn_fonts::escaped_char(ch), static_cast<std::uint32_t>(ch)));
  }
  return out;
}

// Stops at the first field that can't be drawn and names it in the error. Fields before it have
// been redrawn by then and are not put back.
std::expected<void, std::string> xfa_redraw(quarn_cos::document::Document& document) {
  auto read = quarn_forms::read::enumerate(document);
  if (!read) return std::unexpected(read.error().message());
  for (const auto& field : read->fields) {
    // A signed signature's appearance is part of what was signed.
    if (field.kind == FieldKind::Signature) {
      auto held = document.get(field.object);
      const auto* dict = held->dict_or_stream_dict();
      // A value under V is what marks the signature field as signed. One without it is redrawn
      // like any other field.
      if (dict && dict->get("V")) continue;
    }
    if (auto drawn = quarn_forms::author::look::redraw_widgets(document, field, std::nullopt); !drawn)
      return std::unexpected(fmt::format("{}: {}", field.name, drawn.error().message()));
  }
  return {};
}

}  // namespace quarn_engine::xfa_form
