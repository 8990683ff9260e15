/*
 * Scans a script's text once, before any engine sees it, and returns a message if it is too long
 * or could nest too deeply. Three counters stand in for parsing: open brackets, the current run of
 * unary operators, and all question marks. Strings and comments are skipped so that their contents
 * do not count.
 */
#include <fmt/format.h>

#include "quarn_js/run.hpp"

namespace quarn_js::run {
namespace {

constexpr std::string_view kTooDeep = "the script is nested too deeply to run safely";

}  // namespace

std::optional<std::string> refuse(std::string_view s) {
  if (s.size() > kMaxSourceBytes) {
    return fmt::format("the script is too long ({} KiB; the limit is {} KiB)", s.size() / 1024,
                       kMaxSourceBytes / 1024);
  }
  std::size_t depth = 0;
  std::size_t unary = 0;
  std::size_t questions = 0;
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = s[i];
    switch (c) {
      case '!':
      case '+':
      case '-':
      case '~':
        // In "a - -b" the run reaches 2 at the second minus, and b resets it.
        if (++unary > kMaxUnaryRun) return std::string(kTooDeep);
        ++i;
        break;
      case '\t':
      case '\n':
      case '\f':
      case '\r':
      case ' ':
        // White space between unary operators keeps them one run.
        ++i;
        break;
      case '"':
      case '\'': {
        unary = 0;
        ++i;
        while (i < n) {
          if (s[i] == '\\') {
            // Steps over an escaped quote; i may pass n, which both loops tolerate.
            i += 2;
            continue;
          }
          const char d = s[i++];
          if (d == c || d == '\n') break;
        }
        break;
      }
      case '(':
      case '[':
      case '{':
        unary = 0;
        if (++depth > kMaxNesting) return std::string(kTooDeep);
        ++i;
        break;
      case ')':
      case ']':
      case '}':
        unary = 0;
        // A stray closer must not wrap the unsigned depth.
        if (depth > 0) --depth;
        ++i;
        break;
      case '/':
        // Comments leave the unary run unchanged, as white space does.
        if (i + 1 < n && s[i + 1] == '*') {
          const std::size_t close = s.find("*/", i + 2);
          if (close == std::string_view::npos) return std::nullopt;
          i = close + 2;
        } else if (i + 1 < n && s[i + 1] == '/') {
          const std::size_t eol = s.find('\n', i + 2);
          if (eol == std::string_view::npos) return std::nullopt;
          i = eol;  // the line feed is scanned as white space
        } else {
          unary = 0;
          ++i;
        }
        break;
      case '?':
        unary = 0;
        if (++questions > kMaxQuestionMarks) return std::string(kTooDeep);
        ++i;
        break;
      default:
        unary = 0;
        ++i;
        break;
    }
  }
  return std::nullopt;
}

}  // namespace quarn_js::run
