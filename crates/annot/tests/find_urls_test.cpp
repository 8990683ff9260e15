/*
 * Checks find_urls, which picks web and mail addresses out of plain text, by comparing its whole
 * result with tables of expected finds. A find is a half-open range of UTF-32 positions plus the
 * target to open, so each case pins what is found, where it stops and what is skipped. PrintTo
 * sits in FoundUrl's own namespace because gtest finds it by argument-dependent lookup.
 */
#include <gtest/gtest.h>

#include "quarn_annot/links.hpp"

namespace quarn_annot::links {
// Readable failures: the range and the target.
inline void PrintTo(const FoundUrl& found, std::ostream* os) {
  *os << "[" << found.start << ", " << found.end << ") " << found.target;
}
}  // namespace quarn_annot::links

namespace {

using quarn_annot::links::find_urls;
using quarn_annot::links::FoundUrl;

TEST(FindUrls, WebAddresses) {
  struct Case {
    std::u32string text;
    std::vector<FoundUrl> found;
  };
  const std::vector<Case> cases = {
      {U"", {}},
      {U"see (https://a.example/x) now", {{5, 24, "https://a.example/x"}}},
      {U"\"www.abc.de.\" ok", {{1, 11, "http://www.abc.de"}}},
      {U"what www.abc.org?.", {{5, 16, "http://www.abc.org"}}},
      {U"www.abc", {{0, 7, "http://www.abc"}}},
      {U"www.ab", {}},
      {U"https://localhost", {}},
      {U"HTTP://EXAMPLE.COM/A", {{0, 20, "HTTP://EXAMPLE.COM/A"}}},
      {U"Www.Example.com", {{0, 15, "http://Www.Example.com"}}},
      {U"xhttp://a.b.c 9www.a.com", {}},
      {U"_http://a.b.c -www.abc.de", {{1, 13, "http://a.b.c"}, {15, 25, "http://www.abc.de"}}},
      {U"\u00e9www.abc.de", {}},
      {U"a https://x.y/p?q=1 and mail me@x.org", {{2, 19, "https://x.y/p?q=1"}, {29, 37, "mailto:me@x.org"}}},
      {U"https://a.b/me@x.org", {{0, 20, "https://a.b/me@x.org"}}},
      {U"[www.a.bc]{http://z.q}", {{1, 9, "http://www.a.bc"}, {11, 21, "http://z.q"}}},
      {U"http://a.b\u3000tail", {{0, 10, "http://a.b"}}},
      {U"http://http://x;wwwx http://a.b", {{21, 31, "http://a.b"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_urls(c.text), c.found) << std::string(c.text.begin(), c.text.end());
  }
}

// What follows the domain matters: an underscore or a second @ discards the address, whereas é or
// a final dot just ends it. The label case ends at 4 + 63 + 4 = 71.
TEST(FindUrls, MailAddresses) {
  const std::u32string label63(63, U'a');
  const std::u32string label64(64, U'a');
  const std::u32string local64(64, U'b');
  const std::u32string local65(65, U'b');
  struct Case {
    std::u32string text;
    std::vector<FoundUrl> found;
  };
  const std::vector<Case> cases = {
      {U"write to ann.lee+x@mail.example.com.", {{9, 35, "mailto:ann.lee+x@mail.example.com"}}},
      {U".ann@x.org", {}},
      {U"(ann@x.org)", {{1, 10, "mailto:ann@x.org"}}},
      {U"ann.@x.org", {}},
      {U"a..b@x.org", {}},
      {U"ann@org", {}},
      {U"ann@x.o", {}},
      {U"ann@-x.org", {}},
      {U"ann@x-.org", {}},
      {U"ann@x.org_", {}},
      {U"ann@x.org@y", {}},
      {U"ann@x.org. Next", {{0, 9, "mailto:ann@x.org"}}},
      {U"ann@x.org\u00e9", {{0, 9, "mailto:ann@x.org"}}},
      {U"ann@x.o\u00e9rg", {}},
      {U"ann\u00e9@x.org", {}},
      {U"@ann@x.org", {}},
      {U"ann@" + label63 + U".org", {{0, 71, "mailto:ann@" + std::string(63, 'a') + ".org"}}},
      {U"ann@" + label64 + U".org", {}},
      {local64 + U"@x.org", {{0, 70, "mailto:" + std::string(64, 'b') + "@x.org"}}},
      {local65 + U"@x.org", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_urls(c.text), c.found) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(FindUrls, LongDomainsAreBounded) {
  // 253 domain characters are read; a 254th ends the search at this start.
  std::u32string domain;
  while (domain.size() < 250) domain += U"abcdefghi.";
  domain.resize(250);
  // The loop stops at exactly 250 characters with a dot last, so this adds a separate label. All
  // labels stay far below 63 characters, which leaves the total length as the only reason for the
  // longer domain to fail.
  domain += U"com";
  ASSERT_EQ(domain.size(), 253u);
  EXPECT_EQ(find_urls(U"a@" + domain).size(), 1u);
  EXPECT_TRUE(find_urls(U"a@" + domain + U"x").empty());
}

}  // namespace
