#include "platform/line/host_fossil.h"

#include <algorithm>

namespace {

constexpr uint16_t kTransmitterEmpty = 0x4000;  // AH bit 6
constexpr uint16_t kAlwaysSet = 0x0008;         // AL bit 3, set by every FOSSIL driver
// A telnet 255 goes out as two bytes; room means room for either.
constexpr size_t kRoomForAByte = 2;
// Received bytes held here before we stop reading and let the kernel hold the rest.
constexpr size_t kReceiveLimit = 16384;
// Long waits are cut into slices, to notice DCD dropping on a serial port.
constexpr int kWaitSliceMs = 100;

}  // namespace

HostFossil::HostFossil(const Environment& environment, Clock& clock, const StopRequest& stop,
                       HostFossilOptions options)
    : environment_(environment), clock_(clock), stop_(stop), options_(options) {
  options_.transmit_capacity = std::max(options_.transmit_capacity, kRoomForAByte);
  transmit_.reserve(options_.transmit_capacity);
}

HostFossil::~HostFossil() {
  // What the caller was last sent must not be lost because we end right after it.
  WaitForRoom(options_.transmit_capacity, options_.close_wait_ms);
}

std::string HostFossil::OpenPort(uint16_t port) {
  WriteOut();
  line_.Close();
  port_ = port;
  transmit_.clear();
  received_.clear();
  received_taken_ = 0;
  telnet_decoder_ = TelnetDecoder();
  hung_up_ = false;
  dcd_ = true;
  after_transmit_ = false;
  held_ = false;
  look_due_ = false;
  last_write_ms_ = INT64_MIN / 2;
  last_look_ms_ = INT64_MIN / 2;
  FossilPortName name = NameFossilPort(environment_, port);
  stdio_ = name.kind == FossilPortName::Kind::kStdio;
  telnet_ = name.kind == FossilPortName::Kind::kTelnet;
  std::string reason = line_.Open(name);
  if (!reason.empty()) return FossilPortError(name, reason);
  if (flow_control_) line_.SetFlowControl(*flow_control_);
  dcd_ = line_.CarrierDetect();
  if (telnet_) {
    transmit_.append(kTelnetOpening);
    WriteOut();
  }
  return "";
}

uint16_t HostFossil::Request(uint8_t function, uint8_t argument, uint16_t port) {
  if (function == 0x0F) {
    // Start-up asks before the session's port is known: kept for the port when it opens.
    flow_control_ = argument;
    line_.SetFlowControl(argument);
    return 0;
  }
  if (function > 0x03) return 0;  // nothing else is asked of us
  if (port_ != port) OpenPort(port);
  switch (function) {
    case 0x01:
      return Transmit(argument);
    case 0x02:
      return Receive();
    case 0x03:
      return Status();
    default:
      return 0;
  }
}

size_t HostFossil::WriteBlock(std::string_view bytes, uint16_t port) {
  if (port_ != port) OpenPort(port);
  after_transmit_ = true;
  held_ = false;
  size_t taken = 0;
  while (Carrier()) {
    taken += Put(bytes.substr(taken));
    if (Room() >= kRoomForAByte) return taken;  // Put stops only at a full buffer
    WriteOut();                                 // full: the device takes what it can now
    if (taken == bytes.size() || Room() < kRoomForAByte) return taken;
  }
  return bytes.size();  // lost with the line, as 01h loses them; the poll ends the run
}

void HostFossil::Flush() {
  after_transmit_ = false;
  held_ = false;
  look_due_ = true;
  WriteOut();
}

void HostFossil::FlushSoon(int64_t now_ms) {
  after_transmit_ = false;
  const bool full = Room() < kRoomForAByte;
  if (full || now_ms - last_write_ms_ >= options_.look_interval_ms) WriteOut();
  if (full || now_ms - last_look_ms_ >= options_.look_interval_ms) look_due_ = true;
  held_ = !look_due_;
}

