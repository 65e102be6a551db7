// The one little-endian codec of the suite's binary files: the database records and the shared
// state file both store 16-bit integers in two's complement and reals as IEEE singles, low byte
// first. Loads read zero bytes where the bytes end early; stores need the bytes to be there.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tv::le {

/// The byte at offset, 0 beyond the end.
inline std::uint8_t ByteAt(std::string_view bytes, std::size_t offset) {
  return offset < bytes.size() ? static_cast<std::uint8_t>(bytes[offset]) : 0;
}

/// An unsigned little-endian value of `width` bytes (at most 4) at offset.
inline std::uint32_t Load(std::string_view bytes, std::size_t offset, int width) {
  std::uint32_t u = 0;
  for (int i = width - 1; i >= 0; --i)
    u = (u << 8) | ByteAt(bytes, offset + static_cast<std::size_t>(i));
  return u;
}

/// Stores the low `width` bytes of u at offset, low byte first (std::out_of_range past the end).
inline void Store(std::string& bytes, std::size_t offset, std::uint32_t u, int width) {
  for (int i = 0; i < width; ++i)
    bytes.at(offset + static_cast<std::size_t>(i)) = static_cast<char>((u >> (8 * i)) & 0xFF);
}

/// Appends the low `width` bytes of u, low byte first.
inline void Append(std::string& out, std::uint32_t u, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

inline std::int16_t LoadInt16(std::string_view bytes, std::size_t offset) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(Load(bytes, offset, 2)));
}
inline float LoadSingle(std::string_view bytes, std::size_t offset) {
  return std::bit_cast<float>(Load(bytes, offset, 4));
}
inline void StoreInt16(std::string& bytes, std::size_t offset, std::int16_t v) {
  Store(bytes, offset, static_cast<std::uint16_t>(v), 2);
}
inline void StoreSingle(std::string& bytes, std::size_t offset, float v) {
  Store(bytes, offset, std::bit_cast<std::uint32_t>(v), 4);
}
inline void AppendUint16(std::string& out, std::uint16_t v) { Append(out, v, 2); }
inline void AppendSingle(std::string& out, float v) {
  Append(out, std::bit_cast<std::uint32_t>(v), 4);
}

}  // namespace tv::le
