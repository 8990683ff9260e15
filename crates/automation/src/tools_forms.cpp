// The form tools: listing fields, filling and clearing them, and moving form
// data and comments between a document and a data file.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>

#include "families.hpp"
#include "readers.hpp"
#include "forms_args.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_automation/report.hpp"
#include "quarn_engine/detect_fields.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/field_table.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_forms/af/format.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_xfdf/format.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
namespace fs = std::filesystem;
using quarn_forms::Field;
using quarn_forms::FieldKind;
using quarn_forms::FieldValue;

// Field flag bits as PDF numbers them from one: bit 19 (Edit) is a shift of 18, and bit 22
// (MultiSelect) below is a shift of 21. The plain 1u and 2u tested in field_json are the read-only
// and required bits on the same scale.
constexpr std::uint32_t kEditable = 1u << 18;
constexpr std::uint32_t kMultiSelect = 1u << 21;

// These strings are the "type" values form_fields reports. The switch has no default, so a
// compiler with enum warnings on can point at a kind that was added without a name; the return
// after it covers a value outside the enumerators.
std::string_view type_name(FieldKind kind) {
  switch (kind) {
    case FieldKind::Text: return "text";
    case FieldKind::CheckBox: return "checkbox";
    case FieldKind::Radio: return "radio";
    case FieldKind::PushButton: return "button";
    case FieldKind::Combo: return "combo";
    case FieldKind::List: return "list";
    case FieldKind::Signature: return "signature";
  }
  return "text";
}

// Gives the "check_style" value of field_json. It is built like type_name: one case per style,
// with "check" as the answer for a value outside the enumerators.
std::string_view style_name(quarn_forms::author::look::CheckStyle style) {
  using quarn_forms::author::look::CheckStyle;
  switch (style) {
    case CheckStyle::Check: return "check";
    case CheckStyle::Circle: return "circle";
    case CheckStyle::Cross: return "cross";
    case CheckStyle::Diamond: return "diamond";
    case CheckStyle::Square: return "square";
    case CheckStyle::Star: return "star";
  }
  return "check";
}

// The export value of one widget: null without an on-state.
Json widget_export(const Field& f, std::size_t i) {
  auto e = f.export_of(i);
  return e ? Json(*e) : Json(nullptr);
}

// Describes a display format as an object whose "type" tells the reader which other keys to
// expect. An alternative not handled here gives nullopt, and field_json then leaves out both
// "format" and "display".
std::optional<Json> format_json(const quarn_forms::af::Format& format) {
  using F = quarn_forms::af::Format;
  if (const auto* n = std::get_if<F::Number>(&format.value))
    return Json{{"currency", n->currency}, {"decimals", n->decimals}, {"type", "number"}};
  if (const auto* p = std::get_if<F::Percent>(&format.value)) return Json{{"decimals", p->decimals}, {"type", "percent"}};
  if (const auto* d = std::get_if<F::Date>(&format.value)) return Json{{"pattern", d->format}, {"type", "date"}};
  if (const auto* t = std::get_if<F::Time>(&format.value)) return Json{{"pattern", t->format}, {"type", "time"}};
  if (const auto* s = std::get_if<F::Special>(&format.value)) {
    // The table is indexed by the kind number, so its order matters: 0 is zip, 1 is zip4, 2 is
    // phone. Kind 3 and above fall past the table and are reported as ssn.
    static constexpr const char* kinds[] = {"zip", "zip4", "phone"};
    return Json{{"type", s->kind < 3 ? kinds[s->kind] : "ssn"}};
  }
  if (const auto* m = std::get_if<F::Mask>(&format.value)) return Json{{"mask", m->mask}, {"type", "mask"}};
  return std::nullopt;
}

// JSON has no infinity or NaN, so a missing limit and a non-finite one both come out as null,
// meaning no limit on that side.
Json bound(const std::optional<double>& b) {
  return b && std::isfinite(*b) ? Json(*b) : Json(nullptr);
}

// The JSON type depends on the kind: a boolean for a check box, an array for a multi-select list,
// and otherwise a single value or null when the field holds nothing.
Json value_json(const Field& f) {
  switch (f.kind) {
    case FieldKind::CheckBox:
      // An array value keeps an Off in the list (a bare /V /Off leaves it
      // empty): the box is checked only when its first value names a state
      // other than Off.
      return !f.values.empty() && !f.values.front().empty() && f.values.front() != "Off";
    case FieldKind::Radio: {
      if (f.values.empty()) return nullptr;
      const auto& v = f.values.front();
      // The stored value is an on-state, which need not be the option's own value. When there are
      // as many options as widgets, the two lists are paired by position: with on-states "0" and
      // "1" and options "red" and "blue", a stored "1" matches widget 1 and is reported as "blue".
      // With differing counts the pairing cannot be made and the raw value is returned, as it is
      // when no widget matches.
      for (std::size_t k = 0; k < f.widgets.size(); ++k) {
        if (f.widgets[k].on_state == v) {
          if (f.options.size() == f.widgets.size()) return f.options[k].first;
          return v;
        }
      }
      return v;
    }
    case FieldKind::List:
      // A multi-select list always gives an array, empty when nothing is chosen. A single-select
      // list falls through and gives one value or null like the remaining kinds.
      if (f.flags & kMultiSelect) return f.values;
      [[fallthrough]];
    default:
      return f.values.empty() ? Json(nullptr) : Json(f.values.front());
  }
}

