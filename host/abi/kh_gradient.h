/* Gradients (library KH_LIBRARY_GRADIENT): knots, the custom data type a container stores them as,
 * and the render data a sample looks colours up in. */
#ifndef KH_GRADIENT_H
#define KH_GRADIENT_H

#include "host/abi/kh_registration.h"
#include "host/abi/kh_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The custom data type of a gradient. */
#define KH_CUSTOM_GRADIENT 1000481
/* The gradient's own data entry set by the module. */
#define KH_GRADIENT_DATA_MODE 1002

typedef struct KhGradient KhGradient;
typedef struct KhGradientRender KhGradientRender;

typedef struct KhKnot {
  KhVector colour;
  double brightness;
  double position;
  double bias;
  int32_t index;
  int32_t interpolation;
} KhKnot;

typedef struct KhGradientLibrary {
  uint32_t size;
  /* A new empty gradient, owned by the caller (free_gradient); null when memory is exhausted. [any] */
  KhGradient* (*create_gradient)(void);
  void (*free_gradient)(KhGradient* gradient);
  /* Inserts a knot; its index, or -1 on failure. [owner] */
  int32_t (*insert_knot)(KhGradient* gradient, const KhKnot* knot);
  /* Sets the gradient's data entry `id` to an integer value. False on failure. [owner] */
  bool (*set_data)(KhGradient* gradient, int32_t id, const KhData* value);
  /* Render data for `gradient` prepared with `setup`, owned by the caller (free_render_data). A
   * failure sets *error to a new string owned by the caller (a null gradient is a failure); success
   * leaves *error null and may still give no render data. `error` may be null: then no string is
   * made (a module whose g_maxon lacks string_release passes null). [render] */
  KhGradientRender* (*PrepareRenderData)(const KhGradient* gradient, const KhRenderSetup* setup, KhString** error);
  /* The colour at position `t`, any value (outside 0 … 1 the end knots' colours). [render] */
  KhVector (*CalcGradientPixel)(const KhGradientRender* render, double t);
  void (*free_render_data)(KhGradientRender* render);
} KhGradientLibrary;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KH_GRADIENT_H */
