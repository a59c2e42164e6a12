// The type names of late-bound values, as the object model's own scripting names them.
#include "mail/outlook/variant_type_name.h"

#include "base/exceptions.h"

namespace kv::mail::outlook {

namespace {

// Names a late-bound value by visiting the variant with one lambda per alternative. TOverloaded
// inherits from those lambdas and exposes all their call operators, which makes them one
// overloaded visitor. Values that hold an object go on to DispatchTypeName, which asks the object
// itself and can also be called directly.
template <class... TVisitors>
struct TOverloaded : TVisitors... {
    using TVisitors::operator()...;
};

}  // namespace

std::string DispatchTypeName(const std::shared_ptr<IOleObject>& object) {
    if (!object) return "Nothing";
    // Only base::Exception becomes "Object" here; an exception of another type passes on to the
    // caller.
    try {
        return object->TypeInfoName().value_or("Object");
    } catch (const base::Exception&) {
        return "Object";  // an object whose type information cannot be had
    }
}

std::string VariantTypeName(const TOleVariant& value) {
    // The lambdas match their alternatives exactly, and that has to stay so: without the one for
    // std::int16_t, for example, a 16-bit value would be promoted to int and named "Long".
    return std::visit(TOverloaded{
                          [](std::monostate) -> std::string { return "Empty"; },
                          [](TOleNull) -> std::string { return "Null"; },
                          [](std::int16_t) -> std::string { return "Integer"; },
                          [](std::int32_t) -> std::string { return "Long"; },
                          [](float) -> std::string { return "Single"; },
                          [](double) -> std::string { return "Double"; },
                          [](TOleCurrency) -> std::string { return "Currency"; },
                          [](TOleDate) -> std::string { return "Date"; },
                          [](const std::string&) -> std::string { return "String"; },
                          [](TOleErrorCode) -> std::string { return "Error"; },
                          [](bool) -> std::string { return "Boolean"; },
                          [](std::uint8_t) -> std::string { return "Byte"; },
                          [](const TOleDispatch& dispatch) { return DispatchTypeName(dispatch.Object); },
                          [](const TOleInterface& object) { return DispatchTypeName(object.Object); },
                          [](TOleOtherType) -> std::string { return "Unknown"; },
                      },
                      value);
}

}  // namespace kv::mail::outlook
