// The kinds of value a key takes, each read from the file's text and shown again. A read
// gives the empty text when it took the value, else what is wrong with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"

// yes, no, on, off, true, false, 1, 0 (any case).
[[nodiscard]] std::string ReadValue(std::string_view text, bool& value);
// A whole number from 0 on.
[[nodiscard]] std::string ReadValue(std::string_view text, int64_t& value);
// Bytes: a whole number, optionally followed by K, M or G (1024, 1024², 1024³).
[[nodiscard]] std::string ReadValue(std::string_view text, uint64_t& value);
// The text as it stands.
[[nodiscard]] std::string ReadValue(std::string_view text, std::string& value);
// Words parted by spaces or commas.
[[nodiscard]] std::string ReadValue(std::string_view text, std::vector<std::string>& value);
// Exit codes from 0 to 255, parted by spaces or commas.
[[nodiscard]] std::string ReadValue(std::string_view text, std::vector<int64_t>& value);
// file, hold or delete.
[[nodiscard]] std::string ReadValue(std::string_view text, RuleOutcome& value);
// auto, clamd, command or none.
[[nodiscard]] std::string ReadValue(std::string_view text, ScannerKind& value);
// whole or new.
[[nodiscard]] std::string ReadValue(std::string_view text, PartialCredit& value);

std::string ShowValue(bool value);
std::string ShowValue(int64_t value);
std::string ShowValue(uint64_t value);
std::string ShowValue(const std::string& value);
std::string ShowValue(const std::vector<std::string>& value);
std::string ShowValue(const std::vector<int64_t>& value);
std::string ShowValue(RuleOutcome value);
std::string ShowValue(ScannerKind value);
std::string ShowValue(PartialCredit value);
