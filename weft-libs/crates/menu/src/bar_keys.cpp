#include "weft_menu/bar/keys.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "quarn_platform/utf8.hpp"
#include "weft_menu/bar/nav.hpp"

namespace weft_menu::bar {

std::string RichText::plain() const {
  std::string out;
  for (const Section& s : sections) out += s.text;
  return out;
}

namespace keys {

using TKey = tk::Key;

Id fixed_key(const char* salt) { return Id::from("weft-menu").with(salt); }
Id focus_marker_key() { return fixed_key("bar-focus-marker"); }
Id open_marker_key() { return fixed_key("bar-open-marker"); }
Id shortcut_flag_key() { return fixed_key("bar-left-for-shortcut"); }

char32_t ascii_upper(char32_t c) { return (c >= U'a' && c <= U'z') ? c - 32 : c; }

namespace {

bool ascii_alnum(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

bool unicode_alnum(char32_t c) {
  if (ascii_alnum(c)) return true;
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(cp);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool used_has(const std::vector<char32_t>& used, char32_t c) {
  return std::find(used.begin(), used.end(), c) != used.end();
}

}  // namespace

std::u32string decode_utf8(std::string_view s) { return quarn_platform::utf8::decode_lossy(s); }

std::string encode_utf8(char32_t c) { return quarn_platform::utf8::encode(c); }

std::vector<std::optional<char32_t>> assign(const std::vector<std::string>& labels,
                                            const std::vector<std::optional<char32_t>>& preferred) {
  std::vector<char32_t> used;
  std::vector<std::optional<char32_t>> out;
  out.reserve(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::u32string text = decode_utf8(labels[i]);
    std::optional<char32_t> pick;
    if (i < preferred.size() && preferred[i]) {
      const char32_t want = ascii_upper(*preferred[i]);
      const bool occurs = std::any_of(text.begin(), text.end(), [&](char32_t c) { return ascii_upper(c) == want; });
      if (occurs && !used_has(used, want)) pick = want;
    }
    if (!pick) {
      bool at_word_start = true;
      for (char32_t c : text) {
        if (!unicode_alnum(c)) {
          at_word_start = true;
          continue;
        }
        if (at_word_start && ascii_alnum(c) && !used_has(used, ascii_upper(c))) {
          pick = ascii_upper(c);
          break;
        }
        at_word_start = false;
      }
    }
    if (!pick) {
      for (char32_t c : text) {
        if (ascii_alnum(c) && !used_has(used, ascii_upper(c))) {
          pick = ascii_upper(c);
          break;
        }
      }
    }
    if (pick) used.push_back(*pick);
    out.push_back(pick);
  }
  return out;
}

void append_underlined(RichText& job, std::string_view text, float leading_space, std::optional<char32_t> letter) {
  const std::size_t before = job.sections.size();
  bool lead_used = false;
  auto push = [&](std::string part, bool underline) {
    if (part.empty()) return;
    job.sections.push_back(Section{std::move(part), lead_used ? 0.0f : leading_space, underline});
    lead_used = true;
  };
  std::optional<std::size_t> cut_at;
  std::size_t cut_len = 0;
  if (letter) {
    const char32_t want = ascii_upper(*letter);
    for (std::size_t i = 0; i < text.size();) {
      const auto step = quarn_platform::utf8::decode(text, i);
      if (ascii_upper(step.cp) == want) {
        cut_at = i;
        cut_len = step.len;
        break;
      }
      i += step.len;
    }
  }
  if (!cut_at) {
    push(std::string(text), false);
  } else {
    push(std::string(text.substr(0, *cut_at)), false);
    push(std::string(text.substr(*cut_at, cut_len)), true);
    push(std::string(text.substr(*cut_at + cut_len)), false);
  }
  // An empty label still keeps its indentation.
  if (job.sections.size() == before) job.sections.push_back(Section{"", leading_space, false});
}

std::optional<char32_t> key_char(TKey key) {
  const std::string_view name = tk::key_name(key);
  if (name.size() != 1) return std::nullopt;
  const char c = name[0];
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    return ascii_upper(static_cast<char32_t>(c));
  }
  return std::nullopt;
}

void consume_letter(Ctx& ctx, const Modifiers& mods, TKey key, char32_t letter) {
  ctx.input().consume_key(mods, key);
  const char32_t want = ascii_upper(letter);
  ctx.input().remove_if([&](const tk::Event& e) {
    const auto* t = std::get_if<tk::event::Text>(&e);
    if (!t) return false;
    const std::u32string chars = decode_utf8(t->text);
    return chars.size() == 1 && ascii_upper(chars[0]) == want;
  });
}

bool is_focused(const Ctx& ctx) { return marker_live(ctx, focus_marker_key()); }

bool leave_for_shortcut(Ctx& ctx) {
  if (!is_focused(ctx) || nav::is_open(ctx)) return false;
  const auto& events = ctx.input().events;
  const bool shortcut = std::any_of(events.begin(), events.end(), [](const tk::Event& e) {
    const auto* k = std::get_if<tk::event::Key>(&e);
    if (!k || !k->pressed || tk::is_modifier_key(k->key)) return false;
    const auto n = static_cast<int>(k->key);
    const bool function_key = n >= static_cast<int>(TKey::F1) && n <= static_cast<int>(TKey::F35);
    if (function_key && k->key != TKey::F10) return true;
    return k->modifiers.ctrl || k->modifiers.mac_cmd || k->modifiers.command;
  });
  if (!shortcut) return false;
  ctx.memory().remove(focus_marker_key());
  ctx.memory().insert(shortcut_flag_key(), true);
  ctx.request_repaint();
  return true;
}

}  // namespace keys

bool marker_live(const Ctx& ctx, Id key) {
  const auto* pass = ctx.memory().get<std::uint64_t>(key);
  return pass && *pass + 2 >= ctx.pass();
}

float since_pointer_moved(Ctx& ctx) {
  const Id key = keys::fixed_key("pointer-moved-at");
  const double now = ctx.input().time;
  if (ctx.input().pointer_moved() || !ctx.memory().get<double>(key)) ctx.memory().insert(key, now);
  return static_cast<float>(now - *ctx.memory().get<double>(key));
}

}  // namespace weft_menu::bar
