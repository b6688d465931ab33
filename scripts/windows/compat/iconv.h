/* iconv for Windows over the system's own code page tables
 * (MultiByteToWideChar / WideCharToMultiByte): enough for the code pages
 * FreeXL and libmdb name, which is all the Windows build needs. */
#ifndef QUENMORI_COMPAT_ICONV_H
#define QUENMORI_COMPAT_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *iconv_t;

iconv_t iconv_open(const char *to_code, const char *from_code);
size_t iconv(iconv_t cd, char **in, size_t *in_left, char **out, size_t *out_left);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif
