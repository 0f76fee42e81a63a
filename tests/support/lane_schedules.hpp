// Messages streamed through an engine's lanes the way a worker streams files, for the tests of
// both lane engines (digestclass::Md5Lanes, native::Md5Lanes) and anything else built on
// lanes::MessageLanes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "lanes/MessageLanes.hpp"

namespace md5twin::testing {

inline std::span<const uint8_t> Bytes(const std::string& s, size_t from, size_t n) {
  return {reinterpret_cast<const uint8_t*>(s.data()) + from, n};
}

// Digests every message through the lanes as a worker digests files: each lane takes the next
// message when it is idle, is fed in pieces of up to `piece` bytes while it wants data, and gives
// its digest back as soon as it is done. With `rng`, the pieces vary in length and go in by Feed
// or by FreeSpace and Commit at random. Returns the digests in the order of the messages.
inline std::vector<std::string> DigestAll(lanes::MessageLanes& lanes, const std::vector<std::string>& messages,
                                          size_t piece, std::mt19937* rng = nullptr) {
  const size_t count = static_cast<size_t>(lanes.LaneCount());
  std::vector<std::string> digests(messages.size());
  std::vector<int> messageOf(count, -1);
  std::vector<size_t> fed(count, 0);
  size_t next = 0, finished = 0;
  while (finished < messages.size()) {
    for (int l = 0; l < lanes.LaneCount(); ++l) {
      int& m = messageOf[static_cast<size_t>(l)];
      size_t& done = fed[static_cast<size_t>(l)];
      if (m < 0 && next < messages.size()) {
        m = static_cast<int>(next++);
        done = 0;
        lanes.Start(l);
      }
      if (m < 0 || !lanes.WantsData(l)) continue;
      const std::string& msg = messages[static_cast<size_t>(m)];
      size_t n = std::min({piece, msg.size() - done, lanes.FreeSpace(l).size()});
      if (rng != nullptr && n > 1) n = 1 + (*rng)() % n;
      if (n == 0) {
        lanes.Finish(l);
      } else if (rng == nullptr || (*rng)() % 2 == 0) {
        lanes.Feed(l, Bytes(msg, done, n));
        done += n;
      } else {
        std::copy_n(msg.data() + done, n, lanes.FreeSpace(l).data());
        lanes.Commit(l, n);
        done += n;
      }
    }
    lanes.Run();
    for (int l = 0; l < lanes.LaneCount(); ++l) {
      int& m = messageOf[static_cast<size_t>(l)];
      if (m >= 0 && lanes.Done(l)) {
        digests[static_cast<size_t>(m)] = lanes::DigestHex(lanes.TakeDigest(l));
        m = -1;
        ++finished;
      }
    }
  }
  return digests;
}

// Block edges first, then random lengths, every fifth one long.
inline std::vector<std::string> MixedMessages(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  const size_t edges[] = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 121, 127, 128, 129};
  std::vector<std::string> messages;
  for (size_t i = 0; i < count; ++i) {
    const size_t n = i < std::size(edges) ? edges[i] : rng() % (i % 5 == 0 ? 70000 : 3000);
    std::string m(n, '\0');
    for (char& c : m) c = static_cast<char>(rng());
    messages.push_back(std::move(m));
  }
  return messages;
}

}  // namespace md5twin::testing
