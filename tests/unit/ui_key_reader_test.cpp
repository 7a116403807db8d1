/*
 * Runs get_key on a scripted list of poll results and checks which keys it accepts, the code each
 * one gives, and the order of its polls and waits. ScriptedKeys refers to the same variable that
 * get_key is to fill, so each call can see whether it was written too early. That variable must
 * therefore hold the untouched value whenever get_key starts.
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
// As a poll result, this means that no key is ready.
const Key none;

// Lies outside 0 to 255, the range of a byte, so it can't be mistaken for a key's code.
constexpr std::int16_t untouched = -12345;

// Hands out scripted poll results and logs every call. It checks on each
// call that get_key has not yet written the caller's key_code, and ends a
// call that would poll past the script with an Esc after failing the test.
class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys(std::deque<Key> polls, const std::int16_t& key_code)
      : polls_(std::move(polls)), key_code_(key_code) {}

  Key poll_key() override {
    EXPECT_EQ(key_code_, untouched) << "key_code written before a key was accepted";
    log.push_back("poll");
    if (polls_.empty()) {
      ADD_FAILURE() << "polled past the end of the script";
      // Esc is an accepted key, so get_key returns here instead of polling an empty script for
      // ever.
      return chr(27);
    }
    const Key key = polls_.front();
    polls_.pop_front();
    return key;
  }

  void wait_for_key() override {
    EXPECT_EQ(key_code_, untouched) << "key_code written before a key was accepted";
    log.push_back("wait");
  }

  const std::deque<Key>& left() const { return polls_; }
  std::vector<std::string> log;

 private:
  std::deque<Key> polls_;
  const std::int16_t& key_code_;
};

struct Outcome {
  std::int16_t code;
  std::vector<std::string> log;
  std::deque<Key> left;
};

Outcome run_get_key(std::deque<Key> polls) {
  std::int16_t key_code = untouched;
  ScriptedKeys keys(std::move(polls), key_code);
  get_key(key_code, keys);
  return {key_code, keys.log, keys.left()};
}

TEST(GetKeyTest, AcceptsEscEnterQAndExtendedKeys) {
  // Esc and Enter give their character codes and extended keys their scan codes, while Q in either
  // case gives 1.
  const std::pair<Key, std::int16_t> cases[] = {
      {chr(27), 27}, {chr(13), 13}, {chr('Q'), 1},   {chr('q'), 1},
      {ext(73), 73}, {ext(81), 81}, {ext(59), 59},   {ext(16), 16},  // Alt+Q
      {ext(3), 3},   {ext(15), 15}, {ext(140), 140}, {ext(132), 132},
  };
  for (const auto& [key, code] : cases) {
    SCOPED_TRACE(::testing::PrintToString(key));
    const Outcome outcome = run_get_key({key});
    EXPECT_EQ(outcome.code, code);
    EXPECT_EQ(outcome.log, std::vector<std::string>{"poll"});
  }
}

TEST(GetKeyTest, DropsEveryOtherCharacter) {
  for (int b = 0; b < 256; ++b) {
    if (b == 27 || b == 13 || b == 'Q' || b == 'q') continue;
    SCOPED_TRACE(b);
    // The Enter behind the dropped character lets the call end. Two polls and no wait show that a
    // dropped key is followed by a new poll at once.
    const Outcome outcome = run_get_key({chr(b), chr('\r')});
    EXPECT_EQ(outcome.code, 13);
    EXPECT_EQ(outcome.log, (std::vector<std::string>{"poll", "poll"}));
  }
}

TEST(GetKeyTest, WaitsInsteadOfPollingAgainWhenNoKeyIsReady) {
  // Each of the three empty polls brings one wait, and the blank brings none: five polls and three
  // waits in the log.
  const Outcome outcome = run_get_key({none, none, chr(' '), none, chr(27)});
  EXPECT_EQ(outcome.code, 27);
  EXPECT_EQ(outcome.log, (std::vector<std::string>{"poll", "wait", "poll", "wait", "poll", "poll",
                                                   "wait", "poll"}));
}

TEST(GetKeyTest, KeysTypedAfterTheAcceptedOneWaitForTheNextCall) {
  std::int16_t key_code = untouched;
  ScriptedKeys keys({chr(' '), chr('\r'), ext(73), chr('\r')}, key_code);
  get_key(key_code, keys);
  EXPECT_EQ(key_code, 13);
  EXPECT_EQ(keys.left(), (std::deque<Key>{ext(73), chr('\r')}));

  // Without this reset the variable would still hold 13, and the check in poll_key would fail on
  // the second call.
  key_code = untouched;
  get_key(key_code, keys);
  EXPECT_EQ(key_code, 73);
  EXPECT_EQ(keys.left(), std::deque<Key>{chr('\r')});
}

}  // namespace
}  // namespace plixen
