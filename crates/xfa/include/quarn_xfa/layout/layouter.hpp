#pragma once
// The state of one layout run: what a node inherits from its ancestors
// (Ctx), an open subform section being flowed (Frame), and the run itself
// (Layouter) with its limits, warnings and the field values floating
// references read.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quarn_xfa/data/data_node.hpp"
#include "quarn_xfa/error.hpp"
#include "quarn_xfa/layout/items.hpp"
#include "quarn_xfa/model.hpp"
#include "quarn_xfa/text/layout.hpp"

namespace quarn_xfa::layout {

// Limits of one run; every one but the depth and the warning cap ends the
// run with its message.
inline constexpr std::uint64_t kMaxSteps = 2'000'000;
inline constexpr std::uint64_t kMaxItems = 400'000;
inline constexpr std::size_t kMaxPages = 500;
inline constexpr std::uint64_t kMaxImageBytes = 268'435'456;
inline constexpr std::size_t kMaxDepth = 64;
inline constexpr std::size_t kMaxWarnings = 100;
inline constexpr std::size_t kMaxInstances = 50;

// Stands for the page count in text until the last page is known.
inline constexpr std::string_view kPageCountMark = "\xEE\x80\x80";  // U+E000

struct Ctx {
  std::optional<double> line_height;
  double margin_left = 0, margin_right = 0, space_above = 0, space_below = 0, text_indent = 0;
  std::uint8_t v_align = 0;  // top, middle, bottom
  std::uint8_t h_align = 0;  // left, center, right, justify
  std::string typeface = "Courier";
  double size = 10;
  items::Rgb colour{};
  double horizontal_scale = 1.0;
  bool bold = false, italic = false, underline = false;
  std::string som;

  // The node's own font and paragraph settings over the parent's.
  static Ctx child(const Ctx& parent, const model::Common& node);
  // `child`, with the SOM path extended by a named node's "name[index]".
  static Ctx with_som(const Ctx& parent, const model::Common& node, std::size_t index);

  text::ParaSettings para() const;
  // The caption's font and paragraph settings over this context, top-aligned.
  Ctx caption(const model::Caption& caption) const;
  // The text style, size clamped to 1…300 and scale to 0.01…10.
  text::Style style() const;
};

// One subform instance being flowed.
struct Frame {
  struct Segment {
    std::size_t page = 0;
    std::size_t first_item = 0;
    double x = 0, top = 0, width = 0, height = 0;
  };
  std::optional<model::Border> border;
  model::Presence border_presence = model::Presence::Visible;
  std::vector<Segment> segments;
  double x = 0, width = 0;
  model::Margin inset;
  std::size_t start_pages = 0, start_page_area = 0, start_content_area = 0;
  double segment_top = 0;
  std::size_t first_item = 0;
  bool broken = false;  // moved or overflowed without being reopened: drawn without its border
};

struct KeepRange {
  std::size_t first = 0, end = 0;
  double top = 0, bottom = 0;
};

enum class AreaState : std::uint8_t { Open = 0, Placed = 1, NoPage = 2 };

struct CurrentArea {
  std::size_t page_area = 0, content_area = 0;
  double x = 0, y = 0, width = 0, height = 0;
  double cursor = 0;
  AreaState state = AreaState::NoPage;
};

// One placed piece of a packed row or a table row, relative to the
// container's content box.
struct Placement {
  std::size_t child = 0;
  std::size_t instance = 0;
  double x = 0, y = 0, width = 0, height = 0;
};

// A measured subform or area, with the inherited settings it was measured under.
struct Measured {
  Ctx parent;  // SOM path not compared
  double width = 0, height = 0;
};

// What an exclusion group tells each of its radio buttons.
struct RadioContext {
  std::string group;
  std::string on;
  bool selected = false;
  std::optional<std::string> tooltip;
};

class Layouter {
 public:
  Layouter(const model::Template& form, std::vector<model::PageArea> page_areas,
           const data::DataNode* data);

  // Records a warning once; beyond the cap a new text is remembered but not kept.
  void warn_once(std::string text);
  void warn_once(std::string_view text) { warn_once(std::string(text)); }
  const std::vector<std::string>& warnings() const { return warnings_; }
  std::vector<std::string> take_warnings() { return std::move(warnings_); }

