// Check and Make on the operating system's own files: the native engine on the widest instruction
// set the processor has, one thread per core unless the settings say otherwise.
#include <memory>

#include "filework/FileWork.hpp"
#include "filework/drivers.hpp"
#include "filework/os_system.hpp"

namespace md5twin::filework {
namespace {

template <typename Go>
RunResult OnThisSystem(const StopFlag& stop, const Settings& settings, Go go) {
  const std::unique_ptr<System> system = OsSystem();
  RunSetup setup{*system};  // names joined and read as the system has them
  setup.jobs = settings.jobs;
  setup.stop = &stop;
  return go(setup);
}

}  // namespace

RunResult Check(const CheckRequest& request, Events& events, const StopFlag& stop, const Settings& settings) {
  return OnThisSystem(stop, settings, [&](const RunSetup& setup) { return RunCheck(setup, request, events); });
}

RunResult Make(const MakeRequest& request, Events& events, const StopFlag& stop, const Settings& settings) {
  return OnThisSystem(stop, settings, [&](const RunSetup& setup) {
    MakeInputs inputs;
    inputs.names = request.paths;
    inputs.recursive = request.recursive;
    return RunMake(setup, inputs, events);
  });
}

}  // namespace md5twin::filework
