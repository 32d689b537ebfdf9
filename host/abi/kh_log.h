/* Logging (KH_TABLE_LOG): the default logger, the diagnostic console and the text formatter. */
#ifndef KH_LOG_H
#define KH_LOG_H

#include "host/abi/kh_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An argument of the formatter. */
#define KH_FORMAT_INT 1
#define KH_FORMAT_FLOAT 2
#define KH_FORMAT_TEXT 3

typedef struct KhFormatArg {
  int32_t kind;     /* KH_FORMAT_* */
  int64_t integer;
  double real;
  const char* text; /* UTF-8, borrowed */
} KhFormatArg;

typedef struct KhLogTable {
  uint32_t size;
  /* Writes a line to the default logger. `file` and `line` give the source location of the call;
   * `file` may be null. A null text writes an empty line. [any] */
  void (*log)(const KhString* text, int32_t target_mask, int32_t meta_flags, const char* file,
              int32_t line);
  /* Writes a line to the diagnostic console output. [any] */
  void (*console)(int32_t flags, const KhString* text);
  /* Formats `pattern`, in which each "@" takes the next argument (a float64 in its shortest
   * round-trip form). A new string owned by the caller; null when memory is exhausted. [any] */
  KhString* (*format)(const char* pattern, const KhFormatArg* args, int32_t count);
} KhLogTable;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KH_LOG_H */
