#pragma once
// The repair notes a document's summary warns of, written by opening and
// recognised by page_tree::changes_pages: each repair that changes which
// catalog or which pages the document is read with.

#include <string_view>

namespace quarn_cos::document::notes {

// Followed by the offset and "; stopped".
inline constexpr std::string_view kChainLoop = "cross-reference chain loops at offset ";
inline constexpr std::string_view kNoCatalog =
    "cross-reference data does not lead to a valid catalog; rebuilding from object headers";
inline constexpr std::string_view kDirectCatalog =
    "the trailer holds the document catalog directly; it was made an object of its own";
// Followed by the object's number and, when a dictionary entry held it, the
// entry's key: " (in /Key)".
inline constexpr std::string_view kTooDeep = "a value nested deeper than 128 levels was left out of object ";
// The same for a value that could not be read.
inline constexpr std::string_view kUnreadableValue = "a value that could not be read was left out of object ";
// Followed by the object's number and, in parentheses, what could not be
// read there: the parser's failure, or the top-level entry that held it
// when the object closed right after it and reads as null.
inline constexpr std::string_view kUnreadableObject = "an object that could not be read reads as null: object ";
// The same for an array that was never closed, ended where the entries of
// the dictionary around it begin.
inline constexpr std::string_view kUnclosedArray =
    "an array that was never closed was ended where the entries after it begin, in object ";
// Followed by what the page tree lists and what was made of it.
inline constexpr std::string_view kPageTree = "the page tree lists ";

}  // namespace quarn_cos::document::notes
