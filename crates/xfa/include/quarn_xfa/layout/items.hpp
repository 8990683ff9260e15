#pragma once
// The laid-out form: pages of drawing items that the PDF writer turns into
// pages and fields. Nothing here refers back to the template. Lengths are
// points with the origin at the page's top-left corner, y growing
// downwards; colours are red, green, blue in 0…1.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_xfa/text/span.hpp"

namespace quarn_xfa::layout::items {

using Rgb = std::array<double, 3>;

struct Item;

struct Fill {
  double x = 0, y = 0, width = 0, height = 0;
  Rgb colour{};
};

struct Line {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double width = 0;
  Rgb colour{};
  bool dashed = false;  // 2 on, 2 off
};

struct Outline {
  bool has_fill = false;
  Rgb fill{};
  double stroke_width = 0;
  Rgb stroke{};
  std::uint8_t stroke_style = 0;  // 2: no stroke; else bit 0 set: dashed
  double x = 0, y = 0, width = 0, height = 0;
  std::array<double, 4> radii{};  // top-left, top-right, bottom-right, bottom-left
  std::array<bool, 4> inverted{};
  bool open_top = false, open_bottom = false;
};

struct Image {
  std::string label;  // the template's content type, possibly empty
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  double x = 0, y = 0, width = 0, height = 0;
};

struct TextStyle {
  double size = 10;
  Rgb colour{};
  text::Family family;
  bool bold = false, italic = false;
};

enum class Align : std::uint8_t { Left = 0, Center = 1, Right = 2 };

struct Action {
  struct Reset {};
  struct Print {};
  struct SaveAs {};
  struct Url {
    std::string address;
  };
  struct Click {
    std::string text;
  };
  std::variant<Reset, Print, SaveAs, Url, Click> value;
};

struct WidgetKind {
  struct TextField {};
  struct PasswordField {};
  struct ChoiceList {
    std::vector<std::pair<std::string, std::string>> options;  // (export value, display text)
    bool list_box = false, multi_select = false, editable = false;
  };
  struct SignatureField {};
  struct ImageField {};
  struct DateField {
    std::string picture;
  };
  struct CheckBox {
    std::string on;
    bool round = false;
  };
  struct RadioButton {
    std::string group;
    std::string on;
    bool round = false;
  };
  struct PushButton {
    std::string caption;
  };
  std::variant<TextField, PasswordField, ChoiceList, SignatureField, ImageField, DateField, CheckBox, RadioButton,
               PushButton>
      value;
};

struct Widget {
  std::optional<std::uint32_t> max_chars;
  std::optional<Rgb> border_color;
  std::optional<Rgb> background;
  double border_width = 0;
  std::uint8_t border_style = 0;  // 0 none, 2 underline only, else solid
  std::optional<Action> action;
  std::string name;  // partial name
  std::string som;   // full SOM path
  std::vector<std::string> items;
  std::optional<std::string> tooltip;
  std::optional<std::string> value;
  std::optional<std::string> default_value;
  WidgetKind kind;
  TextStyle style;
  double x = 0, y = 0, width = 0, height = 0;
  bool multiline = false, read_only = false, do_not_scroll = false;
  Align align = Align::Left;
};

// Content drawn turned by quarter turns about (x, y); top and bottom are the
// extent it takes on the page.
struct Turned {
  std::vector<Item> items;
  double x = 0, y = 0;
  double top = 0, bottom = 0;
  std::uint8_t turn = 1;  // 1, 2 or 3 quarter turns counter-clockwise
};

struct Item {
  std::variant<Fill, Line, std::unique_ptr<Outline>, text::Span, Image, std::unique_ptr<Widget>,
               std::unique_ptr<Turned>>
      value;
};

struct Page {
  std::vector<Item> items;  // drawing order
  double width = 612;
  double height = 792;
};

struct Form {
  std::vector<Page> pages;
  std::vector<std::string> warnings;
  std::uint32_t fields = 0;  // field widgets drawn
};

}  // namespace quarn_xfa::layout::items

namespace quarn_xfa::layout::common {

// The item moved by (dx, dy); a turned group moves its origin, its extent
// and everything in it.
items::Item moved(items::Item item, double dx, double dy);

// The vertical extent (top, bottom) an item takes on the page; a text run's
// ink reaches 0.8 × size above its baseline and 0.2 × size below.
std::pair<double, double> extent(const items::Item& item);

}  // namespace quarn_xfa::layout::common
