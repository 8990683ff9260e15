#pragma once
// The PDF/A dialog: what the document claims, the level to check against,
// the findings of the last check and the buttons that check, convert or take
// the claim away. The check and the conversion are the application's; the
// body only reports which was asked for.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarn_engine/document.hpp"  // the preflight types it reports with
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::dialogs::standards_ui {

// Kept for the whole run: the level chosen and the last check's findings
// (none until a check, and again after the level or the claim changed).
struct PdfaState {
  std::optional<std::vector<quarn_preflight::Issue>> issues;
  quarn_preflight::Level level = quarn_preflight::Level::A3b;
};

// The levels the drop-down offers, the newer part first: PDF/A-3b, then PDF/A-2b.
// The first is the one a run starts on.
const std::vector<quarn_preflight::Level>& levels();

// "PDF/A-2b, PDF/UA-1", or the translation of "none".
std::string declared_text(const quarn_preflight::Declared& declared);

// The notice after a conversion, from the findings of the check after it.
std::string converted_text(const std::optional<std::vector<quarn_preflight::Issue>>& issues,
                           quarn_preflight::Level level);

struct BodyResult {
  bool remove_claim = false;
  bool verify = false;
  bool convert = false;
  bool close = false;
};

// Draws the dialog for the document's claims; a level change forgets the
// findings at once.
BodyResult body(weft_ui::tk::Ui& ui, PdfaState& state, const quarn_preflight::Declared& declared);

}  // namespace quarn_desktop::dialogs::standards_ui