uint16_t HostFossil::Transmit(uint8_t byte) {
  after_transmit_ = true;
  held_ = false;
  if (!Carrier()) return StatusBits();  // lost with the line; the poll ends the run
  if (Room() < kRoomForAByte) {
    WaitForRoom(kRoomForAByte, options_.transmit_wait_ms);
    if (!Carrier()) return StatusBits();
    if (Room() < kRoomForAByte) {
      // A run asked to end drops the byte and leaves the ending to the poll.
      return stop_.Requested() ? StatusBits() : kFossilTimeout | StatusBits();
    }
  }
  const char ch = static_cast<char>(byte);
  Put({&ch, 1});
  if (Room() < kRoomForAByte) WriteOut();
  return StatusBits();
}

size_t HostFossil::Put(std::string_view bytes) {
  if (telnet_) {
    size_t taken = 0;
    while (taken < bytes.size() && Room() >= kRoomForAByte)
      TelnetEncode(static_cast<uint8_t>(bytes[taken++]), transmit_);
    return taken;
  }
  // A byte needs kRoomForAByte free before it goes in, so the last free one stays free.
  const size_t room = Room() >= kRoomForAByte ? Room() - (kRoomForAByte - 1) : 0;
  const size_t taken = std::min(bytes.size(), room);
  transmit_.append(bytes.data(), taken);
  return taken;
}

uint16_t HostFossil::Receive() {
  after_transmit_ = false;
  held_ = false;
  WriteOut();
  if (received_taken_ == received_.size()) ReadIn();
  // Never waits: the door receives only after data-ready said a byte is here.
  if (received_taken_ == received_.size()) return kFossilTimeout;
  return static_cast<uint8_t>(received_[received_taken_++]);
}

uint16_t HostFossil::Status() {
  const bool from_last_look = !look_due_ && Room() >= kRoomForAByte &&
                              (after_transmit_ || held_ ||
                               clock_.MonotonicMs() - last_look_ms_ < options_.look_interval_ms);
  after_transmit_ = false;
  held_ = false;
  if (!from_last_look && Carrier()) Look();
  return StatusBits();
}

void HostFossil::Look() {
  look_due_ = false;
  WriteOut();
  if (Carrier() && Room() < kRoomForAByte) {
    line_.WaitWritable(options_.room_wait_ms, stop_.WakeFd());
    WriteOut();
  }
  ReadIn();
  if (Carrier()) dcd_ = line_.CarrierDetect();
  last_look_ms_ = clock_.MonotonicMs();
}

uint16_t HostFossil::StatusBits() const {
  uint16_t bits = kAlwaysSet;
  if (received_taken_ < received_.size()) bits |= kFossilDataReady;
  if (Room() >= kRoomForAByte) bits |= kFossilTransmitRoom;
  if (transmit_.empty()) bits |= kTransmitterEmpty;
  if (Carrier()) bits |= kFossilCarrier;
  return bits;
}

void HostFossil::WriteOut() {
  while (!transmit_.empty() && Carrier()) {
    LineDevice::Transfer sent = line_.Write(transmit_.data(), transmit_.size());
    if (sent.gone) HangUp();
    if (sent.bytes == 0) return;
    transmit_.erase(0, sent.bytes);
    last_write_ms_ = clock_.MonotonicMs();
  }
}

void HostFossil::ReadIn() {
  if (!Carrier()) return;
  if (received_taken_ == received_.size()) {
    received_.clear();
    received_taken_ = 0;
  }
  if (received_.size() - received_taken_ >= kReceiveLimit) return;
  char chunk[4096];
  LineDevice::Transfer got = line_.Read(chunk, sizeof chunk);
  if (got.gone) HangUp();
  if (got.bytes == 0) return;
  if (telnet_) {
    telnet_decoder_.Decode({chunk, got.bytes}, received_);
  } else {
    received_.append(chunk, got.bytes);
  }
}

void HostFossil::WaitForRoom(size_t room, int max_ms) {
  int64_t deadline = clock_.MonotonicMs() + max_ms;
  WriteOut();
  // A run asked to end stops waiting: what is left is dropped, and the poll ends it.
  while (Carrier() && Room() < room && !stop_.Requested()) {
    int64_t left = deadline - clock_.MonotonicMs();
    if (left <= 0) return;
    line_.WaitWritable(static_cast<int>(std::min<int64_t>(left, kWaitSliceMs)), stop_.WakeFd());
    WriteOut();
    if (Carrier()) dcd_ = line_.CarrierDetect();
  }
}

void HostFossil::HangUp() {
  hung_up_ = true;
  transmit_.clear();
}
