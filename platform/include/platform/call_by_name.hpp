// Objects and the call of a member by its name at run time.
//
// An Object publishes its public members in a table, in the order of its interface, and answers a
// call of one of them by index. CallByName finds the member by name (case-insensitively, as names
// are matched at run time), checks the number and kinds of the arguments, passes them by value and
// returns a generic Value. ObjectRef is a reference-counted generic reference: the object goes when
// its last reference goes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/bytearray.hpp"
#include "platform/text.hpp"

namespace md5twin::platform {

class Value {
 public:
  enum class Kind { Empty, Integer, Double, String, Bytes };

  Value() = default;
  Value(int32_t v) : v_(v) {}                 // NOLINT(google-explicit-constructor)
  Value(double v) : v_(v) {}                  // NOLINT(google-explicit-constructor)
  Value(Text v) : v_(std::move(v)) {}         // NOLINT(google-explicit-constructor)
  Value(const char16_t* v) : v_(Text(v)) {}   // NOLINT(google-explicit-constructor)
  Value(ByteArray v) : v_(std::move(v)) {}    // NOLINT(google-explicit-constructor)

  Kind GetKind() const noexcept { return static_cast<Kind>(v_.index()); }
  bool IsEmpty() const noexcept { return GetKind() == Kind::Empty; }

  // Conversions. A number converts to an integer by rounding halves to even (error 6 outside the
  // 32-bit range); Empty converts to 0 or "". Text converts to text only, bytes to bytes only; any
  // other conversion raises error 13 (Type mismatch).
  int32_t ToInteger() const;
  double ToDouble() const;
  // Text of the value: a text as it is, Empty as "", a number as its decimal text.
  Text ToText() const;
  const ByteArray& ToBytes() const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, int32_t, double, Text, ByteArray> v_;
};

enum class MemberKind { PropertyGet, Method };

struct MemberInfo {
  std::u16string_view name;
  MemberKind kind;
  // The kind of each parameter; an argument of another kind is converted as Value does it.
  std::vector<Value::Kind> params;
};

class Object {
 public:
  virtual ~Object() = default;
  // The public members, in the order of the class's interface.
  virtual std::span<const MemberInfo> Members() const = 0;
  // Runs member `index` of Members() with arguments already checked and converted to the
  // parameter kinds. A procedure returns an Empty value.
  virtual Value Invoke(size_t index, std::vector<Value>& args) = 0;
};

// Calls the member `name` of `object` with `args`, by value. Raises error 438 for an unknown name,
// 450 for a wrong number of arguments and 13 for an argument of the wrong kind; each message names
// the member.
Value CallByName(Object& object, std::u16string_view name, std::vector<Value> args = {});

class ObjectRef {
 public:
  ObjectRef() = default;
  explicit ObjectRef(std::shared_ptr<Object> object) : object_(std::move(object)) {}

  template <typename T, typename... Args>
  static ObjectRef Create(Args&&... args) {
    return ObjectRef(std::make_shared<T>(std::forward<Args>(args)...));
  }

  // Raises error 91 when the reference holds no object.
  Value CallByName(std::u16string_view name, std::vector<Value> args = {}) const;

  explicit operator bool() const noexcept { return object_ != nullptr; }
  Object* Get() const noexcept { return object_.get(); }
  // Drops this reference; the object goes when it was the last one.
  void Release() noexcept { object_.reset(); }

 private:
  std::shared_ptr<Object> object_;
};

}  // namespace md5twin::platform
