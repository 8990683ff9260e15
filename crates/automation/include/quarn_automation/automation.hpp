#pragma once
// The state every automation tool works on: one engine session with the
// documents opened by number, the caches kept between calls and the file
// confinement settings.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_automation/dispatch.hpp"
#include "quarn_automation/error.hpp"
#include "quarn_automation/file_access.hpp"
#include "quarn_automation/listings.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/files.hpp"

namespace quarn_engine::edit {
class Edit;
}

namespace quarn_automation {

using Json = nlohmann::json;

// How much one session may keep open. Each open document holds its bytes
// several times over (parsed objects, page records, display copies), so a
// client that opens and never closes would otherwise exhaust memory.
struct SessionLimits {
  std::size_t documents = 32;
  std::uint64_t memory = std::uint64_t{2} << 30;
};

// A recognition kept for review until it is applied or discarded: the
// pages as read, the state of the document they were read from, and
// whether applying replaces an earlier layer.
struct OcrReview {
  std::vector<quarn_engine::ocr::OcrPage> pages;
  quarn_engine::ocr::OcrGuard guard;
  std::uint64_t handle = 0;
  bool forced = false;
};

class Automation {
 public:
  Automation();

  quarn_engine::session::Session session;
  std::optional<std::filesystem::path> root;
  std::shared_ptr<const file_access::AutomationRoots> automation_roots;
  // Paragraph numbers as the agent was last shown them, per page.
  listings::Listings listings;
  SessionLimits limits;
  // At most one retained recognition per document id; handles count up
  // from 1 and are never reused.
  std::map<std::uint64_t, OcrReview> ocr_reviews;
  // The page texts the tools have read, one cache for all open documents
  // under one budget (64 MiB, 4096 pages), each text kept under its
  // document's id; a closed document's texts go with it.
  quarn_engine::page_text::Store page_text;
  std::uint64_t ocr_review_handles = 0;

  Automation& with_automation_roots(std::shared_ptr<const file_access::AutomationRoots> roots) {
    automation_roots = std::move(roots);
    return *this;
  }

  // The one entry of every tool call.
  dispatch::Output call(std::string_view name, const Json& arguments);

  // Argument helpers shared by the tools.
  std::expected<const quarn_engine::document::Document*, error::ToolError> doc(const Json& args) const;
  std::expected<std::size_t, error::ToolError> page(const Json& args) const;
  std::expected<std::vector<std::size_t>, error::ToolError> pages(const Json& args) const;
  std::expected<std::size_t, error::ToolError> position(const Json& args) const;
  std::expected<std::optional<std::size_t>, error::ToolError> opt_position(const Json& args,
                                                                           std::string_view key) const;
  // Applies the edit to the document `doc` names and answers its summary;
  // `report`, when given, receives what the edit changed.
  std::expected<Json, error::ToolError> apply(const Json& args, quarn_engine::edit::Edit edit,
                                              quarn_engine::session::ChangeReport* report = nullptr);

  // The path a tool must use for `text`, confined to the root folder and the
  // automation roots.
  std::expected<std::filesystem::path, error::ToolError> resolve_for(std::string_view text, bool write,
                                                                     bool may_be_missing) const;
  // Checks against the automation roots; returns the path the tool must use.
  std::expected<std::filesystem::path, error::ToolError> check_roots(std::string_view text,
                                                                     const std::filesystem::path& path,
                                                                     bool write) const;
  std::expected<std::filesystem::path, error::ToolError> write_output(
      std::string_view text, std::span<const std::uint8_t> bytes) const;

  // The folder that confines a path resolve_for or check_roots gave: the
  // innermost of the root folder and the automation root of that kind that
  // holds it; none when nothing confines the tools.
  std::optional<std::filesystem::path> confining_root(const std::filesystem::path& path, bool write) const;
  // Reads and writes of such a path. A confined one is opened beneath its
  // root, so the check and the open cannot be told apart by a link swapped
  // in between; the file is read through the descriptor that was opened.
  std::expected<std::vector<std::uint8_t>, std::string> read_input_bytes(
      const std::filesystem::path& path, std::uint64_t limit = paths::kInputLimit,
      std::string_view too_large = "input exceeds 512 MiB") const;
  // As read_input_bytes, failing with "{path}: {error}".
  std::expected<std::vector<std::uint8_t>, error::ToolError> read_input(const std::filesystem::path& path) const;
  // A document's file as read_input gives it, or with map_inputs mapped
  // when it is large, so that only the parts the tools read are in memory
  // (and only while they read them).
  std::expected<std::shared_ptr<const quarn_cos::Contents>, error::ToolError> read_document_input(
      const std::filesystem::path& path);
  // Set by a run of one tool or one script, which asks inputs_unchanged
  // after each step: a mapped file that changes changes under the reading.
  // A server keeps a copy of each file it opens, which another program may
  // replace or change meanwhile.
  bool map_inputs = false;
  // "{path}: the file changed while it was read" for the first mapped
  // input that did.
  std::expected<void, error::ToolError> inputs_unchanged() const;
  std::expected<void, error::ToolError> write_atomic(const std::filesystem::path& path,
                                                     std::span<const std::uint8_t> bytes) const;
  std::expected<std::vector<std::uint8_t>, quarn_platform::files::FileError> read_file(
      const std::filesystem::path& path, const quarn_platform::files::ReadOptions& options) const;
  // The file opened with open(2) `flags` for reading.
  std::expected<quarn_platform::files::Fd, quarn_platform::files::FileError> open_input(
      const std::filesystem::path& path, int flags) const;
  // A write that refuses an existing target (FileError::Kind::Exists).
  std::expected<void, quarn_platform::files::FileError> write_new(const std::filesystem::path& path,
                                                                  std::span<const std::uint8_t> bytes) const;

  // The text of each listed page (0-based, in order, repeats kept), or why
  // it could not be read: the document's page text (quarn_engine/page_text.hpp).
  using PageTextResult = std::expected<std::shared_ptr<const quarn_render::text::PageText>, std::string>;
  std::expected<std::vector<PageTextResult>, error::ToolError> page_text_results(
      std::uint64_t id, const std::vector<std::size_t>& pages);
  // Every listed page's text; fails with the first page, in the order given,
  // that could not be read.
  std::expected<std::vector<std::shared_ptr<const quarn_render::text::PageText>>, error::ToolError> page_texts(
      std::uint64_t id, const std::vector<std::size_t>& pages);

  // Whether a further document of `file_bytes` bytes may be opened beside
  // the open ones; the refusal names the limit it would pass and doc_close.
  std::expected<void, error::ToolError> room_for(std::uint64_t file_bytes) const;
  // The memory an open document of `file_bytes` bytes is taken to hold,
  // before any render worker of its own starts (room_for adds 72 MiB for
  // each that runs).
  static std::uint64_t estimated_memory(std::uint64_t file_bytes);

 private:
  // The files read_document_input mapped, with the paths they were opened
  // by.
  std::vector<std::pair<std::filesystem::path, std::shared_ptr<const quarn_platform::files::MappedFile>>> mapped_;

};

}  // namespace quarn_automation
