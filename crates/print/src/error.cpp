/*
 * Builds print errors whose message is fixed in English at creation, and rebuilds some of them
 * through a caller's translation function. The English templates double as the keys handed to that
 * function, while the numbers or page text are kept beside the message to refill the translated
 * template.
 */
#include "quarn_print/error.hpp"

#include <fmt/format.h>

#include "quarn_platform/quote.hpp"

namespace quarn_print {
namespace {

constexpr std::string_view kNoPages = "there are no pages to print";
// The dash is U+2013.
constexpr std::string_view kOutOfRange = "page {n} is out of range (1\u2013{count})";
constexpr std::string_view kNotAPage = "{page} is not a page number or label";

}  // namespace

PrintError PrintError::no_pages() { return PrintError(Kind::NoPages, std::string(kNoPages)); }

PrintError PrintError::out_of_range(std::uint64_t n, std::uint64_t count) {
  PrintError e(Kind::OutOfRange,
               say(kOutOfRange, {{"{n}", fmt::format("{}", n)}, {"{count}", fmt::format("{}", count)}}));
  // Kept apart from the finished message because said() needs the raw values again.
  e.n_ = n;
  e.count_ = count;
  return e;
}

PrintError PrintError::not_a_page(std::string_view text) {
  PrintError e(Kind::NotAPage, say(kNotAPage, {{"{page}", quarn_platform::quote::quoted(text)}}));
  e.page_text_ = std::string(text);
  return e;
}

PrintError PrintError::build(std::string message) { return PrintError(Kind::Build, std::move(message)); }

PrintError PrintError::spool(std::string message) { return PrintError(Kind::Spool, std::move(message)); }

PrintError PrintError::cos(quarn_cos::CosError error) {
  // Read the message before the error is moved from in the return.
  std::string text = error.message();
  return PrintError(Kind::Cos, std::move(text), std::move(error));
}

std::string PrintError::said(const std::function<std::string(std::string_view)>& tr) const {
  switch (kind()) {
    case Kind::NoPages:
      return tr(kNoPages);
    case Kind::OutOfRange:
      return say(tr(kOutOfRange), {{"{n}", fmt::format("{}", n_)}, {"{count}", fmt::format("{}", count_)}});
    case Kind::NotAPage:
      return say(tr(kNotAPage), {{"{page}", quarn_platform::quote::quoted(page_text_)}});
    // These kinds carry free text with no template, so they come back untranslated.
    case Kind::Build:
    case Kind::Spool:
    case Kind::Cos:
      break;
  }
  return message();
}

// One pass from left to right: inserted values are not scanned again, so page text containing
// "{n}" stays literal. "page {n}" with {n} as 12 gives "page 12".
std::string say(std::string_view tmpl, const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  out.reserve(tmpl.size() + 8);
  std::size_t pos = 0;
  while (pos < tmpl.size()) {
    const auto open = tmpl.find('{', pos);
    // With no opening brace this is npos too, so one test covers both.
    const auto close = open == std::string_view::npos ? open : tmpl.find('}', open + 1);
    if (close == std::string_view::npos) break;
    out.append(tmpl.substr(pos, open - pos));
    const std::string_view token = tmpl.substr(open, close - open + 1);
    const std::string* value = nullptr;
    for (const auto& [placeholder, v] : pairs) {
      if (placeholder == token) {
        value = &v;
        break;
      }
    }
    // An unknown token is copied as it stands, braces included.
    out.append(value ? std::string_view(*value) : token);
    pos = close + 1;
  }
  out.append(tmpl.substr(pos));
  return out;
}

}  // namespace quarn_print
