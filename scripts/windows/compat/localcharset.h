/* FreeXL includes this on Windows; the answer is the ANSI code page. */
#ifndef QUENMORI_COMPAT_LOCALCHARSET_H
#define QUENMORI_COMPAT_LOCALCHARSET_H

#ifdef __cplusplus
extern "C" {
#endif

const char *locale_charset(void);

#ifdef __cplusplus
}
#endif

#endif