  // ---- Paging ----
  // The first page area below its maximum, else the last.
  std::size_t choose_page_area() const;
  std::expected<void, XfaError> new_page_of(std::size_t page_area);
  std::expected<void, XfaError> next_area();
  // Closes the open frames here, moves on (to a new page when asked) and
  // reopens them, leaving `reserve` for what did not fit.
  std::expected<void, XfaError> break_frames(bool to_new_page, double reserve);
  std::expected<void, XfaError> push(items::Item item);
  // A paragraph's runs, underlines first; runs of white space alone draw
  // only their underline.
  std::expected<void, XfaError> push_block(std::vector<text::Span> runs);
  // The text standing for a floating reference: the page number, the
  // page-count mark, or a field's value within `budget` bytes.
  std::string embed(std::string_view id, std::size_t budget) const;
  void keep_whole(std::size_t first, double top, double height);
  // The bottom of the current area (792 before the first page).
  double area_bottom() const;
  std::size_t items_on_page() const { return pages.empty() ? 0 : pages.back().items.size(); }

  // ---- Flow ----
  // A subform's instances down the content areas; `box` is the parent's
  // (x, width) when it gives one.
  std::expected<void, XfaError> flow_subform(const model::Node& node, std::optional<std::pair<double, double>> box,
                                             const Ctx& ctx, std::size_t depth, std::size_t first_index);
  // One measured block at the cursor, cut at a clean line when it doesn't fit.
  std::expected<void, XfaError> flow_block(const model::Node& node, double x, double width, double height,
                                           const Ctx& ctx, std::size_t depth, std::size_t index);
  // Each instance of `node` as one block, from SOM index `first_index` on.
  std::expected<void, XfaError> flow_blocks(const model::Node& node, double x, double width, const Ctx& ctx,
                                            std::size_t depth, std::size_t first_index);
  std::expected<void, XfaError> flow_table(const model::Subform& table, double x, double width, const Ctx& ctx,
                                           std::size_t depth);

  // ---- Measuring nodes ----
  // (width, height) of any node when it may use `available` points.
  std::pair<double, double> size_of(const model::Node& node, double available, const Ctx& parent, std::size_t depth);
  double positioned_height(const std::vector<model::Node>& children, double width, const Ctx& ctx, std::size_t depth);
  std::pair<std::vector<Placement>, double> pack_instances(const std::vector<model::Node>& children, double width,
                                                           const Ctx& ctx, std::size_t depth, std::string_view som);
  std::pair<std::vector<Placement>, double> pack(const std::vector<model::Node>& children, double width,
                                                 const Ctx& ctx, std::size_t depth);
  std::pair<std::vector<Placement>, double> cells(const model::Subform& row, const std::vector<double>& columns,
                                                  double width, const Ctx& parent, std::size_t depth);
  double row_height(const model::Subform& row, const std::vector<double>& columns, double width, const Ctx& parent,
                    std::size_t depth);
  // How many instances of a node to lay out (1 to 50); 1 when `single` or for anything but a subform.
  std::size_t instances(bool single, const model::Node& node, std::string_view som) const;
  void warn_truncated(bool single, const model::Node& node, std::string_view som, std::size_t laid_out);
  std::vector<double> columns(const model::Subform& table, double width) const;

  // ---- Measuring fields, draws and captions ----
  // The text resolver of draws and captions: floating references through embed.
  text::Resolver embedder() const;
  // (placement, reserve): 255 when the caption takes no space, else 0 left
  // (inline too), 1 right, 2 top, 3 bottom.
  std::pair<std::uint8_t, double> caption_reserve(const model::Field& field, double width, const Ctx& ctx) const;
  // (natural width, caption part) of a check button.
  std::pair<double, double> check_width(const model::Field& field, const Ctx& ctx) const;
  // The widest paragraph of a text value with indent and margins, plus 0.01; none for other values.
  std::optional<double> natural_width(const model::Value& value, const Ctx& ctx) const;
  double check_caption_width(const model::Caption& caption, const Ctx& ctx) const;
  std::optional<double> button_caption_width(const model::Caption& caption, const Ctx& ctx) const;
  double field_width(const model::Field& field, double available, const Ctx& ctx) const;
  double field_content_height(const model::Field& field, double width, const Ctx& ctx) const;
  double draw_width(const model::Draw& draw, double available, const Ctx& ctx) const;
  double draw_content_height(const model::Draw& draw, double width, const Ctx& ctx) const;

