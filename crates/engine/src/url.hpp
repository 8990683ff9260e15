#pragma once
// What link vetting needs to know of an absolute address: whether a browser
// would parse it, its scheme, and its host written the way the browser would
// resolve it, so the host a link shows is the host a click reaches.
// Addresses are parsed without a base URL; paths, queries and fragments never
// make a parse fail, so they are only skipped over.

#include <optional>
#include <string>
#include <string_view>

namespace quarn_engine::url {

struct ParsedUrl {
  std::string scheme;               // ASCII lower case
  std::optional<std::string> host;  // serialised; none for a URL without a host
};

// None when the parser refuses the text.
std::optional<ParsedUrl> parse(std::string_view text);

// "%" and two hexadecimal digits become that byte; any other "%" and all
// other bytes stay as they are.
std::string percent_decode(std::string_view text);

// UTS #46 processing with the options the URL Standard uses (no hyphen
// checks, bidi and joiner checks, non-transitional, no DNS length checks);
// none when the processing reports an error.
std::optional<std::string> domain_to_ascii(std::string_view domain);
std::optional<std::string> domain_to_unicode(std::string_view domain);

}  // namespace quarn_engine::url
