// Filling, clearing, adding and deleting form fields, button pictures, the
// XFA form kinds, and importing form data. Every step works on the runner's
// working copy: a refusal half-way leaves the user's document as it was.
// Filling a field, a new calculation order and a script run's changes run
// the form's scripts while JavaScript is on.

#include "run_forms.hpp"

#include "run_detail.hpp"
#include "run_flatten.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "quarn_create/images.hpp"
#include "quarn_engine/sources.hpp"
#include "quarn_forms/appearances/redraw.hpp"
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
#include "quarn_engine/xfa.hpp"
#include "quarn_engine/xfa_form.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/data_import.hpp"
#include "quarn_xfa/script/bridge.hpp"
#include "quarn_xfa/packets.hpp"
#include "quarn_xfa/xfa.hpp"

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
    // A file that only looked like a PDF keeps the data import's own error;
    // a protected one is named as such.
    if (data_error_instead && data_error && source.error().kind() == error::SourceProblem::Kind::Other)
      return std::unexpected(EditError::data(*data_error));
    return std::unexpected(
        EditError::couldnt_use(fmt::format("{}: {}", edit.file_name, source.error().message())));
  }
  auto placed = quarn_organize::comments::import_comments(document, *source);
  if (!placed) return std::unexpected(EditError::organize(placed.error()));
  if (*placed == 0) return std::unexpected(EditError::data(quarn_xfdf::DataError::no_match()));
  return {};
}

// A pixel count of an image object: its integer entry, 1 when it is absent
// or out of range.
std::uint32_t pixels(const quarn_cos::object::Dict& image, std::string_view key) {
  auto value = image.integer(key);
  if (!value || *value < 1 || *value > std::numeric_limits<std::uint32_t>::max()) return 1;
  return static_cast<std::uint32_t>(*value);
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
  auto set = quarn_forms::values::set_value_with(document, edit.name, edit.value, scripts_of(ctx, none));
  // A date typed the way one of an XFA field's other patterns reads it is
  // taken once more, written the way the field keeps it.
  if (!set && set.error().kind() == quarn_forms::FormErrorKind::Rejected) {
    if (auto typed = xfa::typed_date(document, ctx.xfa_template.get(), edit.name, edit.value))
      return form(quarn_forms::values::set_value_with(document, edit.name, quarn_forms::FieldValue::text(*typed),
                                                      scripts_of(ctx, none)));
  }
  return form(std::move(set));
}

Done run_kind(Document& document, const ClearForm& edit, EditCtx&) {
  return form(quarn_forms::values::reset(document, edit.names));
}

namespace {

// XFA data for a form that carries XFA packets, imported into its datasets;
// none when the file is not XFA data and goes on to the other formats.
std::optional<Done> import_xfa_data(Document& document, const ImportData& edit, EditCtx& ctx) {
  auto packets = quarn_xfa::packets::read_packets(document);
  if (!packets || !*packets) return std::nullopt;
  auto decoded = xfa_form::decode_data_file(std::span<const std::uint8_t>(edit.bytes->data(), edit.bytes->size()));
  if (const auto* refused = std::get_if<xfa_form::DataFile::Refused>(&decoded.value)) {
    if (holds_pdf_header(edit.bytes)) return std::nullopt;
    return Done(std::unexpected(EditError::failed(refused->message)));
  }
  const auto* text = std::get_if<xfa_form::DataFile::Text>(&decoded.value);
  if (!text || !xfa_form::is_xfa_data_file(text->text)) return std::nullopt;

  std::shared_ptr<const quarn_xfa::model::Template> form = ctx.xfa_template;
  if (!form) {
    if (auto read = quarn_xfa::script::template_of(document)) form = *read;
  }
  std::optional<std::string_view> root;
  if (form && form->root.common.name && !form->root.common.name->empty()) root = *form->root.common.name;
  auto imported = quarn_xfa::data::import::import_data(document, text->text, root, ctx.xfa_state.written_datasets);
  // The data file's own error is the sentence the user reads.
  if (!imported) return Done(std::unexpected(EditError::failed(imported.error().message())));
  ctx.xfa_state.written_datasets = imported->written;
  for (auto& warning : imported->warnings)
    ctx.output.messages.push_back(quarn_js::model::Message{.text = std::move(warning)});
  ctx.output.console.push_back(fmt::format("Imported XFA data: {} node(s)", imported->nodes));
  if (auto after = xfa_form::xfa_after_data_change(document, ctx, xfa_form::DataChange::Import); !after)
    return Done(std::unexpected(EditError::failed(after.error())));
  return Done();
}

}  // namespace

