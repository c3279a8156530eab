#include "platform/line/host_line.h"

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

// What the door does for a character it sends alone (a line end, an erase): it asks for
// room, then sends it.
void SendLikeTheDoor(HostLine& host, const std::string& text) {
  for (char c : text) {
    ASSERT_TRUE(host.HasRoom());
    ASSERT_EQ(host.Send({&c, 1}), 1u);
  }
}

// The key wait's part: a flush before it sleeps, then the poll's look and carrier test.
bool PollCarrier(HostLine& host) {
  host.Flush();
  host.Look(real_clock.MonotonicMs());
  return host.Carrier();
}

// Takes what the caller typed, as the door's key wait does: the poll, then every byte
// that has come.
std::string ReceiveAll(HostLine& host) {
  std::string got;
  EXPECT_TRUE(PollCarrier(host));
  char buffer[256];
  while (host.Available() > 0) got.append(buffer, host.Take(buffer, sizeof buffer));
  return got;
}

class HostLinePtyTest : public testing::Test {
 protected:
  void SetUp() override { environment_.values["FOSSIL_COM1"] = pty_.path; }
  std::unique_ptr<HostLine> Open(HostLineOptions options = {}, Clock& clock = real_clock) {
    auto host = std::make_unique<HostLine>(environment_, clock, no_stop, options);
    EXPECT_EQ(host->OpenPort(0), "");
    return host;
  }
  // The other side's bytes reach the slave asynchronously.
  void WaitForInput(HostLine& host) { ASSERT_TRUE(Readable(host.LineReadFd(), kLongMs)); }

  Pty pty_;
  FakeEnvironment environment_;
};

TEST_F(HostLinePtyTest, ATextWaitsInTheBufferUntilThePollsFlushThenGoesAsOneBlock) {
  auto host = Open();
  SendLikeTheDoor(*host, "hello");
  EXPECT_TRUE(host->Carrier());
  EXPECT_FALSE(Readable(pty_.master, 20));
  host->Flush();
  char block[64];
  ASSERT_TRUE(Readable(pty_.master, kLongMs));
  EXPECT_EQ(read(pty_.master, block, sizeof block), 5);  // one write, not five
  EXPECT_EQ(std::string(block, 5), "hello");
}

TEST_F(HostLinePtyTest, AFullBufferIsWrittenWithoutWaitingForThePoll) {
  HostLineOptions options;
  options.transmit_capacity = 16;
  auto host = Open(options);
  SendLikeTheDoor(*host, std::string(40, 'x'));
  EXPECT_GE(ReadUpTo(pty_.master, 40, 50).size(), 30u);
}

TEST_F(HostLinePtyTest, ReceivesTheOtherSidesBytesUnchangedAndSendsNewlinesUnchanged) {
  auto host = Open();
  EXPECT_EQ(host->Available(), 0u);
  ASSERT_EQ(write(pty_.master, "a\rb\x03", 4), 4);
  WaitForInput(*host);
  EXPECT_EQ(ReceiveAll(*host), "a\rb\x03");  // raw: no CR to LF, no signal on Ctrl-C
  SendLikeTheDoor(*host, "\n\x13");
  host->Flush();
  EXPECT_EQ(ReadUpTo(pty_.master, 2), "\n\x13");  // no CR added, Ctrl-S is data
}

TEST_F(HostLinePtyTest, CarrierLastsWhileTheOtherSideIsOpen) {
  auto host = Open();
  EXPECT_TRUE(host->Carrier());
  pty_.HangUp();
  EXPECT_FALSE(PollCarrier(*host));
  // Writing to a dead line is harmless and still no carrier.
  EXPECT_EQ(host->Send("x"), 1u);
  EXPECT_TRUE(host->HasRoom());
  EXPECT_FALSE(PollCarrier(*host));
}

TEST_F(HostLinePtyTest, EveryPollsCarrierTestReadsTheLine) {
  auto host = Open();
  EXPECT_TRUE(PollCarrier(*host));
  pty_.HangUp();
  EXPECT_FALSE(PollCarrier(*host));
}

// The session poll's part as the door makes it: the look, then the carrier test.
bool Poll(HostLine& host, Clock& clock) {
  host.Look(clock.MonotonicMs());
  return host.Carrier();
}

