#pragma once
// util.printx: the characters of a value poured through a mask of
// placeholders (telephone numbers, postal codes, identifiers).

#include <string>
#include <string_view>

namespace quarn_js::format {

// `value` shaped by `mask`: ? any character, 9 the next digit, A the next
// letter, X the next letter or digit, * the rest; > < = switch upper case,
// lower case and unchanged for the value characters that follow; a
// backslash writes the next mask character; everything else is written as
// it stands. Value characters left when the mask ends are dropped.
std::string printx(std::string_view mask, std::string_view value);

}  // namespace quarn_js::format
