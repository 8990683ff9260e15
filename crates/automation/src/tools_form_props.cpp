// The form tools for field properties (form_set_props).
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>

#include "families.hpp"
#include "forms_args.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_forms/author/field.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_platform/ascii.hpp"
#include "readers.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
using quarn_forms::Field;
using quarn_forms::author::FieldProps;
namespace look = quarn_forms::author::look;

// Bounds the batch built for one call, since each name costs a field lookup and an edit of its
// own.
constexpr std::size_t kMaxFields = 1000;
// Names the batch made from `fields`; the edit for a single `field` is applied without it.
constexpr const char* kLabel = "Change field properties";

// Returns the unexpected wrapper itself, so the same call works in functions whose success types
// differ.
std::unexpected<ToolError> refuse(std::string message) {
  return std::unexpected(ToolError::invalid(std::move(message)));
}

// The field flags a caller may name, by the bit they change. Two of them are
// stored inverted ("do not scroll", "do not spell check"), so that the names
// read the way a properties sheet shows them.
struct FlagName {
  std::string_view key;
  std::uint32_t bit;  // 1-based, as field flags are numbered
  bool inverted;
};
// rich_text and radios_in_unison share bit 26, because its meaning depends on the kind of field.
// The kind isn't checked here, so either name changes the same bit.
constexpr FlagName kFlags[] = {
    {"scroll", 24, true},          {"rich_text", 26, false},        {"password", 14, false},
    {"file_select", 21, false},    {"spell_check", 23, true},       {"comb", 25, false},
    {"sort", 20, false},           {"editable", 19, false},         {"multi_select", 22, false},
    {"commit_immediately", 27, false}, {"radios_in_unison", 26, false},
};

// The 0-based widget a caption or export value is for: `widget` is 1-based
// and defaults to the first.
std::expected<std::size_t, ToolError> widget_index(const Args& in) {
  // Called separately for the caption and the export value, so one `widget` serves both when both
  // are given.
  const Json* w = in.get("widget");
  if (!w) return 0;
  auto n = json::as_int(*w);
  if (!n) return refuse("widget must be an integer");
  if (*n < 1) return refuse("widget must be a positive 1-based index");
  // Widget 1 becomes index 0. Only the lower bound is checked here, since the field and its number
  // of widgets aren't known to this function.
  return static_cast<std::size_t>(*n - 1);
}

// Gives pairs of a mask and whether its bits should be set, in the file format's own sense. Flags
// that aren't named are left out, so they keep their present value, and absent `flags` give an
// empty list.
std::expected<std::vector<std::pair<std::uint32_t, bool>>, ToolError> flag_changes(const Args& in) {
  std::vector<std::pair<std::uint32_t, bool>> out;
  const Json* flags = in.get("flags");
  if (!flags) return out;
  if (!flags->is_object()) return refuse("flags must be an object of booleans");
  for (const auto& [key, v] : flags->items()) {
    if (!v.is_boolean()) return refuse(fmt::format("flags.{} must be true or false", key));
    const auto* f = std::find_if(std::begin(kFlags), std::end(kFlags), [&](const FlagName& n) { return n.key == key; });
    if (f == std::end(kFlags)) return refuse(fmt::format("unknown flag {}", quote_name(key)));
    // For an inverted flag the comparison flips the value: spell_check true gives the mask 1 << 22
    // with false, clearing "do not spell check". comb true gives 1 << 24 with true.
    out.emplace_back(1u << (f->bit - 1), v.get<bool>() != f->inverted);
  }
  return out;
}

// The first widget's page, for converting a displayed rectangle.
std::expected<const readers::PageView*, ToolError> first_widget_page(const quarn_engine::document::Document& d,
                                                                     const Field& field) {
  // Only the first widget is looked at, matching the index 0 that the rectangle is stored with.
  if (field.widgets.empty() || !field.widgets.front().page)
    return refuse(fmt::format("{} is not on a page", field.name));
  const std::size_t page = *field.widgets.front().page;
  if (page >= d.info().pages.size())
    return refuse(fmt::format("{} is on page {}, which could not be read", field.name, page + 1));
  // Points into the document's own page list, so it must be used before the document changes.
  return &d.info().pages[page];
}

}  // namespace

