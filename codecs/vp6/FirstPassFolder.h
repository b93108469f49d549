#pragma once
// Where the default first-pass statistics files live: a folder of the user's own below the
// temporary folder, so no other local user can plant a file or a link under their fixed names.

#include <string>

namespace vp6 {

// "$TMPDIR/lv-vp6-<uid>" (TMPDIR unset or empty: /tmp), created with mode 0700. Empty when it cannot
// be made, is a link or not a folder, or belongs to someone else or is open to others.
std::string PrivateFirstPassFolder();

}  // namespace vp6