// The line's pace on a hand-set clock: a packet socket keeps each write of the driver
// apart, and what the far end sends is there at once.
class HostLinePaceTest : public testing::Test {
 protected:
  HostLinePaceTest() {
    environment_.values["FOSSIL_COM1"] = "fd:" + std::to_string(line_.ours);
    clock_.monotonic_ms = 1000;
  }
  std::unique_ptr<HostLine> Open(HostLineOptions options = {}) {
    auto host = std::make_unique<HostLine>(environment_, clock_, no_stop, options);
    EXPECT_EQ(host->OpenPort(0), "");
    return host;
  }
  // A text as the door sends it: a poll, the text as one block, a poll.
  void SendText(HostLine& host, const std::string& text) {
    EXPECT_TRUE(Poll(host, clock_));
    EXPECT_EQ(host.Send(text), text.size());
    EXPECT_TRUE(Poll(host, clock_));
  }
  static bool DataReady(HostLine& host) { return host.Available() > 0; }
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

TEST_F(HostLinePaceTest, ATextAfterAPauseGoesAtThePollAfterIt) {
  auto host = Open();
  SendText(*host, "one");
  EXPECT_EQ(Writes(), Texts{"one"});
  clock_.monotonic_ms += 500;
  SendText(*host, "two");
  EXPECT_EQ(Writes(), Texts{"two"});
}

TEST_F(HostLinePaceTest, TextsWithinTheIntervalMakeOneWriteAndNoReadAtTheFirstPollAfterIt) {
  auto host = Open();
  SendText(*host, "one");
  ASSERT_EQ(Writes(), Texts{"one"});
  CallerTypes("k");
  SendText(*host, "two");
  SendText(*host, "three");
  EXPECT_EQ(Writes(), Texts{});
  EXPECT_FALSE(DataReady(*host)) << "the line was read within the interval";
  clock_.monotonic_ms += 1;
  EXPECT_TRUE(Poll(*host, clock_));
  EXPECT_EQ(Writes(), Texts{"twothree"});
  EXPECT_TRUE(DataReady(*host));
}

TEST_F(HostLinePaceTest, AHangUpIsSeenAtTheFirstPollAfterTheInterval) {
  HostLineOptions options;
  options.look_interval_ms = 5;
  auto host = Open(options);
  SendText(*host, "one");
  line_.HangUp();
  clock_.monotonic_ms += options.look_interval_ms - 1;
  EXPECT_TRUE(Poll(*host, clock_));  // answered from the last read
  clock_.monotonic_ms += 1;
  EXPECT_FALSE(Poll(*host, clock_));
}

// The key wait: Flush before it sleeps, the poll's look after it wakes.
TEST_F(HostLinePaceTest, TheFlushBeforeAWaitWritesAtOnceAndTheLookAfterItReadsTheLine) {
  auto host = Open();
  SendText(*host, "one");
  ASSERT_EQ(Writes(), Texts{"one"});
  SendText(*host, "=>");
  EXPECT_FALSE(DataReady(*host));
  EXPECT_EQ(Writes(), Texts{});
  host->Flush();
  EXPECT_EQ(Writes(), Texts{"=>"});
  CallerTypes("k");  // wakes the wait, within the same millisecond
  EXPECT_TRUE(Poll(*host, clock_));
  EXPECT_TRUE(DataReady(*host));
  char key = 0;
  EXPECT_EQ(host->Take(&key, 1), 1u);
  EXPECT_EQ(key, 'k');
  line_.HangUp();
  host->Flush();
  EXPECT_FALSE(Poll(*host, clock_));
}

TEST_F(HostLinePaceTest, ABlockLargerThanTheBufferGoesOutAsTheBufferFills) {
  HostLineOptions options;
  options.transmit_capacity = 16;
  auto host = Open(options);
  ASSERT_TRUE(Poll(*host, clock_));
  EXPECT_EQ(host->Send(std::string(40, 'x')), 40u);
  // A byte goes in while two are free: fifteen at a time.
  EXPECT_EQ(Writes(), (Texts{std::string(15, 'x'), std::string(15, 'x')}));
  EXPECT_TRUE(Poll(*host, clock_));  // the rest waits for the interval
  EXPECT_EQ(Writes(), Texts{});
  host->Flush();
  EXPECT_EQ(Writes(), Texts{std::string(10, 'x')});
}

TEST_F(HostLinePaceTest, PollsReadTheLineOncePerInterval) {
  auto host = Open();
  ASSERT_TRUE(Poll(*host, clock_));
  CallerTypes("k");
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Poll(*host, clock_));
    EXPECT_FALSE(DataReady(*host));
  }
  clock_.monotonic_ms += 1;
  EXPECT_TRUE(Poll(*host, clock_));
  EXPECT_TRUE(DataReady(*host));
}

