#include "core/self_test.hpp"

#include "core/exit_codes.hpp"
#include "filework/reason.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

#include "digestclass/Class1.hpp"
#include "native/Md5Lanes.hpp"
#include "native/Md5.hpp"
#include "platform/ansi.hpp"
#include "platform/bytearray.hpp"
#include "platform/call_by_name.hpp"
#include "platform/errors.hpp"
#include "platform/text.hpp"
#include "textdigest/Module2.hpp"

namespace md5twin::cli {
namespace {

using knowndigests::KnownDigest;

// The piece sizes fed to MD5Update, in turn: around the block size, odd sizes, and the most one
// call takes, so that pieces start and end anywhere in a block.
constexpr std::array<int32_t, 9> kPieces = {1, 63, 64, 65, 7, 1000, 32767, 3, 128};

std::string Upper(const platform::Text& t) { return platform::ToUtf8(platform::UCase(t)); }

std::string ByModule(const KnownDigest& k) {
  platform::SetSystemAnsiCodePage(k.codePage);
  return Upper(Module2::TextDigest(platform::FromUtf8(k.text), 32));
}

std::string ByObjectCalledByName(const KnownDigest& k) {
  platform::SetSystemAnsiCodePage(k.codePage);
  platform::ObjectRef object = digestclass::CreateClass1();
  const std::string hex = platform::ToUtf8(
      object.CallByName(u"Md5_String_Calc", {platform::Value(platform::FromUtf8(k.text))}).ToText());
  object.Release();
  return hex;
}

std::string ByStreamInPieces(const KnownDigest& k) {
  digestclass::Class1 object;
  platform::ByteArray piece(0, *std::max_element(kPieces.begin(), kPieces.end()) - 1);
  object.MD5Init();
  size_t at = 0;
  for (size_t turn = 0; at < k.message.size(); ++turn) {
    const size_t n = std::min(static_cast<size_t>(kPieces[turn % kPieces.size()]), k.message.size() - at);
    std::memcpy(piece.Data(), k.message.data() + at, n);
    const int32_t length = static_cast<int32_t>(n);
    object.MD5Update(length, piece);
    at += n;
  }
  object.MD5Final();
  return platform::ToUtf8(object.GetValues());
}

std::span<const uint8_t> MessageBytes(const KnownDigest& k) {
  return {reinterpret_cast<const uint8_t*>(k.message.data()), k.message.size()};
}

std::string NativeInPieces(const KnownDigest& k) {
  native::Md5 md5;
  const std::span<const uint8_t> bytes = MessageBytes(k);
  size_t at = 0;
  for (size_t turn = 0; at < bytes.size(); ++turn) {
    const size_t n = std::min(static_cast<size_t>(kPieces[turn % kPieces.size()]), bytes.size() - at);
    md5.Update(bytes.subspan(at, n));
    at += n;
  }
  return knowndigests::Upper(native::DigestHex(md5.Final()));
}

// The message on every lane of the engine's widest kernel, each lane starting a block later than
// the one before; the lanes must agree, and their digest is the result.
std::string NativeOnLanes(const KnownDigest& k, lanes::Isa isa) {
  native::Md5Lanes engine(0, isa, 128);
  const std::span<const uint8_t> bytes = MessageBytes(k);
  const int n = engine.LaneCount();
  std::vector<size_t> at(static_cast<size_t>(n), 0);
  for (int l = 0; l < n; ++l) engine.Start(l);
  for (int round = 0;; ++round) {
    bool open = false;
    for (int l = 0; l < n; ++l) {
      size_t& pos = at[static_cast<size_t>(l)];
      if (l > round || !engine.WantsData(l)) continue;
      const size_t piece = std::min(engine.FreeSpace(l).size(), bytes.size() - pos);
      engine.Feed(l, bytes.subspan(pos, piece));
      pos += piece;
      if (pos == bytes.size()) engine.Finish(l);
    }
    engine.Run();
    for (int l = 0; l < n; ++l) open |= !engine.Done(l);
    if (!open) break;
  }
  std::string first;
  for (int l = 0; l < n; ++l) {
    const std::string hex = native::DigestHex(engine.TakeDigest(l));
    if (l == 0) first = hex;
    if (hex != first) return "lanes differ";
  }
  return knowndigests::Upper(first);
}

// The ANSI bytes of the text, taken as if they were a digest to compare: equal exactly when the
// conversion gives the table's bytes.
std::string ConvertedBytes(const KnownDigest& k) {
  const std::vector<uint8_t> bytes = platform::TextToAnsi(platform::FromUtf8(k.text), k.codePage);
  return std::string(bytes.begin(), bytes.end()) == k.message ? "" : "differ";
}

struct Group {
  std::string name;
  std::function<std::string(const KnownDigest&)> run;  // the result to compare
  bool digest;                                         // compared with the digest, else with ""
};

}  // namespace

int RunSelfTest(Console& console, const std::vector<KnownDigest>& table, lanes::Isa isa) {
  const Group groups[] = {
      {"ANSI bytes of the texts (platform)", ConvertedBytes, false},
      {"Module2 TextDigest", ByModule, true},
      {"Class1 Md5_String_Calc, called by name", ByObjectCalledByName, true},
      {"Class1 MD5Update in uneven pieces", ByStreamInPieces, true},
      {"native engine, one stream in uneven pieces", NativeInPieces, true},
      {"native engine, " + std::string(lanes::IsaName(isa)) + " lanes",
       [isa](const KnownDigest& k) { return NativeOnLanes(k, isa); }, true},
  };
  bool allGood = true;
  for (const Group& g : groups) {
    std::string failed;
    size_t good = 0;
    for (const KnownDigest& k : table) {
      std::string why;  // after the name of a failing case: the error it raised
      bool ok = false;
      try {
        ok = g.run(k) == (g.digest ? knowndigests::Upper(k.md5) : std::string());
      } catch (const std::exception& e) {
        why = " (" + ErrorReason(e) + ")";
      }
      if (ok) {
        ++good;
      } else {
        failed += (failed.empty() ? " " : ", ") + k.name + why;
      }
    }
    platform::SetSystemAnsiCodePage(0);
    std::string line = g.name + ": ";
    if (failed.empty()) {
      line += "OK, " + std::to_string(good) + " of " + std::to_string(table.size());
    } else {
      line += "FAILED, " + std::to_string(table.size() - good) + " of " + std::to_string(table.size()) + ":" + failed;
      allGood = false;
    }
    console.Out(line + "\n");
  }
  return allGood ? exit_code::kOk : exit_code::kFailure;
}

}  // namespace md5twin::cli
