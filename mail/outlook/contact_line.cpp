// One contact as a line of the chosen fields.
#include "mail/outlook/contact_line.h"

#include <algorithm>
#include <cstdio>

#include "base/date_time.h"
#include "mail/outlook/contact_fields.h"

namespace kv::mail::outlook {

namespace {

constexpr double kOutlookNoDate = 949998;
constexpr int kBirthdayField = 11;

bool IsAddressField(int field) {
    return field == 0 || field == 2 || field == 4;
}

std::string FieldValue(IOlContactItem& contact, int field) {
    if (field == kBirthdayField) return BirthdayText(contact.Birthday());
    if (field == kCategoriesField) return contact.Property("Categories");
    std::string value = contact.Property(std::string(kContactPropertyNames[static_cast<std::size_t>(field)]));
    if (IsAddressField(field) && value.find('@') == std::string::npos) return {};
    return value;
}

}  // namespace

bool ContactFieldChosen(const base::TIntegerArray& Items, int field) {
    return field >= 0 && static_cast<std::size_t>(field) < Items.size() &&
           Items[static_cast<std::size_t>(field)] == 1;
}

void ReadContactFields(IOlContactItem& contact, const base::TIntegerArray& Items,
                       std::vector<TContactFieldValue>& values) {
    for (int field = 0; field < kContactFieldCount; ++field)
        if (ContactFieldChosen(Items, field)) values.emplace_back(field, FieldValue(contact, field));
}

std::string ContactLine(const std::vector<TContactFieldValue>& values) {
    std::string line;
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (index > 0) line += '\t';
        std::string cleaned = values[index].second;
        std::erase_if(cleaned, [](char c) { return c == '"' || c == '\'' || c == '\t'; });
        line += '"' + cleaned + '"';
    }
    return line;
}

std::string BirthdayText(double birthday) {
    auto parts = base::DecodeDateTime(birthday == kOutlookNoDate ? 0.0 : birthday);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", parts.Day, parts.Month, parts.Year);
    std::string result = text;
    if (parts.Hour || parts.Minute || parts.Second || parts.MilliSecond) {
        std::snprintf(text, sizeof text, " %02d:%02d:%02d", parts.Hour, parts.Minute, parts.Second);
        result += text;
    }
    return result;
}

}  // namespace kv::mail::outlook
