// The legal exemption code sets a redaction box can be labelled with.
#include <array>

#include "quarn_redact/overlay.hpp"

namespace quarn_redact::codes {

namespace {

struct SetData {
  std::string_view key;
  std::string_view title;
  std::span<const std::string_view> codes;
};

constexpr std::string_view kFoia[] = {
    "(b)(1)(A)", "(b)(1)(B)", "(b)(2)",    "(b)(3)(A)", "(b)(3)(B)", "(b)(4)",    "(b)(5)", "(b)(6)",
    "(b)(7)(A)", "(b)(7)(B)", "(b)(7)(C)", "(b)(7)(D)", "(b)(7)(E)", "(b)(7)(F)", "(b)(8)", "(b)(9)",
};
constexpr std::string_view kPrivacyAct[] = {
    "(d)(5)", "(j)(1)", "(j)(2)", "(k)(1)", "(k)(2)", "(k)(3)", "(k)(4)", "(k)(5)", "(k)(6)", "(k)(7)",
};

// Every id other than Foia gets the Privacy Act set, so a further id needs its own branch here as
// well as an entry in all(). The records are built once and view constant arrays, so the views
// handed out stay valid.
const SetData& data(CodeSet::Id id) {
  static const SetData foia{"foia", "U.S. FOIA", kFoia};
  static const SetData privacy{"privacy-act", "U.S. Privacy Act", kPrivacyAct};
  return id == CodeSet::Id::Foia ? foia : privacy;
}

}  // namespace

std::span<const CodeSet> CodeSet::all() {
  static const std::array<CodeSet, 2> sets{CodeSet(Id::Foia), CodeSet(Id::PrivacyAct)};
  return sets;
}

std::optional<CodeSet> CodeSet::from_id(std::string_view id) {
  for (const CodeSet& set : all())
    if (set.key() == id) return set;
  return std::nullopt;
}

std::string_view CodeSet::key() const {
  return data(id_).key;
}
std::string_view CodeSet::title() const {
  return data(id_).title;
}
std::span<const std::string_view> CodeSet::codes() const {
  return data(id_).codes;
}

// Ticks the chosen codes off against the set's list and then joins the ticked ones, so the result
// follows the list's order and duplicates merge: (b)(6), (b)(4), (b)(6) from the FOIA set gives
// "(b)(4), (b)(6)". Choosing nothing succeeds with an empty string. The error value is the first
// chosen code that the set doesn't have.
std::expected<std::string, std::string> CodeSet::overlay(std::span<const std::string> chosen) const {
  const auto list = codes();
  std::vector<bool> picked(list.size(), false);
  for (const std::string& code : chosen) {
    std::size_t at = 0;
    while (at < list.size() && list[at] != code) ++at;
    if (at == list.size()) return std::unexpected(code);
    picked[at] = true;
  }
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!picked[i]) continue;
    if (!out.empty()) out += ", ";
    out += list[i];
  }
  return out;
}

}  // namespace quarn_redact::codes
