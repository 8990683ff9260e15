#pragma once
// Reading a file's cross-reference chain and scanning it for object headers.

#include <cstdint>
#include <span>
#include <vector>

#include "quarn_cos/document/xref.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_cos::document::reader {

// The first number to use for a subsection declared as (first, count) whose
// entries begin at `after_header`: a subsection declared from 1 whose first
// entry is the free-list head and whose second points at object 1 is read
// from 0.
std::uint32_t subsection_start(std::span<const std::uint8_t> source, std::uint64_t header_offset,
                               std::uint64_t after_header, std::uint32_t first, std::uint32_t count);

struct ObjectHeader {
  std::uint64_t offset = 0;  // where the object number starts
  std::uint32_t number = 0;
  std::uint16_t generation = 0;
  std::uint64_t end = 0;  // just after "obj"
};

// Every "num gen obj" header of the file, in file order, duplicates kept.
std::vector<ObjectHeader> object_headers(std::span<const std::uint8_t> source);

// The chain of cross-reference sections read from the end of the file.
struct XrefChain {
  object::Dict trailer;
  std::vector<xref::Revision> revisions;  // oldest first
  xref::XrefIndex index;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> suspects;
  // The walk came back to a section it had read: the sections older than
  // the loop, if any, were never reached.
  bool looped = false;
};

}  // namespace quarn_cos::document::reader
