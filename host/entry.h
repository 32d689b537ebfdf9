// The entry-point glue: `c4d_main` takes the host's actions and forwards to the module's own
// start, message and end functions, which the module defines.
#pragma once

#include <cstdint>

// The module's own functions.
bool PluginStart();
bool PluginMessage(int32_t id, void* data);
void PluginEnd();

namespace host {

// Registers the module with the host's framework under a reverse-domain identifier. One static
// instance, in the module's generated registration source, names it; initialise hands it on.
class ModuleRegistration {
 public:
  explicit ModuleRegistration(const char* identifier) noexcept;
};

// The identifier a ModuleRegistration named, or null.
const char* ModuleIdentifier() noexcept;

}  // namespace host
