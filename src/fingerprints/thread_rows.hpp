// The fingerprint kinds lease their per-thread working rows through the
// library's shared lease.
#pragma once

#include "base/thread_rows.hpp"
