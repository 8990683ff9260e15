// The Attachments view: the "Attach a file…" bar while the document takes
// edits, then one entry per embedded file with its save, open and delete
// actions, repeated in the entry's context menu.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <variant>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/right/parts.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/text.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_desktop::panels::right {

namespace model = quarn_render::inspect::model;

namespace {

// Each embedded file becomes one row with its name, a detail line, buttons at the right edge and a
// context menu. Buttons and menu fill the same EntryChoice, and entry turns it into a request in
// ctx.out once both have run, so nothing is saved, opened or deleted while drawing. The file name
// decides whether opening is offered, and a key into the document's named attachments decides
// whether deleting is.
constexpr tk::Vec2 kEntryMargin{4.0f, 6.0f};  // left and right, top and bottom
constexpr float kIconSize = 16.0f;
constexpr float kButtonSize = 28.0f;
constexpr float kButtonsReserve = 70.0f;
constexpr std::string_view kSeparator = "  \xC2\xB7  ";

// A save or open request and a deletion are kept apart, as they leave through different fields of
// ctx.out.
struct EntryChoice {
  std::optional<AttachmentKind> action;
  bool remove = false;
};

// The entry's menu, opened at the pointer by a secondary click.
void context_menu(tk::Ui& ui, const tk::Response& entry, bool can_open, bool can_delete, EntryChoice& choice) {
  tk::Context& ctx = ui.ctx();
  tk::Popup menu;
  menu.id = entry.id.with("context-menu");
  // The place of the click is remembered under this id, so the menu stays there when the pointer
  // moves on.
  const tk::Id anchor_id = menu.id.with("anchor");
  if (entry.secondary_clicked) {
    // Without a pointer position the menu still opens, at the place remembered from an earlier
    // click if there is one.
    if (auto pos = ctx.input().pointer_pos) ctx.memory().insert(anchor_id, *pos);
    ctx.open_popup(menu.id);
  }
  if (!menu.is_open(ctx)) return;
  if (auto at = ctx.memory().read<tk::Vec2>(anchor_id)) menu.anchor = tk::Rect::from_min_size(*at, {0.0f, 0.0f});
  menu.close = tk::PopupClose::CloseOnClickOutside;
  bool chosen = false;
  menu.show(ctx, [&](tk::Ui& body) {
    auto item = [&](std::string_view english) {
      tk::Response r = body.selectable(false, i18n::t(english));
      ctx.access().node(r.id).role = tk::Role::MenuItem;
      chosen = chosen || r.clicked;
      return r.clicked;
    };
    // The condition comes before the call, so an action that does not apply is not drawn at all.
    // Save applies to every attachment.
    if (can_open && item("Open in a new tab")) choice.action = AttachmentKind::Open;
    if (item("Save attachment…")) choice.action = AttachmentKind::Save;
    if (can_delete && item("Delete attachment")) choice.remove = true;
  });
  // Only a chosen item closes the menu here; clicks outside are handled by the popup's close mode.
  if (chosen) ctx.close_popup(menu.id);
}

void attach_bar(tk::Ui& ui, InspectorContext& ctx) {
  ui.add_space(kEntryMargin.y);
  ui.horizontal([&](tk::Ui& row) {
    row.add_space(kEntryMargin.x);
    if (row.button(i18n::t("Attach a file…")).clicked) ctx.out.command = "edit.attach";
  });
  ui.add_space(kEntryMargin.y);
}

// `index` must be a valid attachment index. It also goes into the request, so it has to be the
// position in ctx.info.attachments.
void entry(tk::Ui& ui, InspectorContext& ctx, std::size_t index) {
  const model::Attachment& attachment = ctx.info.attachments[index];
  const bool can_open = opens_as_pdf(attachment.name);
  std::optional<std::string> key;
  // Only a named attachment in an editable document gets a key. One that belongs to a page
  // annotation gets none, and so neither a delete button nor a delete item.
  if (const auto* named = std::get_if<model::AttachmentSource::Named>(&attachment.source.value); named && ctx.editable)
    key = named->key;

  const float width = ui.available_rect().width();
  // At width 300 with an item spacing of 8, the text gets 300 - 8 - 16 - 8 - 70 = 198 points. In a
  // very narrow pane it stops at zero and does not turn negative.
  const float text_width = std::max(0.0f, width - 2.0f * kEntryMargin.x - kIconSize -
                                              ui.spacing().item_spacing.x - kButtonsReserve);
  const tk::FontId name_font = dialogs::family_font(ui.ctx(), "medium", 13.0f);
  const tk::FontId detail_font = dialogs::family_font(ui.ctx(), "proportional", ui.style().body_size);
  tk::TextRow name = tk::layout_row(ui.ctx(), attachment.name, tk::TextFormat{name_font, ctx.tokens.text}, text_width);
  tk::TextRow detail = tk::layout_row(ui.ctx(), attachment_detail(attachment, ctx.info.pages),
                                      tk::TextFormat{detail_font, ctx.tokens.text_faint}, text_width);
  // The texts are laid out before the row is allocated, because their height can decide how tall
  // it is.
  const float content_h = std::max({kIconSize, kButtonSize, name.size.y + detail.size.y});

  // The id is built from the position in the list, and the button and menu ids are derived from
  // it.
  tk::Response r = ui.allocate_exact({width, content_h + 2.0f * kEntryMargin.y}, tk::Sense{.click = true},
                                     ui.make_id("attachment").with(static_cast<std::uint64_t>(index)));
  const tk::Rect inner = r.rect.expand2({-kEntryMargin.x, -kEntryMargin.y});
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::Group;
  node.label = attachment.name;

  // A row out of sight skips painting its icon and texts but has already taken its space, so the
  // content keeps its height.
  if (ui.clip_rect().intersects(r.rect)) {
    const tk::Rect icon = tk::Rect::from_min_size({inner.min.x, inner.center().y - kIconSize * 0.5f},
                                                  {kIconSize, kIconSize});
    widgets::icons::paint(ui, icon, "paperclip", kIconSize, ctx.tokens.icon);
    const float text_x = icon.max.x + ui.spacing().item_spacing.x;
    // Name and detail are centred as one block, with the detail directly below the name.
    const float text_y = inner.center().y - (name.size.y + detail.size.y) * 0.5f;
    if (name.galley) ui.painter().galley({text_x, text_y}, *name.galley);
    if (detail.galley) ui.painter().galley({text_x, text_y + name.size.y}, *detail.galley);
  }

  // The buttons from the right edge leftwards: save, open, delete.
  EntryChoice choice;
  // Each button takes its place here and moves the edge left for the next, so the order of the
  // calls is the order on screen. A button that is not offered leaves no hole.
  float right = inner.max.x;
  auto button = [&](std::string_view icon, std::string_view tip) {
    const tk::Rect at = tk::Rect::from_min_size({right - kButtonSize, inner.center().y - kButtonSize * 0.5f},
                                                {kButtonSize, kButtonSize});
    right = at.min.x - ui.spacing().item_spacing.x;
    // The icon name tells the buttons of one entry apart, so each needs an icon of its own.
    tk::Ui slot = ui.child_with_id(at, r.id.with(icon));
    const std::string text = i18n::t(tip);
    return widgets::icons::button(slot, icon, kButtonSize, false, text).clicked;
  };
  if (button("file-down", "Save attachment…")) choice.action = AttachmentKind::Save;
  if (can_open && button("file-input", "Open in a new tab")) choice.action = AttachmentKind::Open;
  if (key && button("trash-2", "Delete attachment")) choice.remove = true;

  context_menu(ui, r, can_open, key.has_value(), choice);
  // Written only after a choice, so entries drawn later do not wipe the request of an earlier one.
  if (choice.action) ctx.out.attachment = AttachmentRequest{index, *choice.action};
  if (choice.remove && key) ctx.out.edit = quarn_engine::edit::Edit(quarn_engine::edit::DeleteAttachment{*key});
}

}  // namespace

