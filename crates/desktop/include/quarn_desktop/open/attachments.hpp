#pragma once
// Files embedded in a document: opening one as a document of its own,
// saving it, and embedding a new file in the active document.

#include <cstddef>
#include <filesystem>

#include "quarn_desktop/open/open.hpp"

namespace quarn_desktop::open {

// Opens (true) or saves (false) the attachment at `index` of the document;
// nothing happens when there is no such document or attachment.
void attachment_action(AppState& app, DocId doc, std::size_t index, bool open);

// Embeds the file at `path` in the active tab's document as one undoable
// step. True when the edit was applied; the caller then shows the
// Attachments panel.
bool attach_file(AppState& app, const std::filesystem::path& path);

}  // namespace quarn_desktop::open
