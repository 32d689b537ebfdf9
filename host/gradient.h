// Gradients, module side (library 1000480).
#pragma once

#include <utility>

#include "host/abi/kh_gradient.h"
#include "host/container.h"
#include "host/string.h"
#include "host/tables.h"
#include "host/vector.h"

namespace host {

// A gradient the module made; freed through the host.
class OwnedGradient {
 public:
  // A new empty gradient; null when the host cannot make one.
  static OwnedGradient Create() noexcept;
  OwnedGradient(OwnedGradient&& o) noexcept : t_(o.t_), g_(std::exchange(o.g_, nullptr)) {}
  ~OwnedGradient();
  OwnedGradient(const OwnedGradient&) = delete;
  OwnedGradient& operator=(const OwnedGradient&) = delete;
  KhGradient* get() const noexcept { return g_; }
  explicit operator bool() const noexcept { return g_ != nullptr; }
  int32_t InsertKnot(const KhKnot& knot) const noexcept;
  bool SetData(int32_t id, const Data& value) const noexcept;

 private:
  OwnedGradient() noexcept = default;
  const KhGradientLibrary* t_ = nullptr;
  KhGradient* g_ = nullptr;
};

// Render data of a gradient for one sample. [render]
class GradientRender {
 public:
  // Prepares render data for `gradient` with `setup`. On failure `failed()` is true: a missing
  // gradient, or a host without the gradient service ("Gradient::PrepareRenderData() not found.").
  GradientRender(const KhGradientLibrary* library, const KhGradient* gradient, const KhRenderSetup& setup) noexcept;
  ~GradientRender();
  GradientRender(const GradientRender&) = delete;
  GradientRender& operator=(const GradientRender&) = delete;
  bool failed() const noexcept { return failed_; }
  // The colour at `t`; (0, 0, 0) when the preparation gave no render data.
  Vector Pixel(double t) const noexcept;

 private:
  const KhGradientLibrary* t_;
  KhGradientRender* r_ = nullptr;
  bool failed_ = false;
};

// The gradient library, or null when the host has none. [any]
const KhGradientLibrary* GradientLibrary() noexcept;

}  // namespace host