// Builds the description of one field in form_fields. Keys set in the initializer are present for
// every field; those added later appear only for the kinds or settings they apply to, so a reader
// must test for them.
Json field_json(const quarn_engine::document::Document& d, const Field& f) {
  // Page and rect start as null and are filled in below only if the first widget can be placed.
  // Position and rotation come from the first widget alone, even when the field has several.
  Json out{{"name", f.name},
           {"type", type_name(f.kind)},
           {"value", value_json(f)},
           {"page", nullptr},
           {"rect", nullptr},
           {"rotation", f.widgets.empty() ? 0 : f.widgets.front().rotation},
           {"read_only", (f.flags & 1u) != 0},
           {"required", (f.flags & 2u) != 0}};
  if (!f.widgets.empty() && f.widgets.front().page) {
    const auto& w = f.widgets.front();
    // Pages are counted from zero inside and from one in the tools, so index 0 is reported as page
    // 1.
    out["page"] = *w.page + 1;
    // The widget's page index is checked against the document before it is used to look up the
    // page. If it is out of range, the page number is still reported but rect stays null.
    if (*w.page < d.info().pages.size()) {
      quarn_render::inspect::model::Rect4 r{static_cast<float>(w.rect[0]), static_cast<float>(w.rect[1]),
                                           static_cast<float>(w.rect[2]), static_cast<float>(w.rect[3])};
      // The widget's rectangle is converted to the page as viewed, the space in which
      // form_add_field takes its rect and turns it back with rect_to_user.
      out["rect"] = json::rect_json(json::rect_to_view(d.info().pages[*w.page], r));
    }
  }
  if (f.tooltip) out["tooltip"] = *f.tooltip;
  if (f.kind == FieldKind::CheckBox || f.kind == FieldKind::Radio) {
    if (auto style = d.field_check_style(f.name)) out["check_style"] = style_name(*style);
    Json exports = Json::array();
    // One entry per widget, with null for a widget without an on-state, so that position i in the
    // array is always widget i. The radio "options" further down skip those widgets and therefore
    // cannot be used as widget positions.
    for (std::size_t i = 0; i < f.widgets.size(); ++i) exports.push_back(widget_export(f, i));
    out["export_values"] = std::move(exports);
  }
  if (auto format = format_json(f.actions.format)) {
    out["format"] = std::move(*format);
    // An empty field with a format still gets a "display" key, holding null. Otherwise the first
    // value is run through the format, while "value" above keeps the unformatted one.
    Json shown = nullptr;
    if (!f.values.empty()) {
      auto text = quarn_forms::af::format::format_value(f.actions.format, f.values.front());
      shown = text;
    }
    out["display"] = std::move(shown);
  }
  if (const auto* range = std::get_if<quarn_forms::af::Validate::Range>(&f.actions.validate.value))
    out["validate"] = Json{{"max", bound(range->max)}, {"min", bound(range->min)}};
  if (auto calc = forms::calculate_json(f.actions)) out["calculate"] = std::move(*calc);
  // Lists what actions.custom holds, and only when there is something in it, so the absence of the
  // key means an empty list.
  if (!f.actions.custom.empty()) out["unsupported_scripts"] = f.actions.custom;
  switch (f.kind) {
    case FieldKind::Text:
      out["multiline"] = (f.flags & quarn_forms::kFlagMultiline) != 0;
      if (f.max_len) out["max_length"] = *f.max_len;
      break;
    case FieldKind::Radio: {
      Json options = Json::array();
      for (std::size_t i = 0; i < f.widgets.size(); ++i) {
        if (f.widgets[i].on_state) options.push_back(widget_export(f, i));
      }
      out["options"] = std::move(options);
      break;
    }
    case FieldKind::Combo:
    case FieldKind::List: {
      Json options = Json::array();
      for (const auto& [value, label] : f.options) options.push_back(Json{{"label", label}, {"value", value}});
      out["options"] = std::move(options);
      out["multi_select"] = (f.flags & kMultiSelect) != 0;
      out["editable"] = (f.flags & kEditable) != 0;
      break;
    }
    case FieldKind::PushButton: {
      out["caption"] = f.widgets.empty() ? std::string() : f.widgets.front().caption.value_or("");
      Json captions = Json::array();
      // Widgets are numbered from one here, matching the "widget" argument of form_delete_field. A
      // widget without a caption gets an empty string, so each widget has its entry.
      for (std::size_t i = 0; i < f.widgets.size(); ++i)
        captions.push_back(Json{{"caption", f.widgets[i].caption.value_or("")}, {"widget", i + 1}});
      out["captions"] = std::move(captions);
      break;
    }
    default:
      break;
  }
  return out;
}

