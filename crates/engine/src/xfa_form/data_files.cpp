// Data files given for import into an XFA form: what kind of file they are
// and which characters they hold, and the MIME type of a picture written
// into an image field's data.

#include <fmt/format.h>

#include <span>

#include "quarn_engine/xfa_form.hpp"
#include "quarn_fonts/encodings.hpp"
#include "quarn_platform/quote.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_xfa/image.hpp"
#include "quarn_xfa/packets.hpp"
#include "text_util.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_engine::xfa_form {

namespace {

// These are the four characters XML counts as white space. Both the declaration search and the
// root element search skip them.
bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether byte `at` of a UTF-8 text starts a character (or is its end).
bool starts_char(std::string_view text, std::size_t at) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80 for them
  // alone.
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The encoding named by the text's XML declaration, trimmed and lower-cased.
std::optional<std::string> declared_encoding(std::string_view text) {
  // Just the first 256 bytes are searched, so a declaration whose "?>" comes later counts as none.
  if (text.size() > 256) {
    if (!starts_char(text, 256)) return std::nullopt;
    text = text.substr(0, 256);
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty() && is_white(text.front())) text.remove_prefix(1);
  if (!text.starts_with("<?xml")) return std::nullopt;
  const auto close = text.find("?>", 5);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view declaration = text.substr(0, close);
  const auto key = declaration.find("encoding=");
  if (key == std::string_view::npos) return std::nullopt;
  // 9 is the length of "encoding=". From encoding="ISO-8859-1" the rest begins at the opening
  // quote, the cut leaves ISO-8859-1, and the result is iso-8859-1.
  std::string_view rest = declaration.substr(key + 9);
  if (rest.empty()) return std::nullopt;
  // Whatever character follows the equals sign is taken as the quote, so single and double quotes
  // both work. Without a closing one, find gives npos and the rest of the declaration is kept.
  const char quote = rest.front();
  rest.remove_prefix(1);
  rest = rest.substr(0, rest.find(quote));
  return quarn_platform::ascii::lower(detail::trim(rest));
}

// Expects a name from declared_encoding, which is already lower-cased. A new spelling must be
// added in lower case.
bool names_latin1(std::string_view name) {
  return name == "latin1" || name == "latin-1" || name == "iso-8859-1";
}
bool names_windows(std::string_view name) {
  return name == "cp1252" || name == "windows-1252";
}

// The bytes read one character each: ISO-8859-1, or Windows-1252, whose
// 0x80-0x9F hold typographic characters such as the euro sign.
std::string single_byte_text(std::span<const std::uint8_t> bytes, bool windows) {
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t b : bytes) {
    char32_t ch = b;
    // A table entry of 0 leaves the byte standing for the code point of the same number, so no
    // byte is dropped.
    if (windows && b >= 0x80 && b <= 0x9F && quarn_fonts::encodings::WIN_ANSI[b] != 0)
      ch = quarn_fonts::encodings::WIN_ANSI[b];
    quarn_platform::utf8::append(out, ch);
  }
  return out;
}

}  // namespace

// The FDF signature is tested first because such a file is not handled as text at all. After that
// the bytes are decoded, and an encoding declared in the text can still overrule that decoding.
DataFile decode_data_file(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > 3 && bytes[0] == '%' && bytes[1] == 'F' && bytes[2] == 'D' && bytes[3] == 'F')
    return {DataFile::Fdf{}};
  auto decoded = quarn_xfa::packets::decode(bytes);
  if (!decoded) {
    // Reading one character per byte can't fail, so the ASCII declaration can be found in bytes
    // that did not decode. Without a single-byte name in it the file is refused rather than
    // guessed at.
    const std::string latin = single_byte_text(bytes, false);
    auto name = declared_encoding(latin);
    if (name && (names_latin1(*name) || names_windows(*name)))
      return {DataFile::Text{single_byte_text(bytes, names_windows(*name))}};
    return {DataFile::Refused{"the data file is not UTF-8, UTF-16 or ISO-8859-1 text"}};
  }
  // Bytes that decode well may still mean something else: C3 A9 is é in UTF-8 but Ã© in a file
  // declaring ISO-8859-1. Such a file is read again from its raw bytes below.
  auto name = declared_encoding(decoded->text);
  if (!name || *name == "utf8" || *name == "utf-8" || *name == "ascii" || *name == "us-ascii" ||
      *name == "utf-16" || *name == "utf-16le" || *name == "utf-16be")
    return {DataFile::Text{std::move(decoded->text)}};
  // A UTF-8 byte order mark contradicts a single-byte name, so that pair goes on to the refusal.
  const bool bom = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
  if ((names_latin1(*name) || names_windows(*name)) && !bom)
    return {DataFile::Text{single_byte_text(bytes, names_windows(*name))}};
  return {DataFile::Refused{
      fmt::format("the data file's encoding {} is not supported (UTF-8, UTF-16 and ISO-8859-1 are)",
                  quarn_platform::quote::quoted(*name))}};
}

// Judges by the local name of the root element, after stepping over what may stand before it. The
// text need not be well-formed, as nothing past the root's name is looked at.
bool is_xfa_data_file(std::string_view text) {
  if (text.size() > 65536 && starts_char(text, 65536)) text = text.substr(0, 65536);
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const auto skip_white = [&] {
    while (!text.empty() && is_white(text.front())) text.remove_prefix(1);
  };
  skip_white();
  // When the end mark is missing the text becomes empty, which makes the answer false further
  // down.
  const auto skip_past = [&](std::string_view end) {
    const auto at = text.find(end);
    text = at == std::string_view::npos ? std::string_view() : text.substr(at + end.size());
  };
  for (int i = 0; i < 100; ++i) {
    if (text.starts_with("<?")) {
      skip_past("?>");
    } else if (text.starts_with("<!--")) {
      // Comments are tested before the general "<!" case because they may hold a ">": "<!-- a > b
      // -->" would otherwise end after "a".
      skip_past("-->");
    } else if (text.starts_with("<!")) {
      skip_past(">");
    } else {
      break;
    }
    skip_white();
  }
  if (text.empty() || text.front() != '<') return false;
  text.remove_prefix(1);
  const auto end = text.find_first_of(" \t\r\n/>");
  std::string_view name = text.substr(0, end);
  // The namespace prefix is dropped, so <xfa:datasets> is judged as "datasets" and <x:xfdf> as
  // "xfdf".
  if (auto colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  // An empty name comes from input such as "</a>" or "< a>". The comparison is case-sensitive.
  return !(name.empty() || name == "xfdf" || name == "html" || name == "body" || name == "fields");
}

// Goes by the picture's bytes, not by a file name. None means that the kind was not recognised.
std::optional<std::string> image_content_type(std::span<const std::uint8_t> bytes) {
  auto kind = quarn_xfa::image::kind(bytes);
  if (!kind) return std::nullopt;
  switch (*kind) {
    case quarn_xfa::image::Kind::Jpeg:
      return "image/jpeg";
    case quarn_xfa::image::Kind::Png:
      return "image/png";
    case quarn_xfa::image::Kind::Gif:
      return "image/gif";
    case quarn_xfa::image::Kind::Bmp:
      return "image/bmp";
    case quarn_xfa::image::Kind::Tiff:
      return "image/tiff";
  }
  return std::nullopt;
}

}  // namespace quarn_engine::xfa_form
