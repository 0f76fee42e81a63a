/*
 * Turns an exception into message text, adding the error number when it is a
 * platform::RuntimeError.
 */
#include "filework/reason.hpp"

#include "platform/errors.hpp"

namespace md5twin::filework {

std::string ErrorReason(const std::exception& e) {
  if (const auto* r = dynamic_cast<const platform::RuntimeError*>(&e))
    return r->Text() + " (error " + std::to_string(r->Number()) + ")";
  return e.what();
}

}  // namespace md5twin::filework
