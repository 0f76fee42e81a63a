// Both lane engines (Class1's arithmetic in Md5Lanes, the native one in native::Md5Lanes) under
// made-up schedules, at every lane count and instruction set the processor has: messages started,
// fed in pieces of any size (through Feed or FreeSpace/Commit), finished, abandoned, restarted and
// read back in any order, Run called at any moment. The two engines, of the same count, set and
// buffer, take every step of the schedule side by side. A model keeps each lane's stage and the
// bytes its message took; whenever a lane is done, its digest from each engine must be OpenSSL's
// digest of those bytes (so the engines agree), and the lane's stage as each engine reports it
// (WantsData, Done) must agree with the model throughout. Lanes that sit a round out, lanes packed into a smaller
// transform when few are active, and lanes refilled while others are mid-message are all reached.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "digestclass/Md5Lanes.hpp"
#include "fuzz_input.hpp"
#include "native/Md5Lanes.hpp"
#include "reference_md5.hpp"

using namespace md5twin;
using digestclass::LaneIsa;
using digestclass::Md5Lanes;

namespace {

using fuzz::Fail;
using fuzz::Input;

enum class Stage { Idle, Open, Closing };

struct LaneModel {
  Stage stage = Stage::Idle;
  std::string bytes;  // the message so far
};

class Schedule {
 public:
  Schedule(std::vector<lanes::MessageLanes*> engines, size_t capacity)
      : engines_(std::move(engines)), lanes_(*engines_.front()), capacity_(capacity),
        model_(static_cast<size_t>(lanes_.LaneCount())) {}

  void Start(int l) {
    Collect(l);
    LaneModel& m = model_[static_cast<size_t>(l)];
    if (m.stage != Stage::Idle) return;
    for (lanes::MessageLanes* e : engines_) e->Start(l);
    m = LaneModel{Stage::Open, {}};
  }

  void Feed(int l, Input& in, uint16_t want, bool viaCommit) {
    LaneModel& m = model_[static_cast<size_t>(l)];
    if (m.stage != Stage::Open) return;
    const size_t n = std::min<size_t>(want, lanes_.FreeSpace(l).size());
    std::vector<uint8_t> piece(n);
    // What the input lacks is a pattern that varies with the lane and the place in its message.
    const uint32_t salt = static_cast<uint32_t>(m.bytes.size()) + static_cast<uint32_t>(l) * 7919u;
    for (size_t i = in.Take(piece.data(), n); i < n; ++i)
      piece[i] = static_cast<uint8_t>((i + salt) * 2654435761u >> 24);
    for (lanes::MessageLanes* e : engines_) {
      if (viaCommit) {
        const std::span<uint8_t> space = e->FreeSpace(l);
        if (space.size() < n) Fail("the engines' buffers differ");
        if (n > 0) std::memcpy(space.data(), piece.data(), n);
        e->Commit(l, n);
      } else {
        e->Feed(l, piece);
      }
    }
    m.bytes.append(reinterpret_cast<const char*>(piece.data()), n);
  }

  void Finish(int l) {
    LaneModel& m = model_[static_cast<size_t>(l)];
    if (m.stage != Stage::Open) return;
    for (lanes::MessageLanes* e : engines_) e->Finish(l);
    m.stage = Stage::Closing;
  }

  void Abandon(int l) {
    for (lanes::MessageLanes* e : engines_) e->Abandon(l);
    model_[static_cast<size_t>(l)] = LaneModel{};
  }

  void Run() {
    for (lanes::MessageLanes* e : engines_) e->Run();
    for (int l = 0; l < lanes_.LaneCount(); ++l) Collect(l);
    Check();
  }

  // Ends every open message and runs until all are read back.
  void Drain() {
    for (int l = 0; l < lanes_.LaneCount(); ++l) Finish(l);
    // Each Run transforms at least one block of a closing lane; a closing lane holds at most its
    // buffer and the padding.
    for (size_t round = 0; round <= (capacity_ + 128) / 64 + 1 && Closing(); ++round) Run();
    if (Closing()) Fail("closing lanes never got done");
  }

