// The home screen page and its recent-file rows.

#include "quarn_desktop/home/home.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <type_traits>
#include <variant>

#include "quarn_desktop/panels/inspector.hpp"
#include "draw.hpp"
#include "parts.hpp"
#include "quarn_desktop/home/folders_ui.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace quarn_desktop::home {

namespace {

namespace catalog = quarn_engine::catalog;

// Draws the home page inside a scroll area and returns the user's clicks as a list of intents,
// changing nothing in HomeState. show() sets up scrolling and calls page(), which draws the
// sections from top to bottom; each appends its intents to the shared `out`. Sizes that are known
// only after drawing, the page's height and that of the recommended frame, are kept in the
// context's memory and used in the next frame. When such a size changes, another repaint is
// requested, so the layout settles by itself.
constexpr float kMarginX = 32.0f;
constexpr float kMarginY = 28.0f;
constexpr float kCardGap = 14.0f;
constexpr float kRecentRow = 46.0f;
// The recommended groups, in the order their cards appear.
constexpr std::string_view kRecommended[] = {"organize", "comment", "form", "edit"};

// Places widgets of known sizes in rows that wrap at the region's width,
// from the left edge rightwards, or from the right edge leftwards while the
// layout runs right to left.
class WrapRow {
 public:
  // The starting point and both edges are read once, here. Build it only after everything above
  // the grid has been placed.
  explicit WrapRow(tk::Ui& ui)
      : ui_(ui),
        left_(ui.cursor().x),
        right_(ui.max_rect().max.x),
        mirrored_(ui.style().mirrored),
        x_(mirrored_ ? right_ : left_),
        y_(ui.cursor().y) {}
  // Moves the cursor to where a widget of `size` goes next.
  void next(tk::Vec2 size) {
    // True once the row holds a widget. The first one is never wrapped, so a widget wider than the
    // region still gets a place instead of leaving an empty row above it.
    const bool started = mirrored_ ? x_ < right_ : x_ > left_;
    // With the region from 0 to 600, cards 190 wide and gaps of 14, cards start at 0, 204 and 408.
    // The fourth would start at 612 and wraps, moving down by 104 + 14 = 118.
    const bool overflows = mirrored_ ? x_ - size.x < left_ : x_ + size.x > right_;
    if (started && overflows) {
      x_ = mirrored_ ? right_ : left_;
      y_ += row_height_ + kCardGap;
      row_height_ = 0;
    }
    if (mirrored_) {
      // Here `x_` is the right edge of the free space, so the widget's left edge lies its own
      // width before it. In the other direction `x_` is the left edge itself.
      ui_.set_cursor({x_ - size.x, y_});
      x_ -= size.x + kCardGap;
    } else {
      ui_.set_cursor({x_, y_});
      x_ += size.x + kCardGap;
    }
    // The tallest widget sets the row's height, which both the next wrap and finish() rely on.
    row_height_ = std::max(row_height_, size.y);
  }
  // Call it after the last widget. Drawing a widget may leave the cursor anywhere in the row; this
  // puts it below the whole row, at the left edge, for what follows.
  void finish() {
    ui_.set_cursor({left_, y_});
    ui_.advance_past(tk::Rect::from_min_size({left_, y_}, {0, row_height_}));
  }

