#include "i18n/case_map.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "quarn_platform/case_map.hpp"

namespace quarn_desktop::i18n {

namespace {

// The root locale's mappings: the offered languages have no special casing
// rules (unlike Turkish or Lithuanian), so one mapping serves all of them.
std::string upper(std::string_view text) {
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

std::string to_lower(std::string_view text) {
  return quarn_platform::utf8::lower(text);
}
std::string to_upper(std::string_view text) {
  return upper(text);
}

}  // namespace quarn_desktop::i18n
