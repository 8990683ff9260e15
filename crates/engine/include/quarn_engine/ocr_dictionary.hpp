#pragma once
// The word files of text recognition: the user's dictionary and ignore list
// (one lower-cased entry a line) and the user's word fixes ("from -> to"),
// each per language.

#include <expected>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn_engine::ocr::dictionary {

// The text without Unicode white space at either end.
std::string_view trim(std::string_view text);
// The full lower-case mapping dictionary entries are stored in.
std::string lower(std::string_view text);

// The entry a line stands for: trimmed and lower-cased.
std::expected<std::string, std::string> word(std::string_view text);
// The distinct entries of a word-list text.
std::expected<std::set<std::string>, std::string> words(std::string_view text);
// The text to store after removing and then adding entries; writes nothing.
std::expected<std::string, std::string> update(std::string_view text, std::span<const std::string> add,
                                               std::span<const std::string> remove);

}  // namespace quarn_engine::ocr::dictionary

namespace quarn_engine::ocr::tables {

using WordFix = std::pair<std::string, std::string>;

// A fix side: 3 to 32 alphabetic characters.
bool fix_word_ok(std::string_view word);
// "{folder}/ocr-fixes-{language}.txt"; the language is 1 to 32 ASCII
// letters or hyphens.
std::expected<std::filesystem::path, std::string> word_fix_file(const std::filesystem::path& folder,
                                                                std::string_view language);
// The fixes of a text in ascending order of their from word; a later line
// for a word replaces an earlier one. Lines that are no fix are passed over.
std::vector<WordFix> parse_word_fixes(std::string_view text);
// Removes the fixes of `remove`, adds `add` and rewrites the file when the
// fixes changed.
std::expected<void, std::string> update_word_fixes(const std::filesystem::path& folder, std::string_view language,
                                                   std::span<const WordFix> add, std::span<const std::string> remove);

}  // namespace quarn_engine::ocr::tables