 private:
  tk::Ui& ui_;
  float left_, right_;
  bool mirrored_;
  float x_, y_;
  float row_height_ = 0;
};

void text_line(tk::Ui& ui, std::string_view text, float size, std::string_view family, tk::Color32 colour) {
  draw::label(ui, text, draw::font(ui.ctx(), size, family), colour);
}

// Draws the framed cards of recommended tools that are not pinned yet, followed by the card for
// opening a file. That last card is drawn even when all the tools are pinned.
void recommended(tk::Ui& ui, const HomeState& state, const theme::Tokens& tokens, std::vector<Intent>& out,
                 bool& open_clicked) {
  // The frame's height is known once its content is drawn: last frame's
  // height paints the background under this frame's content.
  const tk::Id height_id = ui.make_id("recommended-height");
  // In the first frame nothing is stored, so the background has height 0 and appears with the
  // repaint requested below.
  const float before = ui.ctx().memory().read<float>(height_id).value_or(0.0f);
  const tk::Vec2 top = ui.cursor();
  const float width = ui.available_size().x;
  const tk::Rect frame = tk::Rect::from_min_size(top, {width, before});
  ui.painter().rect_filled(frame, 12, tokens.raised);
  ui.painter().rect_stroke(frame, 12, {1.0f, tokens.border});

  tk::Ui inner = ui.child_with_id(
      tk::Rect::from_min_max({top.x + 18, top.y + 18}, {top.x + width - 18, ui.max_rect().max.y}),
      ui.make_id("recommended"));
  text_line(inner, i18n::t("Recommended tools"), 15, "semibold", tokens.text);
  inner.add_space(10);
  WrapRow row(inner);
  const auto& pinned = state.pinned_tools;
  for (std::string_view id : kRecommended) {
    // A pinned tool has its card in the section below and is not shown twice.
    if (std::ranges::find(pinned, id) != pinned.end()) continue;
    const catalog::ToolGroup* group = catalog::group(id);
    if (!group) continue;
    row.next({190, 104});
    if (auto clicked = tool_card(inner, tokens, *group, false)) out.push_back(std::move(*clicked));
  }
  row.next({170, 104});
  // The card must be the left operand: `||` skips its right side once the left is true, and the
  // card would then not be drawn.
  open_clicked = open_file_card(inner, tokens) || open_clicked;
  row.finish();

  // Measured from the frame's top, so the upper padding is already included and only the lower 18
  // is added. Content ending 250 below the top gives 268.
  const float height = inner.min_rect().max.y - top.y + 18;
  ui.ctx().memory().insert(height_id, height);
  // Requested only on a change; doing it in every frame would keep the page repainting without
  // end.
  if (height != before) ui.ctx().request_repaint();
  ui.advance_past(tk::Rect::from_min_size(top, {width, height}));
}

// Draws the pinned tools as a grid in their stored order. An id the catalogue does not know is
// passed over without leaving a gap.
void pinned_tools(tk::Ui& ui, const HomeState& state, const theme::Tokens& tokens, std::vector<Intent>& out) {
  auto pin = draw::header_row(ui, "pinned-tools", i18n::t("Pinned Tools"), 17, tokens,
                              draw::HeaderButton{"pin", i18n::t("Pin a tool\u2026")});
  ui.add_space(4);
  const std::vector<std::string>& pinned = state.pinned_tools;
  if (pinned.empty()) {
    widgets::wrapped_text(ui, i18n::t("Pin your favorite tools here for quick access."),
                          draw::body(ui), tokens.text_muted, false);
  } else {
    ui.add_space(6);
    // The grid is drawn from a copy: unpinning waits until all of it is
    // drawn, and of several unpin clicks in one frame the last one counts.
    const std::vector<std::string> ids = pinned;
    std::optional<Intent> unpin;
    WrapRow row(ui);
    for (const auto& id : ids) {
      const catalog::ToolGroup* group = catalog::group(id);
      if (!group) continue;
      row.next({190, 104});
      if (auto clicked = tool_card(ui, tokens, *group, true)) {
        if (std::holds_alternative<intent::UnpinTool>(*clicked)) {
          unpin = std::move(clicked);
        } else {
          out.push_back(std::move(*clicked));
        }
      }
    }
    row.finish();
    // Comes after the intents of the other cards, so those are handled while the tool is still
    // pinned.
    if (unpin) out.push_back(std::move(*unpin));
  }
  if (pin && pin->clicked) out.emplace_back(intent::PinTool{});
}

// What the rows ask for in one frame. Each field holds one value, so if two rows were clicked the
// lower one would count.
struct RecentRequests {
  std::optional<std::string> open;
  std::optional<std::string> remove;
  bool clear = false;
};

// `index` keeps apart two records of one path, each announced as itself.
void recent_row(tk::Ui& ui, const prefs::RecentFile& file, std::size_t index, const theme::Tokens& tokens,
                RecentRequests& requests) {
  const tk::Response row = ui.allocate_exact({ui.available_size().x, kRecentRow}, tk::Sense::clicks(),
                                             ui.id().with("recent-row").with(file.path).with(index));
  draw::announce(ui, row, tk::Role::Button, file.name);
  // `p` is also added to the y of the icon and the texts below, so they sink while the row is
  // pressed. The background and the remove button keep their place.
  auto [h, p] = theme::Press::track(ui, row);
  const tk::Rect r = row.rect;
  const float x = r.min.x, y = r.min.y, w = r.width(), cy = r.center().y;
  tk::Painter painter = ui.painter();

  // The remove button takes the hover from the row; the row stays lit.
  tk::Color32 wash =
      theme::blend(theme::blend(tk::Color32::transparent(), tokens.hover, h), tokens.pressed, p);
  // Applies when the pointer is over the row but the tracked hover has faded, as happens above the
  // remove button.
  if (row.contains_pointer && h < 0.04f && p < 0.04f) wash = tokens.hover;
  if (wash.a != 0) painter.rect_filled(r, 8, wash);

  widgets::icons::paint(ui, tk::Rect::from_min_size({x + 10, y + p + 11}, {24, 24}), "file-text", 22,
                        draw::kFileRed);

  const std::string details =
      i18n::trn(i18n::current(), file.pages, "{n} page", "{n} pages") + "  \u00B7  " + size_text(file.size);
  const tk::FontId details_font = tk::FontId::proportional(12);
  const float details_width = widgets::text_width(ui.ctx(), details, details_font);
  // The 48 points at the end belong to the remove button, whose box runs from 40 to 12 points
  // before the edge. That leaves 8 points between the details and the box.
  const float details_left = x + w - 48 - details_width;
  widgets::row_text(ui, details_left, cy + p, details, details_font, tokens.text_muted, details_width);

  // Name and path share this width. In a row 600 wide with details 120 wide, details start at 432,
  // leaving 432 - 16 - 46 = 370.
  const float text_width = std::max(0.0f, details_left - 16 - (x + 46));
  widgets::row_text(ui, x + 46, y + p + 15, file.name, draw::font(ui.ctx(), 13.5f, "medium"), tokens.text,
                    text_width);
  widgets::row_text(ui, x + 46, y + p + 32, file.path, tk::FontId::proportional(11), tokens.text_faint,
                    text_width);

  const tk::Rect box = draw::centred({x + w - 26, cy}, {28, 28});
  const tk::Response remove =
      ui.interact(box, ui.id().with("recent-remove").with(file.path).with(index), tk::Sense::clicks());
  draw::announce(ui, remove, tk::Role::Button,
                 i18n::fmt(i18n::t("Remove {name} from Recent"), {{"name", file.name}}));
  if (remove.hovered) painter.rect_filled(box, 6, tokens.pressed);
  widgets::icons::paint(ui, box.shrink(6), "x", 16, tokens.icon);
  draw::tooltip(ui, remove, i18n::t("Remove from Recent"));

  draw::hand(ui, row);
  draw::tooltip(ui, row, file.path);
  // The button lies inside the row, so it is tested first: a click on it must not open the file as
  // well.
  if (remove.clicked) {
    requests.remove = file.path;
  } else if (row.clicked) {
    requests.open = file.path;
  }
}

// Draws the recent files up to the configured limit, and turns the rows' requests into intents
// once all of them are drawn.
void recent(tk::Ui& ui, const open::AppState& docs, const theme::Tokens& tokens, std::vector<Intent>& out) {
  const std::uint32_t limit = docs.recent_limit;
  // A limit of 0 hides the whole section, heading included, while an empty list still shows the
  // heading and a hint.
  if (limit == 0) return;
  ui.add_space(26);
  std::optional<draw::HeaderButton> clear;
  // Without files there is nothing to clear, so the header gets no button and `clear_button` stays
  // empty.
  if (!docs.recent.empty()) clear = draw::HeaderButton{"trash-2", i18n::t("Clear")};
  auto clear_button = draw::header_row(ui, "recent", i18n::t("Recent"), 17, tokens, clear);
  if (clear_button) {
    // The visible "Clear" does not say what it clears when read out alone, so the fuller wording
    // is announced.
    draw::announce(ui, *clear_button, tk::Role::Button, i18n::t("Clear Recent Files"));
    draw::tooltip(ui, *clear_button, i18n::t("Clear Recent Files"));
  }
  ui.add_space(8);
  RecentRequests requests;
  requests.clear = clear_button && clear_button->clicked;
  if (docs.recent.empty()) {
    widgets::wrapped_text(ui, i18n::t("Files you open in QUARN appear here. Drop a PDF anywhere to open it."),
                          draw::body(ui), tokens.text_muted, false);
  } else {
    // The template argument is needed because the two operands have different integer types.
    const std::size_t shown = std::min<std::size_t>(docs.recent.size(), limit);
    for (std::size_t i = 0; i < shown; ++i) recent_row(ui, docs.recent[i], i, tokens, requests);
  }
  if (requests.open) out.emplace_back(intent::OpenRecent{*requests.open});
  if (requests.remove) out.emplace_back(intent::ForgetRecent{*requests.remove});
  if (requests.clear) out.emplace_back(intent::Run{"file.clear_recent"});
}

void page(tk::Ui& ui, const HomeState& state, const theme::Tokens& tokens, std::vector<Intent>& out) {
  text_line(ui, i18n::t("Welcome to QUARN"), 24, "semibold", tokens.text);
  text_line(ui, i18n::t("An open-source PDF workbench \u2014 local, private, and scriptable."), 14, {},
            tokens.text_muted);
  ui.add_space(36);
  // Collected through a reference and turned into an intent at the very end, so opening a file
  // comes after all other intents of the frame.
  bool open_clicked = false;
  recommended(ui, state, tokens, out, open_clicked);
  ui.add_space(26);
  pinned_tools(ui, state, tokens, out);
  ui.add_space(26);
  // The section reports plain paths; the lines below translate them into this page's intents.
  const folders_ui::SectionRequests folders = folders_ui::section(ui, state.folders, tokens);
  if (folders.pin) out.emplace_back(intent::PinFolder{});
  if (folders.remove) out.emplace_back(intent::UnpinFolder{*folders.remove});
  if (folders.toggle) out.emplace_back(intent::ToggleFolder{*folders.toggle});
  if (folders.open) out.emplace_back(intent::OpenListed{*folders.open});
  recent(ui, state.docs, tokens, out);
  ui.add_space(20);
  widgets::section_title(ui, "Privacy");  // it translates the title itself
  // The same words in every UI language: they pass through the lookup, and
  // no catalogue translates them.
  widgets::wrapped_text(ui,
                        i18n::t("quarn работает офлайн. Без телеметрии, аккаунтов и облачной обработки. "
                                "Взаимодействие со сторонними облачными и интернет-сервисами исключено."),
                        draw::body(ui), tokens.text_muted, false);
  if (open_clicked) out.emplace_back(intent::Run{"file.open"});
}

}  // namespace

