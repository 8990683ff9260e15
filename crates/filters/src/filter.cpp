#include "quarn_filters/filter.hpp"

#include <array>

namespace quarn_filters {
namespace {

struct Known {
  std::string_view name;
  FilterKind kind;
};

constexpr std::array<Known, 18> kNames{{
    {"FlateDecode", FilterKind::Flate},
    {"Fl", FilterKind::Flate},
    {"LZWDecode", FilterKind::LZW},
    {"LZW", FilterKind::LZW},
    {"ASCIIHexDecode", FilterKind::ASCIIHex},
    {"AHx", FilterKind::ASCIIHex},
    {"ASCII85Decode", FilterKind::ASCII85},
    {"A85", FilterKind::ASCII85},
    {"RunLengthDecode", FilterKind::RunLength},
    {"RL", FilterKind::RunLength},
    {"DCTDecode", FilterKind::DCT},
    {"DCT", FilterKind::DCT},
    {"JPXDecode", FilterKind::JPX},
    {"JBIG2Decode", FilterKind::JBIG2},
    {"CCITTFaxDecode", FilterKind::CCITTFax},
    {"CCF", FilterKind::CCITTFax},
    {"Crypt", FilterKind::Crypt},
    {"Crypt", FilterKind::Crypt},
}};

// Names come from files, so bytes that are not UTF-8 are replaced rather
// than carried into messages.
std::string lossy_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    auto c = static_cast<unsigned char>(in[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len != 0 && i + len <= in.size();
    std::uint32_t cp = 0;
    if (ok && len > 1) {
      cp = c & (0x7F >> len);
      for (std::size_t j = 1; j < len; ++j) {
        auto d = static_cast<unsigned char>(in[i + j]);
        if ((d & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        cp = (cp << 6) | (d & 0x3F);
      }
      if (ok) {
        static constexpr std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        ok = cp >= kMin[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
      }
    }
    if (ok) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace

Filter Filter::other(std::string name) {
  Filter f(FilterKind::Other);
  f.name_ = std::move(name);
  return f;
}

Filter Filter::from_name(std::string_view name) {
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  for (const auto& k : kNames) {
    if (k.name == name) return Filter(k.kind);
  }
  return other(lossy_utf8(name));
}

std::string Filter::full_name() const {
  switch (kind_) {
    case FilterKind::Flate:
      return "FlateDecode";
    case FilterKind::LZW:
      return "LZWDecode";
    case FilterKind::ASCIIHex:
      return "ASCIIHexDecode";
    case FilterKind::ASCII85:
      return "ASCII85Decode";
    case FilterKind::RunLength:
      return "RunLengthDecode";
    case FilterKind::DCT:
      return "DCTDecode";
    case FilterKind::JPX:
      return "JPXDecode";
    case FilterKind::JBIG2:
      return "JBIG2Decode";
    case FilterKind::CCITTFax:
      return "CCITTFaxDecode";
    case FilterKind::Crypt:
      return "Crypt";
    case FilterKind::Other:
      break;
  }
  return name_;
}

}  // namespace quarn_filters
