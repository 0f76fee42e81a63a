#include "filework/habits.hpp"

namespace md5twin::filework {
namespace {

Habits gHabits;

}  // namespace

void SetHabits(const Habits& habits) { gHabits = habits; }
const Habits& CurrentHabits() { return gHabits; }

}  // namespace md5twin::filework
