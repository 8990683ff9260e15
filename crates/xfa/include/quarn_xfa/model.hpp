#pragma once
// The parsed XFA template as plain owned data: a tree of records with no back
// references, no shared nodes and no handles into the XML it came from, so
// that copying any record copies it whole. Every length is in points, colours
// are fractions 0..1, anchors fractions of the node's width and height.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarn_xfa::model {

// An owned pointer that copies what it points to, so that records holding
// recursive or large parts keep value semantics. Never null.
template <typename T>
class Box {
 public:
  Box() : p_(std::make_unique<T>()) {}
  Box(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit by design
  Box(const Box& other) : p_(std::make_unique<T>(*other.p_)) {}
  Box(Box&& other) noexcept : p_(std::move(other.p_)) {}
  Box& operator=(const Box& other) {
    if (this != &other) p_ = std::make_unique<T>(*other.p_);
    return *this;
  }
  Box& operator=(Box&& other) noexcept {
    p_ = std::move(other.p_);
    return *this;
  }
  ~Box() = default;

  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }

 private:
  // Null only after a move.
  std::unique_ptr<T> p_;
};

struct Color {
  double r = 0, g = 0, b = 0;
  // "r,g,b" in 0..255 (later parts ignored); none when a part does not read.
  static std::optional<Color> parse(std::string_view text);
  bool operator==(const Color&) const = default;
};

struct HAlign {
  enum Kind : std::uint8_t { Left, Center, Right, Justify };
  Kind kind = Left;
  constexpr HAlign(Kind k = Left) : kind(k) {}  // NOLINT: implicit by design
  constexpr operator Kind() const { return kind; }  // NOLINT
  // Trimmed and matched exactly; "justifyAll" is Justify. None otherwise.
  static std::optional<HAlign> parse(std::optional<std::string_view> text);
};

struct Anchor {
  double x = 0;  // 0 left, 0.5 centre, 1 right
  double y = 0;  // 0 top, 0.5 middle, 1 bottom
  // The anchorType attribute; unrecognised values lean to the top left.
  static Anchor parse(std::optional<std::string_view> text);
  bool operator==(const Anchor&) const = default;
};

// How a container's children flow.
struct Layout {
  enum Kind : std::uint8_t { Position, Tb, LrTb, RlTb, Table, Row };
  Kind kind = Position;
  constexpr Layout(Kind k = Position) : kind(k) {}  // NOLINT: implicit by design
  constexpr operator Kind() const { return kind; }  // NOLINT
  // Trimmed and matched exactly; anything else is Position.
  static Layout parse(std::optional<std::string_view> text);
};

enum class Presence : std::uint8_t { Visible, Invisible, Hidden, Inactive };
enum class Stroke : std::uint8_t { Solid, Dashed, Dotted, Relief };
enum class VAlign : std::uint8_t { Top, Middle, Bottom };
enum class UiKind : std::uint8_t {
  TextEdit,
  NumericEdit,
  DateTimeEdit,
  CheckButton,
  ChoiceList,
  Button,
  Signature,
  ImageEdit,
  Barcode,
  PasswordEdit,
  Other,
};
enum class Access : std::uint8_t { Open, ReadOnly, Protected, NonInteractive };
enum class CaptionPlacement : std::uint8_t { Left, Right, Top, Bottom, Inline };
enum class PageRole : std::uint8_t { PageNumber, PageCount };

struct Margin {
  double top = 0, right = 0, bottom = 0, left = 0;
  bool operator==(const Margin&) const = default;
};

struct Edge {
  double thickness = 0.5;
  Color color{};  // black unless the template says otherwise
  Presence presence = Presence::Visible;
  Stroke stroke = Stroke::Solid;
  bool operator==(const Edge&) const = default;
};

struct Corner {
  double radius = 0;
  Presence presence = Presence::Visible;
  bool inverted = false;
  bool operator==(const Corner&) const = default;
};

struct Border {
  std::optional<Color> fill;
  std::array<Corner, 4> corners{};
  std::array<Edge, 4> edges{};  // top, right, bottom, left
  Presence presence = Presence::Visible;
  bool operator==(const Border&) const = default;
};

struct Font {
  std::optional<std::string> typeface;
  std::optional<double> size;
  std::optional<bool> bold, italic, underline;
  std::optional<Color> color;
  std::optional<double> horizontal_scale;
  bool operator==(const Font&) const = default;
};

struct Para {
  std::optional<HAlign> h_align;
  std::optional<VAlign> v_align;
  std::optional<double> line_height, margin_left, margin_right, space_above, space_below, text_indent;
  bool operator==(const Para&) const = default;
};

// One styled run of rich text. A run with `embed` stands for an embedded
// field value and has no text of its own.
struct Run {
  std::optional<double> size;
  std::optional<double> horizontal_scale;
  std::string text;
  std::optional<std::string> embed;
  std::shared_ptr<const std::string> link;  // shared by the runs of one link
  std::optional<bool> bold, italic, underline;
};

