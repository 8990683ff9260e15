#pragma once
// The structured values inside the preferences record, each with its JSON
// reader (tolerant as its member allows: nothing when the value does not
// read) and writer.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The values are read and written by nested.cpp; here json is only named.
#include <nlohmann/json_fwd.hpp>

#include "quarn_cos/bytes.hpp"
#include "quarn_desktop/prefs/values.hpp"
#include "quarn_engine/actions.hpp"

namespace quarn_desktop::prefs {

using Color = std::array<float, 3>;

// A number as written: single precision in its shortest form, null when not
// finite.
nlohmann::json float_json(float value);
nlohmann::json color_json(const Color& c);
// A colour as a document is given it: each part the double its shortest
// text names (0.89 for 0.89f), as the preferences file writes it.
std::array<double, 3> decimal_color(const Color& c);
// A JSON number in single precision; a value beyond its range becomes
// infinity of its sign rather than an undefined conversion.
float as_float(const nlohmann::json& v);
// An array of three numbers, each clamped to 0..1; nothing otherwise.
std::optional<Color> read_color_clamped(const nlohmann::json& v);
// A non-negative JSON integer.
std::optional<std::uint64_t> read_integer(const nlohmann::json& v);

struct RecentFile {
  std::string name;
  std::string path;
  std::uint64_t pages = 0;
  std::uint64_t size = 0;
  bool operator==(const RecentFile&) const = default;
  static std::optional<RecentFile> from_json(const nlohmann::json& v);  // all four members required
  nlohmann::json to_json() const;
};

struct Hotbar {
  std::vector<std::string> tools;
  std::array<float, 2> position{0, 0};
  bool vertical = true;
  float button_size = 32;
  std::optional<std::string> dock;
  bool full_side = false;
  bool placed = false;
  bool operator==(const Hotbar&) const = default;
  // Both the object and the seven-element array form, with the rule for
  // hotbars written before "placed" existed; nothing when it does not read.
  static std::optional<Hotbar> from_json(const nlohmann::json& v);
  nlohmann::json to_json() const;
};

struct ReadingColors {
  std::array<std::uint8_t, 3> text{0, 0, 0};
  std::array<std::uint8_t, 3> background{255, 255, 255};
  bool only_black = false;
  bool line_art = false;
  bool operator==(const ReadingColors&) const = default;
  static std::optional<ReadingColors> from_json(const nlohmann::json& v);
  nlohmann::json to_json() const;
};

// The comment tools, in the order of the tool variants: a tool's style is at
// its index.
inline constexpr std::array<std::string_view, 20> kCommentTools = {
    "comment.note",      "comment.freetext", "comment.highlight", "comment.underline",
    "comment.strikeout", "comment.squiggly", "comment.ink",       "comment.freehand_highlight",
    "comment.line",      "comment.arrow",    "comment.square",    "comment.circle",
    "comment.polygon",   "comment.polyline", "comment.cloud",     "comment.callout",
    "comment.caret",     "comment.replace",  "comment.attach",    "comment.eraser"};

// The order the styles list is written in. Reading goes by each entry's
// "tool", so a list in any order reads, older tool-order lists included.
inline constexpr std::array<std::string_view, kCommentTools.size()> kCommentStyleOrder = {
    "comment.freehand_highlight", "comment.eraser",    "comment.replace",   "comment.attach",
    "comment.polygon",            "comment.polyline",  "comment.cloud",     "comment.callout",
    "comment.caret",              "comment.note",      "comment.freetext",  "comment.highlight",
    "comment.underline",          "comment.strikeout", "comment.squiggly",  "comment.ink",
    "comment.line",               "comment.arrow",     "comment.square",    "comment.circle"};

struct CommentStyle {
  Color color{1.0f, 0.82f, 0.0f};
  float opacity = 1;
  std::optional<float> fill_opacity;
  std::optional<float> text_opacity;
  float width = 1;
  std::optional<Color> fill;
  std::optional<Color> border_color;
  BorderShape border_shape = BorderShape::Rectangle;
  bool operator==(const CommentStyle&) const = default;
};
// The style of each comment tool, in the order of kCommentTools.
using CommentStyles = std::array<CommentStyle, kCommentTools.size()>;
// Each tool's style before the user changes it: a colour, opacity and
// width of its own (blue ink 2 points wide, red shapes, yellow notes).
CommentStyles default_comment_styles();
// Applies one element of "comment_styles"; false when it names no known tool.
bool apply_comment_style(CommentStyles& styles, const nlohmann::json& entry);
nlohmann::json comment_styles_json(const CommentStyles& styles);

using Strokes = std::vector<std::vector<std::array<float, 2>>>;
struct SavedSig {
  struct Drawn {
    Strokes strokes;
    bool operator==(const Drawn&) const = default;
  };
  struct Typed {
    std::string text;
    bool operator==(const Typed&) const = default;
  };
  struct Image {
    std::vector<std::uint8_t> bytes;
    bool operator==(const Image&) const = default;
  };
  std::variant<Drawn, Typed, Image> value;
  bool operator==(const SavedSig&) const = default;
  // The externally tagged object: exactly one of "Drawn", "Typed", "Image".
  // A picture that the signature code refuses is not read, with its refusal's
  // text as the reason.
  static std::expected<SavedSig, std::string> from_json(const nlohmann::json& v);
  nlohmann::json to_json() const;
};
// A saved drawing stays small: the pad records a point per few thousandths
// of its width, so a real signature is far below these; a stored drawing
// past them is refused rather than read without bound.
inline constexpr std::size_t kMaxSignatureStrokes = 1000;
inline constexpr std::size_t kMaxSignaturePoints = 100000;
// A stored picture's Base64 text from this length on is over 4 MiB.
inline constexpr std::size_t kMaxSignatureImageBase64 = 5592409;
// The one reader of a drawing, for the signature and the initials: an array
// of at most kMaxSignatureStrokes strokes, kMaxSignaturePoints points in
// all, every coordinate a finite number.
std::optional<Strokes> read_strokes(const nlohmann::json& v);
nlohmann::json strokes_json(const Strokes& strokes);

// The largest custom stamp kept: the preferences carry its bytes.
inline constexpr std::uint64_t kMaxCustomStampBytes = 4ull << 20;

// A custom stamp as stored: an object {"category", "name", "file", "page",
// "data"} ("page" may be left out for page 0; other members are ignored) or
// an array of those five values in that order. An entry that does not
// decode, or whose image is larger than kMaxCustomStampBytes, is dropped.
struct CustomStamp {
  std::string category;
  std::string name;
  std::string file;
  std::uint64_t page = 0;
  // The source file's bytes, shared: copying a stamp never copies them.
  // Stored as standard Base64.
  std::shared_ptr<const quarn_cos::Contents> data;
  bool operator==(const CustomStamp& other) const;
  static std::optional<CustomStamp> from_json(const nlohmann::json& v);
  nlohmann::json to_json() const;
};

// A user action as stored: {"name", "description", "steps": [[id, text], …]}.
// An entry with a step this program does not know is dropped whole, so a
// file from a later version never runs an action with a step left out.
std::optional<quarn_engine::actions::Action> action_from_json(const nlohmann::json& v);
nlohmann::json action_to_json(const quarn_engine::actions::Action& action);

inline constexpr std::array<std::string_view, 5> kCombineColumns = {"name", "pages", "size", "modified",
                                                                    "warnings"};
struct CombineColumns {
  std::array<std::string, 5> order{"name", "pages", "size", "modified", "warnings"};
  std::optional<std::array<float, 5>> widths;  // none: automatic widths
  // The narrowest each column can be, by column (name, pages, size,
  // modified, warnings); a width is never more than kMaximumWidth.
  static constexpr std::array<float, 5> kMinimumWidths = {120, 110, 60, 80, 100};
  static constexpr float kMaximumWidth = 4000;
  bool operator==(const CombineColumns&) const = default;
  // Never fails: a bad order gives the default order, bad widths automatic.
  static CombineColumns read(const nlohmann::json& v);
  nlohmann::json to_json() const;
};

struct FontFace {
  std::string path;
  std::string family;
  std::string face;
  bool operator==(const FontFace&) const = default;
  // All three required; the array [path, family, face] reads too. The error
  // names the member that is missing or not a string.
  static std::expected<FontFace, std::string> from_json(const nlohmann::json& v);
  // The members in the order path, family, face (an ordered object: the rest
  // of the record is written with sorted keys).
  nlohmann::ordered_json to_json() const;
};

}  // namespace quarn_desktop::prefs
