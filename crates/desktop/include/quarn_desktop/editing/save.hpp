#pragma once
// Saving a document from the desktop program: the writer of whole files the
// program's savers share, the names a save shows and proposes, the folders
// of mail clients that are never saved into, and the save held back while
// the user decides about a file that changed on disk.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_platform/staging.hpp"

namespace quarn_desktop::editing::save {

using WriteError = quarn_platform::staging::StagingError;

// Replaces `target` with `bytes` in one step: readers see the old file or
// the complete new one. A target nobody may write is refused with "the file
// is read-only; save a copy with Save As"; when all 16 staging names are
// taken the answer is "every temporary file name tried is taken". The
// staging file ".{name}.quarn-{16 hex}.tmp" lies beside the target, is
// private while it is written and takes the replaced file's mode bits.
std::expected<void, WriteError> write_atomically(const std::filesystem::path& target,
                                                 std::span<const std::uint8_t> bytes);

// The path's last component as text; the whole path when it has none.
std::string short_name(const std::filesystem::path& path);

// Whether the path lies in a folder where a mail client keeps the
// attachments it opened: such a copy is thrown away by the client, so a
// save in place would lose the work.
bool is_mail_temp_copy(const std::filesystem::path& path);

// The file name the save dialog proposes for a document: its display name
// when that ends in ".pdf" (any ASCII case), else the name with ".pdf".
std::string proposed_file_name(std::string_view display_name);

// The recent-files list after a save to `target`: every entry for that path
// leaves, the new entry comes first, and the list is cut to `limit`.
void put_first_recent(std::vector<prefs::RecentFile>& recent, prefs::RecentFile entry, std::size_t limit);

// What runs once a save has written its file and the document was reopened
// from it; dropped unrun when the save fails or is abandoned.
using Continuation = std::function<void()>;

// A save held back until the user answers whether to overwrite a file that
// changed on disk since it was opened or last saved.
struct PendingOverwrite {
  std::string target;
  Continuation then;
  quarn_engine::doc_state::DocId doc;
  bool save_as = false;
};

}  // namespace quarn_desktop::editing::save
