#pragma once
// Cleaning the pictures of scanned pages in place. Three steps, so that the
// slow one holds nothing of the session:
//   1. `scan_clean_job` (the session's thread) picks the scan pages and their
//      pictures and takes a copy of the document;
//   2. `ScanCleanJob::work` (any thread) decodes, filters and re-encodes
//      every picture;
//   3. `apply_scan_clean` (the session's thread) stores the new pictures in
//      the same image objects as one undoable edit, unless the document
//      moved on meanwhile.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object_ref.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_engine/scan_clean_settings.hpp"

namespace quarn_engine::session {
class Session;
}

namespace quarn_engine::scan_clean {

using error::EditError;
using quarn_cos::object::ObjRef;

// One image object to clean and the pages (0-based, ascending) drawing it.
struct Target {
  std::string name;
  std::vector<std::size_t> pages;
  ObjRef object;
};

// A picture left as it was, and why (a lower-case clause).
struct SkippedImage {
  std::vector<std::size_t> pages;
  std::string name;
  std::string reason;
  bool operator==(const SkippedImage&) const = default;
};

struct ScanCleanReport {
  std::vector<std::size_t> pages_cleaned;
  std::vector<std::size_t> not_scanned;
  std::vector<SkippedImage> skipped;
  std::size_t images = 0;
};

struct ScanCleaned {
  // One per rewritten object, in target order.
  std::vector<edit::CleanedImage> replacements;
  ScanCleanReport report;
  std::uint64_t edit_count = 0;
};

// Progress (index of the target about to be worked, count); false cancels.
using Progress = std::function<bool(std::size_t, std::size_t)>;

// Owned outright by whoever runs it; holds nothing of the session.
struct ScanCleanJob {
  quarn_cos::document::Document document;
  std::vector<Target> targets;
  ScanCleanReport report;
  std::uint64_t edit_count = 0;
  ScanCleanSettings settings;

  std::expected<ScanCleaned, EditError> work(const Progress& progress) &&;
};

// An empty page list means every page.
std::expected<ScanCleanJob, EditError> scan_clean_job(const session::Session& session, doc_state::DocId id,
                                                      std::vector<std::size_t> pages,
                                                      const ScanCleanSettings& settings);
std::expected<ScanCleanReport, EditError> apply_scan_clean(session::Session& session, doc_state::DocId id,
                                                           ScanCleaned cleaned);
// The three steps in a row on the calling thread.
std::expected<ScanCleanReport, EditError> enhance_scanned_pages(session::Session& session, doc_state::DocId id,
                                                                std::vector<std::size_t> pages,
                                                                const ScanCleanSettings& settings);

// The runner's half: each new picture replaces its object, keeping its
// number and generation.
std::expected<void, EditError> write_back(quarn_cos::document::Document& document,
                                          const std::vector<edit::CleanedImage>& replacements);

}  // namespace quarn_engine::scan_clean
