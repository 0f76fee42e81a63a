/*
 * Binds the two runs a window session can start, checking and making, to the filework functions,
 * as plain callables that a session takes from outside.
 */
#include "filewindow/Runners.hpp"

namespace md5twin::filewindow {

Runners FileWorkRunners() {
  return {[](const filework::CheckRequest& request, filework::Events& events, const filework::StopFlag& stop,
             const filework::Settings& settings) { return filework::Check(request, events, stop, settings); },
          [](const filework::MakeRequest& request, filework::Events& events, const filework::StopFlag& stop,
             const filework::Settings& settings) { return filework::Make(request, events, stop, settings); }};
}

}  // namespace md5twin::filewindow
