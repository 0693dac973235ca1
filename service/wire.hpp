// Realtime frames: one opcode byte, then nothing or one MessagePack map. Bodies are handed
// around as JSON values so handlers stay free of the codec.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace tindrel::svc {

enum Op : std::uint8_t {
  AUTH = 0x01,
  AUTH_OK = 0x02,
  AUTH_ERR = 0x03,
  MSG_SEND = 0x10,
  MSG_RECV = 0x11,
  MSG_EDIT = 0x13,
  MSG_DELETE = 0x14,
  MSG_REACT = 0x15,
  MSG_EDIT_RECV = 0x16,
  MSG_DELETE_RECV = 0x17,
  MSG_REACT_RECV = 0x18,
  CHAN_CREATE = 0x20,
  CHAN_JOIN = 0x21,
  CHAN_LEAVE = 0x22,
  CHAN_LIST = 0x23,
  CHAN_LIST_RES = 0x24,
  CHAN_INFO = 0x25,
  PRESENCE = 0x40,
  TYPING = 0x41,
  ERROR = 0xF0,
  PING = 0xFE,
  PONG = 0xFF,
};

struct Frame {
  std::uint8_t op = 0;
  nlohmann::json body = nlohmann::json::object();
};

// Fails (returns false, with a reason) on an empty message, a body that is not exactly one
// map, trailing bytes, nesting deeper than 32 levels, or keys that are not text.
bool decode_frame(std::string_view bytes, Frame& out, std::string& error);

// A body of null encodes as the bare opcode byte.
std::string encode_frame(std::uint8_t op, const nlohmann::json& body = nullptr);

}  // namespace tindrel::svc
