#include "platform/line/host_fossil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/process/clock.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_environment.h"
#include "tests/fakes/fake_stop_request.h"
#include "tests/support/case_name.h"
#include "tests/support/line_ends.h"
#include "tests/support/loopback_port.h"

namespace {

// The line's waits run on the real clock; nothing asks the run to stop.
RealClock real_clock;
const FakeStopRequest no_stop;

constexpr uint8_t kSend = 0x01, kReceive = 0x02, kStatus = 0x03, kFlowControl = 0x0F;
constexpr int kLongMs = 2000;  // only ever reached when a test fails

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

bool Readable(int fd, int max_ms) {
  struct pollfd p {
    fd, POLLIN, 0
  };
  return poll(&p, 1, max_ms) > 0;
}

// Reads from fd until `count` bytes came or nothing more comes within max_ms.
std::string ReadUpTo(int fd, size_t count, int max_ms = kLongMs) {
  std::string got;
  char buffer[4096];
  while (got.size() < count && Readable(fd, max_ms)) {
    ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// What the door does for a character it sends alone (a line end, an erase): a status
// request for room, then the transmit.
void SendLikeTheDoor(HostFossil& fossil, const std::string& text) {
  for (char c : text) {
    ASSERT_TRUE(fossil.Request(kStatus, 0, 0) & kFossilTransmitRoom);
    ASSERT_FALSE(fossil.Request(kSend, static_cast<uint8_t>(c), 0) & kFossilTimeout);
  }
}

// The session poll's part: what is buffered goes out, then the carrier test.
bool PollCarrier(HostFossil& fossil) {
  fossil.Flush();
  return fossil.Request(kStatus, 0, 0) & kFossilCarrier;
}

// Takes what the caller typed, as the door's key wait does: the poll, data-ready, then
// receive.
std::string ReceiveAll(HostFossil& fossil) {
  std::string got;
  EXPECT_TRUE(PollCarrier(fossil));
  while (fossil.Request(kStatus, 0, 0) & kFossilDataReady) {
    got.push_back(static_cast<char>(fossil.Request(kReceive, 0, 0) & 0xFF));
  }
  return got;
}

class HostFossilPtyTest : public testing::Test {
 protected:
  void SetUp() override { environment_.values["FOSSIL_COM1"] = pty_.path; }
  std::unique_ptr<HostFossil> Open(HostFossilOptions options = {}, Clock& clock = real_clock) {
    auto fossil = std::make_unique<HostFossil>(environment_, clock, no_stop, options);
    EXPECT_EQ(fossil->OpenPort(0), "");
    return fossil;
  }
  // The other side's bytes reach the slave asynchronously.
  void WaitForInput(HostFossil& fossil) { ASSERT_TRUE(Readable(fossil.LineReadFd(), kLongMs)); }

  Pty pty_;
  FakeEnvironment environment_;
};

TEST_F(HostFossilPtyTest, ATextWaitsInTheBufferUntilThePollsFlushThenGoesAsOneBlock) {
  auto fossil = Open();
  SendLikeTheDoor(*fossil, "hello");
  EXPECT_TRUE(fossil->Request(kStatus, 0, 0) & kFossilCarrier);  // right after a transmit
  EXPECT_FALSE(Readable(pty_.master, 20));
  fossil->Flush();
  char block[64];
  ASSERT_TRUE(Readable(pty_.master, kLongMs));
  EXPECT_EQ(read(pty_.master, block, sizeof block), 5);  // one write, not five
  EXPECT_EQ(std::string(block, 5), "hello");
}

TEST_F(HostFossilPtyTest, AFullBufferIsWrittenWithoutWaitingForThePoll) {
  HostFossilOptions options;
  options.transmit_capacity = 16;
  auto fossil = Open(options);
  SendLikeTheDoor(*fossil, std::string(40, 'x'));
  EXPECT_GE(ReadUpTo(pty_.master, 40, 50).size(), 30u);
}

TEST_F(HostFossilPtyTest, ReceivesTheOtherSidesBytesUnchangedAndSendsNewlinesUnchanged) {
  auto fossil = Open();
  EXPECT_FALSE(fossil->Request(kStatus, 0, 0) & kFossilDataReady);
  ASSERT_EQ(write(pty_.master, "a\rb\x03", 4), 4);
  WaitForInput(*fossil);
  EXPECT_EQ(ReceiveAll(*fossil), "a\rb\x03");  // raw: no CR to LF, no signal on Ctrl-C
  SendLikeTheDoor(*fossil, "\n\x13");
  fossil->Flush();
  EXPECT_EQ(ReadUpTo(pty_.master, 2), "\n\x13");  // no CR added, Ctrl-S is data
}

TEST_F(HostFossilPtyTest, CarrierLastsWhileTheOtherSideIsOpen) {
  auto fossil = Open();
  EXPECT_TRUE(fossil->Request(kStatus, 0, 0) & kFossilCarrier);
  pty_.HangUp();
  EXPECT_FALSE(PollCarrier(*fossil));
  // Writing to a dead line is harmless and still no carrier.
  EXPECT_FALSE(fossil->Request(kSend, 'x', 0) & kFossilTimeout);
  fossil->Flush();
  EXPECT_FALSE(fossil->Request(kStatus, 0, 0) & kFossilCarrier);
}

TEST_F(HostFossilPtyTest, EveryPollsCarrierTestReadsTheLine) {
  auto fossil = Open();
  EXPECT_TRUE(PollCarrier(*fossil));
  pty_.HangUp();
  EXPECT_FALSE(PollCarrier(*fossil));
}

// The session poll's part as the door makes it: FlushSoon, then the carrier test.
bool Poll(HostFossil& fossil, Clock& clock) {
  fossil.FlushSoon(clock.MonotonicMs());
  return fossil.Request(kStatus, 0, 0) & kFossilCarrier;
}

// The line's pace on a hand-set clock: a packet socket keeps each write of the driver
// apart, and what the far end sends is there at once.
class HostFossilPaceTest : public testing::Test {
 protected:
  HostFossilPaceTest() {
    environment_.values["FOSSIL_COM1"] = "fd:" + std::to_string(line_.ours);
    clock_.monotonic_ms = 1000;
  }
  std::unique_ptr<HostFossil> Open(HostFossilOptions options = {}) {
    auto fossil = std::make_unique<HostFossil>(environment_, clock_, no_stop, options);
    EXPECT_EQ(fossil->OpenPort(0), "");
    return fossil;
  }
  // A text as the door sends it: a poll, the text as one block, a poll.
  void SendText(HostFossil& fossil, const std::string& text) {
    EXPECT_TRUE(Poll(fossil, clock_));
    EXPECT_EQ(fossil.WriteBlock(text, 0), text.size());
    EXPECT_TRUE(Poll(fossil, clock_));
  }
  static bool DataReady(HostFossil& fossil) {
    return fossil.Request(kStatus, 0, 0) & kFossilDataReady;
  }
  // The writes that reached the far end since the last call, one string each.
  std::vector<std::string> Writes() {
    std::vector<std::string> got;
    char buffer[8192];
    for (ssize_t n; (n = recv(line_.theirs, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
      got.emplace_back(buffer, static_cast<size_t>(n));
    return got;
  }
  void CallerTypes(const std::string& bytes) {
    ASSERT_EQ(send(line_.theirs, bytes.data(), bytes.size(), 0),
              static_cast<ssize_t>(bytes.size()));
  }
  using Texts = std::vector<std::string>;

  SocketPair line_{SOCK_SEQPACKET};
  FakeEnvironment environment_;
  FakeClock clock_;
};

TEST_F(HostFossilPaceTest, ATextAfterAPauseGoesAtThePollAfterIt) {
  auto fossil = Open();
  SendText(*fossil, "one");
  EXPECT_EQ(Writes(), Texts{"one"});
  clock_.monotonic_ms += 500;
  SendText(*fossil, "two");
  EXPECT_EQ(Writes(), Texts{"two"});
}

TEST_F(HostFossilPaceTest, TextsWithinTheIntervalMakeOneWriteAndNoReadAtTheFirstPollAfterIt) {
  auto fossil = Open();
  SendText(*fossil, "one");
  ASSERT_EQ(Writes(), Texts{"one"});
  CallerTypes("k");
  SendText(*fossil, "two");
  SendText(*fossil, "three");
  EXPECT_EQ(Writes(), Texts{});
  EXPECT_FALSE(DataReady(*fossil)) << "the line was read within the interval";
  clock_.monotonic_ms += 1;
  EXPECT_TRUE(Poll(*fossil, clock_));
  EXPECT_EQ(Writes(), Texts{"twothree"});
  EXPECT_TRUE(DataReady(*fossil));
}

TEST_F(HostFossilPaceTest, AHangUpIsSeenAtTheFirstPollAfterTheInterval) {
  HostFossilOptions options;
  options.look_interval_ms = 5;
  auto fossil = Open(options);
  SendText(*fossil, "one");
  line_.HangUp();
  clock_.monotonic_ms += options.look_interval_ms - 1;
  EXPECT_TRUE(Poll(*fossil, clock_));  // answered from the last read
  EXPECT_TRUE(fossil->Request(kStatus, 0, 0) & kFossilCarrier);
  clock_.monotonic_ms += 1;
  EXPECT_FALSE(Poll(*fossil, clock_));
}

// The key wait: Flush before it sleeps, a status request after it wakes.
TEST_F(HostFossilPaceTest, TheFlushBeforeAWaitWritesAtOnceAndTheStatusAfterItReadsTheLine) {
  auto fossil = Open();
  SendText(*fossil, "one");
  ASSERT_EQ(Writes(), Texts{"one"});
  SendText(*fossil, "=>");
  EXPECT_FALSE(DataReady(*fossil));
  EXPECT_EQ(Writes(), Texts{});
  fossil->Flush();
  EXPECT_EQ(Writes(), Texts{"=>"});
  CallerTypes("k");  // wakes the wait, within the same millisecond
  EXPECT_TRUE(Poll(*fossil, clock_));
  EXPECT_TRUE(DataReady(*fossil));
  EXPECT_EQ(fossil->Request(kReceive, 0, 0), 'k');
  line_.HangUp();
  fossil->Flush();
  EXPECT_FALSE(Poll(*fossil, clock_));
}

TEST_F(HostFossilPaceTest, ABlockLargerThanTheBufferGoesOutAsTheBufferFills) {
  HostFossilOptions options;
  options.transmit_capacity = 16;
  auto fossil = Open(options);
  ASSERT_TRUE(Poll(*fossil, clock_));
  EXPECT_EQ(fossil->WriteBlock(std::string(40, 'x'), 0), 40u);
  // A byte goes in while two are free, as with 01h: fifteen at a time.
  EXPECT_EQ(Writes(), (Texts{std::string(15, 'x'), std::string(15, 'x')}));
  EXPECT_TRUE(Poll(*fossil, clock_));  // the rest waits for the interval
  EXPECT_EQ(Writes(), Texts{});
  fossil->Flush();
  EXPECT_EQ(Writes(), Texts{std::string(10, 'x')});
}

TEST_F(HostFossilPaceTest, AStatusLoopReadsTheLineOncePerInterval) {
  auto fossil = Open();
  ASSERT_TRUE(Poll(*fossil, clock_));
  CallerTypes("k");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(DataReady(*fossil));
  clock_.monotonic_ms += 1;
  EXPECT_TRUE(DataReady(*fossil));
}

TEST_F(HostFossilPtyTest, FlowControlAskedBeforeTheOpenAppliesToThePortAndIsUndoneAtTheEnd) {
  struct termios before {};
  tcgetattr(pty_.slave, &before);
  ASSERT_FALSE(before.c_cflag & CRTSCTS);
  {
    HostFossil fossil(environment_, real_clock, no_stop);
    fossil.Request(kFlowControl, 0x02, 0);  // start-up: port not known yet
    ASSERT_EQ(fossil.OpenPort(0), "");
    struct termios during {};
    tcgetattr(pty_.slave, &during);
    EXPECT_TRUE(during.c_cflag & CRTSCTS);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));
  }
  struct termios after {};
  tcgetattr(pty_.slave, &after);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST_F(HostFossilPtyTest, AnUnopenedPortIsOpenedByItsFirstRequest) {
  HostFossil fossil(environment_, real_clock, no_stop);
  EXPECT_EQ(fossil.LineReadFd(), -1);
  EXPECT_TRUE(fossil.Request(kStatus, 0, 0) & kFossilCarrier);
  EXPECT_GE(fossil.LineReadFd(), 0);
  EXPECT_FALSE(fossil.LineIsStdio());
}

TEST_F(HostFossilPtyTest, WhatIsStillBufferedIsWrittenAtTheEnd) {
  auto fossil = Open();
  SendLikeTheDoor(*fossil, "bye");
  fossil.reset();
  EXPECT_EQ(ReadUpTo(pty_.master, 3), "bye");
}

struct UnopenableCase {
  const char* name;
  const char* value;
  const char* message;
};

void PrintTo(const UnopenableCase& c, std::ostream* os) { *os << c.value; }

class HostFossilUnopenableTest : public testing::TestWithParam<UnopenableCase> {};

TEST_P(HostFossilUnopenableTest, ExplainsAndHasNoCarrier) {
  FakeEnvironment environment;
  environment.values["FOSSIL_COM2"] = GetParam().value;
  HostFossil fossil(environment, real_clock, no_stop);
  EXPECT_EQ(fossil.OpenPort(1), GetParam().message);
  EXPECT_EQ(fossil.LineReadFd(), -1);
  uint16_t status = fossil.Request(kStatus, 0, 1);
  EXPECT_FALSE(status & kFossilCarrier);
  EXPECT_TRUE(status & kFossilTransmitRoom);  // the door's wait for room does not hold it
  EXPECT_FALSE(fossil.Request(kSend, 'x', 1) & kFossilTimeout);
  EXPECT_FALSE(fossil.Request(kStatus, 0, 1) & kFossilCarrier);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostFossilUnopenableTest,
    testing::Values(
        UnopenableCase{"NoSuchDevice", "/nonexistent/ttyQ9",
                       "Cannot open COM2 (FOSSIL_COM2=/nonexistent/ttyQ9): No such file or "
                       "directory"},
        UnopenableCase{"NotATerminal", "/dev/null",
                       "Cannot open COM2 (FOSSIL_COM2=/dev/null): not a terminal "
                       "device"},
        UnopenableCase{"DescriptorNotANumber", "fd:x",
                       "Cannot open COM2 (FOSSIL_COM2=fd:x): \"x\" is not a descriptor "
                       "number"},
        UnopenableCase{"DescriptorNotOpen", "telnet:987654",
                       "Cannot open COM2 (FOSSIL_COM2=telnet:987654): "
                       "descriptor 987654 is not open"},
        UnopenableCase{"HostWithoutPort", "tcp:127.0.0.1",
                       "Cannot open COM2 (FOSSIL_COM2=tcp:127.0.0.1): \"127.0.0.1\" is not "
                       "HOST:PORT"}),
    CaseName());

TEST(HostFossilUnsetTest, AnUnsetPortIsTheSerialDeviceOfItsNumber) {
  FakeEnvironment environment;
  HostFossil fossil(environment, real_clock, no_stop);
  EXPECT_EQ(fossil.OpenPort(200),
            "Cannot open COM201 (FOSSIL_COM201 unset, /dev/ttyS200): No such file or directory");
  EXPECT_FALSE(fossil.Request(kStatus, 0, 200) & kFossilCarrier);
}

TEST(HostFossilSocketTest, FdLineSendsReceivesAndLosesCarrierWhenThePeerCloses) {
  SocketPair line;
  int flags_before = fcntl(line.ours, F_GETFL);
  FakeEnvironment environment;
  environment.values["FOSSIL_COM1"] = "fd:" + std::to_string(line.ours);
  {
    HostFossil fossil(environment, real_clock, no_stop);
    ASSERT_EQ(fossil.OpenPort(0), "");
    EXPECT_EQ(fossil.LineReadFd(), line.ours);
    SendLikeTheDoor(fossil, Bytes({'h', 'i', 255}));
    fossil.Flush();
    EXPECT_EQ(ReadUpTo(line.theirs, 3), Bytes({'h', 'i', 255}));
    ASSERT_EQ(write(line.theirs, "xy", 2), 2);
    EXPECT_EQ(ReceiveAll(fossil), "xy");
    EXPECT_EQ(fossil.Request(kReceive, 0, 0), kFossilTimeout);  // nothing there: no wait
    EXPECT_TRUE(fossil.Request(kStatus, 0, 0) & kFossilCarrier);
    line.HangUp();
    EXPECT_FALSE(PollCarrier(fossil));
  }
  EXPECT_EQ(fcntl(line.ours, F_GETFL), flags_before);  // the board's descriptor: left as it was
}

TEST(HostFossilSocketTest, ADeviceThatTakesNothingGivesNoRoomAndThenATimeOut) {
  SocketPair line;
  int small = 4096;
  setsockopt(line.ours, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(line.theirs, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  FakeEnvironment environment;
  environment.values["FOSSIL_COM1"] = "fd:" + std::to_string(line.ours);
  HostFossilOptions options;
  options.transmit_capacity = 256;
  options.transmit_wait_ms = 5;
  options.room_wait_ms = 1;
  HostFossil fossil(environment, real_clock, no_stop, options);
  ASSERT_EQ(fossil.OpenPort(0), "");
  // Transmits without asking for room first, as with OUTBUFF on.
  int sent = 0;
  while (!(fossil.Request(kSend, 'z', 0) & kFossilTimeout) && sent < 10'000'000) ++sent;
  ASSERT_LT(sent, 10'000'000);
  uint16_t status = fossil.Request(kStatus, 0, 0);
  EXPECT_FALSE(status & kFossilTransmitRoom);
  EXPECT_TRUE(status & kFossilCarrier);
  // The other side starts reading: room again, and nothing was lost.
  size_t got = 0;
  for (int i = 0; i < 1000 && got < static_cast<size_t>(sent); ++i) {
    got += ReadUpTo(line.theirs, sent - got, 10).size();
    fossil.Request(kStatus, 0, 0);
  }
  EXPECT_EQ(got, static_cast<size_t>(sent));
  EXPECT_TRUE(fossil.Request(kStatus, 0, 0) & kFossilTransmitRoom);
}

TEST(HostFossilSocketTest, ARunAskedToEndDoesNotWaitForAStuckDevice) {
  SocketPair line;
  FakeEnvironment environment;
  environment.values["FOSSIL_COM1"] = "fd:" + std::to_string(line.ours);
  HostFossilOptions options;
  options.transmit_capacity = 64;
  options.transmit_wait_ms = 60000;
  // Fill the socket without ever waiting, then ask the run to end.
  std::string block(4096, 'z');
  while (send(line.ours, block.data(), block.size(), MSG_DONTWAIT) > 0) {
  }
  FakeStopRequest stop;
  stop.requested = true;
  uint16_t status = 0;
  {
    HostFossil fossil(environment, real_clock, stop, options);
    ASSERT_EQ(fossil.OpenPort(0), "");
    for (int i = 0; i < 100; ++i) status = fossil.Request(kSend, 'z', 0);
  }                                       // nor does the end wait for it
  EXPECT_FALSE(status & kFossilTimeout);  // dropped; the poll ends the run
  EXPECT_TRUE(status & kFossilCarrier);
}

TEST(HostFossilTelnetTest, OffersEchoDropsNegotiationDoublesIacAndJoinsTheClientsLineEnds) {
  SocketPair line;
  FakeEnvironment environment;
  environment.values["FOSSIL_COM1"] = "telnet:" + std::to_string(line.ours);
  HostFossil fossil(environment, real_clock, no_stop);
  ASSERT_EQ(fossil.OpenPort(0), "");
  // The client's answers to our offer, and requests of its own.
  std::string negotiation =
      Bytes({255, 253, 1, 255, 253, 3, 255, 251, 1, 255, 253, 3, 255, 250, 24, 0, 65, 255, 240});
  ASSERT_EQ(write(line.theirs, negotiation.data(), negotiation.size()),
            static_cast<ssize_t>(negotiation.size()));
  EXPECT_FALSE(fossil.Request(kStatus, 0, 0) & kFossilDataReady);  // a negotiation is no data
  std::string typed = Bytes({'a', 13, 0, 'b', 13, 10, 255, 255});
  ASSERT_EQ(write(line.theirs, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_EQ(ReceiveAll(fossil), Bytes({'a', 13, 'b', 13, 255}));
  EXPECT_EQ(fossil.WriteBlock(Bytes({'x', 255, 'y'}), 0), 3u);
  fossil.Flush();
  // The offer (IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD) came first, the negotiation got
  // no answer, and the data followed.
  EXPECT_EQ(ReadUpTo(line.theirs, 10), Bytes({255, 251, 1, 255, 251, 3, 'x', 255, 255, 'y'}));
}

TEST(HostFossilTcpTest, ConnectsMovesRawBytesAndLosesCarrierWhenThePeerCloses) {
  LoopbackPort board(true);
  FakeEnvironment environment;
  // By name: the resolver's first address for it may not be the one listening.
  environment.values["FOSSIL_COM1"] = "tcp:localhost:" + std::to_string(board.port);
  int theirs = -1;
  {
    HostFossil fossil(environment, real_clock, no_stop);
    ASSERT_EQ(fossil.OpenPort(0), "");
    theirs = accept(board.fd, nullptr, nullptr);
    ASSERT_GE(theirs, 0);
    SendLikeTheDoor(fossil, Bytes({'h', 'i', 255, 13, 10}));
    fossil.Flush();
    // No offer and no doubled 255: the bytes as they were sent.
    EXPECT_EQ(ReadUpTo(theirs, 5), Bytes({'h', 'i', 255, 13, 10}));
    std::string typed = Bytes({'x', 255, 251, 1, 13, 0});
    ASSERT_EQ(write(theirs, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ASSERT_TRUE(Readable(fossil.LineReadFd(), kLongMs));
    EXPECT_EQ(ReceiveAll(fossil), typed);
    close(theirs);
    EXPECT_FALSE(PollCarrier(fossil));
  }
}

TEST(HostFossilTcpTest, TheConnectionIsClosedAtTheEnd) {
  LoopbackPort board(true);
  FakeEnvironment environment;
  environment.values["FOSSIL_COM1"] = "tcp:127.0.0.1:" + std::to_string(board.port);
  auto fossil = std::make_unique<HostFossil>(environment, real_clock, no_stop);
  ASSERT_EQ(fossil->OpenPort(0), "");
  int theirs = accept(board.fd, nullptr, nullptr);
  ASSERT_GE(theirs, 0);
  SendLikeTheDoor(*fossil, "bye");
  fossil.reset();
  EXPECT_EQ(ReadUpTo(theirs, 4), "bye");  // and then the end of the connection
  close(theirs);
}

TEST(HostFossilTcpTest, ARefusedPortIsNamedWithTheReasonAndHasNoCarrier) {
  LoopbackPort closed(false);
  FakeEnvironment environment;
  const std::string value = "tcp:127.0.0.1:" + std::to_string(closed.port);
  environment.values["FOSSIL_COM1"] = value;
  FakeClock clock;  // the 30 seconds of trying pass at once
  HostFossil fossil(environment, clock, no_stop);
  EXPECT_EQ(fossil.OpenPort(0), "Cannot open COM1 (FOSSIL_COM1=" + value + "): Connection refused");
  EXPECT_GE(clock.monotonic_ms, 30000);
  EXPECT_EQ(fossil.LineReadFd(), -1);
  EXPECT_FALSE(fossil.Request(kStatus, 0, 0) & kFossilCarrier);
}

// Puts a pty in place of standard input and output for the test's scope.
class StdioOnPty {
 public:
  explicit StdioOnPty(int slave) : in_(dup(0)), out_(dup(1)) {
    dup2(slave, 0);
    dup2(slave, 1);
  }
  ~StdioOnPty() {
    dup2(in_, 0);
    dup2(out_, 1);
    close(in_);
    close(out_);
  }

 private:
  int in_;
  int out_;
};

TEST(HostFossilStdioTest, TheLineIsStandardInputAndOutput) {
  Pty pty;
  FakeEnvironment environment;
  environment.values["FOSSIL_COM1"] = "stdio";
  std::string open_error, received, sent;
  bool is_stdio = false, stdin_blocking = false;
  {
    StdioOnPty stdio(pty.slave);
    HostFossil fossil(environment, real_clock, no_stop);
    open_error = fossil.OpenPort(0);
    is_stdio = fossil.LineIsStdio();
    // Our reads never wait, yet the descriptor that the board and the console share
    // keeps blocking.
    stdin_blocking = !(fcntl(0, F_GETFL) & O_NONBLOCK);
    if (write(pty.master, "q", 1) == 1 && Readable(fossil.LineReadFd(), kLongMs)) {
      received = ReceiveAll(fossil);
    }
    SendLikeTheDoor(fossil, "ok");
    fossil.Flush();
    sent = ReadUpTo(pty.master, 2);
  }
  EXPECT_EQ(open_error, "");
  EXPECT_TRUE(is_stdio);
  EXPECT_TRUE(stdin_blocking);
  EXPECT_EQ(received, "q");
  EXPECT_EQ(sent, "ok");
}

}  // namespace
