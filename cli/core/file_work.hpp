// The command line is built on the file work (filework/): its systems, runs and results are the
// command line's own words too.
#pragma once

#include "filework/FileWork.hpp"
#include "filework/drivers.hpp"
#include "filework/habits.hpp"
#include "filework/system.hpp"

namespace md5twin::cli {
using namespace md5twin::filework;  // NOLINT(google-build-using-namespace): one library's two layers
}  // namespace md5twin::cli
