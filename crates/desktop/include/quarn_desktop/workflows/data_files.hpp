#pragma once
// Comment and form data files: the dialogs that import a data file (or the
// comments of another PDF) into the active document, export its comments or
// field values, and merge the field values of many files into one CSV. The
// engine does the format work; what is decided here is which dialog is
// shown and which format a chosen name means. The steps themselves are the
// data files part's (workflows/data_files/data_files.hpp).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_desktop/platform/pickers/pickers.hpp"
#include "quarn_xfdf/format.hpp"

namespace quarn_desktop::workflows::data_files {

// "Import data" with the one filter "Comment and form data"; PDF files are
// offered only with `with_pdf`.
platform::pickers::Dialog import_data_picker(bool with_pdf);
// The save dialog of a comment export (`comments`) or a form data export,
// for a document of display name `name` that has an XFA form or not: its
// title, filters and proposed name.
platform::pickers::Dialog export_data_picker(std::string_view name, bool comments, bool xfa);
// "Select data files to merge" with the filter "Form data and PDF forms".
platform::pickers::Dialog merge_data_picker();
// The format a chosen file name asks for by its extension; XFDF when it
// has none or none the exchange knows.
quarn_xfdf::Format data_format_for(const std::filesystem::path& path);
// Where a save dialog for the document starts: the folder of its file,
// unless it has none or the file is a mail program's temporary copy.
std::optional<std::filesystem::path> document_folder(const std::optional<std::string>& file);

}  // namespace quarn_desktop::workflows::data_files
