#pragma once
// The description of one print run: which pages, how they are placed on
// sheets, on what paper, which way up and with which annotations. Plain
// values: the dialog or an agent builds one, the layout and the sheet
// builder read it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_geom/rect.hpp"

namespace quarn_print::settings {

// Printed area of a page for the Label layout, in the page's displayed
// space (points, origin at the lower-left corner of the displayed page).
struct LabelArea {
  quarn_geom::Rect rect;
  // Which way the area turns when it has to be turned a quarter turn
  // (false: counter-clockwise).
  bool clockwise = false;
  bool operator==(const LabelArea&) const = default;
};

// Pages printed as pictures.
struct ImageMode {
  double resolution = 300;  // dots per inch asked for
  bool grayscale = false;
  bool operator==(const ImageMode&) const = default;
};

struct SizeMode {
  enum class Kind : std::uint8_t { Fit = 0, Actual = 1, Shrink = 2, Custom = 3 };
  Kind kind = Kind::Fit;
  double percent = 100;  // Custom only

  static SizeMode fit() { return {Kind::Fit, 100}; }
  static SizeMode actual() { return {Kind::Actual, 100}; }
  static SizeMode shrink() { return {Kind::Shrink, 100}; }
  static SizeMode custom(double percent) { return {Kind::Custom, percent}; }
  bool operator==(const SizeMode&) const = default;
};

enum class PageOrder : std::uint8_t {
  Horizontal = 0,
  HorizontalReversed = 1,
  Vertical = 2,
  VerticalReversed = 3,
  CutAndStack = 4,
};
enum class BookletSubset : std::uint8_t { Both = 0, Front = 1, Back = 2 };
enum class Binding : std::uint8_t { Left = 0, Right = 1 };
enum class Orientation : std::uint8_t { Auto = 0, Portrait = 1, Landscape = 2 };
enum class Content : std::uint8_t {
  Document = 0,
  DocumentAndMarkups = 1,
  DocumentAndStamps = 2,
  FormFieldsOnly = 3,
};

// The texts the dialog shows for the choices.
std::string_view label(const SizeMode& mode);
std::string_view label(PageOrder order);
std::string_view label(BookletSubset subset);
std::string_view label(Binding binding);
std::string_view label(Orientation orientation);
std::string_view label(Content content);

struct Size {
  SizeMode mode;
  bool operator==(const Size&) const = default;
};
struct Multiple {
  PageOrder order = PageOrder::Horizontal;
  bool border = false;
  bool auto_rotate = true;
  // The grid on a landscape sheet; a portrait sheet swaps the two.
  std::uint32_t landscape_rows = 1;
  std::uint32_t landscape_columns = 2;
  std::uint32_t per_sheet = 2;
  bool operator==(const Multiple&) const = default;
};
struct Booklet {
  BookletSubset subset = BookletSubset::Both;
  Binding binding = Binding::Left;
  bool operator==(const Booklet&) const = default;
};
struct Poster {
  bool cut_marks = false;
  double tile_scale = 100;  // poster size in percent of the page
  double overlap = 0;       // shared band of neighbouring tiles, in points
  bool operator==(const Poster&) const = default;
};
struct Label {
  bool upside_down = false;
  bool operator==(const Label&) const = default;
};

struct Layout {
  std::variant<Size, Multiple, Booklet, Poster, Label> value = Size{};

  // n pages per sheet, in the grid the dialog offers for n.
  static Layout multiple(std::uint32_t n);
  bool operator==(const Layout&) const = default;
};

struct Settings {
  // Zero-based page indices in print order, repeats allowed.
  std::vector<std::uint64_t> pages;
  // Indexed by page index; a missing or empty entry uses the whole page.
  std::vector<std::optional<LabelArea>> label_areas;
  std::optional<ImageMode> as_image;
  Layout layout;
  // Sheet width and height in points, either way round: the layout decides
  // which side is the width.
  std::pair<double, double> paper{612, 792};
  Orientation orientation = Orientation::Auto;
  Content content = Content::Document;
};

struct Paper {
  std::string_view name;
  double width;  // the shorter side
  double height;
  std::string_view media;  // the printer's media keyword
};

inline constexpr std::array<Paper, 21> PAPERS{{
    {"US Letter", 612, 792, "Letter"},
    {"US Legal", 612, 1008, "Legal"},
    {"Tabloid", 792, 1224, "Tabloid"},
    {"A3", 841.89, 1190.55, "A3"},
    {"A4", 595.28, 841.89, "A4"},
    {"A5", 419.53, 595.28, "A5"},
    {"A6", 297.64, 419.53, "iso_a6_105x148mm"},
    {"ARCH A (9 x 12 in)", 648, 864, "na_arch-a_9x12in"},
    {"ARCH B (12 x 18 in)", 864, 1296, "na_arch-b_12x18in"},
    {"ARCH C (18 x 24 in)", 1296, 1728, "na_arch-c_18x24in"},
    {"ARCH D (24 x 36 in)", 1728, 2592, "na_arch-d_24x36in"},
    {"ARCH E1 (30 x 42 in)", 2160, 3024, "na_wide-format_30x42in"},
    {"ARCH E (36 x 48 in)", 2592, 3456, "na_arch-e_36x48in"},
    {"ANSI C (17 x 22 in)", 1224, 1584, "na_c_17x22in"},
    {"ANSI D (22 x 34 in)", 1584, 2448, "na_d_22x34in"},
    {"ANSI E (34 x 44 in)", 2448, 3168, "na_e_34x44in"},
    {"A2", 1190.55, 1683.78, "iso_a2_420x594mm"},
    {"A1", 1683.78, 2383.94, "iso_a1_594x841mm"},
    {"A0", 2383.94, 3370.39, "iso_a0_841x1189mm"},
    {"4 x 6 in label (101.6 x 152.4 mm)", 288, 432, "w288h432"},
    {"US #10 Envelope (4.125 x 9.5 in)", 297, 684, "Env10"},
}};

// The media keyword of a paper-table row; none past the table.
std::optional<std::string_view> cups_media(std::size_t paper);
// ("media", keyword) for the spool job's driver options; none past the table.
std::optional<std::pair<std::string, std::string>> media_option(std::size_t paper);

}  // namespace quarn_print::settings
