/*
 * Turns the text-format panel's choices into edits of an AddedText and turns its values back into
 * what the panel shows, without drawing anything. Alignment travels as bytes from 0 to 3, with
 * kFollows for a line that takes the box's own alignment. Selected lines are found by counting
 * newlines, both when showing an alignment and when applying one. The other functions format
 * numbers and names, parse a typed size and decide whether a pass changed anything. They keep no
 * state between calls.
 */
#include "quarn_desktop/panels/format_text_ui.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/numbers.hpp"

namespace quarn_desktop::panels::format_text_ui {

using quarn_edit::added::types::Align;

namespace {

std::size_t line_of(std::string_view text, std::size_t at) {
  at = std::min(at, text.size());
  return static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::uint8_t align_byte(Align align) { return static_cast<std::uint8_t>(align); }

// The stored list may be shorter than the text has lines; a line beyond it follows the box.
std::vector<std::uint8_t> per_line(const AddedText& text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.aligns.size());
  for (const auto& a : text.aligns) out.push_back(a ? align_byte(*a) : kFollows);
  return out;
}

// Stores the list in its shortest form: trailing entries that only follow the box are dropped, so
// equal alignments compare equal in changed(). Inside the list, any byte above 3 becomes an empty
// entry.
void set_per_line(AddedText& text, std::vector<std::uint8_t> bytes) {
  while (!bytes.empty() && (bytes.back() == kFollows || bytes.back() > 3)) bytes.pop_back();
  text.aligns.clear();
  for (std::uint8_t b : bytes)
    text.aligns.push_back(b <= 3 ? std::optional<Align>(static_cast<Align>(b)) : std::nullopt);
}

// The byte for the alignment control to show. Without a selection, or with an empty one, it is the
// box's; otherwise it is that of the line where the selection starts, even if later lines differ.
std::uint8_t shown_alignment(const AddedText& text, const std::optional<FormatTarget>& target) {
  const std::uint8_t box = align_byte(text.align);
  if (!target || !target->selection || target->selection->first >= target->selection->second) return box;
  const std::size_t line = line_of(target->text, target->selection->first);
  const std::vector<std::uint8_t> lines = per_line(text);
  if (line < lines.size() && lines[line] != kFollows) return lines[line];
  return box;
}

// Gives the reason to show when a real selection exists but its target cannot align single lines.
// An empty selection does not count, since the whole box is aligned then.
std::optional<std::string> alignment_unavailable(const std::optional<FormatTarget>& target) {
  if (target && target->selection && !target->per_line_alignment &&
      target->selection->first < target->selection->second)
    return planned_text("Alignment");
  return std::nullopt;
}

bool apply_alignment(AddedText& text, const std::optional<FormatTarget>& target, std::uint8_t value) {
  if (value > 3) return false;
  const bool ranged = target && target->selection && target->selection->first < target->selection->second;
  if (!ranged) {
    // Without a range the whole box is aligned, and the per-line entries go, as they would
    // otherwise override the new value.
    text.align = static_cast<Align>(value);
    text.aligns.clear();
    return true;
  }
  // Page text aligns whole paragraphs only; the control is disabled then,
  // and a choice that still arrives changes nothing.
  if (!target->per_line_alignment) return false;
  const auto [start, end] = *target->selection;
  const std::string_view s = target->text;
  const std::size_t first = line_of(s, start);
  const std::size_t last = std::max(first, line_of(s, end - 1));
  const std::size_t lines = line_of(s, s.size()) + 1;
  const std::vector<std::uint8_t> old = per_line(text);
  std::vector<std::uint8_t> next(std::max(lines, last + 1), kFollows);
  for (std::size_t i = 0; i < next.size() && i < old.size(); ++i) next[i] = old[i];
  for (std::size_t i = first; i <= last; ++i) next[i] = value;
  // Lines that now equal the box's alignment go back to following it, so they move along if the
  // box is aligned later.
  const std::uint8_t base = align_byte(text.align);
  for (auto& b : next)
    if (b == base) b = kFollows;
  set_per_line(text, std::move(next));
  return true;
}

// At most two decimals, without trailing zeros: 1.50 gives "1.5" and 2.00 gives "2". Zeros are
// stripped only after a decimal point has been found.
std::string number(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  std::string out(buf);
  if (out.find('.') != std::string::npos) {
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
  }
  return out;
}

// The fewest digits that read back as the same double, so a size such as 10.125 is not rounded as
// number() would round it.
std::string shortest(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return number(value);
  std::string out(buf, end);
  if (out.ends_with(".0")) out.resize(out.size() - 2);
  return out;
}

std::string size_text(double value, bool mixed) {
  // Written as !(value > 0) so that NaN, too, shows as mixed, along with zero and negative sizes.
  if (mixed || !(value > 0)) return i18n::t("Mixed");
  return shortest(value);
}

// Accepts a number from 1 to 500 inclusive with spaces around it: " 12 " gives 12, while "0.5",
// "501" and an empty text give nothing.
std::optional<double> parse_size(std::string_view text) {
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  const auto v = quarn_platform::numbers::parse_double(text, quarn_platform::numbers::Plus::Allowed);
  if (!v || *v < 1 || *v > 500) return std::nullopt;
  return v;
}

// The width of one of two fields sharing a row. The 70 equals two icons of 22, the gap of 8 and
// three item gaps of 6 in the spacing and scale rows. 270 gives 100; 120 would give 25 and is
// raised to 40.
float number_width(float available) { return std::max((available - 70.0f) / 2.0f, 40.0f); }

// Splits off the style when the font's name is the family, a hyphen and at least one more
// character: family "Sample" with "Sample-Bold" gives "Sample — Bold". Other names are shown
// whole.
std::string font_file_label(const quarn_engine::text_fonts::FontFile& file) {
  const std::string& family = file.family;
  const std::string& full = file.font;
  if (full.size() > family.size() + 1 && full.starts_with(family) && full[family.size()] == '-')
    return family + " \u2014 " + full.substr(family.size() + 1);
  return full;
}

// Hides page fonts whose name begins with this prefix. A name shorter than ten characters is
// compared whole and stays listed.
bool page_font_listed(std::string_view name) { return name.substr(0, 10) != "TQApproved"; }

bool changed(const AddedText& before, const AddedText& after, const std::optional<Extras>& extras_before,
             const std::optional<Extras>& extras_after, bool size_set) {
  // Counts even if the values are equal: setting a mixed selection to the size already held in
  // `text` changes no field here, yet it is a change.
  if (size_set) return true;
  if (!(before == after)) return true;
  if (extras_before.has_value() != extras_after.has_value()) return true;
  // Both are present or both absent by now, so extras_before can be read whenever extras_after is
  // set.
  return extras_after && !(*extras_before == *extras_after);
}

std::string planned_text(std::string_view english) { return i18n::t(english) + " \u2014 " + i18n::t("Planned"); }

}  // namespace quarn_desktop::panels::format_text_ui
