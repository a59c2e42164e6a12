// How the recording Outlook reads a restriction: enough of Outlook's grammar that a restriction
// whose value leaves its quotes is read as Outlook would read it.
#include <stdexcept>

#include "mail/outlook/outlook_error.h"
#include "mail/outlook/recording_outlook.h"

namespace kv::mail::outlook {

namespace {

class TRestrictionReader {
public:
    TRestrictionReader(const TRecordingOutlookState::TContact& contact, const std::string& text)
        : FContact(contact), FText(text) {}

    bool Evaluate() {
        bool result = Condition();
        while (FPosition < FText.size()) {
            if (Accept(" OR ")) result = Condition() || result;
            else if (Accept(" AND ")) result = Condition() && result;
            else Fail();
        }
        return result;
    }

private:
    bool Condition() {
        Expect("[");
        auto close = FText.find(']', FPosition);
        if (close == std::string::npos) Fail();
        std::string property = FText.substr(FPosition, close - FPosition);
        FPosition = close + 1;
        bool equal = true;
        if (Accept("<>")) equal = false;
        else Expect("=");
        Expect("\"");
        auto end = FText.find('"', FPosition);
        if (end == std::string::npos) Fail();
        std::string value = FText.substr(FPosition, end - FPosition);
        FPosition = end + 1;
        auto found = FContact.Properties.find(property);
        std::string actual = found == FContact.Properties.end() ? std::string() : found->second;
        return (actual == value) == equal;
    }
    bool Accept(std::string_view token) {
        if (FText.compare(FPosition, token.size(), token) != 0) return false;
        FPosition += token.size();
        return true;
    }
    void Expect(std::string_view token) {
        if (!Accept(token)) Fail();
    }
    [[noreturn]] void Fail() const { throw EOleError("Die Bedingung ist ungültig: " + FText); }

    const TRecordingOutlookState::TContact& FContact;
    const std::string& FText;
    std::size_t FPosition = 0;
};

}  // namespace

bool ContactMatchesRestriction(const TRecordingOutlookState::TContact& contact, const std::string& restriction) {
    return TRestrictionReader(contact, restriction).Evaluate();
}

}  // namespace kv::mail::outlook