Output form_fields(Automation& a, const Json& args) {
  auto d = a.doc(args);
  // The object layer is tested first because the fields are dereferenced below, and because an
  // empty list would otherwise read as a document with no form.
  if (!d) return std::unexpected(d.error());
  // Fields that could not be read are not a form without fields.
  if (!(*d)->has_object_layer()) return std::unexpected(error::failed((*d)->no_editor()));
  Json list = Json::array();
  for (const auto& f : *(*d)->fields()) list.push_back(field_json(**d, f));
  return one(Json{{"count", list.size()}, {"fields", std::move(list)}});
}

// The value a JSON value gives a field of this kind.
std::expected<FieldValue, ToolError> value_for(const Field& f, const std::string& name, const Json& v) {
  // One message serves for every JSON type that does not suit the field; it names the field, since
  // form_fill may be handling many at once.
  auto refused = [&] {
    return std::unexpected(ToolError::invalid(fmt::format(
        "{}: use a string (text, radio option, choice), true/false (check box) or an array (multi-select list)",
        name)));
  };
  if (v.is_object()) return refused();
  const bool choice = f.kind == FieldKind::Combo || f.kind == FieldKind::List;
  // Only a check box takes a boolean as a state. For any other kind it becomes the text "true" or
  // "false".
  if (v.is_boolean()) {
    if (f.kind == FieldKind::CheckBox) return FieldValue::check(v.get<bool>());
    return FieldValue::text(v.get<bool>() ? "true" : "false");
  }
  // A number is passed on as its JSON text, so 12 becomes "12" and 12.5 becomes "12.5". This holds
  // for every kind, choices included.
  if (v.is_number()) return FieldValue::text(v.dump());
  if (v.is_string()) {
    auto s = v.get<std::string>();
    if (f.kind == FieldKind::Radio) return FieldValue::radio(std::move(s));
    // An empty string means no selection, so it becomes an empty choice and not a choice of one
    // empty item.
    if (choice) return s.empty() ? FieldValue::choice({}) : FieldValue::choice({std::move(s)});
    return FieldValue::text(std::move(s));
  }
  if (v.is_array()) {
    // Arrays are for combo and list fields only. Each element must already be a string: numbers
    // inside an array are refused, unlike a bare number, and an empty array gives an empty choice.
    if (!choice) return refused();
    std::vector<std::string> items;
    for (const auto& e : v) {
      if (!e.is_string()) return std::unexpected(ToolError::invalid(fmt::format("{}: list values must be strings", name)));
      items.push_back(e.get<std::string>());
    }
    return FieldValue::choice(std::move(items));
  }
  // Null is accepted for a radio field alone, where it stands for no chosen option. Other kinds
  // refuse it, so a null sent by mistake does not empty a text field.
  if (v.is_null() && f.kind == FieldKind::Radio) return FieldValue::radio(std::nullopt);
  return refused();
}

