/*
 * Locates the PDF collection, reads its files.json into a list of the entries present on disk, and
 * picks the largest file from that list. The list is built on the first call and kept for the rest
 * of the process, so a later change of QUARN_CORPUS does not alter it.
 */
#include "quarn_testkit/corpus.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quarn_testkit {
namespace {
// files.json writes null where a value is unknown.
int int_or(const nlohmann::json& row, const char* key, int fallback) {
  auto it = row.find(key);
  // A missing key, null, string or fraction such as 2.5 gives the fallback.
  return it != row.end() && it->is_number_integer() ? it->get<int>() : fallback;
}
}  // namespace

std::filesystem::path corpus_dir() {
  // An empty variable counts as unset; a set one is returned without checking that the folder
  // exists.
  if (const char* env = std::getenv("QUARN_CORPUS"); env && *env) return env;
  std::filesystem::path configured = std::filesystem::path(QUARN_CORPUS_DIR_DEFAULT) / "sample-files";
  if (std::filesystem::exists(configured)) return configured;
  // A clone outside the usual workspace still finds the shared collection.
  std::filesystem::path shared = "/work/shared/corpus/sample-files";
  // With neither folder present this names a missing one, and corpus_files() then answers an empty
  // list.
  return std::filesystem::exists(shared) ? shared : configured;
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::vector<CorpusFile>& corpus_files() {
  static const std::vector<CorpusFile> files = [] {
    std::vector<CorpusFile> out;
    std::ifstream in(corpus_dir() / "files.json");
    if (!in) return out;
    // The false turns parse exceptions off, so malformed JSON comes back as a discarded value.
    auto doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.contains("data")) return out;
    for (const auto& row : doc["data"]) {
      CorpusFile f;
      f.name = row.value("path", "");
      f.path = std::filesystem::absolute(corpus_dir() / f.name);
      // This also drops a row without a path, whose empty name leaves just the folder.
      if (!std::filesystem::is_regular_file(f.path)) continue;
      f.pages = int_or(row, "pages", 0);
      f.encrypted = row.contains("encrypted") && row["encrypted"].is_boolean() && row["encrypted"].get<bool>();
      f.images = int_or(row, "images", -1);
      f.forms = int_or(row, "forms", -1);
      if (row.contains("annotations") && row["annotations"].is_object())
        for (auto& [k, v] : row["annotations"].items())
          if (v.is_number_integer()) f.annotations[k] = v.get<int>();
      out.push_back(std::move(f));
    }
    return out;
  }();
  return files;
}

std::filesystem::path largest_corpus_file() {
  std::filesystem::path best;
  std::uintmax_t size = 0;
  for (const auto& f : corpus_files()) {
    auto s = std::filesystem::file_size(f.path);
    // Strictly greater, so the first listed of equal files wins; an empty list gives an empty
    // path.
    if (s > size) size = s, best = f.path;
  }
  return best;
}

}  // namespace quarn_testkit
