#pragma once
// Parity tests hold what a reader answers for every file of the shared
// collection, and for pages a test builds, against a recorded expectation:
// one line per file, "<name>\t<digest>\t<lines>", the digest and line count
// of the answer text. A change in any answer (a moved glyph, a lost form, a
// page walked differently) changes its file's line.
//
// QUARN_WRITE_PARITY=1 records the answers anew (only with the collection
// present, so that no file's line is lost); QUARN_PARITY_DUMP=<folder>
// writes each answer whole to <folder>/<test>/<name>.txt, so that the answers
// before and after a change can be compared with diff -r.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace quarn_testkit {

// The 64-bit FNV-1a hash of the text, as 16 hexadecimal digits.
std::string digest(std::string_view text);

// Answer text by file name ("001-trivial/minimal-document.pdf", "(built 0)").
using ParityAnswers = std::map<std::string, std::string>;

// Dumps, records or checks the answers. Each differing file fails the test
// with its recorded and current digest and its current text. Without the
// collection only the answers given (the built pages) are checked and the
// test is then skipped; with it, a recorded file that gave no answer fails.
void check_parity(std::string_view test, const std::filesystem::path& expectation, const ParityAnswers& answers);

}  // namespace quarn_testkit
