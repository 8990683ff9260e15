// Fields of the template, and what other containers share with them: values,
// event lists and scripts.

#include <fmt/format.h>

#include <algorithm>

#include "quarn_platform/ascii.hpp"
#include "quarn_platform/base64.hpp"
#include "quarn_xfa/parse.hpp"
#include "reading.hpp"
#include "text.hpp"

namespace quarn_xfa::parse {

using detail::attr;
using detail::presence_of;
using detail::trimmed_text;

namespace {

// Applies to the shown and the saved list separately, so a field can hold up to this many of each.
constexpr std::size_t kMaxItems = 1000;
constexpr std::size_t kMaxEvents = 64;
constexpr std::size_t kMaxImageBytes = 33'554'432;
// The Base64 length of kMaxImageBytes: gathering stops once past it.
constexpr std::size_t kMaxImageChars = 44'739'245;
// Tested with <= in read_items, so a choice list warning is still added when 99 are already held
// and becomes the hundredth.
constexpr std::size_t kMaxWarnings = 99;

// Follows the first child of each name in turn. A null start or a missing step gives null, so
// callers test just the final result.
const Element* path(const Element* e, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (!e) return nullptr;
    e = child(*e, name);
  }
  return e;
}

// Matches the exact strings without trimming; an absent attribute compares unequal to both and is
// false.
bool is_true(std::optional<std::string_view> v) { return v == "true" || v == "1"; }

// The element stays null when the field names no widget; the kind is then a plain text edit.
struct Widget {
  model::UiKind kind = model::UiKind::TextEdit;
  const Element* element = nullptr;
};

// The first child of ui that is neither extras nor picture is the widget. An unknown name gives
// Other but keeps its element, so its border, margin and attributes are still read. A ui holding
// just a picture gives the default text edit with a null element.
Widget widget_of(const Element& field) {
  static constexpr std::pair<std::string_view, model::UiKind> kKinds[] = {
      {"textEdit", model::UiKind::TextEdit},         {"numericEdit", model::UiKind::NumericEdit},
      {"dateTimeEdit", model::UiKind::DateTimeEdit}, {"checkButton", model::UiKind::CheckButton},
      {"choiceList", model::UiKind::ChoiceList},     {"button", model::UiKind::Button},
      {"signature", model::UiKind::Signature},       {"imageEdit", model::UiKind::ImageEdit},
      {"barcode", model::UiKind::Barcode},           {"passwordEdit", model::UiKind::PasswordEdit},
  };
  const Element* ui = child(field, "ui");
  if (!ui) return {};
  for (const Element* e : ui->elements()) {
    if (e->name == "extras" || e->name == "picture") continue;
    Widget w{model::UiKind::Other, e};
    for (const auto& [name, kind] : kKinds) {
      if (e->name == name) w.kind = kind;
    }
    return w;
  }
  return {};
}

std::optional<std::uint64_t> count_attr(const Element* e, std::string_view name) {
  if (!e) return std::nullopt;
  auto value = attr(*e, name);
  if (!value) return std::nullopt;
  return text::read_unsigned(text::trim(*value));
}

// maxLength of exData is consulted when maxChars is absent or unreadable. A maxChars of 0 does not
// fall through to it: it ends here as no limit.
std::optional<std::uint64_t> max_chars(const Element* value) {
  auto n = count_attr(path(value, {"text"}), "maxChars");
  if (!n) n = count_attr(path(value, {"exData"}), "maxLength");
  if (!n || *n == 0) return std::nullopt;
  return n;
}

// Marked for saving, or else hidden from view: either way not what is shown.
bool is_save_list(const Element& items) {
  return attr(items, "save") == "1" || attr(items, "presence") == "hidden";
}

// Sets too_many when items were dropped and never clears it, so one flag can collect the outcome
// of several calls.
std::vector<std::string> collect_items(const Element* items, bool& too_many) {
  std::vector<std::string> out;
  if (!items) return out;
  for (const Element* e : items->elements()) {
    // Tested before appending, so a list of exactly 1000 items does not raise the flag; the 1001st
    // does.
    if (out.size() == kMaxItems) {
      too_many = true;
      break;
    }
    out.push_back(text_of(*e));
  }
  return out;
}

// Picks two lists: the shown one is the first not marked as a save list, the saved one the first
// that is. If every list is marked, the first is shown anyway, so a field with a single marked
// list still has items to display.
void read_items(const Element& field, model::Field& f, Warnings& warnings) {
  const auto lists = children(field, "items");
  if (lists.empty()) return;
  const Element* shown = nullptr;
  for (const Element* e : lists) {
    if (!is_save_list(*e)) {
      shown = e;
      break;
    }
  }
  if (!shown) shown = lists.front();
  const Element* saved = nullptr;
  for (const Element* e : lists) {
    // The shown list may itself be a save list through the fallback above; without this test it
    // would be taken for both roles.
    if (e != shown && is_save_list(*e)) {
      saved = e;
      break;
    }
  }
  bool too_many = false;
  f.items = collect_items(shown, too_many);
  f.save_items = collect_items(saved, too_many);
  // Items and saved values are paired by index, so a short saved list is filled up with the shown
  // texts: items A, B, C with the one saved value 1 give 1, B, C. An empty saved list stays empty.
  if (!f.save_items.empty() && f.save_items.size() < f.items.size()) {
    for (std::size_t i = f.save_items.size(); i < f.items.size(); ++i) f.save_items.push_back(f.items[i]);
  }
  if (too_many && warnings.size() <= kMaxWarnings) {
    const auto name = attr(field, "name");
    const std::string who = name ? fmt::format("the choice list {}", *name) : std::string("a choice list");
    warnings.push_back(fmt::format("{} has more than {} items; the rest are left out", who, kMaxItems));
  }
}

// Prefers the message text named scriptTest and otherwise takes the first one. Blank text gives
// none.
std::optional<std::string> validate_message(const Element& field) {
  const Element* message = path(&field, {"validate", "message"});
  if (!message) return std::nullopt;
  const auto texts = children(*message, "text");
  if (texts.empty()) return std::nullopt;
  const Element* chosen = texts.front();
  for (const Element* t : texts) {
    if (attr(*t, "name") == "scriptTest") {
      chosen = t;
      break;
    }
  }
  return trimmed_text(chosen);
}

// A reserve must be positive to count, and an unknown placement keeps the default of
// model::Caption. The caption's value goes through parse_value, so it can add warnings of its own.
model::Caption parse_caption(const Element& e, Warnings& warnings) {
  model::Caption c;
  if (auto reserve = attr(e, "reserve")) {
    if (auto r = measure(*reserve); r && *r > 0) c.reserve = r;
  }
  const auto placement = attr(e, "placement").value_or("");
  if (placement == "right") c.placement = model::CaptionPlacement::Right;
  else if (placement == "top") c.placement = model::CaptionPlacement::Top;
  else if (placement == "bottom") c.placement = model::CaptionPlacement::Bottom;
  else if (placement == "inline") c.placement = model::CaptionPlacement::Inline;
  c.presence = presence_of(attr(e, "presence"));
  c.value = parse_value(child(e, "value"), warnings);
  c.font = parse_font(child(e, "font"));
  c.para = parse_para(child(e, "para"));
  return c;
}

bool image_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Appends the text nodes below `e` without blanks; false once past `limit`
// after a whole text node.
bool gather_image(const Element& e, std::string& out, std::size_t limit) {
  for (const auto& node : e.children) {
    if (const auto* sub = std::get_if<std::unique_ptr<Element>>(&node)) {
      // A false result passes up through every level, so no sibling is read once the limit is
      // reached.
      if (!gather_image(**sub, out, limit)) return false;
    } else if (const auto* t = std::get_if<quarn_xfdf::xml::Text>(&node)) {
      for (char c : t->text) {
        if (!image_space(c)) out += c;
      }
      if (out.size() >= limit) return false;
    }
  }
  return true;
}

// Each failure adds one warning and gives an empty value, so the field itself is still read.
model::Value parse_image(const Element& e, Warnings& warnings) {
  static constexpr std::string_view kTooLarge = "an image is larger than 32 MB; it is left out";
  std::string gathered;
  // 33,554,432 bytes make 11,184,811 groups of four, or 44,739,244 characters with padding. That
  // is one below the limit, so the largest allowed image passes the >= test.
  if (!gather_image(e, gathered, kMaxImageChars)) {
    warnings.emplace_back(kTooLarge);
    return model::value::Empty{};
  }
  std::vector<std::uint8_t> bytes;
  const auto encoding = attr(e, "transferEncoding");
  // A missing transferEncoding means base64. With any other value the gathered characters are
  // taken as the bytes themselves.
  if (!encoding || *encoding == "base64") {
    auto decoded = quarn_platform::base64::decode(gathered);
    if (!decoded) {
      warnings.emplace_back("an image's base64 data could not be decoded; it is left out");
      return model::value::Empty{};
    }
    bytes = std::move(*decoded);
  } else {
    bytes.assign(gathered.begin(), gathered.end());
  }
  // Still needed after the character limit: data that is not base64 may have up to 44,739,244
  // characters, and so as many bytes.
  if (bytes.size() > kMaxImageBytes) {
    warnings.emplace_back(kTooLarge);
    return model::value::Empty{};
  }
  return model::value::Image{std::string(attr(e, "contentType").value_or("")), std::move(bytes)};
}

}  // namespace

