/*
 * Maps filter names from PDF files to kinds and back to their full names. Long and abbreviated
 * spellings share a kind, so a name read as "Fl" is reported as "FlateDecode". Unknown names are
 * kept as text under a catch-all kind, which lets later errors quote them.
 */
#include "quarn_filters/filter.hpp"

#include <array>

#include "quarn_platform/utf8.hpp"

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

}  // namespace

// The one place here that stores a name; for the other kinds the text is derived from the kind.
Filter Filter::other(std::string name) {
  Filter f(FilterKind::Other);
  f.name_ = std::move(name);
  return f;
}

// Drops one leading slash, then needs an exact, case-sensitive match. "/Fl" gives Flate, while
// "/fl" becomes an unknown filter named "fl". This does not fail on unknown names.
Filter Filter::from_name(std::string_view name) {
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  for (const auto& k : kNames) {
    if (k.name == name) return Filter(k.kind);
  }
  // Names come from files, so bytes that are not UTF-8 are replaced rather
  // than carried into messages.
  return other(quarn_platform::utf8::lossy(name));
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
