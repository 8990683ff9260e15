#pragma once
// The layout model every office writer reads, and its analysis: left
// neighbours on a line, paragraphs of styled runs, tables found from text
// alignment, and the ordered flow of paragraphs, tables, pictures and page
// breaks. Coordinates are points on the page as displayed, origin at the
// bottom left, y up; boxes are left, bottom, right, top.
//
// Everything here is pure: it reads the pages and returns new values.
// Runs and items point into the pages' blocks and images, so the pages must
// outlive them.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace quarn_export::layout {

using Colour = std::array<double, 3>;  // red, green, blue in 0..1

struct Block {
  std::string text;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double size = 0;
  Colour color{};
  double angle = 0;  // degrees against the displayed page; 0 upright
  bool space_before = false;
  bool space_after = false;
  bool bold = false;
  bool italic = false;
};

struct Image {
  std::string_view extension = "png";  // "png" or "jpg"
  std::shared_ptr<const std::vector<std::uint8_t>> data;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double width = 0, height = 0;  // unrotated display size
  double angle = 0;
};

struct Comment {
  std::string author;
  std::string text;
  std::optional<std::string> date;
};

inline constexpr std::uint8_t kFlowing = 0;
inline constexpr std::uint8_t kPositioned = 1;
inline constexpr std::uint8_t kDecide = 2;

struct Page {
  std::optional<Colour> background;
  std::vector<Block> blocks;
  std::vector<Image> images;
  std::vector<Comment> comments;
  double width = 0, height = 0;
  std::uint8_t layout = kFlowing;
};

// One piece of a paragraph; styled by its block.
struct Run {
  std::string text;
  const Block* block = nullptr;
};

struct Cell {
  std::string text;
  double size = 11;
  Colour color{};
  std::uint32_t span = 1;
  bool bold = false;
  bool italic = false;
};

struct Table {
  std::vector<double> columns;  // left edges, ascending
  std::vector<std::vector<Cell>> rows;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Tables {
  std::vector<Table> tables;  // top to bottom
  std::vector<bool> taken;    // per block: in a cell of a returned table
};

namespace item {
struct Paragraph {
  std::vector<Run> runs;
  std::uint8_t heading = 0;  // 0 body, 1 or 2 heading level
};
struct Table {
  layout::Table table;
};
struct Image {
  const layout::Image* image = nullptr;
};
struct PageBreak {};
}  // namespace item

using Item = std::variant<item::Paragraph, item::Table, item::Image, item::PageBreak>;

// Per block, the block it continues on its line (its nearest left
// neighbour overlapping it vertically by more than half the smaller height).
std::vector<std::optional<std::size_t>> continued_from(std::span<const Block> blocks);

// The free blocks (in_table false or beyond its end) grouped into
// paragraphs, in the delivered order of their first blocks.
std::vector<std::vector<Run>> paragraphs(std::span<const Block> blocks, const std::vector<bool>& in_table);

// Tables found from the alignment of the page's text blocks.
Tables tables(std::span<const Block> blocks);

// The font size most of the pages' text bytes are set in (half points
// resolve), 11 with no text.
double body_size(std::span<const Page> pages);

// body_size counted a block at a time, in page and block order, for pages
// that are not all held as Pages at once.
class SizeTally {
 public:
  void add(double size, std::uint64_t bytes);
  double body_size() const;

 private:
  std::unordered_map<std::int64_t, std::uint64_t> totals_;
  std::vector<std::int64_t> first_seen_;
};

// The pages a writer reads, one after another: a writer that goes a page
// at a time asks for each page in turn and never holds one past the next,
// so that whoever gives the pages may keep them in a smaller form of its
// own and make each whole only while it is written.
class PageSource {
 public:
  virtual ~PageSource() = default;
  virtual std::size_t size() const = 0;
  // Page p whole; what an earlier call gave may be gone.
  virtual const Page& page(std::size_t p) = 0;
  // Page p's background, without making the page.
  virtual std::optional<Colour> background(std::size_t p) const = 0;
  // body_size of every page.
  virtual double body_size() const = 0;
};

// Pages held whole.
class HeldPages final : public PageSource {
 public:
  explicit HeldPages(std::span<const Page> pages) : pages_(pages) {}
  std::size_t size() const override { return pages_.size(); }
  const Page& page(std::size_t p) override { return pages_[p]; }
  std::optional<Colour> background(std::size_t p) const override { return pages_[p].background; }
  double body_size() const override { return layout::body_size(pages_); }

 private:
  std::span<const Page> pages_;
};

// The indices of page.images in the order items gives the pictures (top
// to bottom, then left to right): the order they meet a writer in, which
// needs no paragraphs to find.
std::vector<std::size_t> image_order(const Page& page);

// The flow of the pages: each page's paragraphs, tables and pictures by
// position, top to bottom, with a page break before every page but the first.
std::vector<Item> items(std::span<const Page> pages);
// The items of pages[p] alone, as items(pages) gives them (the page break
// before it included), `body` being body_size(pages): a writer that goes a
// page at a time holds one page's paragraphs instead of every page's.
std::vector<Item> page_items(std::span<const Page> pages, std::size_t p, double body);

}  // namespace quarn_export::layout
