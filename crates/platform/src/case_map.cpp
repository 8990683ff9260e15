#include "quarn_platform/case_map.hpp"

#include <unicode/ustring.h>

#include "quarn_platform/utf16.hpp"

namespace quarn_platform::utf8 {

std::string lower(std::string_view text) {
  const std::u16string units = utf16::from_utf8(text);
  // One unit maps to at most three; ICU says how many it needs when more.
  std::u16string lowered(units.size() + 16, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToLower(reinterpret_cast<UChar*>(lowered.data()), static_cast<int32_t>(lowered.size()),
                                   reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()),
                                   "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && n > 0) {
      lowered.assign(static_cast<std::size_t>(n), u'\0');
      continue;
    }
    if (U_FAILURE(status)) break;
    return utf16::to_utf8(std::u16string_view(lowered.data(), static_cast<std::size_t>(n)));
  }
  // ICU refuses only when it cannot allocate; the text is then compared as
  // it was written rather than not at all.
  return utf16::to_utf8(units);
}

}  // namespace quarn_platform::utf8
