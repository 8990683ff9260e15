/*
 * Extracts scheme and host from a URL by the parsing rules of the URL Standard, and returns
 * nothing when it refuses the text. parse cleans the input, reads the scheme and treats file, the
 * other special schemes and the rest differently. authority cuts out the host and checks the port,
 * and parse_host turns the host into an IPv6, IPv4, domain or opaque form. Credentials, port and
 * path are not stored.
 */
#include "url.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "quarn_platform/split.hpp"
#include "quarn_platform/utf8.hpp"
#include "text_util.hpp"

namespace quarn_engine::url {
namespace {

namespace utf8 = quarn_platform::utf8;

bool ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
// Gives -1 for anything but a hex digit; callers test the sign before using the value.
int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// '%' is absent here because hosts of non-special schemes keep their percent escapes.
bool forbidden_host(char32_t c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}
// Domains are percent-decoded before this test, so a '%' still present is refused, as are the
// control characters.
bool forbidden_domain(char32_t c) { return forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// ---- IPv4 ----

// A number part of an IPv4 address, saturated far above any valid value.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  // The prefix selects the base: "0x7f" is 127, "010" is 8, and "09" is refused because 9 is no
  // octal digit. "0x" alone gives 0.
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : s) {
    int d = hex_value(static_cast<unsigned char>(c));
    if (d < 0 || d >= radix) return std::nullopt;
    // Capping at 2^40 leaves room for the next multiplication by 16 in 64 bits, and the capped
    // value still fails the range checks in ipv4.
    value = std::min<std::uint64_t>(value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d),
                                    std::uint64_t{1} << 40);
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view s) { return quarn_platform::split::pieces(s, '.'); }

// Decides whether a domain has to be an IPv4 address. One trailing dot is ignored. A last label of
// digits counts even if it is no valid number, so "a.09" is sent to ipv4 and refused there.
bool ends_in_number(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return true;
  }
  return ipv4_number(last).has_value();
}

std::optional<std::string> ipv4(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last part may use the bytes the others leave: below 2^24 for two parts, below 2^8 for
  // four.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                     address & 0xFF);
}

// ---- IPv6 ----

std::optional<std::string> ipv6(std::u32string_view in) {
  // Takes the text between the brackets. piece is the index of the next 16-bit group, and compress
  // the index just after the "::" once one is seen.
  std::array<std::uint32_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = in.size();
  // Reading past the end yields 0, so the lookahead needs no bounds check.
  auto at = [&](std::size_t i) -> char32_t { return i < n ? in[i] : 0; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    ++piece;
    compress = piece;
  }
  while (p < n) {
    if (piece == 8) return std::nullopt;
    // A colon where a group should start is the second half of "::", which may occur only once. It
    // takes up one zero group itself.
    if (in[p] == ':') {
      if (compress) return std::nullopt;
      ++p;
      ++piece;
      compress = piece;
      continue;
    }
    std::uint32_t value = 0;
    std::size_t length = 0;
    while (length < 4 && p < n && hex_value(in[p]) >= 0) {
      value = value * 16 + static_cast<std::uint32_t>(hex_value(in[p]));
      ++p;
      ++length;
    }
    if (p < n && in[p] == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read were the first decimal part of an embedded IPv4 address, so go back
      // and read them as decimal.
      p -= length;
      // The IPv4 tail fills two groups, so at least two must be free.
      if (piece > 6) return std::nullopt;
      int seen = 0;
      while (p < n) {
        int part = -1;
        if (seen > 0) {
          if (in[p] == '.' && seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (p >= n || !ascii_digit(in[p])) return std::nullopt;
        while (p < n && ascii_digit(in[p])) {
          int digit = static_cast<int>(in[p] - '0');
          if (part == -1) {
            part = digit;
          } else if (part == 0) {
            return std::nullopt;
          } else {
            part = part * 10 + digit;
          }
          if (part > 255) return std::nullopt;
          ++p;
        }
        // Two decimal parts share one group: 192.168 becomes c0a8. That is why piece advances only
        // after the second and fourth part.
        address[piece] = address[piece] * 0x100 + static_cast<std::uint32_t>(part);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return std::nullopt;
      break;
    }
    if (p < n && in[p] == ':') {
      ++p;
      // A single colon at the end is refused; in "1::" the second colon is still ahead at this
      // point.
      if (p >= n) return std::nullopt;
    } else if (p < n) {
      return std::nullopt;
    }
    address[piece] = value;
    ++piece;
  }
  // Moves the groups after "::" to the end and leaves zeros in between. "1::2" has 1 at index 0
  // and 2 at index 2, with compress 2 and piece 3; one swap takes the 2 to index 7.
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }

  // The first longest run of two or more zero pieces is written "::".
  std::optional<std::size_t> zeros;
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      zeros = i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  bool skipping = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (skipping && address[i] == 0) continue;
    skipping = false;
    if (zeros == i) {
      // After an earlier group its colon is already written, so one more completes the "::"; at
      // the very start both are needed.
      out += i == 0 ? "::" : ":";
      skipping = true;
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i != 7) out += ':';
  }
  return out + "]";
}

// ---- Hosts ----

const UIDNA* uts46() {
  // Opened once on first use and kept for the life of the program. A failure is remembered as
  // null, and process then refuses every domain.
  static const UIDNA* idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* made = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                  &status);
    return U_FAILURE(status) ? nullptr : made;
  }();
  return idna;
}

