#pragma once
// The Inspector pane's content: the header with the shown view's title,
// counts and action buttons, the rows above the body (bookmark search,
// thumbnail size), and the body of the shown view in a scroll area. The
// pieces that are nobody else's live here too: the layer rows and the
// texts of the views whose workflows this build does not have.

#include <cstddef>
#include <optional>
#include <string>

#include "quarn_desktop/panels/inspector.hpp"

namespace quarn_desktop::panels::right {

// The whole content for one frame.
void right_panel(tk::Ui& ui, InspectorContext& ctx);

// The header row: title, counts, the replies and selected-pages lines,
// and the action buttons from the right edge leftwards.
void header(tk::Ui& ui, InspectorContext& ctx);

// The body of the shown view, inside the scroll area.
void body(tk::Ui& ui, InspectorContext& ctx);

// One row per layer; a click asks for the opposite visibility.
void layers(tk::Ui& ui, InspectorContext& ctx);

// ---- What the header shows ----

// The view's English title ("Accessibility Checker" for Accessibility).
std::string_view title(state::RightPanel panel);
// The number after the title, when the view has one. Compare counts the
// differences of `comparison`, the document's own comparison when it has one.
std::optional<std::size_t> title_count(state::RightPanel panel, const quarn_render::inspect::DocInfo& info,
                                       const workflows::compare_ui::CompareState* comparison = nullptr);
// The comparison whose newer document is `doc`; none for a comparison of
// another document, which has nothing to count here.
const workflows::compare_ui::CompareState* own_comparison(const workflows::compare_ui::CompareState* comparison,
                                                          quarn_engine::doc_state::DocId doc);
// Comments: the replies that are not status changes; zero for other views.
std::size_t reply_count(state::RightPanel panel, const quarn_render::inspect::DocInfo& info);
// "{n} reply" / "{n} replies" for a non-zero count, else none.
std::optional<std::string> replies_line(std::size_t replies);
// Pages with more than one page selected: "{n} pages selected", else none.
std::optional<std::string> selected_line(state::RightPanel panel, std::size_t selected);

}  // namespace quarn_desktop::panels::right
