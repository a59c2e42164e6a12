// The road from the request handler to the main window and the OAuth2 manager that the program installs.
#include "appdata/app_services.h"

#include "base/exceptions.h"

namespace kv::appdata {

namespace {
IMainServices* gMain = nullptr;
}

IMainServices& Main() {
    if (!gMain) throw base::Exception("Das Hauptfenster ist nicht bereit.");
    return *gMain;
}

bool HasMain() {
    return gMain != nullptr;
}

void SetMain(IMainServices* services) {
    gMain = services;
}

}  // namespace kv::appdata
