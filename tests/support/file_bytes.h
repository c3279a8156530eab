// A host file's whole contents, read or written as bytes.
#pragma once

#include <filesystem>
#include <string>

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);