// Works in two passes: every name is looked up and every value converted into an edit first, and
// only then is a.apply called, once. An unknown name or an unsuitable value in the last entry
// therefore stops the call before any of the earlier entries is applied.
Output form_fill(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const Json* values = args.is_object() ? Args(args).get("values") : nullptr;
  if (!values || !values->is_object())
    return std::unexpected(ToolError::invalid("values must be an object of field name → value"));
  if (values->empty()) return std::unexpected(ToolError::invalid("values is empty"));
  std::vector<quarn_engine::edit::Edit> edits;
  for (const auto& [name, v] : values->items()) {
    const auto& fields = *(*d)->fields();
    // The match is on the exact full name as form_fields reports it; upper and lower case count as
    // different.
    auto found = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == name; });
    if (found == fields.end())
      return std::unexpected(
          ToolError::invalid(fmt::format("there is no field named {} (see form_fields)", quote_name(name))));
    auto value = value_for(*found, name, v);
    if (!value) return std::unexpected(value.error());
    edits.emplace_back(quarn_engine::edit::FillField{name, std::move(*value)});
  }
  // A single value travels as a plain FillField. Two or more are wrapped in one Batch, so the
  // whole call is still one edit with one label. Only the chosen branch of the conditional runs,
  // so edits is moved from just once.
  quarn_engine::edit::Edit edit =
      edits.size() == 1 ? std::move(edits.front())
                        : quarn_engine::edit::Edit(quarn_engine::edit::Batch{"Fill in form", std::move(edits)});
  auto out = a.apply(args, std::move(edit));
  if (!out) return std::unexpected(out.error());
  (*out)["filled"] = values->size();
  // A value too long for its box is saved whole, but the box shows only
  // part of it: the agent is told which field and by how much.
  auto after = a.doc(args);
  // The document is fetched again after the edit, so that field_overflow is asked about the new
  // values and not about the state d was read from.
  if (!after) return std::unexpected(after.error());
  for (const auto& [name, v] : values->items()) {
    auto overflow = (*after)->field_overflow(name);
    if (!overflow) continue;
    // Indexing creates the key as null if it is absent, and the next line turns that into an
    // array. Warnings that a.apply already put there are kept and added to. The key is touched
    // only after an overflow is found, so a clean fill gains no empty list.
    Json& warnings = (*out)["warnings"];
    if (!warnings.is_array()) warnings = Json::array();
    warnings.push_back(fmt::format("form field {}{}: {}, so the box shows only part of it (the whole value is saved)",
                                   quote_name(name),
                                   overflow->page ? fmt::format(" (page {})", *overflow->page + 1) : std::string(),
                                   overflow->overflow.message()));
  }
  return one(std::move(*out));
}

Output form_reset(Automation& a, const Json& args) {
  std::optional<std::vector<std::string>> names;
  // An absent or null "fields" leaves names without a value, while a given array is passed on as a
  // list even when empty. ClearForm thus receives two distinct cases, and they must not be merged
  // here.
  if (const Json* f = args.is_object() ? Args(args).get("fields") : nullptr; f && !f->is_null()) {
    auto list = Args(args).strs("fields");
    if (!list) return std::unexpected(list.error());
    names = std::move(*list);
  }
  auto out = a.apply(args, quarn_engine::edit::ClearForm{std::move(names)});
  if (!out) return std::unexpected(out.error());
  return one(std::move(*out));
}

