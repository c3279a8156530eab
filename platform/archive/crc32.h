// CRC-32 as ZIP, ARJ and gzip store it (the reflected polynomial 0xEDB88320), taken over
// a member's bytes as they are unpacked, a block at a time.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC of the bytes so far (start from 0) with size more bytes at data.
uint32_t Crc32(uint32_t crc, const void* data, size_t size);
