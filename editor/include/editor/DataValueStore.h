// The plug-in's data value kept between invocations, as a host keeps it for the length of a
// session: the 60-byte settings block the value points to is stored in a per-user file
// ($XDG_CONFIG_HOME/smudra/, else ~/.config/smudra/) and checked field by field when read back.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace smudra::editor {

inline constexpr size_t kDataBlockSize = 60;
using DataBlock = std::array<uint8_t, kDataBlockSize>;

// The file's path, or empty with a reason when no per-user folder can be named.
std::string dataValuePath(std::string& error);

// True when every field of the block lies in its range (window rectangle within 16-bit
// coordinates, a known brush tool, brush pressure 1–100 and size 1–150, list indices, flags).
bool validDataBlock(const DataBlock& block, std::string* why = nullptr);

// Reads and checks the stored block. False (with a reason in `warning`, empty when the file
// simply does not exist yet) when there is none to use.
bool readDataBlock(const std::string& path, DataBlock& block, std::string& warning);

// Creates the folder (owner-only) if needed and replaces the file atomically.
bool writeDataBlock(const std::string& path, const DataBlock& block, std::string& error);

}  // namespace smudra::editor
