#pragma once
// The full Unicode lower-case mapping of text, for comparing what people
// wrote whatever its script ("TÉLÉPHONE" meets "téléphone"). It maps the
// whole text with the root locale's rules, so one letter may become several
// ("İ" becomes "i" and a combining dot above) and a capital sigma at the end
// of a word becomes "ς". Names compared by their ASCII letters only (option
// names, file extensions) use ascii::lower instead.

#include <string>
#include <string_view>

namespace quarn_platform::utf8 {

// The lower-case form of UTF-8 text, each ill-formed subpart read as U+FFFD.
std::string lower(std::string_view text);

}  // namespace quarn_platform::utf8
