#pragma once

#include <gmime/gmime.h>

#include <memory>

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

}  // namespace kv::mail
