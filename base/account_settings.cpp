// The sender's mail account settings, as the mail dispatcher consumes them.
#include "base/account_settings.h"

#include <charconv>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/ansi_code_page.h"
#include "base/utf8.h"

namespace kv::base {

namespace {

using nlohmann::json;

// The JSON bytes: text whose characters are UTF-8 bytes is taken back to those bytes.
std::string JSONBytes(std::string_view jsonString) {
    bool lossless = true;
    // Byte text holds "ö" as the two characters "Ã¶", which map to C3 B6, well-formed UTF-8, so
    // the bytes are taken. An ordinary "ö" maps to the single byte F6, which is not well formed in
    // front of ASCII, so the text is kept as it came. Pure ASCII is the same either way.
    std::string ansi = UTF8ToAnsi(jsonString, &lossless);
    if (lossless && IsWellFormedUTF8(ansi)) return ansi;
    return std::string(jsonString);
}

// The pointer refers into object and is valid only as long as that lives. A missing key gives
// nullptr, while a JSON null gives a pointer to a null value; the converters turn both into "no
// value".
const json* Member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Values are converted as far as they sensibly can be: numbers and Booleans read as text, and
// texts that spell a number or a Boolean read as one.
std::optional<std::string> TextOf(const json* value) {
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    // dump() writes the JSON spelling, so 12 reads as "12" and true as "true". Null, arrays and
    // objects have no text.
    if (value->is_number_integer() || value->is_number_unsigned() || value->is_number_float() ||
        value->is_boolean())
        return value->dump();
    return std::nullopt;
}

std::optional<std::int64_t> IntegerOf(const json* value) {
    if (!value) return std::nullopt;
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(number);
        return std::nullopt;
    }
    if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The whole text must be the number: "465" is accepted, but "465x", "" and " 465" are not.
        if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return number;
    }
    return std::nullopt;
}

// The spelled words are tried first, then anything IntegerOf accepts, so 1 and "1" are true and 0
// and "0" are false. Other texts and fractional numbers give no value.
std::optional<bool> BooleanOf(const json* value) {
    if (!value) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        if (text == "true" || text == "True" || text == "TRUE") return true;
        if (text == "false" || text == "False" || text == "FALSE") return false;
    }
    if (auto number = IntegerOf(value)) return *number != 0;
    return std::nullopt;
}

// The field is assigned only when a value was found; otherwise it keeps what LoadFromJSON reset it
// to.
void ReadText(const json& object, const char* key, std::string& field) {
    if (auto text = TextOf(Member(object, key))) field = std::move(*text);
}

void ReadBoolean(const json& object, const char* key, bool& field) {
    if (auto flag = BooleanOf(Member(object, key))) field = *flag;
}

}  // namespace

void TAccountSettings::LoadFromJSON(std::string_view jsonString) {
    *this = TAccountSettings{};
    // With exceptions off, malformed input gives a discarded value, which is not an object. It
    // then takes the same way as an array or a number: NoMembers stands in, and every lookup below
    // finds nothing.
    const json parsed = json::parse(JSONBytes(jsonString), nullptr, /*allow_exceptions=*/false);
    static const json NoMembers = json::object();
    const json& object = parsed.is_object() ? parsed : NoMembers;

    ReadText(object, "SenderName", SenderName);
    ReadText(object, "SenderEMailAddress", SenderEMailAddress);
    ReadText(object, "ReplyToEMailAddress", ReplyToEMailAddress);
    ReadText(object, "CcEMailAddresses", CcEMailAddresses);
    ReadBoolean(object, "useOutlook", useOutlook);

    std::string authVariant;
    ReadText(object, "OutboxAuthVariant", authVariant);
    // A numeric 0 also arrives here as "0", through TextOf. An absent key leaves authVariant
    // empty, which selects OAuth2 with an empty app id.
    if (authVariant == "0") {
        OutboxAuthVariant = TMailSendReceiveAuthVariants::msrAuthDefault;
    } else {
        OutboxAuthVariant = TMailSendReceiveAuthVariants::msrAuthXOAUTH2;
        OutboxOAuth2AppID = authVariant;
    }

    ReadText(object, "SMTPServer", SMTPServer);
    // The range is checked before the narrowing cast; 99999999999 does not fit 32 bits, so the
    // port stays 25.
    if (auto port = IntegerOf(Member(object, "SMTPPort"));
        port && *port >= std::numeric_limits<std::int32_t>::min() &&
        *port <= std::numeric_limits<std::int32_t>::max())
        SMTPPort = static_cast<std::int32_t>(*port);
    ReadBoolean(object, "SMTPAuth", SMTPAuth);
    ReadText(object, "SMTPUsername", SMTPUsername);
    ReadText(object, "SMTPPassword", SMTPPassword);
    ReadBoolean(object, "SMTPUseSSL", SMTPUseSSL);
    ReadBoolean(object, "SignEMail", SignEMail);
    ReadText(object, "SMTPServerCertificateSHA256", SMTPServerCertificateSHA256);
}

}  // namespace kv::base
