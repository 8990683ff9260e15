#pragma once
// Files embedded in a document: opening one as a document of its own,
// saving it, and embedding a new file in the active document.

#include <cstddef>
#include <filesystem>
#include <optional>

#include "quarn_desktop/open/open.hpp"
#include "quarn_engine/edit.hpp"

namespace quarn_desktop::open {

// Opens (true) or saves (false) the attachment at `index` of the document;
// nothing happens when there is no such document or attachment.
void attachment_action(AppState& app, DocId doc, std::size_t index, bool open);

// The edit that embeds the file at `path` in the active tab's document,
// for the caller to apply as one undoable step. None, after a toast, when
// the file can't be read; none without one when no document tab is active.
std::optional<quarn_engine::edit::Edit> attachment_edit(AppState& app, const std::filesystem::path& path);

}  // namespace quarn_desktop::open