// The text after the last "." of the file name, unless that "." opens it.
std::optional<std::string> extension_of(const fs::path& path) {
  if (!path.has_filename()) return std::nullopt;
  auto name = path_text(path.filename());
  // The name ".." has its last dot at position 1, which would pass the test below and give an
  // empty extension, so it is turned away here.
  if (name == "..") return std::nullopt;
  auto dot = name.rfind('.');
  // For "data.tar.xfdf" the result is "xfdf"; for ".xfdf" the dot is at 0 and there is no
  // extension. A name ending in a dot, such as "data.", gives an empty string and not nullopt.
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// All arguments are checked before the target is claimed, and the bytes are produced in full
// before anything is written. A bad argument or a failed export therefore ends the call before
// write_replacing is reached.
Output doc_export_data(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto id = (*d)->id();
  auto text = Args(args).str("path");
  if (!text) return std::unexpected(text.error());
  auto path = a.resolve_for(*text, true, true);
  if (!path) return std::unexpected(path.error());
  auto ext = extension_of(*path);
  // The file format is chosen by the path's extension alone; there is no separate argument for it.
  // A path without an extension ends in the same error as an unknown one.
  auto format = ext ? quarn_xfdf::Format::from_extension(*ext) : std::nullopt;
  if (!format) return std::unexpected(ToolError::invalid("the path must end in .xfdf, .fdf, .xml, .xdp, .csv or .txt"));
  std::string what = "all";
  // A null "what" counts as absent and keeps the default "all"; any other value that is not a
  // string is an error.
  if (const Json* w = args.is_object() ? Args(args).get("what") : nullptr; w && !w->is_null()) {
    if (!w->is_string()) return std::unexpected(ToolError::invalid("what must be a string"));
    what = w->get<std::string>();
    if (what != "all" && what != "comments" && what != "fields")
      return std::unexpected(
          ToolError::invalid(fmt::format("unknown what {} (all, comments, fields)", quote_name(what))));
  }
  // Each flag is switched off only by the opposite word: "all" leaves both on, "comments" leaves
  // only the first, "fields" only the second.
  const bool comments = what != "fields";
  const bool fields = what != "comments";
  // Because "all" includes comments, a .csv path with no "what" is refused too. The caller has to
  // say "fields", so that comments are never dropped silently.
  if (comments && *format != quarn_xfdf::Format::Xfdf && *format != quarn_xfdf::Format::Fdf)
    return std::unexpected(ToolError::invalid(
        "comments travel as .xfdf or .fdf; .xml, .csv and .txt hold form data (use what: fields)"));
  if (auto claimed = claim_copy(a, *text, *path, **d, true); !claimed) return std::unexpected(claimed.error());
  auto bytes = a.session.export_data(id, *format, comments, fields);
  if (!bytes) return std::unexpected(error::failed(bytes.error()));
  if (auto written = write_replacing(a, *path, *bytes); !written) return std::unexpected(written.error());
  return one(Json{{"bytes", bytes->size()}, {"path", path_text(*path)}});
}

Output doc_import_data(Automation& a, const Json& args) {
  auto text = Args(args).str("path");
  if (!text) return std::unexpected(text.error());
  auto path = a.resolve_for(*text, false, false);
  if (!path) return std::unexpected(path.error());
  // A data file over the input limit is refused for its size alone, without
  // the path; any other reading failure names the file it concerns.
  constexpr std::string_view too_large = "input exceeds 512 MiB";
  auto bytes = a.read_input_bytes(*path, quarn_automation::paths::kInputLimit, too_large);
  // The limit message handed to read_input_bytes is compared with the error that comes back, which
  // is how the size case is told from the others. Both uses must keep the same constant.
  if (!bytes && bytes.error() == too_large) return std::unexpected(ToolError::failure(std::string(too_large)));
  if (!bytes) return std::unexpected(ToolError::failure(fmt::format("{}: {}", path->string(), bytes.error())));
  std::string name = path->has_filename() ? path_text(path->filename()) : std::string();
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto id = (*d)->id();
  // The count is taken before the import, and as a signed number, so that the subtraction below
  // can give a negative result if there are fewer annotations afterwards: 5 before and 3 after
  // gives -2.
  const auto before = static_cast<std::int64_t>((*d)->info().annotations.size());
  auto shared = std::make_shared<const quarn_cos::Contents>(std::move(*bytes));
  auto out = a.apply(args, quarn_engine::edit::ImportData{std::move(name), std::move(shared)});
  if (!out) return std::unexpected(out.error());
  // The document is looked up again by the saved id, since the counts below must describe the
  // state after the import. No document under that id is reported as a failure and not as zero
  // counts.
  const auto* after = a.session.get(id);
  if (!after) return std::unexpected(ToolError::failure("the document is no longer open"));
  std::size_t filled = 0;
  // Counts each field that holds a value once the import is done, including those that already had
  // one before it. It is a total for the document, not the number of fields the file changed.
  for (const auto& f : *after->fields()) filled += f.values.empty() ? 0 : 1;
  (*out)["comments"] = static_cast<std::int64_t>(after->info().annotations.size()) - before;
  (*out)["filled_fields"] = filled;
  return one(std::move(*out));
}

// The kind and its settings, read in the order the tool documents.
std::expected<quarn_forms::author::NewField, ToolError> new_field(const Args& in, std::string_view type) {
  using quarn_forms::author::NewField;
  // An absent or null "options" is an empty list, so a combo or list can be created without
  // choices. Anything else goes to strs, whose error is passed on.
  auto options = [&]() -> std::expected<std::vector<std::string>, ToolError> {
    const Json* o = in.get("options");
    if (!o || o->is_null()) return std::vector<std::string>{};
    return in.strs("options");
  };
  // Only the settings of the chosen type are read. A setting meant for another type, such as
  // "caption" on a text field, is not looked at and raises no error.
  if (type == "text") {
    auto multiline = in.opt_bool("multiline");
    if (!multiline) return std::unexpected(multiline.error());
    return NewField{NewField::Text{multiline->value_or(false)}};
  }
  if (type == "date") return NewField{NewField::Date{}};
  if (type == "checkbox") return NewField{NewField::CheckBox{}};
  if (type == "radio") {
    auto group = in.opt_str("group");
    if (!group) return std::unexpected(group.error());
    auto exported = in.opt_str("export");
    if (!exported) return std::unexpected(exported.error());
    NewField::Radio radio;
    radio.off_with_spaces = true;
    // The optional settings are copied into the radio only when given; otherwise the defaults of
    // NewField::Radio stand.
    if (*group) radio.group = std::string(**group);
    if (*exported) radio.export_value = std::string(**exported);
    return NewField{std::move(radio)};
  }
  if (type == "combo" || type == "list") {
    auto items = options();
    if (!items) return std::unexpected(items.error());
    // Both kinds take their items followed by one flag, but the argument is called "editable" for
    // a combo and "multi_select" for a list. Left out, either is false.
    auto flag = in.opt_bool(type == "combo" ? "editable" : "multi_select");
    if (!flag) return std::unexpected(flag.error());
    if (type == "combo") return NewField{NewField::Combo{std::move(*items), flag->value_or(false)}};
    return NewField{NewField::List{std::move(*items), flag->value_or(false)}};
  }
  if (type == "button") {
    auto caption = in.opt_str("caption");
    if (!caption) return std::unexpected(caption.error());
    return NewField{NewField::Button{*caption ? std::string(**caption) : std::string()}};
  }
  if (type == "image") return NewField{NewField::Image{}};
  if (type == "signature") return NewField{NewField::Signature{}};
  return std::unexpected(ToolError::invalid(fmt::format("unknown field type {}", quote_name(type))));
}

Output form_add_field(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto id = (*d)->id();
  Args in(args);
  auto type = in.str("type");
  if (!type) return std::unexpected(type.error());
  auto kind = new_field(in, *type);
  if (!kind) return std::unexpected(kind.error());
  const Json* rect = in.get("rect");
  std::vector<double> corners;
  // A missing rect, or one that is not an array, leaves corners empty and so fails the same count
  // test as a rect with too few numbers.
  if (rect && rect->is_array()) {
    for (const auto& v : *rect)
      if (v.is_number()) corners.push_back(v.get<double>());
  }
  if (corners.size() != 4) return std::unexpected(ToolError::invalid("rect must be 4 numbers"));
  // This must come before the page is indexed just below. The message adds one to give back the
  // number as the caller counts pages.
  if (*page >= (*d)->info().pages.size())
    return std::unexpected(ToolError::invalid(fmt::format("page {} does not exist", *page + 1)));
  const auto& view = (*d)->info().pages[*page];
  const auto r = readers::rect_to_user(view, {corners[0], corners[1], corners[2], corners[3]});
  const quarn_engine::edit::Rect user{r[0], r[1], r[2], r[3]};
  // Each side must be at least 1 unit long: 10 to 10.5 is refused, 10 to 11 is accepted. The
  // comparisons are negated so that a NaN, for which every comparison is false, is refused as
  // well.
  if (!(user.x1 - user.x0 >= 1) || !(user.y1 - user.y0 >= 1))
    return std::unexpected(ToolError::invalid("rect is empty"));
  // The names present beforehand are copied out, because the new field is recognised after the
  // edit as the first one whose name is not among them. This also finds a name that was chosen by
  // the edit and not by the caller.
  std::vector<std::string> before;
  for (const auto& f : *(*d)->fields()) before.push_back(f.name);
  auto name = in.opt_str("name");
  if (!name) return std::unexpected(name.error());
  std::optional<std::string> wanted;
  if (*name) wanted = std::string(**name);
  auto out = a.apply(args, quarn_engine::edit::AddField{std::move(wanted), std::move(*kind), *page, user});
  if (!out) return std::unexpected(out.error());
  Json field = nullptr;
  if (const auto* after = a.session.get(id)) {
    for (const auto& f : *after->fields()) {
      if (std::find(before.begin(), before.end(), f.name) == before.end()) {
        field = f.name;
        break;
      }
    }
    // A radio button joining an existing group adds a widget but no new name, so the search above
    // finds nothing. The "group" argument then supplies the name, provided such a field exists;
    // failing that, "field" stays null.
    if (field.is_null()) {
      const Json* group = in.get("group");
      if (group && group->is_string()) {
        for (const auto& f : *after->fields())
          if (f.name == group->get<std::string>()) field = f.name;
      }
    }
  }
  (*out)["field"] = std::move(field);
  return one(std::move(*out));
}

Output form_delete_field(Automation& a, const Json& args) {
  auto name = Args(args).str("field");
  if (!name) return std::unexpected(name.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto& fields = *(*d)->fields();
  auto found = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == *name; });
  if (found == fields.end())
    return std::unexpected(
        ToolError::invalid(fmt::format("there is no field named {} (see form_fields)", quote_name(*name))));
  // Without a widget number the whole field goes; with one, only that widget is deleted through a
  // separate edit.
  const Json* widget = Args(args).get("widget");
  if (!widget || widget->is_null()) {
    auto out = a.apply(args, quarn_engine::edit::DeleteField{std::string(*name)});
    if (!out) return std::unexpected(out.error());
    return one(std::move(*out));
  }
  // A whole number in the signed 64-bit range, as every integer argument.
  const auto number = json::as_int(*widget);
  if (!number) return std::unexpected(ToolError::invalid("widget must be an integer"));
  const std::size_t n = found->widgets.size();
  // The caller counts widgets from one. With 3 widgets, 1 to 3 are valid and 3 becomes index 2
  // below. Testing for less than 1 first keeps 0 and negative numbers away from the unsigned
  // conversions, and a field with no widgets refuses every number.
  if (*number < 1 || static_cast<std::uint64_t>(*number) > n)
    return std::unexpected(
        ToolError::invalid(fmt::format("widget must be 1 to {0}: {1} has {0} widgets", n, *name)));
  auto out = a.apply(args, quarn_engine::edit::DeleteWidget{std::string(*name), static_cast<std::size_t>(*number - 1)});
  if (!out) return std::unexpected(out.error());
  return one(std::move(*out));
}

