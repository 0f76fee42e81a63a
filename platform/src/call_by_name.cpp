/*
 * Calls an object's member by name at run time. The name is looked up in the table from Members(),
 * the arguments are converted one by one to the kinds the member declares, and the member's index
 * goes to Invoke with the converted values. The conversions of Value raise on a kind or range that
 * does not fit, and CallByName rethrows that error with the argument's position and the member's
 * name added.
 */
#include "platform/call_by_name.hpp"

#include <cmath>
#include <string>

#include "platform/errors.hpp"

namespace md5twin::platform {

int32_t Value::ToInteger() const {
  switch (GetKind()) {
    case Kind::Empty: return 0;
    case Kind::Integer: return std::get<int32_t>(v_);
    case Kind::Double: {
      const double d = std::nearbyint(std::get<double>(v_));  // default rounding: halves to even
      // The negated range test also catches NaN, which fails both comparisons. 2147483647.5 rounds
      // to 2147483648 and overflows.
      if (!(d >= -2147483648.0 && d <= 2147483647.0)) Raise(err::Overflow);
      return static_cast<int32_t>(d);
    }
    default: Raise(err::TypeMismatch);
  }
}

double Value::ToDouble() const {
  switch (GetKind()) {
    case Kind::Empty: return 0.0;
    case Kind::Integer: return std::get<int32_t>(v_);
    case Kind::Double: return std::get<double>(v_);
    default: Raise(err::TypeMismatch);
  }
}

Text Value::ToText() const {
  switch (GetKind()) {
    case Kind::Empty: return Text();
    case Kind::Integer: return DecimalText(std::get<int32_t>(v_));
    case Kind::Double: {
      char buf[32];
      // Fifteen significant digits hide binary noise: 0.1 + 0.2 gives "0.3".
      std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(v_));
      return FromAscii(buf);
    }
    case Kind::String: return std::get<Text>(v_);
    default: Raise(err::TypeMismatch);
  }
}

const ByteArray& Value::ToBytes() const {
  if (GetKind() != Kind::Bytes) Raise(err::TypeMismatch);
  return std::get<ByteArray>(v_);
}

namespace {

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  // Only ASCII letters fold; other characters have to match exactly.
  const auto fold = [](char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

Value Convert(const Value& v, Value::Kind to) {
  switch (to) {
    case Value::Kind::Empty: return v;
    case Value::Kind::Integer: return Value(v.ToInteger());
    case Value::Kind::Double: return Value(v.ToDouble());
    case Value::Kind::String:
      // ToText would format a number, so numbers are refused here first; Empty passes and becomes
      // an empty text.
      if (v.GetKind() != Value::Kind::String && v.GetKind() != Value::Kind::Empty) Raise(err::TypeMismatch);
      return Value(v.ToText());
    case Value::Kind::Bytes: return Value(v.ToBytes());
  }
  Raise(err::TypeMismatch);
}

}  // namespace

Value CallByName(Object& object, std::u16string_view name, std::vector<Value> args) {
  const std::span<const MemberInfo> members = object.Members();
  for (size_t i = 0; i < members.size(); ++i) {
    const MemberInfo& m = members[i];
    if (!SameName(m.name, name)) continue;
    const std::string who = ToUtf8(m.name);
    if (args.size() != m.params.size())
      Raise(err::WrongArgumentCount, "'" + who + "' takes " +
                                         std::to_string(m.params.size()) + ", not " + std::to_string(args.size()));
    for (size_t k = 0; k < args.size(); ++k) {
      try {
        args[k] = Convert(args[k], m.params[k]);
      } catch (const RuntimeError& e) {
        throw RuntimeError(e.Number(), e.Text() + ": argument " + std::to_string(k + 1) + " of '" + who + "'");
      }
    }
    // Invoke gets the position in Members(), so the two must agree on the order.
    return object.Invoke(i, args);
  }
  Raise(err::MemberNotFound, "'" + ToUtf8(name) + "'");
}

Value ObjectRef::CallByName(std::u16string_view name, std::vector<Value> args) const {
  if (!object_) Raise(err::ObjectVariableNotSet);
  return platform::CallByName(*object_, name, std::move(args));
}

}  // namespace md5twin::platform