// Errors the URL Standard does not check (CheckHyphens and VerifyDnsLength
// are off).
constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                   UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                   UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

using Convert = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*, UErrorCode*);

// Runs one of the two ICU conversions, with the output buffer sized by a guess first.
std::optional<std::string> process(std::string_view domain, Convert convert) {
  const UIDNA* idna = uts46();
  if (idna == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
  std::string out(domain.size() * 4 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length = convert(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                             static_cast<int32_t>(out.size()), &info, &status);
    // On overflow ICU returns the length it needs, so the second attempt gets a buffer of that
    // size.
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    // ICU reports invalid names in info.errors while status still says success, so both have to be
    // checked.
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

// Expects the host without credentials or port. A bracketed host is IPv6 for every scheme;
// otherwise special says whether it is a domain or an opaque string.
std::optional<std::string> parse_host(std::u32string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    return ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) {
    std::string out;
    for (char32_t c : input) {
      if (forbidden_host(c)) return std::nullopt;
      // Characters outside printable ASCII are written as percent-encoded UTF-8, so "é" becomes
      // "%C3%A9". An empty opaque host is valid.
      if (c < 0x20 || c > 0x7E) {
        std::string bytes;
        utf8::append(bytes, c);
        for (unsigned char b : bytes) out += fmt::format("%{:02X}", b);
      } else {
        out += static_cast<char>(c);
      }
    }
    return out;
  }
  // Decoding comes before the domain conversion, so "%65xample.com" is read as "example.com".
  // Bytes that are not UTF-8 become U+FFFD.
  const std::string domain = utf8::lossy(percent_decode(detail::encode_utf8(input)));
  auto ascii = domain_to_ascii(domain);
  if (!ascii || ascii->empty()) return std::nullopt;
  // Tested on the result, because decoding and mapping can bring in forbidden characters: "a%2Fb"
  // contains a slash only after decoding.
  for (unsigned char c : *ascii) {
    if (c >= 0x80 || forbidden_domain(c)) return std::nullopt;
  }
  if (ends_in_number(*ascii)) return ipv4(*ascii);
  return ascii;
}

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// The authority from `p` on: credentials, host and port. False when the
// parser refuses it.
bool authority(std::u32string_view in, std::size_t p, bool special, ParsedUrl& url) {
  std::size_t end = p;
  while (end < in.size() && in[end] != '/' && in[end] != '?' && in[end] != '#' && !(special && in[end] == '\\')) {
    ++end;
  }
  std::u32string_view rest = in.substr(p, end - p);
  // The last '@' ends the credentials, so in "a@b@host" the host is "host".
  const std::size_t at = rest.rfind(U'@');
  if (at != std::u32string_view::npos) {
    rest.remove_prefix(at + 1);
    if (rest.empty()) return false;
  }
  bool brackets = false;
  std::size_t colon = std::u32string_view::npos;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '[') brackets = true;
    if (rest[i] == ']') brackets = false;
    // Colons inside brackets belong to an IPv6 address: in "[::1]:80" the port starts after the
    // one at index 5.
    if (rest[i] == ':' && !brackets) {
      colon = i;
      break;
    }
  }
  std::u32string_view host = rest.substr(0, colon);
  if (colon != std::u32string_view::npos) {
    if (host.empty()) return false;
    std::uint32_t port = 0;
    for (char32_t c : rest.substr(colon + 1)) {
      if (!ascii_digit(c)) return false;
      // The cap keeps a long digit string from wrapping around to a valid port. An empty port, as
      // in "host:", is accepted.
      port = std::min<std::uint32_t>(port * 10 + static_cast<std::uint32_t>(c - '0'), 100000);
    }
    if (port > 65535) return false;
  } else if (special && host.empty()) {
    return false;
  }
  auto parsed = parse_host(host, special);
  if (!parsed) return false;
  url.host = std::move(*parsed);
  return true;
}

}  // namespace

