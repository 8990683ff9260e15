/*
 * Compares a test's named answers with a recorded file that holds a digest and a line count for
 * each. check_parity first dumps the answers if a folder is set, then either records them and
 * stops or reads the file and compares. Differences are reported as failures that don't end the
 * test, so one run shows them all. Whether the shared collection is present decides if recording
 * is allowed and if a comparison counts as complete.
 */
#include "quarn_testkit/parity.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "quarn_testkit/corpus.hpp"

namespace quarn_testkit {
namespace {

// Both values stay the text found in the file and are compared as text, never as numbers.
struct Recorded {
  std::string digest;
  std::string lines;
};

// Counts newline characters, so "a\nb" gives 1 and a last line without a newline isn't counted.
std::string line_count(std::string_view text) {
  return std::to_string(std::count(text.begin(), text.end(), '\n'));
}

bool writing() {
  const char* v = std::getenv("QUARN_WRITE_PARITY");
  return v && std::string_view(v) == "1";
}

// The answer as a failure shows it: whole when short, else its beginning,
// since the dump holds it whole.
std::string shown(const std::string& text) {
  constexpr std::size_t limit = 6000;
  if (text.size() <= limit) return text;
  return text.substr(0, limit) + "\n[... " + std::to_string(text.size() - limit) +
         " more characters; QUARN_PARITY_DUMP=<folder> writes the answer whole]\n";
}

void dump(const std::filesystem::path& folder, std::string_view test, const ParityAnswers& answers) {
  for (const auto& [name, text] : answers) {
    const auto path = folder / std::string(test) / (name + ".txt");
    // A folder that can't be made isn't reported here; the write below then fails and adds the
    // failure.
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.good()) ADD_FAILURE() << "cannot write the dump " << path;
  }
}

// Replaces the whole file, one row per answer. A name must hold no tab or newline, because the
// reader splits rows at the first two tabs.
void record(const std::filesystem::path& expectation, const ParityAnswers& answers) {
  std::ofstream out(expectation, std::ios::binary | std::ios::trunc);
  for (const auto& [name, text] : answers) out << name << '\t' << digest(text) << '\t' << line_count(text) << '\n';
  if (!out.good()) ADD_FAILURE() << "cannot write the expectation " << expectation;
}

}  // namespace

// 64-bit FNV-1a, printed as 16 hex digits with leading zeros, which with the ending zero fills the
// 17 bytes of buf. The recorded files hold these digests, so a change here means every expectation
// has to be recorded again.
std::string digest(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

void check_parity(std::string_view test, const std::filesystem::path& expectation, const ParityAnswers& answers) {
  const bool corpus = !corpus_files().empty();
  // The dump comes before any return, so it is written when recording and when the expectation is
  // missing too.
  if (const char* folder = std::getenv("QUARN_PARITY_DUMP"); folder && *folder) dump(folder, test, answers);
  if (writing()) {
    if (!corpus) {
      ADD_FAILURE() << test << ": the shared collection is absent, so " << expectation
                    << " is not rewritten (it would lose every file's line)";
      return;
    }
    record(expectation, answers);
    // GTEST_SKIP returns from this function, so nothing is compared in the run that records, and
    // that run shows as skipped instead of passed.
    GTEST_SKIP() << test << ": expectation written to " << expectation;
  }

  std::ifstream in(expectation, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << test << ": no expectation at " << expectation << " (QUARN_WRITE_PARITY=1 records one)";
    return;
  }
  std::map<std::string, Recorded> recorded;
  std::size_t number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const auto first = line.find('\t');
    // Without a first tab the second search is left out, since npos + 1 wraps to 0 and would
    // search from the start again.
    const auto second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) {
      ADD_FAILURE() << expectation << " line " << number << " is not <name>\\t<digest>\\t<lines>: " << line;
      continue;
    }
    // For "a.pdf\tdead\t3" the tabs are at 5 and 10, so the digest is the 4 characters from 6 and
    // the count is "3". If a name occurs twice, the later row wins.
    recorded[line.substr(0, first)] = {line.substr(first + 1, second - first - 1), line.substr(second + 1)};
  }

  // The text of the first few differing files only: the rest are named.
  constexpr int texts_shown = 3;
  int differing = 0;
  for (const auto& [name, text] : answers) {
    const std::string now = digest(text), lines = line_count(text);
    auto it = recorded.find(name);
    if (it != recorded.end() && it->second.digest == now && it->second.lines == lines) continue;
    ++differing;
    std::string heading = it == recorded.end()
                              ? std::string(test) + ": " + name + " is not in " + expectation.string()
                              : std::string(test) + ": " + name + " answers differently: digest " + now + ", " +
                                    lines + " lines; recorded " + it->second.digest + ", " + it->second.lines +
                                    " lines";
    if (differing <= texts_shown)
      ADD_FAILURE() << heading << "\nits answer now:\n" << shown(text);
    else
      ADD_FAILURE() << heading;
  }
  // A recorded name without an answer is a failure only when the collection is present; without
  // it, the answers for its files can't be expected.
  if (corpus) {
    for (const auto& [name, r] : recorded)
      if (!answers.contains(name)) ADD_FAILURE() << test << ": " << name << " is recorded but gave no answer";
  } else {
    if (answers.empty()) GTEST_SKIP() << test << ": the shared collection is absent; nothing was checked";
    // gtest counts a test with failures as failed even if it is also skipped, so differences found
    // above are not hidden by this.
    GTEST_SKIP() << test << ": the shared collection is absent; only the " << answers.size()
                 << " built entries were checked";
  }
}

}  // namespace quarn_testkit
