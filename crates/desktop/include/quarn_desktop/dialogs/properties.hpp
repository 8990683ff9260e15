#pragma once
// The Document Properties dialog: what the active document is made of, and
// drafts of its information, initial view and custom properties. Nothing is
// written while the dialog is open; the drafts are compared with the
// document and OK applies the differences as one step.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/prefs/values.hpp"
#include "quarn_engine/doc_state.hpp"

namespace quarn_desktop::dialogs::space_audit {
struct SpaceRow;
}
#include "quarn_engine/edit.hpp"
#include "quarn_organize/view.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::dialogs::properties {

using quarn_engine::doc_state::DocId;

// The tab shown, carried as the dialog's payload.
enum class PropsTab : std::uint8_t { Description, InitialView, Security, Fonts, Custom, Advanced, SpaceAudit };
inline constexpr std::size_t kPropsTabs = 7;

// Title, Author, Subject, Keywords.
struct InfoDraft {
  DocId doc;
  std::array<std::string, 4> values;
};
struct ViewDraft {
  DocId doc;
  quarn_organize::view::InitialView view;
};
struct CustomDraft {
  DocId doc;
  std::vector<std::pair<std::string, std::string>> entries;
  std::string name;   // the two fields
  std::string value;
};

struct Drafts {
  std::optional<InfoDraft> info;
  std::optional<ViewDraft> view;
  std::optional<CustomDraft> custom;
};

// The drafts of the document as it stands; `document` null (a view whose
// document has not loaded) gives empty ones.
Drafts make_drafts(DocId doc, const quarn_engine::document::Document* document);

// The edits that make the document what the drafts say: the changed
// information entries, the initial view when it differs, and the custom
// entries removed and set. None without an information draft or document.
std::optional<std::vector<quarn_engine::edit::Edit>> draft_changes(const Drafts& drafts,
                                                                   const quarn_engine::document::Document* document);

// Which custom-property buttons are enabled, and why one is not.
struct CustomButtons {
  bool add = false;
  bool update = false;
  bool remove = false;
  std::optional<std::string> reason;  // for a non-empty name the key check refuses
};
inline constexpr std::size_t kMaxCustomEntries = 256;
CustomButtons custom_buttons(const CustomDraft& draft, const quarn_engine::document::Document* document);

// "512 B"-style sizes: the short form and, in parentheses, the byte count.
std::string file_size_text(std::uint64_t bytes);
// The first page's size in the unit: "8.27 × 11.69 in".
std::string page_size_text(prefs::Unit unit, double width, double height);

// What the body shows of the document view.
struct Facts {
  DocId doc;
  std::string name;
  std::optional<std::string> path;
  const quarn_engine::document::Document* document = nullptr;  // null until loaded
  prefs::Unit unit = prefs::Unit::Millimetres;
  // The application's last space audit of this document, for that tab.
  const std::vector<space_audit::SpaceRow>* space_audit = nullptr;
};

// The heading, the tab row and, with a document, the tab's body; answers
// whether the body was drawn (the frame then adds its footer). A tab click
// asks for the dialog again with that tab; "View revision {n}" records n.
bool dialog_properties(weft_ui::tk::Ui& ui, Drafts& drafts, const std::optional<Facts>& facts, PropsTab tab,
                       Pending& pending);

}  // namespace quarn_desktop::dialogs::properties
