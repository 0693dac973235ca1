/*
 * Wraps OpenSSL for random tokens, SHA-256 and HMAC digests, length-checked constant-time
 * comparison, unpadded base64url and P-256 key generation. Digest and random functions return raw
 * bytes held in std::string, and the _hex variants pass those bytes through to_hex. A failing
 * generator, HMAC call or key export throws std::runtime_error instead of returning a partial
 * result.
 */
#include "crypto.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

namespace tindrel::svc {

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  // RAND_bytes returns 1 only on success; any other value means the buffer may not be random, so
  // it is never handed out.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    throw std::runtime_error("random generator failed");
  }
  return out;
}

// Lower-case, two characters per byte, high nibble first: the byte 0xA5 becomes "a5", and an empty
// input gives an empty string.
std::string to_hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string random_hex(std::size_t n_bytes) {
  return to_hex(random_bytes(n_bytes));
}

std::string sha256(std::string_view data) {
  // The result is the 32 raw digest bytes, not text; use sha256_hex for a printable form.
  std::string out(SHA256_DIGEST_LENGTH, '\0');
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
         reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

std::string sha256_hex(std::string_view data) {
  return to_hex(sha256(data));
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  // The buffer is sized for the largest digest OpenSSL can produce and then cut to the length HMAC
  // reports, 32 bytes for SHA-256.
  std::string out(EVP_MAX_MD_SIZE, '\0');
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(),
            reinterpret_cast<unsigned char*>(out.data()), &len)) {
    throw std::runtime_error("HMAC failed");
  }
  out.resize(len);
  return out;
}

bool equal_secret(std::string_view a, std::string_view b) {
  // Sizes are compared first, so inputs of different length return false at once; only
  // equal-length inputs go through the constant-time byte comparison.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// No '=' padding is written: a trailing single byte yields two characters and a trailing pair
// yields three, so "abcd" encodes to six characters.
std::string base64url(std::string_view bytes) {
  static constexpr char table[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    out += table[v & 63];
  }
  if (i + 1 == bytes.size()) {
    unsigned v = at(i) << 16;
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
  } else if (i + 2 == bytes.size()) {
    unsigned v = (at(i) << 16) | (at(i + 1) << 8);
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
  }
  return out;
}

KeyPair generate_p256() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  if (!key) throw std::runtime_error("P-256 key generation failed");
  KeyPair pair;
  // An uncompressed P-256 point is one prefix byte plus two 32-byte coordinates, 65 bytes in all.
  unsigned char point[65];
  std::size_t len = 0;
  if (EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point,
                                      sizeof point, &len) != 1) {
    throw std::runtime_error("P-256 public key export failed");
  }
  pair.public_b64url = base64url(std::string_view(reinterpret_cast<char*>(point), len));
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio ||
      PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    throw std::runtime_error("P-256 private key export failed");
  }
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  // The memory BIO owns the data pointer, so the text is copied here before the BIO is freed at
  // return.
  pair.private_pem.assign(data, static_cast<std::size_t>(n));
  return pair;
}

std::string new_api_key() {
  // 24 random bytes give 48 hex characters, so every key is 51 characters long including the
  // prefix.
  return "td_" + random_hex(24);
}

}  // namespace tindrel::svc
