#pragma once

#include <gmime/gmime.h>

#include <memory>
#include <string>

namespace kv::mail {

// GMime is set up once per process before its first use.
void EnsureGMimeInitialised();

// Owns one reference of a GObject.
struct TGObjectUnref {
    void operator()(void* object) const {
        if (object) g_object_unref(object);
    }
};
template <typename T>
using TGObjectPtr = std::unique_ptr<T, TGObjectUnref>;

// The part's content with its transfer encoding undone.
std::string DecodedContent(GMimePart* part);

// The object written as it is sent, with CR LF line breaks.
std::string CRLFBytes(GMimeObject* object);

}  // namespace kv::mail