// Judges by the name alone, without looking at the content: "Report.PDF" passes, "pdf" does not.
// The length is tested first because a shorter name would make the subtraction wrap around.
bool opens_as_pdf(std::string_view name) {
  return name.size() >= 4 && quarn_platform::ascii::equal_fold(name.substr(name.size() - 4), ".pdf");
}

// Builds the line from the size, then the page for an annotation's file, then the description if
// there is one.
std::string attachment_detail(const model::Attachment& attachment, const std::vector<model::PageInfo>& pages) {
  std::string text = size_text(attachment.size);
  auto join = [&](std::string_view part) {
    text += kSeparator;
    text += part;
  };
  if (const auto* on_page = std::get_if<model::AttachmentSource::Annotation>(&attachment.source.value)) {
    // A page index outside the list shows as "?" and is not looked up.
    const std::string label = on_page->page < pages.size() ? pages[on_page->page].label : std::string("?");
    join(i18n::fmt(i18n::t("on page {label}"), {{"label", label}}));
  }
  if (attachment.description) join(*attachment.description);
  return text;
}

void attachments(tk::Ui& ui, InspectorContext& ctx) {
  // Drawn before the check for an empty list, so a document without attachments can still be given
  // its first.
  if (ctx.editable) attach_bar(ui, ctx);
  if (ctx.info.attachments.empty()) {
    empty(ui, ctx.tokens, "paperclip", "This document has no attachments.");
    return;
  }
  for (std::size_t i = 0; i < ctx.info.attachments.size(); ++i) entry(ui, ctx, i);
}

}  // namespace quarn_desktop::panels::right
