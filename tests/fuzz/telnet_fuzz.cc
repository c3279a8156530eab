// The telnet layer on arbitrary client bytes, split into arbitrary reads: the decoded data
// never depends on how the bytes were split, never grows beyond what arrived, and what we
// encode decodes back to itself.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/line/telnet.h"

// Input: 8 bytes whose high nibbles give the lengths of the reads, 1 to 16 in turn, then
// the client's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  std::string_view splits = in.Bytes(8);
  std::string_view received = in.Rest();

  TelnetDecoder whole;
  std::string at_once;
  whole.Decode(received, at_once);
  FUZZ_CHECK(at_once.size() <= received.size());

  TelnetDecoder pieces;
  std::string in_reads;
  std::string_view rest = received;
  for (size_t i = 0; !rest.empty(); ++i) {
    size_t length =
        splits.empty() ? rest.size() : (static_cast<uint8_t>(splits[i % splits.size()]) >> 4) + 1;
    if (length > rest.size()) length = rest.size();
    pieces.Decode(rest.substr(0, length), in_reads);
    rest.remove_prefix(length);
  }
  FUZZ_CHECK(in_reads == at_once);

  // What we send is never taken for a command. A CR we send is followed by a byte of our
  // own, so leave CRs out of the data (a client's CR swallows the NUL or LF after it).
  std::string encoded;
  std::string sent;
  for (char c : received) {
    if (c == '\r') continue;
    sent.push_back(c);
    TelnetEncode(static_cast<uint8_t>(c), encoded);
  }
  TelnetDecoder back;
  std::string decoded;
  back.Decode(encoded, decoded);
  FUZZ_CHECK(decoded == sent);
  return 0;
}
