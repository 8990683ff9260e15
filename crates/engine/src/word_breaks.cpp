#include "word_breaks.hpp"

#include <unicode/uchar.h>

#include <cstdint>

namespace quarn_engine::word_count::detail {
namespace {

// The Word_Break values the rules tell apart; ICU's E_Base, E_Modifier and
// Glue_After_Zwj are no longer assigned to any character and read as Other.
enum class Wb : std::uint8_t {
  Other,
  CR,
  LF,
  Newline,
  Extend,
  ZWJ,
  RegionalIndicator,
  Format,
  Katakana,
  HebrewLetter,
  ALetter,
  SingleQuote,
  DoubleQuote,
  MidNumLet,
  MidLetter,
  MidNum,
  Numeric,
  ExtendNumLet,
  WSegSpace,
};

struct Cls {
  Wb wb = Wb::Other;
  bool pictographic = false;
};

Cls classify(char32_t c) {
  Cls out;
  out.pictographic = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EXTENDED_PICTOGRAPHIC);
  switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_WORD_BREAK)) {
    case U_WB_CR:
      out.wb = Wb::CR;
      break;
    case U_WB_LF:
      out.wb = Wb::LF;
      break;
    case U_WB_NEWLINE:
      out.wb = Wb::Newline;
      break;
    case U_WB_EXTEND:
      out.wb = Wb::Extend;
      break;
    case U_WB_ZWJ:
      out.wb = Wb::ZWJ;
      break;
    case U_WB_REGIONAL_INDICATOR:
      out.wb = Wb::RegionalIndicator;
      break;
    case U_WB_FORMAT:
      out.wb = Wb::Format;
      break;
    case U_WB_KATAKANA:
      out.wb = Wb::Katakana;
      break;
    case U_WB_HEBREW_LETTER:
      out.wb = Wb::HebrewLetter;
      break;
    case U_WB_ALETTER:
      out.wb = Wb::ALetter;
      break;
    case U_WB_SINGLE_QUOTE:
      out.wb = Wb::SingleQuote;
      break;
    case U_WB_DOUBLE_QUOTE:
      out.wb = Wb::DoubleQuote;
      break;
    case U_WB_MIDNUMLET:
      out.wb = Wb::MidNumLet;
      break;
    case U_WB_MIDLETTER:
      out.wb = Wb::MidLetter;
      break;
    case U_WB_MIDNUM:
      out.wb = Wb::MidNum;
      break;
    case U_WB_NUMERIC:
      out.wb = Wb::Numeric;
      break;
    case U_WB_EXTENDNUMLET:
      out.wb = Wb::ExtendNumLet;
      break;
    case U_WB_WSEGSPACE:
      out.wb = Wb::WSegSpace;
      break;
    default:
      break;
  }
  return out;
}

bool newline(Wb w) {
  return w == Wb::CR || w == Wb::LF || w == Wb::Newline;
}
bool ignorable(Wb w) {
  return w == Wb::Extend || w == Wb::Format || w == Wb::ZWJ;
}
bool ahletter(Wb w) {
  return w == Wb::ALetter || w == Wb::HebrewLetter;
}
bool mid_num_let_q(Wb w) {
  return w == Wb::MidNumLet || w == Wb::SingleQuote;
}

}  // namespace

std::vector<std::size_t> word_boundaries(std::u32string_view text) {
  std::vector<std::size_t> out;
  const std::size_t n = text.size();
  if (n == 0) return out;
  std::vector<Cls> cls(n);
  for (std::size_t i = 0; i < n; ++i) cls[i] = classify(text[i]);

  // The next character after i that the ignore rule (WB4) does not fold
  // away. Only asked right after a mid-word character, so each run of
  // ignorable characters is scanned at most once.
  const auto next_base = [&](std::size_t i) -> Wb {
    for (std::size_t j = i + 1; j < n; ++j)
      if (!ignorable(cls[j].wb)) return cls[j].wb;
    return Wb::Other;  // eot
  };

  out.push_back(0);
  // The last two characters of the sequence the later rules see, where
  // ignorable characters after a base count as that base (WB4).
  Wb prev = cls[0].wb;
  Wb prev2 = Wb::Other;  // sot
  // Regional indicators in a row that end at `prev` (WB15, WB16).
  std::size_t ri_run = prev == Wb::RegionalIndicator ? 1 : 0;

  for (std::size_t i = 1; i < n; ++i) {
    const Wb raw_prev = cls[i - 1].wb;
    const Wb cur = cls[i].wb;
    bool brk = true;
    bool base = true;  // whether i starts a new element of the folded sequence
    if (raw_prev == Wb::CR && cur == Wb::LF) {
      brk = false;  // WB3
    } else if (newline(raw_prev) || newline(cur)) {
      brk = true;  // WB3a, WB3b
    } else if (raw_prev == Wb::ZWJ && cls[i].pictographic) {
      brk = false;  // WB3c
    } else if (raw_prev == Wb::WSegSpace && cur == Wb::WSegSpace) {
      brk = false;  // WB3d
    } else if (ignorable(cur)) {
      brk = false;  // WB4
      base = false;
    } else if (ahletter(prev) && ahletter(cur)) {
      brk = false;  // WB5
    } else if (ahletter(prev) && (cur == Wb::MidLetter || mid_num_let_q(cur)) && ahletter(next_base(i))) {
      brk = false;  // WB6
    } else if (ahletter(prev2) && (prev == Wb::MidLetter || mid_num_let_q(prev)) && ahletter(cur)) {
      brk = false;  // WB7
    } else if (prev == Wb::HebrewLetter && cur == Wb::SingleQuote) {
      brk = false;  // WB7a
    } else if (prev == Wb::HebrewLetter && cur == Wb::DoubleQuote && next_base(i) == Wb::HebrewLetter) {
      brk = false;  // WB7b
    } else if (prev2 == Wb::HebrewLetter && prev == Wb::DoubleQuote && cur == Wb::HebrewLetter) {
      brk = false;  // WB7c
    } else if ((prev == Wb::Numeric || ahletter(prev)) && (cur == Wb::Numeric || ahletter(cur))) {
      brk = false;  // WB8, WB9, WB10
    } else if (prev2 == Wb::Numeric && (prev == Wb::MidNum || mid_num_let_q(prev)) && cur == Wb::Numeric) {
      brk = false;  // WB11
    } else if (prev == Wb::Numeric && (cur == Wb::MidNum || mid_num_let_q(cur)) &&
               next_base(i) == Wb::Numeric) {
      brk = false;  // WB12
    } else if (prev == Wb::Katakana && cur == Wb::Katakana) {
      brk = false;  // WB13
    } else if ((ahletter(prev) || prev == Wb::Numeric || prev == Wb::Katakana || prev == Wb::ExtendNumLet) &&
               cur == Wb::ExtendNumLet) {
      brk = false;  // WB13a
    } else if (prev == Wb::ExtendNumLet && (ahletter(cur) || cur == Wb::Numeric || cur == Wb::Katakana)) {
      brk = false;  // WB13b
    } else if (prev == Wb::RegionalIndicator && cur == Wb::RegionalIndicator && ri_run % 2 == 1) {
      brk = false;  // WB15, WB16
    }
    if (brk) out.push_back(i);
    if (base) {
      prev2 = prev;
      prev = cur;
      ri_run = cur == Wb::RegionalIndicator ? ri_run + 1 : 0;
    }
  }
  out.push_back(n);
  return out;
}

}  // namespace quarn_engine::word_count::detail
