#include "host/gradient.h"

namespace host {

const KhGradientLibrary* GradientLibrary() noexcept {
  return static_cast<const KhGradientLibrary*>(findLibrary(KH_LIBRARY_GRADIENT));
}

OwnedGradient OwnedGradient::Create() noexcept {
  OwnedGradient g;
  g.t_ = GradientLibrary();
  auto f = slot(g.t_, &KhGradientLibrary::create_gradient);
  if (f && slot(g.t_, &KhGradientLibrary::free_gradient)) g.g_ = f();
  return g;
}

OwnedGradient::~OwnedGradient() {
  if (g_ == nullptr) return;
  if (auto f = slot(t_, &KhGradientLibrary::free_gradient)) f(g_);
}

int32_t OwnedGradient::InsertKnot(const KhKnot& knot) const noexcept {
  auto f = slot(t_, &KhGradientLibrary::insert_knot);
  return (f && g_) ? f(g_, &knot) : -1;
}

bool OwnedGradient::SetData(int32_t id, const Data& value) const noexcept {
  auto f = slot(t_, &KhGradientLibrary::set_data);
  return f && g_ && value && f(g_, id, value.get());
}

GradientRender::GradientRender(const KhGradientLibrary* library, const KhGradient* gradient,
                               const KhRenderSetup& setup) noexcept
    : t_(library) {
  auto prepare = slot(t_, &KhGradientLibrary::PrepareRenderData);
  // Render data is taken only from a host that can also free it.
  if (prepare == nullptr || slot(t_, &KhGradientLibrary::free_render_data) == nullptr) {
    failed_ = true;  // "Gradient::PrepareRenderData() not found."
    return;
  }
  // A host that cannot take strings back is asked for no error text; then no render data at all
  // counts as the failure that text would have reported.
  if (!String::canTakeOver()) {
    r_ = prepare(gradient, &setup, nullptr);
    failed_ = r_ == nullptr;
    return;
  }
  KhString* error = nullptr;
  r_ = prepare(gradient, &setup, &error);
  if (error != nullptr) {
    failed_ = true;
    String::adopt(error);  // released here
  }
}

GradientRender::~GradientRender() {
  if (r_ == nullptr) return;
  if (auto f = slot(t_, &KhGradientLibrary::free_render_data)) f(r_);
}

Vector GradientRender::Pixel(double t) const noexcept {
  auto f = slot(t_, &KhGradientLibrary::CalcGradientPixel);
  return (f && r_) ? Vector(f(r_, t)) : Vector{};
}

}  // namespace host
