// The `korvelin` command's subcommands. Each one adds itself to the CLI11 app and runs from the
// options it parsed; a run answers the process exit code (0 success, 1 a failed operation, 2 a
// user's mistake such as a missing file).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "standin/plugins/host.h"
#include "standin/scene/document.h"

namespace standin::scenefile {
struct CustomTypeHook;
class CustomTypes;
}  // namespace standin::scenefile

namespace standin::cli {

// Options every subcommand shares.
struct CommonOptions {
  std::string plugins;  // the plug-ins folder; empty: the one beside the executable's build
  bool quiet = false;   // no module log lines on standard error
  std::string memoryBudget;  // --memory-budget as given ("8G"); empty: half the machine's memory
};

// The plug-ins folder the build assembled, found from the executable's location.
std::string defaultPluginsFolder();

// A subcommand and the function that runs it once the command line is parsed.
struct Command {
  CLI::App* app = nullptr;
  std::function<int()> run;
};

// Each adds its subcommand to `app`.
Command addInfoCommand(CLI::App& app, const CommonOptions& common);
Command addDescribeCommand(CLI::App& app, const CommonOptions& common);  // describe_command.cpp
Command addPressCommand(CLI::App& app, const CommonOptions& common);     // press_command.cpp
Command addBuildCommand(CLI::App& app, const CommonOptions& common);     // build_command.cpp
Command addRenderCommand(CLI::App& app, const CommonOptions& common);    // render_command.cpp
Command addNoiseCommand(CLI::App& app, const CommonOptions& common);     // noise_command.cpp
Command addStudioCommand(CLI::App& app, const CommonOptions& common);    // standin/studio/studio_command.cpp
Command addBakeCommand(CLI::App& app, const CommonOptions& common);      // bake_command.cpp

// Shared by the subcommands (rock_scene.cpp):
// Writes "korvelin: text" to standard error.
void message(const std::string& text);

// One line of progress on a terminal, rewritten in place; nothing when standard error is not one.
class Progress {
 public:
  explicit Progress(bool quiet);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void show(const std::string& text);
  void done();

 private:
  bool shown_;
  bool dirty_ = false;
};

// Adds the default rock to `document`: a Korvelin Maker created as an artist creates it, with a
// 1-segment cube of size 200 under it. False with a message when the host cannot make it.
bool makeDefaultRock(plugins::Host& host, scene::Document& document, std::string& error);

// The default rock wearing a standard material whose colour channel holds a default Korvelin
// Shader (render_command.cpp).
bool makeDefaultRockWithMaterial(plugins::Host& host, scene::Document& document, std::string& error);

// Makes the scene a subcommand works on without a scene file.
using DefaultScene = bool (*)(plugins::Host& host, scene::Document& document, std::string& error);

// Loads the plug-ins folder into `host` and makes `document` from the scene file `scenePath`, or
// with `makeDefault` when it is empty, showing each step on `progress`. 0, else the exit code (2
// for a user's mistake, 1 when the default scene cannot be made) with the message printed. The
// document must go before the host.
int openRockScene(plugins::Host& host, const CommonOptions& common, const std::string& scenePath,
                  std::unique_ptr<scene::Document>& document, Progress& progress,
                  DefaultScene makeDefault = makeDefaultRock);
// The object named `name`, or the first plug-in object (else the first object) when it is empty.
// Null with a message when there is none.
scene::Node* pickObject(scene::Document& document, const std::string& name, std::string& error);
// The shader at `path`, "Material/Shader[/Nested...]": a material by name, then at each step a
// shader by name among those the previous node holds (a material's shader list, the shaders
// inside a layer shader). Steps are written as scene-file links are: "Grain[2]" is the second
// shader named "Grain", a backslash escapes. Null with a message naming the step not found and
// what is there.
scene::Node* pickShader(scene::Document& document, const std::string& path, std::string& error);
// Saves `document` to `path` whole or not at all; "" on success, else the message.
std::string saveScene(plugins::Host& host, scene::Document& document, const std::string& path);

}  // namespace standin::cli
