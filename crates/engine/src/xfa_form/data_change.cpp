// The form catching up after its data changed under it (an imported data
// file, a picture written into an image field), and the conversion of an
// XFA form into the static AcroForm its pages already show.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "quarn_engine/xfa.hpp"
#include "quarn_xfa/pdf/strip.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/xfa_form.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_forms/scripting/scripts.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_xfa/data/values.hpp"
#include "quarn_xfa/script/bridge.hpp"
#include "text_util.hpp"

namespace quarn_engine::xfa_form {

using quarn_forms::FieldKind;
using quarn_forms::FieldValue;
namespace field_data = quarn_xfa::data::values::field_data;

namespace {

constexpr std::uint64_t kDataChangeBudgetMs = 3000;

std::string joined(const std::vector<std::string>& values) {
  return fmt::format("{}", fmt::join(values, "\n"));
}

// The value that empties a field, for the kinds an import empties.
std::optional<FieldValue> empty_value(FieldKind kind) {
  switch (kind) {
    case FieldKind::Text:
      return FieldValue::text("");
    case FieldKind::CheckBox:
      return FieldValue::check(false);
    case FieldKind::Radio:
      return FieldValue::radio(std::nullopt);
    case FieldKind::Combo:
    case FieldKind::List:
      return FieldValue::choice({});
    case FieldKind::PushButton:
    case FieldKind::Signature:
      return std::nullopt;
  }
  return std::nullopt;
}

// One batch over the new data: the form laid out again and, after an
// import, its calculations run. What goes wrong is answered as the text the
// user reads; nothing here fails the edit.
std::optional<std::string> follow_new_data(quarn_cos::document::Document& document, edit::run::EditCtx& ctx,
                                           DataChange change) {
  xfa::RunContext run{.output = ctx.output,
                         .session_value = {.title = "", .current_page = 0, .page_count = ctx.page_count},
                         .datasets_ref = ctx.xfa_state.written_datasets,
                         .time_scale = ctx.script_time_scale,
                         .stopped = false};
  std::optional<std::string> message;
  auto ran = doc_state::guard([&]() -> std::optional<std::string> {
    xfa::Runner batch(document, ctx.xfa_template, run,
                         std::chrono::milliseconds(kDataChangeBudgetMs * std::max<std::uint32_t>(run.time_scale, 1)));
    if (auto laid = batch.relayout(); !laid) return laid.error();
    if (change == DataChange::Import) {
      if (auto calculated = batch.calculates(); !calculated) return calculated.error();
    }
    auto finished = std::move(batch).finish();
    if (!finished) return finished.error();
    return std::nullopt;
  });
  if (!ran) {
    message = fmt::format("laying the form out again failed unexpectedly ({})", ran.error());
  } else {
    message = std::move(*ran);
  }
  ctx.xfa_state.written_datasets = run.datasets_ref;
  if (run.stopped) ctx.script_abandoned = true;
  return message;
}

// For an import into a form without a live template: the fields the data
// does not mention lose their values, so that the form shows the file and
// nothing older. Refusals are told and passed over.
void empty_uncovered(quarn_cos::document::Document& document, edit::run::EditCtx& ctx) {
  auto read = quarn_forms::read::enumerate(document);
  if (!read) return;
  std::vector<std::string> covered;
  for (auto& [name, value] :
       quarn_xfa::data::values::read_values_with(document, nullptr, xfa_field_data(document)))
    covered.push_back(name);
  std::sort(covered.begin(), covered.end());
  quarn_forms::scripting::NoScripts none;
  for (const auto& field : read->fields) {
    if (field.values.empty() || std::binary_search(covered.begin(), covered.end(), field.name)) continue;
    auto empty = empty_value(field.kind);
    if (!empty) continue;
    if (auto r = quarn_forms::values::set_value_with(document, field.name, *empty, none); !r) {
      ctx.output.messages.push_back(quarn_js::model::Message{
          .text = fmt::format("{}: not emptied by the import: {}", field.name, r.error().message())});
    }
  }
}

// Whether the field shows something else than the data's value; a blank
// data text never counts, as the field could only have been left empty.
bool differs(const quarn_forms::Field& field, const quarn_xfa::data::values::FieldData& data) {
  if (const auto* text = std::get_if<field_data::Text>(&data)) {
    return joined(field.values) != text->text && !detail::trim(text->text).empty();
  }
  if (const auto* checked = std::get_if<field_data::Checked>(&data))
    return checked->on != !field.values.empty();
  if (const auto* choice = std::get_if<field_data::Choice>(&data)) {
    if (!choice->choice) return !field.values.empty();
    return field.values.empty() || field.values.front() != *choice->choice;
  }
  return false;
}

}  // namespace

std::expected<void, std::string> xfa_after_data_change(quarn_cos::document::Document& document,
                                                       edit::run::EditCtx& ctx, DataChange change) {
  if (ctx.xfa_template) {
    if (auto message = follow_new_data(document, ctx, change))
      ctx.output.messages.push_back(quarn_js::model::Message{.text = std::move(*message)});
  }
  const auto changed = xfa_values_from_datasets(document);
  if (!changed.empty())
    ctx.output.console.push_back(
        fmt::format("{} field value(s) taken from the imported data", changed.size()));
  if (change == DataChange::Import && !ctx.xfa_template) empty_uncovered(document, ctx);
  return {};
}

std::expected<void, std::string> strip_xfa(quarn_cos::document::Document& document, edit::run::EditCtx& ctx) {
  std::size_t differing = 0;
  if (auto read = quarn_forms::read::enumerate(document)) {
    std::map<std::string, const quarn_forms::Field*, std::less<>> by_name;
    for (const auto& field : read->fields) by_name.emplace(field.name, &field);
    for (const auto& [name, value] :
         quarn_xfa::data::values::read_values_with(document, nullptr, xfa_field_data(document))) {
      auto found = by_name.find(name);
      if (found != by_name.end() && differs(*found->second, xfa_data_as_shown(document, *found->second, value)))
        ++differing;
    }
  }
  auto stripped = quarn_xfa::pdf::strip::strip(document);
  if (!stripped) return std::unexpected(stripped.error().message());
  for (auto& note : stripped->notes()) ctx.removed_xfa.push_back(std::move(note));
  if (differing > 0) {
    ctx.removed_xfa.push_back(
        fmt::format("{} field(s) held a value other than the form's XFA data (data QUARN could not read into "
                    "them); the data's "
                    "version is gone",
                    differing));
  }
  return {};
}

}  // namespace quarn_engine::xfa_form
