/*
 * Runs get_key against a scripted key source and checks the key it returns, the exact order of its
 * polls and waits, and what it leaves unread. Most cases go through run_get_key, which makes a
 * fresh source for one call; the last test keeps one source across two calls, because the second
 * must read on where the first stopped.
 */
#include "ui/key_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "support/key_printer.h"

namespace plixen {
namespace {

Key ext(int scan) { return Key::extended(static_cast<std::uint8_t>(scan)); }
Key chr(int code) { return Key::character(static_cast<std::uint8_t>(code)); }
// As a script entry this is a poll that finds no key; it still uses up one poll.
const Key none;

// Hands out scripted poll results and logs every call. It ends a call
// that would poll past the script with an Esc after failing the test.
class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(std::deque<Key> polls) : polls_(std::move(polls)) {}

  Key poll_key() override {
    log.push_back("poll");
    if (polls_.empty()) {
      ADD_FAILURE() << "polled past the end of the script";
      return chr(27);
    }
    const Key key = polls_.front();
    polls_.pop_front();
    return key;
  }

  // Returns at once and adds no key, so the script alone decides what the next poll finds.
  void wait_for_key() override { log.push_back("wait"); }

  const std::deque<Key>& left() const { return polls_; }
  std::vector<std::string> log;

 private:
  std::deque<Key> polls_;
};

struct Outcome {
  Key key;
  std::vector<std::string> log;
  std::deque<Key> left;
};

Outcome run_get_key(std::deque<Key> polls) {
  ScriptedKeys keys(std::move(polls));
  const Key key = get_key(keys);
  return {key, keys.log, keys.left()};
}

TEST(GetKeyTest, AcceptsEscEnterQAndExtendedKeys) {
  // The expected keys are spelt out, not taken from the named keys, so a
  // named key that changed would show here.
  const std::pair<Key, Key> cases[] = {
      {chr(27), chr(27)}, {chr(13), chr(13)}, {chr('Q'), chr('Q')}, {chr('q'), chr('Q')},
      {ext(73), ext(73)}, {ext(81), ext(81)}, {ext(59), ext(59)},   {ext(16), ext(16)},  // Alt+Q
      {ext(3), ext(3)},   {ext(15), ext(15)}, {ext(140), ext(140)}, {ext(132), ext(132)},
  };
  for (const auto& [pressed, accepted] : cases) {
    SCOPED_TRACE(::testing::PrintToString(pressed));
    const Outcome outcome = run_get_key({pressed});
    EXPECT_EQ(outcome.key, accepted);
    // A single poll also shows that an accepted key ends the call without a wait.
    EXPECT_EQ(outcome.log, std::vector<std::string>{"poll"});
  }
}

TEST(GetKeyTest, DropsEveryOtherCharacter) {
  for (int b = 0; b < 256; ++b) {
    // Code 0 stays in the loop: it must count as a dropped character, not as no key, or a wait
    // would show in the log.
    if (b == 27 || b == 13 || b == 'Q' || b == 'q') continue;
    SCOPED_TRACE(b);
    const Outcome outcome = run_get_key({chr(b), chr('\r')});
    EXPECT_EQ(outcome.key, chr(13));
    EXPECT_EQ(outcome.log, (std::vector<std::string>{"poll", "poll"}));
  }
}

TEST(GetKeyTest, WaitsInsteadOfPollingAgainWhenNoKeyIsReady) {
  // Each empty poll is followed by one wait, but the dropped space by a poll straight away: five
  // polls, three waits.
  const Outcome outcome = run_get_key({none, none, chr(' '), none, chr(27)});
  EXPECT_EQ(outcome.key, chr(27));
  EXPECT_EQ(outcome.log, (std::vector<std::string>{"poll", "wait", "poll", "wait", "poll", "poll",
                                                   "wait", "poll"}));
}

TEST(GetKeyTest, KeysTypedAfterTheAcceptedOneWaitForTheNextCall) {
  ScriptedKeys keys({chr(' '), chr('\r'), ext(73), chr('\r')});
  EXPECT_EQ(get_key(keys), chr('\r'));
  // The space and the first Enter are used up, so two of the four entries remain.
  EXPECT_EQ(keys.left(), (std::deque<Key>{ext(73), chr('\r')}));

  EXPECT_EQ(get_key(keys), ext(73));
  EXPECT_EQ(keys.left(), std::deque<Key>{chr('\r')});
}

}  // namespace
}  // namespace plixen
