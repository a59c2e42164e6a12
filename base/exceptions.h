#pragma once

#include <stdexcept>
#include <string>

namespace kv::base {

// Root of the program's own exceptions. Like the class library's exceptions it carries a message and
// can name its class, which some callers print ("ClassName: Message").
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
    virtual const char* ClassName() const { return "Exception"; }
};

#define KV_DECLARE_EXCEPTION(Name, Base)                                      \
    class Name : public Base {                                                \
    public:                                                                   \
        using Base::Base;                                                     \
        const char* ClassName() const override { return #Name; }              \
    }

KV_DECLARE_EXCEPTION(EStreamError, Exception);
KV_DECLARE_EXCEPTION(EReadError, EStreamError);
KV_DECLARE_EXCEPTION(EWriteError, EStreamError);
KV_DECLARE_EXCEPTION(EFOpenError, EStreamError);
KV_DECLARE_EXCEPTION(EFCreateError, EStreamError);
KV_DECLARE_EXCEPTION(EConvertError, Exception);
KV_DECLARE_EXCEPTION(EArgumentException, Exception);
KV_DECLARE_EXCEPTION(EListError, Exception);

}  // namespace kv::base