Output form_add_field_table(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  Args in(args);
  const Json* rect = in.get("rect");
  if (!rect || !rect->is_array() || rect->size() != 4 ||
      !std::all_of(rect->begin(), rect->end(), [](const Json& v) { return v.is_number(); }))
    return std::unexpected(ToolError::invalid("rect must be 4 numbers"));
  std::optional<std::vector<std::string>> names;
  if (const Json* n = in.get("names"); n && !n->is_null()) {
    auto list = in.strs("names");
    if (!list) return std::unexpected(list.error());
    names = std::move(*list);
  }
  std::optional<std::vector<double>> widths;
  if (const Json* w = in.get("widths"); w && !w->is_null()) {
    if (!w->is_array() || !std::all_of(w->begin(), w->end(), [](const Json& v) { return v.is_number(); }))
      return std::unexpected(ToolError::invalid("widths must be an array of numbers"));
    widths.emplace();
    for (const auto& v : *w) widths->push_back(v.get<double>());
  }
  auto columns = in.opt_int("columns");
  if (!columns) return std::unexpected(columns.error());
  std::optional<std::size_t> count;
  std::vector<std::size_t> given;
  // A negative column count is raised to 0 before the unsigned cast, so it cannot wrap to a huge
  // number and is caught by the range test below.
  if (*columns) given.push_back(static_cast<std::size_t>(std::max<std::int64_t>(**columns, 0)));
  if (names) given.push_back(names->size());
  if (widths) given.push_back(widths->size());
  // The number of columns may come from columns, names or widths, and all that are given must
  // agree: columns 3 with two names compares 3 with 2 and is refused. With none of them given the
  // table has one column.
  for (std::size_t g : given) {
    if (!count) count = g;
    else if (*count != g)
      return std::unexpected(ToolError::invalid("columns, names and widths must agree on the number of columns"));
  }
  const std::size_t n = count.value_or(1);
  // The limit is enforced before the columns are created, so the set_columns call and the loop
  // after it work with a bounded n.
  if (n < 1 || n > quarn_forms::table::kMaxColumns)
    return std::unexpected(ToolError::invalid(quarn_forms::table::TableError::columns().message()));
  // The base name is worked out from the fields already present, and the same one is used to
  // create the table and to set its columns.
  const std::string base = quarn_forms::table::free_base(*(*d)->fields());
  auto table = quarn_forms::table::FieldTable::new_(
      {(*rect)[0].get<double>(), (*rect)[1].get<double>(), (*rect)[2].get<double>(), (*rect)[3].get<double>()}, base);
  auto rows = in.int_("rows");
  if (!rows) return std::unexpected(rows.error());
  // Clamping to 0 to 1000 comes before the cast to 32 bits, so -5 becomes 0 and 5000 becomes 1000
  // without an error being raised here.
  table.rows = static_cast<std::uint32_t>(std::clamp<std::int64_t>(*rows, 0, 1000));
  table.set_columns(n, base);
  for (std::size_t k = 0; k < n; ++k) {
    // Given names replace those from set_columns. The index is valid for both lists because the
    // agreement test made their sizes equal to n. Without widths every column weighs 1, so all are
    // equal.
    if (names) table.columns[k].name = (*names)[k];
    table.columns[k].weight = widths ? (*widths)[k] : 1;
  }
  auto row_gap = in.opt_num("row_gap");
  if (!row_gap) return std::unexpected(row_gap.error());
  auto column_gap = in.opt_num("column_gap");
  if (!column_gap) return std::unexpected(column_gap.error());
  table.row_spacing = row_gap->value_or(0);
  table.column_spacing = column_gap->value_or(0);
  auto first = in.opt_int("first_row");
  if (!first) return std::unexpected(first.error());
  const std::int64_t first_row = first->value_or(1);
  // A negative first row cannot be held in the unsigned field, so it is turned into a number one
  // past kMaxFirstRow, outside the range instead of some wrapped value. Very large numbers stop at
  // the top of 32 bits for the same reason.
  table.first_number = first_row < 0 ? quarn_forms::table::kMaxFirstRow + 1
                                     : static_cast<std::uint32_t>(std::min<std::int64_t>(first_row, UINT32_MAX));
  if (*page >= (*d)->info().pages.size())
    return std::unexpected(ToolError::invalid(fmt::format("page {} does not exist", *page + 1)));
  std::vector<std::string> existing;
  for (const auto& f : *(*d)->fields()) existing.push_back(f.name);
  auto edit = quarn_engine::field_table::edit(table, *page, (*d)->info().pages[*page], existing);
  if (!edit) return std::unexpected(ToolError::invalid(edit.error().message()));
  Json added = Json::array();
  // The field names are collected from the batch now, because the edit is moved into a.apply below
  // and cannot be read afterwards.
  if (const auto* batch = std::get_if<quarn_engine::edit::Batch>(&edit->value)) {
    for (const auto& e : batch->edits)
      if (const auto* add = std::get_if<quarn_engine::edit::AddField>(&e.value); add && add->name)
        added.push_back(*add->name);
  }
  auto out = a.apply(args, std::move(*edit));
  if (!out) return std::unexpected(out.error());
  (*out)["fields"] = std::move(added);
  return one(std::move(*out));
}

