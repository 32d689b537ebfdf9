/*
 * Holds node kinds in a map ordered by type id and creates nodes from them. Kinds are shared
 * pointers, so a node keeps its kind after the table drops it.
 */
#include "standin/scene/kinds.h"

#include <cctype>

namespace standin::scene {
namespace {

std::string squash(const std::string& s) {
  std::string r;
  for (char c : s) {
    // The casts matter: the character functions are undefined for negative char values.
    if (!std::isspace(static_cast<unsigned char>(c))) r += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return r;
}

}  // namespace

bool Kinds::add(NodeKind kind) {
  // Copied first, because `kind` is moved from in the same call that needs the id.
  const int32_t type = kind.type;
  return kinds_.emplace(type, std::make_shared<const NodeKind>(std::move(kind))).second;
}

std::shared_ptr<const NodeKind> Kinds::find(int32_t type) const {
  auto it = kinds_.find(type);
  return it == kinds_.end() ? nullptr : it->second;
}

std::shared_ptr<const NodeKind> Kinds::findByName(const std::string& name) const {
  const std::string wanted = squash(name);
  // When two names match, the lower type id wins.
  for (const auto& [type, kind] : kinds_) {
    if (squash(kind->name) == wanted) return kind;
  }
  return nullptr;
}

std::vector<std::shared_ptr<const NodeKind>> Kinds::all() const {
  std::vector<std::shared_ptr<const NodeKind>> r;
  for (const auto& [type, kind] : kinds_) r.push_back(kind);
  return r;
}

void Kinds::removePluginKinds() {
  for (auto it = kinds_.begin(); it != kinds_.end();) {
    // Only plug-in kinds carry `functions`; host kinds stay.
    if (it->second->functions) {
      it = kinds_.erase(it);
    } else {
      ++it;
    }
  }
}

std::unique_ptr<Node> Kinds::create(int32_t type) const {
  auto kind = find(type);
  return kind ? Node::create(kind) : nullptr;
}

}  // namespace standin::scene
