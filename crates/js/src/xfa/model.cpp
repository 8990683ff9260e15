/*
 * Helpers for the effects and results of a form script: trimming whitespace, counting text,
 * clipping results and parsing reset lists. They keep no state between calls, and sizes saturate
 * rather than wrap. The host charges what text_size returns against its text budget, and the node
 * lookups clean expressions and numbers with trim_white.
 */
#include "quarn_js/xfa/model.hpp"

#include <limits>
#include <type_traits>
#include <unordered_set>

#include "quarn_platform/utf8.hpp"

namespace quarn_js::xfa::model {

namespace {

constexpr std::size_t kMaxResetNames = 200'000;

std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

}  // namespace

// Unicode White_Space.
bool is_white(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// Trims one code point at a time, so a multi-byte blank such as U+3000 goes whole. An invalid
// sequence stops the trim and stays in the text. The result points into the caller's buffer and
// must not outlive it.
std::string_view trim_white(std::string_view s) {
  namespace utf8 = quarn_platform::utf8;
  while (!s.empty()) {
    const auto step = utf8::decode(s, 0);
    if (!step.valid || !is_white(step.cp)) break;
    s.remove_prefix(step.len);
  }
  while (!s.empty()) {
    const auto step = utf8::decode_before(s, s.size());
    if (!step.valid || !is_white(step.cp)) break;
    s.remove_suffix(step.len);
  }
  return s;
}

std::string_view class_name(NodeKind kind) {
  switch (kind) {
    case NodeKind::Form: return "form";
    case NodeKind::Subform: return "subform";
    case NodeKind::Field: return "field";
    case NodeKind::ExclGroup: return "exclGroup";
    case NodeKind::Draw: return "draw";
    case NodeKind::Area: return "area";
  }
  // Reached for a value outside the enumerators, which a cast can produce.
  return "subform";
}

// Counts bytes, not characters; kinds without a branch of their own count as 0.
std::uint64_t text_size(const XfaEffect& effect) {
  return std::visit(
      [](const auto& e) -> std::uint64_t {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, effect::SetValue>) {
          return add_sat(e.path.size(), e.value.size());
        } else if constexpr (std::is_same_v<T, effect::SetPresence>) {
          return add_sat(e.path.size(), e.presence.size());
        } else if constexpr (std::is_same_v<T, effect::SetAccess>) {
          return add_sat(e.path.size(), e.access.size());
        } else if constexpr (std::is_same_v<T, effect::AddInstance> ||
                             std::is_same_v<T, effect::RemoveInstance> ||
                             std::is_same_v<T, effect::SetFocus>) {
          return e.path.size();
        } else if constexpr (std::is_same_v<T, effect::Message>) {
          return add_sat(e.text.size(), e.title ? e.title->size() : 0);
        } else if constexpr (std::is_same_v<T, effect::ResetData>) {
          std::uint64_t total = 0;
          // Each name adds a flat 24 bytes, so a long list of short names still costs something: a
          // and bc come to 25 + 26 = 51.
          for (const auto& name : e.names) total = add_sat(total, add_sat(name.size(), 24));
          return total;
        } else if constexpr (std::is_same_v<T, effect::GotoUrl>) {
          return e.url.size();
        } else {
          return 0;
        }
      },
      effect);
}

// An outcome without a value is left alone. A cut adds a note, so the shortening doesn't go
// unseen.
void clip_result(XfaOutcome& outcome) {
  if (!outcome.value) return;
  auto [text, cut] = clip_value(std::move(*outcome.value));
  outcome.value = std::move(text);
  if (cut) {
    outcome.notes.push_back("the script's result was longer than " + std::to_string(kValueChars) +
                            " characters; it was cut");
  }
}

// Splits at commas, drops blank pieces and keeps the first of duplicates in order: a, b,,a gives a
// and b. Duplicates are judged on the clipped names, and blank text gives an empty list.
std::vector<std::string> reset_names(std::string_view text) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  std::size_t start = 0;
  while (start <= text.size() && names.size() < kMaxResetNames) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = trim_white(text.substr(start, end - start));
    if (!piece.empty()) {
      std::string name = clip(piece);
      if (seen.insert(name).second) names.push_back(std::move(name));
    }
    // After the last piece end is text.size(), so start becomes one more than that and the loop
    // ends.
    start = end + 1;
  }
  return names;
}

}  // namespace quarn_js::xfa::model