TEST_F(HostLinePtyTest, FlowControlAskedBeforeTheOpenAppliesToThePortAndIsUndoneAtTheEnd) {
  struct termios before {};
  tcgetattr(pty_.slave, &before);
  ASSERT_FALSE(before.c_cflag & CRTSCTS);
  {
    HostLine host(environment_, real_clock, no_stop);
    host.SetFlowControl();  // start-up: the line is not open yet
    ASSERT_EQ(host.OpenPort(0), "");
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

TEST_F(HostLinePtyTest, ALineNotYetOpenedHasNoCarrierAndDropsWhatIsSent) {
  HostLine host(environment_, real_clock, no_stop);
  EXPECT_EQ(host.LineReadFd(), -1);
  EXPECT_FALSE(host.Carrier());
  EXPECT_EQ(host.Send("x"), 1u);
  ASSERT_EQ(host.OpenPort(0), "");
  EXPECT_GE(host.LineReadFd(), 0);
  EXPECT_TRUE(host.Carrier());
  EXPECT_FALSE(host.LineIsStdio());
  EXPECT_FALSE(Readable(pty_.master, 0));
}

TEST_F(HostLinePtyTest, WhatIsStillBufferedIsWrittenAtTheEnd) {
  auto host = Open();
  SendLikeTheDoor(*host, "bye");
  host.reset();
  EXPECT_EQ(ReadUpTo(pty_.master, 3), "bye");
}

struct UnopenableCase {
  const char* name;
  const char* value;
  const char* message;
};

void PrintTo(const UnopenableCase& c, std::ostream* os) { *os << c.value; }

class HostLineUnopenableTest : public testing::TestWithParam<UnopenableCase> {};

TEST_P(HostLineUnopenableTest, ExplainsAndHasNoCarrier) {
  FakeEnvironment environment;
  environment.values["FOSSIL_COM2"] = GetParam().value;
  HostLine host(environment, real_clock, no_stop);
  EXPECT_EQ(host.OpenPort(1), GetParam().message);
  EXPECT_EQ(host.LineReadFd(), -1);
  EXPECT_FALSE(host.Carrier());
  EXPECT_TRUE(host.HasRoom());  // the door's wait for room does not hold it
  EXPECT_EQ(host.Send("x"), 1u);
  EXPECT_TRUE(host.WaitForRoom(60000));
  EXPECT_FALSE(PollCarrier(host));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostLineUnopenableTest,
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

TEST(HostLineUnsetTest, AnUnsetPortIsTheSerialDeviceOfItsNumber) {
  FakeEnvironment environment;
  HostLine host(environment, real_clock, no_stop);
  EXPECT_EQ(host.OpenPort(200),
            "Cannot open COM201 (FOSSIL_COM201 unset, /dev/ttyS200): No such file or directory");
  EXPECT_FALSE(PollCarrier(host));
}

TEST(HostLineSocketTest, FdLineSendsReceivesAndLosesCarrierWhenThePeerCloses) {
  SocketPair line;
  int flags_before = fcntl(line.ours, F_GETFL);
  FakeEnvironment environment;
  environment.values["FOSSIL_COM1"] = "fd:" + std::to_string(line.ours);
  {
    HostLine host(environment, real_clock, no_stop);
    ASSERT_EQ(host.OpenPort(0), "");
    EXPECT_EQ(host.LineReadFd(), line.ours);
    SendLikeTheDoor(host, Bytes({'h', 'i', 255}));
    host.Flush();
    EXPECT_EQ(ReadUpTo(line.theirs, 3), Bytes({'h', 'i', 255}));
    ASSERT_EQ(write(line.theirs, "xy", 2), 2);
    EXPECT_EQ(ReceiveAll(host), "xy");
    char none = 0;
    EXPECT_EQ(host.Take(&none, 1), 0u);  // nothing there: no wait
    EXPECT_TRUE(PollCarrier(host));
    line.HangUp();
    EXPECT_FALSE(PollCarrier(host));
  }
  EXPECT_EQ(fcntl(line.ours, F_GETFL), flags_before);  // the board's descriptor: left as it was
}

TEST(HostLineSocketTest, ADeviceThatTakesNothingGivesNoRoomAndThenATimeOut) {
  SocketPair line;
  int small = 4096;
  setsockopt(line.ours, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(line.theirs, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  FakeEnvironment environment;
  environment.values["FOSSIL_COM1"] = "fd:" + std::to_string(line.ours);
  HostLineOptions options;
  options.transmit_capacity = 256;
  options.room_wait_ms = 1;
  HostLine host(environment, real_clock, no_stop, options);
  ASSERT_EQ(host.OpenPort(0), "");
  // Sends without asking for room first, as with OUTBUFF on, until the line takes no
  // more and the driver's wait for room times out.
  int sent = 0;
  while (sent < 10'000'000 && (host.Send("z") == 1 || host.WaitForRoom(5))) ++sent;
  ASSERT_LT(sent, 10'000'000);
  EXPECT_FALSE(host.HasRoom());
  EXPECT_TRUE(host.Carrier());
  // The other side starts reading: room again, and nothing was lost.
  size_t got = 0;
  for (int i = 0; i < 1000 && got < static_cast<size_t>(sent); ++i) {
    got += ReadUpTo(line.theirs, sent - got, 10).size();
    host.HasRoom();
  }
  EXPECT_EQ(got, static_cast<size_t>(sent));
  EXPECT_TRUE(host.HasRoom());
}

TEST(HostLineSocketTest, ARunAskedToEndDoesNotWaitForAStuckDevice) {
  SocketPair line;
  FakeEnvironment environment;
  environment.values["FOSSIL_COM1"] = "fd:" + std::to_string(line.ours);
  HostLineOptions options;
  options.transmit_capacity = 64;
  // Fill the socket without ever waiting, then ask the run to end.
  std::string block(4096, 'z');
  while (send(line.ours, block.data(), block.size(), MSG_DONTWAIT) > 0) {
  }
  FakeStopRequest stop;
  stop.requested = true;
  bool room = false;
  bool carrier = false;
  {
    HostLine host(environment, real_clock, stop, options);
    ASSERT_EQ(host.OpenPort(0), "");
    for (int i = 0; i < 100; ++i)
      if (host.Send("z") == 0) room = host.WaitForRoom(60000);
    carrier = host.Carrier();
  }                   // nor does the end wait for it
  EXPECT_TRUE(room);  // no time-out: dropped, and the poll ends the run
  EXPECT_TRUE(carrier);
}

TEST(HostLineTelnetTest, OffersEchoDropsNegotiationDoublesIacAndJoinsTheClientsLineEnds) {
  SocketPair line;
  FakeEnvironment environment;
  environment.values["FOSSIL_COM1"] = "telnet:" + std::to_string(line.ours);
  HostLine host(environment, real_clock, no_stop);
  ASSERT_EQ(host.OpenPort(0), "");
  // The client's answers to our offer, and requests of its own.
  std::string negotiation =
      Bytes({255, 253, 1, 255, 253, 3, 255, 251, 1, 255, 253, 3, 255, 250, 24, 0, 65, 255, 240});
  ASSERT_EQ(write(line.theirs, negotiation.data(), negotiation.size()),
            static_cast<ssize_t>(negotiation.size()));
  EXPECT_TRUE(PollCarrier(host));
  EXPECT_EQ(host.Available(), 0u);  // a negotiation is no data
  std::string typed = Bytes({'a', 13, 0, 'b', 13, 10, 255, 255});
  ASSERT_EQ(write(line.theirs, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_EQ(ReceiveAll(host), Bytes({'a', 13, 'b', 13, 255}));
  EXPECT_EQ(host.Send(Bytes({'x', 255, 'y'})), 3u);
  host.Flush();
  // The offer (IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD) came first, the negotiation got
  // no answer, and the data followed.
  EXPECT_EQ(ReadUpTo(line.theirs, 10), Bytes({255, 251, 1, 255, 251, 3, 'x', 255, 255, 'y'}));
}

TEST(HostLineTcpTest, ConnectsMovesRawBytesAndLosesCarrierWhenThePeerCloses) {
  LoopbackPort board(true);
  FakeEnvironment environment;
  // By name: the resolver's first address for it may not be the one listening.
  environment.values["FOSSIL_COM1"] = "tcp:localhost:" + std::to_string(board.port);
  int theirs = -1;
  {
    HostLine host(environment, real_clock, no_stop);
    ASSERT_EQ(host.OpenPort(0), "");
    theirs = accept(board.fd, nullptr, nullptr);
    ASSERT_GE(theirs, 0);
    SendLikeTheDoor(host, Bytes({'h', 'i', 255, 13, 10}));
    host.Flush();
    // No offer and no doubled 255: the bytes as they were sent.
    EXPECT_EQ(ReadUpTo(theirs, 5), Bytes({'h', 'i', 255, 13, 10}));
    std::string typed = Bytes({'x', 255, 251, 1, 13, 0});
    ASSERT_EQ(write(theirs, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ASSERT_TRUE(Readable(host.LineReadFd(), kLongMs));
    EXPECT_EQ(ReceiveAll(host), typed);
    close(theirs);
    EXPECT_FALSE(PollCarrier(host));
  }
}

TEST(HostLineTcpTest, TheConnectionIsClosedAtTheEnd) {
  LoopbackPort board(true);
  FakeEnvironment environment;
  environment.values["FOSSIL_COM1"] = "tcp:127.0.0.1:" + std::to_string(board.port);
  auto host = std::make_unique<HostLine>(environment, real_clock, no_stop);
  ASSERT_EQ(host->OpenPort(0), "");
  int theirs = accept(board.fd, nullptr, nullptr);
  ASSERT_GE(theirs, 0);
  SendLikeTheDoor(*host, "bye");
  host.reset();
  EXPECT_EQ(ReadUpTo(theirs, 4), "bye");  // and then the end of the connection
  close(theirs);
}

TEST(HostLineTcpTest, ARefusedPortIsNamedWithTheReasonAndHasNoCarrier) {
  LoopbackPort closed(false);
  FakeEnvironment environment;
  const std::string value = "tcp:127.0.0.1:" + std::to_string(closed.port);
  environment.values["FOSSIL_COM1"] = value;
  FakeClock clock;  // the 30 seconds of trying pass at once
  HostLine host(environment, clock, no_stop);
  EXPECT_EQ(host.OpenPort(0), "Cannot open COM1 (FOSSIL_COM1=" + value + "): Connection refused");
  EXPECT_GE(clock.monotonic_ms, 30000);
  EXPECT_EQ(host.LineReadFd(), -1);
  EXPECT_FALSE(host.Carrier());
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

TEST(HostLineStdioTest, TheLineIsStandardInputAndOutput) {
  Pty pty;
  FakeEnvironment environment;
  environment.values["FOSSIL_COM1"] = "stdio";
  std::string open_error, received, sent;
  bool is_stdio = false, stdin_blocking = false;
  {
    StdioOnPty stdio(pty.slave);
    HostLine host(environment, real_clock, no_stop);
    open_error = host.OpenPort(0);
    is_stdio = host.LineIsStdio();
    // Our reads never wait, yet the descriptor that the board and the console share
    // keeps blocking.
    stdin_blocking = !(fcntl(0, F_GETFL) & O_NONBLOCK);
    if (write(pty.master, "q", 1) == 1 && Readable(host.LineReadFd(), kLongMs)) {
      received = ReceiveAll(host);
    }
    SendLikeTheDoor(host, "ok");
    host.Flush();
    sent = ReadUpTo(pty.master, 2);
  }
  EXPECT_EQ(open_error, "");
  EXPECT_TRUE(is_stdio);
  EXPECT_TRUE(stdin_blocking);
  EXPECT_EQ(received, "q");
  EXPECT_EQ(sent, "ok");
}

}  // namespace
