/*
 * Gives the state's enums and tool variants their text forms and reads some of them back. There
 * are separate vocabularies: variant names and debug_text for reports, option_name for lower-case
 * option words, and stored for saved values. Enum names come from arrays indexed by enumerator
 * value through at(), and read_variant searches such an array to turn JSON into an enumerator or
 * an error message. The tool variants are handled by visitors with one overload for each
 * alternative, so a new alternative without an overload does not compile.
 */
#include "quarn_desktop/state/types.hpp"

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "quarn_platform/ascii.hpp"
#include "quarn_platform/quote.hpp"

namespace quarn_desktop::state {
namespace {

// A value past the end of the table gives "?" instead of reading outside it; with the five mode
// names, value 5 is the first to do so. A negative enumerator would become a huge index and end
// the same way.
template <typename E, std::size_t N>
std::string_view at(const std::array<std::string_view, N>& names, E value) {
  const auto i = static_cast<std::size_t>(value);
  return i < N ? names[i] : std::string_view("?");
}

// Both mode tables are indexed by the same Mode value, so they must keep the same order: value 0
// is "AllTools" in reports and "all" when stored. Changing kModeStored changes which saved values
// read_mode accepts.
constexpr std::array<std::string_view, 5> kModeNames = {"AllTools", "Read", "Edit", "Convert", "Sign"};
constexpr std::array<std::string_view, 5> kModeStored = {"all", "read", "edit", "convert", "sign"};
constexpr std::array<std::string_view, 7> kPropsTabs = {"Description", "InitialView", "Security",  "Fonts",
                                                        "Custom",      "Advanced",    "SpaceAudit"};
constexpr std::array<std::string_view, 3> kMarkKinds = {"HeaderFooter", "Watermark", "Background"};
constexpr std::array<std::string_view, 3> kExportKinds = {"Image", "Text", "AllImages"};
constexpr std::array<std::string_view, 3> kOcrNames = {"Never", "IfNoTextLayer", "Overwrite"};
// A kind's name is its enumerator's.
constexpr std::array<std::string_view, kDialogKinds> kDialogs = {
#define QUARN_DIALOG(kind, owner) #kind,
#include "quarn_desktop/state/dialog_kinds.inc"
#undef QUARN_DIALOG
};

// The tools a QuickTool payload names by identifier, with the variant name
// their own enumerations report.
using Name = std::pair<std::string_view, std::string_view>;
using Names = std::span<const Name>;
// These tables are searched by identifier, not by index, so the order of their pairs is free.
constexpr Name kMeasureTools[] = {
    {"distance", "Distance"}, {"perimeter", "Perimeter"}, {"area", "Area"}, {"calibrate", "Calibrate"}};
constexpr Name kFillTools[] = {
    {"text", "Text"}, {"check", "Check"}, {"cross", "Cross"},         {"dot", "Dot"},
    {"line", "Line"}, {"date", "Date"},   {"signature", "Signature"}, {"initials", "Initials"}};
constexpr Name kFieldTools[] = {{"text", "Text"},         {"text_table", "TextTable"},
                                {"checkbox", "CheckBox"}, {"radio", "Radio"},
                                {"combo", "Combo"},       {"list", "List"},
                                {"button", "Button"},     {"image", "Image"},
                                {"date", "Date"},         {"signature", "Signature"}};

// A name the table does not hold is reported as it is rather than dropped.
std::string_view named(Names names, std::string_view id) {
  for (const auto& [from, to] : names)
    if (from == id) return to;
  return id;
}

// A string as the reported form writes it: in double quotes, with quotes,
// backslashes and control characters escaped.
std::string quote_text(std::string_view s) { return quarn_platform::quote::quoted(s, quarn_platform::quote::Escape::Controls); }

std::string tuple(std::string_view name, std::string_view payload) {
  return fmt::format("{}({})", name, payload);
}

// The JSON value's kind as the invalid-type error names it.
std::string_view json_kind(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer";
    case nlohmann::json::value_t::number_float:
      return "floating point";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// The position of the matching name becomes the enumerator, so names must be in the enum's order.
// Matching is exact and case-sensitive.
template <typename E, std::size_t N>
std::expected<E, std::string> read_variant(const nlohmann::json& value,
                                           const std::array<std::string_view, N>& names) {
  // This test has to come first, because get_ref throws when the value is not a string. The number
  // 3 gives "invalid type: integer, expected a plain string".
  if (!value.is_string())
    return std::unexpected(fmt::format("invalid type: {}, expected a plain string", json_kind(value)));
  // A reference into value, so the text is not copied; it is used only while value is alive.
  const auto& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == text) return static_cast<E>(i);
  std::string expected;
  for (std::size_t i = 0; i < N; ++i) {
    // The last name is joined with " or ", the earlier ones with commas: three names a, b and c
    // read "`a`, `b` or `c`". At i = 2 of N = 3, i + 1 equals N and the " or " is chosen.
    if (i > 0) expected += i + 1 == N ? " or " : ", ";
    expected += fmt::format("`{}`", names[i]);
  }
  return std::unexpected(fmt::format("unknown variant `{}`, expected one of {}", text, expected));
}

}  // namespace

std::string_view variant_name(Mode mode) {
  return at(kModeNames, mode);
}
// Right panels share the preferences' table instead of having one here, so the reported, stored
// and accepted names are the same strings.
std::string_view variant_name(RightPanel panel) {
  return at(prefs::kRightPanels, panel);
}
std::string_view variant_name(PropsTab tab) {
  return at(kPropsTabs, tab);
}
std::string_view variant_name(MarkKind kind) {
  return at(kMarkKinds, kind);
}
std::string_view variant_name(ExportKind kind) {
  return at(kExportKinds, kind);
}
std::string_view variant_name(DialogKind kind) {
  return at(kDialogs, kind);
}
std::string_view variant_name(OcrBeforeEdit o) {
  return at(kOcrNames, o);
}

// The first two alternatives return early, which leaves left::Tool as the one std::get must find;
// a further alternative added without its own test would make std::get throw. Only Tool has a
// payload, so pretty matters only there: it puts the quoted id on its own indented line with a
// trailing comma.
std::string debug_text(const LeftPanel& panel, bool pretty) {
  if (std::holds_alternative<left::AllTools>(panel)) return "AllTools";
  if (std::holds_alternative<left::CalculationOrder>(panel)) return "CalculationOrder";
  const std::string id = quote_text(std::get<left::Tool>(panel).id);
  return pretty ? fmt::format("Tool(\n    {},\n)", id) : tuple("Tool", id);
}

// Builds the lower-case word for a tool. Payload names go in as they are, so a measure tool named
// "area" gives "measure-area", while debug_text for the same tool gives "Measure(Area)".
std::string option_name(const QuickTool& quick) {
  struct Visit {
    std::string operator()(tool::Select) const { return "select"; }
    std::string operator()(tool::Hand) const { return "hand"; }
    // Comment tools get no group word in front, unlike measure, fill and field tools: the ink tool
    // is plain "ink".
    std::string operator()(const tool::Comment& t) const { return std::string(state::comments::short_name(t.tool)); }
    std::string operator()(const tool::Measure& t) const { return "measure-" + t.name; }
    std::string operator()(tool::Crop) const { return "crop"; }
    std::string operator()(tool::EnhanceCamera) const { return "enhance-camera"; }
    std::string operator()(const tool::Fill& t) const { return "fill-" + t.name; }
    std::string operator()(const tool::Field& t) const { return "field-" + t.name; }
    std::string operator()(tool::Redact) const { return "redact"; }
    std::string operator()(tool::AddText) const { return "add-text"; }
    std::string operator()(tool::EditText) const { return "edit-text"; }
    std::string operator()(const tool::Stamp& t) const {
      std::string_view kind = t.kind;
      // A kind of "TQDraft" becomes "stamp-draft". The prefix test is case-sensitive and has to
      // run before the lowering, which would turn "TQ" into "tq" and leave it in place.
      if (kind.starts_with("TQ")) kind.remove_prefix(2);
      return "stamp-" + quarn_platform::ascii::lower(kind);
    }
    std::string operator()(const tool::CustomStamp& t) const { return fmt::format("custom-stamp-{}", t.index); }
    std::string operator()(tool::Link) const { return "link"; }
    // The flag picks between two separate words here, whereas debug_text writes it out as a field
    // of SignArea.
    std::string operator()(const tool::SignArea& t) const { return t.certify ? "certify" : "sign"; }
    std::string operator()(tool::MarqueeZoom) const { return "marquee-zoom"; }
    std::string operator()(tool::Snapshot) const { return "snapshot"; }
    std::string operator()(tool::ColumnSelect) const { return "column-select"; }
  };
  return std::visit(Visit{}, quick);
}

// Tools without a payload give their bare name, the others wrap the payload in parentheses or, for
// SignArea, braces. A measure, fill or field name missing from its table appears unchanged, so
// "foo" gives "Measure(foo)".
std::string debug_text(const QuickTool& tool) {
  struct Visit {
    std::string operator()(tool::Select) const { return "Select"; }
    std::string operator()(tool::Hand) const { return "Hand"; }
    std::string operator()(const tool::Comment& t) const {
      return tuple("Comment", state::comments::debug_name(t.tool));
    }
    std::string operator()(const tool::Measure& t) const {
      return tuple("Measure", named(kMeasureTools, t.name));
    }
    std::string operator()(tool::Crop) const { return "Crop"; }
    std::string operator()(tool::EnhanceCamera) const { return "EnhanceCamera"; }
    std::string operator()(const tool::Fill& t) const { return tuple("Fill", named(kFillTools, t.name)); }
    std::string operator()(const tool::Field& t) const { return tuple("Field", named(kFieldTools, t.name)); }
    std::string operator()(tool::Redact) const { return "Redact"; }
    std::string operator()(tool::AddText) const { return "AddText"; }
    std::string operator()(tool::EditText) const { return "EditText"; }
    // The stamp kinds' names are their stamp names without the program's
    // own "TQ" prefix.
    std::string operator()(const tool::Stamp& t) const {
      std::string_view kind = t.kind;
      if (kind.starts_with("TQ")) kind.remove_prefix(2);
      return tuple("Stamp", kind);
    }
    std::string operator()(const tool::CustomStamp& t) const {
      return tuple("CustomStamp", std::to_string(t.index));
    }
    std::string operator()(tool::Link) const { return "Link"; }
    std::string operator()(const tool::SignArea& t) const {
      return fmt::format("SignArea {{ certify: {} }}", t.certify ? "true" : "false");
    }
    std::string operator()(tool::MarqueeZoom) const { return "MarqueeZoom"; }
    std::string operator()(tool::Snapshot) const { return "Snapshot"; }
    std::string operator()(tool::ColumnSelect) const { return "ColumnSelect"; }
  };
  return std::visit(Visit{}, tool);
}

// The payload has a meaning only together with the kind, and each case casts it to the enum that
// belongs to that kind. A Marks dialog with payload 1 gives "Marks(Watermark)"; a payload beyond
// its table shows "?". The other kinds ignore the payload.
std::string debug_text(Dialog dialog) {
  const std::string_view name = variant_name(dialog.kind);
  switch (dialog.kind) {
    case DialogKind::Properties:
      return tuple(name, variant_name(static_cast<PropsTab>(dialog.payload)));
    case DialogKind::Marks:
      return tuple(name, variant_name(static_cast<MarkKind>(dialog.payload)));
    case DialogKind::Export:
      return tuple(name, variant_name(static_cast<ExportKind>(dialog.payload)));
    default:
      return std::string(name);
  }
}

std::string_view stored(Mode mode) {
  return at(kModeStored, mode);
}
// The saved form comes from the preferences, not from kOcrNames, which serves variant_name only.
std::string_view stored(OcrBeforeEdit o) {
  return prefs::name(o);
}
std::string_view stored(RightPanel panel) {
  return variant_name(panel);
}

// The parse functions leave the work to the preferences and carry no message: an unknown mode is
// an empty optional. The OCR setting has no empty result, so its caller cannot tell from the type
// that the text was unknown.
std::optional<Mode> parse_mode(std::string_view text) {
  return prefs::parse_mode(text);
}
OcrBeforeEdit parse_ocr_before_edit(std::string_view text) {
  return prefs::parse_ocr_before_edit(text);
}

// Accepts the stored words, not the reported names: "all" is read as the first mode, while
// "AllTools" is an unknown variant. The error lists the accepted words in table order.
std::expected<Mode, std::string> read_mode(const nlohmann::json& value) {
  return read_variant<Mode>(value, kModeStored);
}
std::expected<RightPanel, std::string> read_right_panel(const nlohmann::json& value) {
  return read_variant<RightPanel>(value, prefs::kRightPanels);
}

}  // namespace quarn_desktop::state
