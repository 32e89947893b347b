// Byte-for-byte comparisons show their differences as hex dumps.
#pragma once

#include "tool_runner.h"

namespace dbk::ilcv {
using dbk::testing::hex_dump;
}
