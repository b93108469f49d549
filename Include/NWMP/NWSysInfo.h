#pragma once
// System facts the servers size themselves by; each is read once and kept.

namespace NW {

// Processors online, at least 1.
int nw_processor_count();
// The kernel's major version.
int nw_os_major_version();

}  // namespace NW
