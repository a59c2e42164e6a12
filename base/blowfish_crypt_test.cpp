// Tests of pass-phrase encryption of stored values with Blowfish-CBC and a check block.
#include "base/blowfish_crypt.h"

#include <gtest/gtest.h>

#define OPENSSL_SUPPRESS_DEPRECATED  // the low-level Blowfish calls serve as the reference
#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <cstring>

#include "base/utf8.h"

namespace kv::base {
namespace {

// Compares the stored format byte for byte with a second implementation built from OpenSSL
// primitives, then covers the way back, refused pass phrases and the byte and string forms. The
// reference has a test of its own that needs none of the code under test, so a mismatch can be
// traced to one side or the other. Sample data is computed from the index, so equal lengths give
// equal bytes in every test. The stream comparison is made in hex to keep a failure message
// readable.
std::string Hex(std::string_view bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        hex += Digits[static_cast<unsigned char>(c) >> 4];
        hex += Digits[static_cast<unsigned char>(c) & 0x0F];
    }
    return hex;
}

// The encrypted form built from OpenSSL's SHA-1, Blowfish-CBC and Blowfish-CFB64 (the tail rule is
// one CFB step from the last chaining value): an independent reference for the stored format.
std::string ReferenceEncrypt(const std::string& plain, const std::u16string& passPhrase) {
    // Each unit is split low byte first, so U+20AC gives AC 20; a surrogate pair gives four bytes.
    std::string utf16le;
    for (char16_t unit : passPhrase) {
        utf16le += static_cast<char>(unit & 0xFF);
        utf16le += static_cast<char>(unit >> 8);
    }
    unsigned char keyBlock[32];
    // The fill has to come before the digest, which overwrites bytes 0 to 19 only and leaves FF in
    // bytes 20 to 31.
    std::memset(keyBlock, 0xFF, sizeof keyBlock);
    unsigned int digestLength = 0;
    EVP_Digest(utf16le.data(), utf16le.size(), keyBlock, &digestLength, EVP_sha1(), nullptr);
    EXPECT_EQ(digestLength, 20u);

    BF_KEY key;
    BF_set_key(&key, sizeof keyBlock, keyBlock);
    unsigned char iv[8];
    std::memset(iv, 0xFF, sizeof iv);
    BF_ecb_encrypt(iv, iv, &key, BF_ENCRYPT);

    std::string result(32 + plain.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(result.data());
    const auto* in = reinterpret_cast<const unsigned char*>(plain.data());
    // The OpenSSL calls below update the chaining value they are given, so they work on a copy; iv
    // itself is needed again for the data.
    unsigned char chain[8];
    std::memcpy(chain, iv, sizeof chain);
    BF_cbc_encrypt(keyBlock, out, 32, &key, chain, BF_ENCRYPT);

    std::memcpy(chain, iv, sizeof chain);
    // Rounds down to whole blocks: 13 bytes give 8 for CBC and leave 5 for the CFB step; 7 bytes
    // give 0, and the tail then depends on the encrypted IV alone.
    const std::size_t full = plain.size() / 8 * 8;
    if (full > 0) BF_cbc_encrypt(in, out + 32, static_cast<long>(full), &key, chain, BF_ENCRYPT);
    // The offset within the current CFB block; 0 makes the call encrypt the chaining value before
    // it uses the first byte. Without a tail the length is 0 and nothing is written.
    int used = 0;
    BF_cfb64_encrypt(in + full, out + 32 + full, static_cast<long>(plain.size() - full), &key, chain, &used,
                     BF_ENCRYPT);
    return result;
}

// The bytes run 11, 48, 85 and so on modulo 256. As 37 is odd, 256 successive bytes all differ, so
// blocks swapped or repeated within that range show up.
std::string SampleData(std::size_t length) {
    std::string data(length, '\0');
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    return data;
}

TEST(BlowfishCrypt, ReferenceAgreesWithSchneiersKnownAnswer) {
    BF_KEY key;
    const unsigned char zeroKey[8] = {};
    BF_set_key(&key, 8, zeroKey);
    unsigned char block[8] = {};
    BF_ecb_encrypt(block, block, &key, BF_ENCRYPT);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(block), 8)), "4ef997456198dd78");
}