// The first child of a known kind decides the value; unknown elements before it are skipped. A
// null or unmatched element gives an empty value.
model::Value parse_value(const Element* value, Warnings& warnings) {
  if (!value) return model::value::Empty{};
  static constexpr std::string_view kTextKinds[] = {"text", "integer", "decimal", "float",
                                                    "boolean", "date", "time", "dateTime"};
  for (const Element* e : value->elements()) {
    if (std::find(std::begin(kTextKinds), std::end(kTextKinds), e->name) != std::end(kTextKinds)) {
      return model::value::Text{text_of(*e)};
    }
    if (e->name == "exData") {
      const Element* body = child(*e, "body");
      // Either sign is enough: a contentType such as "text/html", or a body child. The body is the
      // root of the rich text when there is one, otherwise exData itself is.
      const bool rich = attr(*e, "contentType").value_or("").find("html") != std::string_view::npos || body;
      if (rich) return model::value::Rich{parse_rich(body ? *body : *e)};
      return model::value::Text{text_of(*e)};
    }
    if (e->name == "image") return parse_image(*e, warnings);
    if (e->name == "line") {
      model::value::Line line;
      line.rises = attr(*e, "slope") == "/";
      if (const Element* edge = child(*e, "edge")) line.edge = parse_edge(*edge);
      return line;
    }
    // parse_border gives none just for a null element, so there is always a border to dereference
    // here.
    if (e->name == "rectangle") return model::value::Rectangle{*parse_border(e)};
  }
  return model::value::Empty{};
}

