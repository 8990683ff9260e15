#pragma once
// Where a row may break inside a run of Chinese, Japanese or Korean text.

namespace quarn_edit::linebreak {

// True when a row may end after `previous` and the next begin with `next`.
bool between(char32_t previous, char32_t next);

}  // namespace quarn_edit::linebreak