// Divides by 1024 per step, with one decimal: 1536 gives "1.5 KB" and 5242880 gives "5.0 MB". MB
// is the largest unit, so 2147483648 gives "2048.0 MB".
std::string size_text(std::uint64_t bytes) {
  if (bytes < 1024) return panels::byte_count(bytes);
  if (bytes < 1048576) return fmt::format("{:.1f} KB", static_cast<double>(bytes) / 1024.0);
  return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1048576.0);
}

// Draws one frame of the page. The caller has to carry out the returned intents, in order; nothing
// here does.
std::vector<Intent> show(tk::Ui& ui, const HomeState& state) {
  std::vector<Intent> out;
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  const tk::Rect area = ui.available_rect();
  const tk::Id id = ui.make_id("home");
  const tk::Id height_id = id.with("content-height");
  // The scroll area needs the content's height before the content is drawn, so it gets last
  // frame's, or the visible height the first time.
  const float height = ui.ctx().memory().read<float>(height_id).value_or(area.height());
  tk::ScrollAreaOptions options;
  options.content_size = {area.width(), height};
  tk::scroll_area(ui, id, area, options, [&](tk::ScrollBody& body) {
    tk::Ui& content = body.ui();
    const tk::Rect box = content.max_rect();
    tk::Ui inner = content.child_with_id(tk::Rect::from_min_max({box.min.x + kMarginX, box.min.y + kMarginY},
                                                                {box.max.x - kMarginX, box.max.y}),
                                         id.with("page"));
    page(inner, state, tokens, out);
    // Taken relative to the content's own top, so the scroll position does not enter into it. The
    // lower margin is added here because the inner region above has none: content ending at 900
    // gives 928.
    const float measured = inner.min_rect().max.y - box.min.y + kMarginY;
    ui.ctx().memory().insert(height_id, measured);
    if (measured != height) ui.ctx().request_repaint();
  });
  // The intents take effect only after this frame is drawn, so another frame is needed to show
  // their result.
  if (!out.empty()) ui.ctx().request_repaint();
  return out;
}

}  // namespace quarn_desktop::home