TEST(BlowfishCrypt, EncryptedFormMatchesTheReferenceAndDecryptsBack) {
    // The code under test gets each phrase as UTF-8 and the reference gets it as UTF-16, so units
    // above U+00FF and a surrogate pair check the conversion behind the key.
    const std::u16string passPhrases[] = {u"ä€x", u"", u"geheim", u"\xD83D\xDE00 Schlüssel"};
    for (const std::u16string& phrase16 : passPhrases) {
        const std::string phrase = UTF16ToUTF8(phrase16);
        // The lengths lie around the 8-byte block: no data, a tail alone (1, 7), whole blocks (8,
        // 16, 64) and blocks with a tail (1001 is 125 blocks and 1 byte).
        for (std::size_t length : {0, 1, 7, 8, 9, 13, 15, 16, 17, 64, 1001}) {
            const std::string plain = SampleData(length);
            TMemoryStream source(plain);
            TMemoryStream dest;
            ASSERT_TRUE(EncryptStream(source, dest, phrase));
            const std::string expected = ReferenceEncrypt(plain, phrase16);
            ASSERT_EQ(Hex(dest.Bytes()), Hex(expected)) << phrase << " / " << length;
            EXPECT_EQ(source.Bytes(), expected.substr(32)) << "source is encrypted in place";

            TMemoryStream encrypted(dest.Bytes());
            ASSERT_TRUE(DecryptStream(encrypted, phrase));
            EXPECT_EQ(encrypted.Position(), 32);
            EXPECT_EQ(encrypted.ReadRest(), plain) << phrase << " / " << length;
        }
    }
}

TEST(BlowfishCrypt, WrongPassPhraseOrShortDataLeavesTheStreamUnchanged) {
    TMemoryStream source(SampleData(13));
    TMemoryStream dest;
    EncryptStream(source, dest, "richtig");
    ASSERT_EQ(dest.Size(), 45);
    const std::string encrypted = dest.Bytes();

    // Another letter case and a trailing blank must fail, so a phrase is neither case folded nor
    // trimmed.
    for (const char* wrong : {"falsch", "Richtig", "richtig ", ""}) {
        TMemoryStream stream(encrypted);
        EXPECT_FALSE(DecryptStream(stream, wrong)) << wrong;
        EXPECT_EQ(stream.Bytes(), encrypted);
    }
    TMemoryStream damaged(encrypted);
    // Flips one bit within the check block, which makes even the right phrase fail.
    damaged.Bytes()[5] ^= 1;
    EXPECT_FALSE(DecryptStream(damaged, "richtig"));
    TMemoryStream tooShort(encrypted.substr(0, 31));
    EXPECT_FALSE(DecryptStream(tooShort, "richtig"));
    EXPECT_EQ(tooShort.Bytes(), encrypted.substr(0, 31));
}

TEST(BlowfishCrypt, EncryptionIsDeterministicAndWritesAtTheDestinationsPosition) {
    TMemoryStream first(SampleData(20)), second(SampleData(20));
    TMemoryStream firstOut, secondOut("HDR");
    // Puts the position behind the three bytes of HDR, so the encrypted form is expected from byte
    // 3 on.
    secondOut.Seek(0, TSeekOrigin::soEnd);
    EncryptStream(first, firstOut, "pw");
    EncryptStream(second, secondOut, "pw");
    EXPECT_EQ("HDR" + firstOut.Bytes(), secondOut.Bytes());

    TMemoryStream empty;
    TMemoryStream checkOnly;
    EncryptStream(empty, checkOnly, "pw");
    // The check block depends on the pass phrase alone, so without data the result equals the
    // first 32 bytes of the longer form.
    EXPECT_EQ(checkOnly.Bytes(), firstOut.Bytes().substr(0, 32));
    ASSERT_TRUE(DecryptStream(checkOnly, "pw"));
    EXPECT_EQ(checkOnly.ReadRest(), "");
}

TEST(BlowfishCrypt, ByteForms) {
    std::string bytes = SampleData(20);
    // Uses 13 of the 20 bytes and drops the other 7; the result has 32 + 13 = 45 bytes.
    EncryptBytes(bytes, 13, "pw");
    EXPECT_EQ(bytes.size(), 45u);
    EXPECT_EQ(bytes, ReferenceEncrypt(SampleData(13), u"pw"));
    std::string wrong = bytes;
    DecryptBytes(wrong, wrong.size(), "other");
    EXPECT_EQ(wrong, "");
    DecryptBytes(bytes, bytes.size(), "pw");
    EXPECT_EQ(bytes, SampleData(13));

    std::string none = "abc";
    EncryptBytes(none, 0, "pw");
    EXPECT_EQ(none, "");
    DecryptBytes(none, 0, "pw");
    EXPECT_EQ(none, "");
}

TEST(BlowfishCrypt, StringFormsUseTheLowByteOfEachCharacter) {
    std::string text = "Grüße, ÿ!";
    EncryptString(text, "pw");
    // DecodeUTF8At moves i past each character, so the loop needs no step of its own.
    for (std::size_t i = 0; i < text.size();) EXPECT_LE(DecodeUTF8At(text, i), 0xFFu);
    std::string wrong = text;
    DecryptString(wrong, "PW");
    EXPECT_EQ(wrong, "");
    DecryptString(text, "pw");
    EXPECT_EQ(text, "Grüße, ÿ!");

    std::string wide = "5 €";  // U+20AC keeps its low byte AC, "¬"
    EncryptString(wide, "pw");
    DecryptString(wide, "pw");
    EXPECT_EQ(wide, "5 ¬");
}

}  // namespace
}  // namespace kv::base
