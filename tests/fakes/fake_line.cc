/*
 * Notes calls by name and answers them from the fields a test sets. A scripted time-out spans two
 * calls: Send takes nothing and sets timing_out_, then the next WaitForRoom clears it and returns
 * false.
 */
#include "tests/fakes/fake_line.h"

#include <algorithm>

size_t FakeLine::Send(std::string_view bytes) {
  calls.push_back("send");
  // Only one-byte sends count towards timeout_on_send: with 2, longer sends in between change
  // nothing and the second single byte is refused.
  if (bytes.size() == 1) ++single_sends_;
  if (bytes.size() == 1 && timeout_on_send > 0 && single_sends_ == timeout_on_send) {
    timing_out_ = true;
    return 0;
  }
  const size_t taken = transmit_room ? std::min(bytes.size(), block_room) : 0;
  sent.append(bytes.substr(0, taken));
  return taken;
}

bool FakeLine::HasRoom() {
  calls.push_back("room");
  return transmit_room;
}

bool FakeLine::WaitForRoom(int) {
  calls.push_back("wait for room");
  if (timing_out_) {
    timing_out_ = false;
    return false;
  }
  if (room_after_wait) transmit_room = true;
  return transmit_room;
}

size_t FakeLine::Take(char* buffer, size_t size) {
  calls.push_back("take");
  size_t taken = 0;
  while (taken < size && !input.empty()) {
    buffer[taken++] = static_cast<char>(input.front());
    input.pop_front();
  }
  return taken;
}

void FakeLine::Look(int64_t) { calls.push_back("look"); }

void FakeLine::Flush() {
  calls.push_back("flush");
  ++flushes;
}

void FakeLine::SetFlowControl() {
  calls.push_back("flow control");
  flow_control = true;
}

int FakeLine::Count(std::string_view call) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}
