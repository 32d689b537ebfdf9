/*
 * Forwards description work to a table of host functions that the constructor finds once and
 * keeps. Each method fetches its function through slot before calling it; without one it answers
 * false, nullopt or a null container, so a caller sees a host that lacks the call in the same way
 * as one that refuses.
 */
#include "host/description.h"

namespace host {

DescriptionLibrary::DescriptionLibrary() noexcept
    : t_(static_cast<const KhDescriptionLibrary*>(findLibrary(KH_LIBRARY_DESCRIPTION))) {}

bool DescriptionLibrary::LoadStatic(Description description, int32_t type) const noexcept {
  auto f = slot(t_, &KhDescriptionLibrary::load_static);
  return f && f(description.get(), type);
}

std::optional<KhDescId> DescriptionLibrary::Filter(Description description) const noexcept {
  auto f = slot(t_, &KhDescriptionLibrary::single_id_filter);
  KhDescId id{};
  if (f && f(description.get(), &id)) return id;
  return std::nullopt;
}

OwnedContainer DescriptionLibrary::DefaultSettings(int32_t dtype) const noexcept {
  auto f = slot(t_, &KhDescriptionLibrary::default_settings);
  // The host is asked for settings only when free_container is there too, since the owner returned
  // here could not give them back otherwise.
  if (f == nullptr || slot(containerTable(), &KhContainerTable::free_container) == nullptr) return OwnedContainer::adopt(nullptr);
  return OwnedContainer::adopt(f(dtype));
}

bool DescriptionLibrary::AddElement(Description description, const KhDescId& id, const Container& settings,
                                    const KhDescId& parent) const noexcept {
  auto f = slot(t_, &KhDescriptionLibrary::add_element);
  return f && f(description.get(), &id, settings.get(), &parent);
}

bool DescriptionLibrary::IsPartOf(const KhDescId& id, const KhDescId& filter) const noexcept {
  auto f = slot(t_, &KhDescriptionLibrary::is_part_of);
  return f && f(&id, &filter);
}

}  // namespace host
