// The engine md5twin digests files and streams with, and the instruction set its lanes run.
//
//   native   plain 32-bit MD5 (native::Md5Lanes, native::Md5): the machine's speed; the default
//   class1   Class1's arithmetic (digestclass::Md5Lanes for files, a Class1 object for streams)
//   both     each input through both, side by side: their digests must agree
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "digestclass/Class1.hpp"
#include "lanes/Dispatch.hpp"
#include "lanes/MessageLanes.hpp"
#include "platform/bytearray.hpp"

namespace md5twin::filework {

enum class EngineKind { Native, Class1, Both };

// "native", "class1", "both".
std::string_view EngineName(EngineKind kind);
std::optional<EngineKind> ParseEngine(std::string_view name);

// Lanes for a worker: `lanes` of them (one of lanes::kLaneCounts) with the set `isa`.
using MakeLanes = std::function<std::unique_ptr<lanes::MessageLanes>(int lanes, lanes::Isa isa)>;

struct FileEngine {
  EngineKind kind = EngineKind::Native;
  lanes::Isa isa = lanes::BestIsa();
  // For tests only: the second engine of `both` (Class1's when empty), so that a test can make
  // it disagree.
  MakeLanes makeSecond;

  // The lanes a worker keeps busy, and the files one worker digests side by side at close to
  // one file's speed each (a second thread pays from there).
  int LanesPerThread() const;
  int FilesPerThread() const;
  // The worker's lanes: the first engine's (native, or Class1's alone), and with `both` the second
  // (Class1's), else null.
  std::unique_ptr<lanes::MessageLanes> MakeFirst(int lanes) const;
  std::unique_ptr<lanes::MessageLanes> MakeSecond(int lanes) const;
  // What --verbose says of it: "engine native, avx512".
  std::string Describe() const;
};

// The digest of a byte stream through one Class1 object's streaming interface: MD5Init, MD5Update
// in pieces (digestclass::UpdateInPieces), MD5Final, GetValues. Errors of the object (numbered
// run-time errors) pass to the caller.
class Class1Stream {
 public:
  Class1Stream();
  void Feed(const uint8_t* data, size_t size);
  // Finishes the message and returns its digest as 32 lower-case hex digits.
  std::string Finish();

 private:
  digestclass::Class1 object_;
  platform::ByteArray piece_;
};

// The digest of one stream read in turn, through the engine's one-stream form (native::Md5, or a
// Class1Stream), or both.
class StreamDigester {
 public:
  explicit StreamDigester(const FileEngine& engine);
  ~StreamDigester();
  StreamDigester(const StreamDigester&) = delete;
  StreamDigester& operator=(const StreamDigester&) = delete;
  void Feed(const uint8_t* data, size_t size);
  // Finishes the message: the digest as 32 lower-case hex digits, and with `both` the second one
  // in `second` (else it stays empty). Errors of Class1 (numbered run-time errors) pass to the caller.
  std::string Finish(std::string& second);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace md5twin::filework