// Replaces each '%' followed by two hex digits with that byte: "%41" gives "A". Incomplete or
// invalid escapes such as "%4" and "%zz" are copied unchanged. The result need not be valid UTF-8.
std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_value(static_cast<unsigned char>(s[i + 1])) >= 0 &&
        hex_value(static_cast<unsigned char>(s[i + 2])) >= 0) {
      out += static_cast<char>(hex_value(static_cast<unsigned char>(s[i + 1])) * 16 +
                               hex_value(static_cast<unsigned char>(s[i + 2])));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  return process(domain, &uidna_nameToASCII_UTF8);
}

std::optional<std::string> domain_to_unicode(std::string_view domain) {
  return process(domain, &uidna_nameToUnicodeUTF8);
}

std::optional<ParsedUrl> parse(std::string_view text) {
  std::u32string in;
  for (char32_t c : utf8::decode_lossy(text)) {
    if (c != 0x09 && c != 0x0A && c != 0x0D) in += c;
  }
  std::size_t first = 0, last = in.size();
  while (first < last && in[first] <= 0x20) ++first;
  while (last > first && in[last - 1] <= 0x20) --last;
  std::u32string_view s = std::u32string_view(in).substr(first, last - first);

  if (s.empty() || !ascii_alpha(s[0])) return std::nullopt;
  ParsedUrl url;
  std::size_t p = 0;
  while (p < s.size() && (ascii_alpha(s[p]) || ascii_digit(s[p]) || s[p] == '+' || s[p] == '-' || s[p] == '.')) {
    // Lowered here because the scheme comparisons below expect lower case.
    url.scheme += static_cast<char>(s[p] >= 'A' && s[p] <= 'Z' ? s[p] + 32 : s[p]);
    ++p;
  }
  // Without a base URL, text that has no scheme is refused.
  if (p >= s.size() || s[p] != ':') return std::nullopt;
  ++p;
  // Accepts a backslash as a slash, so it is used only for file and the other special schemes.
  auto slash = [&](std::size_t i) { return i < s.size() && (s[i] == '/' || s[i] == '\\'); };

  if (url.scheme == "file") {
    // A file URL has an empty host unless a name follows two slashes, so "file:/a" ends here.
    url.host = std::string();
    if (!slash(p) || !slash(p + 1)) return url;
    std::size_t end = p + 2;
    while (end < s.size() && !slash(end) && s[end] != '?' && s[end] != '#') ++end;
    std::u32string_view host = s.substr(p + 2, end - p - 2);
    const bool drive = host.size() == 2 && ascii_alpha(host[0]) && (host[1] == ':' || host[1] == '|');
    if (drive || host.empty()) return url;
    auto parsed = parse_host(host, true);
    if (!parsed) return std::nullopt;
    // "localhost" means this machine and is stored as the empty host.
    if (*parsed != "localhost") url.host = std::move(*parsed);
    return url;
  }
  if (is_special(url.scheme)) {
    while (slash(p)) ++p;
    if (!authority(s, p, true, url)) return std::nullopt;
    return url;
  }
  // Without "//" there is no authority, as in "mailto:a@b", and the host stays as constructed.
  if (p + 1 < s.size() && s[p] == '/' && s[p + 1] == '/') {
    if (!authority(s, p + 2, false, url)) return std::nullopt;
  }
  // A path or an opaque path follows; neither can fail.
  return url;
}

}  // namespace quarn_engine::url
