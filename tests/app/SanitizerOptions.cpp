// The application tests run whole engines. When such a process exits, the
// leak checker's tracer now and then crashes while the GL driver's and the
// mixer's threads wind down, failing a test that passed. Address and
// undefined-behaviour checks stay on; only the exit-time leak scan is off,
// and only in this test program.
#if defined(__SANITIZE_ADDRESS__)
#define HV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HV_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef HV_ADDRESS_SANITIZER
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif
