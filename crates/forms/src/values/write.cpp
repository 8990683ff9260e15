// Writing one value into a field: the per-kind rules, /V, /I and /TI on the
// field, and /AS (and missing /AP) on check-box and radio widgets.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common.hpp"
#include "quarn_forms/af/format.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_forms/author/tree.hpp"
#include "quarn_forms/scripting/changes.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_forms::values {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::PdfString;
using namespace detail;

namespace {

FormError refused(const Field& field, std::string_view rest) {
  return FormError::invalid(quoted(field.name) + std::string(rest));
}

FormError wrong_kind(const Field& field, const FieldValue& value) {
  return FormError::invalid(
      fmt::format("{} is a {} field and can't take {}", quoted(field.name), kind_name(field.kind), value.debug()));
}

// These are the code points Unicode counts as white space. The zero width space U+200B lies just
// past the range below and is treated as text.
bool is_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The text without white space at either end.
std::string trimmed(std::string_view text) {
  // Decoded first because several of these spaces take more than one byte in UTF-8, U+00A0 for
  // one. Text made only of white space comes out empty.
  std::u32string cps = quarn_platform::utf8::decode_lossy(text);
  std::size_t b = 0, e = cps.size();
  while (b < e && is_space(cps[b])) ++b;
  while (e > b && is_space(cps[e - 1])) --e;
  return quarn_platform::utf8::encode(std::u32string_view(cps).substr(b, e - b));
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) {
    // The separator depends on the output so far, so empty items at the front leave no stray
    // comma.
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

// ---- Text ----

std::expected<void, FormError> write_text(Document& document, const Field& field, const FieldValue& value,
                                          const scripting::Scripts& scripts) {
  // The text passes through the length limit, the keystroke format, validation and then the
  // scripts. The later steps work on what the earlier ones return, and /V is updated only once all
  // of them have let the value through.
  const std::string* text = as_text(value);
  if (!text) return std::unexpected(wrong_kind(field, value));
  if (field.max_len) {
    // Counts code points, not bytes: "é" as a single code point is one character although it takes
    // two bytes.
    const auto chars = static_cast<std::int64_t>(quarn_platform::utf8::decode_lossy(*text).size());
    if (chars > *field.max_len)
      return std::unexpected(refused(field, fmt::format(" takes at most {} characters", *field.max_len)));
  }
  auto typed = af::format::keystroke(field.actions.format, field.name, *text);
  if (!typed) return std::unexpected(FormError::rejected(typed.error()));
  if (auto message = af::format::validate(field.actions.validate, *typed))
    return std::unexpected(FormError::invalid(*message));
  auto accepted = scripting::accept(document, field, std::move(*typed), scripts);
  if (!accepted) return std::unexpected(accepted.error());
  // From here on only the accepted text counts; it may differ from what the caller gave.
  const std::string& v = *accepted;

  // An empty value on a field under a parent that holds /V must be stored,
  // or the inherited value would show again.
  const bool inherits = v.empty() && author::tree::ancestor_sets(document, field.object, "V");
  auto r = update(document, field.object, [&](Dict& d) {
    if (!v.empty())
      d.set("V", Object(PdfString::text(v)));
    else if (inherits)
      d.set("V", Object(PdfString::text("")));
    else
      d.remove("V");
    // /RV holds a rich text form of the value and would contradict the new /V.
    d.remove("RV");
  });
  if (!r) return r;
  return redraw(document, field, {v}, scripts);
}

// ---- Check box ----

std::expected<void, FormError> write_check(Document& document, const Field& field, const FieldValue& value) {
  // The first widget with an on state names the state for the whole field; "Yes" serves when no
  // widget has one.
  std::string on = "Yes";
  for (const Widget& w : field.widgets) {
    if (w.on_state) {
      on = *w.on_state;
      break;
    }
  }
  const FormError use_bool = refused(field, " is a check box: use true or false");

  std::optional<std::string> given;
  if (auto check = as_check(value)) {
    if (*check) return set_states(document, field, on);
    return set_states(document, field, std::nullopt);
  }
  if (const auto* radio = as_radio(value)) {
    // A radio value with nothing selected turns the box off, just as false does.
    if (!*radio) return set_states(document, field, std::nullopt);
    given = **radio;
  } else if (const std::string* text = as_text(value)) {
    given = *text;
  } else {
    return std::unexpected(use_bool);
  }

  // Names are tried before the general words below, so a box whose on state is "0" is turned on by
  // the text "0", not off. State names are compared with their case, the words without it.
  const std::string t = trimmed(*given);
  // A check box has one on state, its first widget's: a text naming any
  // widget's state or an export value turns that one on.
  if (t == on || field.state_for(t)) return set_states(document, field, on);
  const std::string lower = quarn_platform::ascii::lower(t);
  for (std::string_view word : {"1", "x", "on", "yes", "true", "checked"}) {
    if (lower == word) return set_states(document, field, on);
  }
  // The empty word also covers text of white space only, which was trimmed to nothing.
  for (std::string_view word : {"", "0", "no", "off", "false", "unchecked"}) {
    if (lower == word) return set_states(document, field, std::nullopt);
  }
  return std::unexpected(use_bool);
}

// ---- Radio group ----

std::expected<void, FormError> write_radio(Document& document, const Field& field, const FieldValue& value) {
  const FormError choose = refused(field, " is a radio group: choose one of its options");
  std::optional<std::string> text;
  if (auto check = as_check(value)) {
    // A bare true does not say which option is meant. False leaves the text unset and so asks for
    // the group to be cleared.
    if (*check) return std::unexpected(choose);
  } else if (const auto* radio = as_radio(value)) {
    text = *radio;
  } else if (const std::string* t = as_text(value)) {
    if (!t->empty()) text = *t;
  } else {
    return std::unexpected(choose);
  }

  if (text) {
    // An export value is turned into its state name first; text without such a match is tried as a
    // state name itself. Either way a widget must carry that state, or the choice is refused.
    const std::string state = field.state_for(*text).value_or(*text);
    for (const Widget& w : field.widgets) {
      if (w.on_state == state) return set_states(document, field, state);
    }
    std::vector<std::string> offered;
    for (std::size_t i = 0; i < field.widgets.size(); ++i) {
      if (auto e = field.export_of(i)) offered.push_back(*e);
    }
    return std::unexpected(
        refused(field, fmt::format(" has no option {} (options: {})", quoted(*text), join(offered))));
  }
  // The flag guards an existing selection only, so clearing a group that has no value is still
  // allowed. The reset code takes the flag off its copy of the field to get past this check.
  if ((field.flags & kFlagNoToggleToOff) && !field.values.empty())
    return std::unexpected(refused(field, " must keep one option selected"));
  return set_states(document, field, std::nullopt);
}

// ---- Combo box and list box ----

std::expected<void, FormError> write_choice(Document& document, const Field& field, const FieldValue& value,
                                            const scripting::Scripts& scripts) {
  std::vector<std::string> chosen;
  if (const std::string* text = as_text(value)) {
    // Empty text means no selection. An empty string inside a list of choices is not dropped this
    // way and has to match an option like any other.
    if (!text->empty()) chosen.push_back(*text);
  } else if (const auto* list = as_choice(value)) {
    chosen = *list;
    // Several values need both a list box and its multiple-selection flag; on a combo box the flag
    // has no effect here.
    const bool multi = field.kind == FieldKind::List && (field.flags & kFlagMultiSelect);
    if (chosen.size() >= 2 && !multi) return std::unexpected(refused(field, " takes a single value"));
  } else {
    return std::unexpected(wrong_kind(field, value));
  }

  std::vector<std::string> stored;
  for (const std::string& c : chosen) {
    const std::string* match = nullptr;
    for (const auto& [exported, shown] : field.options) {
      // Callers may give either the export value or the label, but the export value is what gets
      // stored. With the option ("us", "United States"), both texts store "us". The first option
      // that fits wins.
      if (exported == c || shown == c) {
        match = &exported;
        break;
      }
    }
    if (match) {
      // Text outside the options is accepted as it stands for an editable combo box, and for any
      // choice field that lists no options at all.
      stored.push_back(*match);
    } else if ((field.kind == FieldKind::Combo && (field.flags & kFlagEdit)) || field.options.empty()) {
      stored.push_back(c);
    } else {
      std::vector<std::string> shown;
      for (const auto& option : field.options) shown.push_back(option.second);
      return std::unexpected(
          refused(field, fmt::format(" has no option {} (options: {})", quoted(c), join(shown))));
    }
  }

  std::vector<std::size_t> indices;
  // Positions are looked up by export value. Free text has none, and where options share an export
  // value the first one's position is used.
  for (const std::string& s : stored) {
    for (std::size_t i = 0; i < field.options.size(); ++i) {
      if (field.options[i].first == s) {
        indices.push_back(i);
        break;
      }
    }
  }
  // /I has to be in ascending order, whatever order the caller chose the values in.
  std::sort(indices.begin(), indices.end());

  std::optional<std::pair<std::uint64_t, std::uint64_t>> scroll;
  // Taken from the first widget, with the scroll position read before this write. Other widgets
  // that carry their own /TI follow in scroll_widgets.
  if (field.kind == FieldKind::List && !field.widgets.empty())
    scroll = widget_scroll(field.widgets.front(), indices, field.options.size());
  const bool inherits = stored.empty() && author::tree::ancestor_sets(document, field.object, "V");

  auto r = update(document, field.object, [&](Dict& d) {
    // One value is stored as a string and several as an array. With none, an empty string is
    // written only if a parent's /V would otherwise show through.
    if (stored.size() == 1) {
      d.set("V", Object(PdfString::text(stored.front())));
    } else if (stored.size() >= 2) {
      Array values;
      for (const auto& s : stored) values.emplace_back(PdfString::text(s));
      d.set("V", Object(std::move(values)));
    } else if (inherits) {
      d.set("V", Object(PdfString::text("")));
    } else {
      d.remove("V");
    }
    // An old /I would still point at the former selection, so it goes when no stored value has a
    // position.
    if (indices.empty()) {
      d.remove("I");
    } else {
      Array is;
      for (auto i : indices) is.emplace_back(static_cast<std::int64_t>(i));
      d.set("I", Object(std::move(is)));
    }
    if (scroll && scroll->second != scroll->first) d.set("TI", Object(static_cast<std::int64_t>(scroll->second)));
  });
  if (!r) return r;
  if (auto s = scroll_widgets(document, field, indices, field.options.size()); !s) return s;
  return redraw(document, field, stored, scripts);
}

}  // namespace

std::expected<void, FormError> write_value(Document& document, const Field& field, const FieldValue& value,
                                           const scripting::Scripts& scripts) {
  // Check boxes and radio groups take no scripts, so for them the scripts argument goes unused.
  switch (field.kind) {
    case FieldKind::Text: return write_text(document, field, value, scripts);
    case FieldKind::CheckBox: return write_check(document, field, value);
    case FieldKind::Radio: return write_radio(document, field, value);
    case FieldKind::PushButton: return std::unexpected(refused(field, " is a button; it has no value"));
    case FieldKind::Signature:
      return std::unexpected(refused(field, " is a signature field; sign it with Fill & Sign or a digital ID"));
    case FieldKind::Combo:
    case FieldKind::List: return write_choice(document, field, value, scripts);
  }
  return std::unexpected(wrong_kind(field, value));
}

namespace {

// True when the widget's normal appearances hold a drawable form for its on
// state. Files made for viewers that draw fields themselves carry empty
// dictionaries there; such a widget would stay blank everywhere else.
bool drawable_on_state(const Document& document, const Dict& widget, const std::optional<std::string>& on) {
  if (!on) return false;
  const Object* ap = widget.get("AP");
  if (!ap) return false;
  auto apd = document.resolve(*ap);
  const Dict* a = apd->dict_or_stream_dict();
  const Object* n = a ? a->get("N") : nullptr;
  if (!n) return false;
  auto nd = document.resolve(*n);
  const Dict* states = nd->dict_or_stream_dict();
  const Object* entry = states ? states->get(name_bytes(*on)) : nullptr;
  if (!entry) return false;
  // The entry must lead to a stream. An empty dictionary in its place does not count as drawable.
  auto form = document.resolve(*entry);
  return form->is_stream();
}

}  // namespace

// Stores the state as the field's /V, then sets /AS on each widget. For a group with on states A
// and B, asking for B gives /V B and /AS Off and B. No state stores Off throughout.
std::expected<void, FormError> set_states(Document& document, const Field& field,
                                          const std::optional<std::string>& state) {
  const std::string v = state ? name_bytes(*state) : std::string("Off");
  if (auto r = update(document, field.object, [&](Dict& d) { d.set("V", Object::name(v)); }); !r) return r;

  for (const Widget& widget : field.widgets) {
    // The test for a state comes first because two unset optionals compare equal. Without it,
    // turning off a widget that has no on state would count as on, and the state would be read
    // below although there is none.
    bool on = state && widget.on_state == state;
    auto dict = dict_at(document, widget.object);
    if (!dict) return std::unexpected(dict.error());
    // A widget without /AP is drawn in any case. An existing but undrawable one is replaced only
    // when a state is being set, and then on the unselected widgets too; turning off leaves it
    // alone.
    if (!dict->contains("AP") || (state && !drawable_on_state(document, *dict, widget.on_state))) {
      // The widget's own on state comes first, so a group's options keep their different names.
      // Then comes the state asked for, and "Yes" when the field is being turned off.
      const std::string on_name = widget.on_state ? *widget.on_state : state ? *state : std::string("Yes");
      Dict ap = appearance::check_box_states(document, widget, field.kind, on_name, field.da);
      auto r = update(document, widget.object, [&](Dict& d) { d.set("AP", Object(std::move(ap))); });
      if (!r) return r;
      // The states were just drawn under on_name: a widget that had none
      // shows the state asked for instead of staying off.
      on = on || (state && !widget.on_state && on_name == *state);
    }
    const std::string as = on ? name_bytes(*state) : std::string("Off");
    if (auto r = update(document, widget.object, [&](Dict& d) { d.set("AS", Object::name(as)); }); !r) return r;
  }
  return {};
}

// Returns the present top row and the one that brings the selection into view, or nothing when the
// widget has no row data. Callers write /TI only if the two differ.
std::optional<std::pair<std::uint64_t, std::uint64_t>> widget_scroll(const Widget& widget,
                                                                    std::span<const std::size_t> selected,
                                                                    std::size_t option_count) {
  if (!widget.list_rows) return std::nullopt;
  const auto& rows = *widget.list_rows;
  const bool turned = widget.rotation == 90 || widget.rotation == 270;
  // On a widget turned by a quarter, the rows are stacked along the rectangle's width.
  const double height = turned ? widget.rect[2] - widget.rect[0] : widget.rect[3] - widget.rect[1];
  std::uint64_t visible = 1;
  if (std::isfinite(height) && rows.row_height > 0) {
    // With a height of 100, padding of 4 and rows of 12, floor(96 / 12) gives 8 visible rows.
    const double fit = std::floor((height - rows.pad) / rows.row_height);
    // The limit is applied before the conversion, as a double too large for the integer type has
    // no defined result. Less than one full row still counts as one visible row.
    if (fit >= 1) visible = fit >= 10000 ? 10000 : static_cast<std::uint64_t>(fit);
  }

  const std::uint64_t current = rows.top;
  std::uint64_t first = current;
  if (!selected.empty()) {
    const std::uint64_t lo = *std::min_element(selected.begin(), selected.end());
    const std::uint64_t hi = *std::max_element(selected.begin(), selected.end());
    // current + visible may not fit in 64 bits for a hostile /TI.
    const bool shown = lo >= current && hi - current < visible;
    // A selection wholly in view leaves the list where it is. One further down that fits moves up
    // just enough to be the last row: with 4 rows visible and 9 the highest index, the top becomes
    // 9 + 1 - 4 = 6. A selection that starts above the view, or is too spread out to fit, puts its
    // lowest index on top.
    if (lo >= current && shown)
      first = current;
    else if (lo >= current && hi - lo < visible)
      first = hi + 1 > visible ? hi + 1 - visible : 0;
    else
      first = lo;
  }
  // Keeps the last page full: 10 options with 4 visible rows allow a top of at most 6. This holds
  // without a selection too, so an old top of 20 comes back to 6.
  const std::uint64_t last_first = option_count > visible ? option_count - visible : 0;
  return std::pair{current, std::min(first, last_first)};
}

std::expected<void, FormError> scroll_widgets(Document& document, const Field& field,
                                              std::span<const std::size_t> selected, std::size_t option_count) {
  for (const Widget& widget : field.widgets) {
    // A widget that is the field's own object already had its /TI set along with /V in
    // write_choice.
    if (widget.object == field.object) continue;
    auto dict = dict_at(document, widget.object);
    if (!dict) return std::unexpected(dict.error());
    // Only widgets that already carry their own /TI are changed; none is added to the others.
    if (!dict->contains("TI")) continue;
    auto scroll = widget_scroll(widget, selected, option_count);
    if (!scroll || scroll->second == scroll->first) continue;
    const auto top = static_cast<std::int64_t>(scroll->second);
    if (auto r = update(document, widget.object, [&](Dict& d) { d.set("TI", Object(top)); }); !r) return r;
  }
  return {};
}

}  // namespace quarn_forms::values
