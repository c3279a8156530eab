#include "platform/line/host_line.h"

#include <algorithm>

namespace {

// A telnet 255 goes out as two bytes; room means room for either.
constexpr size_t kRoomForAByte = 2;
// Received bytes held here before we stop reading and let the kernel hold the rest.
constexpr size_t kReceiveLimit = 16384;
// Long waits are cut into slices, to notice DCD dropping on a serial port.
constexpr int kWaitSliceMs = 100;
// CTS/RTS on, XON/XOFF off both ways.
constexpr uint8_t kCtsRts = 0x02;

}  // namespace

HostLine::HostLine(const Environment& environment, Clock& clock, const StopRequest& stop,
                   HostLineOptions options)
    : environment_(environment), clock_(clock), stop_(stop), options_(options) {
  options_.transmit_capacity = std::max(options_.transmit_capacity, kRoomForAByte);
  transmit_.reserve(options_.transmit_capacity);
}

HostLine::~HostLine() {
  // What the caller was last sent must not be lost because we end right after it.
  WaitForRoom(options_.transmit_capacity, options_.close_wait_ms);
}

std::string HostLine::OpenPort(uint16_t port) {
  WriteOut();
  line_.Close();
  transmit_.clear();
  received_.clear();
  received_taken_ = 0;
  telnet_decoder_ = TelnetDecoder();
  look_ = LineLook{};
  FossilPortName name = NameFossilPort(environment_, port);
  stdio_ = name.kind == FossilPortName::Kind::kStdio;
  telnet_ = name.kind == FossilPortName::Kind::kTelnet;
  std::string reason = line_.Open(name);
  if (!reason.empty()) return FossilPortError(name, reason);
  if (flow_control_) line_.SetFlowControl(kCtsRts);
  look_.dcd = line_.CarrierDetect();
  if (telnet_) {
    transmit_.append(kTelnetOpening);
    WriteOut();
  }
  return "";
}

void HostLine::SetFlowControl() {
  // Start-up asks before the line is open: kept for the line when it opens.
  flow_control_ = true;
  line_.SetFlowControl(kCtsRts);
}

size_t HostLine::Send(std::string_view bytes) {
  size_t taken = 0;
  while (Carrier()) {
    taken += Put(bytes.substr(taken));
    if (!Full()) return taken;  // Put stops only at a full buffer
    WriteOut();                 // full: the device takes what it can now
    if (taken == bytes.size() || Full()) return taken;
  }
  return bytes.size();  // lost with the line; the poll ends the run
}

bool HostLine::Full() const { return Room() < kRoomForAByte; }

bool HostLine::HasRoom() {
  if (!Carrier()) return true;  // what is sent is dropped; the poll ends the run
  if (Full()) {
    WriteOut();
    if (Carrier() && Full()) {
      line_.WaitWritable(options_.room_wait_ms, stop_.WakeFd());
      WriteOut();
    }
  }
  return !Carrier() || !Full();
}

bool HostLine::WaitForRoom(int max_ms) {
  WaitForRoom(kRoomForAByte, max_ms);
  return !Carrier() || !Full() || stop_.Requested();
}

size_t HostLine::Take(char* buffer, size_t size) {
  const size_t taken = std::min(size, Available());
  std::copy_n(received_.data() + received_taken_, taken, buffer);
  received_taken_ += taken;
  return taken;
}

void HostLine::Look(int64_t now_ms) {
  const bool full = Full();
  if (full || now_ms - look_.last_write_ms >= options_.look_interval_ms) WriteOut();
  if (!look_.due && !full && now_ms - look_.last_read_ms < options_.look_interval_ms) return;
  look_.due = false;
  ReadIn();
  look_.last_read_ms = now_ms;
}

void HostLine::Flush() {
  look_.due = true;
  WriteOut();
}

size_t HostLine::Put(std::string_view bytes) {
  if (telnet_) {
    size_t taken = 0;
    while (taken < bytes.size() && !Full())
      TelnetEncode(static_cast<uint8_t>(bytes[taken++]), transmit_);
    return taken;
  }
  // A byte needs kRoomForAByte free before it goes in, so the last free one stays free.
  const size_t room = Full() ? 0 : Room() - (kRoomForAByte - 1);
  const size_t taken = std::min(bytes.size(), room);
  transmit_.append(bytes.data(), taken);
  return taken;
}

void HostLine::WriteOut() {
  while (!transmit_.empty() && Carrier()) {
    LineDevice::Transfer sent = line_.Write(transmit_.data(), transmit_.size());
    if (sent.gone) HangUp();
    if (sent.bytes == 0) return;
    transmit_.erase(0, sent.bytes);
    look_.last_write_ms = clock_.MonotonicMs();
  }
}

void HostLine::ReadIn() {
  if (!Carrier()) return;
  if (received_taken_ == received_.size()) {
    received_.clear();
    received_taken_ = 0;
  }
  if (received_.size() - received_taken_ < kReceiveLimit) {
    char chunk[4096];
    LineDevice::Transfer got = line_.Read(chunk, sizeof chunk);
    if (got.gone) HangUp();
    if (got.bytes > 0) {
      if (telnet_) {
        telnet_decoder_.Decode({chunk, got.bytes}, received_);
      } else {
        received_.append(chunk, got.bytes);
      }
    }
  }
  if (Carrier()) look_.dcd = line_.CarrierDetect();
}

void HostLine::WaitForRoom(size_t room, int max_ms) {
  int64_t deadline = clock_.MonotonicMs() + max_ms;
  WriteOut();
  // A run asked to end stops waiting: what is left is dropped, and the poll ends it.
  while (Carrier() && Room() < room && !stop_.Requested()) {
    int64_t left = deadline - clock_.MonotonicMs();
    if (left <= 0) return;
    line_.WaitWritable(static_cast<int>(std::min<int64_t>(left, kWaitSliceMs)), stop_.WakeFd());
    WriteOut();
    if (Carrier()) look_.dcd = line_.CarrierDetect();
  }
}

void HostLine::HangUp() {
  look_.hung_up = true;
  transmit_.clear();
}
