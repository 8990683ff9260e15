#pragma once
// What covers an applied mark: its fill colour over each of its areas and
// its overlay text, as content for one page. And the legal exemption code
// sets whose codes become overlay text.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_redact/error.hpp"
#include "quarn_redact/redact.hpp"

namespace quarn_redact::overlay {

// All overlays of one run share one allowance.
inline constexpr std::uint64_t kAllowance = 8ULL << 20;

class Output {
 public:
  explicit Output(std::uint64_t& allowance) : allowance_(allowance) {}
  // AppearanceBudget when the allowance can't hold the text; nothing is
  // appended then.
  std::expected<void, RedactError> push(std::string_view text);
  const std::string& bytes() const { return bytes_; }
  // What the shared allowance still holds.
  std::uint64_t left() const { return allowance_; }
  std::string take() { return std::move(bytes_); }

 private:
  std::uint64_t& allowance_;
  std::string bytes_;
};

// The overlay content of one page's marks (empty when none of them draws
// anything), using the resource names TQHelv, TQTimes and TQCour for the
// standard fonts.
std::expected<std::pair<std::size_t, std::string>, RedactError> content(
    const quarn_cos::document::Document& document, std::size_t page, std::span<const Mark> marks,
    std::uint64_t& allowance);

}  // namespace quarn_redact::overlay

namespace quarn_redact::codes {

class CodeSet {
 public:
  enum class Id : std::uint8_t { Foia, PrivacyAct };
  static std::optional<CodeSet> from_id(std::string_view id);
  static std::span<const CodeSet> all();
  Id id() const { return id_; }
  std::string_view key() const;    // "foia", "privacy-act"
  std::string_view title() const;  // for lists shown to a user
  std::span<const std::string_view> codes() const;
  // The chosen codes in the set's order, each once, joined with ", "; or
  // the first chosen code the set does not hold.
  std::expected<std::string, std::string> overlay(std::span<const std::string> chosen) const;

 private:
  explicit CodeSet(Id id) : id_(id) {}
  Id id_;
};

}  // namespace quarn_redact::codes