 private:
  bool Closing() const {
    return std::any_of(model_.begin(), model_.end(), [](const LaneModel& m) { return m.stage == Stage::Closing; });
  }

  // Takes lane l's digest if it is done and checks it.
  void Collect(int l) {
    LaneModel& m = model_[static_cast<size_t>(l)];
    if (!lanes_.Done(l)) return;
    if (m.stage != Stage::Closing) Fail("lane " + std::to_string(l) + " done without being finished");
    const std::string want = testing::ReferenceMd5(m.bytes);
    for (size_t e = 0; e < engines_.size(); ++e) {
      if (!engines_[e]->Done(l)) Fail("lane " + std::to_string(l) + " done in one engine only");
      const std::string got = lanes::DigestHex(engines_[e]->TakeDigest(l));
      if (got != want)
        Fail(std::string(e == 0 ? "Md5Lanes, " : "native::Md5Lanes, ") + std::string(lanes::IsaName(lanes_.Isa())) + ", " +
             std::to_string(lanes_.LaneCount()) + " lanes, lane " + std::to_string(l) + ", " +
             std::to_string(m.bytes.size()) + " bytes: digest " + got + ", OpenSSL " + want);
    }
    m = LaneModel{};
  }

  void Check() const {
    for (int l = 0; l < lanes_.LaneCount(); ++l) {
      const LaneModel& m = model_[static_cast<size_t>(l)];
      for (const lanes::MessageLanes* e : engines_) {
        if (m.stage != Stage::Open && e->WantsData(l)) Fail("lane " + std::to_string(l) + " wants data but is not open");
        if (m.stage != Stage::Closing && e->Done(l)) Fail("lane " + std::to_string(l) + " done but not finished");
        if (e->WantsData(l) != lanes_.WantsData(l) || e->Done(l) != lanes_.Done(l))
          Fail("lane " + std::to_string(l) + ": the engines disagree on its stage");
      }
    }
  }

  std::vector<lanes::MessageLanes*> engines_;  // Md5Lanes first
  lanes::MessageLanes& lanes_;                  // the first, whose stage the model follows
  size_t capacity_;
  std::vector<LaneModel> model_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  // The set and the lane count from the first byte, the buffer from the second (128 bytes to 4 KiB).
  std::vector<LaneIsa> sets;
  for (const LaneIsa isa : {LaneIsa::Baseline, LaneIsa::Avx2, LaneIsa::Avx512})
    if (digestclass::LaneIsaSupported(isa)) sets.push_back(isa);
  const uint8_t choice = in.Byte();
  const LaneIsa isa = sets[choice % sets.size()];
  constexpr size_t kCounts = std::size(lanes::kLaneCounts);
  const int lanes = md5twin::lanes::kLaneCounts[(choice / sets.size()) % kCounts];
  const size_t capacity = 64 * (2 + in.Byte() % 63);
  Md5Lanes class1(lanes, isa, capacity);
  native::Md5Lanes fast(lanes, isa, capacity);
  Schedule schedule({&class1, &fast}, capacity);

  while (in.More()) {
    const uint8_t op = in.Byte();
    const int l = static_cast<int>(in.Byte() % static_cast<unsigned>(lanes));
    switch (op % 8) {
      case 0:
      case 1: schedule.Start(l); break;
      case 2:
      case 3: {
        // Short pieces mostly, now and then one that fills the buffer.
        const uint16_t raw = in.U16();
        const uint16_t want = (raw & 0x8000) != 0 ? static_cast<uint16_t>(raw & 0x7FFF) : static_cast<uint16_t>(raw % 200);
        schedule.Feed(l, in, want, (op & 16) != 0);
        break;
      }
      case 4: schedule.Finish(l); break;
      case 5: schedule.Abandon(l); break;
      default: schedule.Run(); break;
    }
  }
  schedule.Drain();
  return 0;
}
