// The tests' names for the one table of known digests (knowndigests/), which the program's
// self-test carries too.
#pragma once

#include "knowndigests/known_digests.hpp"

namespace md5twin::testing {

using knowndigests::KnownDigest;
using knowndigests::KnownDigests;
using knowndigests::Pattern;
using knowndigests::Repeat;
using knowndigests::Upper;

}  // namespace md5twin::testing
