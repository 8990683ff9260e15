#pragma once
// The words of a page's text as a public reader prints them, for comparing
// what recognition read with what the page says.

#include <cstddef>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quarn_testkit {

// Words of a text split at white space, curly quotes and dashes read as
// their ASCII forms.
inline std::vector<std::string> words_of(std::string text) {
  const std::pair<const char*, const char*> plain[] = {{"\u2018", "'"}, {"\u2019", "'"}, {"\u201c", "\""},
                                                       {"\u201d", "\""}, {"\u2013", "-"}, {"\u2014", "-"}};
  for (auto [from, to] : plain)
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, std::strlen(from), to);
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

}  // namespace quarn_testkit
