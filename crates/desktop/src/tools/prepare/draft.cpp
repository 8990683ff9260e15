/*
 * Turns a form field into an editable draft and turns the edited draft back into the smallest set
 * of property changes. FieldDraft::of copies a field and one of its widgets into plain values,
 * then settle stores a snapshot of them as the baseline. After editing, props compares each value
 * with that baseline and reports the differences, so values filled in after of need another settle
 * or they count as edits. ActionDraft::action separately turns typed text into a field action or a
 * message saying what to enter.
 */
#include "quarn_desktop/tools/prepare/draft.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "../../prefs/text.hpp"
#include "quarn_platform/numbers.hpp"

namespace quarn_desktop::tools::prepare::draft {

namespace author = quarn_forms::author;
using quarn_forms::FieldKind;

namespace {

std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::string trim(std::string_view text) { return std::string(prefs::text::trim(text)); }

// The trimmed pieces between commas, empty ones dropped.
std::vector<std::string> names(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The bound includes text.size() so that an empty piece after a trailing comma still ends
  // normally: with "a,b," the last pass starts at 4, finds nothing, and start moves to 5.
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    if (std::string piece = trim(text.substr(start, end - start)); !piece.empty()) out.push_back(std::move(piece));
    start = end + 1;
  }
  return out;
}

// "+"? digits, at least 1 and within a 64-bit count.
std::optional<std::uint64_t> page_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, because unsigned arithmetic would wrap silently. With n at
    // 1844674407370955161, a digit of 5 still fits and gives the 64-bit maximum, while 6 is
    // refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  if (n == 0) return std::nullopt;
  return n;
}

}  // namespace

// The string alternative is an error message for the user, not an action. Any kind outside 0 to 6
// becomes a submit action.
std::variant<quarn_forms::actions::FieldAction, std::string> ActionDraft::action() const {
  using A = quarn_forms::actions::FieldAction;
  const std::string t = trim(text);
  switch (kind) {
    // The script is passed on untrimmed and may be empty; the other kinds work from the trimmed
    // text.
    case 0: return A{A::JavaScript{text}};
    case 1:
      if (t.empty()) return std::string("Enter a URL");
      return A{A::Uri{t}};
    case 2: return A{A::ResetForm{names(t)}};
    case 3: return A{A::Named{t.empty() ? std::string("Print") : t}};
    case 4: {
      const auto n = page_number(t);
      if (!n) return std::string("Enter a page number");
      // Pages are typed from 1 but stored from 0, so "3" gives 2. page_number has already refused
      // 0, so the subtraction can't wrap.
      return A{A::GoTo{static_cast<std::size_t>(*n - 1)}};
    }
    case 5:
    case 6: {
      auto listed = names(t);
      if (t.empty()) return std::string("Enter the field names");
      return A{A::Hide{std::move(listed), kind == 6}};
    }
    default:
      if (t.empty()) return std::string("Enter a URL");
      return A{A::SubmitForm{t}};
  }
}

// The size is the token just before "Tf": "/Helv 12 Tf 0 g" gives 12. The last "Tf" wins, and an
// unreadable, negative or non-finite size there gives 0 even after an earlier good one.
double da_size(std::string_view da) {
  const auto t = tokens(da);
  double size = 0;
  for (std::size_t i = 1; i < t.size(); ++i)
    if (t[i] == "Tf") {
      const auto v = quarn_platform::numbers::parse_double(t[i - 1]);
      size = v && std::isfinite(*v) && *v >= 0 ? *v : 0;
    }
  return size;
}

// The font is two tokens before "Tf", so the scan starts at 2. "/Helv 12 Tf" gives "Helv" without
// its slash, which is also the result when no "Tf" has both operands.
std::string da_font(std::string_view da) {
  const auto t = tokens(da);
  std::string font = "Helv";
  for (std::size_t i = 2; i < t.size(); ++i)
    if (t[i] == "Tf") {
      std::string_view name = t[i - 2];
      while (name.starts_with('/')) name.remove_prefix(1);
      font = std::string(name);
    }
  return font;
}

