// Filling, clearing, adding and deleting form fields, and importing form
// data. Every step works on the runner's working copy: a refusal half-way
// leaves the user's document as it was. Filling a field, a new calculation
// order and a script run's changes run the form's scripts while JavaScript
// is on.

#include "run_forms.hpp"

#include "run_detail.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "quarn_engine/sources.hpp"
#include "quarn_forms/author/edit.hpp"
#include "quarn_forms/author/field.hpp"
#include "quarn_forms/author/lifecycle.hpp"
#include "quarn_forms/calc_order.hpp"
#include "quarn_forms/scripting/changes.hpp"
#include "quarn_forms/scripting/scripts.hpp"
#include "quarn_forms/scripts.hpp"
#include "quarn_forms/tab_order.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_organize/comment_import.hpp"
#include "quarn_xfdf/error.hpp"
#include "quarn_xfdf/import.hpp"

namespace quarn_engine::edit::run {

using error::EditError;
using quarn_cos::document::Document;
using Done = std::expected<void, EditError>;

namespace {

bool starts_with(const SharedBytes& bytes, std::string_view prefix) {
  return bytes && bytes->size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes->begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool holds_pdf_header(const SharedBytes& bytes) {
  if (!bytes) return false;
  const std::size_t n = std::min<std::size_t>(bytes->size(), 1024);
  std::string_view head(reinterpret_cast<const char*>(bytes->data()), n);
  return head.find("%PDF-") != std::string_view::npos;
}

// Comments of another PDF, each onto the page with the same number.
Done import_pdf_comments(Document& document, const ImportData& edit, bool data_error_instead,
                         const quarn_xfdf::DataError* data_error) {
  auto source = sources::comment_source(edit.bytes);
  if (!source) {
    if (data_error_instead && data_error) return std::unexpected(EditError::failed(data_error->message()));
    return std::unexpected(EditError::failed(fmt::format("{}: {}", edit.file_name, source.error())));
  }
  auto placed = quarn_organize::comments::import_comments(document, *source);
  if (!placed) return std::unexpected(EditError::organize(placed.error()));
  if (*placed == 0) return std::unexpected(EditError::failed("nothing in the file matches this document"));
  return {};
}

}  // namespace

namespace {

// The session hands the document's runner in while JavaScript is on; without
// one only the built-in calculations and formats run.
const quarn_forms::scripting::Scripts& scripts_of(const EditCtx& ctx, const quarn_forms::scripting::NoScripts& none) {
  if (ctx.js) return *ctx.js;
  return none;
}

}  // namespace

Done run_kind(Document& document, const FillField& edit, EditCtx& ctx) {
  quarn_forms::scripting::NoScripts none;
  return form(quarn_forms::values::set_value_with(document, edit.name, edit.value, scripts_of(ctx, none)));
}

Done run_kind(Document& document, const ClearForm& edit, EditCtx&) {
  return form(quarn_forms::values::reset(document, edit.names));
}

Done run_kind(Document& document, const ImportData& edit, EditCtx&) {
  if (!edit.bytes) return std::unexpected(EditError::failed("the data file is empty"));
  if (starts_with(edit.bytes, "%PDF-")) return import_pdf_comments(document, edit, false, nullptr);
  // The data component reads into a copy so that a refused file, which may
  // still turn out to be a PDF, leaves nothing behind.
  Document copy = document;
  std::span<const std::uint8_t> bytes(edit.bytes->data(), edit.bytes->size());
  auto report = quarn_xfdf::import(copy, bytes);
  if (report) {
    document = std::move(copy);
    return {};
  }
  if (holds_pdf_header(edit.bytes)) return import_pdf_comments(document, edit, true, &report.error());
  return std::unexpected(EditError::failed(report.error().message()));
}

Done run_kind(Document& document, const AddField& edit, EditCtx&) {
  const std::array<double, 4> rect{edit.rect.x0, edit.rect.y0, edit.rect.x1, edit.rect.y1};
  return form(quarn_forms::author::lifecycle::add_field(document, edit.page, rect, edit.field, edit.name));
}

Done run_kind(Document& document, const SetFieldProps& edit, EditCtx&) {
  return form(quarn_forms::author::edit::set_props(document, edit.name, edit.props));
}

Done run_kind(Document& document, const DeleteField& edit, EditCtx&) {
  return form(quarn_forms::author::lifecycle::delete_field(document, edit.name));
}

Done run_kind(Document& document, const DeleteWidget& edit, EditCtx&) {
  return form(quarn_forms::author::lifecycle::delete_widget(document, edit.name, edit.widget));
}

Done run_kind(Document& document, const DuplicateField& edit, EditCtx&) {
  auto made = quarn_forms::author::lifecycle::duplicate_field(document, edit.name, edit.pages);
  if (!made) return std::unexpected(EditError::form(made.error()));
  if (*made == 0)
    return std::unexpected(
        EditError::form(quarn_forms::FormError::invalid(fmt::format("{} is already on those pages", edit.name))));
  return {};
}

Done run_kind(Document& document, const SetDocumentScript& edit, EditCtx&) {
  return form(quarn_forms::scripting::set_document_script(document, edit.name, edit.source));
}

Done run_kind(Document& document, const SetFieldScript& edit, EditCtx&) {
  return form(quarn_forms::scripting::set_field_script(document, edit.name, edit.trigger, edit.source));
}

Done run_kind(Document& document, const MoveInTabOrder& edit, EditCtx&) {
  return form(
      quarn_forms::tab_order::move_in_tab_order(document, edit.widget, edit.direction == TabDirection::Earlier));
}

// A new order changes what the calculated fields read, so they run again.
Done run_kind(Document& document, const SetCalculationOrder& edit, EditCtx& ctx) {
  if (auto set = quarn_forms::calc_order::set_calculation_order(document, edit.names); !set)
    return std::unexpected(EditError::form(set.error()));
  quarn_forms::scripting::NoScripts none;
  return form(quarn_forms::values::recalculate_with(document, scripts_of(ctx, none)));
}

// What a script run changed, then one recalculation.
Done run_kind(Document& document, const ApplyScriptChanges& edit, EditCtx& ctx) {
  quarn_forms::scripting::NoScripts none;
  return form(quarn_forms::scripting::apply_script_changes(document, edit.changes, scripts_of(ctx, none)));
}

}  // namespace quarn_engine::edit::run
