// What a run reads ahead of its turn comes back whole and in order, however much was read before
// any was taken, and what it holds is counted.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "filework/system.hpp"
#include "filework/work_ahead.hpp"
#include "stub_system.hpp"

namespace {

using md5twin::filework::LaneInput;
using md5twin::filework::ListProblem;
using md5twin::filework::WorkAhead;
using Kind = WorkAhead::Kind;

// One item as pushed, to compare with what comes back.
struct Pushed {
  Kind kind;
  std::string name, path, text;
  uint64_t number;
  int64_t size;
  std::shared_ptr<LaneInput> started;
  ListProblem problem;
};

std::string Show(const WorkAhead::Item& i) {
  return std::to_string(static_cast<int>(i.kind)) + "|" + i.name + "|" + i.path + "|" + i.text + "|" +
         std::to_string(i.number) + "|" + std::to_string(i.size) + "|" + (i.started ? i.started->name : "-") + "|" +
         i.problem.list + "|" + i.problem.error + "|" + std::to_string(static_cast<int>(i.problem.kind));
}

// Items of every kind, with names of every length (none, long, ones that are paths of their own),
// pushed and taken in runs of random length, so that what is held moves to the front many times
// while items wait.
TEST(WorkAhead, ItemsComeBackWholeAndInOrder) {
  md5twin::testing::StubSystem system;
  std::mt19937 rng(5);
  WorkAhead ahead;
  std::vector<Pushed> waiting;
  size_t taken = 0;
  for (int round = 0; round < 400; ++round) {
    const int pushes = static_cast<int>(rng() % 300);
    for (int p = 0; p < pushes; ++p) {
      const size_t n = waiting.size();
      Pushed x{};
      x.kind = static_cast<Kind>(rng() % (static_cast<unsigned>(Kind::ListEnd) + 1));
      if (x.kind == Kind::Problem) {
        x.problem = {"list" + std::to_string(n), ListProblem::Kind::ReadError, "error " + std::to_string(n), n};
        x.number = n;
        ahead.Push(x.problem);
      } else {
        x.name = std::string(rng() % 4 == 0 ? 0 : rng() % 300, static_cast<char>('a' + n % 26)) + std::to_string(n);
        x.path = rng() % 3 == 0 ? "folder/" + x.name : std::string();
        x.text = x.kind == Kind::Checksum ? std::string(32, static_cast<char>('0' + n % 10)) : x.kind == Kind::Skipped ? "a FIFO" : std::string();
        x.number = n * 3;
        x.size = rng() % 5 == 0 ? -1 : static_cast<int64_t>(rng());
        if (rng() % 7 == 0) x.started = std::make_shared<LaneInput>(system, x.name, x.size);
        ahead.Push(x.kind, x.name, x.path, x.text, x.number, x.size, x.started);
        if (x.path.empty()) x.path = x.name;  // as it comes back
      }
      waiting.push_back(x);
    }
    const size_t takes = rng() % 320;
    for (size_t t = 0; t < takes && taken < waiting.size(); ++t, ++taken) {
      ASSERT_FALSE(ahead.Empty());
      WorkAhead::Item item;
      ahead.Take(item);
      const Pushed& x = waiting[taken];
      WorkAhead::Item want;
      want.kind = x.kind;
      want.number = x.number;
      want.size = x.size;
      want.started = x.started;
      if (x.kind == Kind::Problem) {
        want.problem = x.problem;
        want.size = -1;
        // An item taken before keeps its texts where the kind has none.
        want.name = item.name;
        want.path = item.path;
        want.text = item.text;
      } else {
        want.name = x.name;
        want.path = x.path;
        want.text = x.text;
        want.problem = item.problem;
      }
      ASSERT_EQ(Show(item), Show(want)) << "item " << taken;
      EXPECT_EQ(item.started.get(), x.started.get()) << "item " << taken;
    }
    EXPECT_EQ(ahead.Size(), waiting.size() - taken);
  }
  EXPECT_GT(waiting.size(), size_t{50000});
}

// What it holds is the names' and digests' bytes and a few words an item, more for a file started
// ahead (its input and job), and it is full from WorkAhead::kBytes on.
TEST(WorkAhead, WhatItHoldsIsCountedUntilTaken) {
  md5twin::testing::StubSystem system;
  WorkAhead ahead;
  EXPECT_EQ(ahead.Bytes(), 0u);
  const std::string name(100, 'n');
  ahead.Push(Kind::Name, name);
  const size_t one = ahead.Bytes();
  EXPECT_GE(one, 100u);
  EXPECT_LE(one, 150u);
  ahead.Push(Kind::Checksum, name, "dir/" + name, std::string(32, 'f'), 7, 9);
  EXPECT_GE(ahead.Bytes(), one + 100 + 104 + 32);
  const size_t two = ahead.Bytes();
  ahead.Push(Kind::Name, name, {}, {}, 0, 5 << 20, std::make_shared<LaneInput>(system, name, 5 << 20));
  EXPECT_GE(ahead.Bytes(), two + one + 500) << "a started file counts its input and job";
  WorkAhead::Item item;
  for (int i = 0; i < 3; ++i) ahead.Take(item);
  EXPECT_EQ(ahead.Bytes(), 0u);
  EXPECT_TRUE(ahead.Empty());

  size_t pushed = 0;
  while (!ahead.Full()) {
    ahead.Push(Kind::Name, name);
    ++pushed;
  }
  EXPECT_GE(ahead.Bytes(), WorkAhead::kBytes);
  EXPECT_GE(pushed * (name.size() + 40), WorkAhead::kBytes) << "an item costs at most 40 bytes besides its name";
  ahead.Take(item);
  EXPECT_FALSE(ahead.Full()) << "taking makes room";
}

}  // namespace
