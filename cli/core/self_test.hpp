// md5twin --self-test: both engines, the digest object's streaming interface fed in uneven pieces,
// and the native engine (one stream, and its lanes with the instruction set in force), on the table
// of known digests. One line per group on standard output; the exit code is 0
// when every case of every group agrees, 1 otherwise, with the failing cases named in their line.
#pragma once

#include <vector>

#include "core/console.hpp"
#include "knowndigests/known_digests.hpp"
#include "lanes/Dispatch.hpp"

namespace md5twin::cli {

int RunSelfTest(Console& console,
                const std::vector<knowndigests::KnownDigest>& table = knowndigests::KnownDigests(),
                lanes::Isa isa = lanes::BestIsa());

}  // namespace md5twin::cli
