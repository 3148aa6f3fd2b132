// Whether this build runs under ThreadSanitizer (TALLYX_THREAD_SANITIZER),
// whichever compiler built it.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define TALLYX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TALLYX_THREAD_SANITIZER 1
#endif
#endif
