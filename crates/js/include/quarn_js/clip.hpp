#pragma once
// The two length limits on text that a script hands over: texts shown to a
// person (messages, console lines, addresses, names) stop at 4096 characters
// and say so with "…"; values and results stop at 65,536 characters without a
// mark. Characters are Unicode scalar values, so a cut never falls inside a
// character; an ill-formed byte run counts as one character, as the lossy
// UTF-8 reader reads it. Pure functions: the form-script host and the XFA
// script host share them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quarn_js {

// The byte length of the first `chars` characters of `text`, or none when
// the text has no more than `chars` characters (nothing to cut).
std::optional<std::size_t> cut_point(std::string_view text, std::size_t chars);

}  // namespace quarn_js

namespace quarn_js::xfa::model {

inline constexpr std::size_t kClipChars = 4096;
inline constexpr std::size_t kValueChars = 65536;

// At most 4096 characters; a longer text becomes its first 4096 characters
// followed by "…" (U+2026).
std::string clip(std::string_view text);

// At most 65,536 characters, no mark added; `second` tells whether it cut.
std::pair<std::string, bool> clip_value(std::string text);

}  // namespace quarn_js::xfa::model
