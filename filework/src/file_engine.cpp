/*
 * Picks the MD5 code that digests files and offers it in two forms: lanes that take many messages
 * side by side, and a stream fed piece by piece. The engine's kind steers both forms. With Both,
 * the native code gives the main digest and the class code a second one from the same bytes. A
 * stream takes its pieces in file order, then Finish.
 */
#include "filework/file_engine.hpp"

#include <algorithm>

#include "digestclass/Md5Lanes.hpp"
#include "platform/text.hpp"
#include "native/Md5Lanes.hpp"
#include "native/Md5.hpp"

namespace md5twin::filework {

Class1Stream::Class1Stream() { object_.MD5Init(); }

void Class1Stream::Feed(const uint8_t* data, size_t size) {
  // An empty piece stops here, so data may be null when size is 0.
  if (size > 0) digestclass::UpdateInPieces(object_, {data, size}, piece_);
}

std::string Class1Stream::Finish() {
  object_.MD5Final();
  return platform::ToUtf8(platform::LCase(object_.GetValues()));
}

std::string_view EngineName(EngineKind kind) {
  switch (kind) {
    case EngineKind::Class1: return "class1";
    case EngineKind::Both: return "both";
    default: return "native";
  }
}

std::optional<EngineKind> ParseEngine(std::string_view name) {
  // Names are compared through EngineName, so the two functions can't disagree. The match is
  // exact: "Native" gives nullopt.
  for (const EngineKind k : {EngineKind::Native, EngineKind::Class1, EngineKind::Both})
    if (name == EngineName(k)) return k;
  return std::nullopt;
}

int FileEngine::LanesPerThread() const {
  switch (kind) {
    case EngineKind::Native: return native::Md5Lanes::DefaultLanes(isa);
    case EngineKind::Class1: return digestclass::Md5Lanes::DefaultLanes(isa);
    // Both engines use the same lane numbers, so the smaller default wins: 16 and 8 give 8.
    default: return std::min(native::Md5Lanes::DefaultLanes(isa), digestclass::Md5Lanes::DefaultLanes(isa));
  }
}

int FileEngine::FilesPerThread() const {
  // With both, Class1's arithmetic sets the pace.
  return kind == EngineKind::Native ? native::Md5Lanes::MessagesAtFullSpeed(isa)
                                    : digestclass::Md5Lanes::MessagesAtFullSpeed(isa);
}

std::unique_ptr<lanes::MessageLanes> FileEngine::MakeFirst(int lanes) const {
  if (kind == EngineKind::Class1) return std::make_unique<digestclass::Md5Lanes>(lanes, isa);
  return std::make_unique<native::Md5Lanes>(lanes, isa);
}

std::unique_ptr<lanes::MessageLanes> FileEngine::MakeSecond(int lanes) const {
  // Null tells the caller there is no second digest to run.
  if (kind != EngineKind::Both) return nullptr;
  if (makeSecond) return makeSecond(lanes, isa);
  return std::make_unique<digestclass::Md5Lanes>(lanes, isa);
}

std::string FileEngine::Describe() const {
  return "engine " + std::string(EngineName(kind)) + ", " + lanes::IsaReport(isa);
}

struct StreamDigester::Impl {
  EngineKind kind;
  native::Md5 native;
  std::optional<Class1Stream> class1;
};

StreamDigester::StreamDigester(const FileEngine& engine) : impl_(std::make_unique<Impl>()) {
  impl_->kind = engine.kind;
  if (engine.kind != EngineKind::Native) impl_->class1.emplace();
}

// Defined here because unique_ptr needs the complete Impl to delete it.
StreamDigester::~StreamDigester() = default;

void StreamDigester::Feed(const uint8_t* data, size_t size) {
  if (impl_->kind != EngineKind::Class1) impl_->native.Update({data, size});
  if (impl_->class1) impl_->class1->Feed(data, size);
}

std::string StreamDigester::Finish(std::string& second) {
  // Cleared first, so a reused string keeps no old digest; it stays empty unless the kind is Both.
  second.clear();
  switch (impl_->kind) {
    // Returns early because the native digest was fed nothing.
    case EngineKind::Class1: return impl_->class1->Finish();
    case EngineKind::Both: second = impl_->class1->Finish(); break;
    default: break;
  }
  return lanes::DigestHex(impl_->native.Final());
}

}  // namespace md5twin::filework