FieldDraft FieldDraft::of(const quarn_forms::Field& field, std::size_t widget) {
  FieldDraft d;
  d.full_name = field.name;
  d.name = field.name;
  d.tooltip = field.tooltip.value_or(std::string());
  d.widget = widget;
  d.kind = field.kind;
  d.flags = field.flags;
  d.read_only = (field.flags & quarn_forms::kFlagReadOnly) != 0;
  d.required = (field.flags & quarn_forms::kFlagRequired) != 0;
  d.multiline = (field.flags & quarn_forms::kFlagMultiline) != 0;
  d.locked = field.locked();
  for (const auto& option : field.options) d.items.push_back(option.second);
  if (!field.defaults.empty()) d.default_value = field.defaults.front();
  d.alignment = static_cast<std::uint32_t>(std::clamp<std::int64_t>(field.quadding, 0, 2));
  d.font_size = da_size(field.da);
  d.format = field.actions.format;
  d.validate = field.actions.validate;
  d.calculate = field.actions.calculate;
  // A stored limit of zero or less counts as no limit; one beyond 32 bits is capped, not wrapped.
  if (field.max_len && *field.max_len > 0) {
    d.limit = true;
    d.max_len = static_cast<std::uint32_t>(std::min<std::int64_t>(*field.max_len, 0xffffffff));
  }
  // With a widget index out of range, the caption, state, geometry and export value keep their
  // defaults.
  if (widget < field.widgets.size()) {
    const quarn_forms::Widget& w = field.widgets[widget];
    d.caption = w.caption.value_or(std::string());
    d.on_state = w.on_state.value_or(std::string());
    d.left = w.rect[0];
    d.bottom = w.rect[1];
    // The rectangle holds left, bottom, right and top edges, so {100, 50, 180, 70} becomes width
    // 80 and height 20. props adds them back.
    d.width = w.rect[2] - w.rect[0];
    d.height = w.rect[3] - w.rect[1];
    d.rotation = static_cast<std::uint32_t>(std::clamp<std::int64_t>(w.rotation, 0, 270));
    const bool toggles = field.kind == FieldKind::CheckBox || field.kind == FieldKind::Radio;
    // Options can be matched to widgets by index only when there is one for each; otherwise the
    // widget's own on state serves as the export value.
    d.export_value = toggles && field.options.size() == field.widgets.size() ? field.options[widget].first
                                                                              : d.on_state;
  }
  d.settle();
  return d;
}

void FieldDraft::settle() {
  FieldDraft copy = *this;
  // The snapshot drops its own baseline, so repeated calls don't build a chain of older snapshots.
  copy.baseline.reset();
  baseline = std::make_shared<const FieldDraft>(std::move(copy));
}

// Brings the other settings in line with the comb flag: a length limit is on, with 10 filled in
// for a missing length, and multiline, password and file select are off. Without the flag nothing
// changes.
void FieldDraft::keep_comb() {
  if ((flags & kComb) == 0) return;
  limit = true;
  multiline = false;
  flags &= ~(kPassword | kFileSelect);
  if (max_len == 0) max_len = 10;
}

// An unset member of the result means "leave as it is", so clearing a value needs an explicit
// Remove. Returns nothing when there is no baseline or no difference, and the caller then makes no
// edit.
std::optional<author::FieldProps> FieldDraft::props() const {
  if (!baseline) return std::nullopt;
  const FieldDraft& b = *baseline;
  author::FieldProps p;
  const std::string trimmed(prefs::text::trim(name));
  // Compared after trimming, so blanks typed around an unchanged "Total" are not a rename.
  if (trimmed != b.name) p.name = trimmed;
  if (tooltip != b.tooltip) p.tooltip = tooltip;
  if (caption != b.caption) p.caption = author::WidgetText{widget, caption};
  if (export_value != b.export_value) p.export_value = author::WidgetText{widget, export_value};
  if (default_value != b.default_value) {
    if (default_value.empty())
      p.default_value = author::look::Remove{};
    else
      p.default_value = default_value;
  }
  if (items != b.items) p.options = items;
  if (read_only != b.read_only) p.read_only = read_only;
  if (required != b.required) p.required = required;
  if (multiline != b.multiline) p.multiline = multiline;
  if (locked != b.locked) p.lock = locked;
  // Switching the limit off, or leaving it on with length 0, removes the stored limit.
  if (limit != b.limit || max_len != b.max_len) {
    if (limit && max_len != 0)
      p.max_length = max_len;
    else
      p.max_length = author::look::Remove{};
  }
  if (std::fabs(font_size - b.font_size) > 1e-6) p.font_size = font_size;
  // One changed number sends the whole rectangle. Sides are at least 4 units: left 100 with width
  // 2 gives a right edge of 104.
  if (left != b.left || bottom != b.bottom || width != b.width || height != b.height)
    p.rect = author::WidgetRect{widget, {left, bottom, left + std::max(width, 4.0), bottom + std::max(height, 4.0)}};
  if (rotation != b.rotation) p.rotation = author::WidgetRotation{widget, rotation};
  if (alignment != b.alignment) p.alignment = alignment;
  // An empty look means there is nothing to apply, so it is not reported as a change.
  if (look && look != b.look) p.look = *look;
  if (check_style && check_style != b.check_style) p.check_style = *check_style;
  // Each changed bit is sent with its new state, so a password flag cleared by keep_comb arrives
  // as false. Read-only, required and multiline are compared above through their own members, not
  // through flags.
  for (std::uint32_t bit : {kDoNotScroll, kRichText, kPassword, kFileSelect, kDoNotSpellCheck, kComb, kSort, kEdit,
                            kMultiSelect, kCommitOnSelChange})
    if ((flags & bit) != (b.flags & bit)) p.flags.emplace_back(bit, (flags & bit) != 0);
  if (format != b.format) p.format = format;
  if (validate != b.validate) p.validate = validate;
  if (calculate != b.calculate) p.calculate = calculate;
  if (actions != b.actions) p.actions = actions;
  if (p == author::FieldProps{}) return std::nullopt;
  return p;
}

}  // namespace quarn_desktop::tools::prepare::draft
