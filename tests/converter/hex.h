// Byte-for-byte comparisons show their differences as hex dumps.
#pragma once

#include "tool_runner.h"

namespace dbk {
using dbk::testing::hex_dump;
}
