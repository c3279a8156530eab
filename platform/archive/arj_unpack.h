// ARJ's own packing methods, unpacked in memory for a small member (an upload's
// FILE_ID.DIZ), so that reading an ARJ takes no second outside program: methods 1 to 3
// (LZ77 over a 26,624-byte window, with Huffman codes sent a block at a time) and 4 (LZ77
// with short prefix codes). The caller checks the bytes against the member's CRC-32.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The member's `size` unpacked bytes from its packed bytes; false when the method is none
// of these or the data runs out or is not sound.
bool UnpackArjMember(int method, std::string_view packed, size_t size, std::string* out);
