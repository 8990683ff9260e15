/*
 * Rewrites a date typed in one of a picture's later alternatives into the field's primary pattern.
 * typed_date returns nothing when the text already fits the primary pattern; otherwise it tries
 * the later alternatives in order and returns the first result that holds up when read back.
 * Reading and writing go through data::dates, with an ISO date as the form in between.
 */
#include <vector>

#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/data/dates.hpp"
#include "quarn_xfa/picture.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_xfa::picture {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

using quarn_platform::ascii::equal_fold;

// The ISO date `text` stands for in `pattern`, only when writing that date
// in the pattern gives the text back.
std::optional<std::string> exact(std::string_view text, std::string_view pattern) {
  auto iso = data::dates::pattern_to_iso(text, pattern);
  if (!iso) return std::nullopt;
  // Only letter case and white space around the text are forgiven; digits and separators must
  // match what the pattern writes.
  if (!equal_fold(data::dates::iso_to_pattern(*iso, pattern), trimmed(text))) return std::nullopt;
  return iso;
}

// The picture's alternatives, split at "|" outside quotes and braces.
std::vector<std::string_view> alternatives(std::string_view picture) {
  std::vector<std::string_view> out;
  bool quoted = false;
  int braces = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const char c = picture[i];
    if (c == '\'') {
      quoted = !quoted;
    } else if (!quoted && c == '{') {
      ++braces;
    } else if (!quoted && c == '}' && braces > 0) {
      // A closing brace with none open is ignored, so the depth never drops below zero. The
      // picture date{D/M/YYYY}|date{YYYY-M-D} gives two parts.
      --braces;
    } else if (!quoted && braces == 0 && c == '|') {
      out.push_back(picture.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(picture.substr(start));
  return out;
}

}  // namespace

std::optional<std::string> typed_date(const model::Template& form, std::string_view som,
                                      std::string_view text) {
  const model::Field* field = data::path::template_field(form, som);
  if (!field || field->ui != model::UiKind::DateTimeEdit || !field->edit_picture) return std::nullopt;
  const std::string& picture = *field->edit_picture;
  const std::string primary = data::dates::date_letters(picture).value_or("yyyy-mm-dd");
  if (exact(text, primary)) return std::nullopt;
  auto parts = alternatives(picture);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    auto alternative = trimmed(parts[i]);
    // The word before the first brace or bracket must be date, so num{...} and a bare {...} are
    // passed over. An alternative with neither sign goes straight to date_letters.
    if (auto open = alternative.find_first_of("{("); open != std::string_view::npos) {
      if (!equal_fold(trimmed(alternative.substr(0, open)), "date")) continue;
    }
    auto pattern = data::dates::date_letters(alternative);
    if (!pattern) continue;
    auto iso = exact(text, *pattern);
    if (!iso) continue;
    auto written = data::dates::iso_to_pattern(*iso, primary);
    // A primary pattern that loses part of the date would read back as another date or none; the
    // next alternative is tried then.
    if (data::dates::pattern_to_iso(written, primary) == iso) return written;
  }
  return std::nullopt;
}

}  // namespace quarn_xfa::picture
