#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/stream.h"

namespace kv::base {

// Pass-phrase encryption of stored values (the settings' password field, the OAuth2 store).
// Encrypted form of n bytes: a 32-byte check block that proves the pass phrase, then n bytes of
// Blowfish-CBC ciphertext without padding. The key block K is 32 bytes FF with the SHA-1 digest of
// the pass phrase's UTF-16LE bytes over its first 20; all of K is the 256-bit key; the IV is
// FF x 8 encrypted; check block and data are each encrypted from the IV, and a last partial block is
// XORed with the encrypted chaining value. The format must stay as it is so that stored data stays
// readable. It is obfuscation only: fixed IV, no integrity, an unsalted fast hash - new secrets
// belong in the desktop's secret store.

// Encrypts source's whole content in place, writes the check block to dest at its position and
// then all of the encrypted source. Returns true.
bool EncryptStream(TMemoryStream& source, TStream& dest, std::string_view passPhrase);

// On a matching check block decrypts everything after it in place, leaves the position at 32 (the
// start of the plaintext) and returns true. A wrong pass phrase or fewer than 32 bytes return false
// and leave the content unchanged.
bool DecryptStream(TMemoryStream& stream, std::string_view passPhrase);

// bytes becomes the encrypted form of its first count bytes; empty bytes or count 0 give empty bytes.
void EncryptBytes(std::string& bytes, std::size_t count, std::string_view passPhrase);
// bytes becomes the plaintext of the encrypted form in its first count bytes; a wrong pass phrase,
// empty bytes or count 0 give empty bytes.
void DecryptBytes(std::string& bytes, std::size_t count, std::string_view passPhrase);

// The string forms: each character of the text gives its low byte (characters above U+00FF lose
// their high byte), and each byte of the result becomes one character U+0000..U+00FF. A wrong
// pass phrase decrypts to an empty text.
void EncryptString(std::string& text, std::string_view passPhrase);
void DecryptString(std::string& text, std::string_view passPhrase);

}  // namespace kv::base
