#pragma once

#include <string>

#include "base/registry_settings.h"

namespace kv::host {

// The project a start opens: the most recent one that still exists, else "kalvora.kv" in the data
// folder.
std::string StartProjectFile(kv::base::TRegistrySettings& settings);

// Whether the project the coming start opens will be refused with a box, known before the toolkit
// and the window exist; the settings are read, nothing is written.
bool StartProjectRefused();

}  // namespace kv::host
