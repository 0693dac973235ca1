/*
 * Draws each catalogue GIF on request as a 48 by 48, four-frame, looping animation whose colours
 * and shape come from a hash of its id, so one id always yields the same bytes. render_gif writes
 * the header, a four-colour global palette and a loop extension, then for each frame a delay
 * block, an image descriptor and pixel data. lzw_uncompressed packs that pixel data into fixed
 * 3-bit codes, which are then split into length-prefixed sub-blocks of at most 255 bytes.
 */
#include "gifs.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace tindrel::svc {
namespace {

// Width and height of every image, in pixels.
constexpr int kSize = 48;

// LZW with a clear code before every pair of literals: the code width never grows, which keeps
// the encoder a few lines long at the price of size, irrelevant for images this small.
std::string lzw_uncompressed(const std::vector<std::uint8_t>& pixels) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  // Codes are packed least significant bit first, as GIF requires: writing clear (4) and then
  // pixel 1 leaves acc = 4 | 1 << 3 = 12 with 6 bits pending, and the next code pushes the first
  // full byte out.
  auto put = [&](unsigned code) {
    acc |= code << bits;
    bits += 3;
    while (bits >= 8) {
      out.push_back(static_cast<char>(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // With a minimum code size of 2, code 4 is clear and 5 is end; resetting the table every two
    // literals keeps it from reaching 8 entries, so every code fits in 3 bits.
    if (i % 2 == 0) put(4);  // clear
    put(pixels[i]);
  }
  put(5);  // end of information
  // Flushes the last partial byte; its unused high bits stay zero.
  if (bits > 0) out.push_back(static_cast<char>(acc & 0xFF));
  return out;
}

// GIF stores 16-bit fields little-endian.
void u16(std::string& s, int v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// A 32-bit multiply-xor hash of the id's bytes; it feeds only the palette and shape choice.
std::uint32_t hash(const std::string& s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

}  // namespace

const std::vector<Gif>& gif_catalogue() {
  static const std::vector<Gif> list = {
      {"thumbs-up", "Thumbs up"},
      {"applause", "Applause"},
      {"party", "Party time"},
      {"happy-dance", "Happy dance"},
      {"cat-wave", "Cat waving"},
      {"dog-smile", "Dog smiling"},
      {"facepalm", "Facepalm"},
      {"mind-blown", "Mind blown"},
      {"thank-you", "Thank you"},
      {"hello", "Hello there"},
      {"bye", "Bye bye"},
      {"laugh", "Laughing"},
      {"cry", "Crying"},
      {"shrug", "Shrug"},
      {"coffee", "Coffee time"},
      {"pizza", "Pizza"},
      {"rocket", "Rocket launch"},
      {"fire", "On fire"},
      {"ok", "OK"},
      {"wow", "Wow"},
      {"yes", "Yes!"},
      {"no", "Nope"},
      {"sleepy", "Sleepy"},
      {"love", "Love it"},
      {"cat-typing", "Cat typing"},
      {"dog-happy", "Happy dog"},
      {"celebrate", "Celebrate"},
      {"thinking", "Thinking"},
      {"confused", "Confused"},
      {"cool", "Cool"},
  };
  return list;
}

std::string render_gif(const std::string& id) {
  bool known = false;
  // A linear scan of the catalogue; ids outside it get no image at all, so callers cannot render
  // arbitrary names.
  for (const auto& g : gif_catalogue()) known = known || g.id == id;
  if (!known) return {};
  auto h = hash(id);
  // Index 0 is the hashed background, 1 white and 2 a second hashed colour for the shape, and 3 a
  // dark outline.
  std::array<std::array<std::uint8_t, 3>, 4> palette = {{
      {static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8),
       static_cast<std::uint8_t>(h >> 16)},
      {255, 255, 255},
      {static_cast<std::uint8_t>(255 - (h & 0xFF)), static_cast<std::uint8_t>(h >> 24), 90},
      {20, 20, 30},
  }};
  std::string gif = "GIF89a";
  u16(gif, kSize);
  u16(gif, kSize);
  gif.push_back(static_cast<char>(0xF1));  // global table of 4 colours
  gif.push_back(0);
  gif.push_back(0);
  for (const auto& c : palette) gif.append(reinterpret_cast<const char*>(c.data()), 3);
  // Loop forever.
  gif += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  // 0 draws a circle with an outline, 1 a square and 2 a diamond.
  int shape = static_cast<int>(h % 3);
  for (int frame = 0; frame < 4; ++frame) {
    gif += std::string("\x21\xF9\x04\x04\x14\x00\x00\x00", 8);  // 200 ms per frame
    gif.push_back(0x2C);
    u16(gif, 0);
    u16(gif, 0);
    u16(gif, kSize);
    u16(gif, kSize);
    // No local colour table and no interlacing: every frame uses the global palette.
    gif.push_back(0);
    std::vector<std::uint8_t> pixels(kSize * kSize);
    // The shape grows by 4 pixels a frame, from radius 6 to 18, and the loop then starts over
    // small.
    int r = 6 + frame * 4;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        int dx = x - kSize / 2, dy = y - kSize / 2;
        bool on = shape == 0   ? dx * dx + dy * dy <= r * r
                  : shape == 1 ? std::abs(dx) <= r && std::abs(dy) <= r
                               : std::abs(dx) + std::abs(dy) <= r;
        // Marks points within about one pixel of the circle's edge: for r = 6, squared distances
        // from 25 to 47 pass.
        bool ring = shape == 0 && std::abs(dx * dx + dy * dy - r * r) < 2 * r;
        // The filled area alternates between palette entries 1 and 2 on even and odd frames, which
        // makes it flicker.
        pixels[y * kSize + x] = ring ? 3 : on ? 1 + (frame % 2) : 0;
      }
    }
    gif.push_back(2);  // minimum code size
    auto data = lzw_uncompressed(pixels);
    for (std::size_t i = 0; i < data.size(); i += 255) {
      auto n = std::min<std::size_t>(255, data.size() - i);
      gif.push_back(static_cast<char>(n));
      gif.append(data, i, n);
    }
    // A zero-length sub-block ends the frame's image data.
    gif.push_back(0);
  }
  // The trailer byte ends the file.
  gif.push_back(0x3B);
  return gif;
}

}  // namespace tindrel::svc
