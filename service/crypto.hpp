// Hashes, random tokens and signatures. Everything secret-bearing goes through here so
// the rest of the service never touches OpenSSL directly.
#pragma once

#include <string>
#include <string_view>

namespace tindrel::svc {

// Raw bytes from the OS generator; throws when the generator fails.
std::string random_bytes(std::size_t n);
std::string to_hex(std::string_view bytes);
std::string random_hex(std::size_t n_bytes);

std::string sha256(std::string_view data);
std::string sha256_hex(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);

// Comparison whose time does not depend on where the inputs differ.
bool equal_secret(std::string_view a, std::string_view b);

std::string base64url(std::string_view bytes);

struct KeyPair {
  std::string private_pem;
  std::string public_b64url;  // uncompressed P-256 point, as push subscribers expect
};
KeyPair generate_p256();

// A new API key: a fixed prefix and 192 random bits in hex.
std::string new_api_key();

}  // namespace tindrel::svc
