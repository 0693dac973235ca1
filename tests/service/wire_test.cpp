// Frame encoding as the page expects it on the wire.
#include <gtest/gtest.h>

#include "wire.hpp"

namespace tindrel::svc {
namespace {

// Renders each byte as two lowercase hex digits, high nibble first, so whole frames can be
// compared as readable text; for example, byte 0x2c becomes "2c".
std::string hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    // Shifting right by 4 picks the high nibble, which is written first.
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

TEST(Wire, IntegersTakeTheSmallestUnsignedForm) {
  struct Case {
    std::int64_t value;
    const char* bytes;
  };
  // Each case pairs an integer with the hex it is expected to encode to, and covers small,
  // multi-byte and negative values.
  for (auto [value, bytes] :
       {Case{0, "00"}, Case{127, "7f"}, Case{200, "ccc8"}, Case{300, "cd012c"},
        Case{70000, "ce00011170"}, Case{4294967296, "cf0000000100000000"}, Case{-1, "ff"},
        Case{-100, "d09c"}}) {
    // Each case compares the whole frame, so only the tail after the fixed opcode-and-key prefix
    // may change with the value; `<< value` names the failing case.
    EXPECT_EQ(hex(encode_frame(MSG_RECV, {{"n", value}})), "1181a16e" + std::string(bytes))
        << value;
  }
}

TEST(Wire, BareOpcodeWithoutBodyAndRoundTrip) {
  // An opcode sent without a body encodes to its single byte alone.
  EXPECT_EQ(encode_frame(PING), std::string(1, '\xfe'));
  Frame f;
  std::string error;
  ASSERT_TRUE(decode_frame(encode_frame(TYPING, {{"channel_id", "general"}}), f, error)) << error;
  EXPECT_EQ(f.op, TYPING);
  EXPECT_EQ(f.body["channel_id"], "general");
  // A lone opcode byte still decodes, and its body comes out empty.
  ASSERT_TRUE(decode_frame(std::string(1, '\x23'), f, error));
  EXPECT_TRUE(f.body.empty());
  // Empty input has no opcode byte and must be refused.
  EXPECT_FALSE(decode_frame("", f, error));
}

TEST(Wire, DecodesThePageJoinFrameByteForByte) {
  const unsigned char join[] = {0x21, 0x82, 0xaa, 0x63, 0x68, 0x61, 0x6e, 0x6e, 0x65,
                                0x6c, 0x5f, 0x69, 0x64, 0xa7, 0x67, 0x65, 0x6e, 0x65,
                                0x72, 0x61, 0x6c, 0xa9, 0x73, 0x69, 0x6e, 0x63, 0x65,
                                0x5f, 0x73, 0x65, 0x71, 0xcd, 0x01, 0x2c};
  Frame f;
  std::string error;
  // The whole byte array is decoded, so the expected fields must come out of exactly these bytes.
  ASSERT_TRUE(
      decode_frame(std::string(reinterpret_cast<const char*>(join), sizeof join), f, error));
  EXPECT_EQ(f.op, CHAN_JOIN);
  EXPECT_EQ(f.body["channel_id"], "general");
  EXPECT_EQ(f.body["since_seq"], 300);
}

}  // namespace
}  // namespace tindrel::svc