  // ---- Drawing ----
  // The border as one rounded outline when its corners are round and its
  // edges alike, else its fill and straight edges inside the box.
  std::expected<void, XfaError> draw_border(const model::Border& border, const model::Rect& box);
  std::expected<void, XfaError> draw_node(const model::Node& node, const model::Rect& box, const Ctx& ctx,
                                          std::size_t depth, std::size_t index);
  std::expected<void, XfaError> draw_positioned_child(const model::Node& child, const model::Rect& container,
                                                      const Ctx& ctx, std::size_t depth, std::size_t index);
  std::expected<void, XfaError> draw_row(const model::Subform& row, const std::vector<double>& columns,
                                         const model::Rect& box, const Ctx& ctx, std::size_t depth, std::size_t index);
  std::expected<void, XfaError> draw_group(const model::ExclGroup& group, const model::Rect& box, const Ctx& ctx,
                                           std::size_t depth, std::size_t index);
  // A text value in its box, shrunk to as little as 70 % to fit.
  std::expected<void, XfaError> draw_value_text(const model::Value& value, const model::Rect& box,
                                                const text::Style& style, const text::ParaSettings& para);
  std::expected<void, XfaError> draw_image(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                           std::string_view content_type, const model::Rect& box);
  // A partial field name not handed out before in this run ("total", "total_1", …).
  std::string unique_name(std::string_view name);
  std::expected<void, XfaError> draw_field(const model::Field& field, const model::Rect& box, const Ctx& ctx,
                                           const std::optional<RadioContext>& radio, std::size_t index);

  const model::Template& form;
  std::vector<model::PageArea> page_areas;
  std::vector<std::uint32_t> page_area_uses;
  std::vector<items::Page> pages;
  std::vector<KeepRange> keep;
  std::vector<Frame> frames;
  CurrentArea area;
  std::unordered_map<std::string, std::uint32_t> name_counts;
  std::unordered_map<std::string, std::string> values;  // field id → value text
  const data::DataNode* data = nullptr;
  std::uint64_t fields_drawn = 0, items_pushed = 0, image_bytes = 0, steps = 0;
  struct MeasureKey {
    const void* node = nullptr;
    std::uint64_t width_bits = 0;
    std::size_t depth = 0;
    bool operator==(const MeasureKey&) const = default;
  };
  struct MeasureKeyHash {
    std::size_t operator()(const MeasureKey& k) const noexcept;
  };
  std::unordered_map<MeasureKey, Measured, MeasureKeyHash> measured;

  // Flowed x positions are taken in the area the outermost flow started
  // in; content carried to a content area further right or left is shifted
  // by the difference, so a second column isn't drawn over the first.
  double flow_origin_x = 0;
  double column_shift() const { return pages.empty() ? 0 : area.x - flow_origin_x; }

  // Counts one step, saturating; whether the run is still within its limit.
  bool step() {
    if (steps < UINT64_MAX) ++steps;
    return steps <= kMaxSteps;
  }

 private:
  std::vector<std::string> warnings_;
  std::unordered_set<std::string> warned_;
};

// The context a run starts from: Courier 10, black, nothing else set.
Ctx base_context();

// The page area a form without a page set lays out on: US Letter with
// half-inch margins.
model::PageArea default_page_area();

// Puts the page count into every text run that holds its mark.
void fill_page_count(std::vector<items::Item>& items, std::string_view count);

}  // namespace quarn_xfa::layout

namespace quarn_xfa::layout::field {

// What a widget annotation can carry of a field's border.
struct WidgetBorder {
  std::optional<items::Rgb> color;
  std::optional<items::Rgb> background;
  double width = 0;
  std::uint8_t style = 0;  // 0 none, 1 box, 2 underline only
  friend bool operator==(const WidgetBorder&, const WidgetBorder&) = default;
};

WidgetBorder widget_border(const std::optional<model::Border>& border, bool default_box);

}  // namespace quarn_xfa::layout::field

namespace quarn_xfa::layout::common {

// Field id → value text of every field with an id, later ones winning.
void collect_values(const std::vector<model::Node>& nodes, std::unordered_map<std::string, std::string>& values,
                    std::size_t depth);
// The display form of an ISO date under the first of a field's date
// pictures; none when the picture is no plain date picture, the value no
// ISO date, or formatting changes nothing.
std::optional<std::string> formatted_value(std::string_view picture, std::string_view value);

}  // namespace quarn_xfa::layout::common
