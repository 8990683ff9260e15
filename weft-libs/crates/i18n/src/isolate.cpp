/*
 * Wraps text in one directional isolate, tells whether a text already is exactly one, and strips
 * isolate controls. wrap and strip_isolates share a character walk that also hands over
 * undecodable bytes, so both pass broken input through unchanged. wrap tracks open controls on a
 * stack, so that nothing the text opens or closes reaches past the isolate around it.
 */
#include "weft_i18n/isolate.hpp"

#include <vector>

#include "utf8.hpp"

namespace weft_i18n {

namespace {

constexpr char32_t LRE = U'\u202A';
constexpr char32_t RLE = U'\u202B';
constexpr char32_t PDF = U'\u202C';
constexpr char32_t LRO = U'\u202D';
constexpr char32_t RLO = U'\u202E';

bool is_isolate_opener(char32_t c) {
  return c == LRI || c == RLI || c == FSI;
}

// Walks the text by character; a byte that does not start a valid sequence is
// passed on as itself so that nothing is lost.
template <typename F>
void for_each_char(std::string_view text, F&& f) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const auto cp = utf8::next(text, pos);
    if (!cp) {
      ++pos;
      f(std::optional<char32_t>{}, text.substr(start, 1));
      continue;
    }
    f(cp, text.substr(start, pos - start));
  }
}

}  // namespace

std::string wrap(char32_t opener, std::string_view text) {
  enum class Open : bool { Embedding, Isolate };
  std::vector<Open> stack;
  std::string out;
  out.reserve(text.size() + 12);
  utf8::append(out, opener);
  for_each_char(text, [&](std::optional<char32_t> cp, std::string_view bytes) {
    if (!cp) {
      out.append(bytes);
      return;
    }
    const char32_t c = *cp;
    if (c == LRE || c == RLE || c == LRO || c == RLO) {
      out.append(bytes);
      stack.push_back(Open::Embedding);
    } else if (c == PDF) {
      // A PDF counts only when the innermost open control is an embedding; with an isolate on top,
      // or nothing open, it is dropped. RLI a PDF PDI thus loses its PDF.
      if (!stack.empty() && stack.back() == Open::Embedding) {
        stack.pop_back();
        out.append(bytes);
      }
    } else if (is_isolate_opener(c)) {
      out.append(bytes);
      stack.push_back(Open::Isolate);
    } else if (c == PDI) {
      bool has_isolate = false;
      for (const Open o : stack) has_isolate = has_isolate || o == Open::Isolate;
      if (!has_isolate) return;
      // The scan above found an isolate, so this loop stops at one before the stack runs empty.
      // For RLI RLE x PDI it writes a PDF ahead of the PDI.
      while (stack.back() == Open::Embedding) {
        stack.pop_back();
        utf8::append(out, PDF);
      }
      stack.pop_back();
      out.append(bytes);
    } else {
      out.append(bytes);
    }
  });
  while (!stack.empty()) {
    utf8::append(out, stack.back() == Open::Embedding ? PDF : PDI);
    stack.pop_back();
  }
  utf8::append(out, PDI);
  return out;
}

bool is_one_isolate(std::string_view text) {
  if (text.empty()) return false;
  int depth = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto cp = utf8::next(text, pos);
    if (cp && is_isolate_opener(*cp)) {
      ++depth;
      continue;
    }
    if (depth == 0) return false;
    if (cp && *cp == PDI) {
      --depth;
      // The outermost isolate has closed here, so the answer rests on whether any text follows it.
      if (depth == 0) return pos == text.size();
    } else if (!cp) {
      ++pos;
    }
  }
  return false;
}

std::string strip_isolates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_char(text, [&](std::optional<char32_t> cp, std::string_view bytes) {
    if (cp && *cp >= LRI && *cp <= PDI) return;
    out.append(bytes);
  });
  return out;
}

}  // namespace weft_i18n
