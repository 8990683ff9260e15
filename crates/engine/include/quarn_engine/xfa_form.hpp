#pragma once
// Keeping a document's XFA data and its own record of its XFA form in step
// with its fields, and bringing data files into the form: the AcroForm
// values go into the datasets packet after an edit, imported data comes
// back out into the fields.

#include <cstdint>
#include <optional>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_engine/xfa.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_xfa/data/values.hpp"

namespace quarn_engine::document {
class Document;
}
namespace quarn_engine::edit::run {
struct EditCtx;
}

namespace quarn_engine::xfa_form {

inline constexpr std::size_t kMaxWarnings = 50;

// Appends each new text the list does not hold yet, while it holds fewer
// than 50 entries.
void note_warnings(std::vector<std::string>& warnings, const std::vector<std::string>& texts);

// Refreshes the document's record of its XFA layout and cached template.
void sync_xfa_state(document::Document& document);

// One record per AcroForm field, in enumeration order, as the XFA data layer
// reads and writes them; none when the fields can't be read.
std::vector<quarn_xfa::data::values::FieldDatum> xfa_field_data(const quarn_cos::document::Document& document);

// A value read from the data as `field` shows it: a radio button's choice
// becomes the state of the kid that stands for it; other values stay.
quarn_xfa::data::values::FieldData xfa_data_as_shown(const quarn_cos::document::Document& document,
                                                     const quarn_forms::Field& field,
                                                     const quarn_xfa::data::values::FieldData& data);

// Copies the values the datasets hold into the AcroForm fields that differ;
// answers the names of the fields changed. A refusal of the forms layer
// changes nothing and answers none.
std::vector<std::string> xfa_values_from_datasets(quarn_cos::document::Document& document);

// Writes the current field values into the document's XFA data; answers the
// write's notes, or a failure text. `written` is the datasets stream this
// program wrote last: the write replaces it, and a new one is remembered.
std::expected<std::vector<std::string>, std::string> xfa_sync_datasets(
    quarn_cos::document::Document& document, const quarn_xfa::model::Template* form,
    std::optional<quarn_cos::object::ObjRef>& written);
// The same, remembering the stream in `state`.
std::expected<std::vector<std::string>, std::string> xfa_sync_datasets(
    quarn_cos::document::Document& document, const quarn_xfa::model::Template* form, xfa::DataState& state);

// One warning per field whose widgets show "?" for a character its font
// can't draw, in field order.
std::vector<std::string> undrawn_field_warnings(const quarn_cos::document::Document& document);

// What a data file given for import turned out to be.
struct DataFile {
  struct Fdf {};
  struct Text {
    std::string text;  // UTF-8
  };
  struct Refused {
    std::string message;
  };
  std::variant<Fdf, Text, Refused> value;
};
DataFile decode_data_file(std::span<const std::uint8_t> bytes);
// Whether the text's root element makes it XFA data (an XML or XDP data
// file) rather than another XML-like format.
bool is_xfa_data_file(std::string_view text);
// The MIME type of a JPEG, PNG, GIF, BMP or TIFF picture; none for others.
std::optional<std::string> image_content_type(std::span<const std::uint8_t> bytes);

enum class DataChange { Picture, Import };
// After the datasets changed under the fields: a form with a live template
// is laid out again (and, after an import, recalculated), every trouble of
// that becoming a script message; the fields take the data's values; and,
// for an import into a form without a live template, fields the data does
// not cover are emptied.
std::expected<void, std::string> xfa_after_data_change(quarn_cos::document::Document& document,
                                                       edit::run::EditCtx& ctx, DataChange change);

// Regenerates the widget appearances of every field but signed signatures;
// the first refusal ends it with "{field}: {reason}".
std::expected<void, std::string> xfa_redraw(quarn_cos::document::Document& document);

// Converts the XFA form into its static AcroForm. The conversion's notes,
// and a count of fields whose value differed from the data that goes with
// the XFA, become the edit's notes on the removed XFA.
std::expected<void, std::string> strip_xfa(quarn_cos::document::Document& document, edit::run::EditCtx& ctx);

}  // namespace quarn_engine::xfa_form
