/*
 * Turns the option name of a quick tool into a tool value and sorts comment tools into groups.
 * parse_quick_tool tries exact names and prefixed families in turn, looks up what follows a
 * measure, stamp, field or fill prefix in the fixed tables, and hands whatever is left to the
 * comment commands. A name with a family's prefix is settled inside that family, so a bad one is
 * refused there and never reaches the comment lookup. Nothing is kept between calls.
 */
#include "quick_tool.hpp"

#include <array>

#include <fmt/format.h>

#include "../prefs/text.hpp"
#include "quarn_desktop/options/number_text.hpp"

namespace quarn_desktop::options {
namespace {

namespace tool = state::tool;

// An entry is both the spelling accepted after the prefix and the string stored in the tool value,
// so renaming one changes input and result together.
constexpr std::array<std::string_view, 4> kMeasureTools = {"distance", "perimeter", "area", "calibrate"};

// Stamp kinds in the order a typed name is matched against them.
constexpr std::array<std::string_view, 22> kStampKinds = {
    "TQDynApproved", "TQDynConfidential", "TQDynReceived", "TQDynReviewed", "TQDynRevised",
    "TQAccepted",    "TQInitialHere",     "TQRejected",    "TQSignHere",    "TQWitness",
    "Approved",      "TQCompleted",       "Confidential",  "Draft",         "Final",
    "ForComment",    "ForPublicRelease",  "TQInformationOnly", "NotApproved", "NotForPublicRelease",
    "TQPreliminaryResults", "TQVoid"};

constexpr std::array<std::string_view, 10> kFieldTools = {"text",  "text_table", "checkbox", "radio", "combo",
                                                          "list",  "button",     "image",    "date",  "signature"};
constexpr std::array<std::string_view, 8> kFillTools = {"text", "check", "cross",     "dot",
                                                        "line", "date",  "signature", "initials"};

// Compares exactly, case included, unlike the stamp names, which are matched without regard to
// ASCII case.
template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view s) {
  for (std::string_view x : list)
    if (x == s) return true;
  return false;
}

std::unexpected<std::string> unknown_tool(std::string_view value) {
  return std::unexpected(fmt::format("unknown tool {}", value));
}

}  // namespace

// Group numbers other than 0 and 1 fall to Drawing, so a newly added group would land there
// without a compile error.
CommentGroup comment_group(state::comments::CommentTool tool) {
  switch (state::comments::group(tool)) {
    case 0: return CommentGroup::Notes;
    case 1: return CommentGroup::Markup;
    default: return CommentGroup::Drawing;
  }
}

std::expected<state::QuickTool, std::string> parse_quick_tool(std::string_view value, std::size_t custom_stamps) {
  if (value == "select") return tool::Select{};
  if (value == "redact") return tool::Redact{};

  constexpr std::string_view kMeasure = "measure-";
  if (value.size() >= kMeasure.size() && value.starts_with(kMeasure)) {
    // Drops the prefix as often as it repeats, so "measure-measure-area" selects "area"; a refusal
    // still quotes the untouched value.
    std::string_view rest = value;
    while (rest.starts_with(kMeasure)) rest.remove_prefix(kMeasure.size());
    if (among(kMeasureTools, rest)) return tool::Measure{std::string(rest)};
    return unknown_tool(value);
  }

  if (value == "hand") return tool::Hand{};
  if (value == "crop") return tool::Crop{};
  if (value == "link") return tool::Link{};
  if (value == "sign") return tool::SignArea{false};
  if (value == "certify") return tool::SignArea{true};
  if (value == "add-text") return tool::AddText{};
  if (value == "snapshot") return tool::Snapshot{};
  if (value == "edit-text") return tool::EditText{};
  if (value == "marquee-zoom") return tool::MarqueeZoom{};
  if (value == "column-select") return tool::ColumnSelect{};
  if (value == "enhance-camera") return tool::EnhanceCamera{};

  constexpr std::string_view kCustom = "custom-stamp-";
  if (value.size() >= kCustom.size() && value.starts_with(kCustom)) {
    auto n = parse_unsigned(value.substr(kCustom.size()));
    if (!n) return std::unexpected(fmt::format("bad stamp {}", value));
    // The number is a zero-based index: with 3 custom stamps, 2 is the last one accepted, and with
    // none every index is refused. Checking before the cast below also means that narrowing to
    // size_t cannot change the number.
    if (*n >= custom_stamps) return std::unexpected(fmt::format("there are {} custom stamps", custom_stamps));
    return tool::CustomStamp{static_cast<std::size_t>(*n)};
  }

  if (value.starts_with("stamp-")) {
    const std::string_view name = value.substr(6);
    for (std::string_view kind : kStampKinds) {
      // The "TQ" is left out of the comparison but kept in the result: "stamp-accepted" gives
      // "TQAccepted", while "stamp-tqaccepted" matches nothing.
      const std::string_view shown = kind.starts_with("TQ") ? kind.substr(2) : kind;
      if (quarn_platform::ascii::equal_fold(shown, name)) return tool::Stamp{std::string(kind)};
    }
    return std::unexpected(fmt::format("unknown stamp {}", value));
  }

  if (value.starts_with("field-")) {
    const std::string_view kind = value.substr(6);
    if (among(kFieldTools, kind)) return tool::Field{std::string(kind)};
    return unknown_tool(value);
  }

  if (value.starts_with("fill-")) {
    const std::string_view kind = value.substr(5);
    if (among(kFillTools, kind)) return tool::Fill{std::string(kind)};
    return unknown_tool(value);
  }

  // The bare name becomes the end of a command name, so "x" is looked up as "comment.x".
  if (const auto comment = state::comments::from_command(fmt::format("comment.{}", value)))
    return tool::Comment{*comment};
  return unknown_tool(value);
}

}  // namespace quarn_desktop::options
