#include "i18n/case_map.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace quarn_desktop::i18n {

namespace {

// The root locale's mappings: the offered languages have no special casing
// rules (unlike Turkish or Lithuanian), so one mapping serves all of them.
std::string mapped(std::string_view text, bool upper) {
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (upper) {
    u.toUpper(icu::Locale::getRoot());
  } else {
    u.toLower(icu::Locale::getRoot());
  }
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

std::string to_lower(std::string_view text) {
  return mapped(text, false);
}
std::string to_upper(std::string_view text) {
  return mapped(text, true);
}

}  // namespace quarn_desktop::i18n
