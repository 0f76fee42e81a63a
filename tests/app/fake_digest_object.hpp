// A digest object for the window's tests: its Md5_String_Calc answers as the test says (a text, a
// wrong value, an error), so that the Click handler's paths can be tried without the real engine.
#pragma once

#include <functional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/call_by_name.hpp"
#include "platform/text.hpp"

namespace md5twin::testing {

class FakeDigestObject final : public platform::Object {
 public:
  explicit FakeDigestObject(std::function<platform::Value(const platform::Text&)> answer) : answer_(std::move(answer)) {}
  std::span<const platform::MemberInfo> Members() const override {
    static const platform::MemberInfo kMembers[] = {
        {u"GetValues", platform::MemberKind::Method, {}},
        {u"Md5_String_Calc", platform::MemberKind::Method, {platform::Value::Kind::String}},
    };
    return kMembers;
  }
  platform::Value Invoke(size_t index, std::vector<platform::Value>& args) override {
    if (index != 1) throw std::logic_error("only Md5_String_Calc may be called");
    return answer_(args.at(0).ToText());
  }

 private:
  std::function<platform::Value(const platform::Text&)> answer_;
};

}  // namespace md5twin::testing
