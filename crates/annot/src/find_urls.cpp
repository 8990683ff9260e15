#include <unicode/uchar.h>

#include "quarn_annot/links.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_annot::links {

namespace {

constexpr std::size_t kMaxLocal = 64;
constexpr std::size_t kMaxDomain = 253;

// Covers letters and digits of all scripts, unlike is_alnum, which is ASCII only. It decides where
// an address may start, not what it may contain.
bool is_word(char32_t c) {
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool is_alnum(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool is_stop(char32_t c) {
  switch (c) {
    case '<': case '>': case '"': case '\'': case '(': case ')': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

bool is_trailing(char32_t c) {
  switch (c) {
    case '.': case ',': case ';': case ':': case '!': case '?':
      return true;
    default:
      return false;
  }
}

bool is_local(char32_t c) { return is_alnum(c) || c == '.' || c == '_' || c == '+' || c == '%' || c == '-'; }
bool is_domain(char32_t c) { return is_alnum(c) || c == '-' || c == '.'; }

char32_t lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// The prefix must be in lower case, since only the text is lowered. The position must not lie past
// the end of the text, or the subtraction would wrap.
bool starts_with(std::u32string_view text, std::size_t p, std::string_view prefix) {
  if (text.size() - p < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k) {
    if (lower(text[p + k]) != static_cast<char32_t>(prefix[k])) return false;
  }
  return true;
}

std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) quarn_platform::utf8::append(out, c);
  return out;
}

// `run_end` receives the end of the run of characters the candidate was cut
// from, found or not.
std::optional<FoundUrl> web_at(std::u32string_view text, std::size_t p, std::size_t& run_end) {
  bool www = starts_with(text, p, "www.");
  if (!www && !starts_with(text, p, "http://") && !starts_with(text, p, "https://")) return std::nullopt;
  std::size_t e = p;
  while (e < text.size() && !is_space(text[e]) && !is_stop(text[e])) ++e;
  // Taken before the punctuation is trimmed, so that find_urls can skip the whole run after a
  // failure.
  run_end = e;
  while (e > p && is_trailing(text[e - 1])) --e;
  std::string candidate = utf8(text.substr(p, e - p));
  if (candidate.size() <= 6 || candidate.find('.') == std::string::npos) return std::nullopt;
  return FoundUrl{p, e, www ? "http://" + candidate : candidate};
}

// Labels of 1 to 63 characters that begin and end with a letter or digit,
// at least two of them, the last at least two characters long.
bool good_domain(std::u32string_view domain) {
  std::size_t labels = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = domain.find(U'.', start);
    std::size_t end = dot == std::u32string_view::npos ? domain.size() : dot;
    std::size_t len = end - start;
    // The length is tested first, so an empty label, as in "a..b", is refused before its
    // characters are read.
    if (len < 1 || len > 63 || !is_alnum(domain[start]) || !is_alnum(domain[end - 1])) return false;
    ++labels;
    if (dot == std::u32string_view::npos) return labels >= 2 && len >= 2;
    start = dot + 1;
  }
}

std::optional<FoundUrl> mail_at(std::u32string_view text, std::size_t p) {
  if (p > 0) {
    char32_t before = text[p - 1];
    if (is_alnum(before) || is_local(before) || before == '@') return std::nullopt;
  }
  std::size_t e = p;
  while (e < text.size() && is_local(text[e])) {
    // Exactly 64 characters pass and a 65th refuses the address, which also bounds the scan. The
    // domain below is limited the same way.
    if (e - p == kMaxLocal) return std::nullopt;
    ++e;
  }
  std::u32string_view local = text.substr(p, e - p);
  if (local.empty() || local.front() == '.' || local.back() == '.' || local.find(U"..") != std::u32string_view::npos) {
    return std::nullopt;
  }
  if (e >= text.size() || text[e] != '@') return std::nullopt;
  std::size_t d = e + 1;
  std::size_t end = d;
  while (end < text.size() && is_domain(text[end])) {
    if (end - d == kMaxDomain) return std::nullopt;
    ++end;
  }
  while (end > d && text[end - 1] == '.') --end;
  if (end < text.size()) {
    char32_t next = text[end];
    if (is_alnum(next) || next == '@' || next == '_') return std::nullopt;
  }
  if (!good_domain(text.substr(d, end - d))) return std::nullopt;
  return FoundUrl{p, end, "mailto:" + utf8(text.substr(p, end - p))};
}

}  // namespace

std::vector<FoundUrl> find_urls(std::u32string_view text) {
  std::vector<FoundUrl> out;
  std::size_t p = 0;
  // A web candidate that is no address (too short, or without a full stop)
  // makes every later start in the same run of characters fail the same
  // way, since their candidates are parts of it: skipping them keeps text
  // like "http://http://http://..." linear instead of quadratic.
  std::size_t no_web_before = 0;
  while (p < text.size()) {
    // An address may not start inside a word, so "xwww.a.org" gives nothing.
    if (p != 0 && is_word(text[p - 1])) {
      ++p;
      continue;
    }
    std::optional<FoundUrl> found;
    if (p >= no_web_before) {
      std::size_t run_end = p;
      found = web_at(text, p, run_end);
      // Without a web prefix run_end is still p, so nothing is skipped. Mail addresses are still
      // tried inside a skipped run.
      if (!found) no_web_before = run_end;
    }
    if (!found) found = mail_at(text, p);
    if (found) {
      p = found->end;
      out.push_back(std::move(*found));
      continue;
    }
    ++p;
  }
  return out;
}

}  // namespace quarn_annot::links
