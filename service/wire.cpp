/*
 * Converts realtime frames between bytes and JSON bodies. decode_frame takes the first byte as the
 * opcode, unpacks the rest as one MessagePack object under size and depth limits, requires it to
 * be a map with nothing after it, and hands it to to_json, which rebuilds it recursively as
 * nlohmann JSON. encode_frame writes the opcode byte and, unless the body is null, packs the JSON
 * with pack, which mirrors to_json's mapping. No state is kept between calls.
 */
#include "wire.hpp"

#include <msgpack.hpp>

namespace tindrel::svc {
namespace {

using nlohmann::json;

// Enforced twice: by the unpacker's own depth limit and by to_json, which counts the top map as
// depth 0 and fails on any value nested deeper than this.
constexpr int kMaxDepth = 32;

// Returns false with `error` set at the first bad value; `out` may then hold a partly built value.
bool to_json(const msgpack::object& o, json& out, int depth, std::string& error) {
  if (depth > kMaxDepth) {
    error = "body nested too deeply";
    return false;
  }
  switch (o.type) {
    case msgpack::type::NIL:
      out = nullptr;
      return true;
    case msgpack::type::BOOLEAN:
      out = o.via.boolean;
      return true;
    case msgpack::type::POSITIVE_INTEGER:
      out = o.via.u64;
      return true;
    case msgpack::type::NEGATIVE_INTEGER:
      out = o.via.i64;
      return true;
    case msgpack::type::FLOAT32:
    case msgpack::type::FLOAT64:
      out = o.via.f64;
      return true;
    case msgpack::type::STR:
      out = std::string(o.via.str.ptr, o.via.str.size);
      return true;
    // Binary stays binary in JSON, and pack writes it back as BIN, so it survives a round trip.
    case msgpack::type::BIN:
      out = json::binary(std::vector<std::uint8_t>(o.via.bin.ptr, o.via.bin.ptr + o.via.bin.size));
      return true;
    case msgpack::type::ARRAY: {
      out = json::array();
      for (std::uint32_t i = 0; i < o.via.array.size; ++i) {
        json item;
        if (!to_json(o.via.array.ptr[i], item, depth + 1, error)) return false;
        out.push_back(std::move(item));
      }
      return true;
    }
    // Integer keys become their decimal text, so keys 7 and -3 arrive as "7" and "-3"; pack always
    // writes keys as strings, so such a map comes back with text keys. A repeated key keeps the
    // value seen last.
    case msgpack::type::MAP: {
      out = json::object();
      for (std::uint32_t i = 0; i < o.via.map.size; ++i) {
        const auto& kv = o.via.map.ptr[i];
        std::string key;
        if (kv.key.type == msgpack::type::STR) {
          key.assign(kv.key.via.str.ptr, kv.key.via.str.size);
        } else if (kv.key.type == msgpack::type::POSITIVE_INTEGER) {
          key = std::to_string(kv.key.via.u64);
        } else if (kv.key.type == msgpack::type::NEGATIVE_INTEGER) {
          key = std::to_string(kv.key.via.i64);
        } else {
          error = "map key is neither text nor integer";
          return false;
        }
        json value;
        if (!to_json(kv.val, value, depth + 1, error)) return false;
        out[key] = std::move(value);
      }
      return true;
    }
    case msgpack::type::EXT:
      // No field of the protocol carries an extension; keep it opaque.
      out = nullptr;
      return true;
  }
  error = "unknown MessagePack type";
  return false;
}

// Mirror of to_json: discarded values go out as nil, like null, and object keys always go out as
// strings.
void pack(msgpack::packer<msgpack::sbuffer>& pk, const json& v) {
  switch (v.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      pk.pack_nil();
      break;
    case json::value_t::boolean:
      v.get<bool>() ? pk.pack_true() : pk.pack_false();
      break;
    case json::value_t::number_unsigned:
      pk.pack_uint64(v.get<std::uint64_t>());
      break;
    case json::value_t::number_integer: {
      auto n = v.get<std::int64_t>();
      // A non-negative signed value goes out as a MessagePack positive integer, the kind to_json
      // reads back as unsigned.
      if (n >= 0) {
        pk.pack_uint64(static_cast<std::uint64_t>(n));
      } else {
        pk.pack_int64(n);
      }
      break;
    }
    case json::value_t::number_float:
      pk.pack_double(v.get<double>());
      break;
    case json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      pk.pack_str(static_cast<std::uint32_t>(s.size()));
      pk.pack_str_body(s.data(), static_cast<std::uint32_t>(s.size()));
      break;
    }
    case json::value_t::binary: {
      const auto& b = v.get_binary();
      pk.pack_bin(static_cast<std::uint32_t>(b.size()));
      pk.pack_bin_body(reinterpret_cast<const char*>(b.data()),
                       static_cast<std::uint32_t>(b.size()));
      break;
    }
    case json::value_t::array:
      pk.pack_array(static_cast<std::uint32_t>(v.size()));
      for (const auto& item : v) pack(pk, item);
      break;
    case json::value_t::object:
      pk.pack_map(static_cast<std::uint32_t>(v.size()));
      for (const auto& [key, value] : v.items()) {
        pk.pack_str(static_cast<std::uint32_t>(key.size()));
        pk.pack_str_body(key.data(), static_cast<std::uint32_t>(key.size()));
        pack(pk, value);
      }
      break;
  }
}

}  // namespace

bool decode_frame(std::string_view bytes, Frame& out, std::string& error) {
  if (bytes.empty()) {
    error = "empty frame";
    return false;
  }
  // Any byte is accepted as the opcode; a frame of the lone opcode byte gives an empty-object
  // body.
  out.op = static_cast<std::uint8_t>(bytes[0]);
  out.body = json::object();
  if (bytes.size() == 1) return true;
  // The unpacker reports malformed input and exceeded limits by throwing; the catch turns that
  // into a false return carrying the exception text.
  try {
    std::size_t offset = 0;
    // Limits far above any real body but small enough that a hostile header cannot make the
    // decoder reserve gigabytes.
    msgpack::unpack_limit limit(4096, 4096, 1 << 20, 1 << 20, 1 << 20, kMaxDepth);
    auto handle =
        msgpack::unpack(bytes.data() + 1, bytes.size() - 1, offset, nullptr, nullptr, limit);
    // unpack stops after the first object, so a second map or stray bytes after it leave offset
    // short of the end.
    if (offset != bytes.size() - 1) {
      error = "bytes left over after the body";
      return false;
    }
    if (handle.get().type != msgpack::type::MAP) {
      error = "body is not a map";
      return false;
    }
    return to_json(handle.get(), out.body, 0, error);
  } catch (const std::exception& e) {
    error = std::string("body does not decode: ") + e.what();
    return false;
  }
}

std::string encode_frame(std::uint8_t op, const json& body) {
  msgpack::sbuffer buffer;
  buffer.write(reinterpret_cast<const char*>(&op), 1);
  // A null body leaves only the opcode byte, while an empty object still packs an empty map;
  // decode_frame turns both back into an empty-object body.
  if (!body.is_null()) {
    msgpack::packer<msgpack::sbuffer> pk(buffer);
    pack(pk, body);
  }
  return std::string(buffer.data(), buffer.size());
}

}  // namespace tindrel::svc
