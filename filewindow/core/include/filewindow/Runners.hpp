// The file work the programs run: filework::Check and filework::Make, as a session takes them.
#pragma once

#include "filewindow/Session.hpp"

namespace md5twin::filewindow {

Runners FileWorkRunners();

}  // namespace md5twin::filewindow
