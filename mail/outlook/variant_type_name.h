#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "mail/outlook/outlook_object_model.h"

// The type names of late-bound values, as the object model's own scripting names them.
namespace kv::mail::outlook {

struct TOleNull {};
struct TOleCurrency {
    std::int64_t Value = 0;  // in ten-thousandths
};
struct TOleDate {
    double Value = 0;
};
struct TOleErrorCode {
    std::int32_t Value = 0;
};
// An object reached through its dispatch interface, or through a plain interface.
struct TOleDispatch {
    std::shared_ptr<IOleObject> Object;
};
struct TOleInterface {
    std::shared_ptr<IOleObject> Object;
};
// A value of any other variant type (arrays, references, 64-bit numbers, ...).
struct TOleOtherType {};

using TOleVariant =
    std::variant<std::monostate, TOleNull, std::int16_t, std::int32_t, float, double, TOleCurrency, TOleDate,
                 std::string, TOleErrorCode, bool, std::uint8_t, TOleDispatch, TOleInterface, TOleOtherType>;

// "Empty", "Null", "Integer" (16 bit), "Long", "Single", "Double", "Currency", "Date", "String",
// "Error", "Boolean", "Byte", "Unknown" for other types; for an object the name of its type
// ("MailItem", ...), "Object" when it has none, "Nothing" for no object.
std::string VariantTypeName(const TOleVariant& value);

// The type name of an object as VariantTypeName gives it.
std::string DispatchTypeName(const std::shared_ptr<IOleObject>& object);

}  // namespace kv::mail::outlook
