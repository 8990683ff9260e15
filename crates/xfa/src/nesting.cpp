#include "quarn_xfa/nesting.hpp"

#include <algorithm>

namespace quarn_xfa {

namespace {

bool starts(std::string_view s, std::size_t at, std::string_view what) { return s.substr(at, what.size()) == what; }

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::size_t xml_nesting_depth(std::string_view xml) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  std::size_t at = 0;
  // Skips past `close` searched from `from`; false when it never comes.
  const auto skip_to = [&](std::string_view close, std::size_t from) {
    if (from >= xml.size()) return false;
    const std::size_t end = xml.find(close, from);
    if (end == std::string_view::npos) return false;
    at = end + close.size();
    return true;
  };
  while (at < xml.size()) {
    const std::size_t lt = xml.find('<', at);
    if (lt == std::string_view::npos) break;
    if (starts(xml, lt, "<!--")) {
      // The closer may share the opener's last dash: "<!--->" is a whole comment.
      if (!skip_to("-->", lt + 3)) break;
    } else if (starts(xml, lt, "<![CDATA[")) {
      if (!skip_to("]]>", lt + 9)) break;
    } else if (starts(xml, lt, "<?")) {
      if (!skip_to("?>", lt + 2)) break;
    } else if (starts(xml, lt, "<!")) {
      if (!skip_to(">", lt + 2)) break;
    } else if (starts(xml, lt, "</")) {
      if (!skip_to(">", lt + 2)) break;
      if (depth > 0) --depth;
    } else {
      deepest = std::max(deepest, depth + 1);
      // The tag runs to the first '>' outside quotes; it closes itself when
      // the last byte outside quotes that is neither blank nor a quote is '/'.
      char last = 0;
      char quote = 0;
      std::size_t i = lt + 1;
      for (; i < xml.size(); ++i) {
        const char c = xml[i];
        if (quote) {
          if (c == quote) quote = 0;
          continue;
        }
        if (c == '"' || c == '\'') {
          quote = c;
          continue;
        }
        if (c == '>') break;
        if (!blank(c)) last = c;
      }
      if (last != '/') ++depth;
      at = i + 1;
    }
  }
  return deepest;
}

}  // namespace quarn_xfa