// Two decimals, halves away from zero.
double hundredths(double v) { return std::round(v * 100) / 100; }

Output form_detect_fields(Automation& a, const Json& args) {
  auto given = Args(args).opt_ints("pages");
  if (!given) return std::unexpected(given.error());
  std::vector<std::size_t> pages;
  // The page list is resolved only when "pages" was given; otherwise the detection receives an
  // empty list.
  if (*given) {
    auto resolved = a.pages(args);
    if (!resolved) return std::unexpected(resolved.error());
    pages = std::move(*resolved);
  }
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto id = (*d)->id();
  auto found = quarn_engine::detect_fields::detect_fields_turned(a.session, id, pages);
  if (!found) return std::unexpected(error::failed(found.error()));
  // Nothing found where a page could not be looked at is not "no blanks".
  if (found->fields.empty())
    if (auto problem = quarn_engine::detect_fields::nothing_found_error(*found))
      return std::unexpected(ToolError::failure(*problem));
  Json list = Json::array();
  for (const auto& f : found->fields) {
    const auto& c = f.candidate;
    // A comb is reported as "text" with an extra "comb" key holding its number of cells. The
    // coordinates are rounded for the listing only, 72.456 becoming 72.46; the fields added below
    // are built from the unrounded result.
    Json item{{"kind", std::holds_alternative<quarn_forms::detect::CheckBoxKind>(c.kind) ? "checkbox" : "text"},
              {"name", c.name},
              {"page", f.page + 1},
              {"rect", Json::array({hundredths(c.rect.x0), hundredths(c.rect.y0), hundredths(c.rect.x1),
                                    hundredths(c.rect.y1)})}};
    if (const auto* comb = std::get_if<quarn_forms::detect::CombKind>(&c.kind)) item["comb"] = comb->cells;
    list.push_back(std::move(item));
  }
  // Adding is the default: an absent, null or true "add" applies the fields, and only false gives
  // a listing without a change. A value of another type is refused before the document is edited.
  const Json* add = args.is_object() ? Args(args).get("add") : nullptr;
  if (add && !add->is_null() && !add->is_boolean())
    return std::unexpected(ToolError::invalid("add must be true or false"));
  // The fields listed are the ones added: the detection is not run twice,
  // which on scanned pages would read their words twice.
  if ((!add || add->is_null() || add->get<bool>()) && !found->fields.empty())
    if (auto applied = a.session.apply(id, quarn_engine::detect_fields::detection_batch(*found)); !applied)
      return std::unexpected(error::failed(applied.error()));
  Json out{{"fields", std::move(list)}};
  // Pages that could not be examined and other warnings share one list, so a result that covers
  // only some of the pages says so. The key is left out when there is nothing to report.
  Json notes = Json::array();
  for (const auto& u : found->unexamined) notes.push_back(u.message());
  for (const auto& w : found->warnings) notes.push_back(w);
  if (!notes.empty()) out["warnings"] = std::move(notes);
  return one(std::move(out));
}

}  // namespace

// The handlers above have internal linkage, so this table is the way they are reached from
// outside. They all share one signature, taking the Automation and the JSON arguments and
// returning an Output, and a new form tool needs an entry here to be callable by name.
void add_forms(Table& t) {
  t.insert({"form_detect_fields", form_detect_fields});
  t.insert({"form_add_field", form_add_field});
  t.insert({"form_add_field_table", form_add_field_table});
  t.insert({"form_delete_field", form_delete_field});
  t.insert({"form_fields", form_fields});
  t.insert({"form_fill", form_fill});
  t.insert({"form_reset", form_reset});
  t.insert({"doc_export_data", doc_export_data});
  t.insert({"doc_import_data", doc_import_data});
}

}  // namespace quarn_automation::families
