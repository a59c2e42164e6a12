// Pass-phrase encryption of stored values with Blowfish-CBC and a check block.
#include "base/blowfish_crypt.h"

#include <array>
#include <cstdint>
#include <cstring>

#include <string.h>  // explicit_bzero: a wipe the optimiser keeps

#include <nettle/blowfish.h>
#include <nettle/memops.h>
#include <nettle/sha1.h>

#include "base/utf8.h"

namespace kv::base {

namespace {

// Encrypts and decrypts values under a pass phrase, from which the key, the IV and a check block
// are all derived, so none of them needs to be handed over separately. The encrypted form is the
// 32-byte check block followed by data of unchanged length. Decryption derives the check block
// again and compares it before touching the data. The stream functions do the work; the byte
// functions wrap them, and the string functions wrap those by mapping characters to bytes and
// back.
constexpr std::size_t BlockSize = BLOWFISH_BLOCK_SIZE;
constexpr std::size_t CheckBlockSize = 32;
using TBlock = std::array<std::uint8_t, BlockSize>;

// Blowfish keyed from a pass phrase, with the IV and the check block derived from it. The key
// material is wiped when the object goes.
class TPassPhraseCipher {
public:
    // The key is always 32 bytes: the 20-byte SHA-1 of the phrase in UTF-16, followed by 12 bytes
    // that stay FF. Any change here makes values encrypted earlier unreadable.
    explicit TPassPhraseCipher(std::string_view passPhrase) {
        FKeyBlock.fill(0xFF);
        const std::u16string phrase = UTF8ToUTF16(passPhrase);
        std::string littleEndian;
        littleEndian.reserve(phrase.size() * 2);
        // Writing the low byte first by hand gives the same hash on machines of either byte order.
        for (char16_t unit : phrase) {
            littleEndian += static_cast<char>(unit & 0xFF);
            littleEndian += static_cast<char>(unit >> 8);
        }
        sha1_ctx hash;
        sha1_init(&hash);
        sha1_update(&hash, littleEndian.size(), reinterpret_cast<const std::uint8_t*>(littleEndian.data()));
        sha1_digest(&hash, SHA1_DIGEST_SIZE, FKeyBlock.data());
        // A weak key (repeated S-box entries) is still a complete key schedule; the format has always
        // used whatever key the pass phrase gives, so the warning result is not acted on.
        (void)blowfish_set_key(&FCipher, FKeyBlock.size(), FKeyBlock.data());
        // The IV is one block of FF bytes encrypted under the key, so the key must be set before
        // this.
        FIV.fill(0xFF);
        blowfish_encrypt(&FCipher, BlockSize, FIV.data(), FIV.data());
    }
    ~TPassPhraseCipher() {
        explicit_bzero(&FCipher, sizeof FCipher);
        explicit_bzero(FKeyBlock.data(), FKeyBlock.size());
        explicit_bzero(FIV.data(), FIV.size());
    }
    TPassPhraseCipher(const TPassPhraseCipher&) = delete;
    TPassPhraseCipher& operator=(const TPassPhraseCipher&) = delete;

    // Encrypts a copy of the key block, 4 full cipher blocks, starting from the IV. The same
    // phrase therefore gives the same block each time.
    std::array<std::uint8_t, CheckBlockSize> CheckBlock() const {
        std::array<std::uint8_t, CheckBlockSize> block = FKeyBlock;
        Encrypt(block.data(), block.size());
        return block;
    }

    // CBC from the IV; a last partial block is XORed with the encrypted chaining value.
    void Encrypt(std::uint8_t* data, std::size_t size) const {
        TBlock chain = FIV;
        std::size_t at = 0;
        for (; at + BlockSize <= size; at += BlockSize) {
            memxor(data + at, chain.data(), BlockSize);
            blowfish_encrypt(&FCipher, BlockSize, data + at, data + at);
            std::memcpy(chain.data(), data + at, BlockSize);
        }
        XorTail(chain, data + at, size - at);
    }

    // Works in place, so each cipher block is saved before it is overwritten: the next block needs
    // it as its chaining value.
    void Decrypt(std::uint8_t* data, std::size_t size) const {
        TBlock chain = FIV;
        std::size_t at = 0;
        for (; at + BlockSize <= size; at += BlockSize) {
            TBlock cipherText;
            std::memcpy(cipherText.data(), data + at, BlockSize);
            blowfish_decrypt(&FCipher, BlockSize, data + at, data + at);
            memxor(data + at, chain.data(), BlockSize);
            chain = cipherText;
        }
        XorTail(chain, data + at, size - at);
    }

private:
    // XOR undoes itself, and after the last full block both directions hold the same cipher block
    // in chain, so one routine serves both. Of 13 bytes, 8 go through CBC and 5 are handled here;
    // data under 8 bytes uses the IV as chain. Thus the length never changes.
    void XorTail(const TBlock& chain, std::uint8_t* tail, std::size_t length) const {
        if (length == 0) return;
        TBlock stream;
        blowfish_encrypt(&FCipher, BlockSize, stream.data(), chain.data());
        memxor(tail, stream.data(), length);
    }

