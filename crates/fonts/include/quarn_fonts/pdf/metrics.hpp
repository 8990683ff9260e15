#pragma once
// Everything needed to measure, read and write text shown with one PDF
// font resource. Built once per font dictionary and then only read.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_fonts/pdf.hpp"
#include "quarn_fonts/std14.hpp"

namespace quarn_fonts::pdf {

struct OneByte {};
struct TwoByte {};
struct CodeRange {
  std::size_t length = 0;
  std::vector<std::uint8_t> low;
  std::vector<std::uint8_t> high;
};
struct Ranges {
  std::vector<CodeRange> ranges;  // sorted by length, stable
};
using Codes = std::variant<OneByte, TwoByte, Ranges>;

// Value ranges over codes with an index in which the earliest range wins.
template <typename T>
struct Spans {
  std::vector<std::tuple<std::uint32_t, std::uint32_t, T>> ranges;
  std::vector<Stretch> stretch;

  void build() {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    pairs.reserve(ranges.size());
    for (const auto& r : ranges) pairs.emplace_back(std::get<0>(r), std::get<1>(r));
    stretch = stretches(pairs, false);
  }
  // The range that covers the code, if any.
  const std::tuple<std::uint32_t, std::uint32_t, T>* find(std::uint32_t code) const {
    auto index = stretch_lookup(stretch, code);
    if (!index || *index >= ranges.size()) return nullptr;
    return &ranges[*index];
  }
};

struct Metrics {
  std::string font_name;
  bool composite = false;
  Codes code_space = OneByte{};
  std::size_t code_bytes = 1;
  std::vector<double> widths;
  std::uint32_t first_char = 0;
  std::unordered_map<std::uint32_t, double> cid_widths;
  Spans<double> range_widths;
  Spans<std::uint32_t> cid_ranges;
  double missing_width = 500;
  double scale = 0.001;
  double ascent = 0.9;
  double descent = -0.25;
  Unicode unicode;
  std::unordered_map<char32_t, std::uint32_t> char_codes;
  std::vector<std::uint64_t> outline_cids;
  std::optional<std14::Std14> std14;
  bool subset = false;
  bool dw_given = false;
  bool bold = false;
  bool italic = false;
  bool unembedded = false;
  bool legacy_indic = false;

  static Metrics fallback();
  // Never fails: anything unusable leaves the fallback's value in place.
  static Metrics from_dict(const quarn_cos::document::Document& doc, const quarn_cos::object::Dict& font);

  // Advance per unit of font size.
  double width(std::uint32_t code) const;
  // The codes of a shown string with their byte lengths; covers every byte.
  std::vector<std::pair<std::uint32_t, std::size_t>> codes(std::span<const std::uint8_t> bytes) const;
  bool shows(std::uint32_t code, char32_t ch) const;
  std::string decode(std::span<const std::uint8_t> bytes) const;
  std::optional<std::vector<std::uint8_t>> encode(std::string_view text) const;

 private:
  std::optional<std::uint32_t> cid_of(std::uint32_t code, bool strict) const;
};

std::vector<std::uint64_t> bit_set_below_64k(std::span<const std::uint32_t> values);

// The mappings and code space of an embedded encoding CMap.
struct ParsedCMap {
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> mappings;  // low, high, CID
  std::vector<CodeRange> code_space;
};
ParsedCMap parse_cmap(std::span<const std::uint8_t> bytes);

}  // namespace quarn_fonts::pdf
