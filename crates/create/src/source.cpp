/*
 * Sorts an input file into PDF, image or text, and turns text bytes of unknown encoding into
 * UTF-8. The kind is judged by content first and by the file name only when the bytes settle
 * nothing, so a PDF named notes.txt is still a PDF. Decoding goes from the surest evidence to the
 * weakest: a byte order mark, then well-formed UTF-8, then a single-byte code page.
 */
#include "quarn_create/source.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "quarn_create/embed.hpp"
#include "quarn_filters/codec/sniff.hpp"
#include "quarn_platform/utf16.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_create {

namespace {

void put_utf8(std::string& out, char32_t c) { quarn_platform::utf8::append(out, c); }

// Decodes UTF-8, each malformed sequence becoming U+FFFD; `valid` tells
// whether none was.
std::string utf8(std::span<const std::uint8_t> d, bool& valid) {
  std::size_t replaced = 0;
  std::string out = quarn_platform::utf8::lossy({reinterpret_cast<const char*>(d.data()), d.size()}, &replaced);
  valid = replaced == 0;
  return out;
}

// Codes 80–9F of windows-1252; the bytes it leaves undefined keep the C1
// control of the same value.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Every byte yields one character, so this decoding can't fail. The Turkish page is the Western
// one with eight codes changed: 0xFD gives U+0131 instead of U+00FD.
std::string code_page(std::span<const std::uint8_t> d, bool turkish) {
  std::string out;
  out.reserve(d.size() * 2);
  for (std::uint8_t b : d) {
    char32_t c = b;
    if (b >= 0x80 && b <= 0x9F) c = kCp1252High[b - 0x80];
    if (turkish) {
      switch (b) {
        case 0x8E: c = 0x008E; break;
        case 0x9E: c = 0x009E; break;
        case 0xD0: c = 0x011E; break;
        case 0xDD: c = 0x0130; break;
        case 0xDE: c = 0x015E; break;
        case 0xF0: c = 0x011F; break;
        case 0xFD: c = 0x0131; break;
        case 0xFE: c = 0x015F; break;
        default: break;
      }
    }
    put_utf8(out, c);
  }
  return out;
}

// Only the name is folded to lower case, and only its ASCII letters, so `suffix` must be given in
// lower case.
bool ends_with_ci(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  std::string_view tail = name.substr(name.size() - suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<SourceKind> source_kind(std::string_view name, std::span<const std::uint8_t> bytes) {
  if (bytes.size() > 4) {
    // The header may follow other bytes but must lie wholly inside the window, so in a long file
    // it can start at offset 1019 at the latest.
    std::size_t window = std::min<std::size_t>(bytes.size(), 1024);
    static constexpr std::uint8_t kPdf[] = {'%', 'P', 'D', 'F', '-'};
    auto head = bytes.first(window);
    if (std::search(head.begin(), head.end(), std::begin(kPdf), std::end(kPdf)) != head.end())
      return SourceKind::Pdf;
  }
  if (bytes.size() >= 2) {
    // A BMP counts only with an info header the decoder reads: a text that
    // happens to start "BM" is no picture.
    if (const auto format = image_format(bytes);
        format && (*format != ImageFormat::Bmp ||
                   quarn_filters::codec::sniff(bytes) == quarn_filters::codec::Format::Bmp))
      return SourceKind::Image;
  }
  // An empty file gets past both content checks, so its name alone can make it text.
  if (ends_with_ci(name, ".txt") || ends_with_ci(name, ".text")) return SourceKind::Text;
  return std::nullopt;
}

std::string decode_text(std::span<const std::uint8_t> bytes) {
  bool valid = true;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    return utf8(bytes.subspan(3), valid);
  if (auto order = quarn_platform::utf16::bom(bytes))
    return quarn_platform::utf16::bytes_to_utf8(bytes.subspan(2), *order);
  std::string text = utf8(bytes, valid);
  if (valid) return text;
  auto has = [&](std::initializer_list<std::uint8_t> set) {
    return std::any_of(bytes.begin(), bytes.end(), [&](std::uint8_t b) {
      return std::find(set.begin(), set.end(), b) != set.end();
    });
  };
  // The first set holds the letters on which the two pages differ. The second holds acute vowels,
  // which Turkish doesn't use but Icelandic does beside its own eth and thorn, so one of them
  // keeps the text Western.
  bool turkish = has({0xD0, 0xDD, 0xDE, 0xF0, 0xFD, 0xFE}) &&
                 !has({0xC1, 0xCD, 0xD3, 0xDA, 0xE1, 0xED, 0xF3, 0xFA});
  return code_page(bytes, turkish);
}

}  // namespace quarn_create
