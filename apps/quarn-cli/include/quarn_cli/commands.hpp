#pragma once
// The one-shot document commands and the helpers they share.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cli/error.hpp"
#include "quarn_cos/bytes.hpp"

#include "quarn_cos/bytes.hpp"

namespace quarn_cos::document {
class Document;
}
namespace quarn_platform::files {
class MappedFile;
}

namespace quarn_cli::commands {

using Bytes = std::vector<std::uint8_t>;
using SharedBytes = std::shared_ptr<const quarn_cos::Contents>;
using Args = std::span<const std::string>;

// ---- Shared helpers ----
std::expected<SharedBytes, CliError> read(std::string_view path);

// A file that a command only reads. A large one is mapped rather than read,
// so that only the parts the command reads are in memory, and only while it
// reads them; the command asks `unchanged` before it answers, since a mapped
// file that changes meanwhile changes under the reading.
struct Input {
  SharedBytes bytes;
  std::shared_ptr<const quarn_platform::files::MappedFile> mapping;
  // "{path}: the file changed while it was read" when it did.
  std::expected<void, CliError> unchanged(std::string_view path) const;
};
std::expected<Input, CliError> read_input(std::string_view path);
std::expected<std::vector<std::uint64_t>, std::string> page_list(std::string_view text);
std::string file_stem(std::string_view path);
std::expected<void, CliError> write_pdf(std::string_view path, std::span<const std::uint8_t> bytes);

// A value as a quoted string literal: between double quotes, with \" \\ \t
// \r \n \0 and \u{hex} for other characters that do not print.
std::string quoted(std::string_view text);
// A decimal unsigned 64-bit number with an optional leading "+".
std::optional<std::uint64_t> parse_unsigned(std::string_view text);
// A decimal 32-bit float (sign, fraction, exponent, inf, infinity, nan).
std::optional<float> parse_float(std::string_view text);
// The shortest decimal that reads back as the same float, never with an
// exponent, without a fraction when whole: 96, 150.5, 0.001.
std::string float_text(float value);
// "bad --dpi: ..." unless the text is a finite positive resolution.
std::expected<float, CliError> parse_dpi(std::string_view text);

// ---- Images ----
// The file with missing annotation and field appearances drawn, written as
// an incremental update: `bytes` followed by `appended` when there is one.
struct DisplayFile {
  SharedBytes bytes;
  // The update, kept apart from the file's bytes where the update leaves
  // the page tree as the file's opening read it; otherwise it is already
  // joined into `bytes`.
  SharedBytes appended;
  // The object layer's opening for the renderer to read instead of parsing
  // the bytes again: with `appended`, the opening of `bytes` alone, whose
  // page list the update keeps (raster::AppendedFile::prior); otherwise
  // the opening of `bytes`. None when it could not be made.
  std::shared_ptr<const quarn_cos::document::Document> parsed;
};
// The bytes unchanged when there is nothing to draw or drawing fails. With
// `page` (0-based, as the renderer counts pages), only that page's
// annotations and fields are drawn. `opened` is the object layer's opening
// of `bytes` under a 1 GiB stream limit (none when it failed: nothing is
// drawn then).
DisplayFile display_file_for(const SharedBytes& bytes, std::optional<std::size_t> page,
                             std::optional<quarn_cos::document::Document> opened);

// ---- Commands ----
std::expected<void, CliError> info(Args args);
std::expected<void, CliError> render(Args args);
std::expected<void, CliError> text(Args args);
// New documents from pages of others; split prints each file it writes.
std::expected<void, CliError> combine(Args args);
std::expected<void, CliError> extract(Args args);
std::expected<void, CliError> split(Args args);
// Page and metadata edits applied to one file in the order written, saved to
// a new file. Parses its own arguments (a title may begin with "--"); writes
// the output only after every edit and the save succeeded, and prints nothing.
std::expected<void, CliError> edit(Args args);

}  // namespace quarn_cli::commands