Done run_kind(Document& document, const ImportData& edit, EditCtx& ctx) {
  if (!edit.bytes) return std::unexpected(EditError::failed("the data file is empty"));
  if (starts_with(edit.bytes, "%PDF-")) return import_pdf_comments(document, edit, false, nullptr);
  if (auto xfa = import_xfa_data(document, edit, ctx)) return std::move(*xfa);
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
  return std::unexpected(EditError::data(report.error()));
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

namespace {

// The data path of the field named `name` when the document carries XFA and
// the field is bound to the form's data: the template binds it, the layout
// linked it to an XFA field, or the data holds a node at its path. None
// otherwise, and the picture stays the button's own.
std::optional<quarn_xfa::data::DataPath> xfa_image_path(const Document& document, std::string_view name,
                                                        const EditCtx& ctx) {
  auto packets = quarn_xfa::packets::read_packets(document);
  if (!packets || !*packets) return std::nullopt;
  auto fields = quarn_forms::read::enumerate(document);
  if (!fields) return std::nullopt;
  if (std::none_of(fields->fields.begin(), fields->fields.end(),
                   [&](const quarn_forms::Field& f) { return f.name == name; }))
    return std::nullopt;
  std::optional<std::string> linked;
  for (const auto& [path, field] : quarn_xfa::script::fields_by_som(document)) {
    if (field == name && (!linked || path < *linked)) linked = path;
  }
  const std::string som = linked.value_or(std::string(name));
  if (ctx.xfa_template) {
    auto path = quarn_xfa::data::path::data_path(*ctx.xfa_template, som);
    if (path.empty()) return std::nullopt;
    return path;
  }
  auto path = quarn_xfa::data::path::som_to_path(som);
  if (path.empty()) return std::nullopt;
  if (linked) return path;
  auto data = quarn_xfa::script::data_of(document);
  if (!data || !data->text_at(path)) return std::nullopt;
  return path;
}

}  // namespace

// The picture becomes the icon of every widget of the push button, scaled
// to fit and centred. A button bound to an XFA form's data also keeps the
// picture there, or the XFA view would go on showing the old one.
Done run_kind(Document& document, const SetButtonImage& edit, EditCtx& ctx) {
  std::span<const std::uint8_t> bytes;
  if (edit.picture) bytes = std::span<const std::uint8_t>(edit.picture->data(), edit.picture->size());
  auto image = quarn_create::image_xobject(document, edit.name, bytes);
  if (!image) return std::unexpected(EditError::create(image.error()));
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  {
    auto object = document.get(image->reference);
    if (const auto* dict = object->dict_or_stream_dict()) {
      width = pixels(*dict, "Width");
      height = pixels(*dict, "Height");
    }
  }
  const auto data_path = xfa_image_path(document, edit.name, ctx);
  std::optional<std::string> content_type;
  if (data_path) {
    content_type = xfa_form::image_content_type(bytes);
    if (!content_type)
      return std::unexpected(EditError::failed(fmt::format(
          "{}: an XFA form keeps a PNG, JPEG, GIF, BMP or TIFF picture; choose one of those", edit.name)));
  }
  if (auto set = quarn_forms::author::look::set_button_icon(document, edit.name, image->reference, width, height);
      !set)
    return std::unexpected(EditError::form(set.error()));
  if (!data_path) return {};
  const std::vector<std::uint8_t> picture(bytes.begin(), bytes.end());
  auto written = quarn_xfa::data::import::write_data_image(document, *data_path, *content_type, picture,
                                                           ctx.xfa_state.written_datasets);
  if (!written) return std::unexpected(EditError::write_failed(written.error().message()));
  if (!written->changed)
    return std::unexpected(
        EditError::write_failed(fmt::format("{}: the picture could not be written into the form's data", edit.name)));
  if (written->written) ctx.xfa_state.written_datasets = written->written;
  for (auto& warning : written->warnings)
    ctx.output.messages.push_back(quarn_js::model::Message{.text = std::move(warning)});
  if (auto after = xfa_form::xfa_after_data_change(document, ctx, xfa_form::DataChange::Picture); !after)
    return std::unexpected(EditError::failed(after.error()));
  return {};
}

// Events run only on a form whose XFA template was read (a laid-out form
// with scripts on).
Done run_kind(Document& document, const RunFormScript& edit, EditCtx& ctx) {
  if (!ctx.xfa_template)
    return std::unexpected(EditError::failed("this is not a laid-out XFA form, or JavaScript is off"));
  xfa::RunContext run{.output = ctx.output,
                      .session_value = {.title = "", .current_page = 0, .page_count = ctx.page_count},
                      .datasets_ref = ctx.xfa_state.written_datasets,
                      .time_scale = ctx.script_time_scale,
                      .stopped = false};
  auto ran = xfa::on_event(document, ctx.xfa_template, edit.object, edit.event, run);
  ctx.xfa_state.written_datasets = run.datasets_ref;
  if (run.stopped) ctx.script_abandoned = true;
  if (!ran) return std::unexpected(EditError::failed(ran.error()));
  return {};
}

Done run_kind(Document& document, const MakeStaticForm&, EditCtx& ctx) {
  auto shape = quarn_xfa::pdf::strip::xfa_shape(document);
  if (!shape) return std::unexpected(EditError::failed("this document is not an XFA form"));
  if (!has_static_pages(*shape))
    return std::unexpected(
        EditError::failed("this dynamic XFA form was not laid out, so there is no static form to keep"));
  if (auto stripped = xfa_form::strip_xfa(document, ctx); !stripped)
    return std::unexpected(EditError::failed(stripped.error()));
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
