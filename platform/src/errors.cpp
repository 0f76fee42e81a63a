/*
 * Turns run-time error numbers into exceptions. Both forms of Raise take the standard text from
 * ErrorText, one of them adding a detail after a colon, and throw a RuntimeError that carries the
 * number, the text and a full message for what().
 */
#include "platform/errors.hpp"

namespace md5twin::platform {

std::string ErrorText(int32_t number) {
  switch (number) {
    case err::InvalidProcedureCall: return "Invalid procedure call or argument";
    case err::Overflow: return "Overflow";
    case err::OutOfMemory: return "Out of memory";
    case err::SubscriptOutOfRange: return "Subscript out of range";
    case err::TypeMismatch: return "Type mismatch";
    case err::InternalError: return "Internal error";
    case err::BadFileNameOrNumber: return "Bad file name or number";
    case err::FileNotFound: return "File not found";
    case err::DeviceIoError: return "Device I/O error";
    case err::PermissionDenied: return "Permission denied";
    case err::PathFileAccessError: return "Path/File access error";
    case err::ObjectVariableNotSet: return "Object variable or With block variable not set";
    case err::MemberNotFound: return "Object doesn't support this property or method";
    case err::WrongArgumentCount: return "Wrong number of arguments or invalid property assignment";
    // A number without a text of its own ends here, so every number gives a message.
    default: return "Application-defined or object-defined error";
  }
}

namespace {
std::string WhatText(int32_t number, const std::string& text) {
  return "Run-time error '" + std::to_string(number) + "': " + text;
}
}  // namespace

// The base class keeps the message with its "Run-time error" prefix, text_ the part without it, so
// that a handler can extend the text and throw again without doubling the prefix.
RuntimeError::RuntimeError(int32_t number, const std::string& text)
    : std::runtime_error(WhatText(number, text)), number_(number), text_(text) {}

RuntimeError::RuntimeError(int32_t number) : RuntimeError(number, ErrorText(number)) {}

void Raise(int32_t number) { throw RuntimeError(number); }
void Raise(int32_t number, const std::string& detail) { throw RuntimeError(number, ErrorText(number) + ": " + detail); }

}  // namespace md5twin::platform

#include "platform/checked.hpp"

namespace md5twin::platform::detail {
void RaiseOverflow() { Raise(err::Overflow); }
}  // namespace md5twin::platform::detail
