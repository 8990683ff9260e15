#pragma once
// The neural-network runtime, loaded from its shared library when first
// needed. Only the few operations recognition uses are reached; a library of
// another version is refused rather than called through a table of another
// shape.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quarn_ocr::runtime {

// The one version whose table of operations this code knows.
inline constexpr const char* kVersion = "1.30.0";
// Model files are read whole; none is larger than this.
inline constexpr std::uint64_t kMaxModelBytes = 256ull << 20;

struct Tensor {
  std::vector<std::int64_t> shape;
  std::vector<float> values;  // row-major
  bool is_float = false;      // otherwise shape and values are left empty
};

// Where a model's runs do their work: on the process's shared pool of
// workers, or on the thread that calls `run` alone (for a model run many
// times over small inputs, from several threads of the caller's at once).
enum class Threads : std::uint8_t { SharedPool, Caller };

// What the runtime's arena does with the working memory a run no longer
// holds when the run ends: hands it back, or keeps it for a next run of
// like shape that follows at once (the bands of one page's detection),
// which would otherwise map and fault in the same tens of MB afresh.
enum class Arena : std::uint8_t { Shrink, Keep };

// Threads the shared pool has, and as many as a caller should run a
// `Threads::Caller` model on at once.
int pool_size();

// A loaded model; runs may overlap on several threads.
class Model {
 public:
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;
  std::size_t input_count() const { return inputs_.size(); }
  // Runs with `input` bound to the first input and answers every output
  // in order; only float tensors come back with their shape and values.
  // A run that keeps the arena is followed by one that shrinks it.
  std::expected<std::vector<Tensor>, std::string> run(std::span<const std::int64_t> shape,
                                                      std::span<const float> values,
                                                      Arena arena = Arena::Shrink) const;

 private:
  friend std::expected<std::unique_ptr<Model>, std::string> load_bytes(std::span<const std::uint8_t>, Threads);
  Model() = default;
  void* session_ = nullptr;
  std::vector<std::string> inputs_, outputs_;
};

// Loads the runtime when needed and a model from its bytes; the error is the
// runtime's own text.
std::expected<std::unique_ptr<Model>, std::string> load_bytes(std::span<const std::uint8_t> bytes,
                                                              Threads threads = Threads::SharedPool);
// Reads the file (at most kMaxModelBytes) and loads it.
std::expected<std::unique_ptr<Model>, std::string> load_file(const std::string& path,
                                                             Threads threads = Threads::SharedPool);

// Where the shared library was sought, in order (for reports).
std::vector<std::string> library_candidates();

}  // namespace quarn_ocr::runtime
