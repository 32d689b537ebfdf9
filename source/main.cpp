// Start-up: the module's start, message and end functions behind c4d_main. Start registers the
// shader and then the generator; message 1 loads the resource folder "res" beside the module file.
#include "host/entry.h"
#include "host/log.h"
#include "host/plugin.h"
#include "host/resource.h"
#include "korvelin.h"
#include "rockmaker.h"

namespace {

constexpr int32_t STRING_SHADER_NAME = 20000;
constexpr int32_t STRING_MAKER_NAME = 20001;
constexpr int32_t MESSAGE_NONE = 0;
constexpr int32_t MESSAGE_LOAD_RESOURCE = 1;

}  // namespace

bool PluginStart() {
  if (!host::RegisterShaderPlugin(KORVELIN_SHADER_ID, host::ResourceString(STRING_SHADER_NAME), 0,
                                  host::Allocate<KorvelinShader>, "XKorvelin", 0)) {
    host::log("Failed to register the Korvelin shader.");
    return false;
  }

  host::Bitmap icon = host::LoadIcon("korvelin.png", 1.0);
  const bool registered =
      host::RegisterObjectPlugin(ROCK_MAKER_ID, host::ResourceString(STRING_MAKER_NAME), ROCK_MAKER_INFO,
                                 host::Allocate<RockMaker>, "oxrock", icon, 0);
  icon.reset();  // the host keeps its own copy
  if (!registered) {
    host::log("Failed to register the Korvelin Maker object.");
    return false;
  }
  return true;
}

bool PluginMessage(int32_t id, void*) {
  switch (id) {
    case MESSAGE_NONE:
      return true;
    case MESSAGE_LOAD_RESOURCE:
      if (host::LoadModuleResource()) return true;
      host::log("Korvelin: failed to load resource file.");
      return false;
    default:
      return false;
  }
}

void PluginEnd() {}
