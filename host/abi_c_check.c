/* Every header of the boundary compiled as C (C99, all warnings as errors): a second host may be
 * written in C, so nothing here may need C++. */
#include "host/abi/kh_command.h"
#include "host/abi/kh_container.h"
#include "host/abi/kh_description.h"
#include "host/abi/kh_fields.h"
#include "host/abi/kh_gradient.h"
#include "host/abi/kh_host.h"
#include "host/abi/kh_log.h"
#include "host/abi/kh_node.h"
#include "host/abi/kh_noise.h"
#include "host/abi/kh_object.h"
#include "host/abi/kh_registration.h"
#include "host/abi/kh_resources.h"
#include "host/abi/kh_shading.h"
#include "host/abi/kh_types.h"
#include "host/abi/kh_ui.h"

/* One use of a record of each family, so the compiler sees the declarations through. */
int kh_abi_c_check(const KhHostRecord* record, const KhSample* sample, const KhShadingTable* shading) {
  return (int)(record->size + sample->size + shading->size);
}
