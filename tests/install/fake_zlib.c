/* A zlib stand-in that lacks compressBound, for the library check. */
#ifdef _WIN32
#define EXPORT __declspec(dllexport)
#else
/* Keeps the function exported even where the build hides symbols by default. */
#define EXPORT __attribute__((visibility("default")))
#endif

/* Touches no argument and reports failure, since zlib's success is 0; the casts to void only
   silence unused-parameter warnings. */
EXPORT int compress(unsigned char* d, unsigned long* dl, const unsigned char* s, unsigned long sl) { (void)d; (void)dl; (void)s; (void)sl; return -2; }
EXPORT int compress2(unsigned char* d, unsigned long* dl, const unsigned char* s, unsigned long sl, int l) { (void)d; (void)dl; (void)s; (void)sl; (void)l; return -2; }
EXPORT int uncompress(unsigned char* d, unsigned long* dl, const unsigned char* s, unsigned long sl) { (void)d; (void)dl; (void)s; (void)sl; return -2; }
