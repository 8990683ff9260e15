/*
 * Switches a selected part of a UTF-8 text between plain characters and their Unicode superscript
 * or subscript forms. Both public functions first widen the selection to whole characters, then
 * pick one of two fixed tables and let in_form judge the selected part. is_in reports that
 * judgement, and toggle uses it to choose the direction of conversion. Nothing is shared between
 * calls but the constant tables.
 */
#include "quarn_engine/text_script.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "quarn_platform/utf8.hpp"

namespace quarn_engine::text_script {

namespace utf8 = quarn_platform::utf8;

namespace {

using Pair = std::pair<char32_t, char32_t>;  // plain form, script form

// Only characters Unicode gives a script form to: the missing letters
// (superscript q, C, F, Q, S, X, Y, Z; most subscript letters) stay plain.
// The minus that converts is U+2212; the hyphen-minus has no script form.
constexpr std::array<Pair, 59> kSuperscript{{
    {U'0', U'\u2070'}, {U'1', U'\u00B9'}, {U'2', U'\u00B2'}, {U'3', U'\u00B3'}, {U'4', U'\u2074'},
    {U'5', U'\u2075'}, {U'6', U'\u2076'}, {U'7', U'\u2077'}, {U'8', U'\u2078'}, {U'9', U'\u2079'},
    {U'+', U'\u207A'}, {U'\u2212', U'\u207B'}, {U'=', U'\u207C'}, {U'(', U'\u207D'}, {U')', U'\u207E'},
    {U'a', U'\u1D43'}, {U'b', U'\u1D47'}, {U'c', U'\u1D9C'}, {U'd', U'\u1D48'}, {U'e', U'\u1D49'},
    {U'f', U'\u1DA0'}, {U'g', U'\u1D4D'}, {U'h', U'\u02B0'}, {U'i', U'\u2071'}, {U'j', U'\u02B2'},
    {U'k', U'\u1D4F'}, {U'l', U'\u02E1'}, {U'm', U'\u1D50'}, {U'n', U'\u207F'}, {U'o', U'\u1D52'},
    {U'p', U'\u1D56'}, {U'r', U'\u02B3'}, {U's', U'\u02E2'}, {U't', U'\u1D57'}, {U'u', U'\u1D58'},
    {U'v', U'\u1D5B'}, {U'w', U'\u02B7'}, {U'x', U'\u02E3'}, {U'y', U'\u02B8'}, {U'z', U'\u1DBB'},
    {U'A', U'\u1D2C'}, {U'B', U'\u1D2E'}, {U'D', U'\u1D30'}, {U'E', U'\u1D31'}, {U'G', U'\u1D33'},
    {U'H', U'\u1D34'}, {U'I', U'\u1D35'}, {U'J', U'\u1D36'}, {U'K', U'\u1D37'}, {U'L', U'\u1D38'},
    {U'M', U'\u1D39'}, {U'N', U'\u1D3A'}, {U'O', U'\u1D3C'}, {U'P', U'\u1D3E'}, {U'R', U'\u1D3F'},
    {U'T', U'\u1D40'}, {U'U', U'\u1D41'}, {U'V', U'\u2C7D'}, {U'W', U'\u1D42'},
}};

// The array size must equal the number of rows: missing rows would be filled with zero pairs,
// which would map U+0000 to itself.
constexpr std::array<Pair, 32> kSubscript{{
    {U'0', U'\u2080'}, {U'1', U'\u2081'}, {U'2', U'\u2082'}, {U'3', U'\u2083'}, {U'4', U'\u2084'},
    {U'5', U'\u2085'}, {U'6', U'\u2086'}, {U'7', U'\u2087'}, {U'8', U'\u2088'}, {U'9', U'\u2089'},
    {U'+', U'\u208A'}, {U'\u2212', U'\u208B'}, {U'=', U'\u208C'}, {U'(', U'\u208D'}, {U')', U'\u208E'},
    {U'a', U'\u2090'}, {U'e', U'\u2091'}, {U'h', U'\u2095'}, {U'i', U'\u1D62'}, {U'j', U'\u2C7C'},
    {U'k', U'\u2096'}, {U'l', U'\u2097'}, {U'm', U'\u2098'}, {U'n', U'\u2099'}, {U'o', U'\u2092'},
    {U'p', U'\u209A'}, {U'r', U'\u1D63'}, {U's', U'\u209B'}, {U't', U'\u209C'}, {U'u', U'\u1D64'},
    {U'v', U'\u1D65'}, {U'x', U'\u2093'},
}};

// The span points into a constant with static storage, so it stays valid after the return.
std::span<const Pair> table(bool subscript) {
  if (subscript) return kSubscript;
  return kSuperscript;
}

// Searches the script column; nullopt means the character is not a script form in this table.
std::optional<char32_t> plain_of(std::span<const Pair> pairs, char32_t cp) {
  for (const auto& [plain, script] : pairs)
    if (script == cp) return plain;
  return std::nullopt;
}

std::optional<char32_t> script_of(std::span<const Pair> pairs, char32_t cp) {
  for (const auto& [plain, script] : pairs)
    if (plain == cp) return script;
  return std::nullopt;
}

// UTF-8 continuation bytes have the form 10xxxxxx.
bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The selection widened to whole characters and clamped to the text.
Selection widen(std::string_view text, std::optional<Selection> selection) {
  // No selection means the whole text. Otherwise offsets are bytes, and a caret inside a character
  // grows to cover it: in a lone "é" (two bytes) 1..1 becomes 0..2. A reversed selection is not
  // swapped; the callers test for it.
  if (!selection) return {0, text.size()};
  std::size_t start = std::min(selection->start, text.size());
  std::size_t end = std::min(selection->end, text.size());
  while (start > 0 && start < text.size() && continuation(static_cast<unsigned char>(text[start]))) --start;
  while (end < text.size() && end > 0 && continuation(static_cast<unsigned char>(text[end]))) ++end;
  return {start, end};
}

// True when at least one character is in script form and none could still be converted. For
// superscript "²!" is in form, since "!" has no script form, while "x²" is not because of the x.
// Empty text gives false.
bool in_form(std::string_view selected, std::span<const Pair> pairs) {
  bool script = false;
  for (std::size_t pos = 0; pos < selected.size();) {
    const auto step = utf8::decode(selected, pos);
    pos += step.len;
    if (!step.valid) continue;
    if (script_of(pairs, step.cp)) return false;
    if (plain_of(pairs, step.cp)) script = true;
  }
  return script;
}

}  // namespace

bool is_in(std::string_view text, std::optional<Selection> selection, bool subscript) {
  const Selection s = widen(text, selection);
  // substr would get a wrapped length from a reversed selection.
  if (s.start > s.end) return false;
  return in_form(text.substr(s.start, s.end - s.start), table(subscript));
}

std::optional<Toggled> toggle(std::string_view text, std::optional<Selection> selection, bool subscript) {
  const Selection s = widen(text, selection);
  if (s.start >= s.end) return std::nullopt;
  const std::string_view selected = text.substr(s.start, s.end - s.start);
  const auto pairs = table(subscript);
  // Decided once for the whole selection, so mixed text is completed first: "x²" becomes "ˣ²", and
  // only the next toggle turns it back.
  const bool back = in_form(selected, pairs);
  std::string converted;
  // The script forms in the tables take at most three bytes, so a one-byte character grows at most
  // threefold.
  converted.reserve(selected.size() * 3);
  for (std::size_t pos = 0; pos < selected.size();) {
    const auto step = utf8::decode(selected, pos);
    // Ill-formed bytes are kept as they are, not replaced.
    std::optional<char32_t> to;
    if (step.valid) to = back ? plain_of(pairs, step.cp) : script_of(pairs, step.cp);
    if (to)
      utf8::append(converted, *to);
    else
      converted.append(selected.substr(pos, step.len));
    pos += step.len;
  }
  // Nothing convertible was selected, so there is no change to report.
  if (converted == selected) return std::nullopt;
  Toggled out;
  out.text.reserve(text.size() - selected.size() + converted.size());
  out.text.append(text.substr(0, s.start));
  out.text.append(converted);
  out.text.append(text.substr(s.end));
  // The new selection covers the converted part, in bytes of the new text: "H2" with 1..2 as
  // subscript becomes "H₂" with 1..4.
  out.start = s.start;
  out.end = s.start + converted.size();
  return out;
}

}  // namespace quarn_engine::text_script
