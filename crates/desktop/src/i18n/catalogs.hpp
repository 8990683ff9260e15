#pragma once
// The process-wide catalog set behind every UI text lookup.

#include <string_view>

#include "weft_i18n/i18n.hpp"

namespace quarn_desktop::i18n {

namespace embedded {
// The compiled-in catalog text of a language; empty for one without.
std::string_view catalog_text(std::string_view code);
}  // namespace embedded

// Built on first use by any thread (concurrent first callers wait for that
// one build) and never changed afterwards.
const weft_i18n::I18n& catalog_set();

}  // namespace quarn_desktop::i18n
