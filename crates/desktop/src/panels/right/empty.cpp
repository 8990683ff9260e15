// The empty-state view of the Inspector's lists: an icon over one line of
// text, centred across the pane.

#include <limits>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "weft_ui/tk/text.hpp"

namespace quarn_desktop::panels::right {

namespace {
// Draws the placeholder for a list with nothing in it: some top space, then an icon and one line
// of text, each in a slot as wide as the pane. The text is also given to the accessibility tree as
// a label.
constexpr float kTopSpace = 40.0f;
constexpr float kIconSize = 36.0f;
constexpr float kIconGap = 8.0f;
}  // namespace

void empty(tk::Ui& ui, const theme::Tokens& tokens, std::string_view icon, std::string_view english) {
  ui.add_space(kTopSpace);
  ui.vertical([&](tk::Ui& column) {
    const float width = column.available_rect().width();
    // The icon set answers "square" for a name it lacks.
    tk::Response picture = column.allocate_exact({width, kIconSize}, tk::Sense::hover());
    widgets::icons::paint(column, picture.rect, icon, kIconSize, tokens.text_faint);
    column.ctx().access().node(picture.id).role = tk::Role::Image;
    column.add_space(kIconGap);

    const std::string message = i18n::t(english);
    const tk::FontId font = dialogs::family_font(column.ctx(), "proportional", column.style().body_size);
    // Infinite width keeps the message on one line, however narrow the pane is.
    tk::TextRow row = tk::layout_row(column.ctx(), message, tk::TextFormat{font, tokens.text_muted},
                                     std::numeric_limits<float>::infinity());
    tk::Response line = column.allocate_exact({width, row.size.y}, tk::Sense::hover());
    // Centred by hand: in a 300-wide slot a 180-wide message starts 60 in. A message wider than
    // the slot overhangs both sides equally.
    const tk::Vec2 at{line.rect.center().x - row.size.x * 0.5f, line.rect.min.y};
    if (row.galley) column.painter().galley(at, *row.galley);
    tk::AccessNode& node = column.ctx().access().node(line.id);
    node.role = tk::Role::Label;
    node.label = message;
  });
}

}  // namespace quarn_desktop::panels::right
