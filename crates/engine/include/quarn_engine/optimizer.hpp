#pragma once
// Optimising a copy of an open document: the whole road from the copy to
// the bytes of a smaller file, in six reported stages. The open document is
// never changed; a cancelled or failed job leaves nothing behind.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_optimize/options.hpp"
#include "quarn_redact/sanitize.hpp"

namespace quarn_engine::optimizer {

// Mixed into the identifier of every optimised copy.
inline constexpr std::uint64_t kOptimizeIdSeed = 0x4F50'5449'4D49'5A45ULL;

struct OptimizeStage {
  struct RemovingUserData {
    bool operator==(const RemovingUserData&) const = default;
  };
  struct MergingFragments {
    bool operator==(const MergingFragments&) const = default;
  };
  struct Image {
    std::size_t done = 0;
    std::size_t total = 0;
    bool operator==(const Image&) const = default;
  };
  struct CleaningUp {
    bool operator==(const CleaningUp&) const = default;
  };
  struct MergingObjects {
    bool operator==(const MergingObjects&) const = default;
  };
  struct Writing {
    bool operator==(const Writing&) const = default;
  };
  std::variant<RemovingUserData, MergingFragments, Image, CleaningUp, MergingObjects, Writing> value;

  template <typename V>
  requires(!std::is_same_v<V, OptimizeStage> && std::is_constructible_v<decltype(value), V>)
      OptimizeStage(V v)
      : value(v) {}

  // The share of the progress bar reached at this stage.
  float fraction() const;
  // The optimiser's own stage as the job reports it.
  static OptimizeStage from(const quarn_optimize::Stage& stage);

  bool operator==(const OptimizeStage&) const = default;
};

using StageCallback = std::function<bool(const OptimizeStage&)>;

struct OptimizeOutcome {
  doc_state::SharedBytes bytes;
  // Hidden-information kinds removed, with how many items each.
  std::vector<std::pair<quarn_redact::sanitize::Hidden, std::uint64_t>> discarded;
  quarn_optimize::OptimizeReport report;
  std::uint64_t merged_objects = 0;
};

// One optimisation of a copy of an open document; worked once.
class OptimizeJob {
 public:
  OptimizeJob(quarn_cos::document::Document document, std::vector<quarn_redact::sanitize::Hidden> hidden,
              quarn_cos::writer::WriteOptions write_options, quarn_optimize::OptimizeOptions options)
      : document_(std::move(document)),
        hidden_(std::move(hidden)),
        write_options_(std::move(write_options)),
        options_(options) {}

  // Runs to the end unless `go_on` answers false at a stage or image.
  std::expected<OptimizeOutcome, error::EditError> work(const StageCallback& go_on) &&;

  const quarn_cos::writer::WriteOptions& write_options() const { return write_options_; }

 private:
  quarn_cos::document::Document document_;
  std::vector<quarn_redact::sanitize::Hidden> hidden_;
  quarn_cos::writer::WriteOptions write_options_;
  quarn_optimize::OptimizeOptions options_;
};

}  // namespace quarn_engine::optimizer
