#pragma once
// The shared real-world PDF collection and its independent expectations
// (files.json): page counts, encryption, image, form-field and annotation
// counts per file.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "quarn_testkit/pdf_builder.hpp"

namespace quarn_testkit {

struct CorpusFile {
  std::filesystem::path path;  // absolute
  std::string name;            // relative to the collection, e.g. "001-trivial/minimal-document.pdf"
  int pages = 0;
  bool encrypted = false;
  int images = -1;  // -1 where files.json does not know
  int forms = -1;
  std::map<std::string, int> annotations;  // subtype -> count
};

// The collection folder (QUARN_CORPUS env var overrides the built-in path).
std::filesystem::path corpus_dir();

// Every listed file that exists on disk, in files.json order. Empty when the
// collection is not present.
const std::vector<CorpusFile>& corpus_files();

// The largest file of the collection (by size), for benchmarks.
std::filesystem::path largest_corpus_file();

Bytes read_file(const std::filesystem::path& path);

}  // namespace quarn_testkit
