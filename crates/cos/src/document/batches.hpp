#pragma once
// Work of an opening over many items (the kids of a large node, the rows of
// a large cross-reference section) split into batches on a few threads, the
// calling thread among them: each batch is done once, by whichever thread
// takes it, and the caller reads the results in order once all are done.

#include <cstddef>
#include <functional>
#include <string>

namespace quarn_cos::document {

// Calls fn(from, to) for each batch [from, to) of [0, count), `batch` items
// at a time, on up to four threads named `name`, and returns once every
// batch is done. `fn` must not throw. A thread that cannot be started
// leaves its share to the others.
void in_batches(std::size_t count, std::size_t batch, const std::string& name,
                const std::function<void(std::size_t, std::size_t)>& fn);

}  // namespace quarn_cos::document
