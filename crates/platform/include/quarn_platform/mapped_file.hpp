#pragma once
// A regular file mapped read-only, for a reader that looks at a few of its
// bytes: only the pages it reads come into memory, and let_go() gives them
// back while nothing reads them (a later read takes them from the file
// again). A one-page command of a file of 50,000 pages then holds the pages
// it read, not the whole file.
//
// The file may change while it is mapped. Were it cut short, a read past its
// new end would end the process (SIGBUS): the mapping reads zeros there
// instead and changed() says so. A change of its bytes in place is told by
// changed() too, from the file's size and modification time. A reader asks
// changed() before it answers, and answers an error when the file changed.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>

namespace quarn_platform::files {

class MappedFile {
 public:
  // Maps the regular file open as `fd` (which the mapping keeps open) at
  // its size now; the errno of a failed call (EINVAL for an empty file).
  static std::expected<std::shared_ptr<const MappedFile>, int> map(int fd);

  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  // Gives back the pages read so far; the bytes read the same afterwards.
  void let_go() const;
  // The file's bytes from `at` read into `into` from the file itself, not
  // through the mapping: none of its pages come into this process's memory.
  // False when fewer could be read (the file cut short, a failed read).
  bool read_at(std::uint64_t at, std::span<std::uint8_t> into) const;
  // Whether the file was cut short under a read, or its size or
  // modification time are no longer those it had when mapped.
  bool changed() const;

 private:
  MappedFile() = default;

  int fd_ = -1;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t slot_ = 0;
  std::int64_t mtime_sec_ = 0;
  std::int64_t mtime_nsec_ = 0;
};

}  // namespace quarn_platform::files