// Turns the arguments into the changes for one named field without touching the document. A key
// that is absent leaves its member at the default, which is how form_set_props can tell that
// nothing was asked for.
std::expected<FieldProps, ToolError> field_props_arg(const Automation& a, const Json& args, std::string_view name) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto fields = (*d)->fields();  // held while the field is read
  const auto found = std::find_if(fields->begin(), fields->end(), [&](const Field& f) { return f.name == name; });
  if (found == fields->end())
    return refuse(fmt::format("there is no field named {} (see form_fields)", quote_name(name)));
  const Field& field = *found;
  const Args in(args);
  FieldProps props;

  if (const Json* rect = in.get("rect")) {
    std::vector<double> corners;
    if (rect->is_array())
      for (const auto& v : *rect)
        if (v.is_number()) corners.push_back(v.get<double>());
    // A `rect` that isn't an array leaves `corners` empty, so it is refused by this same sentence.
    if (corners.size() != 4) return refuse("rect must be 4 numbers");
    auto page = first_widget_page(**d, field);
    if (!page) return std::unexpected(page.error());
    const auto user = readers::rect_to_user(**page, {corners[0], corners[1], corners[2], corners[3]});
    props.rect = quarn_forms::author::WidgetRect{0, user};
  }
  if (const Json* exported = in.get("export_value")) {
    if (!exported->is_string()) return refuse("export_value must be a string");
    auto widget = widget_index(in);
    if (!widget) return std::unexpected(widget.error());
    props.export_value = quarn_forms::author::WidgetText{*widget, exported->get<std::string>()};
  }
  if (const Json* renamed = in.get("name")) {
    if (!renamed->is_string()) return refuse("name must be a string");
    props.name = renamed->get<std::string>();
  }
  auto tooltip = in.opt_str("tooltip");
  if (!tooltip) return std::unexpected(tooltip.error());
  if (*tooltip) props.tooltip = std::string(**tooltip);
  auto caption = in.opt_str("caption");
  if (!caption) return std::unexpected(caption.error());
  if (*caption) {
    auto widget = widget_index(in);
    if (!widget) return std::unexpected(widget.error());
    props.caption = quarn_forms::author::WidgetText{*widget, std::string(**caption)};
  }
  // Pairs each key with the member it fills, so the three switches share one reading. An absent
  // key stores an empty optional, which is different from false.
  for (auto [key, member] : {std::pair{"read_only", &props.read_only}, std::pair{"required", &props.required},
                             std::pair{"multiline", &props.multiline}}) {
    auto flag = in.opt_bool(key);
    if (!flag) return std::unexpected(flag.error());
    *member = *flag;
  }
  auto max_length = in.opt_int("max_length");
  if (!max_length) return std::unexpected(max_length.error());
  // Zero means "remove the limit" and is kept apart from an absent key, which leaves the limit
  // alone. A larger number is capped to 32 bits: 4294967296 is stored as 4294967295.
  if (*max_length) {
    if (**max_length < 0) return refuse("max_length must be 0 (no limit) or more");
    if (**max_length == 0)
      props.max_length = look::Remove{};
    else  // A limit past what the file can count is no limit in practice.
      props.max_length = static_cast<std::uint32_t>(
          std::min<std::int64_t>(**max_length, std::numeric_limits<std::uint32_t>::max()));
  }
  if (in.get("options")) {
    auto options = in.strs("options");
    if (!options) return std::unexpected(options.error());
    props.options = std::move(*options);
  }
  // The engine bounds the size, in its own sentence.
  auto font_size = in.opt_num("font_size");
  if (!font_size) return std::unexpected(font_size.error());
  props.font_size = *font_size;
  if (const Json* appearance = in.get("appearance")) {
    auto patch = forms::look_arg(*appearance);
    if (!patch) return std::unexpected(patch.error());
    // An appearance that sets nothing is dropped, so that a call with only an empty one is still
    // refused as having nothing to change.
    if (!(*patch == look::LookPatch{})) props.look_patch = std::move(*patch);
  }
  if (const Json* format = in.get("format")) {
    auto rule = forms::format_arg(*format);
    if (!rule) return std::unexpected(rule.error());
    props.format = std::move(*rule);
  }
  if (const Json* validate = in.get("validate")) {
    auto rule = forms::validate_arg(*validate);
    if (!rule) return std::unexpected(rule.error());
    props.validate = std::move(*rule);
  }
  if (const Json* calculate = in.get("calculate")) {
    auto rule = forms::calculate_arg(*calculate);
    if (!rule) return std::unexpected(rule.error());
    props.calculate = std::move(*rule);
  }
  auto align = in.opt_str("align");
  if (!align) return std::unexpected(align.error());
  if (*align) {
    const std::string_view text = **align;
    // The numbers are those PDF uses for a field's alignment: 0 left, 1 centred, 2 right.
    if (text == "left") props.alignment = 0;
    else if (text == "center" || text == "centre") props.alignment = 1;
    else if (text == "right") props.alignment = 2;
    else return refuse(fmt::format("unknown alignment {} (left, center, right)", quote_name(text)));
  }
  auto fallback = in.opt_str("default");
  if (!fallback) return std::unexpected(fallback.error());
  if (*fallback) {
    // An empty string takes the default value away, while an absent key leaves it as it is.
    if ((*fallback)->empty())
      props.default_value = look::Remove{};
    else
      props.default_value = std::string(**fallback);
  }
  auto locked = in.opt_bool("locked");
  if (!locked) return std::unexpected(locked.error());
  props.lock = *locked;
  auto flags = flag_changes(in);
  if (!flags) return std::unexpected(flags.error());
  props.flags = std::move(*flags);
  auto rotation = in.opt_int("rotation");
  if (!rotation) return std::unexpected(rotation.error());
  if (*rotation) {
    const std::int64_t r = **rotation;
    // Only the four exact values pass; 360 and -90 are refused, not folded into range. The
    // rotation goes to the first widget, index 0.
    if (r != 0 && r != 90 && r != 180 && r != 270)
      return refuse(fmt::format("rotation must be 0, 90, 180 or 270, not {}", r));
    props.rotation = quarn_forms::author::WidgetRotation{0, static_cast<std::uint32_t>(r)};
  }
  auto style = in.opt_str("check_style");
  if (!style) return std::unexpected(style.error());
  if (*style) {
    static constexpr std::string_view kStyles[] = {"check", "circle", "cross", "diamond", "square", "star"};
    // Matched in lower case, so "Star" works, while a refusal quotes the word as the caller wrote
    // it.
    const std::string lowered = quarn_platform::ascii::lower(**style);
    const auto* at = std::find(std::begin(kStyles), std::end(kStyles), lowered);
    if (at == std::end(kStyles))
      return refuse(fmt::format("unknown check style {} (check, circle, cross, diamond, square, star)",
                                quote_name(**style)));
    props.check_style = static_cast<look::CheckStyle>(at - std::begin(kStyles));
  }
  return props;
}