struct Paragraph {
  std::vector<Run> runs;
  std::optional<HAlign> align;
};

struct RichText {
  std::vector<Paragraph> paragraphs;
  // Runs joined, paragraphs separated by one line feed.
  std::string plain() const;
};

namespace value {
struct Empty {};
struct Text {
  std::string text;
};
struct Rich {
  RichText rich;
};
struct Image {
  std::string content_type;  // as written; empty when absent
  std::vector<std::uint8_t> data;
};
struct Line {
  bool rises = false;  // slope "/": bottom left to top right
  Edge edge;
};
struct Rectangle {
  Box<Border> border;
};
}  // namespace value

// A container's content, or a field's value.
using Value = std::variant<value::Empty, value::Text, value::Rich, value::Image, value::Line, value::Rectangle>;

struct Script {
  std::string activity;  // the event that runs it: "click", "calculate", ...
  std::string source;
  bool formcalc = true;  // JavaScript when false
  bool operator==(const Script&) const = default;
};

// What every container carries.
struct Common {
  std::optional<double> x, y, w, h;
  std::optional<double> min_w, max_w, min_h, max_h;
  Font font;
  Para para;
  std::optional<Border> border;
  std::optional<std::string> name;  // never empty
  std::optional<std::string> id;    // as written, possibly empty
  Anchor anchor;
  Margin margin;
  std::uint32_t col_span = 1;  // 1..64
  Presence presence = Presence::Visible;
  std::uint8_t rotate = 0;  // quarter turns, 0..3
};

struct Caption {
  std::optional<double> reserve;  // > 0
  CaptionPlacement placement = CaptionPlacement::Left;
  Presence presence = Presence::Visible;
  Value value;
  Font font;
  Para para;
};

struct Field {
  Common common;
  UiKind ui = UiKind::TextEdit;
  std::optional<Border> ui_border;
  Margin ui_margin;
  std::optional<double> check_size;
  bool circular = false;
  bool multi_line = false;
  bool no_scroll = false;
  bool list_open = false;
  bool multi_select = false;
  bool text_entry = false;
  std::optional<Caption> caption;
  Value value;
  std::optional<std::uint64_t> max_chars;  // never 0
  bool numeric = false;
  std::vector<std::string> items;       // shown
  std::vector<std::string> save_items;  // stored; empty, or at least as long as items
  std::optional<std::string> tool_tip;
  Access access = Access::Open;
  std::optional<std::string> edit_picture, data_picture, display_picture;
  std::vector<Script> events;
  std::optional<Script> calculate, validate;
  std::optional<std::string> validate_message;

  // The text the field keeps for a stored or typed `text`: a choice list
  // keeps save values (a display text becomes its save value; a single
  // choice its first non-blank line; a multiple choice each line once).
  std::string saved_value(std::string_view text) const;
};

struct Draw {
  Common common;
  Value value;
};

struct ExclGroup {
  Common common;
  std::vector<Field> fields;
  std::vector<Script> events;
  std::optional<std::string> tool_tip;
  Layout layout;
};

struct Subform;
struct Area;

// One child of a container.
using Node = std::variant<Box<Subform>, Box<Area>, Box<Field>, Box<Draw>, Box<ExclGroup>>;

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

struct PageArea {
  std::optional<std::string> name;  // as written, possibly empty
  double width = 612;
  double height = 792;
  std::vector<Rect> content_areas;  // never empty
  std::vector<Node> nodes;          // drawn on every page made from it
  std::uint32_t min = 0;
  std::optional<std::uint32_t> max;  // none: unlimited
};

struct PageSet {
  std::vector<PageArea> page_areas;
};

struct Area {
  Common common;
  std::vector<Node> children;
};

struct Subform {
  Common common;
  std::uint32_t min = 1;
  std::optional<std::uint32_t> max = 1;  // none: unlimited
  std::uint32_t initial = 1;
  std::vector<Node> children;
  std::vector<Script> events;
  std::vector<double> column_widths;  // at most 256
  std::optional<PageSet> page_set;
  std::optional<std::string> overflow_leader;
  bool break_before = false;
  bool break_after = false;
  Layout layout;
};

struct Template {
  Subform root;
  std::vector<std::pair<std::string, PageRole>> page_roles;  // field id, what it shows
};

// The common properties of any node.
const Common& common_of(const Node& node);
Common& common_of(Node& node);

// Each sibling's index among earlier siblings of its name (unnamed: 0); the
// bracketed index of its SOM expression.
struct SomIndices {
  std::vector<std::uint32_t> indices;
  static SomIndices of(const std::vector<Node>& siblings);
};

}  // namespace quarn_xfa::model
