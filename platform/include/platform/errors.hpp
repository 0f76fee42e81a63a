// Numbered run-time errors.
//
// A failure anywhere in the engines is a RuntimeError carrying a number and its text. It passes
// unchanged through every function that does not trap it; only the callers that promise to trap
// (the file digest, the window's handler, the command line) catch it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace md5twin::platform {

// The error numbers the system raises. The numbers are part of the interface: callers and tests
// compare against them.
namespace err {
inline constexpr int32_t InvalidProcedureCall = 5;
inline constexpr int32_t Overflow = 6;
inline constexpr int32_t OutOfMemory = 7;
inline constexpr int32_t SubscriptOutOfRange = 9;
inline constexpr int32_t TypeMismatch = 13;
inline constexpr int32_t InternalError = 51;  // a failure that carries no number of its own
inline constexpr int32_t BadFileNameOrNumber = 52;
inline constexpr int32_t FileNotFound = 53;
inline constexpr int32_t DeviceIoError = 57;
inline constexpr int32_t PermissionDenied = 70;
inline constexpr int32_t PathFileAccessError = 75;
inline constexpr int32_t ObjectVariableNotSet = 91;
inline constexpr int32_t MemberNotFound = 438;
inline constexpr int32_t WrongArgumentCount = 450;
}  // namespace err

// The standard text of an error number ("Overflow", "Subscript out of range", ...).
std::string ErrorText(int32_t number);

class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int32_t number, const std::string& text);
  explicit RuntimeError(int32_t number);

  int32_t Number() const noexcept { return number_; }
  // The error's text, without its number.
  const std::string& Text() const noexcept { return text_; }

 private:
  int32_t number_;
  std::string text_;
};

// Raises error `number` with its standard text ("Overflow"), or with the standard text and a detail
// after it ("Overflow: AddTwoWords"). A text of one's own goes through RuntimeError directly.
[[noreturn]] void Raise(int32_t number);
[[noreturn]] void Raise(int32_t number, const std::string& detail);

}  // namespace md5twin::platform
