// The telnet framing of a caller's line that reaches us over a telnet socket: the
// client's data bytes taken out of its commands, and ours framed for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD: sent as they stand when the line opens. A
// board that negotiated the session before it started us has both in force already, and
// its client ignores an offer of what is in force; a client that reaches us over a bare
// connection leaves its line mode, so each key reaches us as it is typed and shows once
// (our echo, not its own).
inline constexpr std::string_view kTelnetOpening = "\xff\xfb\x01\xff\xfb\x03";

class TelnetDecoder {
 public:
  // Appends the data bytes among `received` to `data`: IAC IAC is one 255 byte, and the
  // client's CR NUL and CR LF are one CR. Commands split across calls are taken up where
  // the previous call left them. Beyond the opening offer we neither agree to nor refuse
  // anything: the board goes on owning the session's options after we end, so every
  // option request (WILL, WONT, DO, DONT), every subnegotiation (SB ... SE) and every
  // other command (NOP, GA, AYT, ...) is dropped without an answer, the client's DO ECHO
  // and DO SGA after our offer too. Answering DONT/WONT would switch off what the board
  // switched on (a client told WONT ECHO starts echoing locally, so the caller would see
  // every key twice).
  void Decode(std::string_view received, std::string& data);

 private:
  enum class State : uint8_t { kData, kCommand, kOption, kSubnegotiation, kSubnegotiationIac };
  void Data(uint8_t byte, std::string& data);
  void Command(uint8_t byte, std::string& data);

  State state_ = State::kData;
  bool after_cr_ = false;  // the last data byte was CR: a NUL or LF next belongs to it
};

// Appends `byte` to `out` as it goes to a telnet client (255 doubled).
void TelnetEncode(uint8_t byte, std::string& out);
