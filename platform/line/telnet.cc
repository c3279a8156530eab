/*
 * Separates a client's data from its telnet commands one byte at a time. The state outlives each
 * call, so a command may be split anywhere between reads. Plain bytes and escaped 255s both pass
 * through Data, which folds the pairs that follow a CR; the encoder is independent of this state.
 */
#include "platform/line/telnet.h"

namespace {
constexpr uint8_t kIac = 255;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;
constexpr uint8_t kWill = 251;
constexpr uint8_t kDont = 254;
constexpr uint8_t kCr = 13;
}  // namespace

void TelnetDecoder::Decode(std::string_view received, std::string& data) {
  for (char c : received) {
    uint8_t byte = static_cast<uint8_t>(c);
    switch (state_) {
      case State::kData:
        if (byte == kIac) {
          state_ = State::kCommand;
        } else {
          Data(byte, data);
        }
        break;
      case State::kCommand:
        Command(byte, data);
        break;
      case State::kOption:
        // The option byte is dropped whatever its value: 255 251 1 65 yields just 65.
        state_ = State::kData;
        break;
      case State::kSubnegotiation:
        if (byte == kIac) state_ = State::kSubnegotiationIac;
        break;
      case State::kSubnegotiationIac:
        if (byte == kSe) {
          state_ = State::kData;
        } else if (byte == kIac) {
          state_ = State::kSubnegotiation;  // an escaped 255 inside the subnegotiation
        } else {
          // A command without the closing SE: the subnegotiation was cut short. Take the
          // command as such so a broken client cannot make us drop its keys for good.
          Command(byte, data);
        }
        break;
    }
  }
}

void TelnetDecoder::Data(uint8_t byte, std::string& data) {
  // The old after_cr_ is used before it is replaced, so one CR absorbs one byte at most: 13 10 10
  // gives 13 10, and 13 13 10 gives 13 13. Commands leave it alone, so a pair split by one still
  // folds.
  bool belongs_to_cr = after_cr_ && (byte == 0 || byte == '\n');
  after_cr_ = byte == kCr;
  if (!belongs_to_cr) data.push_back(static_cast<char>(byte));
}

void TelnetDecoder::Command(uint8_t byte, std::string& data) {
  if (byte == kIac) {
    state_ = State::kData;
    Data(kIac, data);
  } else if (byte == kSb) {
    state_ = State::kSubnegotiation;
  } else if (byte >= kWill && byte <= kDont) {
    state_ = State::kOption;
  } else {
    state_ = State::kData;
  }
}

void TelnetEncode(uint8_t byte, std::string& out) {
  out.push_back(static_cast<char>(byte));
  if (byte == kIac) out.push_back(static_cast<char>(kIac));
}