// A script counts as FormCalc unless its contentType contains "javascript" in any letter case; a
// missing contentType therefore means FormCalc.
model::Script parse_script(const Element& script, std::string activity) {
  model::Script s;
  s.activity = std::move(activity);
  s.source = std::string(text::trim(text_of(script)));
  const std::string type = quarn_platform::ascii::lower(attr(script, "contentType").value_or(""));
  s.formcalc = type.find("javascript") == std::string::npos;
  return s;
}

std::vector<model::Script> parse_events(const Element& container) {
  std::vector<model::Script> out;
  std::size_t seen = 0;
  for (const Element* event : children(container, "event")) {
    // Counts event elements rather than scripts, so events without a script use up the limit too.
    if (seen++ == kMaxEvents) break;
    if (const Element* script = child(*event, "script")) {
      out.push_back(parse_script(*script, std::string(attr(*event, "activity").value_or("click"))));
    }
  }
  return out;
}

// Reads the widget first, because later steps depend on its kind. Without a widget element the
// widget settings keep the defaults of model::Field.
model::Field parse_field(const Element& e, Warnings& warnings) {
  model::Field f;
  f.common = parse_common(e);
  const Widget widget = widget_of(e);
  f.ui = widget.kind;
  if (const Element* w = widget.element) {
    f.ui_border = parse_border(child(*w, "border"));
    f.ui_margin = parse_margin(child(*w, "margin"));
    f.multi_line = is_true(attr(*w, "multiLine"));
    if (auto size = attr(*w, "size")) {
      if (auto s = measure(*size); s && *s > 0) f.check_size = s;
    }
    f.circular = attr(*w, "shape") == "round";
    // Depends on multi_line being set above: it selects which of the two scroll policies applies.
    f.no_scroll = attr(*w, f.multi_line ? "vScrollPolicy" : "hScrollPolicy") == "off";
    if (f.ui == model::UiKind::ChoiceList) {
      const auto open = attr(*w, "open");
      // multiSelect sets both flags: such a list is always open as well.
      f.list_open = open == "always" || open == "multiSelect";
      f.multi_select = open == "multiSelect";
      f.text_entry = is_true(attr(*w, "textEntry"));
    }
  }
  const Element* value = child(e, "value");
  f.max_chars = max_chars(value);
  f.numeric = f.ui == model::UiKind::NumericEdit;
  if (value) {
    // A numeric value element makes the field numeric whatever its widget, so a text edit holding
    // a decimal counts too.
    for (const Element* v : value->elements()) {
      if (v->name == "float" || v->name == "decimal" || v->name == "integer") f.numeric = true;
    }
  }
  // Warnings in this order: items, then the caption's value, then the field's.
  read_items(e, f, warnings);
  if (const Element* caption = child(e, "caption")) f.caption = parse_caption(*caption, warnings);
  f.value = parse_value(value, warnings);
  f.tool_tip = trimmed_text(path(&e, {"assist", "toolTip"}));
  const auto access = attr(e, "access").value_or("");
  if (access == "readOnly") f.access = model::Access::ReadOnly;
  else if (access == "protected") f.access = model::Access::Protected;
  else if (access == "nonInteractive") f.access = model::Access::NonInteractive;
  // The three pictures come from different parents and stay separate; a blank one is none.
  f.edit_picture = trimmed_text(path(&e, {"ui", "picture"}));
  f.data_picture = trimmed_text(path(&e, {"bind", "picture"}));
  f.display_picture = trimmed_text(path(&e, {"format", "picture"}));
  f.events = parse_events(e);
  // These scripts have no event element to name their activity, so the name of the enclosing
  // element is passed instead.
  if (const Element* s = path(&e, {"calculate", "script"})) f.calculate = parse_script(*s, "calculate");
  if (const Element* s = path(&e, {"validate", "script"})) f.validate = parse_script(*s, "validate");
  f.validate_message = validate_message(e);
  return f;
}

}  // namespace quarn_xfa::parse