    blowfish_ctx FCipher{};
    std::array<std::uint8_t, CheckBlockSize> FKeyBlock{};
    TBlock FIV{};
};

std::uint8_t* BytesOf(std::string& bytes) {
    return reinterpret_cast<std::uint8_t*>(bytes.data());
}

// One byte per character (its low byte), and back.
std::string LowBytesOf(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = DecodeUTF8At(text, i);
        if (c >= InvalidUTF8Byte) c -= InvalidUTF8Byte;  // a stray byte stands for itself
        bytes += static_cast<char>(c & 0xFF);
    }
    return bytes;
}

// Bytes 80 to FF take two bytes each in UTF-8, hence the doubled reserve. Cipher bytes thus become
// valid text that LowBytesOf can turn back exactly.
std::string CharactersOf(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (char byte : bytes) AppendUTF8(text, static_cast<unsigned char>(byte));
    return text;
}

}  // namespace

// The data is encrypted inside source's own buffer, so source holds cipher text afterwards. The
// check block must be written first, because DecryptStream looks for it at the start.
bool EncryptStream(TMemoryStream& source, TStream& dest, std::string_view passPhrase) {
    const TPassPhraseCipher cipher(passPhrase);
    const auto checkBlock = cipher.CheckBlock();
    source.SetPosition(0);
    std::string& data = source.Bytes();
    cipher.Encrypt(BytesOf(data), data.size());
    dest.WriteBuffer(checkBlock.data(), checkBlock.size());
    dest.CopyFrom(source, 0);
    return true;
}

// On failure the bytes are unchanged. On success the check block still stands in front and the
// position is set behind it, so the caller reads plain text from there on.
bool DecryptStream(TMemoryStream& stream, std::string_view passPhrase) {
    stream.SetPosition(0);
    std::string& data = stream.Bytes();
    // Data shorter than a check block would make the comparison read past its end and the size
    // below wrap around.
    if (data.size() < CheckBlockSize) return false;
    const TPassPhraseCipher cipher(passPhrase);
    const auto checkBlock = cipher.CheckBlock();
    if (std::memcmp(data.data(), checkBlock.data(), CheckBlockSize) != 0) return false;
    cipher.Decrypt(BytesOf(data) + CheckBlockSize, data.size() - CheckBlockSize);
    stream.SetPosition(CheckBlockSize);
    return true;
}

// Only the first count bytes survive, in encrypted form; the rest is dropped. Three bytes become
// 32 + 3 = 35, but empty input stays empty and gets no check block.
void EncryptBytes(std::string& bytes, std::size_t count, std::string_view passPhrase) {
    count = std::min(count, bytes.size());
    if (count == 0) {
        bytes.clear();
        return;
    }
    TMemoryStream source(bytes.substr(0, count));
    TMemoryStream dest;
    EncryptStream(source, dest, passPhrase);
    bytes = std::move(dest.Bytes());
}

// An empty result can mean no input, a phrase that does not match, or data too short; the caller
// cannot tell these apart.
void DecryptBytes(std::string& bytes, std::size_t count, std::string_view passPhrase) {
    count = std::min(count, bytes.size());
    TMemoryStream stream(bytes.substr(0, count));
    if (count == 0 || !DecryptStream(stream, passPhrase)) {
        bytes.clear();
        return;
    }
    // Relies on DecryptStream having left the position behind the check block.
    bytes = stream.ReadRest();
}

// The encrypted bytes are stored as the characters U+0000 to U+00FF, so the result is text and can
// contain control characters.
void EncryptString(std::string& text, std::string_view passPhrase) {
    std::string bytes = LowBytesOf(text);
    EncryptBytes(bytes, bytes.size(), passPhrase);
    text = CharactersOf(bytes);
}

// Reverses EncryptString; text that cannot be decrypted becomes empty.
void DecryptString(std::string& text, std::string_view passPhrase) {
    std::string bytes = LowBytesOf(text);
    DecryptBytes(bytes, bytes.size(), passPhrase);
    text = CharactersOf(bytes);
}

}  // namespace kv::base
