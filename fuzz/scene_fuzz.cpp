// The scene loader on any text: it must not crash, and what it loads must save, load and save to
// the same text (the first save and the second are equal byte for byte).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_host.h"
#include "standin/scenefile/scenefile.h"
#include "standin/util/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace standin;
  auto& h = korvelin::fuzz::host();
  util::setMemoryBudget(std::uint64_t{64} << 20);
  static const scenefile::CustomTypes types = scenefile::standardCustomTypes();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto document = scenefile::readScene(text, "fuzz.json", "", h.kinds(), types, error);
  if (!document) return 0;
  std::string first;
  if (!scenefile::writeScene(*document, h.kinds(), types, first, error)) return 0;
  auto again = scenefile::readScene(first, "saved.json", "", h.kinds(), types, error);
  korvelin::fuzz::require(again != nullptr, "a saved scene does not load");
  std::string second;
  korvelin::fuzz::require(scenefile::writeScene(*again, h.kinds(), types, second, error),
                          "a loaded saved scene does not save");
  korvelin::fuzz::require(first == second, "save, load, save changed the text");
  return 0;
}
