#pragma once
// The eight cards of the Preferences window, each drawn inside its frame.

#include <optional>

#include "quarn_desktop/prefs/record.hpp"
#include "quarn_render/reading.hpp"
#include "quarn_desktop/prefs_window/search.hpp"
#include "quarn_desktop/prefs_window/window.hpp"

namespace quarn_desktop::prefs_window::cards {

struct Frame {
  const Reach& app;
  search::PrefSearchContext& search;
  const Colours& colours;
};

// The stored reading colours as the renderer takes them.
quarn_render::reading::ReadingColors render_colours(const std::optional<prefs::ReadingColors>& colours);

// Stores the reading colours (none: off), hands them to every open
// document and renders again the tabs they changed.
void apply_reading_colours(const Reach& app, std::optional<prefs::ReadingColors> colours);

void card_general(weft_ui::tk::Ui& ui, Frame& f);
void card_appearance(weft_ui::tk::Ui& ui, Frame& f);
void card_documents(weft_ui::tk::Ui& ui, Frame& f);
void card_comment(weft_ui::tk::Ui& ui, Frame& f);
void card_fill_sign(weft_ui::tk::Ui& ui, Frame& f);
void card_javascript(weft_ui::tk::Ui& ui, Frame& f);
void card_editing(weft_ui::tk::Ui& ui, Frame& f);
void card_diagnostics(weft_ui::tk::Ui& ui, Frame& f);

}  // namespace quarn_desktop::prefs_window::cards