namespace {

// Works in three stages: check which keys may stand together, read the changes for every field,
// then apply them as one edit. A refusal in the first two leaves the document untouched, even if
// only the last name of a long list is wrong.
Output form_set_props(Automation& a, const Json& args) {
  const Args in(args);
  // On its own `widget` only says which widget is meant and would change nothing, so it is refused
  // early.
  if (in.get("widget") && !in.get("caption") && !in.get("export_value"))
    return refuse("widget requires caption or export_value");
  const Json* field = in.get("field");
  if (field && !field->is_string()) return refuse("field must be a string");
  const Json* list = in.get("fields");
  // True when both are given and also when neither is, so past this point exactly one of them
  // exists.
  if (!field == !list) return refuse("give either field or fields, not both");

  std::vector<std::string> names;
  if (list) {
    if (!list->is_array()) return refuse("fields must be an array of field names");
    if (list->empty() || list->size() > kMaxFields)
      return refuse(fmt::format("fields must contain between 1 and {} names", kMaxFields));
    // Read plainly: a name given twice is told by name below.
    auto read = in.strs("fields");
    if (!read) return std::unexpected(read.error());
    names = std::move(*read);
    // Holds views into `names`, so `names` must not change while the duplicates are being looked
    // for.
    std::set<std::string_view> seen;
    for (const auto& n : names)
      if (!seen.insert(n).second) return refuse(fmt::format("field {} is listed more than once", quote_name(n)));
    // These describe a single field or one of its widgets; applied to a list they would, for
    // instance, give every field the same name or the same place.
    for (std::string_view key : {"name", "rect", "rotation", "caption", "export_value", "widget"})
      if (in.get(key)) return refuse(fmt::format("{} applies to one field; use field instead of fields", key));
  } else {
    names.push_back(field->get<std::string>());
  }

  std::vector<quarn_engine::edit::Edit> edits;
  for (const auto& n : names) {
    // The arguments are read again for each name, since the field must exist and a rectangle
    // depends on the page its widget is on.
    auto props = field_props_arg(a, args, n);
    if (!props) return std::unexpected(props.error());
    if (*props == FieldProps{}) return refuse("nothing to change");
    edits.emplace_back(quarn_engine::edit::SetFieldProps{n, std::move(*props)});
  }
  // A list goes in as one batch, even with a single name in it. Taking the front is valid in the
  // other case because `field` put exactly one name in `names`.
  quarn_engine::edit::Edit edit = list ? quarn_engine::edit::Edit(quarn_engine::edit::Batch{kLabel, std::move(edits)})
                                       : std::move(edits.front());

  // Only a rename needs the state from before the edit. The shared pointer keeps the old field
  // records alive while apply changes the document, and the id finds the document again
  // afterwards.
  const bool renames = in.get("name") != nullptr;
  std::shared_ptr<const std::vector<Field>> before;
  std::optional<quarn_engine::doc_state::DocId> id;
  if (renames) {
    auto d = a.doc(args);
    if (!d) return std::unexpected(d.error());
    before = (*d)->fields();
    id = (*d)->id();
  }
  auto out = a.apply(args, std::move(edit));
  if (!out) return std::unexpected(out.error());
  if (list) {
    (*out)["fields"] = *list;
    return one(std::move(*out));
  }
  if (!renames) {
    (*out)["field"] = names.front();
    return one(std::move(*out));
  }

  // The renamed field is the same field object under its new full name (a
  // plain name lands under the old parent); that name is left out of the
  // calculations reported, and the answer names the field as the call did.
  const auto* after = a.session.get(*id);
  if (!after) return std::unexpected(ToolError::failure("the document is no longer open"));
  const auto& now = *after->fields();
  // The name from the call only fits the old records, so it is followed in two steps: old name to
  // object, then object to the new full name.
  const auto old = std::find_if(before->begin(), before->end(), [&](const Field& f) { return f.name == names.front(); });
  std::optional<std::string> renamed;
  if (old != before->end()) {
    const auto same = std::find_if(now.begin(), now.end(), [&](const Field& f) { return f.object == old->object; });
    if (same != now.end()) renamed = same->name;
  }
  Json updated = Json::array();
  // If the field wasn't found again, `renamed` is empty and compares unequal to every name, so no
  // calculation is left out of the list.
  for (auto& changed : quarn_forms::values::calculations_changed(*before, now))
    if (changed != renamed) updated.push_back(std::move(changed));
  (*out)["field"] = in.get("name")->get<std::string>();
  (*out)["formulas_updated"] = std::move(updated);
  return one(std::move(*out));
}

}  // namespace

void add_form_props(Table& t) { t.insert({"form_set_props", form_set_props}); }

}  // namespace quarn_automation::families
