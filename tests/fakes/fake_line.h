// A caller's line that records what the door asks of it.
#pragma once

#include <cstddef>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line/line.h"

// Records every call by name ("send", "room", "wait for room", "take", "look", "flush",
// "flow control") and answers from scripted state.
class FakeLine : public Line {
 public:
  std::vector<std::string> calls;
  std::string sent;           // bytes the line took
  std::deque<uint8_t> input;  // bytes the caller has typed, taken by Take
  bool carrier = true;
  bool transmit_room = true;  // HasRoom's answer, and whether a send finds room
  // n > 0: the n-th send of a single character (as the door sends a character that
  // found the line full) finds no room, and the wait for room after it times out.
  int timeout_on_send = 0;
  int flushes = 0;  // calls of Flush()
  // How many bytes a send finds room for; none without transmit_room.
  size_t block_room = std::numeric_limits<size_t>::max();
  bool flow_control = false;
  // Whether the line takes some of what it holds while the driver waits for room.
  bool room_after_wait = true;

  size_t Send(std::string_view bytes) override;
  bool HasRoom() override;
  bool WaitForRoom(int max_ms) override;
  size_t Available() override { return input.size(); }
  size_t Take(char* buffer, size_t size) override;
  bool Carrier() override { return carrier; }
  void Look(int64_t now_ms) override;
  void Flush() override;
  void SetFlowControl() override;
  // How many calls of this name were made.
  int Count(std::string_view call) const;

 private:
  int single_sends_ = 0;
  bool timing_out_ = false;  // the send that times out was made
};
